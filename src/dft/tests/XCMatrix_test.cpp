// Exchange-correlation quadrature: Slater exchange of a Gaussian density against its closed
// form, normalisation of the basis functions on the grid, restricted against unrestricted
// closed shells, the matrices against finite differences of the energy, the occupied-orbital
// rule, and the shapes of the results.
#include "dft/XCMatrix.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "basis/BasisSetData.h"
#include "dft/BeckeIntegrator.h"
#include "dft/XCFunctional.h"

namespace vexalo {
namespace {

std::string BasisDir() {
  const std::string data = TARNU_TEST_DATA_DIR;
  return data.substr(0, data.rfind("/src/dft/tests/data")) + "/data/basis/";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The quadrature's loops are small here; a few threads keep the suite fast on a busy machine.
class XCMatrixTest : public ::testing::Test {
 protected:
  void SetUp() override { omp_set_num_threads(4); }
};

struct System {
  BasisSetData basis;
  BeckeIntegrator grid;
  std::vector<Vec3D> coords;
  std::vector<int> z;
};

// Water (the reference geometry) with a library basis set on the given grid.
void Water(System& s, const std::string& basis, int grid_type) {
  const double a = 1.88972612546;
  s.coords = {Vec3D(0, 0, 0), Vec3D(0, 0.757 * a, 0.587 * a), Vec3D(0, -0.757 * a, 0.587 * a)};
  s.z = {8, 1, 1};
  s.basis.Build({"O", "H", "H"}, s.coords, {BasisDir() + basis});
  s.grid.Initialize(grid_type, s.coords, s.z);
}

int NumFunctions(const BasisSetData& b, BasisSetData::AngularType t) {
  return t == BasisSetData::Spherical ? b.GetNumContractedSphGTOs() : b.GetNumContractedCRTGTOs();
}

// A positive semi-definite density matrix: sum of nocc random orbitals with occupation occ.
Eigen::MatrixXd RandomDensity(int n, int nocc, double occ, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-0.4, 0.4);
  Eigen::MatrixXd C(n, nocc);
  for (int j = 0; j < nocc; ++j)
    for (int i = 0; i < n; ++i) C(i, j) = u(gen) + (i == j ? 1.0 : 0.0);
  return occ * C * C.transpose();
}

TEST_F(XCMatrixTest, SlaterExchangeOfAGaussianDensity) {
  // One normalised s function, rho = (2a/pi)^(3/2) exp(-2 a r^2):
  // E_x = -(3/4)(3/pi)^(1/3) int rho^(4/3) = -(3/4)(3/pi)^(1/3) A^(4/3) (3 pi / (8 a))^(3/2);
  // all in one spin: -(3/4)(6/pi)^(1/3) A^(4/3) (3 pi / (8 a))^(3/2).
  const double alpha = 0.8;
  System s;
  s.coords = {Vec3D(0.1, 0.2, 0.3)};
  s.z = {1};
  s.basis.Build({"H"}, s.coords, Lines("H 0\nS 1\n 0.8 1.0\n****\n"));
  s.grid.Initialize(3, s.coords, s.z);
  XCMatrix xc(s.basis.GetMaxL(), s.basis.GetMaxB());
  xc.Initialize(s.basis, BasisSetData::Spherical, 1, s.grid.GetRoots(), s.grid.GetWeights());
  const double A = std::pow(2.0 * alpha / M_PI, 1.5);
  const double integral = std::pow(A, 4.0 / 3.0) * std::pow(3.0 * M_PI / (8.0 * alpha), 1.5);
  Eigen::MatrixXd D = Eigen::MatrixXd::Ones(1, 1), Z = Eigen::MatrixXd::Zero(1, 1), Va, Vb;
  XCFunctional u("lda", XCFunctional::Unpolarized);
  double e = xc.CalcMatrixAndEnergy(u, D, D, Va, Vb);
  EXPECT_NEAR(e, -0.75 * std::cbrt(3.0 / M_PI) * integral, 1e-7);
  // The potential matrix element is (4/3) E for a one-function density.
  EXPECT_NEAR(Va(0, 0), 4.0 / 3.0 * e, 1e-7);
  XCFunctional p("lda", XCFunctional::Polarized);
  double ep = xc.CalcMatrixAndEnergy(p, D, Z, Va, Vb);
  EXPECT_NEAR(ep, -0.75 * std::cbrt(6.0 / M_PI) * integral, 1e-7);
}

TEST_F(XCMatrixTest, GridIntegratesBasisFunctionsToTheirNorms) {
  for (BasisSetData::AngularType t : {BasisSetData::Spherical, BasisSetData::Cartesian}) {
    System s;
    Water(s, "6-31g*", 1);
    XCMatrix xc(s.basis.GetMaxL(), s.basis.GetMaxB());
    xc.Initialize(s.basis, t, 3, s.grid.GetRoots(), s.grid.GetWeights());
    const int n = NumFunctions(s.basis, t);
    EXPECT_EQ(xc.NumBasisFunctions, n);
    Eigen::VectorXd rho;
    Eigen::MatrixXd grad;
    // The diagonal overlap of the spherical functions is 1: the SG-1 grid reproduces it within
    // its error for the tight core functions.
    for (int mu = 0; mu < n; ++mu) {
      Eigen::MatrixXd D = Eigen::MatrixXd::Zero(n, n);
      D(mu, mu) = 1.0;
      xc.CalcRhoSigma(D, rho, grad);
      double norm = xc.Weights.dot(rho);
      if (t == BasisSetData::Spherical) {
        EXPECT_NEAR(norm, 1.0, 3e-5) << mu;
      }
      EXPECT_GT(norm, 0.3);
    }
  }
}

TEST_F(XCMatrixTest, RestrictedAndUnrestrictedClosedShellsAgree) {
  System s;
  Water(s, "6-31g*", 1);
  XCMatrix xc(s.basis.GetMaxL(), s.basis.GetMaxB());
  xc.Initialize(s.basis, BasisSetData::Spherical, 3, s.grid.GetRoots(), s.grid.GetWeights());
  const int n = NumFunctions(s.basis, BasisSetData::Spherical);
  Eigen::MatrixXd D = RandomDensity(n, 5, 2.0, 7), half = 0.5 * D;
  for (const char* name : {"lda", "pbe", "b3lyp", "tpss", "m06", "tpssh"}) {
    XCFunctional r(name, XCFunctional::Unpolarized), u(name, XCFunctional::Polarized);
    Eigen::MatrixXd Vr, Vz, Va, Vb;
    double er = xc.CalcMatrixAndEnergy(r, D, D, Vr, Vz);
    double eu = xc.CalcMatrixAndEnergy(u, half, half, Va, Vb);
    EXPECT_NEAR(er, eu, 1e-9) << name;
    EXPECT_LT(er, -1.0) << name;
    EXPECT_EQ(Vz.rows(), n);
    EXPECT_EQ(Vz.cols(), n);
    EXPECT_EQ(Vz.norm(), 0.0);
    EXPECT_LT((Vr - Va).cwiseAbs().maxCoeff(), 1e-9) << name;
    EXPECT_LT((Va - Vb).cwiseAbs().maxCoeff(), 1e-12) << name;
    EXPECT_LT((Vr - Vr.transpose()).cwiseAbs().maxCoeff(), 1e-12) << name;
  }
}

// The build from density matrices, which takes the functional batch by batch, against the
// build from densities on the whole grid (CalcMatrixAndEnergyCore after CalcRhoSigma and
// CalcLaplTau): the same sums, so they agree to rounding. Cases: LDA, GGA and meta-GGA, each
// unpolarized and polarized.
TEST_F(XCMatrixTest, BatchAndWholeGridFunctionalEvaluationsAgree) {
  System s;
  Water(s, "6-31g*", 1);
  XCMatrix xc(s.basis.GetMaxL(), s.basis.GetMaxB());
  xc.Initialize(s.basis, BasisSetData::Spherical, 3, s.grid.GetRoots(), s.grid.GetWeights());
  const int n = NumFunctions(s.basis, BasisSetData::Spherical);
  Eigen::MatrixXd Da = RandomDensity(n, 5, 1.0, 21), Db = RandomDensity(n, 4, 1.0, 22);
  for (const char* name : {"lda", "pbe", "tpss"}) {
    for (XCFunctional::SpinForm spin : {XCFunctional::Unpolarized, XCFunctional::Polarized}) {
      XCFunctional f(name, spin);
      const bool polarized = spin == XCFunctional::Polarized;
      Eigen::MatrixXd D0 = polarized ? Da : Eigen::MatrixXd(Da + Db);
      Eigen::MatrixXd Va, Vb, Wa, Wb, grad_a, grad_b;
      const double e = xc.CalcMatrixAndEnergy(f, D0, Db, Va, Vb);
      Eigen::VectorXd rho_a, rho_b, lapl_a, lapl_b, tau_a, tau_b;
      xc.CalcRhoSigma(D0, rho_a, grad_a);
      xc.CalcLaplTau(D0, lapl_a, tau_a);
      if (polarized) {
        xc.CalcRhoSigma(Db, rho_b, grad_b);
        xc.CalcLaplTau(Db, lapl_b, tau_b);
      }
      const double w = xc.CalcMatrixAndEnergyCore(f, rho_a, rho_b, grad_a, grad_b, lapl_a,
                                                  lapl_b, tau_a, tau_b, Wa, Wb);
      EXPECT_NEAR(e, w, 1e-12 * std::fabs(w)) << name << " " << spin;
      EXPECT_LT((Va - Wa).cwiseAbs().maxCoeff(), 1e-12) << name << " " << spin;
      EXPECT_LT((Vb - Wb).cwiseAbs().maxCoeff(), 1e-12) << name << " " << spin;
    }
  }
}

// dE/dD(mu,nu) of a symmetric change D(mu,nu) = D(nu,mu) = x is V(mu,nu) + V(nu,mu).
TEST_F(XCMatrixTest, MatricesAreTheDerivativesOfTheEnergy) {
  System s;
  Water(s, "6-31g*", 1);
  for (BasisSetData::AngularType t : {BasisSetData::Spherical, BasisSetData::Cartesian}) {
    XCMatrix xc(s.basis.GetMaxL(), s.basis.GetMaxB());
    xc.Initialize(s.basis, t, 3, s.grid.GetRoots(), s.grid.GetWeights());
    const int n = NumFunctions(s.basis, t);
    Eigen::MatrixXd Da = RandomDensity(n, 5, 1.0, 11), Db = RandomDensity(n, 4, 1.0, 12);
    const int pairs[3][2] = {{0, 0}, {7, 12}, {n - 1, 2}};
    for (const char* name : {"lda", "pbe0", "tpss", "m062x"}) {
      for (XCFunctional::SpinForm spin : {XCFunctional::Unpolarized, XCFunctional::Polarized}) {
        XCFunctional f(name, spin);
        Eigen::MatrixXd Va, Vb, W1, W2;
        Eigen::MatrixXd D0 = spin == XCFunctional::Unpolarized ? Eigen::MatrixXd(Da + Db) : Da;
        xc.CalcMatrixAndEnergy(f, D0, Db, Va, Vb);
        for (const auto& pq : pairs) {
          for (int which = 0; which < (spin == XCFunctional::Polarized ? 2 : 1); ++which) {
            const int p = pq[0], q = pq[1];
            const double h = 1e-4;
            Eigen::MatrixXd A = D0, B = Db;
            Eigen::MatrixXd& X = which == 0 ? A : B;
            const double x0 = X(p, q);
            X(p, q) = X(q, p) = x0 + h;
            double ep = xc.CalcMatrixAndEnergy(f, A, B, W1, W2);
            X(p, q) = X(q, p) = x0 - h;
            double em = xc.CalcMatrixAndEnergy(f, A, B, W1, W2);
            const Eigen::MatrixXd& V = which == 0 ? Va : Vb;
            double analytic = p == q ? V(p, p) : V(p, q) + V(q, p);
            double numeric = (ep - em) / (2.0 * h);
            EXPECT_NEAR(numeric, analytic, 1e-6 * std::max(1.0, std::fabs(analytic)))
                << name << " " << spin << " " << p << "," << q << " " << which;
          }
        }
      }
    }
  }
}

TEST_F(XCMatrixTest, OrbitalFormsUseTheOccupiedOrbitals) {
  Eigen::VectorXd a(4), b(3), c(2), d(1);
  a << 2, 2, 0, 1;
  b << 2, 2, 2;
  c << 0, 1;
  d << 1;
  EXPECT_EQ(XCMatrix::CountOccupied(a), 2);
  EXPECT_EQ(XCMatrix::CountOccupied(b), 3);
  EXPECT_EQ(XCMatrix::CountOccupied(c), 2);
  EXPECT_EQ(XCMatrix::CountOccupied(d), 1);

  System s;
  Water(s, "6-31g*", 1);
  XCMatrix xc(s.basis.GetMaxL(), s.basis.GetMaxB());
  xc.Initialize(s.basis, BasisSetData::Spherical, 3, s.grid.GetRoots(), s.grid.GetWeights());
  const int n = NumFunctions(s.basis, BasisSetData::Spherical);
  Eigen::MatrixXd C = RandomDensity(n, n, 1.0, 5).leftCols(6);
  Eigen::VectorXd occ(6);
  occ << 2, 2, 2, 0, 2, 0;  // the fifth orbital lies after the first step down: ignored
  Eigen::MatrixXd D = 2.0 * C.leftCols(3) * C.leftCols(3).transpose();
  XCFunctional f("tpss", XCFunctional::Unpolarized);
  Eigen::MatrixXd V1, V2, W1, W2;
  double e1 = xc.CalcMatrixAndEnergy(f, C, C, occ, occ, V1, W1);
  double e2 = xc.CalcMatrixAndEnergy(f, D, D, V2, W2);
  EXPECT_NEAR(e1, e2, 1e-10);
  EXPECT_LT((V1 - V2).cwiseAbs().maxCoeff(), 1e-10);
  Eigen::VectorXd rho1, rho2, lapl, tau1, tau2;
  Eigen::MatrixXd g1, g2;
  xc.CalcRhoSigma(C, occ, rho1, g1);
  xc.CalcRhoSigma(D, rho2, g2);
  EXPECT_LT((rho1 - rho2).cwiseAbs().maxCoeff(), 1e-12);
  xc.CalcLaplTau(C, occ, lapl, tau1);
  xc.CalcLaplTau(D, lapl, tau2);
  EXPECT_LT((tau1 - tau2).cwiseAbs().maxCoeff(), 1e-12);
  EXPECT_EQ(lapl.size(), xc.NumPoints);
  EXPECT_EQ(lapl.norm(), 0.0);
  EXPECT_GT(tau2.minCoeff(), -1e-15);
}

// With the grid held in place, the derivative with respect to the basis-function centres is
// the exact derivative of the energy: finite differences of the energy with moved atoms.
TEST_F(XCMatrixTest, BasisCentreDerivativeEqualsFiniteDifferences) {
  const double a = 1.88972612546;
  const std::vector<Vec3D> coords = {Vec3D(0, 0, 0), Vec3D(0.1, 0.757 * a, 0.587 * a),
                                     Vec3D(0, -0.757 * a, 0.587 * a)};
  BeckeIntegrator grid;
  grid.Initialize(1, coords, {8, 1, 1});
  auto build = [&](const std::vector<Vec3D>& at, XCMatrix& xc) {
    BasisSetData basis;
    basis.Build({"O", "H", "H"}, at, {BasisDir() + "6-31g*"});
    xc.Initialize(basis, BasisSetData::Spherical, 3, grid.GetRoots(), grid.GetWeights());
    return basis.GetNumContractedSphGTOs();
  };
  BasisSetData basis;
  basis.Build({"O", "H", "H"}, coords, {BasisDir() + "6-31g*"});
  XCMatrix xc(basis.GetMaxL(), basis.GetMaxB());
  const int n = build(coords, xc);
  Eigen::MatrixXd Da = RandomDensity(n, 5, 1.0, 21), Db = RandomDensity(n, 4, 1.0, 22);
  const std::pair<const char*, XCFunctional::SpinForm> cases[] = {
      {"lda", XCFunctional::Unpolarized},
      {"b3lyp", XCFunctional::Polarized},
      {"tpss", XCFunctional::Unpolarized},
      {"tpss", XCFunctional::Polarized}};
  for (const auto& fc : cases) {
    {
      const char* name = fc.first;
      const XCFunctional::SpinForm spin = fc.second;
      XCFunctional f(name, spin);
      Eigen::MatrixXd D0 = spin == XCFunctional::Unpolarized ? Eigen::MatrixXd(Da + Db) : Da;
      std::vector<Vec3D> g;
      xc.CalcBasisCentreDeriv(f, D0, Db, g);
      for (int atom : {0, 1}) {
        for (int dir = 0; dir < 3; ++dir) {
          // Four-point central differences: the tight core functions make the energy change
          // fast with the nuclear positions.
          const double h = 1e-4;
          const double steps[4] = {2.0, 1.0, -1.0, -2.0};
          double e[4];
          for (int sgn = 0; sgn < 4; ++sgn) {
            std::vector<Vec3D> moved = coords;
            double* c = dir == 0 ? &moved[atom].x : (dir == 1 ? &moved[atom].y : &moved[atom].z);
            *c += steps[sgn] * h;
            XCMatrix other(basis.GetMaxL(), basis.GetMaxB());
            build(moved, other);
            Eigen::MatrixXd Va, Vb;
            e[sgn] = other.CalcMatrixAndEnergy(f, D0, Db, Va, Vb);
          }
          double analytic = dir == 0 ? g[atom].x : (dir == 1 ? g[atom].y : g[atom].z);
          EXPECT_NEAR(analytic, (-e[0] + 8.0 * e[1] - 8.0 * e[2] + e[3]) / (12.0 * h), 1e-7)
              << name << " " << spin << " " << atom << " " << dir;
        }
      }
      // The shifted gradient sums to zero and is overwritten, not added to.
      std::vector<Vec3D> shifted(3, Vec3D(5, 5, 5));
      xc.CalcEnergyFirstDeriv(f, D0, Db, shifted.data());
      xc.CalcEnergyFirstDeriv(f, D0, Db, shifted.data());
      double sx = 0, sy = 0, sz = 0;
      for (const Vec3D& v : shifted) {
        sx += v.x;
        sy += v.y;
        sz += v.z;
      }
      EXPECT_NEAR(sx, 0.0, 1e-12);
      EXPECT_NEAR(sy, 0.0, 1e-12);
      EXPECT_NEAR(sz, 0.0, 1e-12);
      EXPECT_NEAR(shifted[1].y - shifted[2].y, g[1].y - g[2].y, 1e-12);
    }
  }
}

TEST_F(XCMatrixTest, GradientOfOneAtomIsZero) {
  System s;
  s.coords = {Vec3D(0.2, 0.1, 0.0)};
  s.z = {8};
  s.basis.Build({"O"}, s.coords, {BasisDir() + "6-31g*"});
  s.grid.Initialize(1, s.coords, s.z);
  XCMatrix xc(s.basis.GetMaxL(), s.basis.GetMaxB());
  xc.Initialize(s.basis, BasisSetData::Spherical, 1, s.grid.GetRoots(), s.grid.GetWeights());
  const int n = NumFunctions(s.basis, BasisSetData::Spherical);
  Eigen::MatrixXd D = RandomDensity(n, 4, 2.0, 3);
  XCFunctional f("pbe", XCFunctional::Unpolarized);
  Vec3D g(1, 1, 1);
  xc.CalcEnergyFirstDeriv(f, D, D, &g);
  EXPECT_EQ(g.x, 0.0);
  EXPECT_EQ(g.y, 0.0);
  EXPECT_EQ(g.z, 0.0);
}

// A density matrix from a test-data file ('#' lines are comments).
Eigen::MatrixXd ReadDensity(const std::string& name, int n) {
  std::ifstream in(std::string(TARNU_TEST_DATA_DIR) + "/" + name);
  std::string line;
  Eigen::MatrixXd D(n, n);
  int k = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    double v;
    while (words >> v && k < n * n) {
      D(k / n, k % n) = v;
      ++k;
    }
  }
  EXPECT_EQ(k, n * n) << name;
  return D;
}

// Converged densities of another program (same libxc) integrated on our grids: the energies
// differ from that program's converged-grid values by our grid error only, and the grid
// integrates the density to the electron count.
TEST_F(XCMatrixTest, ConvergedDensitiesReproduceReferenceEnergies) {
  struct Case {
    const char* file;
    const char* functional;
    const char* basis;
    int grid;
    double exc;        // converged-grid exchange-correlation energy of the density
    double tolerance;  // our grid's error
  };
  const Case cases[] = {
      {"water-b3lyp-631gs.dens", "b3lyp", "6-31g*", 1, -7.563329541243851, 1e-5},
      {"water-pbe-631g.dens", "pbe", "6-31g", 1, -9.268886653280934, 2e-5},
      {"water-tpss-631g.dens", "tpss", "6-31g", 1, -9.363662165492084, 2e-5},
      // SG-3 misses this one by 3.5e-5 and SG-1 by 7.5e-5: the bound catches an SG-3 that has
      // fallen to SG-1's accuracy for the M06 family.
      {"water-m062x-631g.dens", "m062x", "6-31g", 3, -4.484468412877036, 5e-5}};
  for (const Case& c : cases) {
    System s;
    Water(s, c.basis, c.grid);
    XCMatrix xc(s.basis.GetMaxL(), s.basis.GetMaxB());
    xc.Initialize(s.basis, BasisSetData::Cartesian, 3, s.grid.GetRoots(), s.grid.GetWeights());
    const int n = NumFunctions(s.basis, BasisSetData::Cartesian);
    Eigen::MatrixXd D = ReadDensity(c.file, n);
    // Our Cartesian functions are each normalised; the file's d_xy, d_xz and d_yz carry the
    // norm of d_xx, 1/sqrt(3) of ours.
    Eigen::VectorXd scale = Eigen::VectorXd::Ones(n);
    if (n == 19)
      for (int mu : {10, 11, 13}) scale(mu) = 1.0 / std::sqrt(3.0);
    D = scale.asDiagonal() * D * scale.asDiagonal();
    XCFunctional f(c.functional, XCFunctional::Unpolarized);
    Eigen::MatrixXd Va, Vb;
    EXPECT_NEAR(xc.CalcMatrixAndEnergy(f, D, D, Va, Vb), c.exc, c.tolerance) << c.file;
    Eigen::VectorXd rho;
    Eigen::MatrixXd grad;
    xc.CalcRhoSigma(D, rho, grad);
    EXPECT_NEAR(xc.Weights.dot(rho), 10.0, c.grid == 1 ? 3e-5 : 3e-4) << c.file;
  }
  // Spherical functions: the file runs m = 0, +1, -1, ... within a shell, ours m = +l ... -l.
  {
    System s;
    Water(s, "def2-svp", 1);
    XCMatrix xc(s.basis.GetMaxL(), s.basis.GetMaxB());
    xc.Initialize(s.basis, BasisSetData::Spherical, 3, s.grid.GetRoots(), s.grid.GetWeights());
    const int n = NumFunctions(s.basis, BasisSetData::Spherical);
    Eigen::MatrixXd P = ReadDensity("water-pbe-def2svp.dens", n);
    std::vector<int> from(n);
    const auto& shells = s.basis.GetContractedGaussianShells();
    for (size_t i = 0; i < shells.size(); ++i) {
      const std::vector<int>& t = s.basis.GetOneShellIndexTable(i, BasisSetData::Spherical);
      const int l = shells[i].GetL();
      for (int k = 0; k <= 2 * l; ++k) {
        const int m = l - k;
        from[t[k]] = t[0] + (m == 0 ? 0 : (m > 0 ? 2 * m - 1 : -2 * m));
      }
    }
    Eigen::MatrixXd D(n, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) D(i, j) = P(from[i], from[j]);
    XCFunctional f("pbe", XCFunctional::Unpolarized);
    Eigen::MatrixXd Va, Vb;
    EXPECT_NEAR(xc.CalcMatrixAndEnergy(f, D, D, Va, Vb), -9.26814058761955, 1e-5);
    Eigen::VectorXd rho;
    Eigen::MatrixXd grad;
    xc.CalcRhoSigma(D, rho, grad);
    EXPECT_NEAR(xc.Weights.dot(rho), 10.0, 3e-5);
  }
  // The unrestricted NH2 radical.
  System s;
  const double a = 1.88972612546;
  s.coords = {Vec3D(0, 0, 0), Vec3D(0, 0.8 * a, 0.6 * a), Vec3D(0, -0.8 * a, 0.6 * a)};
  s.basis.Build({"N", "H", "H"}, s.coords, {BasisDir() + "6-31g"});
  s.grid.Initialize(1, s.coords, {7, 1, 1});
  XCMatrix xc(s.basis.GetMaxL(), s.basis.GetMaxB());
  xc.Initialize(s.basis, BasisSetData::Cartesian, 3, s.grid.GetRoots(), s.grid.GetWeights());
  const int n = NumFunctions(s.basis, BasisSetData::Cartesian);
  Eigen::MatrixXd Da = ReadDensity("nh2-ub3lyp-631g-alpha.dens", n);
  Eigen::MatrixXd Db = ReadDensity("nh2-ub3lyp-631g-beta.dens", n);
  XCFunctional f("b3lyp", XCFunctional::Polarized);
  Eigen::MatrixXd Va, Vb;
  EXPECT_NEAR(xc.CalcMatrixAndEnergy(f, Da, Db, Va, Vb), -6.167739193240755, 2e-5);
  Eigen::VectorXd ra, rb;
  Eigen::MatrixXd ga, gb;
  xc.CalcRhoSigma(Da, ra, ga);
  xc.CalcRhoSigma(Db, rb, gb);
  EXPECT_NEAR(xc.Weights.dot(ra), 5.0, 3e-5);
  EXPECT_NEAR(xc.Weights.dot(rb), 4.0, 3e-5);
}

}  // namespace
}  // namespace vexalo
