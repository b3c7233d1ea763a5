// GKS-EDA: the fragments in their own basis and in the basis of the complex, their combined
// determinant as built and re-orthonormalised, and the SCF of the complex. The electrostatic,
// exchange and repulsion terms evaluate determinants with the Hartree-Fock functional whatever
// the task's functional; the correlation term keeps what the functional adds beyond it.
#include <cstdlib>

#include "eda/EnergyDecomposition.h"
#include "eda/EnergyDecomposition_Run.h"
#include "eda/RoundedTable.h"
#include "model/ComputationalData.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SelfConsistentField.h"
#include "system/Format.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

// Runs a fixed sequence of SCF and single-determinant calculations, collects their energies in
// members shared between the methods, and turns differences of those energies into the printed
// terms. The fragments come first, since their occupied orbitals are placed side by side in the
// comb_ matrices that the supermolecule step evaluates and starts its SCF from. The counterpoise
// runs sit between the two: they take their guesses and dispersion energies from the own-basis
// runs and fill a second pair of matrices. The terms are formed only after every energy is in
// place.
void EnergyDecomposition::CalcGKSEDA(const ComputationalData& complex) {
  GKSWholeComplex(complex);
  PrintGKSEDAResults();
}

// Resets the matrices and energies that the later steps fill, then runs those steps in the order
// in which they depend on each other. Energies that a given setting never computes, such as the
// dispersion energies without a dispersion correction, therefore enter the terms as zero.
void EnergyDecomposition::GKSWholeComplex(const ComputationalData& complex) {
  const int n = complex.num_basis;
  // n columns are more than the occupied orbitals need; the columns past the last electron simply
  // stay zero.
  comb_alpha = Eigen::MatrixXd::Zero(n, n);
  if (unrestricted == 1) comb_beta = Eigen::MatrixXd::Zero(n, n);
  if (bsse) {
    comb_bsse_alpha = Eigen::MatrixXd::Zero(n, n);
    if (unrestricted == 1) comb_bsse_beta = Eigen::MatrixXd::Zero(n, n);
  }
  for (Eigen::VectorXd* v : {&frag_energy, &frag_disp_energy, &frag_hf_energy, &frag_hf_exchange,
                             &frag_bsse_energy, &frag_bsse_hf_energy, &frag_bsse_hf_exchange})
    v->setZero(num_fragments);
  super_energy = super_disp_energy = super_hf_energy = 0.0;
  comb_hf_energy = comb_hf_exchange = orth_hf_energy = 0.0;
  comb_bsse_hf_energy = comb_bsse_hf_exchange = orth_bsse_hf_energy = 0.0;
  bsse_super_energy = bsse_super_hf_energy = 0.0;
  // Must come before the fragments, whose guesses are cut out of tso_alpha and tso_beta. The flag
  // is raised to unrestricted for this one calculation, so both spin matrices are in use, and put
  // back before the fragment runs, which read it to decide whether they have beta orbitals.
  if (tso_for_guess) {
    tso_alpha = Eigen::MatrixXd::Zero(n, n);
    tso_beta = Eigen::MatrixXd::Zero(n, n);
    const int kept = unrestricted;
    unrestricted = 1;
    TSOEnergy(complex);
    unrestricted = kept;
  }
  // Stage 0 directs WavefunctionCombination to comb_alpha and comb_beta, stage 1 to the comb_bsse_
  // pair. Without the increment the counterpoise runs would overwrite the own-basis orbitals they
  // are still reading as guesses.
  bsse_stage = 0;
  FragmentsEnergy(complex);
  if (bsse) {
    ++bsse_stage;
    FragmentsEnergyBSSE(complex);
  }
  SupermoleEnergy(complex);
}

