// The solute-solvent decomposition: the "qmmmeda" block, the order of the runs and the report.
#include "eda/QMMMEDA.h"

#include <cmath>
#include <vector>

#include "eda/RoundedTable.h"
#include "model/ComputationalData.h"
#include "system/BlockKeywords.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

// The ranges of a "zero_charge_atoms" or "zero_charge_resid" line, each number handed to `check`.
void ReadRanges(const std::vector<std::string>& w, const std::function<void(int)>& check) {
  // w[0] is the keyword itself, so a line with fewer than two words carries no range at all.
  if (w.size() < 2)
    RunStatus::ErrorTerminate("There should be at least one argument for \"%s\". (in %s at line %d, %s)",
                              w[0].c_str(), VEXALO_WHERE);
  for (std::size_t k = 1; k < w.size(); ++k) {
    std::pair<int, int> range;
    if (!Parser::ParseNumberRange(w[k], range))
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\". It should be \"1-6\" or \"8\". (in %s at line %d, "
          "%s)",
          w[k].c_str(), w[0].c_str(), VEXALO_WHERE);
    if (range.first > range.second)
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\". The first number should not be greater than the "
          "second one. (in %s at line %d, %s)",
          w[k].c_str(), w[0].c_str(), VEXALO_WHERE);
    // The ends are checked first, so a long range of invalid numbers stops at once.
    check(range.first);
    check(range.second);
    // The ends are already done, so only the numbers strictly between them remain: 3-6 is checked
    // in the order 3, 6, 4, 5. When both ends are equal the loop does not run and that number has
    // been checked twice, so `check` must tolerate repeats.
    for (int v = range.first + 1; v < range.second; ++v) check(v);
  }
}

}  // namespace

QMMMEDA::QMMMEDA() = default;
QMMMEDA::~QMMMEDA() = default;

void QMMMEDA::CalcQMMMEDA(const ComputationalData& data) {
  mprintf("Solute-solvent interaction energy decomposition analysis.\n");
  mprintf("Reference:\n");
  mprintf(" Y. Mo, J. Gao, Polarization and charge-transfer effects in aqueous solution via ab "
          "initio QM/MM simulations, J. Phys. Chem. B 2006, 110, 2976.\n");
  mprintf("\n");
  SetQMMMEDArgument(data);
  // Phase 0 has to finish before any job starts: it fills scf_args, gas_energy and the gas-phase
  // orbitals, from which every solution run begins.
  phase = 0;
  GasPhaseEnergy(data);
  phase = 1;
  // The loop counter is a member because both runs use it to pick the job line and the slot for
  // their results. Job 0 must come first, since only that pass sets qm_lj_energy, which Terms uses
  // for all jobs.
  for (current_job = 0; current_job < num_jobs; ++current_job) {
    // This run leaves the job's optimised orbitals in solution_alpha (and solution_beta); the
    // gas-phase run after it evaluates exactly those for distortion_energy. Swapped, each job
    // would get the orbitals of the job before it.
    SolutionEnergy(data);
    GasPhaseEnergy(data);
  }
  PrintQMMMEDAResults();
}

