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

// Energy and the six virial sums of one share.
constexpr int ShareSumCount = 7;

// The shares a thread of the calling team takes: a run of neighbouring ones, [s0, s1), one
// each on a team of as many threads as shares, all of them on a team of one.
void ThreadBlock(int shares, int& s0, int& s1) {
  const int team = omp_get_num_threads(), me = omp_get_thread_num();
  s0 = static_cast<int>(static_cast<long long>(me) * shares / team);
  s1 = static_cast<int>(static_cast<long long>(me + 1) * shares / team);
}

}  // namespace

ParticleMeshEwald::~ParticleMeshEwald() {
  for (auto* plans : {&plane_forward, &plane_backward, &column_forward, &column_backward})
    for (fftw_plan p : *plans)
      if (p) fftw_destroy_plan(p);
  if (mesh) fftw_free(mesh);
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
  K3_half = K3 / 2 + 1;
  real_row = 2 * K3_half;
  // As many shares as threads: a team of that size takes one of each.
  num_shares = std::max(1, num_threads);
  plane_start.assign(num_shares + 1, 0);
  column_start.assign(num_shares + 1, 0);
  const long long columns = static_cast<long long>(K2) * K3_half;
  for (int s = 0; s <= num_shares; ++s) {
    plane_start[s] = static_cast<int>(static_cast<long long>(s) * K1 / num_shares);
    column_start[s] = static_cast<int>(s * columns / num_shares);
  }
  share_atom_count.assign(num_shares, 0);
  share_sums.assign(static_cast<size_t>(num_shares) * ShareSumCount, 0.0);
  SizeAtomRecords();
}