// Converges each fragment alone in its own basis. The running offsets k, a and b give the place of
// its block in the complex and are kept in fragment_offsets for the many-body steps. This relies
// on the atoms being grouped by fragment, so that a single running atom index is enough to cut out
// each geometry.
void EnergyDecomposition::FragmentsEnergy(const ComputationalData& complex) {
  EDAStageClock clock;
  const auto& symbols = molecule.GetSymbols();
  const auto& coords = molecule.GetCRTcoordsAngstrom();
  // Entry i is where fragment i starts and entry i + 1 where it ends. A first fragment with 7
  // basis functions and 5 electrons of each spin gives (0, 0, 0) and then (7, 5, 5).
  fragment_offsets.assign(1, {0, 0, 0});
  int k = 0, a = 0, b = 0, atom = 0;
  for (int i = 0; i < num_fragments; ++i) {
    const int q = std::get<0>(fragments[i]);
    const int s = std::get<1>(fragments[i]);
    mprintf("@EDA: Fragment %d: Charge = %d, 2S+1 = %d\n", i + 1, q, std::abs(s));
    EDARun run(*this, complex, q, std::abs(s));
    std::vector<std::string> mol;
    for (int j = atom; j < atom + fragment_num_atoms[i]; ++j)
      mol.push_back(Format("%3s %10.8f %10.8f %10.8f\n", symbols[j].c_str(), coords[j].x,
                           coords[j].y, coords[j].z));
    atom += fragment_num_atoms[i];
    run.input.SetOption("mol", mol);
    run.Build(true);
    ComputationalData& part = *run.data;
    const int m = part.num_basis;
    SCFGuess guess;
    guess.GuessType = SCFGuess::AtmDen;
    if (tso_for_guess) {
      // The fragment's block of the block-localised orbitals of the complex; a fragment whose
      // unpaired electrons are beta electrons in the complex holds its high-spin orbitals in the
      // beta block, and its own run puts them in alpha.
      guess.GuessType = SCFGuess::InternalData;
      const Eigen::MatrixXd& high = s < 0 ? tso_beta : tso_alpha;
      const Eigen::MatrixXd& low = s < 0 ? tso_alpha : tso_beta;
      part.scf_results.mo_coefficients_alpha = high.block(k, k, m, m);
      if (unrestricted == 1) part.scf_results.mo_coefficients_beta = low.block(k, k, m, m);
    }
    frag_energy[i] = run.SCF(guess);
    if (dispersion) frag_disp_energy[i] = part.scf_results.dispersion_energy;
    // Needs the converged orbitals, so it follows the SCF, and the offsets before they are
    // advanced past this fragment.
    WavefunctionCombination(k, a, b, s < 0, part);
    k += m;
    a += fragment_num_alpha[i];
    b += fragment_num_beta[i];
    fragment_offsets.emplace_back(k, a, b);
    // With "hf" the SCF energy less its dispersion part is already the Hartree-Fock energy, so no
    // second evaluation is needed. Otherwise the converged orbitals are evaluated once more under
    // "hf"; CalcSW switches dispersion off, so both branches give an energy without it.
    if (method == "hf") {
      frag_hf_energy[i] = frag_energy[i] - frag_disp_energy[i];
      frag_hf_exchange[i] = part.scf_results.exchange_energy;
    } else {
      frag_hf_energy[i] = CalcSW(part, run.args, false, "hf", frag_hf_exchange[i]);
    }
  }
}

