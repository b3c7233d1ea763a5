// The derivative of the solvation energy V.q/2 with respect to the atom positions through the
// cavity: the points move with their spheres and their switched areas change, which changes S
// and DA and so K and R. With Q = K^-1 R, d(V.Q V) = y.(dR V - dK q) for y = K^-T V; for IEF-PCM
// (K = S - T S, R = T - f I, T = f DA/(2 pi)) this is y.dT (V + S q) - (y - T^T y).dS q, and for
// COSMO and C-PCM (K = S, R constant) it is -y.dS q.
#include <cmath>

#include "pcm/PolarizedContinuumModel.h"
#include "system/ComputationalResource.h"

namespace vexalo {

namespace {

constexpr double CoincidentDAFactor = 1.9567890513996897;
constexpr double CoincidentBound = 1.0000000000000001e-16;
constexpr double OneOverTwoPi = 0.15915494309189535;

}  // namespace

void PolarizedContinuumModel::AddCavityGradient(const Eigen::VectorXd& V, std::vector<Vec3D> dPoints,
                                                std::vector<Vec3D>& grad) const {
  const int n = NumSurfacePoints;
  if (n == 0) return;
  const std::vector<Vec3D>& s = Surface.Points;
  const std::vector<Vec3D>& nrm = Surface.Normals;
  const std::vector<double>& a = Surface.Areas;
  const std::vector<double>& R = Surface.PointRadii;
  const bool gaussian = UsesGaussianCharges();

  Eigen::VectorXd q = SolveK(RMatrix * V);
  Eigen::VectorXd y = SolveKTransposed(V);
  double cT = 0.0;
  Eigen::VectorXd z = y, w;
  if (Args.Model == 0) {
    const double eps = Args.Solvent.dielectricConstant;
    cT = (eps - 1.0) / (eps + 1.0) * OneOverTwoPi;
    z.noalias() -= cT * (DAMatrix.transpose() * y);
    w = V;
    w.noalias() += SMatrix * q;
  }
  // Energy derivative = (cT B_DA(y, w) - B_S(z, q))/2 with B_M(u, v) = sum u_i v_j dM_ij.
  const double hS = -0.5, hDA = 0.5 * cT;

  const int threads = ComputationalResource::GetNumOpenMPThreads();
  std::vector<std::vector<Vec3D>> partPoints(threads, std::vector<Vec3D>(n));
  std::vector<std::vector<double>> partAreas(threads, std::vector<double>(n, 0.0));
#pragma omp parallel for schedule(dynamic, 1)
  for (int i = 0; i < n; ++i) {
    const int t = ComputationalResource::GetOpenMPRank();
    std::vector<Vec3D>& dp = partPoints[t];
    std::vector<double>& da = partAreas[t];
    // S_ii is c/a_i (Gaussians, the unswitched area fixed) or c/sqrt(a_i) (point charges); the
    // Gaussians' DA_ii does not depend on the geometry.
    const double dSii = (gaussian ? -1.0 : -0.5) * SMatrix(i, i) / a[i];
    da[i] += hS * z(i) * q(i) * dSii;
    for (int j = 0; j < i; ++j) {
      const double dx = s[i].x - s[j].x, dy = s[i].y - s[j].y, dz = s[i].z - s[j].z;
      const double d2 = dx * dx + dy * dy + dz * dz;
      const double WS = hS * (z(i) * q(j) + z(j) * q(i));
      // The coefficients of dDA_ij and dDA_ji; with the row-sum diagonal of point charges,
      // DA_ij also enters DA_ii with the opposite sign.
      double cij = 0.0, cji = 0.0;
      if (Args.Model == 0) {
        cij = hDA * y(i) * (gaussian ? w(j) : w(j) - w(i));
        cji = hDA * y(j) * (gaussian ? w(i) : w(i) - w(j));
      }
      if (gaussian || d2 > CoincidentBound) {
        const PairKernel K =
            CalcPairKernel(gaussian ? PairExponent(Exponents[i], Exponents[j]) : 0.0, std::sqrt(d2));
        // Adds g to the derivative of point i and -g to that of point j.
        auto pair = [&](double gx, double gy, double gz) {
          dp[i].x += gx;
          dp[i].y += gy;
          dp[i].z += gz;
          dp[j].x -= gx;
          dp[j].y -= gy;
          dp[j].z -= gz;
        };
        // dS_ij/ds_i = -h d with d = s_i - s_j.
        const double gS = -WS * K.h;
        pair(gS * dx, gS * dy, gS * dz);
        if (Args.Model != 0) continue;
        // DA_ij = a_j (d.n_j) h and DA_ji = -a_i (d.n_i) h, taken with their coefficients;
        // d/ds_i of (d.n) h is n h + (d.n) k d.
        auto normal = [&](int o, double coefficient) {
          const Vec3D& u = nrm[o];
          const double dn = dx * u.x + dy * u.y + dz * u.z;
          da[o] += coefficient * dn * K.h;
          const double c = coefficient * a[o];
          pair(c * (u.x * K.h + dn * K.k * dx), c * (u.y * K.h + dn * K.k * dy),
               c * (u.z * K.h + dn * K.k * dz));
        };
        normal(j, cij);
        normal(i, -cji);
      } else {
        // Coincident points: S_ij = (S_ii + S_jj)/2 and DA_xy = -k a_y sqrt(a_x)/R_x.
        const double dSjj = -0.5 * SMatrix(j, j) / a[j];
        da[i] += WS * 0.5 * dSii;
        da[j] += WS * 0.5 * dSjj;
        if (Args.Model != 0) continue;
        da[j] += cij * (-CoincidentDAFactor * std::sqrt(a[i]) / R[i]);
        da[i] += cij * (-CoincidentDAFactor * a[j] / (2.0 * std::sqrt(a[i]) * R[i]));
        da[i] += cji * (-CoincidentDAFactor * std::sqrt(a[j]) / R[j]);
        da[j] += cji * (-CoincidentDAFactor * a[i] / (2.0 * std::sqrt(a[j]) * R[j]));
      }
    }
  }
  std::vector<double> dAreas(n, 0.0);
  for (int t = 0; t < threads; ++t)
    for (int i = 0; i < n; ++i) {
      dPoints[i].x += partPoints[t][i].x;
      dPoints[i].y += partPoints[t][i].y;
      dPoints[i].z += partPoints[t][i].z;
      dAreas[i] += partAreas[t][i];
    }
  Tesselator.AddGradient(Coordinates, Surface, dPoints, dAreas, grad);
}

}  // namespace vexalo
