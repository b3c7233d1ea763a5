// The hybrid rotation of a PHO boundary carbon: orthonormal columns, the sp3 values of an ideal
// tetrahedral environment, the pure p hybrid of coplanar neighbours, independence of the
// neighbour order, the spherical p order, derivatives against central differences; and the
// projection of a basis onto itself.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scf/SelfConsistentField.h"
#include "support/FatalTest.h"

namespace vexalo {
namespace {

// A boundary carbon at B with neighbours at B + r_i u_i, the u_i the three unit vectors given.
struct Environment {
  Vec3D boundary;
  std::vector<Vec3D> neighbours;
};

Environment Around(const Vec3D& b, const std::vector<Vec3D>& directions, const std::vector<double>& r) {
  Environment env{b, {}};
  for (size_t i = 0; i < 3; ++i) {
    const Vec3D& d = directions[i];
    const double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    env.neighbours.emplace_back(b.x + r[i] * d.x / n, b.y + r[i] * d.y / n, b.z + r[i] * d.z / n);
  }
  return env;
}

// Three tetrahedral directions; the fourth, (-1, -1, -1), points to the QM side.
const std::vector<Vec3D> kTetrahedral = {{1, 1, -1}, {1, -1, 1}, {-1, 1, 1}};

Eigen::Matrix4d Hybrid(SelfConsistentField& scf, const Environment& env,
                       BasisSetData::AngularType type = BasisSetData::Cartesian) {
  scf.NumPHOFuncs = 5;
  scf.BoundaryPHOFuncStarts = {0};
  scf.PHOHybridTransMatrixDerivs.clear();
  return scf.CalcPHOHybridTransMatrix(env.boundary, env.neighbours, type, 0);
}

TEST(PHOHybrids, TetrahedralEnvironmentGivesSp3Hybrids) {
  SelfConsistentField scf;
  const Eigen::Matrix4d T = Hybrid(scf, Around({0.3, -0.2, 0.5}, kTetrahedral, {2.06, 2.06, 2.06}));
  EXPECT_LT((T.transpose() * T - Eigen::Matrix4d::Identity()).cwiseAbs().maxCoeff(), 1e-14);
  // Active hybrid: s coefficient 1/2 and its p part along (-1, -1, -1)/sqrt(3) with length
  // sqrt(3)/2.
  EXPECT_NEAR(T(0, 0), 0.5, 1e-14);
  for (int r = 1; r < 4; ++r) EXPECT_NEAR(T(r, 0), -0.5, 1e-14) << r;
  // Every auxiliary hybrid has s coefficient 1/2 and points to one neighbour: its p part is
  // sqrt(3)/2 along that neighbour's direction.
  for (int j = 1; j < 4; ++j) {
    EXPECT_NEAR(T(0, j), 0.5, 1e-14);
    bool found = false;
    for (const Vec3D& d : kTetrahedral) {
      const double dot = (T(1, j) * d.x + T(2, j) * d.y + T(3, j) * d.z) / std::sqrt(3.0);
      if (std::fabs(dot - std::sqrt(3.0) / 2.0) < 1e-12) found = true;
    }
    EXPECT_TRUE(found) << "auxiliary hybrid " << j;
  }
}

// In the local frame the first auxiliary hybrid is (1/2, -sqrt(1/12), sqrt(2/3), 0): its
// projection on the active p direction is -sqrt(1/12) and on the first neighbour's in-plane
// direction sqrt(2/3).
TEST(PHOHybrids, FirstAuxiliaryHybridInTheLocalFrame) {
  SelfConsistentField scf;
  const Eigen::Matrix4d T = Hybrid(scf, Around({0, 0, 0}, kTetrahedral, {2.0, 2.1, 2.2}));
  const Eigen::Vector3d a0 = T.block(1, 0, 3, 1) / std::sqrt(0.75);
  const Eigen::Vector3d b1 = Eigen::Vector3d(1, 1, -1).normalized();
  const Eigen::Vector3d a1 = (b1 - b1.dot(a0) * a0).normalized();
  const Eigen::Vector3d p = T.block(1, 1, 3, 1);
  EXPECT_NEAR(T(0, 1), 0.5, 1e-14);
  EXPECT_NEAR(p.dot(a0), -std::sqrt(1.0 / 12.0), 1e-14);
  EXPECT_NEAR(p.dot(a1), std::sqrt(2.0 / 3.0), 1e-14);
  EXPECT_NEAR(p.dot(a0.cross(a1)), 0.0, 1e-14);
}

TEST(PHOHybrids, CoplanarNeighboursGiveAPurePActiveHybrid) {
  SelfConsistentField scf;
  const double c = std::cos(2.0 * M_PI / 3.0), s = std::sin(2.0 * M_PI / 3.0);
  const Eigen::Matrix4d T = Hybrid(scf, Around({0, 0, 0}, {{1, 0, 0}, {c, s, 0}, {c, -s, 0}}, {2, 2, 2}));
  EXPECT_LT((T.transpose() * T - Eigen::Matrix4d::Identity()).cwiseAbs().maxCoeff(), 1e-14);
  EXPECT_NEAR(T(0, 0), 0.0, 1e-14);
  EXPECT_NEAR(std::fabs(T(3, 0)), 1.0, 1e-14);  // along the normal of the plane
  for (int j = 1; j < 4; ++j) {
    EXPECT_NEAR(T(0, j), std::sqrt(1.0 / 3.0), 1e-14) << j;
    EXPECT_NEAR(T(3, j), 0.0, 1e-14) << j;
  }
}

TEST(PHOHybrids, ExchangingTheSecondAndThirdNeighbourKeepsTheMatrix) {
  SelfConsistentField scf;
  const std::vector<Vec3D> d = {{1.0, 0.9, -1.1}, {1.2, -1.0, 0.8}, {-0.9, 1.1, 1.0}};
  const Eigen::Matrix4d T = Hybrid(scf, Around({0.1, 0.2, 0.3}, d, {2.0, 2.1, 2.2}));
  const Eigen::Matrix4d U = Hybrid(scf, Around({0.1, 0.2, 0.3}, {d[0], d[2], d[1]}, {2.0, 2.2, 2.1}));
  EXPECT_LT((T - U).cwiseAbs().maxCoeff(), 1e-14);
}

TEST(PHOHybrids, SphericalBasisExchangesTheYAndZRows) {
  SelfConsistentField scf;
  const std::vector<Vec3D> d = {{1.0, 0.9, -1.1}, {1.2, -1.0, 0.8}, {-0.9, 1.1, 1.0}};
  const Environment env = Around({0.1, 0.2, 0.3}, d, {2.0, 2.1, 2.2});
  Eigen::Matrix4d cart = Hybrid(scf, env);
  const Eigen::Matrix4d sph = Hybrid(scf, env, BasisSetData::Spherical);
  cart.row(2).swap(cart.row(3));
  EXPECT_LT((cart - sph).cwiseAbs().maxCoeff(), 1e-15);
}

// The nine stored derivatives (neighbour j, component alpha) against central differences of
// the hybrid matrix; the boundary atom's own derivative, minus their sum, against differences
// too (the matrix depends on the differences M_j - B only).
TEST(PHOHybrids, DerivativesAgreeWithCentralDifferences) {
  const std::vector<Vec3D> d = {{1.0, 0.9, -1.1}, {1.2, -1.0, 0.8}, {-0.9, 1.1, 1.0}};
  const Environment env = Around({0.1, 0.2, 0.3}, d, {2.0, 2.1, 2.2});
  for (BasisSetData::AngularType type : {BasisSetData::Cartesian, BasisSetData::Spherical}) {
    SelfConsistentField scf;
    Hybrid(scf, env, type);
    const std::vector<Eigen::MatrixXd> analytic = scf.PHOHybridTransMatrixDerivs;
    ASSERT_EQ(analytic.size(), 9u);
    const double h = 1e-5;
    auto moved = [&](int atom, int alpha, double step) {
      Environment e = env;
      Vec3D& p = atom < 0 ? e.boundary : e.neighbours[atom];
      (alpha == 0 ? p.x : alpha == 1 ? p.y : p.z) += step;
      SelfConsistentField other;
      return Hybrid(other, e, type);
    };
    for (int alpha = 0; alpha < 3; ++alpha) {
      Eigen::Matrix4d sum = Eigen::Matrix4d::Zero();
      for (int j = 0; j < 3; ++j) {
        const Eigen::Matrix4d numeric = (moved(j, alpha, h) - moved(j, alpha, -h)) / (2.0 * h);
        const Eigen::Matrix4d a = analytic[3 * j + alpha].block(1, 1, 4, 4);
        EXPECT_LT((a - numeric).cwiseAbs().maxCoeff(), 1e-8) << "neighbour " << j << " axis " << alpha;
        sum += a;
      }
      const Eigen::Matrix4d numeric = (moved(-1, alpha, h) - moved(-1, alpha, -h)) / (2.0 * h);
      EXPECT_LT((-sum - numeric).cwiseAbs().maxCoeff(), 1e-8) << "boundary axis " << alpha;
    }
  }
}

// A basis projected onto itself is the identity.
TEST(PHOHybrids, ProjectionOfABasisOntoItselfIsTheIdentity) {
  Eigen::MatrixXd s(3, 3);
  s << 1.0, 0.3, 0.1, 0.3, 1.0, 0.2, 0.1, 0.2, 1.0;
  const Eigen::MatrixXd m = SelfConsistentField::CalcPHOProjectionTransMatrix(s, s);
  EXPECT_LT((m - Eigen::MatrixXd::Identity(3, 3)).cwiseAbs().maxCoeff(), 1e-13);
}

// Two neighbours in one direction leave no plane through the tips of the unit vectors, so the
// hybrid frame is undefined: the run stops instead of carrying NaN into the SCF.
TEST(PHOHybrids, NeighboursWithoutAPlaneAreRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SelfConsistentField scf;
  const Environment env = Around({0, 0, 0}, {{1, 1, -1}, {1, 1, -1}, {-1, 1, 1}}, {2.0, 2.5, 2.0});
  EXPECT_FATAL_ERROR(Hybrid(scf, env), "The MM neighbours of PHO boundary atom 1 leave its hybrid orbitals undefined.");
}

}  // namespace
}  // namespace vexalo
