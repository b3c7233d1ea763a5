// Particle-mesh Ewald on meshes of every shape: even and odd edges, fewer x planes than threads
// and fewer than the four points of a spline. The energy agrees with the same mesh sum formed
// directly (the charges spread with B-splines from their recursion, a discrete Fourier sum per
// axis, every wave vector of the mesh), the gradient with central differences of the energy,
// the virial with finite differences of the box.
#include <omp.h>

#include <cmath>
#include <complex>

#include "CharmmTestSupport.h"

using namespace vexalo;

namespace {

// Cardinal B-spline of order n by its recursion.
double Spline(int n, double x) {
  if (n == 2) return (x >= 0.0 && x <= 2.0) ? 1.0 - std::fabs(x - 1.0) : 0.0;
  return (x * Spline(n - 1, x) + (n - x) * Spline(n - 1, x - 1.0)) / (n - 1);
}

int Wrap(long k, int K) {
  long r = k % K;
  return static_cast<int>(r < 0 ? r + K : r);
}

// E = 1/2 sum over m != 0 of exp(-pi^2 m^2 / beta^2) / (pi V m^2) B(m) |F(Q)(m)|^2 plus the self
// energy, with Q the charges spread over the mesh point by point and F summed axis by axis.
double MeshSum(const int* K, const double* L, double beta, const std::vector<double>& q,
               const std::vector<Vec3D>& x) {
  using C = std::complex<double>;
  const int K1 = K[0], K2 = K[1], K3 = K[2];
  std::vector<C> F(static_cast<size_t>(K1) * K2 * K3, C(0.0, 0.0));
  auto at = [&](int a, int b, int c) -> C& { return F[(static_cast<size_t>(a) * K2 + b) * K3 + c]; };
  for (size_t i = 0; i < q.size(); ++i) {
    const double u[3] = {K1 * x[i].x / L[0], K2 * x[i].y / L[1], K3 * x[i].z / L[2]};
    // Every mesh point k within the spline's support: M4(u - k) over k = floor(u) - 3 ... floor(u).
    for (long a = static_cast<long>(std::floor(u[0])) - 3; a <= std::floor(u[0]); ++a)
      for (long b = static_cast<long>(std::floor(u[1])) - 3; b <= std::floor(u[1]); ++b)
        for (long c = static_cast<long>(std::floor(u[2])) - 3; c <= std::floor(u[2]); ++c)
          at(Wrap(a, K1), Wrap(b, K2), Wrap(c, K3)) +=
              q[i] * Spline(4, u[0] - a) * Spline(4, u[1] - b) * Spline(4, u[2] - c);
  }
  // The discrete Fourier sum along each axis in turn.
  auto transform = [&](int axis) {
    const int n = K[axis];
    std::vector<C> line(n), out(n);
    const int strides[3] = {K2 * K3, K3, 1};
    for (size_t start = 0; start < F.size(); ++start) {
      const int coordinate = static_cast<int>(start / strides[axis]) % n;
      if (coordinate != 0) continue;
      for (int k = 0; k < n; ++k) line[k] = F[start + static_cast<size_t>(k) * strides[axis]];
      for (int m = 0; m < n; ++m) {
        out[m] = C(0.0, 0.0);
        for (int k = 0; k < n; ++k) out[m] += line[k] * std::polar(1.0, 2.0 * M_PI * m * k / n);
      }
      for (int m = 0; m < n; ++m) F[start + static_cast<size_t>(m) * strides[axis]] = out[m];
    }
  };
  for (int axis = 0; axis < 3; ++axis) transform(axis);
  auto modulus = [](int m, int n) {
    C b(0.0, 0.0);
    for (int k = 0; k <= 2; ++k) b += Spline(4, k + 1.0) * std::polar(1.0, 2.0 * M_PI * m * k / n);
    return 1.0 / std::norm(b);
  };
  const double V = L[0] * L[1] * L[2];
  double E = 0.0;
  for (int a = 0; a < K1; ++a)
    for (int b = 0; b < K2; ++b)
      for (int c = 0; c < K3; ++c) {
        if (a == 0 && b == 0 && c == 0) continue;
        const double mx = (a <= K1 / 2 ? a : a - K1) / L[0], my = (b <= K2 / 2 ? b : b - K2) / L[1],
                     mz = (c <= K3 / 2 ? c : c - K3) / L[2];
        const double m2 = mx * mx + my * my + mz * mz;
        E += 0.5 * std::exp(-M_PI * M_PI * m2 / (beta * beta)) / (M_PI * V * m2) * modulus(a, K1) *
             modulus(b, K2) * modulus(c, K3) * std::norm(at(a, b, c));
      }
  for (double qi : q) E -= beta / std::sqrt(M_PI) * qi * qi;
  return E;
}

struct Shape {
  const char* name;
  int K[3];
};

class MeshShapes : public ::testing::TestWithParam<Shape> {};

const Shape kShapes[] = {
    {"EvenCube", {12, 12, 12}},
    {"OddEdgeAlongZ", {12, 10, 9}},
    {"AllEdgesOdd", {9, 11, 7}},
    {"FewerXPlanesThanThreads", {5, 12, 10}},
    {"FewerPlanesThanSplinePoints", {3, 8, 6}},
};

// A neutral set of charges, some outside the box (their images count).
const std::vector<double> kCharges = {0.9, -0.4, -0.5, 1.2, -0.7, -0.3, 0.6, -0.8};
const std::vector<Vec3D> kAtoms = {Vec3D(1.2, 3.4, 5.1),    Vec3D(2.1, 3.9, 4.3),
                                   Vec3D(7.7, 12.2, 0.4),   Vec3D(13.5, -2.5, 9.9),
                                   Vec3D(19.2, 17.1, 15.6), Vec3D(4.0, 9.0, 13.0),
                                   Vec3D(-3.3, 20.5, 8.8),  Vec3D(10.0, 6.0, 2.0)};

}  // namespace

