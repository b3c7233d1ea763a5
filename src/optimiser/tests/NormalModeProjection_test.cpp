// Translation and rotation projection: the vibrational eigenvalues of a Hessian contaminated
// along the rigid-body motions equal those of its block orthogonal to them (built here with
// Eigen), for a bent and a linear molecule; the fallbacks and the printed lines.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <string>
#include <vector>

#include "HessianSupport.h"
#include "support/CaptureStdout.h"

namespace {

using namespace rivevu;

// The masses set the atom count and xyz holds three unweighted coordinates per atom, so xyz must
// be three times as long as masses.
struct Molecule {
  const char* name;
  std::vector<double> xyz, masses;
  // Six for a bent molecule, five for a linear one, whose rotation about its own axis moves no
  // atom. The projection test checks it against the rank that RigidBasis finds.
  int32_t rigid;  // translations and rotations
};

// Sets up glob for mass-weighted Cartesians of the molecule with the Hessian h.
void SetUpMolecule(const Molecule& m, const Eigen::MatrixXd& h) {
  const int32_t nat = static_cast<int32_t>(m.masses.size()), n = 3 * nat;
  rivevu_test::SetUpHessianState(n);
  glob.nat = nat;
  glob.massweight = 1;
  glob.atoms_input = 1;
  allocate_i1(glob.atom_spec, nat);
  allocate_i1(glob.micspec, nat);
  allocate_r1(glob.mass, nat);
  allocate_r1(glob.icoords, n);
  // The library's arrays count from 1 and the molecule's vectors from 0, hence the shifts by one.
  // Coordinates are stored times the square root of the atom's mass, to match massweight = 1.
  for (int32_t i = 1; i <= nat; ++i) {
    glob.atom_spec(i) = 0;
    glob.micspec(i) = 1;
    glob.mass(i) = m.masses[i - 1];
    for (int k = 0; k < 3; ++k)
      glob.icoords(3 * (i - 1) + k + 1) = m.xyz[3 * (i - 1) + k] * std::sqrt(m.masses[i - 1]);
  }
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) glob.ihessian(i + 1, j + 1) = h(i, j);
  // These are the eigenvalues of the unprojected Hessian in ascending order; the fallback test
  // expects them back unchanged when nothing is projected out.
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(h);
  for (int32_t i = 0; i < n; ++i) rv_hessian.eigval(i + 1) = es.eigenvalues()(i);
}

// An orthonormal basis whose first columns span the mass-weighted translations and rotations.
Eigen::MatrixXd RigidBasis(const Molecule& m, int32_t& rank) {
  const int nat = static_cast<int>(m.masses.size()), n = 3 * nat;
  Eigen::Vector3d com = Eigen::Vector3d::Zero();
  double total = 0.0;
  for (int i = 0; i < nat; ++i) {
    com += m.masses[i] * Eigen::Vector3d(&m.xyz[3 * i]);
    total += m.masses[i];
  }
  com /= total;
  // Columns 0 to 2 are the translations along x, y and z, columns 3 to 5 the rotations about axes
  // through the centre of mass.
  Eigen::MatrixXd r(n, 6);
  for (int i = 0; i < nat; ++i) {
    const Eigen::Vector3d x = Eigen::Vector3d(&m.xyz[3 * i]) - com;
    for (int a = 0; a < 3; ++a) {
      const Eigen::Vector3d e = Eigen::Vector3d::Unit(a);
      r.block(3 * i, a, 3, 1) = std::sqrt(m.masses[i]) * e;
      // A small rotation about axis e displaces an atom by e cross x. For a molecule lying along z
      // the column for the z axis is zero, which lowers the rank to 5.
      r.block(3 * i, 3 + a, 3, 1) = std::sqrt(m.masses[i]) * e.cross(x);
    }
  }
  // Column pivoting puts dependent columns last, so the first rank columns of Q span the
  // rigid-body motions and the remaining ones their orthogonal complement. The threshold is
  // relative to the largest pivot.
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(r);
  qr.setThreshold(1e-10);
  rank = static_cast<int32_t>(qr.rank());
  return Eigen::MatrixXd(qr.householderQ());
}

class Projection : public rivevu_test::HessianStateParamTest<Molecule> {};

TEST_P(Projection, RemovesTranslationAndRotation) {
  const Molecule& m = GetParam();
  const int n = static_cast<int>(m.xyz.size());
  int32_t rank = 0;
  const Eigen::MatrixXd q = RigidBasis(m, rank);
  ASSERT_EQ(rank, m.rigid);
  const Eigen::MatrixXd rigid = q.leftCols(rank), vib = q.rightCols(n - rank);
  // A Hessian: a fixed symmetric matrix plus a large part along the rigid-body motions.
  Eigen::MatrixXd a(n, n);
  // Each element depends on i + j alone, apart from the diagonal shift, so the matrix is
  // symmetric. It also couples rigid and vibrational directions, which the projection has to
  // discard.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a(i, j) = std::cos(1.0 + i * 0.7 + j * 0.7) + (i == j ? 3.0 : 0.0);
  Eigen::MatrixXd c(rank, rank);
  for (int i = 0; i < rank; ++i)
    for (int j = 0; j < rank; ++j) c(i, j) = 100.0 * std::sin(1.0 + i + j);
  // Since vib is orthogonal to rigid, the added term vanishes in the vibrational block. The
  // expected eigenvalues can therefore be taken from a alone.
  const Eigen::MatrixXd h = a + rigid * c * rigid.transpose();
  const Eigen::VectorXd expected =
      Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(vib.transpose() * a * vib).eigenvalues();
  SetUpMolecule(m, h);
  int32_t npmodes = 0;
  bool tok = false;
  // The filler 7.0 shows that the zeros checked beyond npmodes are written by the call.
  std::vector<double> peigval(n, 7.0);
  const std::string out = tarnu_test::CaptureStdout([&] { rv_thermal_project(npmodes, peigval.data(), tok); });
  EXPECT_TRUE(tok);
  // Water keeps 9 - 6 = 3 modes, carbon dioxide 9 - 5 = 4.
  ASSERT_EQ(npmodes, n - rank);
  for (int i = 0; i < npmodes; ++i) EXPECT_NEAR(peigval[i], expected(i), 1e-10) << i;
  for (int i = npmodes; i < n; ++i) EXPECT_EQ(peigval[i], 0.0);
  char count[64];
  std::snprintf(count, sizeof count, "\n Number of translational/rotational modes:%4d\n", rank);
  EXPECT_EQ(out, std::string("\n Projecting out translational and rotational modes\n") + count);
}