// Copies the occupied orbitals of one fragment run into the combined matrices, at row k and at
// column a for alpha or b for beta. In the own-basis stage the block has the fragment's rows only;
// in the counterpoise stage k is 0 and the block spans all rows of the complex. A restricted run
// fills alpha alone.
void EnergyDecomposition::WavefunctionCombination(int k, int a, int b, bool exchange_spins,
                                                  const ComputationalData& fragment) {
  const auto& r = fragment.scf_results;
  const int na = r.num_alpha_electrons;
  const int nb = r.num_beta_electrons;
  const int m = fragment.num_basis;
  Eigen::MatrixXd& alpha = bsse_stage == 0 ? comb_alpha : comb_bsse_alpha;
  Eigen::MatrixXd& beta = bsse_stage == 0 ? comb_beta : comb_bsse_beta;
  if (unrestricted != 1) {
    alpha.block(k, a, m, na) = r.mo_coefficients_alpha.leftCols(na);
  } else if (!exchange_spins) {
    alpha.block(k, a, m, na) = r.mo_coefficients_alpha.leftCols(na);
    beta.block(k, b, m, nb) = r.mo_coefficients_beta.leftCols(nb);
  } else {
    // The run's beta orbitals are the complex's alpha orbitals here, so the widths swap too. A run
    // with 5 alpha and 4 beta electrons fills 4 columns from a in alpha and 5 columns from b in
    // beta.
    alpha.block(k, a, m, nb) = r.mo_coefficients_beta.leftCols(nb);
    beta.block(k, b, m, na) = r.mo_coefficients_alpha.leftCols(na);
  }
}

// Builds a separate model from copies of the input and model settings, hands it the orbitals of
// `data` and asks for their energy. `args` is taken by value, so changing its method name doesn't
// reach the caller, and `data` keeps its own results. Dispersion is switched off, which is why
// callers compare the result with energies that have dispersion removed.
double EnergyDecomposition::CalcSW(const ComputationalData& data, SCFArgs args,
                                   bool orthonormalise, const std::string& functional,
                                   double& exchange) {
  timeval start, end;
  RunStatus::GetTime(start);
  InputFile input = *data.input;
  input.SetOption("task", {"energy " + functional});
  input.SetOption("grimmedisp", {"type none"});
  ComputationalData::Model model = *data.model;
  model.kind = 0;
  model.derivative = 0;
  model.scf_method = functional;
  double energy = 0.0;
  {
    ComputationalData evaluation(model, input, false);
    mprintf("Compute Energy for specific wave function by %s...\n\n", functional.c_str());
    args.MethodName = functional;
    evaluation.scf_results.mo_coefficients_alpha = data.scf_results.mo_coefficients_alpha;
    evaluation.scf_results.mo_coefficients_beta = data.scf_results.mo_coefficients_beta;
    SCFGuess guess;
    guess.GuessType = SCFGuess::InternalData;
    {
      SelfConsistentField scf;
      scf.CalcEnergySpecificWavefunction(args, evaluation, guess, orthonormalise);
    }
    if (evaluation.eri_matrix) evaluation.eri_matrix->Forget();
    const auto& r = evaluation.scf_results;
    // A reference into `evaluation`, so both energies have to be copied out before the enclosing
    // block ends and destroys it.
    exchange = r.exchange_energy + (functional != "hf" ? r.xc_energy : 0.0);
    energy = r.scf_energy;
  }
  RunStatus::GetTime(end);
  double seconds = 0.0;
  RunStatus::GetDuration(end, start, seconds);
  EDARun::evaluation_seconds += seconds;
  return energy;
}

// Evaluates the same orbitals twice, the second time re-orthonormalised, because orbitals of
// different fragments overlap. Call it while `model` still holds the combined orbitals, thus
// before the SCF replaces them with converged ones.
void EnergyDecomposition::EvaluateCombination(const ComputationalData& model, const SCFArgs& args,
                                              const char* colon) {
  double unused = 0.0;
  mprintf("\nEnergies of combined wavefunction%s\n", colon);
  comb_hf_energy = CalcSW(model, args, false, "hf", comb_hf_exchange);
  mprintf("Energies of reorthonormalized wavefunction%s\n", colon);
  if (eda_type == 0)
    orth_hf_energy = CalcSW(model, args, true, "hf", unused);
  else
    frozen_energy = CalcSW(model, args, true, method, unused);
}