TEST_P(MeshShapes, AgreesWithTheDirectMeshSum) {
  const Shape& shape = GetParam();
  const double L[3] = {20.0, 18.0, 16.0};
  // Eight threads give the mesh eight shares, more than some meshes have x planes.
  omp_set_num_threads(8);
  ParticleMeshEwald pme;
  pme.Initialize(8.0, shape.K, L, kCharges);
  omp_set_num_threads(4);
  std::vector<Vec3D> g(kAtoms.size());
  const double E = pme.CalcEwaldLongEnergyGrad(kAtoms.data(), g.data());
  const double reference = MeshSum(shape.K, L, pme.GetBeta(), kCharges, kAtoms);
  EXPECT_NEAR(E, reference, 1e-11 * std::fabs(reference));

  // Gradient: central differences of the energy.
  const double h = 1e-5;
  double worst = 0.0, scale = 0.0;
  std::vector<Vec3D> x = kAtoms, scratch(kAtoms.size());
  for (size_t i = 0; i < x.size(); ++i)
    for (double Vec3D::*c : {&Vec3D::x, &Vec3D::y, &Vec3D::z}) {
      const double keep = x[i].*c;
      x[i].*c = keep + h;
      const double ep = pme.CalcEwaldLongEnergyGrad(x.data(), scratch.data());
      x[i].*c = keep - h;
      const double em = pme.CalcEwaldLongEnergyGrad(x.data(), scratch.data());
      x[i].*c = keep;
      worst = std::max(worst, std::fabs((ep - em) / (2.0 * h) - g[i].*c));
      scale = std::max(scale, std::fabs(g[i].*c));
    }
  EXPECT_LT(worst, 1e-7 * scale);

  // Virial diagonal: W_aa = -L_a dE/dL_a with the fractional coordinates held.
  pme.CalcEwaldLongEnergyGrad(kAtoms.data(), scratch.data());
  double w[9];
  std::copy(pme.virial, pme.virial + 9, w);
  for (int a = 0; a < 3; ++a) {
    double E2[2];
    for (int side = 0; side < 2; ++side) {
      const double f = side == 0 ? 1.0 + 1e-6 : 1.0 - 1e-6;
      double box[3] = {L[0], L[1], L[2]};
      box[a] *= f;
      std::vector<Vec3D> y = kAtoms;
      for (Vec3D& p : y) (a == 0 ? p.x : a == 1 ? p.y : p.z) *= f;
      pme.SetBox(box);
      E2[side] = pme.CalcEwaldLongEnergyGrad(y.data(), scratch.data());
    }
    pme.SetBox(L);
    const double dE = (E2[0] - E2[1]) / 2e-6;
    EXPECT_NEAR(w[4 * a], -dE, 1e-6 * std::fabs(E)) << "axis " << a;
  }
  // The gradient-alone call leaves energy and virial out and the gradient as it was.
  std::vector<Vec3D> alone(kAtoms.size());
  EXPECT_EQ(pme.CalcEwaldLongEnergyGrad(kAtoms.data(), alone.data(), false), 0.0);
  EXPECT_EQ(pme.virial[0], 0.0);
  for (size_t i = 0; i < g.size(); ++i) EXPECT_NEAR(alone[i].y, g[i].y, 1e-12 * scale);
}

INSTANTIATE_TEST_SUITE_P(Grids, MeshShapes, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& i) { return i.param.name; });
