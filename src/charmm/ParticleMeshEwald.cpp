// Smooth particle-mesh Ewald: set-up, B-spline moduli, reciprocal kernel, charge spreading and
// the reciprocal energy and gradient.
#include "charmm/ParticleMeshEwald.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>

#include "system/ComputationalResource.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

void AtomicAdd(double& target, double value) {
#pragma omp atomic
  target += value;
}

}  // namespace

ParticleMeshEwald::~ParticleMeshEwald() {
  if (plans_made) {
    fftw_destroy_plan(backward_plan);
    fftw_destroy_plan(forward_plan);
  }
  if (work1) fftw_free(work1);
  if (work2) fftw_free(work2);
  if (work3) fftw_free(work3);
  if (work4) fftw_free(work4);
}

void ParticleMeshEwald::Initialize(double rcutoff, const int* K, const double* box,
                                   const std::vector<double>& q) {
  num_threads = ComputationalResource::GetNumOpenMPThreads();
  CalcBeta(rcutoff);
  K1 = K[0];
  K2 = K[1];
  K3 = K[2];
  // FFTW counts grid points in int; beyond that (or beyond the memory) the grids cannot exist.
  const long long points = static_cast<long long>(K1) * K2 * K3;
  if (points > (1LL << 30))
    RunStatus::ErrorTerminate("The PME grid of %d x %d x %d points is too large. (in %s at line %d, %s)",
                              K1, K2, K3, VEXALO_WHERE);
  total = static_cast<int>(points);
  Lx = box[0];
  Ly = box[1];
  Lz = box[2];
  charges = q;
  num_atoms = static_cast<int>(q.size());
  CalcSelfEnergy();
  BuildGrids();
  CalcBs();
  CalcCs();
  InitialFFTW3();
}

void ParticleMeshEwald::CalcBeta(double rc) {
  if (rc < 8.0)
    RunStatus::ErrorTerminate(
        "The cutoff radius of PME is %.3f, but it should be greater than %.3f. (in %s at line %d, %s)",
        rc, 8.0, VEXALO_WHERE);
  double lo = 0.0, hi = 1.0;
  for (int it = 0; it < 200; ++it) {
    beta = 0.5 * (lo + hi);
    double f = std::erfc(beta * rc) / rc;
    if (std::fabs(f - 1e-5) < 1e-10) break;
    if (f >= 1e-5)
      lo = beta;
    else
      hi = beta;
  }
}

void ParticleMeshEwald::CalcSelfEnergy() {
  double sum = 0.0;
#pragma omp parallel for schedule(static) reduction(+ : sum) num_threads(num_threads)
  for (int i = 0; i < num_atoms; ++i) sum += charges[i] * charges[i];
  self_energy = -0.5641895835477563 * beta * sum;
}

void ParticleMeshEwald::SetBoxVectors() {
  volume = Lx * Ly * Lz;
  a_star = Vec3D(1.0 / Lx, 0.0, 0.0);
  b_star = Vec3D(0.0, 1.0 / Ly, 0.0);
  c_star = Vec3D(0.0, 0.0, 1.0 / Lz);
  grid_scale = Vec3D(K1 / Lx, K2 / Ly, K3 / Lz);
}

void ParticleMeshEwald::SetBox(const double* box) {
  if (box[0] == Lx && box[1] == Ly && box[2] == Lz) return;
  Lx = box[0];
  Ly = box[1];
  Lz = box[2];
  SetBoxVectors();
  CalcCs();
}

void ParticleMeshEwald::BuildGrids() {
  SetBoxVectors();
  Q.assign(total, 0.0);
  spline_w.assign(static_cast<size_t>(num_atoms) * 12, 0.0);
  spline_dw.assign(static_cast<size_t>(num_atoms) * 12, 0.0);
  spline_index.assign(static_cast<size_t>(num_atoms) * 12, 0);
  thread_Q.assign(num_threads, std::vector<double>(total, 0.0));
}

double ParticleMeshEwald::M(int n, double x) {
  if (n < 2) return -1.0;
  if (n == 2) return (x >= 0.0 && x <= 2.0) ? 1.0 - std::fabs(x - 1.0) : 0.0;
  return (x * M(n - 1, x) + (n - x) * M(n - 1, x - 1.0)) / (n - 1);
}

