// The orbital step of an SCF with PHO boundary atoms: Fock and overlap matrices taken into the
// PHO space, energy-DIIS extrapolation, the eigenproblem of the active space, occupations with
// the fixed auxiliary-hybrid occupations, and the densities taken back to the AO basis.
#include <cmath>

#include "scf/SelfConsistentField.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

// Performs the PHO half of one SCF iteration. Fock and overlap matrices are taken into the PHO
// space with PHOTotalTransMatrix, the Fock matrix may be extrapolated, the active block is
// diagonalized, and its orbitals plus fixed auxiliary occupations give densities that go back to
// the AO basis. PHOActiveFirstOrder ties the steps together: its first NumPHOActiveFuncs entries
// index the active functions and the rest the auxiliary ones. This helper gathers a block by that
// order, and CalcPHODensityMatricesCore scatters the result back with the same order.
Eigen::MatrixXd ActiveBlock(const Eigen::MatrixXd& x, const std::vector<int>& order, int n) {
  Eigen::MatrixXd a(n, n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) a(i, j) = x(order[i], order[j]);
  return a;
}

}  // namespace

void SelfConsistentField::TransFockMatrix() {
  const Eigen::MatrixXd& C = PHOTotalTransMatrix;
  PHOFockAlpha = C.transpose() * FockMatrixAlpha * C;
  if (SCFType == U) PHOFockBeta = C.transpose() * FockMatrixBeta * C;
}

void SelfConsistentField::TransOverlapMatrix() {
  PHOOverlap = PHOTotalTransMatrix.transpose() * OverlapMatrix * PHOTotalTransMatrix;
}

// The returned label names the step taken: "ediis" after an extrapolation, "diag" when the plain
// Fock matrix goes on to the eigenproblem.
std::string SelfConsistentField::ExtrapolatePHOFockMatrices() {
  // The first extrapolation has no PHO density to pair with its Fock matrix.
  if (!UseDIIS || PHODensityAlpha.size() == 0) return "diag";
  bool done = EDIISAlpha.InterpolateSolution(SCFEnergy, PHOFockAlpha, PHODensityAlpha, PHOFockAlpha);
  if (SCFType == U)
    done = EDIISBeta.InterpolateSolution(SCFEnergy, PHOFockBeta, PHODensityBeta, PHOFockBeta);
  return done ? "ediis" : "diag";
}

// Solves F c = S c e by Cholesky factorization S = L L^T, which turns it into an ordinary
// symmetric problem for L^-1 F L^-T. One factorization serves both spins.
void SelfConsistentField::DiagonalizePHOFockMatrices() {
  const int n = NumPHOActiveFuncs;
  const Eigen::MatrixXd s = ActiveBlock(PHOOverlap, PHOActiveFirstOrder, n);
  Eigen::LLT<Eigen::MatrixXd> llt(s);
  if (llt.info() != Eigen::Success)
    RunStatus::ErrorTerminate(
        "The overlap matrix of the PHO active space is not positive definite. (in %s at line %d, "
        "%s)",
        VEXALO_WHERE);
  auto solve = [&](const Eigen::MatrixXd& fock, Eigen::MatrixXd& c, Eigen::VectorXd& e) {
    // Mirrors the lower triangle, so rounding differences left by the triple product cannot make
    // the matrix unsymmetric.
    Eigen::MatrixXd a = ActiveBlock(fock, PHOActiveFirstOrder, n).selfadjointView<Eigen::Lower>();
    const auto l = llt.matrixL();
    l.solveInPlace(a);
    // The first solve gave L^-1 F. Its transpose is F L^-T because F is symmetric, so a second
    // solve from the left completes L^-1 F L^-T.
    Eigen::MatrixXd at = a.transpose();
    l.solveInPlace(at);
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(at);
    c = es.eigenvectors();
    // Solving L^T c = y brings the eigenvectors back to the PHO functions and makes them
    // orthonormal in S. The eigenvalues come in ascending order, which the occupation step relies
    // on.
    llt.matrixU().solveInPlace(c);
    e = es.eigenvalues();
  };
  solve(PHOFockAlpha, PHOMOCoeffAlpha, PHOMOEnergyAlpha);
  if (SCFType == U) solve(PHOFockBeta, PHOMOCoeffBeta, PHOMOEnergyBeta);
}

