// The "tddft" block and the settling of the response method from the ground state.
#include <cmath>

#include "model/ComputationalData.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"
#include "tddft/BlockWords.h"
#include "tddft/TimeDependentDFT.h"

namespace vexalo {

void TimeDependentDFT::TDDFTArgs::Set(const std::vector<std::string>& lines) {
  ForEachKeywordLine(lines, [&](const std::string& key, const std::vector<std::string>& words) {
    const char* k = words[0].c_str();
    if (key == "transxtdvec") {
      transxtdvec = true;
      return;
    }
    const bool known = key == "type" || key == "num_states" || key == "dim_trials" ||
                       key == "max_it" || key == "energy_cov" || key == "vec_cov" ||
                       key == "precondition_threshold" || key == "schwarz" ||
                       key == "print_coeff_threshold" || key == "spin_flip";
    if (!known)
      RunStatus::ErrorTerminate("Unknown keyword in \"tddft\": \"%s\". (in %s at line %d, %s)", k,
                                VEXALO_WHERE);
    RequireOneArgument(words);
    const char* a = words[1].c_str();
    auto positive_int = [&](int& target) { ReadPositiveIntegerArgument(words, target); };
    auto non_negative_real = [&](double& target) {
      double v = 0.0;
      if (!Parser::ParseRealNumber(words[1], v) || !(v >= 0.0))
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be a positive real number. (in %s at "
            "line %d, %s)",
            a, k, VEXALO_WHERE);
      target = v;
    };
    auto real = [&](double& target) { ReadRealArgument(words, target); };
    if (key == "type") {
      const std::string v = Parser::ToLowerCase(words[1]);
      if (v == "tddft" || v == "rtddft") type = 8;
      else if (v == "tda" || v == "rtda") type = 9;
      else if (v == "utddft") type = 1;
      else if (v == "xtddft") type = 3;
      else if (v == "utda") type = 5;
      else if (v == "xtda") type = 7;
      else if (v == "ldaalda0" || v == "ldaalda") alda0 = true;
      else
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be \"tddft\", \"tda\", \"xtddft\", "
            "\"utddft\", \"xtda\", \"utda\", \"ldaalda0\", or \"ldaalda\". (in %s at line %d, %s)",
            a, k, VEXALO_WHERE);
    } else if (key == "num_states") {
      positive_int(num_states);
    } else if (key == "dim_trials") {
      positive_int(dim_trials);
    } else if (key == "max_it") {
      positive_int(max_it);
    } else if (key == "energy_cov") {
      non_negative_real(energy_cov);
    } else if (key == "vec_cov") {
      non_negative_real(vec_cov);
    } else if (key == "precondition_threshold") {
      non_negative_real(precondition_threshold);
    } else if (key == "schwarz") {
      real(schwarz);
    } else if (key == "print_coeff_threshold") {
      real(print_coeff_threshold);
    } else {
      const std::string v = Parser::ToLowerCase(words[1]);
      if (v == "up") spin_flip = 1;
      else if (v == "down") spin_flip = 2;
      else if (v == "none") spin_flip = 0;
      else
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be \"up\", \"down\", or \"none\". (in %s "
            "at line %d, %s)",
            a, k, VEXALO_WHERE);
    }
  });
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
