// Localisation and atomic contributions on water RHF/6-31G* read from a .mwfn file, against
// Psi4 1.3.2's Localizer, and on hand-made cases.
#include "wfn/OrbitalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "basis/GTOPairData.h"
#include "scf/PolynomialMatrix.h"
#include "system/mprintf.h"
#include "wfn/MWFN.h"
#include "wfn/WavefunctionAnalysis.h"

namespace vexalo {
namespace {

// Checks orbital localisation and atomic contributions against values found independently of the
// code under test. The localisation tests read orbitals from a data file, compute overlap and
// first moments with Multipoles, run a localiser, and score its result with functionals written
// out here. Water holds the input shared by the water tests, each of which builds a fresh one. The
// contribution tests need no data file: Minimal builds the molecule and basis, and the test
// supplies the coefficients.
std::string DataFile(const char* name) { return std::string(TARNU_TEST_DATA_DIR) + "/" + name; }

// Overlap and first moments about the origin: entries 0 (S) and 1, 2, 3 (x, y, z).
std::vector<Eigen::MatrixXd> Multipoles(const Wavefunction& w) {
  const BasisSetData& basis = w.BasisSet;
  std::vector<GTOPairData> pairs;
  const int b = basis.GetNumContractedGaussianBlocks();
  const auto& blocks = basis.GetContractedGaussianBlocks();
  // Only pairs with j <= i are built, row by row: three blocks give (0,0), (1,0), (1,1), (2,0),
  // (2,1), (2,2).
  for (int i = 0; i < b; ++i)
    for (int j = 0; j <= i; ++j) {
      pairs.emplace_back(blocks[i], blocks[j]);
      basis.BuildTwoIndexTables(i, j, pairs.back());
    }
  // The matrices must match the rows of the orbital coefficients, which depends on AngularType: a
  // d shell has five functions when it is 1 (spherical) and six otherwise.
  const int n = w.AngularType == 1 ? basis.GetNumContractedSphGTOs() : basis.GetNumContractedCRTGTOs();
  std::vector<Eigen::MatrixXd> out(4, Eigen::MatrixXd::Zero(n, n));
  PolynomialMatrix(basis.GetMaxL(), basis.GetMaxB(), 1).CalcMultipole(basis, pairs, w.AngularType,
                                                                        Vec3D(), 1, out);
  return out;
}

// k starts at 1 because ints[0] is the overlap. Moving the origin shifts the value equally for all
// orthonormal sets of the same space, so it affects the reference numbers but not which set is the
// maximum.
double BoysFunctional(const std::vector<Eigen::MatrixXd>& ints, const Eigen::MatrixXd& c) {
  double f = 0.0;
  for (int i = 0; i < c.cols(); ++i)
    for (int k = 1; k <= 3; ++k) {
      const double r = c.col(i).dot(ints[k] * c.col(i));
      f += r * r;
    }
  return f;
}

// Needs one entry of centers per row of c, each in 0 .. atoms-1. The charges q of a normalised
// orbital add up to 1, so the squares reward concentration: an even split over two atoms gives
// 0.25 + 0.25 = 0.5, a single atom gives 1.
double PMFunctional(const std::vector<int>& centers, int atoms, const Eigen::MatrixXd& s,
                    const Eigen::MatrixXd& c) {
  const Eigen::MatrixXd sc = s * c;
  double f = 0.0;
  for (int i = 0; i < c.cols(); ++i) {
    std::vector<double> q(atoms, 0.0);
    for (int mu = 0; mu < c.rows(); ++mu) q[centers[mu]] += c(mu, i) * sc(mu, i);
    for (double x : q) f += x * x;
  }
  return f;
}

struct Water {
  Wavefunction w;
  std::vector<Eigen::MatrixXd> ints;
  std::vector<int> centers;
  Eigen::MatrixXd occ, vir;
  // The order matters: the integrals need the basis read into w, and Orthonormal reads ints[0], so
  // both blocks come last.
  Water() {
    MWFN::Read(DataFile("water_631gs_rhf.mwfn"), w);
    ints = Multipoles(w);
    WavefunctionAnalysis().BuildBasisFunctionCenterIndices(w, centers);
    // The file's 9 digits leave the orbitals orthonormal to ~1e-8 only: orthonormalise each
    // block (Loewdin) so that the invariants can be checked to 1e-10.
    occ = Orthonormal(w.AlphaCoefficients.leftCols(5));
    vir = Orthonormal(w.AlphaCoefficients.rightCols(w.AlphaCoefficients.cols() - 5));
  }
  // Returns c (c^T S c)^(-1/2), with the inverse root taken on the eigenvalues. These must be
  // positive, which holds while the columns are linearly independent.
  Eigen::MatrixXd Orthonormal(const Eigen::MatrixXd& c) const {
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> e(c.transpose() * ints[0] * c);
    return c * e.eigenvectors() * e.eigenvalues().cwiseInverse().cwiseSqrt().asDiagonal() *
           e.eigenvectors().transpose();
  }
};

// The first check shows that the columns are still orthonormal, the second that they span the same
// space. Comparing c c^T ignores the order and signs of the columns, which a localiser may change.
void ExpectInvariants(const Water& h2o, const Eigen::MatrixXd& before, const Eigen::MatrixXd& after) {
  const Eigen::MatrixXd& s = h2o.ints[0];
  const Eigen::MatrixXd m1 = after.transpose() * s * after;
  EXPECT_LT((m1 - Eigen::MatrixXd::Identity(m1.rows(), m1.cols())).cwiseAbs().maxCoeff(), 1e-10);
  EXPECT_LT((before * before.transpose() - after * after.transpose()).cwiseAbs().maxCoeff(), 1e-10);
}

// Reference: Psi4 1.3.2 Localizer (BOYS, PIPEK_MEZEY) on RHF/6-31G* (spherical, scf_type pk) of
// this geometry, functionals evaluated with the localised orbitals: Boys F = sum_i |<r>_i|^2
// (bohr^2, about the origin), PM F = sum_i sum_A (Q^A_ii)^2 with Mulliken Q.
TEST(OrbitalLocalization, WaterOccupiedBlockMatchesPsi4) {
  Water h2o;
  // The starting orbitals are scored first, so a wrong integral, center index or coefficient shows
  // up separately from an error in the localisers.
  EXPECT_NEAR(BoysFunctional(h2o.ints, h2o.occ), 0.29174038, 1e-6);
  EXPECT_NEAR(PMFunctional(h2o.centers, 3, h2o.ints[0], h2o.occ), 4.09301534, 1e-6);
  Eigen::MatrixXd boys, pm;
  OrbitalAnalysis::LocalizeWithBoys(false, 1000, 1e-9, h2o.ints, h2o.occ, boys);
  OrbitalAnalysis::LocalizeWithPipekMezey(false, 1000, 1e-9, h2o.centers, 3, h2o.ints[0], h2o.occ, pm);
  // Each result is scored with both functionals. The Boys set wins on Boys (2.668 against 2.190)
  // and the Pipek-Mezey set on its own (4.262 against 4.254), so swapped schemes would fail.
  EXPECT_NEAR(BoysFunctional(h2o.ints, boys), 2.66751916, 1e-6);
  EXPECT_NEAR(PMFunctional(h2o.centers, 3, h2o.ints[0], boys), 4.25430457, 1e-6);
  EXPECT_NEAR(PMFunctional(h2o.centers, 3, h2o.ints[0], pm), 4.26227411, 1e-6);
  EXPECT_NEAR(BoysFunctional(h2o.ints, pm), 2.19018549, 1e-6);
  ExpectInvariants(h2o, h2o.occ, boys);
  ExpectInvariants(h2o, h2o.occ, pm);
}

// Virtual orbitals may stop in another local maximum: only an increase is required.
TEST(OrbitalLocalization, WaterVirtualBlockIncreasesTheFunctionals) {
  Water h2o;
  Eigen::MatrixXd boys, pm;
  OrbitalAnalysis::LocalizeWithBoys(false, 100, 1e-6, h2o.ints, h2o.vir, boys);
  OrbitalAnalysis::LocalizeWithPipekMezey(false, 100, 1e-6, h2o.centers, 3, h2o.ints[0], h2o.vir, pm);
  EXPECT_GT(BoysFunctional(h2o.ints, boys), 5.83642933);
  EXPECT_GT(PMFunctional(h2o.centers, 3, h2o.ints[0], pm), 11.00258140);
  ExpectInvariants(h2o, h2o.vir, boys);
  ExpectInvariants(h2o, h2o.vir, pm);
}

// The progress table: an empty set, no sweeps, a threshold never met, one orbital.
struct SweepCase {
  const char* name;
  int columns;
  int max_it;
  double cov;
  int progress_lines;
  bool unchanged;
};

class OrbitalLocalizationSweeps : public ::testing::TestWithParam<SweepCase> {};

TEST_P(OrbitalLocalizationSweeps, PrintTheExpectedLines) {
  const SweepCase& c = GetParam();
  Water h2o;
  const Eigen::MatrixXd in = h2o.occ.leftCols(c.columns);
  for (int scheme = 0; scheme < 2; ++scheme) {
    Eigen::MatrixXd out;
    testing::internal::CaptureStdout();
    if (scheme == 0)
      OrbitalAnalysis::LocalizeWithBoys(true, c.max_it, c.cov, h2o.ints, in, out);
    else
      OrbitalAnalysis::LocalizeWithPipekMezey(true, c.max_it, c.cov, h2o.centers, 3, h2o.ints[0], in, out);
    const std::string text = testing::internal::GetCapturedStdout();
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "   #      MO changed");
    std::getline(lines, line);
    EXPECT_EQ(line, " -----------------------");
    // Every line after the two header lines counts, so a blank line ending the table would fail
    // too.
    int count = 0;
    std::string last;
    while (std::getline(lines, line)) ++count, last = line;
    EXPECT_EQ(count, c.progress_lines) << text;
    // Without sweeps there is no last line to compare; a single sweep is numbered 0 and reports no
    // change.
    if (c.unchanged && count == 1) {
      EXPECT_EQ(last, "   0      0.00000000");
    }
    EXPECT_EQ(out.rows(), in.rows());
    EXPECT_EQ(out.cols(), in.cols());
    // Exact equality can be asked because nothing is rotated: zero or one column offers no pair of
    // orbitals, and a limit of 0 allows no sweep.
    if (c.unchanged) {
      EXPECT_EQ(out, in);
    }
  }
}

// With fewer than two orbitals the table ends after one line, far below the limit of 100. A
// threshold of 0.0 lets all 7 sweeps run.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrbitalLocalizationSweeps,
    ::testing::Values(SweepCase{"EmptySet", 0, 100, 1e-6, 1, true},
                      SweepCase{"NoSweeps", 5, 0, 1e-6, 0, true},
                      SweepCase{"ThresholdNeverMet", 5, 7, 0.0, 7, false},
                      SweepCase{"OneOrbital", 1, 100, 1e-6, 1, true}),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

// The task's localisation of an unrestricted file: each spin's occupied and virtual blocks
// separately, in the order the log gives; energies, occupations and each spin's occupied density
// unchanged.
TEST(WavefunctionLocalization, UnrestrictedBlocksPerSpin) {
  Wavefunction in;
  MWFN::Read(DataFile("ch3_hf_sto3g_fchk_multiwfn3.7.mwfn"), in);
  Wavefunction out;
  auto prepare = [](const Wavefunction& w, std::vector<Eigen::MatrixXd>& ints) {
    ints = Multipoles(w);
  };
  testing::internal::CaptureStdout();
  WavefunctionAnalysis().LocalizeOrbitals(1e-8, 200, WavefunctionAnalysis::WfnArgs::Boys, in, out, prepare);
  const std::string text = testing::internal::GetCapturedStdout();
  // at moves to the start of each match, which enforces the order. The beta heading is listed
  // twice; its second search begins at the virtual heading and so cannot find the occupied one
  // again.
  size_t at = 0;
  for (const char* line :
       {"Orbitals are localized with Foster-Boys scheme: maximizing (<r>)^2.\n",
        "Maximum iterations:    200\nConvergence threshold: 1.0E-08\n\n",
        "Localize occupied orbitals: \n\nLocalize alpha orbitals:\n\n   #      MO changed\n",
        "\nLocalize beta orbitals:\n   #      MO changed\n",
        "\nLocalize virtual orbitals:\n\nLocalize alpha orbitals:\n\n   #      MO changed\n",
        "\nLocalize beta orbitals:\n   #      MO changed\n"}) {
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << text;
    at = found;
  }
  EXPECT_EQ(out.AlphaEnergies, in.AlphaEnergies);
  EXPECT_EQ(out.BetaOccupations, in.BetaOccupations);
  EXPECT_EQ(out.TotalEnergy, in.TotalEnergy);
  // Five alpha and four beta orbitals are occupied, so each spin needs its own column count.
  const Eigen::MatrixXd a0 = in.AlphaCoefficients.leftCols(5), a1 = out.AlphaCoefficients.leftCols(5);
  const Eigen::MatrixXd b0 = in.BetaCoefficients.leftCols(4), b1 = out.BetaCoefficients.leftCols(4);
  EXPECT_LT((a0 * a0.transpose() - a1 * a1.transpose()).cwiseAbs().maxCoeff(), 1e-10);
  EXPECT_LT((b0 * b0.transpose() - b1 * b1.transpose()).cwiseAbs().maxCoeff(), 1e-10);
  // An untouched copy would pass the density checks, so some coefficient of each spin must also
  // move by more than 1e-3.
  EXPECT_GT((a0 - a1).cwiseAbs().maxCoeff(), 1e-3);
  EXPECT_GT((b0 - b1).cwiseAbs().maxCoeff(), 1e-3);
  const std::vector<Eigen::MatrixXd> ints = Multipoles(in);
  EXPECT_GT(BoysFunctional(ints, b1), BoysFunctional(ints, b0));
}

// ---- Atomic contributions ----

Wavefunction Minimal(const std::vector<std::string>& atoms, const std::string& basis, int type) {
  // The atoms are loaded first because the basis is built on the structure. Coefficients are left
  // to the caller.
  Wavefunction w;
  w.Structure.Load(atoms);
  std::vector<std::string> lines;
  std::istringstream in(basis);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  w.BasisSet.Build(w.Structure, lines);
  w.AngularType = type;
  return w;
}

TEST(OrbitalContribution, HydrogenMoleculeSplitsHalfAndHalf) {
  Wavefunction w = Minimal({"H 0 0 0", "H 0 0 0.74"}, "H 0\nS 1 1.00\n 1.0 1.0\n****\n", 1);
  Eigen::MatrixXd c(2, 2);
  c << 0.55, 1.2, 0.55, -1.2;  // bonding and antibonding
  OrbitalAnalysis::ContributionTable table;
  OrbitalAnalysis::CalcAtomicContribution(w, c, table);
  ASSERT_EQ(table.size(), 2u);
  // The table is indexed by orbital, atom and angular momentum. The columns are not normalised:
  // 0.3025 / 0.605 and 1.44 / 2.88 both give 0.5, and the minus sign drops out.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(table[i].size(), 2u);
    ASSERT_EQ(table[i][0].size(), 1u);
    EXPECT_DOUBLE_EQ(table[i][0][0], 0.5);
    EXPECT_DOUBLE_EQ(table[i][1][0], 0.5);
  }
}