// Repeats each fragment's SCF with the other fragments as ghost atoms, so the basis has the n
// functions of the complex. It reads the columns of comb_alpha and comb_beta and the dispersion
// energies left by FragmentsEnergy, which must have run first.
void EnergyDecomposition::FragmentsEnergyBSSE(const ComputationalData& complex) {
  EDAStageClock clock;
  const int n = complex.num_basis;
  int a = 0, b = 0;
  for (int i = 0; i < num_fragments; ++i) {
    const int q = std::get<0>(fragments[i]);
    const int s = std::get<1>(fragments[i]);
    const int na = fragment_num_alpha[i], nb = fragment_num_beta[i];
    mprintf("@EDA: Fragment %d: Charge = %d, 2S+1 = %d\n", i + 1, q, std::abs(s));
    mprintf(" Calculate the energy of fragment %d using supermolecular basis set.\n", i + 1);
    EDARun run(*this, complex, q, std::abs(s));
    run.GhostsAndBuild(*this, {i});
    ComputationalData& part = *run.data;
    // The fragment's own-basis orbitals, zero on the functions of the other fragments.
    Eigen::MatrixXd guess_alpha = Eigen::MatrixXd::Zero(n, n);
    Eigen::MatrixXd guess_beta = Eigen::MatrixXd::Zero(n, n);
    if (unrestricted != 1) {
      guess_alpha.leftCols(na) = comb_alpha.middleCols(a, na);
    } else if (s > 0) {
      guess_alpha.leftCols(na) = comb_alpha.middleCols(a, na);
      guess_beta.leftCols(nb) = comb_beta.middleCols(b, nb);
    } else {
      // For a negative 2S+1 the fragment's majority electrons are beta electrons in the complex,
      // while its own run counts them as alpha, so the two sets change places. na and nb keep
      // counting the spins of the complex.
      guess_alpha.leftCols(nb) = comb_beta.middleCols(b, nb);
      guess_beta.leftCols(na) = comb_alpha.middleCols(a, na);
    }
    part.scf_results.mo_coefficients_alpha = guess_alpha;
    if (unrestricted == 1) part.scf_results.mo_coefficients_beta = guess_beta;
    SCFGuess guess;
    guess.GuessType = SCFGuess::InternalData;
    const double energy = run.SCF(guess);
    // Dispersion is taken from the own-basis run and added here, so it cancels when GKSTerms
    // subtracts frag_disp_energy. The Hartree-Fock energy below takes the bare SCF energy for the
    // same reason.
    frag_bsse_energy[i] = energy + (dispersion ? frag_disp_energy[i] : 0.0);
    if (eda_type == 0) {
      // Row 0, since these orbitals extend over every basis function of the complex; only the
      // columns still differ between fragments.
      WavefunctionCombination(0, a, b, s < 0, part);
      if (method == "hf") {
        frag_bsse_hf_energy[i] = energy;
        frag_bsse_hf_exchange[i] = part.scf_results.exchange_energy;
      } else {
        frag_bsse_hf_energy[i] = CalcSW(part, run.args, false, "hf", frag_bsse_hf_exchange[i]);
      }
    }
    a += na;
    b += nb;
  }
}