void QMMMEDA::SetQMMMEDArgument(const ComputationalData& data) {
  num_basis = data.num_basis;
  gas_alpha = Eigen::MatrixXd::Zero(num_basis, num_basis);
  solution_alpha = Eigen::MatrixXd::Zero(num_basis, num_basis);
  // Entry 0 stands for the run with nothing switched off; its text is not passed on, because
  // SolutionEnergy appends a job line only for j > 0.
  job_lines = {"none"};
  std::vector<std::string> lines;
  if (data.input->GetOption("qmmmeda", lines)) {
    const int natoms = data.mol_all.GetNumAtoms();
    const auto& atoms = data.charmm_topology.GetAtoms();
    // Only MM atoms can be switched off: the analysis measures the QM region's interaction with
    // them, and switching off QM atoms would remove the solute's own Lennard-Jones terms.
    std::vector<bool> quantum(natoms, false);
    for (const auto& entry : data.qm_region)
      if (entry.first >= 0 && entry.first < natoms) quantum[entry.first] = true;
    using Argument = BlockKeywords::Argument;
    std::string line;
    // The handlers only validate and store nothing: the accepted lines go on as text to the
    // "charmm" block of each job. Checking all of them here stops a bad last line before the first
    // SCF is run.
    BlockKeywords(
        "qmmmeda",
        {{"zero_charge_atoms", Argument::Line([&](const std::vector<std::string>& w) {
            ReadRanges(w, [&](int a) {
              // Input numbers start at 1 and `quantum` at 0. The bounds test must come first, as 0
              // or natoms + 1 would index outside the vector.
              if (a < 1 || a > natoms)
                RunStatus::ErrorTerminate(
                    "Invalid zero-charged atom indices: they should be between 1 and %d. (in %s "
                    "at line %d, %s)",
                    natoms, VEXALO_WHERE);
              if (quantum[a - 1])
                RunStatus::ErrorTerminate(
                    "Invalid zero-charged atom indices: atom %d belongs to the QM region, and only "
                    "MM atoms can be switched off. (in %s at line %d, %s)",
                    a, VEXALO_WHERE);
            });
          })},
         {"zero_charge_resid", Argument::Line([&](const std::vector<std::string>& w) {
            ReadRanges(w, [&](int r) {
              bool found = false;
              // Residues are matched by id, not by position, and the scan goes on after a match so
              // that a QM atom anywhere in the residue is noticed. Each id of a range must exist,
              // so 3-6 is refused if there is no residue 5.
              for (std::size_t i = 0; i < atoms.size(); ++i) {
                if (atoms[i].residue_id != r) continue;
                found = true;
                if (i < quantum.size() && quantum[i])
                  RunStatus::ErrorTerminate(
                      "Invalid zero-charged residue id: residue %d holds atom %d of the QM region, "
                      "and only MM atoms can be switched off. (in %s at line %d, %s)",
                      r, static_cast<int>(i) + 1, VEXALO_WHERE);
              }
              if (!found)
                RunStatus::ErrorTerminate("Invalid zero-charged residue id. (in %s at line %d, %s)",
                                          VEXALO_WHERE);
            });
          })}})
        .Read(lines, VEXALO_WHERE);
    for (const std::string& l : lines) {
      std::vector<std::string> w;
      Parser::SplitSentence(l, w);
      // Blank lines make no job, so two filled lines with a blank one between them give jobs 1 and
      // 2 and num_jobs = 3.
      if (!w.empty()) job_lines.push_back(l);
    }
  }
  num_jobs = static_cast<int>(job_lines.size());
  for (std::vector<double>* v : {&distortion_energy, &vertical_qm_energy, &vertical_correction,
                                 &solution_qm_energy, &solution_correction, &mm_lj_energy,
                                 &all_lj_energy})
    v->assign(num_jobs, 0.0);
}

std::vector<double> QMMMEDA::Terms(int j) const {
  const double k = HartreeToKcal;
  // The SCF energies and corrections are in Hartree, the Lennard-Jones ones already in kcal/mol.
  // With gas -76.000, vertical -76.010, solution -76.020 (corrections included) and distortion
  // -75.995, ele is -12.55, ver -6.28, pol -6.28, dist 3.14 and gain -9.41.
  const double ele = k * (solution_qm_energy[j] + solution_correction[j] - gas_energy);
  const double ver = k * (vertical_qm_energy[j] + vertical_correction[j] - gas_energy);
  const double pol = k * (solution_qm_energy[j] + solution_correction[j] - vertical_qm_energy[j] -
                          vertical_correction[j]);
  const double dist = k * (distortion_energy[j] - gas_energy);
  const double gain = pol - dist;
  // Taking the pairs inside the solute and those inside the MM part from the full sum leaves the
  // QM-MM pairs. The solute's share from job 0 serves every job because only MM atoms may be
  // switched off.
  const double vdw = all_lj_energy[j] - qm_lj_energy - mm_lj_energy[j];
  return {vdw + ele, vdw, ele, ver, pol, dist, gain};
}

