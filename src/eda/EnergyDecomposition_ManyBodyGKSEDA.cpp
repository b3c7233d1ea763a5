// Many-body GKS-EDA: the GKS-EDA of the whole complex, then the supermolecule steps for every
// subset of 2 to L fragments, in its own basis and (with the counterpoise correction) in the
// basis of the whole complex with the other fragments as ghost atoms. Each subset SCF starts
// from the block-diagonal combination of the converged fragment orbitals.
#include <cstdlib>

#include "eda/EnergyDecomposition.h"
#include "eda/EnergyDecomposition_Run.h"
#include "model/ComputationalData.h"
#include "system/Combination.h"
#include "system/Format.h"
#include "system/mprintf.h"

namespace vexalo {

// Computes the whole complex once, then reuses its fragment energies, offsets and combined
// orbitals for each subset, so no fragment is converged again. Every subset run overwrites the
// same supermolecule and combination energies, which are therefore turned into a record before the
// next subset starts. The own-basis run of a subset comes before its counterpoise run, which
// borrows its dispersion energy. Records are filed under a key of fragment indices, in which the
// full stop after each index keeps {1, 12} as "1.12." apart from {11, 2} as "11.2.".
std::string EnergyDecomposition::SubsetKey(const std::vector<int>& subset) {
  std::string key;
  for (int i : subset) key += std::to_string(i) + ".";
  return key;
}

// Adds up charges and electrons and takes the net spin as the multiplicity. Fragments with 5 alpha
// and 4 beta, and 4 alpha and 6 beta electrons, give 9 against 10: 2S+1 is 2 and the spins are
// exchanged. Equal counts give 1 and no exchange.
void EnergyDecomposition::SubsetState(const std::vector<int>& subset, int& subset_charge,
                                      int& subset_spin2p1, bool& exchange_spins) const {
  int alpha = 0, beta = 0;
  subset_charge = 0;
  for (int i : subset) {
    subset_charge += std::get<0>(fragments[i]);
    alpha += fragment_num_alpha[i];
    beta += fragment_num_beta[i];
  }
  subset_spin2p1 = std::abs(alpha - beta) + 1;
  exchange_spins = beta > alpha;
}

// Discards any earlier list first. Four fragments and level 3 give 6 pairs and 4 triples; a level
// below 2 leaves the list empty.
void EnergyDecomposition::GenerateSubsets(int level) {
  mb_subsets.clear();
  const Combination combination(num_fragments);
  for (int k = 2; k <= level; ++k) {
    mb_subsets.emplace_back();
    combination.Generate(k, mb_subsets.back());
  }
}

void EnergyDecomposition::AnnounceSubset(const std::vector<int>& subset) {
  mprintf("%d-body energy, indices:", static_cast<int>(subset.size()));
  for (int i : subset) mprintf(" %d", i + 1);
  mprintf(".\n");
}

// The whole complex must come first, since it fills the fragment arrays and matrices from which
// the subsets are assembled.
void EnergyDecomposition::CalcManyBodyGKSEDA(const ComputationalData& complex, const int& level) {
  GKSWholeComplex(complex);
  // The own basis of the whole complex is already the basis of the whole complex.
  bsse_super_energy = super_energy;
  bsse_super_hf_energy = super_hf_energy;
  std::vector<int> all(num_fragments);
  for (int i = 0; i < num_fragments; ++i) all[i] = i;
  // Saved before the loop, because the first subset resets the energies of the whole complex.
  SaveGKSEDAResults(mb_gks_total, all);
  mb_gks_results.clear();
  GenerateSubsets(level);
  for (const auto& order : mb_subsets)
    for (const std::vector<int>& subset : order) {
      AnnounceSubset(subset);
      NBodyEnergy(complex, subset);
      if (bsse) NBodyEnergyBSSE(complex, subset);
      // Starts from zeros, so the corrected fields hold 0 when the counterpoise runs are skipped.
      GKSEDAResults record{};
      SaveGKSEDAResults(record, subset);
      mb_gks_results[SubsetKey(subset)] = record;
    }
  PrintManyBodyGKSEDAResults();
}

// Builds the subset as a molecule of its own and starts its SCF from the fragments' converged
// orbitals. The combination is evaluated before the SCF, the Hartree-Fock energy of the converged
// orbitals after it.
void EnergyDecomposition::NBodyEnergy(const ComputationalData& complex,
                                      const std::vector<int>& subset) {
  EDAStageClock clock;
  super_energy = super_disp_energy = super_hf_energy = 0.0;
  comb_hf_energy = comb_hf_exchange = orth_hf_energy = frozen_energy = 0.0;
  int q = 0, s = 1;
  bool exchange_spins = false;
  SubsetState(subset, q, s, exchange_spins);
  mprintf("@EDA: Charge = %d, 2S+1 = %d\n", q, s);
  const auto& symbols = molecule.GetSymbols();
  const auto& coords = molecule.GetCRTcoordsAngstrom();
  std::vector<std::string> mol;
  for (int i : subset) {
    int first = 0;
    // Counts the atoms of the preceding fragments: with 3, 3 and 4 atoms, fragment 2 starts at
    // atom 6.
    for (int j = 0; j < i; ++j) first += fragment_num_atoms[j];
    for (int a = first; a < first + fragment_num_atoms[i]; ++a)
      mol.push_back(Format("%3s %10.8f %10.8f %10.8f\n", symbols[a].c_str(), coords[a].x,
                           coords[a].y, coords[a].z));
  }
  EDARun run(*this, complex, q, s);
  run.input.SetOption("mol", mol);
  run.Build(true);
  ComputationalData& part = *run.data;
  // The fragments' own-basis orbitals, block-diagonally; a subset with more beta than alpha
  // electrons is computed with its spins exchanged.
  const int m = part.num_basis;
  Eigen::MatrixXd alpha = Eigen::MatrixXd::Zero(m, m), beta = Eigen::MatrixXd::Zero(m, m);
  // r, c and b are the next free row, alpha column and beta column within the subset. They differ
  // from the offsets in the complex as soon as a fragment is left out, so source and target blocks
  // are addressed separately.
  int r = 0, c = 0, b = 0;
  for (int i : subset) {
    const auto& [k0, a0, b0] = fragment_offsets[i];
    const auto& [k1, a1, b1] = fragment_offsets[i + 1];
    if (unrestricted != 1) {
      alpha.block(r, c, k1 - k0, a1 - a0) = comb_alpha.block(k0, a0, k1 - k0, a1 - a0);
    } else if (!exchange_spins) {
      alpha.block(r, c, k1 - k0, a1 - a0) = comb_alpha.block(k0, a0, k1 - k0, a1 - a0);
      beta.block(r, b, k1 - k0, b1 - b0) = comb_beta.block(k0, b0, k1 - k0, b1 - b0);
    } else {
      // c and b go on counting alpha and beta electrons of the complex, so the exchanged alpha
      // matrix is filled at b and the beta matrix at c.
      alpha.block(r, b, k1 - k0, b1 - b0) = comb_beta.block(k0, b0, k1 - k0, b1 - b0);
      beta.block(r, c, k1 - k0, a1 - a0) = comb_alpha.block(k0, a0, k1 - k0, a1 - a0);
    }
    r += k1 - k0;
    c += a1 - a0;
    b += b1 - b0;
  }
  part.scf_results.mo_coefficients_alpha = alpha;
  if (unrestricted == 1) part.scf_results.mo_coefficients_beta = beta;
  double unused = 0.0;
  EvaluateCombination(part, run.args, ".");
  SCFGuess guess;
  guess.GuessType = SCFGuess::InternalData;
  super_energy = run.SCF(guess);
  if (dispersion) super_disp_energy = part.scf_results.dispersion_energy;
  if (eda_type == 0)
    super_hf_energy = method == "hf" ? super_energy - super_disp_energy
                                     : CalcSW(part, run.args, false, "hf", unused);
}

// Only columns are repacked here: the ghost atoms keep the full basis, so the rows already match
// those of the complex. It must follow NBodyEnergy for the same subset, whose super_disp_energy it
// adds to the SCF energy.
void EnergyDecomposition::NBodyEnergyBSSE(const ComputationalData& complex,
                                          const std::vector<int>& subset) {
  EDAStageClock clock;
  comb_bsse_hf_energy = comb_bsse_hf_exchange = orth_bsse_hf_energy = 0.0;
  bsse_super_energy = bsse_super_hf_energy = 0.0;
  int q = 0, s = 1;
  bool exchange_spins = false;
  SubsetState(subset, q, s, exchange_spins);
  mprintf("@EDA: Charge = %d, 2S+1 = %d\n", q, s);
  mprintf(" Calculate the energy of %d-body using supermolecular basis set.\n",
          static_cast<int>(subset.size()));
  EDARun run(*this, complex, q, s);
  run.GhostsAndBuild(*this, subset);
  ComputationalData& part = *run.data;
  const int n = part.num_basis;
  // FragmentsEnergyBSSE fills the comb_bsse_ matrices for the GKS family alone; the other scheme
  // starts from the own-basis orbitals, which are zero on the other fragments' functions.
  const Eigen::MatrixXd& from_alpha = eda_type == 0 ? comb_bsse_alpha : comb_alpha;
  const Eigen::MatrixXd& from_beta = eda_type == 0 ? comb_bsse_beta : comb_beta;
  Eigen::MatrixXd alpha = Eigen::MatrixXd::Zero(n, n), beta = Eigen::MatrixXd::Zero(n, n);
  int c = 0, b = 0;
  for (int i : subset) {
    const int a0 = std::get<1>(fragment_offsets[i]), a1 = std::get<1>(fragment_offsets[i + 1]);
    const int b0 = std::get<2>(fragment_offsets[i]), b1 = std::get<2>(fragment_offsets[i + 1]);
    if (unrestricted != 1) {
      alpha.middleCols(c, a1 - a0) = from_alpha.middleCols(a0, a1 - a0);
    } else if (!exchange_spins) {
      alpha.middleCols(c, a1 - a0) = from_alpha.middleCols(a0, a1 - a0);
      beta.middleCols(b, b1 - b0) = from_beta.middleCols(b0, b1 - b0);
    } else {
      alpha.middleCols(b, b1 - b0) = from_beta.middleCols(b0, b1 - b0);
      beta.middleCols(c, a1 - a0) = from_alpha.middleCols(a0, a1 - a0);
    }
    c += a1 - a0;
    b += b1 - b0;
  }
  part.scf_results.mo_coefficients_alpha = alpha;
  if (unrestricted == 1) part.scf_results.mo_coefficients_beta = beta;
  double unused = 0.0;
  if (eda_type == 0) {
    mprintf("\nEnergies of combined wavefunction.\n");
    comb_bsse_hf_energy = CalcSW(part, run.args, false, "hf", comb_bsse_hf_exchange);
    mprintf("Energies of reorthonormalized wavefunction.\n");
    orth_bsse_hf_energy = CalcSW(part, run.args, true, "hf", unused);
  }
  SCFGuess guess;
  guess.GuessType = SCFGuess::InternalData;
  const double energy = run.SCF(guess);
  bsse_super_energy = energy + super_disp_energy;
  // `energy` is used without the added dispersion, which keeps dispersion out of the polarisation
  // and correlation terms.
  if (eda_type == 0)
    bsse_super_hf_energy = method == "hf" ? energy : CalcSW(part, run.args, false, "hf", unused);
}

// Forms the same differences as GKSTerms, but sums the fragment energies over `subset` only and
// converts to kcal/mol. It reads whatever run came last, so it has to be called before the next
// one.
void EnergyDecomposition::SaveGKSEDAResults(GKSEDAResults& out,
                                            const std::vector<int>& subset) const {
  auto sum = [&](const Eigen::VectorXd& v) {
    double t = 0.0;
    for (int i : subset) t += v[i];
    return t;
  };
  const double k = HartreeToKcal;
  const double frag_corr = sum(frag_energy) - sum(frag_disp_energy) - sum(frag_hf_energy);
  out.ex = (comb_hf_exchange - sum(frag_hf_exchange)) * k;
  // The combined energy less the fragments' covers electrostatics and exchange together, so
  // exchange is computed first and taken off: -5 in all with exchange -8 leaves +3.
  out.ele = (comb_hf_energy - sum(frag_hf_energy)) * k - out.ex;
  out.rep = (orth_hf_energy - comb_hf_energy) * k;
  out.pol = (super_hf_energy - orth_hf_energy) * k;
  out.corr = ((super_energy - super_disp_energy - super_hf_energy) - frag_corr) * k;
  out.tot = (super_energy - sum(frag_energy)) * k;
  out.disp = (super_disp_energy - sum(frag_disp_energy)) * k;
  if (!bsse) return;
  const double frag_bsse_corr =
      sum(frag_bsse_energy) - sum(frag_disp_energy) - sum(frag_bsse_hf_energy);
  out.ex_bsse = (comb_bsse_hf_exchange - sum(frag_bsse_hf_exchange)) * k;
  out.ele_bsse = (comb_bsse_hf_energy - sum(frag_bsse_hf_energy)) * k - out.ex_bsse;
  out.rep_bsse = (orth_bsse_hf_energy - comb_bsse_hf_energy) * k;
  out.pol_bsse = (bsse_super_hf_energy - orth_bsse_hf_energy) * k;
  // super_disp_energy is contained in bsse_super_energy, and the fragments' dispersion in
  // frag_bsse_energy, so both are removed here and remain in the total alone.
  out.corr_bsse =
      ((bsse_super_energy - super_disp_energy - bsse_super_hf_energy) - frag_bsse_corr) * k;
  out.tot_bsse = (bsse_super_energy - sum(frag_bsse_energy)) * k;
}

}  // namespace vexalo
