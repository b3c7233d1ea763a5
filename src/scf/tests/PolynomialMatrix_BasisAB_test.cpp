// Multipole matrices between two basis sets: with one basis on both sides they are the
// one-basis matrices, and between two bases they are the off-diagonal block of the matrices of
// the combined basis, also where a block of lower l in A meets a general contraction of higher
// l in B.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "basis/BasisSetData.h"
#include "chem/Molecule.h"
#include "scf/PolynomialMatrix.h"

namespace vexalo {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Two s functions sharing their exponents (one block of two), a p shell; on the other atom two
// d functions sharing theirs and an s.
const char kOxygen[] =
    "O 0\nS 2 1.0\n 5.0 0.6\n 1.0 0.5\nS 2 1.0\n 5.0 -0.3\n 1.0 0.9\nP 2 1.0\n 2.0 0.5\n 0.5 0.6\n"
    "****\n";
const char kHydrogen[] =
    "H 0\nD 2 1.0\n 1.1 0.7\n 0.4 0.5\nD 2 1.0\n 1.1 -0.4\n 0.4 0.8\nS 1 1.0\n 0.5 1.0\n****\n";

struct Basis {
  Molecule mol;
  BasisSetData basis;
  Basis(const std::vector<std::string>& atoms, const std::string& text) {
    mol.Load(atoms);
    basis.Build(mol, Lines(text));
  }
  int Size(BasisSetData::AngularType t) const {
    return t == BasisSetData::Spherical ? basis.GetNumContractedSphGTOs()
                                        : basis.GetNumContractedCRTGTOs();
  }
  // The one-basis multipoles over the pairs i >= j.
  std::vector<Eigen::MatrixXd> Multipoles(BasisSetData::AngularType t) const {
    std::vector<GTOPairData> pairs;
    const auto& blocks = basis.GetContractedGaussianBlocks();
    for (int i = 0; i < static_cast<int>(blocks.size()); ++i)
      for (int j = 0; j <= i; ++j) {
        pairs.emplace_back(blocks[i], blocks[j]);
        basis.BuildTwoIndexTables(i, j, pairs.back());
      }
    std::vector<Eigen::MatrixXd> out(10, Eigen::MatrixXd::Zero(Size(t), Size(t)));
    PolynomialMatrix(basis.GetMaxL(), basis.GetMaxB(), 2)
        .CalcMultipole(basis, pairs, t, Vec3D(0.3, -0.2, 0.1), 2, out);
    return out;
  }
};

const BasisSetData::AngularType kTypes[] = {BasisSetData::Cartesian, BasisSetData::Spherical};

TEST(PolynomialMatrixBasisAB, OneBasisOnBothSidesGivesTheOneBasisMatrices) {
  Basis b({"O 0 0 0", "H 0 0.7 0.5"}, std::string(kOxygen) + kHydrogen);
  ASSERT_EQ(b.basis.GetMaxB(), 2);
  for (const auto t : kTypes) {
    const std::vector<Eigen::MatrixXd> one = b.Multipoles(t);
    std::vector<Eigen::MatrixXd> ab(10, Eigen::MatrixXd::Zero(b.Size(t), b.Size(t)));
    PolynomialMatrix(b.basis.GetMaxL(), b.basis.GetMaxB(), 2)
        .CalcMultipoleBasisAB(b.basis, b.basis, t, Vec3D(0.3, -0.2, 0.1), 2, ab);
    for (int c = 0; c < 10; ++c)
      EXPECT_LT((ab[c] - one[c]).cwiseAbs().maxCoeff(), 1e-14) << "type " << t << " component " << c;
  }
}

TEST(PolynomialMatrixBasisAB, TwoBasesGiveTheCrossBlockOfTheCombinedBasis) {
  // Combined: oxygen functions first, then hydrogen's.
  Basis a({"O 0 0 0"}, kOxygen), h({"H 0 0.7 0.5"}, kHydrogen);
  Basis both({"O 0 0 0", "H 0 0.7 0.5"}, std::string(kOxygen) + kHydrogen);
  for (const auto t : kTypes) {
    const int na = a.Size(t), nh = h.Size(t);
    ASSERT_EQ(both.Size(t), na + nh);
    const std::vector<Eigen::MatrixXd> full = both.Multipoles(t);
    const int maxl = std::max(a.basis.GetMaxL(), h.basis.GetMaxL());
    const int maxb = std::max(a.basis.GetMaxB(), h.basis.GetMaxB());
    PolynomialMatrix builder(maxl, maxb, 2);
    std::vector<Eigen::MatrixXd> ah(10, Eigen::MatrixXd::Zero(na, nh));
    builder.CalcMultipoleBasisAB(a.basis, h.basis, t, Vec3D(0.3, -0.2, 0.1), 2, ah);
    std::vector<Eigen::MatrixXd> ha(10, Eigen::MatrixXd::Zero(nh, na));
    builder.CalcMultipoleBasisAB(h.basis, a.basis, t, Vec3D(0.3, -0.2, 0.1), 2, ha);
    for (int c = 0; c < 10; ++c) {
      EXPECT_LT((ah[c] - full[c].block(0, na, na, nh)).cwiseAbs().maxCoeff(), 1e-14)
          << "type " << t << " component " << c;
      EXPECT_LT((ha[c] - full[c].block(na, 0, nh, na)).cwiseAbs().maxCoeff(), 1e-14)
          << "type " << t << " component " << c << ", bases exchanged";
    }
    EXPECT_GT(ah[0].cwiseAbs().maxCoeff(), 0.1);
  }
}

}  // namespace
}  // namespace vexalo