// Water (O, H, H; bent) and carbon dioxide (linear); masses in amu.
INSTANTIATE_TEST_SUITE_P(
    Molecules, Projection,
    ::testing::Values(Molecule{"water", {0, 0, 0, 0, 0.757, 0.587, 0, -0.757, 0.587}, {15.9949, 1.00783, 1.00783}, 6},
                      Molecule{"carbon_dioxide", {0, 0, 0, 0, 0, 1.16, 0, 0, -1.16}, {12.0, 15.9949, 15.9949}, 5}),
    [](const ::testing::TestParamInfo<Molecule>& info) { return std::string(info.param.name); });

class ProjectionFallback : public rivevu_test::HessianStateTest {};

TEST_F(ProjectionFallback, OneAtomAndRemovedVariables) {
  const Molecule atom{"atom", {0.1, 0.2, 0.3}, {4.0}, 3};
  Eigen::MatrixXd h = Eigen::MatrixXd::Identity(3, 3);
  h(0, 0) = 2.0;
  SetUpMolecule(atom, h);
  int32_t npmodes = 0;
  // Starts as true, so that the false expected below must come from the call.
  bool tok = true;
  std::vector<double> peigval(3);
  std::string out = tarnu_test::CaptureStdout([&] { rv_thermal_project(npmodes, peigval.data(), tok); });
  EXPECT_FALSE(tok);
  EXPECT_EQ(npmodes, 3);
  // The diagonal is 2, 1, 1; the result is in ascending order, not in variable order.
  EXPECT_EQ(peigval, (std::vector<double>{1.0, 1.0, 2.0}));
  EXPECT_EQ(out, "\n Frozen atoms found: no modes will be projected out\n");
  // Water with one variable removed.
  const Molecule water{"water", {0, 0, 0, 0, 0.757, 0.587, 0, -0.757, 0.587}, {16, 1, 1}, 6};
  SetUpMolecule(water, Eigen::MatrixXd::Identity(9, 9));
  // One fewer than the 3 x 3 = 9 Cartesians of the three atoms, which is enough to turn the
  // projection off. All 8 remaining modes are then reported.
  glob.nivar = 8;
  // The vector had three elements for the single atom; it must grow before its raw pointer is
  // passed for water.
  peigval.assign(9, 0.0);
  out = tarnu_test::CaptureStdout([&] { rv_thermal_project(npmodes, peigval.data(), tok); });
  EXPECT_FALSE(tok);
  EXPECT_EQ(npmodes, 8);
  EXPECT_EQ(out, "\n Frozen atoms found: no modes will be projected out\n");
}

TEST_F(ProjectionFallback, NormalModesAndMatricesByPrintLevel) {
  const Molecule water{"water", {0, 0, 0, 0, 0.757, 0.587, 0, -0.757, 0.587}, {16, 1, 1}, 6};
  const auto run = [&](int32_t level) {
    // A multiple of the identity has the same eigenvalue in every direction, so the 9 - 6 = 3
    // vibrational eigenvalues are exactly the three 2.00000 expected at level 6. The state is
    // rebuilt for each level.
    SetUpMolecule(water, Eigen::MatrixXd::Identity(9, 9) * 2.0);
    printl = level;
    int32_t npmodes = 0;
    bool tok = false;
    std::vector<double> peigval(9);
    const std::string out = tarnu_test::CaptureStdout([&] { rv_thermal_project(npmodes, peigval.data(), tok); });
    // The print level is a global that outlives the lambda, so it is put back to 0 for whatever
    // runs next.
    printl = 0;
    return out;
  };
  const std::string three = run(3), four = run(4), six = run(6);
  EXPECT_EQ(three.find("Normalised normal modes"), std::string::npos);
  EXPECT_NE(four.find("\n Normalised normal modes (Cartesian coordinates):\n"), std::string::npos);
  EXPECT_EQ(four.find("Transformation matrix"), std::string::npos);
  // The matrices are absent at level 4 and present at level 6; level 5 is not run.
  for (const char* line : {"\n Centre of mass\n", " Moment of inertia tensor\n", " Principal moments of inertia\n",
                           " Principal axes\n", "\n Transformation matrix\n", "\n Hessian matrix after projection:\n",
                           " Vibrational submatrix eigenvalues:\n  2.00000  2.00000  2.00000\n",
                           " Vibrational submatrix eigenvectors:\n"})
    EXPECT_NE(six.find(line), std::string::npos) << line;
}

}  // namespace
