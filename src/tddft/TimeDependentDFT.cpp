// Set-up of the response problem (orbital spaces, excitation table and orbital-energy
// differences, the exchange-correlation kernel) and the excitation results: oscillator
// strengths, pair weights, the list of excitations and the spectrum file.
#include "tddft/TimeDependentDFT.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "model/ComputationalData.h"
#include "system/Constants.h"
#include "system/RunStatus.h"
#include "system/Utility.h"
#include "system/mprintf.h"

namespace vexalo {

// Runs a linear-response calculation on a finished ground state and reports its excitations.
// CalcExcitStates drives it: Initialize builds the orbital spaces and the excitation table, a
// Davidson solver is run, and the strengths and weights are then derived for the list and the
// spectrum file. What ties the steps together is the pair index: a column of exci_vect,
// exci_weights, exci_table and orb_ediff means the same occupied-virtual pair, with the alpha
// block before the beta block. Code that fills or reads one of them must keep that order.
TimeDependentDFT::TimeDependentDFT() {
  // Three groups share this array: entries 0-3 are indexed by pair class, 4-7 by 4 + spin code,
  // and 8-13 by 8 + spin + 2 * class for the spin-coupled pairs.
  static const char* const kLabels[14] = {"CV", "OV", "CO", "OO", "aa", "bb", "ab",
                                          "ba", "CV(1)", "CV(0)", "OV(0)", "OV(0)", "CO(0)", "CO(0)"};
  for (int i = 0; i < 14; ++i) labels[i] = kLabels[i];
}

// The order matters throughout: the orbital split gives the pair count, the pair count limits the
// states and trial vectors, and only then are the result arrays sized and the table filled.
void TimeDependentDFT::Initialize(const TDDFTArgs& args, const ComputationalData& data) {
  mprintf("Initializing TDDFT information.\n");
  num_mo = data.num_basis;
  print_details = args.print_level == 0;
  print_warnings = args.print_level <= 1;
  const auto& r = data.scf_results;
  occ_alpha = r.occupancies_alpha;
  occ_beta = r.occupancies_beta;
  // This turns 2S+1 into S, so a triplet reference with spin2p1 = 3 gives 1.0.
  spin_s = (r.spin2p1 - 1) * 0.5;
  td_method = args.type;
  spin_flip = args.spin_flip;
  num_states = args.num_states;
  max_dim_trials = args.dim_trials;
  max_it = args.max_it;
  open_shell = args.open_shell;
  ro_reference = args.ro_reference;
  alda0 = args.alda0;
  energy_cov = args.energy_cov;
  vec_cov = args.vec_cov;
  precondition_threshold = args.precondition_threshold;
  schwarz = args.schwarz;
  print_coeff_threshold = args.print_coeff_threshold;
  transxtdvec = args.transxtdvec;
  method = args.method;
  kernel_threshold = 1e-8;
  spin_conserving_open = open_shell && spin_flip == 0;

  if (method == "hf") {
    exx_coeff = 1.0;
    has_xc = false;
    need_exact_exchange = true;
    need_gradients = false;
  } else {
    // The functional is always built spin-polarized, even for a closed-shell reference, unlike the
    // ground-state engine, which chooses by type.
    xc_functional = std::make_unique<XCFunctional>(method, XCFunctional::Polarized);
    has_xc = true;
    need_exact_exchange = xc_functional->NeedHartreeExchange();
    exx_coeff = xc_functional->GetExxCoeff();
    need_gradients = xc_functional->NeedDensityGradients();
    data.xc_matrix->CalcTDKernel(*xc_functional, r.density_alpha, r.density_beta, open_shell,
                                 spin_flip != 0, alda0, kernel_threshold, xc_kernel);
  }

  GetMOCEOV(occ_alpha, r.mo_coefficients_alpha, r.mo_energies_alpha, num_occ_alpha, num_vir_alpha,
            c_occ_alpha, e_occ_alpha, idx_occ_alpha, c_vir_alpha, e_vir_alpha, idx_vir_alpha);
  // A closed-shell run keeps these values and leaves the beta orbital arrays unfilled, so code
  // that uses them must be guarded by open_shell.
  num_occ_beta = 0;
  num_vir_beta = num_mo;
  if (open_shell)
    GetMOCEOV(occ_beta, r.mo_coefficients_beta, r.mo_energies_beta, num_occ_beta, num_vir_beta,
              c_occ_beta, e_occ_beta, idx_occ_beta, c_vir_beta, e_vir_beta, idx_vir_beta);
  // Spin-flip pairs join the occupied orbitals of one spin to the virtual orbitals of the other.
  // With 10 orbitals, 5 alpha and 4 beta electrons, flipping down gives 5 * 6 = 30 pairs, flipping
  // up 4 * 5 = 20, and the spin-conserving case 5 * 5 + 4 * 6 = 49.
  if (td_method == 6 && spin_flip == 2) num_exci = num_occ_alpha * num_vir_beta;
  else if (td_method == 6 && spin_flip == 1) num_exci = num_vir_alpha * num_occ_beta;
  else num_exci = num_occ_alpha * num_vir_alpha + (open_shell ? num_occ_beta * num_vir_beta : 0);

  // More states than excitations cannot be found; none at all leaves nothing to compute.
  if (num_exci == 0)
    RunStatus::ErrorTerminate(
        "There is no excitation between occupied and virtual orbitals in this system. (in %s at "
        "line %d, %s)",
        VEXALO_WHERE);
  if (num_states > num_exci) {
    RunStatus::Warn("Only %d excitations exist: the number of excited states is reduced from %d to %d.",
                    num_exci, num_states, num_exci);
    num_states = num_exci;
  }

  // These are sized after the number of states has been reduced, so that each row belongs to a
  // state that can exist.
  exci_vect_xmy.setZero(num_states, num_exci);
  exci_vect.setZero(num_states, num_exci);
  exci_energies.setZero(num_states);
  // The input value counts trial vectors for each state. The product is formed in 64 bits so it
  // cannot overflow an int, then capped at the dimension of the problem: 5 states times 20 with 49
  // pairs gives 49.
  max_dim_trials = static_cast<int>(
      std::min<long long>(num_exci, static_cast<long long>(num_states) * args.dim_trials));

  mprintf("\n");
  mprintf("TDDFT structure:\n");
  // For the two restricted methods spin_flip selects singlet or triplet states; for the others it
  // gives the direction of the flip.
  if (td_method == 0 || td_method == 4) {
    mprintf(" Method: %s", td_method == 0 ? "R-TDDFT" : "R-TDA");
    mprintf(" (%s) \n", spin_flip == 0 ? "Singlet" : "Triplet");
  } else {
    const char* name = td_method == 1 ? "U-TDDFT"
                       : td_method == 3 ? "X-TDDFT"
                       : td_method == 5 ? "U-TDA"
                       : td_method == 6 ? "S-TDA"
                                        : "X-TDA";
    mprintf(" Method: %s", name);
    mprintf(" (%s) ", spin_flip == 0 ? "Spin Conserved" : spin_flip == 1 ? "Spin Flip Up" : "Spin Flip Down");
    if (td_method == 6) mprintf(" %s", ro_reference ? "with Spin-Adaption" : "without Spin-Adaption");
    mprintf("\n");
  }
  mprintf(" # of excited states:                   %d\n", num_states);
  mprintf(" Maximum dimension of trial vectors:    %d\n", max_dim_trials);
  mprintf(" Maximum number of Davidson Iterations: %d\n", max_it);
  mprintf(" Energy convergence threshold:          %.1E\n", energy_cov);
  mprintf(" Vector convergence threshold:          %.1E\n", vec_cov);
  mprintf(" Precondition convergence threshold:    %.1E\n", precondition_threshold);
  mprintf(" Schwarz screening tolerance:           %.1E\n", schwarz);
  mprintf(" Coefficient printing threshold:        %.1E\n", print_coeff_threshold);

  // The orbital types must be known first, because SetDiagOrbEdiff classifies its pairs by them.
  SetMolecularOrbitalType();
  if (td_method == 3 || td_method == 7 || (td_method == 6 && ro_reference)) XTDDFT_setup(data);
  else SetDiagOrbEdiff();
  // Only the permutation is kept: ediff_order lists the pairs from the smallest orbital-energy
  // difference upwards, and the sorted values are dropped.
  Eigen::VectorXd sorted;
  sort_vec(orb_ediff, sorted, ediff_order, true);
}

// Splits one spin's orbitals into occupied and virtual sets, keeping their original order. The
// index vectors lead from a position in either set back to the orbital number. An occupation above
// 1e-5 counts as occupied, so a fractionally filled orbital does too: occupations 1, 1, 0.3, 0
// give three occupied orbitals.
void TimeDependentDFT::GetMOCEOV(const Eigen::VectorXd& occ, const Eigen::MatrixXd& C,
                                 const Eigen::VectorXd& e, int& nocc, int& nvir,
                                 Eigen::MatrixXd& c_occ, Eigen::VectorXd& e_occ,
                                 Eigen::VectorXi& idx_occ, Eigen::MatrixXd& c_vir,
                                 Eigen::VectorXd& e_vir, Eigen::VectorXi& idx_vir) const {
  nocc = 0;
  // Counting comes first because the arrays must have their final size before the second pass
  // fills them.
  for (int i = 0; i < num_mo; ++i)
    if (occ(i) > 1e-5) ++nocc;
  nvir = num_mo - nocc;
  c_occ.setZero(num_mo, nocc);
  e_occ.setZero(nocc);
  idx_occ.setZero(nocc);
  c_vir.setZero(num_mo, nvir);
  e_vir.setZero(nvir);
  idx_vir.setZero(nvir);
  int ko = 0, kv = 0;
  for (int i = 0; i < num_mo; ++i) {
    if (occ(i) > 1e-5) {
      c_occ.col(ko) = C.col(i);
      e_occ(ko) = e(i);
      idx_occ(ko++) = i;
    } else {
      c_vir.col(kv) = C.col(i);
      e_vir(kv) = e(i);
      idx_vir(kv++) = i;
    }
  }
}

// Type 0 is occupied in both spins, 2 in alpha only, and 1 is not occupied in alpha. With 5 alpha
// and 4 beta electrons in the lowest orbitals, orbitals 0-3 get 0, orbital 4 gets 2 and the rest
// get 1. The threshold must agree with the one in GetMOCEOV.
void TimeDependentDFT::SetMolecularOrbitalType() {
  mo_type.setZero(num_mo);
  for (int i = 0; i < num_mo; ++i) {
    const bool a = occ_alpha(i) > 1e-5;
    if (!open_shell) mo_type(i) = a ? 0 : 1;
    else mo_type(i) = a ? (occ_beta(i) > 1e-5 ? 0 : 2) : 1;
  }
}

// Orbitals i and a are zero-based numbers in the full orbital set, not positions within the
// occupied or virtual block. ExciVectPostWork relies on this when it looks up partners.
void TimeDependentDFT::SetExcitation(int p, int i, int a, int spin, int cls, double d) {
  exci_table(0, p) = i;
  exci_table(1, p) = a;
  exci_table(2, p) = spin;
  exci_table(3, p) = cls;
  orb_ediff(p) = d;
}

void TimeDependentDFT::SetDiagOrbEdiff() {
  exci_table.setZero(4, num_exci);
  orb_ediff.setZero(num_exci);
  int p = 0;
  // Each call takes the next column, so the loop nesting defines the pair index: occupied position
  // times number of virtuals plus virtual position. CalcOsilatorStrength computes the same index
  // by hand, so the loops cannot be reordered alone.
  auto put = [&](int i, int a, int spin, int cls, double d) { SetExcitation(p++, i, a, spin, cls, d); };
  if (td_method == 6 && spin_flip == 2) {
    for (int i = 0; i < num_occ_alpha; ++i)
      for (int a = 0; a < num_vir_beta; ++a) {
        // A flip down can start from or end in a singly occupied orbital, so all four classes
        // occur. Within such an orbital, or between two of them, the pair is class 3, OO.
        const int ti = mo_type(idx_occ_alpha(i)), ta = mo_type(idx_vir_beta(a));
        const int cls = ti == 0 && ta == 1 ? 0 : ti == 0 && ta == 2 ? 2 : ti == 2 && ta == 1 ? 1 : 3;
        put(idx_occ_alpha(i), idx_vir_beta(a), 2, cls, e_vir_beta(a) - e_occ_alpha(i));
      }
    return;
  }
  if (td_method == 6 && spin_flip == 1) {
    for (int i = 0; i < num_occ_beta; ++i)
      for (int a = 0; a < num_vir_alpha; ++a)
        put(idx_occ_beta(i), idx_vir_alpha(a), 3, 0, e_vir_alpha(a) - e_occ_beta(i));
    return;
  }
  for (int i = 0; i < num_occ_alpha; ++i)
    for (int a = 0; a < num_vir_alpha; ++a) {
      // An orbital that is virtual in alpha always has type 1, so only the occupied side varies:
      // the pair is CV from a doubly occupied orbital and OV from a singly occupied one.
      const bool cv = mo_type(idx_occ_alpha(i)) == 0 && mo_type(idx_vir_alpha(a)) == 1;
      put(idx_occ_alpha(i), idx_vir_alpha(a), 0, cv ? 0 : 1, e_vir_alpha(a) - e_occ_alpha(i));
    }
  if (!open_shell) return;
  for (int i = 0; i < num_occ_beta; ++i)
    for (int a = 0; a < num_vir_beta; ++a) {
      // In the beta block the virtual side decides for a doubly occupied start: an empty target
      // gives CV, a singly occupied one CO.
      const int cls = mo_type(idx_occ_beta(i)) != 0 ? 2 : (mo_type(idx_vir_beta(a)) == 1 ? 0 : 2);
      put(idx_occ_beta(i), idx_vir_beta(a), 1, cls, e_vir_beta(a) - e_occ_beta(i));
    }
}

// Leaves the input untouched and returns the permutation too: values 3, 1, 2 in ascending order
// give order 1, 2, 0. Equal values may come out in either order, because std::sort is not stable.
void TimeDependentDFT::sort_vec(const Eigen::VectorXd& values, Eigen::VectorXd& sorted,
                                Eigen::VectorXi& order, bool ascending) {
  const int n = static_cast<int>(values.size());
  order.resize(n);
  std::iota(order.data(), order.data() + n, 0);
  std::sort(order.data(), order.data() + n, [&](int a, int b) {
    return ascending ? values(a) < values(b) : values(a) > values(b);
  });
  sorted.resize(n);
  for (int k = 0; k < n; ++k) sorted(k) = values(order(k));
}

// Each row, or each column with by_columns, starts on a new line and wraps after per_line values.
// The format must take exactly one double, and per_line must not be zero.
void TimeDependentDFT::MatDebugPrint(const Eigen::MatrixXd& m, int rows, int cols, int per_line,
                                     const char* format, bool by_columns) {
  const int outer = by_columns ? cols : rows;
  const int inner = by_columns ? rows : cols;
  for (int o = 0; o < outer; ++o) {
    for (int i = 0; i < inner; ++i) {
      mprintf(format, by_columns ? m(i, o) : m(o, i));
      if ((i + 1) % per_line == 0) mprintf("\n");
    }
    // The closing break is needed only after a partly filled line: 7 values at 3 a line need it,
    // while 6 have already ended with one.
    if (inner % per_line != 0) mprintf("\n");
  }
}

void TimeDependentDFT::CalcExcitStates(const TDDFTArgs& args, ComputationalData& data) {
  mprintf("\n");
  mprintf(" ------- Linear-Response Time-Dependent DFT Begun -----------\n");
  mprintf(" ============================================================\n");
  mprintf("\n");
  Initialize(args, data);
  // Methods 0, 1 and 3 solve the full response problem; the rest use the Tamm-Dancoff form.
  if (td_method == 0 || td_method == 1 || td_method == 3) DvdsonRPASolver(data);
  else DvdsonTDASolver(data);
  if (!davidson_converged && !data.not_strict)
    RunStatus::ErrorTerminate(
        "The Davidson iteration of the TDDFT calculation does not converge. If you think this does "
        "not matter, you can add the following lines in the input file:\n    output\n        "
        "not_strict\n    end\n\n (in %s at line %d, %s)",
        VEXALO_WHERE);
  // The strengths need the vectors in the plain alpha and beta pair basis. ExciVectPostWork may
  // mix those columns in place, so it has to come second.
  CalcOsilatorStrength(data);
  ExciVectPostWork();
  mprintf("\n");
  mprintf("List of Excitations\n");
  mprintf("===================\n");
  mprintf("\n");
  // Entry 0 is the ground state and entry s + 1 holds excited state s, all as absolute energies.
  data.state_energies.assign(num_states + 1, 0.0);
  const double e0 = data.scf_results.scf_energy;
  data.state_energies[0] = e0;
  for (int s = 0; s < num_states; ++s) {
    const double w = exci_energies(s);
    mprintf("#%d: Absolute energy = %.8f Hartree\n", s + 1, e0 + w);
    // A state without excitation energy has no wavelength; it is printed as infinite rather
    // than divided by zero.
    const double wavelength = w != 0.0 ? wavelength_factor / w : INFINITY;
    mprintf("   Excited energy = %.4f eV; wavelength = %.2f nm, oscillator strength = %.4f\n",
            w * hartree_to_ev, wavelength, osc_strengths(s));
    mprintf("   Transition dipole moment (a.u.): %9.5f %9.5f %9.5f\n", trans_dipoles(0, s),
            trans_dipoles(1, s), trans_dipoles(2, s));
    data.state_energies[s + 1] = e0 + w;
    for (int j = 0; j < num_exci; ++j) {
      // The negated test also skips a weight that is not a number, which a plain "less than" would
      // let through.
      if (!(exci_weights(s, j) >= print_coeff_threshold)) continue;
      const int spin = exci_table(2, j), cls = exci_table(3, j);
      // After the mixing in ExciVectPostWork, the alpha column of a CV pair carries the triplet
      // coupling and the beta column the singlet one, hence labels[8] "CV(1)" and labels[9]
      // "CV(0)". A beta CO pair has spin 1 and class 2 and reaches the last entry, 8 + 1 + 4 = 13.
      if ((td_method == 3 || td_method == 7) && transxtdvec) mprintf("   %s", labels[8 + spin + 2 * cls]);
      else if (td_method == 0 || td_method == 4) mprintf(spin_flip == 0 ? "   CV(0)" : "   CV(1)");
      else mprintf("   %s(%s)", labels[cls], labels[4 + spin]);
      // Orbitals are counted from 1 here, whereas the ground-state orbital tables count from 0.
      // IPA is the bare orbital-energy difference of the pair.
      mprintf(" %4d --> %4d: Coefficient = %9.4f, Percentage = %6.1f %%, IPA = %10.4f eV\n",
              exci_table(0, j) + 1, exci_table(1, j) + 1, exci_vect(s, j),
              100.0 * exci_weights(s, j), orb_ediff(j) * hartree_to_ev);
    }
  }
  mprintf("\n");
  const std::string name = RunStatus::GetJobName() + "-spectrum.txt";
  // A spectrum of values that are not finite numbers (a diverged ground state run with
  // not_strict) is no result: the file of an earlier run stays as it was.
  for (int s = 0; s < num_states; ++s)
    CheckFiniteSpectrumState(name, s + 1, e0 + exci_energies(s), osc_strengths(s), VEXALO_WHERE);
  // Opening with "w" empties an existing file at once, so nothing that may refuse the data can be
  // moved below this line.
  FILE* f = std::fopen(name.c_str(), "w");
  if (!f)
    RunStatus::ErrorTerminate("Cannot open file \"%s\" to export spectrum data. (in %s at line %d, %s)",
                              name.c_str(), VEXALO_WHERE);
  std::fprintf(f, "%5s %15s %9s %9s %9s %9s %9s\n", "#", "Energy/Hartree", "dE/eV", "Osc.Str.",
               "DX/a.u.", "DY/a.u.", "DZ/a.u.");
  for (int s = 0; s < num_states; ++s)
    std::fprintf(f, "%5d %15.8f %9.3f %9.5f %9.5f %9.5f %9.5f\n", s + 1, e0 + exci_energies(s),
                 exci_energies(s) * Constants::HartreeToeV, osc_strengths(s), trans_dipoles(0, s),
                 trans_dipoles(1, s), trans_dipoles(2, s));
  CloseResultFile(f, name, "spectrum data", VEXALO_WHERE);
  mprintf("Spectrum data has been exported to \"%s\".\n", name.c_str());
  mprintf("\n");
  mprintf(" ------- Linear-Response Time-Dependent DFT Done -----------\n");
  mprintf(" ===========================================================\n");
  mprintf("\n");
}

// Transforms the dipole matrices to occupied-virtual pairs and contracts them with the excitation
// vectors.
void TimeDependentDFT::CalcOsilatorStrength(const ComputationalData& data) {
  osc_strengths.setZero(num_states);
  trans_dipoles.setZero(3, num_states);
  // Triplet and spin-flip states have no dipole transition from the reference. The arrays are
  // already sized and zero, so the list and the spectrum file can still read them.
  if (spin_flip != 0) return;
  Eigen::MatrixXd D = Eigen::MatrixXd::Zero(3, num_exci);
  const int na = num_occ_alpha * num_vir_alpha;
  for (int k = 0; k < 3; ++k) {
    // The three matrices after the first supply the x, y and z components, matching the DX, DY and
    // DZ columns of the spectrum file.
    const Eigen::MatrixXd& M = data.multipole_matrices[1 + k];
    const Eigen::MatrixXd Ta = c_occ_alpha.transpose() * M * c_vir_alpha;
    for (int i = 0; i < num_occ_alpha; ++i)
      for (int a = 0; a < num_vir_alpha; ++a) D(k, i * num_vir_alpha + a) = Ta(i, a);
    if (open_shell) {
      const Eigen::MatrixXd Tb = c_occ_beta.transpose() * M * c_vir_beta;
      for (int i = 0; i < num_occ_beta; ++i)
        for (int a = 0; a < num_vir_beta; ++a) D(k, na + i * num_vir_beta + a) = Tb(i, a);
    }
  }
  const Eigen::MatrixXd T = D * exci_vect.transpose();
  const bool closed = td_method == 0 || td_method == 4;
  // The strength is 2/3 of the energy times the squared transition dipole. The closed-shell factor
  // is doubled because T lacks the sqrt(2) applied to the dipoles below. For an energy of 0.5 and
  // T = (0, 0, 1) it gives 4/3 * 0.5 = 0.667, the same as 2/3 * 0.5 * 1.4142 squared.
  const double c = closed ? 4.0 / 3.0 : 2.0 / 3.0;
  for (int s = 0; s < num_states; ++s) osc_strengths(s) = c * exci_energies(s) * T.col(s).squaredNorm();
  // A closed-shell vector stands for both spins: the transition dipole carries sqrt(2).
  trans_dipoles = (closed ? std::sqrt(2.0) : 1.0) * T;
}

void TimeDependentDFT::ExciVectPostWork() {
  if ((td_method == 3 || td_method == 7) && transxtdvec) {
    // Each closed-to-virtual pair of the alpha block and its beta partner become the
    // triplet-coupled (alpha column) and the singlet-coupled (beta column) configuration.
    Eigen::VectorXi pos = Eigen::VectorXi::Constant(num_mo, -1);
    // This inverts the beta index vectors. One array serves both sets, because an orbital is
    // either occupied or virtual in beta.
    for (int i = 0; i < num_occ_beta; ++i) pos(idx_occ_beta(i)) = i;
    for (int a = 0; a < num_vir_beta; ++a) pos(idx_vir_beta(a)) = a;
    const int na = num_occ_alpha * num_vir_alpha;
    for (int j = 0; j < na; ++j) {
      // Only class 0 pairs are mixed, since OV pairs exist in alpha alone and CO pairs in beta
      // alone.
      if (exci_table(3, j) != 0) continue;
      // The partner is found by orbital number, as the blocks differ in shape. With 5 occupied
      // alpha, 4 occupied beta and 10 orbitals, pair 2 to 7 is alpha column 2 * 5 + 2 = 12 and
      // beta column 25 + 2 * 6 + 3 = 40.
      const int e = na + pos(exci_table(0, j)) * num_vir_beta + pos(exci_table(1, j));
      for (int s = 0; s < num_states; ++s) {
        // Both values are read before either is overwritten. The rotation keeps the sum of
        // squares: 0.5 and 0.5 become 0 in the triplet column and 0.7071 in the singlet one.
        const double a = exci_vect(s, j), b = exci_vect(s, e);
        exci_vect(s, j) = (b - a) * 0.7071067811865475;
        exci_vect(s, e) = (b + a) * 0.7071067811865475;
      }
    }
  }
  // Weights are taken after the mixing, so the percentages refer to the configurations that the
  // list names.
  exci_weights = exci_vect.cwiseAbs2();
  // Squares from the full response methods need not add up to one, so each row is scaled: 1.2 and
  // 0.3 become 0.8 and 0.2. The coefficients in exci_vect stay unscaled, and a row of zeros is
  // left alone to avoid dividing by zero.
  if (td_method == 0 || td_method == 1 || td_method == 3) {
    for (int s = 0; s < num_states; ++s) {
      const double sum = exci_weights.row(s).sum();
      if (sum > 0.0) exci_weights.row(s) /= sum;
    }
  }
}

}  // namespace vexalo
