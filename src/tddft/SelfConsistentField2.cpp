// The iterations of the response code's ground-state engine: incremental Coulomb/exchange
// builds, exchange-correlation matrices, the restricted open-shell effective Fock matrix, DIIS,
// the generalized eigenproblem, occupations at zero and finite temperature, energies.
#include "tddft/SelfConsistentField2.h"

#include <cmath>
#include <string>

#include "model/ComputationalData.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/TraceOfProduct.h"
#include "system/Constants.h"
#include "system/ElapsedSeconds.h"
#include "system/RunStatus.h"
#include "system/Utility.h"
#include "system/mprintf.h"

namespace vexalo {

// The results are assigned whether or not the iterations converged; converged records which. The
// entropy needs the final occupations and so follows the iterations.
void SelfConsistentField2::CalcEnergy(const SCFArgs& args, const SCFGuess& guess,
                                      ComputationalData& data) {
  SetPrintLevel(args);
  lmprintf(print_details, " ---- Self Consistent Field Energy Begun -----------------\n");
  lmprintf(print_details, " =========================================================\n");
  lmprintf(print_details, "\n");
  SetArguments(args, data);
  AllocateSpaces(data);
  TransformOneElectronMatrixToKSpace(data);
  SetInitialGuess(args, guess, data);
  converged = DoSCFIterations(args, data);
  CalcOccupationEntropy();
  PrintEnergies();
  PrintMOOccupanciesEnergies();
  if (print_details && args.print_mo) PrintMOCoefficients();
  AssignResults(data);
  lmprintf(print_details, " ---- Self Consistent Field Energy Done ------------------\n");
  lmprintf(print_details, "\n");
}

// Each pass builds Fock matrices and energies from the current density, then diagonalizes to get
// the next one. On return the orbitals and density are therefore one step newer than the energies.
// With max_it below 1 no pass runs and the result is false.
bool SelfConsistentField2::DoSCFIterations(const SCFArgs&, const ComputationalData& data) {
  const bool p = print_essentials;
  const std::string rule(93, '-');
  lmprintf(p, "%s\n", rule.c_str());
  lmprintf(p, "%5s %20s %20s %11s %11s %7s %12s\n", "#it", "SCF energy", "2e energy", "|deltaE|",
           "|deltaP|", "Orbital", "Time/second");
  lmprintf(p, "%s\n", rule.c_str());
  timeval loop{}, row{};
  RunStatus::GetTime(loop);
  RunStatus::GetTime(row);
  std::string label = "guess";
  bool done = false;
  int iterations = 0;
  for (int k = 1; k <= max_it; ++k) {
    iterations = k;
    CalcFockMatrix(data);
    CalcEnergies();
    const double m = density_alpha.size() ? density_alpha.cwiseAbs().maxCoeff() : 0.0;
    delta_e = std::fabs(e_scf - e_previous);
    // This is the change of the largest absolute element of density_alpha, not the largest change
    // of an element: 2.10000 followed by 2.10003 gives 3e-5. The first pass compares with the
    // value left by SetInitialGuess.
    delta_p = std::fabs(m - max_density_previous);
    e_previous = e_scf;
    max_density_previous = m;
    lmprintf(p, "%5d %20.8f %20.8f %11.3E %11.3E %7s %12.3f\n", k, e_scf, e_two_electron, delta_e,
             delta_p, label.c_str(), ElapsedSeconds(row));
    RunStatus::GetTime(row);
    // The label is printed with the next row, since it tells how that row's density was obtained.
    label = ExtrapolateFockMatrices();
    DiagonalizeFockMatrices();
    NormalizeMOs();
    CalcDensityMatrices();
    if (energy_cov > delta_e && density_cov > delta_p) {
      done = true;
      break;
    }
  }
  lmprintf(p, "%s\n", rule.c_str());
  lmprintf(p, " %s in %d iterations. (%.3f seconds)\n",
           done ? "Great (^ _ ^) SCF has converged" : "Oop (@ o @) SCF does NOT converge",
           done ? iterations : (max_it < 1 ? 0 : max_it), ElapsedSeconds(loop));
  unsigned long long memory = data.eri_matrix ? data.eri_matrix->GetUsedMemorySize() : 0;
  unsigned long long disk = data.eri_matrix ? data.eri_matrix->GetUsedDiskSize() : 0;
  lmprintf(p, " Average memory used by each MPI process: %s\n", ByteToHuman(memory).c_str());
  lmprintf(p, " Average disk used by each MPI process:   %s\n", ByteToHuman(disk).c_str());
  lmprintf(p, "%s\n", rule.c_str());
  lmprintf(p, "\n");
  return done;
}

void SelfConsistentField2::CalcFockMatrix(const ComputationalData& data) {
  CalcJKMatrix(data);
  if (is_kohn_sham) CalcXCMatrix(data);
  else e_xc = 0.0;
  // Only the working copies are scaled. If the running sums were scaled instead, a coefficient of
  // 0.2 would leave 0.04 of the first contribution after the second pass.
  exchange_alpha *= exact_exchange_coefficient;
  exchange_beta *= exact_exchange_coefficient;
  fock_alpha = core_hamiltonian + vxc_alpha + coulomb_alpha + exchange_alpha;
  fock_beta = core_hamiltonian + vxc_beta + coulomb_beta + exchange_beta;
  if (type == 2) RestrictedOpenShellFockMatrix();
}

// Coulomb and exchange are linear in the density, so builds from successive changes add up to the
// build from the whole: an element going from 1.50 to 1.52 needs only a build for 0.02.
// SetInitialGuess zeroes the sums and the built densities, so the first change is the whole
// density.
void SelfConsistentField2::CalcJKMatrix(const ComputationalData& data) {
  const int n = num_basis;
  Eigen::MatrixXd Ja = Eigen::MatrixXd::Zero(n, n), Jb = Ja, Ka = Ja, Kb = Ja;
  Eigen::MatrixXd dPa = density_alpha - built_density_alpha;
  Eigen::MatrixXd dPb = density_beta - built_density_beta;
  // Near convergence a build from the change would be screened too coarsely (see
  // NeedsFullBuild): the sums restart from the whole density.
  if (ElectronRepulsionMatrix::NeedsFullBuild(schwarz, dPa, dPb)) {
    dPa = density_alpha;
    dPb = density_beta;
    for (Eigen::MatrixXd* m :
         {&coulomb_sum_alpha, &coulomb_sum_beta, &exchange_sum_alpha, &exchange_sum_beta})
      m->setZero(n, n);
  }
  data.eri_matrix->CalcJK2(data.basis, data.angular_type, type == 0 ? 0 : 1, schwarz,
                           data.pair_data, dPa, dPb, needs_exact_exchange, Ja, Jb, Ka, Kb);
  built_density_alpha = density_alpha;
  built_density_beta = density_beta;
  coulomb_sum_alpha += Ja;
  coulomb_sum_beta += Jb;
  exchange_sum_alpha += Ka;
  exchange_sum_beta += Kb;
  coulomb_alpha = coulomb_sum_alpha;
  coulomb_beta = coulomb_sum_beta;
  exchange_alpha = exchange_sum_alpha;
  exchange_beta = exchange_sum_beta;
}

void SelfConsistentField2::CalcXCMatrix(const ComputationalData& data) {
  const XCMatrix& xc = *data.xc_matrix;
  // A guess from superposed densities sets no orbitals, so the first pass after it takes the
  // density matrices; later passes use the orbitals and occupations of the last diagonalization.
  if (mo_alpha.size() && std::fabs(mo_alpha.col(0).maxCoeff()) > 1e-5)
    e_xc = xc.CalcMatrixAndEnergy(*functional, mo_alpha, mo_beta, occupation_alpha,
                                  occupation_beta, vxc_alpha, vxc_beta);
  else
    e_xc = xc.CalcMatrixAndEnergy(*functional, density_alpha, density_beta, vxc_alpha, vxc_beta);
}

// Qc, Qo and Qv project onto the doubly occupied, singly occupied and empty orbitals, which
// presumes that the beta orbitals lie within the alpha space. The closed-open coupling comes from
// the beta matrix, the open-virtual one from the alpha matrix, and the rest from their mean. A
// holds each coupling once and its transpose supplies the other half, so F is symmetric and one
// set of orbitals serves both spins.
void SelfConsistentField2::RestrictedOpenShellFockMatrix() {
  const int n = num_basis;
  const Eigen::MatrixXd& S = overlap;
  const Eigen::MatrixXd Qc = density_beta * S;
  const Eigen::MatrixXd Qo = (density_alpha - density_beta) * S;
  const Eigen::MatrixXd Qv = Eigen::MatrixXd::Identity(n, n) - Qc - Qo;
  const Eigen::MatrixXd Fm = 0.5 * (fock_alpha + fock_beta);
  const Eigen::MatrixXd A = Qo.transpose() * fock_alpha * Qv + Qc.transpose() * fock_beta * Qo +
                            Qc.transpose() * Fm * Qv;
  const Eigen::MatrixXd F = A + A.transpose() + Qc.transpose() * Fm * Qc +
                            Qo.transpose() * Fm * Qo + Qv.transpose() * Fm * Qv;
  fock_alpha = F;
  fock_beta = F;
}

// The error FDS - SDF vanishes when Fock and density matrices are consistent. This must run before
// CalcDensityMatrices replaces the density from which the Fock matrix was built.
std::string SelfConsistentField2::ExtrapolateFockMatrices() {
  std::string label = "diag";
  if (!use_diis) return label;
  const Eigen::MatrixXd& S = overlap;
  const Eigen::MatrixXd Ea = fock_alpha * density_alpha * S - S * density_alpha * fock_alpha;
  if (type == 0) {
    Eigen::VectorXd e = Eigen::Map<const Eigen::VectorXd>(Ea.data(), Ea.size());
    if (diis_alpha.ExtrapolateSolution(e, fock_alpha, fock_alpha)) label = "diis";
    return label;
  }
  const Eigen::MatrixXd Eb = fock_beta * density_beta * S - S * density_beta * fock_beta;
  // Both spins share one joined error vector, so both extrapolations see the same errors; 10 basis
  // functions give 200 entries.
  Eigen::VectorXd e(Ea.size() + Eb.size());
  e.head(Ea.size()) = Eigen::Map<const Eigen::VectorXd>(Ea.data(), Ea.size());
  e.tail(Eb.size()) = Eigen::Map<const Eigen::VectorXd>(Eb.data(), Eb.size());
  diis_alpha.ExtrapolateSolution(e, fock_alpha, fock_alpha);
  if (diis_beta.ExtrapolateSolution(e, fock_beta, fock_beta)) label = "diis";
  return label;
}

// Solves F C = S C e with the Cholesky factor S = L L^T: Y = L^-1 F L^-T is an ordinary symmetric
// problem, and C = L^-T V turns its vectors back. The overlap must be positive definite. Energies
// come out ascending, which the filling of the lowest orbitals relies on.
void SelfConsistentField2::DiagonalizeFockMatrices() {
  Eigen::LLT<Eigen::MatrixXd> llt(overlap);
  const Eigen::MatrixXd L = llt.matrixL();
  auto solve = [&](const Eigen::MatrixXd& F, Eigen::MatrixXd& C, Eigen::VectorXd& e) {
    Eigen::MatrixXd Fs = F.selfadjointView<Eigen::Lower>();
    Eigen::MatrixXd X = L.triangularView<Eigen::Lower>().solve(Fs);
    Eigen::MatrixXd Y = L.triangularView<Eigen::Lower>().solve(X.transpose());
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(Y);
    e = es.eigenvalues();
    C = L.transpose().triangularView<Eigen::Upper>().solve(es.eigenvectors());
  };
  solve(fock_alpha, mo_alpha, mo_energy_alpha);
  if (type == 1) {
    solve(fock_beta, mo_beta, mo_energy_beta);
  } else if (type == 2) {
    mo_beta = mo_alpha;
    mo_energy_beta = mo_energy_alpha;
  }
}

// Scales each orbital to c^T S c = 1, so that the trace of density times overlap equals the sum of
// the occupations. A product of 4 divides the column by 2.
void SelfConsistentField2::NormalizeMOs() {
  auto normalise = [&](Eigen::MatrixXd& C) {
    for (int c = 0; c < C.cols(); ++c) C.col(c) /= std::sqrt(C.col(c).dot(overlap * C.col(c)));
  };
  normalise(mo_alpha);
  if (type != 0) normalise(mo_beta);
}

void SelfConsistentField2::CalcDensityMatrices() {
  if (temperature <= 1e-6) CalcDensityMatrices0K();
  else CalcDensityMatricesNon0K();
}

void SelfConsistentField2::CalcDensityMatrices0K() {
  const int n = num_basis;
  occupation_alpha.setZero(n);
  occupation_beta.setZero(n);
  if (type == 0) {
    for (int i = 0; i < num_alpha; ++i) occupation_alpha(i) = 2.0;
  } else {
    for (int i = 0; i < num_alpha; ++i) occupation_alpha(i) = 1.0;
    for (int i = 0; i < num_beta; ++i) occupation_beta(i) = 1.0;
  }
  if (num_alpha > 0) {
    // With an empty orbital left, the level lies midway between the highest filled and the lowest
    // empty one: -0.5 and 0.1 give -0.2. With all filled it is the top orbital.
    chemical_potential = mo_energy_alpha(num_alpha - 1);
    if (num_alpha < n)
      chemical_potential = 0.5 * (mo_energy_alpha(num_alpha - 1) + mo_energy_alpha(num_alpha));
  } else {
    chemical_potential = n > 0 ? mo_energy_alpha(0) : 0.0;
  }
  CalcDensityMatricesCore();
}

// Bisects for the chemical potential at which the Fermi-Dirac occupations add up to num_electrons.
// The count grows with mu, so too few electrons raise lo and too many lower hi. Outside type 0 one
// mu serves both spins, and only their total is tested.
void SelfConsistentField2::CalcDensityMatricesNon0K() {
  const int n = num_basis;
  const double beta = 1.0 / (Constants::KelvinToHartree * temperature);
  // The bracket is the alpha HOMO and LUMO; without one of them the missing end lies 1 Hartree
  // beyond the other, so no orbital energy outside the list is read.
  double lo = num_alpha > 0 ? mo_energy_alpha(num_alpha - 1) : mo_energy_alpha(0) - 1.0;
  double hi = num_alpha < n ? mo_energy_alpha(num_alpha) : mo_energy_alpha(n - 1) + 1.0;
  if (num_alpha == 0) lo = mo_energy_alpha(0) - 1.0;
  for (int step = 0; step < 100; ++step) {
    const double mu = 0.5 * (lo + hi);
    chemical_potential = mu;
    for (int i = 0; i < n; ++i) {
      if (type == 0) {
        // An orbital exactly at mu gets 2 / (1 + 1) = 1 electron. Far above mu the exponential may
        // overflow to infinity, which gives an occupation of 0.
        occupation_alpha(i) = 2.0 / (std::exp((mo_energy_alpha(i) - mu) * beta) + 1.0);
      } else {
        occupation_alpha(i) = 1.0 / (std::exp((mo_energy_alpha(i) - mu) * beta) + 1.0);
        occupation_beta(i) = 1.0 / (std::exp((mo_energy_beta(i) - mu) * beta) + 1.0);
      }
    }
    // Rebuilt at every step, so that on leaving the loop the densities, occupations and
    // chemical_potential belong to the same mu.
    CalcDensityMatricesCore();
    double count = (density_alpha * overlap).trace();
    if (type != 0) count += (density_beta * overlap).trace();
    if (std::fabs(count - num_electrons) < 1e-8) break;
    if (count < num_electrons) lo = mu;
    else hi = mu;
  }
}

void SelfConsistentField2::CalcDensityMatricesCore() {
  density_alpha = mo_alpha * occupation_alpha.asDiagonal() * mo_alpha.transpose();
  if (type != 0) density_beta = mo_beta * occupation_beta.asDiagonal() * mo_beta.transpose();
}

// Within an iteration this uses the matrices and e_xc left by CalcFockMatrix, so the exchange
// already carries its coefficient. The two-electron terms take 0.5 because the density acts on
// itself and each pair would count twice; the one-electron terms do not.
void SelfConsistentField2::CalcEnergies() {
  const Eigen::MatrixXd P = density_alpha + density_beta;
  e_coulomb_alpha = 0.5 * TraceOfProduct(density_alpha, coulomb_alpha);
  e_coulomb_beta = 0.5 * TraceOfProduct(density_beta, coulomb_beta);
  e_coulomb = e_coulomb_alpha + e_coulomb_beta;
  e_exchange_alpha = 0.5 * TraceOfProduct(density_alpha, exchange_alpha);
  e_exchange_beta = 0.5 * TraceOfProduct(density_beta, exchange_beta);
  e_exchange = e_exchange_alpha + e_exchange_beta;
  e_kinetic = TraceOfProduct(P, kinetic);
  e_nuclear_attraction = TraceOfProduct(P, nuclear_attraction);
  e_pseudopotential = TraceOfProduct(P, pseudopotential);
  e_two_electron = e_coulomb + e_exchange;
  e_scf = e_xc + e_nuclear_repulsion + e_two_electron + e_pseudopotential + e_kinetic +
          e_nuclear_attraction;
}

// Sums f ln f + (1 - f) ln(1 - f) over spin orbitals. A restricted orbital counts as two: v = 1
// gives f = 0.5 and 2 * -0.6931 = -1.3863.
void SelfConsistentField2::CalcOccupationEntropy() {
  double sum = 0.0;
  auto term = [](double f) { return f * std::log(f) + (1.0 - f) * std::log(1.0 - f); };
  if (type == 0) {
    for (int i = 0; i < occupation_alpha.size(); ++i) {
      const double v = occupation_alpha(i);
      // Full and empty orbitals contribute nothing in the limit, but 0 * log(0) evaluates to NaN,
      // so they are skipped.
      if (v >= 2e-8 && v <= 1.99999998) sum += 2.0 * term(0.5 * v);
    }
  } else {
    for (const Eigen::VectorXd* o : {&occupation_alpha, &occupation_beta})
      for (int i = 0; i < o->size(); ++i) {
        const double f = (*o)(i);
        if (f >= 1e-8 && f <= 0.99999999) sum += term(f);
      }
  }
  entropy = -3.166828e-06 * sum;
}

}  // namespace vexalo