void SelfConsistentField::NormalizePHOMOs() {
  const Eigen::MatrixXd s = ActiveBlock(PHOOverlap, PHOActiveFirstOrder, NumPHOActiveFuncs);
  auto normalize = [&](Eigen::MatrixXd& c) {
    const Eigen::MatrixXd sc = s * c;
    // Each column is scaled by its own norm c^T S c; sc holds the unscaled products, so the order
    // of columns does not matter.
    for (int j = 0; j < c.cols(); ++j) c.col(j) /= std::sqrt(c.col(j).dot(sc.col(j)));
  };
  normalize(PHOMOCoeffAlpha);
  if (SCFType == U) normalize(PHOMOCoeffBeta);
}

void SelfConsistentField::CalcPHODensityMatrices() {
  if (Temperature > 1e-6)
    RunStatus::ErrorTerminate("PHO calculation does not support finite temperature SCF. (in %s at line %d, %s)",
                              VEXALO_WHERE);
  CalcPHODensityMatrices0K();
}

void SelfConsistentField::CalcPHODensityMatrices0K() {
  const int n = NumPHOActiveFuncs, nbf = NumBasisFunctions;
  const double full = SCFType == U ? 1.0 : 2.0;
  PHOMOOccAlpha = Eigen::VectorXd::Zero(n);
  OccupanciesAlpha = Eigen::VectorXd::Zero(nbf);
  // The lowest orbitals are filled first: a restricted run with NumPHOAlpha = 3 and n = 5 gets 2,
  // 2, 2, 0, 0.
  PHOMOOccAlpha.head(std::min(NumPHOAlpha, n)).setConstant(full);
  OccupanciesAlpha.head(std::min(NumPHOAlpha, nbf)).setConstant(full);
  if (SCFType == U) {
    PHOMOOccBeta = Eigen::VectorXd::Zero(n);
    OccupanciesBeta = Eigen::VectorXd::Zero(nbf);
    PHOMOOccBeta.head(std::min(NumPHOBeta, n)).setConstant(1.0);
    OccupanciesBeta.head(std::min(NumPHOBeta, nbf)).setConstant(1.0);
  }
  CalcPHODensityMatricesCore();
}

void SelfConsistentField::CalcPHODensityMatricesCore() {
  const int n = NumPHOActiveFuncs, e = NumPHOFuncs;
  const double share = SCFType == U ? 0.5 : 1.0;
  auto build = [&](const Eigen::MatrixXd& c, const Eigen::VectorXd& occ, Eigen::MatrixXd& active,
                   Eigen::MatrixXd& density) {
    active = c * occ.asDiagonal() * c.transpose();
    Eigen::MatrixXd w = Eigen::MatrixXd::Zero(e, e);
    w.topLeftCorner(n, n) = active;
    // Auxiliary hybrids keep a fixed diagonal occupation outside the eigenproblem. An occupation
    // of 0.75 enters whole in a restricted run and as 0.375 per spin in an unrestricted one.
    for (size_t i = 0; i < PHOAuxOccupations.size(); ++i) w(n + i, n + i) = share * PHOAuxOccupations[i];
    density = Eigen::MatrixXd::Zero(e, e);
    for (int b = 0; b < e; ++b)
      for (int a = 0; a < e; ++a) density(PHOActiveFirstOrder[a], PHOActiveFirstOrder[b]) = w(a, b);
  };
  build(PHOMOCoeffAlpha, PHOMOOccAlpha, PHOActiveDensityAlpha, PHODensityAlpha);
  if (SCFType == U) build(PHOMOCoeffBeta, PHOMOOccBeta, PHOActiveDensityBeta, PHODensityBeta);
}

void SelfConsistentField::TransDensitiesMatricesBack() {
  const Eigen::MatrixXd& C = PHOTotalTransMatrix;
  // Densities transform as C P C^T where Fock matrices transform as C^T F C, which keeps the trace
  // of density times Fock the same in both spaces.
  DensityMatrixAlpha = C * PHODensityAlpha * C.transpose();
  BuildDensityAlpha = DensityMatrixAlpha;
  if (SCFType == U) {
    DensityMatrixBeta = C * PHODensityBeta * C.transpose();
    BuildDensityBeta = DensityMatrixBeta;
  }
}

}  // namespace vexalo
