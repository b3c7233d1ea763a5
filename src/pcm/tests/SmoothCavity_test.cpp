// The default cavity ("swig", 302 points) gives a smooth solvation energy: fixed atomic charges
// of water and methanol, each model, an atom moved out of the molecule's mirror plane by 1e-4
// to 1e-2 Angstrom. By symmetry the energy is an even function of the displacement, so it must
// follow E0 + c h^2 + e h^4; and the analytic derivative (cavity and potential terms) must agree
// with central differences of ordinary step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pcm/PolarizedContinuumModel.h"
#include "support/CaseName.h"

namespace vexalo {
namespace {

constexpr double kBohr = 1.88972612546;  // bohr per Angstrom

struct Solute {
  std::vector<std::string> atoms;  // xyz lines, Angstrom
  std::vector<double> charges;
  int moved;  // the atom moved out of the mirror plane
  int axis;   // the normal of the mirror plane
};

// Water in the yz plane; methanol with its mirror plane z = 0 (the hydroxyl group in it).
const Solute kWaterSolute = {{"O 0 0 0", "H 0 0.757 0.587", "H 0 -0.757 0.587"}, {-0.8, 0.4, 0.4}, 0, 0};
const Solute kMethanolSolute = {{"C -0.0465 0.6627 0", "O -0.0465 -0.7550 0", "H -1.0866 0.9752 0",
                                 "H 0.4371 1.0716 0.89", "H 0.4371 1.0716 -0.89", "H 0.8603 -1.0559 0"},
                                {-0.1, -0.6, 0.1, 0.1, 0.1, 0.4}, 1, 2};

double& Component(Vec3D& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

// The solvation energy V.q/2 of the charges at coords (bohr) in the cavity of model `model`
// with the default options, and its gradient when asked for.
double SolvationEnergy(const Solute& solute, int model, const std::vector<Vec3D>& coords,
                       std::vector<Vec3D>* grad = nullptr) {
  Molecule mol;
  mol.LoadFromXYZStrings(solute.atoms);
  PolarizedContinuumModel::PCMArgs args;
  args.Set({"solvent water"});
  args.Model = model;
  PolarizedContinuumModel pcm;
  pcm.Initialize(args, mol);
  pcm.Tesselate(coords);
  const int n = pcm.NumSurfacePoints;
  const int natoms = static_cast<int>(coords.size());
  const std::vector<Vec3D>& s = pcm.Surface.Points;
  Eigen::VectorXd V = Eigen::VectorXd::Zero(n), q;
  for (int i = 0; i < n; ++i)
    for (int a = 0; a < natoms; ++a) {
      const Vec3D d(s[i].x - coords[a].x, s[i].y - coords[a].y, s[i].z - coords[a].z);
      V(i) += solute.charges[a] / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
  pcm.SolveCharge(V, q);
  if (grad) {
    // dE = qs.dV + (V.dQ V)/2 with the symmetric charges qs; dV through the points and atoms.
    Eigen::VectorXd qs;
    pcm.SolveSymmetricCharge(V, qs);
    grad->assign(natoms, Vec3D());
    std::vector<Vec3D> dPoints(n);
    for (int i = 0; i < n; ++i)
      for (int a = 0; a < natoms; ++a) {
        Vec3D d(s[i].x - coords[a].x, s[i].y - coords[a].y, s[i].z - coords[a].z);
        const double r = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const double c = qs(i) * solute.charges[a] / (r * r * r);
        for (int k = 0; k < 3; ++k) {
          Component(dPoints[i], k) -= c * Component(d, k);
          Component((*grad)[a], k) += c * Component(d, k);
        }
      }
    pcm.AddCavityGradient(V, dPoints, *grad);
  }
  return 0.5 * q.dot(V);
}

// The Gaussian pair kernel on both sides of its series and far-field bounds (zeta d = 0.5 and
// 6) and at d = 0: S against erf(zeta d)/d and its limit 2 zeta/sqrt(pi), h and k against
// central differences of S and h.
TEST(GaussianPairKernel, IsErfOverDistanceAndItsDerivatives) {
  const double zeta = 3.7, pi = 3.141592653589793;
  EXPECT_NEAR(PolarizedContinuumModel::CalcPairKernel(zeta, 0.0).S, 2.0 * zeta / std::sqrt(pi), 1e-14);
  for (double x : {1e-3, 0.3, 0.5 - 1e-9, 0.5 + 1e-9, 1.7, 6.0 - 1e-9, 6.0 + 1e-9, 9.0}) {
    const double d = x / zeta, step = 1e-5 / zeta;
    auto at = [&](double r) { return PolarizedContinuumModel::CalcPairKernel(zeta, r); };
    const PolarizedContinuumModel::PairKernel K = at(d);
    EXPECT_NEAR(K.S, std::erf(x) / d, 1e-13 * K.S) << x;
    EXPECT_NEAR(K.h, -(at(d + step).S - at(d - step).S) / (2.0 * step * d), 1e-7 * K.h) << x;
    EXPECT_NEAR(K.k, (at(d + step).h - at(d - step).h) / (2.0 * step * d), 1e-7 * std::fabs(K.k)) << x;
  }
}

struct SmoothCase {
  const char* name;
  const Solute* solute;
  int model;
};

class SmoothCavity : public ::testing::TestWithParam<SmoothCase> {
 protected:
  std::vector<Vec3D> Coordinates() const {
    Molecule mol;
    mol.LoadFromXYZStrings(GetParam().solute->atoms);
    return mol.GetCRTcoordsBohr();
  }
};

TEST_P(SmoothCavity, EnergyIsAnEvenPolynomialOfTheOutOfPlaneDisplacement) {
  const SmoothCase& c = GetParam();
  const std::vector<Vec3D> base = Coordinates();
  const std::vector<double> steps = {0.0, 1e-4, 2e-4, 5e-4, 1e-3, 2e-3, 5e-3, 1e-2};  // Angstrom
  const int m = static_cast<int>(steps.size());
  Eigen::MatrixXd A(m, 3);
  Eigen::VectorXd E(m);
  for (int k = 0; k < m; ++k) {
    std::vector<Vec3D> coords = base;
    Component(coords[c.solute->moved], c.solute->axis) += steps[k] * kBohr;
    E(k) = SolvationEnergy(*c.solute, c.model, coords);
    const double h2 = steps[k] * steps[k];
    A.row(k) << 1.0, h2, h2 * h2;
  }
  const Eigen::VectorXd fit = A.colPivHouseholderQr().solve(E);
  const Eigen::VectorXd residual = A * fit - E;
  for (int k = 0; k < m; ++k) EXPECT_LT(std::fabs(residual(k)), 1e-11) << "h = " << steps[k];
}

TEST_P(SmoothCavity, GradientAgreesWithCentralDifferences) {
  const SmoothCase& c = GetParam();
  const std::vector<Vec3D> base = Coordinates();
  std::vector<Vec3D> grad;
  SolvationEnergy(*c.solute, c.model, base, &grad);
  const double h = 1e-3 * kBohr;
  for (size_t a = 0; a < base.size(); ++a)
    for (int k = 0; k < 3; ++k) {
      std::vector<Vec3D> plus = base, minus = base;
      Component(plus[a], k) += h;
      Component(minus[a], k) -= h;
      const double fd = (SolvationEnergy(*c.solute, c.model, plus) -
                         SolvationEnergy(*c.solute, c.model, minus)) / (2.0 * h);
      EXPECT_NEAR(Component(grad[a], k), fd, 1e-7) << "atom " << a << " axis " << k;
    }
}

const SmoothCase kSmoothCases[] = {
    {"water_iefpcm", &kWaterSolute, 0},       {"water_cosmo", &kWaterSolute, 1},
    {"water_cpcm", &kWaterSolute, 2},         {"methanol_iefpcm", &kMethanolSolute, 0},
    {"methanol_cosmo", &kMethanolSolute, 1},  {"methanol_cpcm", &kMethanolSolute, 2},
};

INSTANTIATE_TEST_SUITE_P(Models, SmoothCavity, ::testing::ValuesIn(kSmoothCases),
                         [](const ::testing::TestParamInfo<SmoothCase>& info) {
                           return tarnu_test::CaseName(info.index, info.param.name);
                         });

}  // namespace
}  // namespace vexalo