double ParticleMeshEwald::M4(double x, double& dM) {
  if (x <= 0.0 || x >= 4.0) {
    dM = 0.0;
    return 0.0;
  }
  auto m2 = [](double y) { return (y >= 0.0 && y <= 2.0) ? 1.0 - std::fabs(y - 1.0) : 0.0; };
  auto m3 = [&](double y) { return 0.5 * (y * m2(y) + (3.0 - y) * m2(y - 1.0)); };
  double a = m3(x), b = m3(x - 1.0);
  dM = a - b;
  return (x * a + (4.0 - x) * b) / 3.0;
}

double ParticleMeshEwald::Calcb2(int m, int K, int n) {
  std::complex<double> sum(0.0, 0.0);
  for (int k = 0; k <= n - 2; ++k) {
    double arg = 2.0 * M_PI * m * k / K;
    sum += M(n, k + 1.0) * std::complex<double>(std::cos(arg), std::sin(arg));
  }
  return 1.0 / std::norm(sum);
}

void ParticleMeshEwald::CalcBs() {
  std::vector<double> b1(K1), b2(K2), b3(K3);
  const double w[3] = {1.0 / 6.0, 2.0 / 3.0, 1.0 / 6.0};
  auto modulus = [&](int m, int K) {
    std::complex<double> sum(0.0, 0.0);
    for (int k = 0; k < 3; ++k) {
      double arg = 2.0 * M_PI * m * k / K;
      sum += w[k] * std::complex<double>(std::cos(arg), std::sin(arg));
    }
    return 1.0 / std::norm(sum);
  };
#pragma omp parallel for schedule(static) num_threads(num_threads)
  for (int m = 0; m < K1; ++m) b1[m] = modulus(m, K1);
#pragma omp parallel for schedule(static) num_threads(num_threads)
  for (int m = 0; m < K2; ++m) b2[m] = modulus(m, K2);
#pragma omp parallel for schedule(static) num_threads(num_threads)
  for (int m = 0; m < K3; ++m) b3[m] = modulus(m, K3);
  B.assign(total, 0.0);
#pragma omp parallel for schedule(static) num_threads(num_threads)
  for (int m1 = 0; m1 < K1; ++m1)
    for (int m2 = 0; m2 < K2; ++m2)
      for (int m3 = 0; m3 < K3; ++m3) B[(m1 * K2 + m2) * K3 + m3] = b1[m1] * b2[m2] * b3[m3];
}

void ParticleMeshEwald::CalcCs() {
  C.assign(total, 0.0);
  const double factor = M_PI * M_PI / (beta * beta);
#pragma omp parallel for schedule(static) num_threads(num_threads)
  for (int k1 = 0; k1 < K1; ++k1)
    for (int k2 = 0; k2 < K2; ++k2)
      for (int k3 = 0; k3 < K3; ++k3) {
        if (k1 == 0 && k2 == 0 && k3 == 0) continue;
        int m1 = k1 <= K1 / 2 ? k1 : k1 - K1;
        int m2 = k2 <= K2 / 2 ? k2 : k2 - K2;
        int m3 = k3 <= K3 / 2 ? k3 : k3 - K3;
        double mx = m1 * a_star.x + m2 * b_star.x + m3 * c_star.x;
        double my = m1 * a_star.y + m2 * b_star.y + m3 * c_star.y;
        double mz = m1 * a_star.z + m2 * b_star.z + m3 * c_star.z;
        double m2sum = mx * mx + my * my + mz * mz;
        C[(k1 * K2 + k2) * K3 + k3] = std::exp(-factor * m2sum) / (M_PI * volume * m2sum);
      }
}

