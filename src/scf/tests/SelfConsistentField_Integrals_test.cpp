// Fock-matrix diagonalisation, DIIS labels and the energy sum of one SCF turn.
#include <gtest/gtest.h>

#include <random>

#include "scf/SelfConsistentField.h"

namespace vexalo {
namespace {

// Checks three steps of an SCF turn on small made-up matrices, with no molecule, basis or
// integrals behind them. RandomSymmetric draws each element from -0.3 to 0.3, mirrors it across
// the diagonal and then shifts the diagonal, so a fixed seed gives repeatable input. Each test
// fills the public members that one step reads, calls that step and compares the members or label
// it leaves behind.
Eigen::MatrixXd RandomSymmetric(int n, unsigned seed, double diagonal) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-0.3, 0.3);
  Eigen::MatrixXd m(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) m(i, j) = m(j, i) = d(gen);
  m.diagonal().array() += diagonal;
  return m;
}

TEST(SCFIntegrals, DiagonalisationSolvesTheGeneralisedProblem) {
  SelfConsistentField s;
  const int n = 6;
  s.NumBasisFunctions = n;
  s.SCFType = SelfConsistentField::U;
  // The shift of 1.0 puts the diagonal between 0.7 and 1.3. The overlap must be positive definite,
  // or no real C can satisfy C^T S C = 1.
  s.OverlapMatrix = RandomSymmetric(n, 1, 1.0);
  s.FockMatrixAlpha = RandomSymmetric(n, 2, 0.0);
  s.FockMatrixBeta = RandomSymmetric(n, 3, 0.0);
  s.DiagonalizeFockMatrices();
  // The tuples hold references, so F, C and e alias the members of s although auto copies the
  // tuple.
  for (auto [F, C, e] : {std::tie(s.FockMatrixAlpha, s.MOCoefficientsAlpha, s.MOEnergiesAlpha),
                         std::tie(s.FockMatrixBeta, s.MOCoefficientsBeta, s.MOEnergiesBeta)}) {
    Eigen::MatrixXd residual = F * C - s.OverlapMatrix * C * e.asDiagonal();
    EXPECT_LT(residual.cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_TRUE((C.transpose() * s.OverlapMatrix * C).isApprox(Eigen::MatrixXd::Identity(n, n), 1e-12));
    for (int i = 1; i < n; ++i) EXPECT_LE(e(i - 1), e(i));
  }
}

TEST(SCFIntegrals, ExtrapolationLabels) {
  const int n = 4;
  for (auto type : {SelfConsistentField::R, SelfConsistentField::U}) {
    // A new object for each type starts with an empty DIIS history, which the count of one stored
    // error below relies on.
    SelfConsistentField s;
    s.NumBasisFunctions = n;
    s.SCFType = type;
    s.UseDIIS = true;
    s.OverlapMatrix = RandomSymmetric(n, 4, 1.0);
    s.DensityMatrixAlpha = RandomSymmetric(n, 5, 0.5);
    s.DensityMatrixBeta = RandomSymmetric(n, 6, 0.5);
    s.FockMatrixAlpha = RandomSymmetric(n, 7, -0.5);
    s.FockMatrixBeta = RandomSymmetric(n, 8, -0.5);
    Eigen::MatrixXd first = s.FockMatrixAlpha;
    EXPECT_EQ(s.ExtrapolateFockMatrices(), "diag");
    EXPECT_EQ(s.FockMatrixAlpha, first);
    ASSERT_EQ(s.DIISAlpha.Errors.size(), 1u);
    // The unrestricted error vector has room for both spins: with n = 4 it has 32 elements against
    // 16.
    EXPECT_EQ(s.DIISAlpha.Errors[0].size(), type == SelfConsistentField::R ? n * n : 2 * n * n);
    s.FockMatrixAlpha = RandomSymmetric(n, 9, -0.5);
    EXPECT_EQ(s.ExtrapolateFockMatrices(), "diis");
    // Switching DIIS off must give "diag" even though the history is already filled.
    s.UseDIIS = false;
    EXPECT_EQ(s.ExtrapolateFockMatrices(), "diag");
  }
}

TEST(SCFIntegrals, EnergyIsTheSumOfItsTerms) {
  SelfConsistentField s;
  const int n = 3;
  s.NumBasisFunctions = n;
  s.DensityMatrixAlpha = RandomSymmetric(n, 10, 1.0);
  s.DensityMatrixBeta = RandomSymmetric(n, 11, 0.5);
  s.KineticMatrix = RandomSymmetric(n, 12, 2.0);
  s.NuclearAttractionMatrix = RandomSymmetric(n, 13, -5.0);
  s.ECPMatrix = RandomSymmetric(n, 14, 0.1);
  s.CoulombMatrixAlpha = s.CoulombMatrixBeta = RandomSymmetric(n, 15, 1.0);
  s.ExchangeMatrixAlpha = RandomSymmetric(n, 16, -0.4);
  s.ExchangeMatrixBeta = RandomSymmetric(n, 17, -0.3);
  s.NuclearRepulsionEnergy = 9.0;
  s.DispersionEnergy = -0.01;
  s.CalcEnergies();
  Eigen::MatrixXd P = s.DensityMatrixAlpha + s.DensityMatrixBeta;
  EXPECT_NEAR(s.KineticEnergy, (P * s.KineticMatrix).trace(), 1e-13);
  // The factor 0.5 keeps each electron pair from being counted twice.
  EXPECT_NEAR(s.CoulombEnergy,
              0.5 * ((s.DensityMatrixAlpha * s.CoulombMatrixAlpha).trace() +
                     (s.DensityMatrixBeta * s.CoulombMatrixBeta).trace()),
              1e-13);
  EXPECT_NEAR(s.SCFEnergy,
              s.XCEnergy + s.NuclearRepulsionEnergy + s.DispersionEnergy + s.PCMEnergy +
                  s.KineticEnergy + s.CoulombEnergy + s.ExchangeEnergy + s.ElectronNuclearEnergy +
                  s.PseudoPotentialEnergy,
              1e-12);
  EXPECT_EQ(s.TwoElectronEnergy, s.CoulombEnergy + s.ExchangeEnergy);
}

}  // namespace
}  // namespace vexalo