// Every orbital's fractions add up to 1, with d shells of five (spherical) or six (Cartesian)
// functions; a row placed entirely in one shell shows up there.
TEST(OrbitalContribution, FractionsAddUpToOneInBothAngularTypes) {
  const std::string basis = "O 0\nS 1 1.00\n 1.0 1.0\nP 1 1.00\n 0.8 1.0\nD 1 1.00\n 0.6 1.0\n****\n"
                            "H 0\nS 1 1.00\n 1.0 1.0\n****\n";
  for (int type : {1, 0}) {
    Wavefunction w = Minimal({"O 0 0 0", "H 0 0.75 0.58", "H 0 -0.75 0.58"}, basis, type);
    // Oxygen has 1 s, 3 p and 5 or 6 d functions and each hydrogen one s: 9 + 2 = 11 or 10 + 2 =
    // 12.
    const int n = type == 1 ? 11 : 12;
    ASSERT_EQ(type == 1 ? w.BasisSet.GetNumContractedSphGTOs() : w.BasisSet.GetNumContractedCRTGTOs(), n);
    Eigen::MatrixXd c(n, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) c(i, j) = std::sin(1.0 + 3.0 * i + 5.0 * j);
    c.col(0).setZero();
    // The last two rows belong to the hydrogens, hence n - 3. The value 2.0 rather than 1 makes
    // the expected fraction of 1 depend on normalisation: 4 / 4.
    c(n - 3, 0) = 2.0;  // the last d function
    w.AlphaCoefficients = c;
    w.BetaCoefficients = 0.5 * c;
    OrbitalAnalysis::ContributionTable alpha, beta;
    OrbitalAnalysis::CalcAtomicContribution(w, alpha, beta);
    ASSERT_EQ(alpha.size(), static_cast<size_t>(n));
    for (const auto* table : {&alpha, &beta})
      for (const auto& orbital : *table) {
        double sum = 0.0;
        for (const auto& atom : orbital)
          for (double x : atom) sum += x;
        EXPECT_NEAR(sum, 1.0, 1e-14) << "type " << type;
      }
    EXPECT_DOUBLE_EQ(alpha[0][0][2], 1.0) << "type " << type;
    std::vector<int> centers;
    WavefunctionAnalysis().BuildBasisFunctionCenterIndices(w, centers);
    // Atom indices count from 0: all but the last two functions sit on oxygen.
    std::vector<int> expected(n - 2, 0);
    expected.push_back(1);
    expected.push_back(2);
    EXPECT_EQ(centers, expected) << "type " << type;
  }
}

}  // namespace
}  // namespace vexalo
