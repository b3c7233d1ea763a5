// TSO-EDA: the polarised reference is the complex under the block-localised constraint (each
// fragment's orbitals on its own basis functions, so the fragments polarise each other but no
// charge moves between them); the unconstrained SCF of the complex adds charge transfer, and
// the whole basis-set superposition error is booked as charge transfer.
#include <cstdlib>

#include "eda/EnergyDecomposition.h"
#include "eda/EnergyDecomposition_Run.h"
#include "eda/RoundedTable.h"
#include "model/ComputationalData.h"
#include "system/Format.h"
#include "system/mprintf.h"

namespace vexalo {

// Writes one "frag" line per fragment with its charge, spin and atom range, which defines the
// blocks of the constraint. Unlike the subset version, it keeps the input's geometry and also
// saves the orbitals.
void EnergyDecomposition::TSOEnergy(const ComputationalData& complex) {
  EDAStageClock clock;
  mprintf("@EDA: Supermolecule with target state optimized wavefunction: Charge = %d, 2S+1 = %d\n",
          charge, spin2p1);
  EDARun run(*this, complex, charge, spin2p1);
  std::vector<std::string> guess_lines = {"type fragden\n"};
  for (int i = 0; i < num_fragments; ++i)
    guess_lines.push_back(Format("frag %4d %4d %s\n", std::get<0>(fragments[i]),
                                 std::get<1>(fragments[i]), fragment_ranges[i].c_str()));
  tso_energy = run.BlockLocalizedSCF(guess_lines);
  // `run` and its data end with this function, so the orbitals are kept in members for the
  // fragment runs that follow.
  tso_alpha = run.data->scf_results.mo_coefficients_alpha;
  tso_beta = run.data->scf_results.mo_coefficients_beta;
}

void EnergyDecomposition::CalcTSOEDA(const ComputationalData& complex) {
  TSOWholeComplex(complex);
  PrintTSOEDAResults();
}

// Shared by the plain and the many-body analysis; it computes and leaves the results in members
// without printing. The beta matrices are sized only for an unrestricted calculation.
void EnergyDecomposition::TSOWholeComplex(const ComputationalData& complex) {
  const int n = complex.num_basis;
  comb_alpha = Eigen::MatrixXd::Zero(n, n);
  tso_alpha = Eigen::MatrixXd::Zero(n, n);
  if (unrestricted == 1) {
    comb_beta = Eigen::MatrixXd::Zero(n, n);
    tso_beta = Eigen::MatrixXd::Zero(n, n);
  }
  // `setZero(num_fragments)` also resizes, so vectors left from an earlier analysis with another
  // number of fragments fit again.
  for (Eigen::VectorXd* v :
       {&frag_energy, &frag_disp_energy, &frag_hf_energy, &frag_hf_exchange, &frag_bsse_energy})
    v->setZero(num_fragments);
  super_energy = super_disp_energy = comb_hf_energy = comb_hf_exchange = 0.0;
  frozen_energy = tso_energy = bsse_super_energy = 0.0;
  // The fragments start from their blocks of the constrained orbitals, whatever the block says.
  tso_for_guess = true;
  // Has to come before the fragments, since their starting orbitals are taken from `tso_alpha` and
  // `tso_beta`, which are still zero until this run ends.
  TSOEnergy(complex);
  bsse_stage = 0;
  FragmentsEnergy(complex);
  // When skipped, `frag_bsse_energy` stays zero, so `TSOTerms(true)` has meaning only with `bsse`
  // set; the report asks for it under the same condition.
  if (bsse) FragmentsEnergyBSSE(complex);
  SupermoleEnergy(complex);
}

// Returns hartree, with the total last and equal to the sum of the terms before it. Without
// dispersion, fragments at -10.0, frozen -9.9, constrained -10.1 and complex -10.3 give 0.1 for
// electrostatics plus exchange, -0.2 for polarization, -0.2 for transfer and -0.3 in total.
std::vector<double> EnergyDecomposition::TSOTerms(bool corrected) const {
  const double electrostatic = (comb_hf_energy - comb_hf_exchange) -
                               (frag_hf_energy - frag_hf_exchange).sum();
  const double exchange = (frozen_energy - (frag_energy - frag_disp_energy).sum()) - electrostatic;
  const double polarization = tso_energy - frozen_energy;
  double transfer = super_energy - super_disp_energy - tso_energy;
  const double disp = super_disp_energy - frag_disp_energy.sum();
  double total = super_energy - frag_energy.sum();
  // Transfer and total shift by the same amount, so the sum still holds. If the fragments drop
  // from -10.0 to -10.05 in the full basis, a transfer of -0.2 becomes -0.15 and a total of -0.3
  // becomes -0.25.
  if (corrected) {
    transfer += frag_energy.sum() - frag_bsse_energy.sum();
    total = super_energy - frag_bsse_energy.sum();
  }
  return {electrostatic, exchange, polarization, transfer, disp, total};
}

void EnergyDecomposition::PrintTSOEDAResults() const {
  mprintf("Target State Optimized Wavefunction Energy Decomposition Analysis\n");
  mprintf("=================================================================\n");
  for (int corrected = 0; corrected < (bsse ? 2 : 1); ++corrected) {
    mprintf(corrected ? "WITH BSSE correction:\n" : "WITHOUT BSSE correction:\n");
    // Labels are matched to `TSOTerms` by position, so both lists must change together.
    // `PrintRoundedTerms` converts to kcal/mol and recomputes the last line from the others, so
    // the total must stay last.
    PrintRoundedTerms({"Electrostatic interaction energy:        ",
                       method == "hf" ? "Exchange interaction energy:             "
                                      : "Exchange-correlation interaction energy: ",
                       "Polarization interaction energy:         ",
                       "Charge transfer interaction energy:      ",
                       "Grimme's dispersion interaction:         ",
                       "Total interaction energy:                "},
                      TSOTerms(corrected == 1));
  }
}

}  // namespace vexalo
