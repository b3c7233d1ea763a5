// Pseudopotential matrices: symmetry, agreement of the two entries, and nuclear derivatives
// against central differences.
#include "scf/PseudoPotentialMatrix.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>

#include "chem/Molecule.h"

namespace vexalo {
namespace {

// Pseudopotential matrices of a hydrogen-iodine molecule are checked for symmetry and for
// derivatives that match finite differences. Each fixture loads one geometry and builds the basis,
// pseudopotential and block pairs from it; a builder made from that same fixture then adds up the
// matrix. The data files are read from the build directory, so they must be present there.
struct Fixture {
  Molecule mol;
  BasisSetData basis;
  PseudoPotentialData ecp;
  std::vector<GTOPairData> pairs;
  int n = 0;
  Fixture(const std::vector<std::string>& atoms, int type) {
    mol.Load(atoms);
    basis.Build(mol, {std::string(TARNU_BUILD_DIR) + "/basis/def2-svp"});
    ecp.Build(mol, {std::string(TARNU_BUILD_DIR) + "/pseudopotential/def2-ecp"});
    const int b = basis.GetNumContractedGaussianBlocks();
    const auto& blocks = basis.GetContractedGaussianBlocks();
    for (int i = 0; i < b; ++i)
      for (int j = 0; j <= i; ++j) {
        pairs.emplace_back(blocks[i], blocks[j]);
        basis.BuildTwoIndexTables(i, j, pairs.back());
      }
    n = type == 1 ? basis.GetNumContractedSphGTOs() : basis.GetNumContractedCRTGTOs();
  }
};

std::string Line(const char* symbol, double x, double y, double z) {
  std::ostringstream s;
  s.precision(17);
  s << symbol << " " << x << " " << y << " " << z;
  return s.str();
}

TEST(PseudoPotentialMatrix, DerivativesMatchFiniteDifferences) {
  const double xyz[2][3] = {{0.0, 0.1, 0.0}, {0.2, 0.0, 1.609}};
  auto atoms = [&](int a, int k, double shift) {
    // Only coordinate k of atom a is shifted; a zero shift gives the reference geometry.
    double p[2][3];
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 3; ++j) p[i][j] = xyz[i][j] + (i == a && j == k ? shift : 0.0);
    return std::vector<std::string>{Line("H", p[0][0], p[0][1], p[0][2]), Line("I", p[1][0], p[1][1], p[1][2])};
  };
  const int type = 1;
  Fixture f(atoms(0, 0, 0.0), type);
  // All 28 replaced core electrons belong to iodine, which confirms that the pseudopotential was
  // found before anything is computed from it.
  ASSERT_EQ(f.ecp.GetTotalNumCoreElectrons(), 28);
  PseudoPotentialMatrix builder(f.basis.GetMaxL(), f.basis.GetMaxB(), f.ecp);
  Eigen::MatrixXd V = Eigen::MatrixXd::Zero(f.n, f.n), V1 = V;
  // Two atoms with three axes give six matrices, stored at 3 * atom + axis.
  std::vector<Eigen::MatrixXd> dV(6, V);
  builder.Calc(f.basis, f.pairs, type, V);
  builder.CalcD1(f.basis, f.pairs, type, V1, dV);
  // The two builders sum the same terms in different orders (and vector widths): they agree to
  // a few units of rounding of the largest element.
  const double scale = V.cwiseAbs().maxCoeff();
  // The tolerance grows with the largest element but never falls below 1e-14.
  EXPECT_LT((V - V1).cwiseAbs().maxCoeff(), 1e-14 * std::max(1.0, scale));
  EXPECT_TRUE(V.isApprox(V.transpose(), 1e-14));
  EXPECT_GT(scale, 0.1);
  Eigen::MatrixXd total = Eigen::MatrixXd::Zero(f.n, f.n);
  for (int a = 0; a < 2; ++a)
    for (int k = 0; k < 3; ++k) {
      const double h = 1e-4;
      // The pseudopotential centre moves with its atom, so both the basis and the pseudopotential
      // are rebuilt for each displaced geometry, and each gets its own builder.
      Fixture p(atoms(a, k, h), type), m(atoms(a, k, -h), type);
      Eigen::MatrixXd Vp = Eigen::MatrixXd::Zero(f.n, f.n), Vm = Vp;
      PseudoPotentialMatrix bp(p.basis.GetMaxL(), p.basis.GetMaxB(), p.ecp), bm(m.basis.GetMaxL(), m.basis.GetMaxB(), m.ecp);
      bp.Calc(p.basis, p.pairs, type, Vp);
      bm.Calc(m.basis, m.pairs, type, Vm);
      // The shift is in Angstrom and the derivative per Bohr, hence the conversion of the step.
      Eigen::MatrixXd fd = (Vp - Vm) / (2 * h * 1.88972612546);
      EXPECT_LT((fd - dV[3 * a + k]).cwiseAbs().maxCoeff(), 1e-6) << a << " " << k;
      // Only the z derivatives are summed, one for each atom, so the check below covers
      // translation along z.
      if (k == 2) total += dV[3 * a + k];
    }
  // Translating the whole molecule changes nothing.
  EXPECT_LT(total.cwiseAbs().maxCoeff(), 1e-10);
}

}  // namespace
}  // namespace vexalo
