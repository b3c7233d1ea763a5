// The "tddft" block and the settling of the response method from the ground state.
#include <cmath>

#include "model/ComputationalData.h"
#include "system/BlockKeywords.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"
#include "tddft/TimeDependentDFT.h"

namespace vexalo {

namespace {
// The loosest integral screening the response builds accept (Hartree).
constexpr double kLoosestSchwarz = 1e-4;
}  // namespace

void TimeDependentDFT::TDDFTArgs::Set(const std::vector<std::string>& lines) {
  using A = BlockKeywords::Argument;
  // The convergence thresholds accept zero, under the message of the positive ones.
  auto threshold = [](double& target) {
    return A::Real([&target](double v) { target = v; }, "a positive real number.",
                   {A::Limit{[](double v) { return v >= 0.0; }, "a positive real number."}});
  };
  auto real = [](double& target) {
    return A::Real([&target](double v) { target = v; }, "a real number.");
  };
  // The response types of the words in their list's order; -1: the ALDA0 kernel, type kept.
  auto set_type = [this](int word) {
    static const int kType[] = {8, 8, 9, 9, 1, 3, 5, 7, -1, -1};
    if (kType[word] < 0)
      alda0 = true;
    else
      type = kType[word];
  };
  const BlockKeywords keywords(
      "tddft",
      {{"transxtdvec",
        A::Flag(transxtdvec).WithCountMessage("There should be no arguments for \"%s\".")},
       {"type", A::Word({"tddft", "rtddft", "tda", "rtda", "utddft", "xtddft", "utda", "xtda",
                         "ldaalda0", "ldaalda"},
                        "\"tddft\", \"tda\", \"xtddft\", \"utddft\", \"xtda\", \"utda\", "
                        "\"ldaalda0\", or \"ldaalda\".",
                        set_type)},
       {"num_states", A::PositiveInteger(num_states)},
       {"dim_trials", A::PositiveInteger(dim_trials)},
       {"max_it", A::PositiveInteger(max_it)},
       {"energy_cov", threshold(energy_cov)},
       {"vec_cov", threshold(vec_cov)},
       // The floor of the preconditioner's denominators: zero lets them vanish.
       {"precondition_threshold", A::PositiveReal(precondition_threshold)},
       // Integrals whose Schwarz bound lies below the tolerance are dropped; a tolerance near
       // the size of the integrals themselves drops the couplings and leaves the excitation
       // energies at the orbital-energy differences. Negative: no screening.
       {"schwarz",
        A::Real([this](double v) { schwarz = v; }, "a real number.",
                {A::Limit{[](double v) { return v < kLoosestSchwarz; },
                          "a real number below 1e-4 (negative: no screening)."}})},
       {"print_coeff_threshold", real(print_coeff_threshold)},
       {"spin_flip",
        A::Word({"none", "up", "down"}, "\"up\", \"down\", or \"none\".", spin_flip)}});
  keywords.Read(lines, VEXALO_WHERE);
}

void TimeDependentDFT::TDDFTArgs::Check(const ComputationalData& data) {
  const auto& r = data.scf_results;
  open_shell = r.open_shell;
  ro_reference = r.scf_type == 2;
  // A restricted open-shell singlet has no open shell: its spin-adapted coupling constants
  // diverge at S = 0, so such a reference is refused here.
  if (ro_reference && r.spin2p1 == 1)
    RunStatus::ErrorTerminate(
        "TDDFT cannot start from a restricted open-shell reference with 2S+1 = 1; use \"type R\" "
        "in \"scf\" for a closed-shell reference. (in %s at line %d, %s)",
        VEXALO_WHERE);
  if (print_coeff_threshold > 0.5) print_coeff_threshold = 0.5;
  const char* const kROSCF = " X-TDDFT/X-TDA can only do with ROSCF: Switch to U-TDDFT/U-TDA !! ";
  const char* const kNoFlip = " XTDDFT/XTDA/UTDDFT/UTDA: Switch to NoSpinFlip. \n";
  if (!open_shell) {
    if (type == 8 || type == 1 || type == 3) type = 0;
    else type = 4;
  } else if (spin_flip == 0) {
    switch (type) {
      case 8: type = ro_reference ? 3 : 1; break;
      case 9: type = ro_reference ? 7 : 5; break;
      case 1: type = 1; break;
      case 5: type = 5; break;
      case 3:
        if (ro_reference) type = 3;
        else {
          mprintf("%s", kROSCF);
          type = 1;
        }
        break;
      case 7:
        if (ro_reference) type = 7;
        else {
          mprintf("%s", kROSCF);
          type = 5;
        }
        break;
    }
  } else {
    switch (type) {
      case 8:
        mprintf(" Warning: NOW only STDA can do OpenShell SpinFlip Excitation!\n ");
        mprintf(" Switch STDDFT to STDA!! \n");
        type = 6;
        break;
      case 9: type = 6; break;
      case 1:
      case 5:
        mprintf("%s", kNoFlip);
        spin_flip = 0;
        break;
      case 3:
      case 7:
        mprintf("%s", kNoFlip);
        spin_flip = 0;
        if (ro_reference) break;
        mprintf("%s", kROSCF);
        type = type == 3 ? 1 : 5;
        break;
    }
  }
  if (open_shell && spin_flip != 0) alda0 = true;
  if (energy_cov > 1.0) energy_cov = std::exp(-2.3025850929940455 * energy_cov);
  if (vec_cov > 1.0) vec_cov = std::exp(-2.3025850929940455 * vec_cov);
  if (spin_flip == 2 && (type == 0 || type == 4)) {
    spin_flip = 1;
    mprintf(" TDDFT/TDA cant do SpinFlipDown with Closed Shell SCF, switch to SpinFlipUp\n");
  }
}

}  // namespace vexalo
