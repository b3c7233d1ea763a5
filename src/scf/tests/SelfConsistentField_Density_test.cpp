// Occupations and densities: aufbau, Fermi-Dirac with the electron count met exactly (also for
// open degenerate shells and a lone beta electron), orthonormalisation, entropy.
#include <gtest/gtest.h>

#include "scf/SelfConsistentField.h"

namespace vexalo {
namespace {

// Orthonormal orbitals (identity) with the given energies, both spins.
void Prepare(SelfConsistentField& s, const std::vector<double>& energies, SelfConsistentField::Type type,
             int alpha, int beta, double temperature) {
  const int n = static_cast<int>(energies.size());
  s.NumBasisFunctions = n;
  s.SCFType = type;
  s.NumAlphaElectrons = alpha;
  s.NumBetaElectrons = beta;
  s.NumElectrons = alpha + beta;
  s.Temperature = temperature;
  s.OverlapMatrix = Eigen::MatrixXd::Identity(n, n);
  s.MOCoefficientsAlpha = Eigen::MatrixXd::Identity(n, n);
  s.MOCoefficientsBeta = Eigen::MatrixXd::Identity(n, n);
  s.MOEnergiesAlpha = Eigen::Map<const Eigen::VectorXd>(energies.data(), n);
  s.MOEnergiesBeta = s.MOEnergiesAlpha;
}

double Count(const SelfConsistentField& s) {
  double c = (s.DensityMatrixAlpha * s.OverlapMatrix).trace();
  if (s.SCFType == SelfConsistentField::U) c += (s.DensityMatrixBeta * s.OverlapMatrix).trace();
  return c;
}

TEST(SCFDensity, RestrictedAufbau) {
  SelfConsistentField s;
  Prepare(s, {-2.0, -1.0, 0.5, 1.0}, SelfConsistentField::R, 2, 2, 0.0);
  s.CalcDensityMatrices();
  EXPECT_EQ(s.OccupanciesAlpha, (Eigen::Vector4d(2, 2, 0, 0)));
  EXPECT_DOUBLE_EQ(s.FermiLevel, -0.25);
  EXPECT_DOUBLE_EQ(Count(s), 4.0);
  EXPECT_EQ(s.BuildDensityAlpha, s.DensityMatrixAlpha);
  s.CalcOccupationEntropy();
  EXPECT_EQ(s.OccupationEntropy, 0.0);
}

TEST(SCFDensity, UnrestrictedDoubletAndFullOccupation) {
  SelfConsistentField s;
  Prepare(s, {-2.0, -1.0, 0.5}, SelfConsistentField::U, 2, 1, 0.0);
  s.CalcDensityMatrices();
  EXPECT_EQ(s.OccupanciesAlpha, (Eigen::Vector3d(1, 1, 0)));
  EXPECT_EQ(s.OccupanciesBeta, (Eigen::Vector3d(1, 0, 0)));
  EXPECT_DOUBLE_EQ(Count(s), 3.0);
  Prepare(s, {-2.0, -1.0}, SelfConsistentField::R, 2, 2, 1e-6);  // 1e-6 K still counts as 0 K
  s.CalcDensityMatrices();
  EXPECT_DOUBLE_EQ(s.FermiLevel, -1.0);  // no LUMO: the HOMO energy
}

TEST(SCFDensity, LoneBetaElectronAtZeroTemperatureStaysInRange) {
  SelfConsistentField s;
  Prepare(s, {-0.5, 0.3}, SelfConsistentField::U, 0, 1, 0.0);
  s.CalcDensityMatrices();
  EXPECT_DOUBLE_EQ(s.FermiLevel, -0.5);
  EXPECT_EQ(s.OccupanciesBeta, (Eigen::Vector2d(1, 0)));
}

TEST(SCFDensity, LargeGapMeetsTheCountInTheFirstStep) {
  SelfConsistentField s;
  Prepare(s, {-1.0, 1.0}, SelfConsistentField::R, 1, 1, 100.0);
  s.CalcDensityMatrices();
  EXPECT_DOUBLE_EQ(s.FermiLevel, 0.0);
  EXPECT_NEAR(Count(s), 2.0, 1e-8);
}

struct AtomCase {
  const char* name;
  std::vector<double> energies;
  int alpha, beta;
  std::vector<double> expected_alpha;  // per orbital, equal for both spins
};

// The atomic-density guess runs every atom unrestricted at 100 K with identical alpha and beta
// orbitals: the count must come out exactly, open degenerate shells shared evenly.
TEST(SCFDensity, AtomsAt100KCarryExactlyTheirElectrons) {
  const AtomCase cases[] = {
      {"H", {-0.5, 0.3}, 0, 1, {0.5, 0.0}},
      {"C", {-11.0, -0.7, -0.4, -0.4, -0.4, 0.5}, 3, 3, {1.0, 1.0, 1.0 / 3, 1.0 / 3, 1.0 / 3, 0.0}},
      {"O", {-20.0, -1.2, -0.6, -0.6, -0.6, 0.7}, 4, 4, {1.0, 1.0, 2.0 / 3, 2.0 / 3, 2.0 / 3, 0.0}},
      {"F", {-26.0, -1.5, -0.7, -0.7, -0.7, 0.9}, 4, 5, {1.0, 1.0, 5.0 / 6, 5.0 / 6, 5.0 / 6, 0.0}},
      {"N", {-15.0, -1.0, -0.5, -0.5, -0.5, 0.6}, 3, 4, {1.0, 1.0, 0.5, 0.5, 0.5, 0.0}}};
  for (const AtomCase& c : cases) {
    SelfConsistentField s;
    Prepare(s, c.energies, SelfConsistentField::U, c.alpha, c.beta, 100.0);
    s.CalcDensityMatrices();
    EXPECT_NEAR(Count(s), c.alpha + c.beta, 1e-8) << c.name;
    for (size_t i = 0; i < c.expected_alpha.size(); ++i) {
      EXPECT_NEAR(s.OccupanciesAlpha(i), c.expected_alpha[i], 1e-6) << c.name << " " << i;
      EXPECT_NEAR(s.OccupanciesBeta(i), c.expected_alpha[i], 1e-6) << c.name << " " << i;
    }
    s.CalcOccupationEntropy();
    if (std::string(c.name) != "H") {
      EXPECT_GT(s.OccupationEntropy, 0.0) << c.name;
    }
  }
}

TEST(SCFDensity, NormalizeAndOrthogonalize) {
  SelfConsistentField s;
  Prepare(s, {-1.0, -0.5, 0.2}, SelfConsistentField::R, 2, 2, 0.0);
  Eigen::Matrix3d S;
  S << 1.0, 0.3, 0.1, 0.3, 1.0, 0.2, 0.1, 0.2, 1.0;
  s.OverlapMatrix = S;
  Eigen::Matrix3d C;
  C << 1.0, 0.4, 0.2, 0.1, 1.5, 0.3, -0.2, 0.3, 2.0;
  s.MOCoefficientsAlpha = C;
  s.NormalizeMOs();
  Eigen::MatrixXd m = s.MOCoefficientsAlpha.transpose() * S * s.MOCoefficientsAlpha;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(m(i, i), 1.0, 1e-14);
  s.OrthogonalizeMOs();
  Eigen::MatrixXd co = s.MOCoefficientsAlpha.leftCols(2);
  EXPECT_TRUE((co.transpose() * S * co).isApprox(Eigen::Matrix2d::Identity(), 1e-12));
  EXPECT_TRUE(s.MOCoefficientsAlpha.col(2).isZero());
}

}  // namespace
}  // namespace vexalo