void QMMMEDA::PrintQMMMEDAResults() const {
  const char* const rule =
      "---------------------------------------------------------------------------\n";
  const char* const head =
      " Job  delE_tot  delE_vdw  delE_ele  delE_ver  delE_pol delE_dist delE_gain\n";
  // Rounded so that every printed line keeps tot = vdw + ele, ele = ver + pol and
  // pol = dist + gain to the last digit.
  auto print_row = [](int job, const std::vector<double>& t) {
    // Works in whole hundredths from the total downwards, each adjusted part becoming the target
    // of the next split. For vdw -1.004 and ele -2.003 the total is -301 units; rounding down
    // gives -101 and -201, and the missing unit goes to ele, so -1.01 and -2.00 are printed. Then
    // ver and pol must add up to -2.00.
    const long long tot = std::llround(t[0] * 100);
    const std::vector<long long> a = SplitRoundedUnits({t[1] * 100, t[2] * 100}, tot);
    const std::vector<long long> b = SplitRoundedUnits({t[3] * 100, t[4] * 100}, a[1]);
    const std::vector<long long> c = SplitRoundedUnits({t[5] * 100, t[6] * 100}, b[1]);
    mprintf("%4d %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f\n", job, tot / 100.0 + 0.0,
            a[0] / 100.0 + 0.0, a[1] / 100.0 + 0.0, b[0] / 100.0 + 0.0, b[1] / 100.0 + 0.0,
            c[0] / 100.0 + 0.0, c[1] / 100.0 + 0.0);
  };
  mprintf("Solute-Solvation (QM-MM) Interaction Energy Decomposition Analysis\n");
  mprintf("==================================================================\n\n");
  mprintf("Energy unit in kcal/mol.\n");
  mprintf("%s%s%s", rule, head, rule);
  for (int j = 0; j < num_jobs; ++j) print_row(j, Terms(j));
  mprintf("%s", rule);
  if (num_jobs > 1) {
    mprintf("\nEnergy difference. (Job 0 minus Job N, kcal/mol)\n");
    mprintf("%s%s%s", rule, head, rule);
    const std::vector<double> first = Terms(0);
    for (int j = 0; j < num_jobs; ++j) {
      std::vector<double> d = Terms(j);
      // The sums between terms are linear and so hold for differences too, which lets print_row
      // serve both tables. The bound 7 is the length of the vector from Terms; the row of job 0 is
      // all zeros.
      for (int c = 0; c < 7; ++c) d[c] = first[c] - d[c];
      print_row(j, d);
    }
    mprintf("%s", rule);
  }
  mprintf("\nAnnotations:\n");
  mprintf(" Job 0 for no zero-charged residue or MM atoms.\n");
  mprintf(" delE_tot = delE_vdw  + delE_ele\n");
  mprintf(" delE_ele = delE_ver  + delE_pol\n");
  mprintf(" delE_pol = delE_dist + delE_gain\n\n");
  mprintf("\nAbbreviations:\n");
  mprintf(" delE_tot:  Total interaction energy;\n");
  mprintf(" delE_vdw:  Van der Waals' interaction energy;\n");
  mprintf(" delE_ele:  Electrostatic interaction energy;\n");
  mprintf(" delE_ver:  Vertical interaction energy.\n");
  mprintf(" delE_pol:  Polarization interaction energy;\n");
  mprintf(" delE_dist: Distort interaction energy;\n");
  mprintf(" delE_gain: Gain interaction energy;\n\n");
}

}  // namespace vexalo