void ParticleMeshEwald::InitialFFTW3() {
  // Planning is not thread-safe in FFTW; force fields may be set up from several threads.
  static std::mutex planner;
  std::lock_guard<std::mutex> lock(planner);
  static bool threads_ready = false;
  if (!threads_ready) {
    fftw_init_threads();
    threads_ready = true;
  }
  work1 = fftw_alloc_complex(total);
  work2 = fftw_alloc_complex(total);
  work3 = fftw_alloc_complex(total);
  work4 = fftw_alloc_complex(total);
  if (!work1 || !work2 || !work3 || !work4)
    RunStatus::ErrorTerminate("Cannot allocate the PME grids of %d x %d x %d points. (in %s at line %d, %s)",
                              K1, K2, K3, VEXALO_WHERE);
  fftw_plan_with_nthreads(num_threads);
  backward_plan = fftw_plan_dft_3d(K1, K2, K3, work1, work2, FFTW_BACKWARD, FFTW_MEASURE);
  forward_plan = fftw_plan_dft_3d(K1, K2, K3, work3, work4, FFTW_FORWARD, FFTW_MEASURE);
  if (!backward_plan || !forward_plan)
    RunStatus::ErrorTerminate("Cannot plan the PME transforms of %d x %d x %d points. (in %s at line %d, %s)",
                              K1, K2, K3, VEXALO_WHERE);
  plans_made = true;
}

void ParticleMeshEwald::CalcQs(const Vec3D* coords) {
  // Each thread clears and fills its own grid, and Q adds the grids of this call's team only:
  // a call on a smaller team (from inside an outer parallel region) leaves the grids of the
  // other threads, with the charges of an earlier call, out.
#pragma omp parallel num_threads(num_threads)
  {
    const int team = omp_get_num_threads();
    std::vector<double>& grid = thread_Q[omp_get_thread_num()];
    std::fill(grid.begin(), grid.end(), 0.0);
#pragma omp for schedule(static)
    for (int i = 0; i < num_atoms; ++i) {
      const double q = charges[i];
      const double u[3] = {K1 * (coords[i].x * a_star.x + coords[i].y * a_star.y + coords[i].z * a_star.z),
                           K2 * (coords[i].x * b_star.x + coords[i].y * b_star.y + coords[i].z * b_star.z),
                           K3 * (coords[i].x * c_star.x + coords[i].y * c_star.y + coords[i].z * c_star.z)};
      const int Ks[3] = {K1, K2, K3};
      double* W = spline_w.data() + static_cast<size_t>(i) * 12;
      double* dW = spline_dw.data() + static_cast<size_t>(i) * 12;
      int* idx = spline_index.data() + static_cast<size_t>(i) * 12;
      for (int d = 0; d < 3; ++d) {
        double c = std::ceil(u[d]);
        for (int j = 0; j < 4; ++j) {
          double k = c - 4.0 + j;
          W[4 * d + j] = M4(u[d] - k, dW[4 * d + j]);
          long kk = static_cast<long>(k);
          long r = kk % Ks[d];
          if (r < 0) r += Ks[d];
          idx[4 * d + j] = static_cast<int>(r);
        }
      }
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
          const double qab = q * W[a] * W[4 + b];
          const int row = (idx[a] * K2 + idx[4 + b]) * K3;
          for (int c = 0; c < 4; ++c) grid[row + idx[8 + c]] += qab * W[8 + c];
        }
    }
    // Q = the thread grids added one after another, point by point.
#pragma omp for schedule(static)
    for (int k = 0; k < total; ++k) {
      double sum = 0.0;
      for (int t = 0; t < team; ++t) sum += thread_Q[t][k];
      Q[k] = sum;
      work1[k][0] = sum;
      work1[k][1] = 0.0;
    }
  }
}

double ParticleMeshEwald::CalcEwaldLongEnergyGrad(const Vec3D* coords, Vec3D* grad,
                                                  bool energies) {
  CalcQs(coords);
  fftw_execute(backward_plan);
  CalcVirial(energies);
  fftw_execute(forward_plan);
  double S = 0.0;
#pragma omp parallel num_threads(num_threads)
  {
    if (energies) {
      double local = 0.0;
#pragma omp for schedule(static) nowait
      for (int k = 0; k < total; ++k) local += Q[k] * work4[k][0];
      AtomicAdd(S, local);
    }
    // The gradient of atom i: the potential on its 64 grid points times the derivatives of
    // its charge's weights there, q (K/L) M4' M4 M4 and the like, formed per point.
#pragma omp for schedule(static)
    for (int i = 0; i < num_atoms; ++i) {
      const double q = charges[i];
      const double* W = spline_w.data() + static_cast<size_t>(i) * 12;
      const double* dW = spline_dw.data() + static_cast<size_t>(i) * 12;
      const int* idx = spline_index.data() + static_cast<size_t>(i) * 12;
      const double qx = q * grid_scale.x, qy = q * grid_scale.y, qz = q * grid_scale.z;
      double gx = 0.0, gy = 0.0, gz = 0.0;
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
          const double px = qx * dW[a] * W[4 + b], py = qy * W[a] * dW[4 + b],
                       pz = qz * W[a] * W[4 + b];
          const int row = (idx[a] * K2 + idx[4 + b]) * K3;
          for (int c = 0; c < 4; ++c) {
            const double v = work4[row + idx[8 + c]][0];
            gx += v * (px * W[8 + c]);
            gy += v * (py * W[8 + c]);
            gz += v * (pz * dW[8 + c]);
          }
        }
      grad[i].x += gx;
      grad[i].y += gy;
      grad[i].z += gz;
    }
  }
  return energies ? 0.5 * S + self_energy : 0.0;
}