namespace vexalo {
namespace {

// Nested atom SCFs share the electrons of an open shell evenly even when round-off splits the
// shell: a 1e-9 Hartree split would otherwise put almost all of them into the lowest orbital.
TEST(SCFDensity, AtomGuessOccupationsStaySphericallyAveraged) {
  SelfConsistentField s;
  Prepare(s, {-11.0, -0.7, -0.4 - 2e-9, -0.4 - 1e-9, -0.4, 0.5}, SelfConsistentField::U, 3, 3, 100.0);
  s.AverageDegenerateOccupations = true;
  s.CalcDensityMatrices();
  EXPECT_EQ(s.OccupanciesAlpha(2), s.OccupanciesAlpha(4));
  EXPECT_EQ(s.OccupanciesBeta(3), s.OccupanciesAlpha(4));
  EXPECT_NEAR(s.OccupanciesAlpha(3), 1.0 / 3, 1e-8);
  EXPECT_NEAR(Count(s), 6.0, 1e-8);
  // Fermi-Dirac alone leaves the round-off split in the occupations, the seed of a
  // symmetry-breaking feedback in the atom's iterations.
  s.AverageDegenerateOccupations = false;
  s.CalcDensityMatrices();
  EXPECT_NE(s.OccupanciesAlpha(2), s.OccupanciesAlpha(4));
}

}  // namespace
}  // namespace vexalo