// Uses one model of the complex for all evaluations, exchanging the orbitals it holds: first the
// combined fragment orbitals, then the converged ones, and last the counterpoise combination. The
// order matters, as each stage overwrites the orbitals of the one before.
void EnergyDecomposition::SupermoleEnergy(const ComputationalData& complex) {
  EDAStageClock clock;
  mprintf("@EDA: Supermolecule: Charge = %d, 2S+1 = %d\n", charge, spin2p1);
  EDARun run(*this, complex, charge, spin2p1);
  run.Build(true);
  ComputationalData& super = *run.data;
  super.scf_results.mo_coefficients_alpha = comb_alpha;
  if (unrestricted == 1) super.scf_results.mo_coefficients_beta = comb_beta;
  SCFGuess guess;
  guess.GuessType = SCFGuess::InternalData;
  double unused = 0.0;
  EvaluateCombination(super, run.args, ":");
  super_energy = run.SCF(guess);
  if (dispersion) super_disp_energy = super.scf_results.dispersion_energy;
  if (eda_type != 0) return;
  // Has to be evaluated now, while the model holds the converged orbitals; the counterpoise
  // combination replaces them below.
  super_hf_energy = method == "hf" ? super_energy - super_disp_energy
                                   : CalcSW(super, run.args, false, "hf", unused);
  // The complex needs no second SCF for the correction, since its own basis is already the full
  // one. Only the two determinants built from the counterpoise orbitals are new.
  if (!bsse) return;
  super.scf_results.mo_coefficients_alpha = comb_bsse_alpha;
  if (unrestricted == 1) super.scf_results.mo_coefficients_beta = comb_bsse_beta;
  mprintf("Energies of combined wavefunction:\n");
  mprintf("Fragments' wavefunctions were calculated with supermolecular basis set.\n");
  comb_bsse_hf_energy = CalcSW(super, run.args, false, "hf", comb_bsse_hf_exchange);
  mprintf("Energies of reorthonormalized wavefunction:\n");
  mprintf("Fragments' wavefunctions were calculated with supermolecular basis set.\n");
  orth_bsse_hf_energy = CalcSW(super, run.args, true, "hf", unused);
}

// The differences form a chain: electrostatic plus exchange leads from the separate fragments to
// `comb`, repulsion to `orth`, polarisation to super_hf_energy, and correlation with dispersion to
// super_energy. The intermediate energies cancel, so the six terms add up to the total. If `comb`
// is -10.00, `orth` -9.95 and super_hf_energy -10.02, repulsion is 0.05 and polarisation -0.07. A
// change to one term must keep its neighbour in step.
std::vector<double> EnergyDecomposition::GKSTerms(bool corrected) const {
  const Eigen::VectorXd& frag = corrected ? frag_bsse_energy : frag_energy;
  const Eigen::VectorXd& hf = corrected ? frag_bsse_hf_energy : frag_hf_energy;
  const Eigen::VectorXd& ex = corrected ? frag_bsse_hf_exchange : frag_hf_exchange;
  const double comb = corrected ? comb_bsse_hf_energy : comb_hf_energy;
  const double comb_ex = corrected ? comb_bsse_hf_exchange : comb_hf_exchange;
  const double orth = corrected ? orth_bsse_hf_energy : orth_hf_energy;
  const double electrostatic = (comb - comb_ex) - (hf - ex).sum();
  const double exchange = comb_ex - ex.sum();
  const double repulsion = orth - comb;
  const double polarization = super_hf_energy - orth;
  // Under "hf" both brackets vanish apart from rounding, and the term is zero, because the
  // Hartree-Fock energies are then the SCF energies without dispersion.
  const double correlation = (super_energy - super_disp_energy - super_hf_energy) -
                             (frag - frag_disp_energy - hf).sum();
  const double disp = super_disp_energy - frag_disp_energy.sum();
  const double total = super_energy - frag.sum();
  return {electrostatic, exchange, repulsion, polarization, correlation, disp, total};
}

void EnergyDecomposition::PrintGKSEDAResults() const {
  mprintf("Generalized Kohn-Sham Energy Decomposition Analysis\n");
  mprintf("===================================================\n");
  for (int corrected = 0; corrected < (bsse ? 2 : 1); ++corrected) {
    mprintf(corrected ? "WITH BSSE correction:\n" : "WITHOUT BSSE correction:\n");
    // Labels and values are matched by position, so this list must follow the order in which
    // GKSTerms returns them, with the total last.
    PrintRoundedTerms({"Electrostatic interaction energy:        ",
                       "Exchange interaction energy:             ",
                       "Repulsion interaction energy:            ",
                       "Polarization interaction energy:         ",
                       "Correlation interaction energy:          ",
                       "Grimme's dispersion interaction:         ",
                       "Total interaction energy:                "},
                      GKSTerms(corrected == 1));
  }
}

}  // namespace vexalo