// The reciprocal energy is E = 1/2 sum over m of B C |S(m)|^2, S the transformed charge grid
// (work array 2). Under a strain of the box the fractional coordinates, and so S and B, stay;
// only the reciprocal vector m and the volume in C change, which gives per wave vector
// W_ab = E_m (delta_ab - 2 (1 + pi^2 |m|^2 / beta^2) m_a m_b / |m|^2).
void ParticleMeshEwald::CalcVirial(bool energies) {
  // In the same pass: work3 = B C S(m), the transformed potential before the forward transform;
  // without `energies`, that alone and a zero virial.
  double w[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  const double factor = M_PI * M_PI / (beta * beta);
#pragma omp parallel num_threads(num_threads)
  {
    if (!energies) {
#pragma omp for schedule(static) nowait
      for (int k = 0; k < total; ++k) {
        const double f = B[k] * C[k];
        work3[k][0] = f * work2[k][0];
        work3[k][1] = f * work2[k][1];
      }
    } else {
      double local[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
#pragma omp for schedule(static) nowait
      for (int k1 = 0; k1 < K1; ++k1)
        for (int k2 = 0; k2 < K2; ++k2)
          for (int k3 = 0; k3 < K3; ++k3) {
            const int k = (k1 * K2 + k2) * K3 + k3;
            const double f = B[k] * C[k];
            work3[k][0] = f * work2[k][0];
            work3[k][1] = f * work2[k][1];
            if (k1 == 0 && k2 == 0 && k3 == 0) continue;
            const double s2 = work2[k][0] * work2[k][0] + work2[k][1] * work2[k][1];
            const double e = 0.5 * B[k] * C[k] * s2;
            const double mx = (k1 <= K1 / 2 ? k1 : k1 - K1) * a_star.x;
            const double my = (k2 <= K2 / 2 ? k2 : k2 - K2) * b_star.y;
            const double mz = (k3 <= K3 / 2 ? k3 : k3 - K3) * c_star.z;
            const double m2 = mx * mx + my * my + mz * mz;
            const double g = 2.0 * e * (1.0 + factor * m2) / m2;
            local[0] += e - g * mx * mx;
            local[1] -= g * mx * my;
            local[2] -= g * mx * mz;
            local[3] += e - g * my * my;
            local[4] -= g * my * mz;
            local[5] += e - g * mz * mz;
          }
      for (int a = 0; a < 6; ++a) AtomicAdd(w[a], local[a]);
    }
  }
  const int full[9] = {0, 1, 2, 1, 3, 4, 2, 4, 5};
  for (int a = 0; a < 9; ++a) virial[a] = w[full[a]];
}

void ParticleMeshEwald::Update(const std::vector<double>& q) {
  num_threads = ComputationalResource::GetNumOpenMPThreads();
  charges = q;
  num_atoms = static_cast<int>(q.size());
  CalcSelfEnergy();
  Q.assign(total, 0.0);
  spline_w.assign(static_cast<size_t>(num_atoms) * 12, 0.0);
  spline_dw.assign(static_cast<size_t>(num_atoms) * 12, 0.0);
  spline_index.assign(static_cast<size_t>(num_atoms) * 12, 0);
  thread_Q.assign(num_threads, std::vector<double>(total, 0.0));
}

}  // namespace vexalo