void ParticleMeshEwald::SizeAtomRecords() {
  const size_t values = static_cast<size_t>(num_atoms) * 12;
  spline_w.assign(values, 0.0);
  spline_dw.assign(values, 0.0);
  spline_index.assign(values, 0);
  share_atoms.assign(num_shares, std::vector<int>(num_atoms));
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

void ParticleMeshEwald::SplineWeights(double u, double* w, double* dw) {
  // With t = u - ceil(u) + 1 in (0, 1], the points ceil(u) - 4 + j lie at u - t - 3 + j:
  // w_j = M4(t + 3 - j), the four pieces of the cubic B-spline.
  const double t = u - std::ceil(u) + 1.0, s = 1.0 - t;
  const double t2 = t * t, t3 = t2 * t;
  w[0] = s * s * s / 6.0;
  w[1] = 2.0 / 3.0 - t2 + 0.5 * t3;
  w[2] = 1.0 / 6.0 + 0.5 * (t + t2 - t3);
  w[3] = t3 / 6.0;
  dw[0] = -0.5 * s * s;
  dw[1] = 1.5 * t2 - 2.0 * t;
  dw[2] = 0.5 + t - 1.5 * t2;
  dw[3] = 0.5 * t2;
}

int ParticleMeshEwald::FirstPoint(double u, int K) {
  // In floating point: an integer division per atom and axis would cost more than the
  // spreading itself. f is integral, so f - K floor(f / K) is exact up to one K.
  const double f = std::ceil(u) - 4.0;
  int i = static_cast<int>(f - K * std::floor(f / K));
  if (i >= K)
    i -= K;
  else if (i < 0)
    i += K;
  return i;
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
  std::vector<double> b1(K1), b2(K2), b3(K3_half);
  const double w[3] = {1.0 / 6.0, 2.0 / 3.0, 1.0 / 6.0};
  auto modulus = [&](int m, int K) {
    std::complex<double> sum(0.0, 0.0);
    for (int k = 0; k < 3; ++k) {
      double arg = 2.0 * M_PI * m * k / K;
      sum += w[k] * std::complex<double>(std::cos(arg), std::sin(arg));
    }
    return 1.0 / std::norm(sum);
  };
  for (int m = 0; m < K1; ++m) b1[m] = modulus(m, K1);
  for (int m = 0; m < K2; ++m) b2[m] = modulus(m, K2);
  for (int m = 0; m < K3_half; ++m) b3[m] = modulus(m, K3);
  B.assign(static_cast<size_t>(K1) * K2 * K3_half, 0.0);
#pragma omp parallel for schedule(static) num_threads(num_threads)
  for (int m1 = 0; m1 < K1; ++m1)
    for (int m2 = 0; m2 < K2; ++m2)
      for (int m3 = 0; m3 < K3_half; ++m3)
        B[(static_cast<size_t>(m1) * K2 + m2) * K3_half + m3] = b1[m1] * b2[m2] * b3[m3];
}

void ParticleMeshEwald::CalcCs() {
  kernel.assign(static_cast<size_t>(K1) * K2 * K3_half, 0.0);
  const double factor = M_PI * M_PI / (beta * beta);
#pragma omp parallel for schedule(static) num_threads(num_threads)
  for (int k1 = 0; k1 < K1; ++k1)
    for (int k2 = 0; k2 < K2; ++k2)
      for (int k3 = 0; k3 < K3_half; ++k3) {
        if (k1 == 0 && k2 == 0 && k3 == 0) continue;
        int m1 = k1 <= K1 / 2 ? k1 : k1 - K1;
        int m2 = k2 <= K2 / 2 ? k2 : k2 - K2;
        int m3 = k3;
        double mx = m1 * a_star.x + m2 * b_star.x + m3 * c_star.x;
        double my = m1 * a_star.y + m2 * b_star.y + m3 * c_star.y;
        double mz = m1 * a_star.z + m2 * b_star.z + m3 * c_star.z;
        double m2sum = mx * mx + my * my + mz * mz;
        const size_t k = (static_cast<size_t>(k1) * K2 + k2) * K3_half + k3;
        const double C = std::exp(-factor * m2sum) / (M_PI * volume * m2sum);
        kernel[k] = B[k] * C;
      }
}

void ParticleMeshEwald::InitialFFTW3() {
  // Planning is not thread-safe in FFTW; force fields may be set up from several threads.
  static std::mutex planner;
  std::lock_guard<std::mutex> lock(planner);
  const size_t plane_reals = static_cast<size_t>(K2) * real_row;
  mesh = fftw_alloc_real(plane_reals * K1);
  if (!mesh)
    RunStatus::ErrorTerminate("Cannot allocate the PME grids of %d x %d x %d points. (in %s at line %d, %s)",
                              K1, K2, K3, VEXALO_WHERE);
  std::fill(mesh, mesh + plane_reals * K1, 0.0);
  fftw_complex* spectrum = reinterpret_cast<fftw_complex*>(mesh);
  const int plane_values = K2 * K3_half;
  const int n2[2] = {K2, K3}, real_embed[2] = {K2, real_row}, complex_embed[2] = {K2, K3_half};
  const int n1[1] = {K1};
  plane_forward.assign(num_shares, nullptr);
  plane_backward.assign(num_shares, nullptr);
  column_forward.assign(num_shares, nullptr);
  column_backward.assign(num_shares, nullptr);
  bool planned = true;
  // Each share's transforms planned on its own part of the mesh, single-threaded: the shares
  // run side by side.
  for (int s = 0; s < num_shares; ++s) {
    const int planes = plane_start[s + 1] - plane_start[s];
    if (planes > 0) {
      double* in = mesh + plane_reals * plane_start[s];
      fftw_complex* out = reinterpret_cast<fftw_complex*>(in);
      plane_forward[s] = fftw_plan_many_dft_r2c(2, n2, planes, in, real_embed, 1,
                                                static_cast<int>(plane_reals), out, complex_embed, 1,
                                                plane_values, FFTW_MEASURE);
      plane_backward[s] = fftw_plan_many_dft_c2r(2, n2, planes, out, complex_embed, 1, plane_values,
                                                 in, real_embed, 1, static_cast<int>(plane_reals),
                                                 FFTW_MEASURE);
      planned = planned && plane_forward[s] && plane_backward[s];
    }
    const int columns = column_start[s + 1] - column_start[s];
    if (columns > 0) {
      fftw_complex* c = spectrum + column_start[s];
      column_forward[s] = fftw_plan_many_dft(1, n1, columns, c, nullptr, plane_values, 1, c, nullptr,
                                             plane_values, 1, FFTW_FORWARD, FFTW_MEASURE);
      column_backward[s] = fftw_plan_many_dft(1, n1, columns, c, nullptr, plane_values, 1, c,
                                              nullptr, plane_values, 1, FFTW_BACKWARD, FFTW_MEASURE);
      planned = planned && column_forward[s] && column_backward[s];
    }
  }
  if (!planned)
    RunStatus::ErrorTerminate("Cannot plan the PME transforms of %d x %d x %d points. (in %s at line %d, %s)",
                              K1, K2, K3, VEXALO_WHERE);
}

void ParticleMeshEwald::SpreadSlab(int s0, int s1, const Vec3D* coords) {
  // The slab of the shares' planes takes the charges of every atom with one of its four x
  // planes there, in atom order (the sums at each point do not depend on how the planes are
  // cut); the atom belongs to the slab of its first plane, which keeps its weights for the
  // gradient, listed with the first share. The list is filled through a local count: the
  // threads' list headers may share a cache line.
  if (s1 <= s0) return;
  int* mine = share_atoms[s0].data();
  for (int s = s0; s < s1; ++s) share_atom_count[s] = 0;
  const int p0 = plane_start[s0], planes = plane_start[s1] - p0;
  if (planes == 0) return;
  const size_t plane_reals = static_cast<size_t>(K2) * real_row;
  double* slab = mesh + plane_reals * p0;
  std::fill(slab, slab + plane_reals * planes, 0.0);
  // First the charged atoms that reach the slab, without branches (which of them do is
  // unpredictable): the four planes from the offset rel of the first one meet the slab when
  // rel < planes or when they wrap around past plane K1 - 1.
  const double inv_K1 = 1.0 / K1;
  int reach = 0;
  for (int i = 0; i < num_atoms; ++i) {
    const Vec3D& r = coords[i];
    const double f = std::ceil(K1 * (r.x * a_star.x + r.y * a_star.y + r.z * a_star.z)) - 4.0 - p0;
    int rel = static_cast<int>(f - K1 * std::floor(f * inv_K1));
    rel += rel < 0 ? K1 : 0;
    rel -= rel >= K1 ? K1 : 0;
    mine[reach] = i;
    reach += (rel < planes || rel + 3 >= K1) && charges[i] != 0.0;
  }
  const int Ks[3] = {K1, K2, K3};
  int owned = 0;
  for (int k = 0; k < reach; ++k) {
    const int i = mine[k];
    const double q = charges[i];
    const Vec3D& r = coords[i];
    const double ux = K1 * (r.x * a_star.x + r.y * a_star.y + r.z * a_star.z);
    // Offsets of the four x planes from the slab's first plane.
    const int x0 = FirstPoint(ux, K1);
    int rel = x0 - p0;
    if (rel < 0) rel += K1;
    int at[4];
    for (int j = 0; j < 4; ++j) {
      int o = rel + j;
      while (o >= K1) o -= K1;
      at[j] = o < planes ? o : -1;
    }
    const double u[3] = {ux, K2 * (r.x * b_star.x + r.y * b_star.y + r.z * b_star.z),
                         K3 * (r.x * c_star.x + r.y * c_star.y + r.z * c_star.z)};
    double W[12], dW[12];
    int idx[12];
    for (int d = 0; d < 3; ++d) {
      SplineWeights(u[d], W + 4 * d, dW + 4 * d);
      const int first = d == 0 ? x0 : FirstPoint(u[d], Ks[d]);
      for (int j = 0; j < 4; ++j) {
        int k = first + j;
        while (k >= Ks[d]) k -= Ks[d];
        idx[4 * d + j] = k;
      }
    }
    if (at[0] >= 0) {
      mine[owned++] = i;  // never ahead of k
      std::copy(W, W + 12, spline_w.data() + static_cast<size_t>(i) * 12);
      std::copy(dW, dW + 12, spline_dw.data() + static_cast<size_t>(i) * 12);
      std::copy(idx, idx + 12, spline_index.data() + static_cast<size_t>(i) * 12);
    }
    // The four z points side by side unless they wrap around the end of the row.
    const bool z_in_row = idx[8] + 3 < K3;
    for (int a = 0; a < 4; ++a) {
      if (at[a] < 0) continue;
      double* plane = slab + plane_reals * at[a];
      const double qa = q * W[a];
      for (int b = 0; b < 4; ++b) {
        const double qab = qa * W[4 + b];
        double* row = plane + static_cast<size_t>(idx[4 + b]) * real_row;
        if (z_in_row) {
          row += idx[8];
          for (int c = 0; c < 4; ++c) row[c] += qab * W[8 + c];
        } else {
          for (int c = 0; c < 4; ++c) row[idx[8 + c]] += qab * W[8 + c];
        }
      }
    }
  }
  share_atom_count[s0] = owned;
  for (int s = s0; s < s1; ++s)
    if (plane_forward[s]) fftw_execute(plane_forward[s]);
}

void ParticleMeshEwald::SpreadShares(const Vec3D* coords) {
  int s0, s1;
  ThreadBlock(num_shares, s0, s1);
  SpreadSlab(s0, s1, coords);
}

// The reciprocal energy is E = 1/2 sum over m of B C |S(m)|^2, S the transformed charge grid.
// Only wave vectors with m_z >= 0 are stored; the others are the conjugates of those with
// m_z in (0, K3/2) and count with them twice. Under a strain of the box the fractional
// coordinates, and so S and B, stay; only the reciprocal vector m and the volume in C change,
// which gives per wave vector W_ab = E_m (delta_ab - 2 (1 + pi^2 |m|^2 / beta^2) m_a m_b / |m|^2).
void ParticleMeshEwald::ConvolveBundle(int s, bool energies) {
  double* sums = share_sums.data() + static_cast<size_t>(s) * ShareSumCount;
  std::fill(sums, sums + ShareSumCount, 0.0);
  const int c0 = column_start[s], c1 = column_start[s + 1];
  if (c1 <= c0) return;
  fftw_execute(column_forward[s]);
  fftw_complex* S = reinterpret_cast<fftw_complex*>(mesh);
  const size_t plane_values = static_cast<size_t>(K2) * K3_half;
  const double factor = M_PI * M_PI / (beta * beta);
  double e_sum = 0.0, w[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  for (int k1 = 0; k1 < K1; ++k1) {
    fftw_complex* line = S + plane_values * k1;
    const double* f = kernel.data() + plane_values * k1;
    if (!energies) {
      for (int col = c0; col < c1; ++col) {
        line[col][0] *= f[col];
        line[col][1] *= f[col];
      }
      continue;
    }
    const double mx = (k1 <= K1 / 2 ? k1 : k1 - K1) * a_star.x;
    int k2 = c0 / K3_half, k3 = c0 % K3_half;
    for (int col = c0; col < c1; ++col) {
      const double s2 = line[col][0] * line[col][0] + line[col][1] * line[col][1];
      line[col][0] *= f[col];
      line[col][1] *= f[col];
      if (k1 != 0 || k2 != 0 || k3 != 0) {
        const double weight = (k3 == 0 || 2 * k3 == K3) ? 1.0 : 2.0;
        const double e = 0.5 * weight * f[col] * s2;
        const double my = (k2 <= K2 / 2 ? k2 : k2 - K2) * b_star.y;
        const double mz = k3 * c_star.z;
        const double m2 = mx * mx + my * my + mz * mz;
        const double g = 2.0 * e * (1.0 + factor * m2) / m2;
        e_sum += e;
        w[0] += e - g * mx * mx;
        w[1] -= g * mx * my;
        w[2] -= g * mx * mz;
        w[3] += e - g * my * my;
        w[4] -= g * my * mz;
        w[5] += e - g * mz * mz;
      }
      if (++k3 == K3_half) {
        k3 = 0;
        ++k2;
      }
    }
  }
  fftw_execute(column_backward[s]);
  sums[0] = e_sum;
  for (int a = 0; a < 6; ++a) sums[1 + a] = w[a];
}

void ParticleMeshEwald::ConvolveShares(bool energies) {
  int s0, s1;
  ThreadBlock(num_shares, s0, s1);
  for (int s = s0; s < s1; ++s) ConvolveBundle(s, energies);
}

void ParticleMeshEwald::TransformBackShares() {
  int s0, s1;
  ThreadBlock(num_shares, s0, s1);
  for (int s = s0; s < s1; ++s)
    if (plane_backward[s]) fftw_execute(plane_backward[s]);
}

namespace {

// The gradient of one atom from the potential on its 64 grid points: q (K/L) M4' M4 M4 and the
// like, formed row by row (the z weights first). With `Contiguous` its four z points lie side
// by side in a row.
template <bool Contiguous>
void GatherAtom(const double* mesh, int K2, int real_row, const double* W, const double* dW,
                const int* idx, const Vec3D& scale, double q, Vec3D& grad) {
  double gx = 0.0, gy = 0.0, gz = 0.0;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) {
      const double* row = mesh + (static_cast<size_t>(idx[a]) * K2 + idx[4 + b]) * real_row;
      double vw = 0.0, vdw = 0.0;
      for (int c = 0; c < 4; ++c) {
        const double v = Contiguous ? row[idx[8] + c] : row[idx[8 + c]];
        vw += v * W[8 + c];
        vdw += v * dW[8 + c];
      }
      gx += (dW[a] * W[4 + b]) * vw;
      gy += (W[a] * dW[4 + b]) * vw;
      gz += (W[a] * W[4 + b]) * vdw;
    }
  grad.x += q * scale.x * gx;
  grad.y += q * scale.y * gy;
  grad.z += q * scale.z * gz;
}

}  // namespace

void ParticleMeshEwald::GatherSlab(int s, Vec3D* grad) const {
  const int* mine = share_atoms[s].data();
  for (int k = 0; k < share_atom_count[s]; ++k) {
    const int i = mine[k];
    const double* W = spline_w.data() + static_cast<size_t>(i) * 12;
    const double* dW = spline_dw.data() + static_cast<size_t>(i) * 12;
    const int* idx = spline_index.data() + static_cast<size_t>(i) * 12;
    if (idx[8] + 3 < K3)
      GatherAtom<true>(mesh, K2, real_row, W, dW, idx, grid_scale, charges[i], grad[i]);
    else
      GatherAtom<false>(mesh, K2, real_row, W, dW, idx, grid_scale, charges[i], grad[i]);
  }
}

void ParticleMeshEwald::GatherShares(Vec3D* grad) {
  int s0, s1;
  ThreadBlock(num_shares, s0, s1);
  for (int s = s0; s < s1; ++s) GatherSlab(s, grad);
}

void ParticleMeshEwald::RunStepsAlone(const Vec3D* coords, Vec3D* grad, bool energies) {
  SpreadSlab(0, num_shares, coords);
  for (int s = 0; s < num_shares; ++s) ConvolveBundle(s, energies);
  for (int s = 0; s < num_shares; ++s)
    if (plane_backward[s]) fftw_execute(plane_backward[s]);
  for (int s = 0; s < num_shares; ++s) GatherSlab(s, grad);
}

double ParticleMeshEwald::FinishEnergy(bool energies) {
  for (double& w : virial) w = 0.0;
  if (!energies) return 0.0;
  double t[ShareSumCount] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  for (int s = 0; s < num_shares; ++s)
    for (int a = 0; a < ShareSumCount; ++a) t[a] += share_sums[static_cast<size_t>(s) * ShareSumCount + a];
  const int full[9] = {0, 1, 2, 1, 3, 4, 2, 4, 5};
  for (int a = 0; a < 9; ++a) virial[a] = t[1 + full[a]];
  return t[0] + self_energy;
}

double ParticleMeshEwald::CalcEwaldLongEnergyGrad(const Vec3D* coords, Vec3D* grad,
                                                  bool energies) {
#pragma omp parallel num_threads(num_threads)
  {
    SpreadShares(coords);
#pragma omp barrier
    ConvolveShares(energies);
#pragma omp barrier
    TransformBackShares();
#pragma omp barrier
    GatherShares(grad);
  }
  return FinishEnergy(energies);
}

void ParticleMeshEwald::Update(const std::vector<double>& q) {
  num_threads = ComputationalResource::GetNumOpenMPThreads();
  charges = q;
  if (static_cast<int>(q.size()) != num_atoms) {
    num_atoms = static_cast<int>(q.size());
    SizeAtomRecords();
  }
  CalcSelfEnergy();
}

}  // namespace vexalo
