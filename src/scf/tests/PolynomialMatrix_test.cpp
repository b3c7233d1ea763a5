// Overlap, kinetic and dipole matrices against closed forms of s and p Gaussians; multipole
// matrices between two basis sets against the one-basis matrices and the cross block of the
// combined basis.
#include "scf/PolynomialMatrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "basis/BasisSetData.h"
#include "chem/Molecule.h"

namespace vexalo {
namespace {

// Matrices over small Gaussian basis sets are checked against closed forms, finite differences and
// each other. A fixture turns atom lines and basis text into a molecule, a basis and its block
// pairs; a PolynomialMatrix sized by the largest l and block size then fills ten matrices per
// call. The tests allocate these matrices as zeros beforehand. Angular type 1 means spherical
// functions and 0 Cartesian ones, and it must be the same for the fixture and the builder, because
// it sets the matrix dimension.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The constructor runs in a fixed order: the molecule is loaded before the basis is built on it,
// and the pairs come last because they are made from the finished blocks. The count n is the
// matrix dimension for the chosen angular type.
struct BasisFixture {
  Molecule mol;
  BasisSetData basis;
  std::vector<GTOPairData> pairs;
  int n = 0;
  BasisFixture(const std::vector<std::string>& atoms, const std::string& text, int angular_type) {
    mol.Load(atoms);
    basis.Build(mol, Lines(text));
    const int b = basis.GetNumContractedGaussianBlocks();
    const auto& blocks = basis.GetContractedGaussianBlocks();
    // Only pairs with i >= j are listed, so two blocks give (0,0), (1,0) and (1,1). The one-basis
    // builders still deliver both triangles, which the symmetry checks below rely on.
    for (int i = 0; i < b; ++i)
      for (int j = 0; j <= i; ++j) {
        pairs.emplace_back(blocks[i], blocks[j]);
        // The tables belong to the pair just appended, so this call must follow emplace_back
        // directly and use the same i and j.
        basis.BuildTwoIndexTables(i, j, pairs.back());
      }
    n = angular_type == 1 ? basis.GetNumContractedSphGTOs() : basis.GetNumContractedCRTGTOs();
  }
};

// Normalised s primitives of exponents a and b a distance r apart (Bohr).
double SOverlap(double a, double b, double r) {
  // These factors give each primitive unit norm: for a = b and r = 0 their product (2a/pi)^1.5
  // cancels (pi/(2a))^1.5, and the overlap is 1.
  double na = std::pow(2 * a / M_PI, 0.75), nb = std::pow(2 * b / M_PI, 0.75);
  return na * nb * std::pow(M_PI / (a + b), 1.5) * std::exp(-a * b / (a + b) * r * r);
}
// The kinetic integral is the overlap times a factor in the reduced exponent m. For a = b and r =
// 0, m is a/2 and the result is 1.5a, the diagonal value tested below.
double SKinetic(double a, double b, double r) {
  double m = a * b / (a + b);
  return m * (3.0 - 2.0 * m * r * r) * SOverlap(a, b, r);
}

TEST(PolynomialMatrix, TwoSFunctionsAgainstClosedForms) {
  const double a = 1.3, b = 0.4;
  BasisFixture s({"H 0 0 0", "He 0 0 0.8"}, "H 0\nS 1 1.0\n 1.3 1.0\n****\nHe 0\nS 1 1.0\n 0.4 1.0\n****\n", 1);
  // Atom lines are in Angstrom while the closed forms need Bohr, so 0.8 becomes about 1.512.
  const double r = 0.8 * 1.88972612546;
  PolynomialMatrix builder(s.basis.GetMaxL(), s.basis.GetMaxB(), 2);
  // Order 2 needs 1 + 3 + 6 = 10 components: index 0 is the plain overlap, 1 to 3 are x, y, z, and
  // 4 to 9 are xx, xy, xz, yy, yz, zz.
  std::vector<Eigen::MatrixXd> diff(10, Eigen::MatrixXd::Zero(2, 2)), mult(10, Eigen::MatrixXd::Zero(2, 2));
  builder.CalcDifferential(s.basis, s.pairs, 1, 2, diff);
  builder.CalcMultipole(s.basis, s.pairs, 1, Vec3D(0, 0, 0), 2, mult);
  EXPECT_NEAR(diff[0](0, 0), 1.0, 1e-13);
  EXPECT_NEAR(diff[0](0, 1), SOverlap(a, b, r), 1e-13);
  EXPECT_EQ(diff[0](0, 1), diff[0](1, 0));
  // The kinetic energy is minus half the Laplacian, so only the xx, yy and zz second derivatives
  // enter.
  Eigen::MatrixXd T = -0.5 * (diff[4] + diff[7] + diff[9]);
  EXPECT_NEAR(T(0, 0), 1.5 * a, 1e-12);
  EXPECT_NEAR(T(0, 1), SKinetic(a, b, r), 1e-12);
  EXPECT_NEAR(mult[0](0, 1), SOverlap(a, b, r), 1e-13);
  // <a|z|b> = P_z S with P the product centre; <b|z|b> = r.
  EXPECT_NEAR(mult[3](0, 1), b * r / (a + b) * SOverlap(a, b, r), 1e-12);
  EXPECT_NEAR(mult[3](1, 1), r, 1e-12);
  // <s|zz|s> about the centre of a normalised s Gaussian: 1/(4a).
  EXPECT_NEAR(mult[9](0, 0), 1.0 / (4 * a), 1e-12);
}

TEST(PolynomialMatrix, NormalisedDiagonalsInBothRepresentations) {
  const std::string text =
      "O 0\nS 2 1.0\n 5.0 0.6\n 1.0 0.5\nP 2 1.0\n 2.0 0.5\n 0.5 0.6\nD 1 1.0\n 0.8 1.0\n"
      "F 1 1.0\n 0.7 1.0\n****\nH 0\nS 1 1.0\n 0.5 1.0\n****\n";
  for (int type : {0, 1}) {
    BasisFixture s({"O 0 0 0", "H 0 0.7 0.5"}, text, type);
    PolynomialMatrix builder(s.basis.GetMaxL(), s.basis.GetMaxB(), 2);
    std::vector<Eigen::MatrixXd> diff(10, Eigen::MatrixXd::Zero(s.n, s.n));
    builder.CalcDifferential(s.basis, s.pairs, type, 2, diff);
    // The terms are the s, p, d and f shells of oxygen and the s of hydrogen, 17 spherical or 21
    // Cartesian functions.
    EXPECT_EQ(s.n, type == 1 ? 1 + 3 + 5 + 7 + 1 : 1 + 3 + 6 + 10 + 1);
    // Spherical functions and the axis-aligned Cartesian components have unit norm.
    for (int i = 0; i < s.n; ++i)
      if (type == 1 || i < 4 || i == 4 || i == 7 || i == 9 || i == 10 || i == 16 || i == 19 || i == s.n - 1)
      {
        // In the Cartesian case 4, 7 and 9 are xx, yy and zz of the d shell, and 10, 16 and 19 are
        // xxx, yyy and zzz of the f shell. Mixed components such as xy are skipped, as they share
        // the shell's normalisation and need not have unit norm.
        EXPECT_NEAR(diff[0](i, i), 1.0, 1e-12) << type << " " << i;
      }
    EXPECT_TRUE(diff[0].isApprox(diff[0].transpose(), 1e-15));
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(diff[0]);
    // Eigenvalues come in increasing order, so a positive first one proves the overlap matrix
    // positive definite.
    EXPECT_GT(es.eigenvalues()(0), 0.0);
  }
}

// Overlap and kinetic derivatives against central differences of the matrices themselves.
TEST(PolynomialMatrix, NuclearDerivativesMatchFiniteDifferences) {
  const std::string text =
      "O 0\nS 2 1.0\n 5.0 0.6\n 1.0 0.5\nP 1 1.0\n 0.9 1.0\nD 1 1.0\n 0.8 1.0\n****\n"
      "H 0\nS 1 1.0\n 0.5 1.0\nP 1 1.0\n 0.7 1.0\n****\n";
  const std::vector<std::string> atoms = {"O 0 0 0", "H 0.1 0.7 0.5", "H -0.2 -0.6 0.45"};
  for (int type : {0, 1}) {
    BasisFixture s(atoms, text, type);
    const int n = s.n, natoms = 3;
    PolynomialMatrix builder(s.basis.GetMaxL(), s.basis.GetMaxB(), 2);
    std::vector<Eigen::MatrixXd> out(10, Eigen::MatrixXd::Zero(n, n));
    // Derivatives are stored at 3 * atom + axis, each entry holding its own ten component
    // matrices; y of the second atom is entry 4.
    std::vector<std::vector<Eigen::MatrixXd>> d(3 * natoms, out);
    builder.CalcDifferentialD1(s.basis, s.pairs, type, 2, out, d);
    const double h = 1e-4;  // Angstrom
    for (int a = 0; a < natoms; ++a)
      for (int k = 0; k < 3; ++k) {
        std::vector<Eigen::MatrixXd> plus(10, Eigen::MatrixXd::Zero(n, n)), minus = plus;
        for (int sign : {1, -1}) {
          std::vector<std::string> moved = atoms;
          std::istringstream in(atoms[a]);
          std::string sym;
          double x[3];
          in >> sym >> x[0] >> x[1] >> x[2];
          x[k] += sign * h;
          std::ostringstream line;
          // Seventeen significant digits carry a double through text unchanged, so the parser sees
          // the exact displacement.
          line.precision(17);
          line << sym << " " << x[0] << " " << x[1] << " " << x[2];
          moved[a] = line.str();
          BasisFixture m(moved, text, type);
          // Moving an atom changes neither the largest l nor the block size, so the one builder
          // serves the displaced geometries too.
          builder.CalcDifferential(m.basis, m.pairs, type, 2, sign > 0 ? plus : minus);
        }
        // The displacement is in Angstrom but the analytic derivatives are per Bohr, so the full
        // step of 2h must be converted before dividing.
        const double step = 2 * h * 1.88972612546;
        // Component 0 is the overlap, and 4, 7 and 9 are the parts of the kinetic energy.
        for (int c : {0, 4, 7, 9}) {
          Eigen::MatrixXd fd = (plus[c] - minus[c]) / step;
          EXPECT_LT((fd - d[3 * a + k][c]).cwiseAbs().maxCoeff(), 1e-6) << type << " " << a << k << " " << c;
        }
      }
  }
}

// Two s functions sharing their exponents (one block of two) and a p shell; on the other atom
// two d functions sharing theirs (a block of higher l and two functions) and an s.
const char kOxygenAB[] =
    "O 0\nS 2 1.0\n 5.0 0.6\n 1.0 0.5\nS 2 1.0\n 5.0 -0.3\n 1.0 0.9\nP 2 1.0\n 2.0 0.5\n 0.5 0.6\n"
    "****\n";
const char kHydrogenAB[] =
    "H 0\nD 2 1.0\n 1.1 0.7\n 0.4 0.5\nD 2 1.0\n 1.1 -0.4\n 0.4 0.8\nS 1 1.0\n 0.5 1.0\n****\n";
// The origin lies on neither atom, so the moments of both atoms' functions include a shift.
const Vec3D kOriginAB(0.3, -0.2, 0.1);

std::vector<Eigen::MatrixXd> OneBasisMultipoles(const BasisFixture& f, int type) {
  std::vector<Eigen::MatrixXd> out(10, Eigen::MatrixXd::Zero(f.n, f.n));
  PolynomialMatrix(f.basis.GetMaxL(), f.basis.GetMaxB(), 2)
      .CalcMultipole(f.basis, f.pairs, type, kOriginAB, 2, out);
  return out;
}

TEST(PolynomialMatrix, BasisABWithOneBasisOnBothSidesGivesTheOneBasisMatrices) {
  for (int type : {0, 1}) {
    BasisFixture f({"O 0 0 0", "H 0 0.7 0.5"}, std::string(kOxygenAB) + kHydrogenAB, type);
    // A block size of two confirms that shells with equal exponents were merged, which the
    // comparison is meant to cover.
    ASSERT_EQ(f.basis.GetMaxB(), 2);
    const std::vector<Eigen::MatrixXd> one = OneBasisMultipoles(f, type);
    std::vector<Eigen::MatrixXd> ab(10, Eigen::MatrixXd::Zero(f.n, f.n));
    PolynomialMatrix(f.basis.GetMaxL(), f.basis.GetMaxB(), 2)
        .CalcMultipoleBasisAB(f.basis, f.basis, static_cast<BasisSetData::AngularType>(type),
                              kOriginAB, 2, ab);
    for (int c = 0; c < 10; ++c)
      EXPECT_LT((ab[c] - one[c]).cwiseAbs().maxCoeff(), 1e-14) << "type " << type << " component " << c;
  }
}

TEST(PolynomialMatrix, BasisABBetweenTwoBasesIsTheCrossBlockOfTheCombinedBasis) {
  for (int type : {0, 1}) {
    // The combined basis: oxygen's functions first, then hydrogen's.
    BasisFixture a({"O 0 0 0"}, kOxygenAB, type), h({"H 0 0.7 0.5"}, kHydrogenAB, type);
    BasisFixture both({"O 0 0 0", "H 0 0.7 0.5"}, std::string(kOxygenAB) + kHydrogenAB, type);
    ASSERT_EQ(both.n, a.n + h.n);
    const std::vector<Eigen::MatrixXd> full = OneBasisMultipoles(both, type);
    // One builder handles both argument orders, so its limits must cover both bases: oxygen
    // reaches only l = 1, hydrogen l = 2.
    PolynomialMatrix builder(std::max(a.basis.GetMaxL(), h.basis.GetMaxL()),
                             std::max(a.basis.GetMaxB(), h.basis.GetMaxB()), 2);
    const auto t = static_cast<BasisSetData::AngularType>(type);
    std::vector<Eigen::MatrixXd> ah(10, Eigen::MatrixXd::Zero(a.n, h.n));
    builder.CalcMultipoleBasisAB(a.basis, h.basis, t, kOriginAB, 2, ah);
    std::vector<Eigen::MatrixXd> ha(10, Eigen::MatrixXd::Zero(h.n, a.n));
    builder.CalcMultipoleBasisAB(h.basis, a.basis, t, kOriginAB, 2, ha);
    for (int c = 0; c < 10; ++c) {
      // Cartesian sizes are 5 for oxygen and 13 for hydrogen, so this block is rows 0 to 4 and
      // columns 5 to 17 of the combined matrix.
      EXPECT_LT((ah[c] - full[c].block(0, a.n, a.n, h.n)).cwiseAbs().maxCoeff(), 1e-14)
          << "type " << type << " component " << c;
      EXPECT_LT((ha[c] - full[c].block(a.n, 0, h.n, a.n)).cwiseAbs().maxCoeff(), 1e-14)
          << "type " << type << " component " << c << ", bases exchanged";
    }
    // Without this bound, matrices that were zero on both sides would pass.
    EXPECT_GT(ah[0].cwiseAbs().maxCoeff(), 0.1);
  }
}

}  // namespace
}  // namespace vexalo
