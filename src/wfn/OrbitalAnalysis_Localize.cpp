// Orbital localisation by Jacobi sweeps: every pair (k, u) is rotated by the angle that
// maximises sum_m sum_i M_m(i,i)^2 over that pair, and the scheme matrices M_m are rotated along
// with the orbitals instead of being rebuilt.
#include <cmath>

#include "system/mprintf.h"
#include "wfn/OrbitalAnalysis.h"

namespace vexalo {

namespace {

// The matrices in m must be symmetric and expressed in the orbitals of c_in; they are overwritten
// and stay in step with c_out. Each step is a plane rotation, so orthonormal orbitals stay
// orthonormal. With max_it = 0 the result is a copy of c_in.
void JacobiSweeps(bool print, int max_it, double cov, std::vector<Eigen::MatrixXd>& m,
                  const Eigen::MatrixXd& c_in, Eigen::MatrixXd& c_out) {
  c_out = c_in;
  Eigen::MatrixXd c_prev = c_out;
  const int n = static_cast<int>(c_out.cols());
  lmprintf(print, " %3s %15s\n", "#", "MO changed");
  lmprintf(print, " -----------------------\n");
  for (int it = 0; it < max_it; ++it) {
    for (int k = 1; k < n; ++k)
      for (int u = 0; u < k; ++u) {
        // Rotating by gamma changes the pair's sum of squares to a constant - a cos(4 gamma) + b
        // sin(4 gamma), summed over the matrices.
        double a = 0.0, b = 0.0;
        for (const Eigen::MatrixXd& x : m) {
          const double d = x(k, k) - x(u, u);
          a += x(k, u) * x(k, u) - 0.25 * d * d;
          b += x(k, u) * d;
        }
        // No coupling and equal diagonals in every matrix: every angle gives the same value.
        if (a == 0.0 && b == 0.0) continue;
        const double r = 1.0 / std::sqrt(a * a + b * b);
        // The maximum lies where (cos, sin) of 4 gamma points along (-a, b). With both diagonals
        // 0.5 and coupling 0.5, a = 0.25 and b = 0, so gamma is pi/4 and the diagonals become 1
        // and 0.
        const double gamma = 0.25 * std::atan2(b * r, -a * r);
        const double cs = std::cos(gamma), sn = std::sin(gamma);
        // Copies, since the first assignment overwrites a column that the second still needs.
        const Eigen::VectorXd ck = c_out.col(k), cu = c_out.col(u);
        c_out.col(k) = cs * ck + sn * cu;
        c_out.col(u) = cs * cu - sn * ck;
        for (Eigen::MatrixXd& x : m) {
          // The column rotation is complete for every row but k and u. Those two also need the row
          // rotation, done below from the saved values ak, au, bk and bu.
          Eigen::VectorXd va = cs * x.col(k) + sn * x.col(u);
          Eigen::VectorXd vb = cs * x.col(u) - sn * x.col(k);
          const double ak = va(k), au = va(u), bk = vb(k), bu = vb(u);
          va(k) = cs * ak + sn * au;
          va(u) = cs * au - sn * ak;
          vb(u) = cs * bu - sn * bk;
          // By symmetry the (k,u) element equals (u,k).
          vb(k) = va(u);
          x.col(k) = va;
          x.col(u) = vb;
          x.row(k) = va.transpose();
          x.row(u) = vb.transpose();
        }
      }
    // Largest change of any coefficient over a whole sweep. The size test keeps maxCoeff away from
    // an empty matrix.
    const double delta = c_out.size() ? (c_prev - c_out).cwiseAbs().maxCoeff() : 0.0;
    lmprintf(print, " %3d %15.8f\n", it, delta);
    // The comparison is strict, so a threshold of 0 runs all max_it sweeps.
    if (delta < cov) break;
    c_prev = c_out;
  }
}

}  // namespace

// centers needs one entry per row of c_in, each from 0 to num_atoms - 1, as it indexes q directly.
void OrbitalAnalysis::LocalizeWithPipekMezey(bool print, int max_it, double cov,
                                             std::vector<int> centers, int num_atoms,
                                             const Eigen::MatrixXd& s, const Eigen::MatrixXd& c_in,
                                             Eigen::MatrixXd& c_out) {
  const int n = static_cast<int>(c_in.cols());
  const int nbf = static_cast<int>(c_in.rows());
  std::vector<Eigen::MatrixXd> q(num_atoms, Eigen::MatrixXd::Zero(n, n));
  // Q^A(k,j) = 0.5 sum_{mu on A} [C(mu,k) (SC)(mu,j) + C(mu,j) (SC)(mu,k)].
  const Eigen::MatrixXd sc = s * c_in;
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < n; ++k)
      for (int mu = 0; mu < nbf; ++mu) {
        const double v = sc(mu, j) * c_in(mu, k);
        // Writing both triangles keeps q exactly symmetric, as the sweeps require. Each element
        // collects the (j,k) and the (k,j) product, and a diagonal one collects its product twice,
        // hence the factor 0.5 afterwards.
        q[centers[mu]](k, j) += v;
        q[centers[mu]](j, k) += v;
      }
  for (Eigen::MatrixXd& x : q) x *= 0.5;
  JacobiSweeps(print, max_it, cov, q, c_in, c_out);
}

void OrbitalAnalysis::LocalizeWithBoys(bool print, int max_it, double cov,
                                       const std::vector<Eigen::MatrixXd>& ints,
                                       const Eigen::MatrixXd& c_in, Eigen::MatrixXd& c_out) {
  std::vector<Eigen::MatrixXd> r;
  // Starts at 1 because entry 0 is the overlap, which has no part in the Boys sum.
  for (int i = 1; i <= 3; ++i) r.push_back(c_in.transpose() * ints[i] * c_in);
  JacobiSweeps(print, max_it, cov, r, c_in, c_out);
}

}  // namespace vexalo
