// Test-only references for repulsion integrals: primitive Cartesian integrals by the
// McMurchie-Davidson scheme in long double with a series Boys function, and the argument record
// of one primitive quartet from its exponents and centres.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "basis/GTOElectronRepulsionIntegral.h"

namespace vexalo {
namespace eritest {

// Provides slow, high-precision reference values for repulsion integrals, plus the input record
// and the block table that a recursion under test needs. Primitive gets Boys values, turns them
// into Hermite Coulomb integrals, and contracts these with the Hermite expansion coefficients of
// the bra and ket pairs. MakeArgs derives the fields of a VRRArgs record from the same exponents
// and centres. VRRTable lays out storage for the generic recursion, with blocks found by bra
// order, ket order and auxiliary index.
struct P3 {
  long double x, y, z;
};

inline int NumCart(int l) { return (l + 1) * (l + 2) / 2; }

// Components of shell l in the program's order: lx descending, then ly descending.
inline std::vector<std::array<int, 3>> Components(int l) {
  // For l = 2 the order is xx, xy, xz, yy, yz, zz. Primitive numbers its components by this order,
  // so changing it changes the layout of every result.
  std::vector<std::array<int, 3>> c;
  for (int lx = l; lx >= 0; --lx)
    for (int ly = l - lx; ly >= 0; --ly) c.push_back({lx, ly, l - lx - ly});
  return c;
}

// F_0 .. F_top at T in long double: positive series for the top order and downward recursion
// for T < 60, upward recursion from the error function above.
inline void Boys(long double T, int top, long double* f) {
  // Each direction is used where it is stable: going down only adds positive terms, while going up
  // subtracts exp(-T), which is negligible against the other term once T is large.
  if (T < 60) {
    long double term = 1.0L / (2 * top + 1), sum = term;
    for (int k = 1; k < 100000; ++k) {
      // At T = 0 the first new term is 0 and the loop stops at once, leaving 1 / (2 top + 1); the
      // downward step then gives f[k] = 1 / (2k + 1).
      term *= 2 * T / (2 * top + 2 * k + 1);
      sum += term;
      if (term < 1e-24L * sum) break;
    }
    long double e = std::exp(-T);
    f[top] = e * sum;
    for (int k = top - 1; k >= 0; --k) f[k] = (2 * T * f[k + 1] + e) / (2 * k + 1);
  } else {
    long double s = std::sqrt(T);
    f[0] = 0.886226925452758013649083741671L / s * std::erf(s);
    long double e = std::exp(-T);
    for (int k = 0; k < top; ++k) f[k + 1] = ((2 * k + 1) * f[k] - e) / (2 * T);
  }
}

// Hermite expansion coefficients E[i][j][t] of one direction for the pair (a, A), (b, B).
struct Hermite1D {
  int li, lj;
  std::vector<long double> E;  // (li+1)(lj+1)(li+lj+1)
  // Each (i, j) row has li + lj + 2 places, one more than the highest t needs. For li = lj = 1
  // that is 4 rows of 4 places.
  long double& at(int i, int j, int t) { return E[(i * (lj + 1) + j) * (li + lj + 2) + t]; }
  Hermite1D(int li_, int lj_, long double a, long double A, long double b, long double B)
      : li(li_), lj(lj_), E((li_ + 1) * (lj_ + 1) * (li_ + lj_ + 2), 0.0L) {
    long double p = a + b, mu = a * b / p, P = (a * A + b * B) / p;
    long double XPA = P - A, XPB = P - B, X = A - B;
    at(0, 0, 0) = std::exp(-mu * X * X);
    auto get = [&](int i, int j, int t) -> long double {
      // Coefficients outside 0 <= t <= i + j are zero by definition. Without this test, t = -1
      // would address a place before the row.
      if (t < 0 || t > i + j) return 0.0L;
      return at(i, j, t);
    };
    for (int i = 0; i <= li; ++i)
      for (int j = 0; j <= lj; ++j) {
        if (i == 0 && j == 0) continue;
        for (int t = 0; t <= i + j; ++t) {
          // The j = 0 column is built by raising i and every other entry by raising j, so the row
          // read here has been finished earlier in the loop order. From E[0][0][0] = e, for
          // example, E[1][0][0] = XPA * e and E[1][0][1] = e / (2p).
          if (j == 0)
            at(i, j, t) = get(i - 1, j, t - 1) / (2 * p) + XPA * get(i - 1, j, t) +
                          (t + 1) * get(i - 1, j, t + 1);
          else
            at(i, j, t) = get(i, j - 1, t - 1) / (2 * p) + XPB * get(i, j - 1, t) +
                          (t + 1) * get(i, j - 1, t + 1);
        }
      }
  }
};

// Unnormalised primitive integrals (ab|cd) for all Cartesian components, d fastest.
// With `only` >= 0 just that one component (position in the full layout) is computed and the
// result holds one value.
inline std::vector<long double> Primitive(int la, int lb, int lc, int ld, long double a, P3 A,
                                          long double b, P3 B, long double c, P3 C,
                                          long double d, P3 D, long only = -1) {
  const int L = la + lb + lc + ld;
  long double p = a + b, q = c + d, alpha = p * q / (p + q);
  P3 P = {(a * A.x + b * B.x) / p, (a * A.y + b * B.y) / p, (a * A.z + b * B.z) / p};
  P3 Q = {(c * C.x + d * D.x) / q, (c * C.y + d * D.y) / q, (c * C.z + d * D.z) / q};
  P3 PQ = {P.x - Q.x, P.y - Q.y, P.z - Q.z};
  long double T = alpha * (PQ.x * PQ.x + PQ.y * PQ.y + PQ.z * PQ.z);
  std::vector<long double> F(L + 1);
  Boys(T, L, F.data());
  const int D1 = L + 1;
  // R[n][t][u][v]
  std::vector<long double> R(static_cast<size_t>(D1) * D1 * D1 * D1, 0.0L);
  auto r = [&](int n, int t, int u, int v) -> long double& {
    return R[((static_cast<size_t>(n) * D1 + t) * D1 + u) * D1 + v];
  };
  long double pw = 1;
  for (int n = 0; n <= L; ++n) {
    // The starting values are (-2 alpha)^n F_n(T); pw carries the power from one n to the next.
    r(n, 0, 0, 0) = pw * F[n];
    pw *= -2 * alpha;
  }
  // s is the total t + u + v. A level reads levels s - 1 and s - 2 at n + 1, so s must grow
  // outermost, and n needs to reach only L - s. For example, r(n, 2, 0, 0) = r(n + 1, 0, 0, 0) +
  // PQ.x * r(n + 1, 1, 0, 0).
  for (int s = 1; s <= L; ++s)
    for (int n = 0; n + s <= L; ++n)
      for (int t = 0; t <= s; ++t)
        for (int u = 0; u + t <= s; ++u) {
          int v = s - t - u;
          long double val;
          if (t > 0)
            val = (t > 1 ? (t - 1) * r(n + 1, t - 2, u, v) : 0.0L) + PQ.x * r(n + 1, t - 1, u, v);
          else if (u > 0)
            val = (u > 1 ? (u - 1) * r(n + 1, t, u - 2, v) : 0.0L) + PQ.y * r(n + 1, t, u - 1, v);
          else
            val = (v > 1 ? (v - 1) * r(n + 1, t, u, v - 2) : 0.0L) + PQ.z * r(n + 1, t, u, v - 1);
          r(n, t, u, v) = val;
        }
  Hermite1D Ex(la, lb, a, A.x, b, B.x), Ey(la, lb, a, A.y, b, B.y), Ez(la, lb, a, A.z, b, B.z);
  Hermite1D Fx(lc, ld, c, C.x, d, D.x), Fy(lc, ld, c, C.y, d, D.y), Fz(lc, ld, c, C.z, d, D.z);
  // The Gaussian overlap factors of the two pairs are not included here, since they already sit in
  // the E(0, 0, 0) of each direction.
  const long double pre = 34.98683665524972497L / (p * q * std::sqrt(p + q));
  auto ca = Components(la), cb = Components(lb), cc = Components(lc), cd = Components(ld);
  std::vector<long double> out;
  out.reserve(ca.size() * cb.size() * cc.size() * cd.size());
  long position = -1;
  for (auto& ia : ca)
    for (auto& ib : cb)
      for (auto& ic : cc)
        for (auto& id : cd) {
          // Counted before the skip, so that `only` refers to the full layout: for (ps|ss), only =
          // 1 selects the y component. A position past the end matches nothing and gives an empty
          // result.
          ++position;
          if (only >= 0 && position != only) continue;
          long double sum = 0;
          int tx = ia[0] + ib[0], ty = ia[1] + ib[1], tz = ia[2] + ib[2];
          int ux = ic[0] + id[0], uy = ic[1] + id[1], uz = ic[2] + id[2];
          for (int t = 0; t <= tx; ++t)
            for (int u = 0; u <= ty; ++u)
              for (int v = 0; v <= tz; ++v) {
                long double e1 = Ex.at(ia[0], ib[0], t) * Ey.at(ia[1], ib[1], u) *
                                 Ez.at(ia[2], ib[2], v);
                // Coefficients vanish exactly in cases such as coinciding centres, where XPA and
                // XPB are 0, and the whole ket sum can then be left out.
                if (e1 == 0) continue;
                long double inner = 0;
                for (int t2 = 0; t2 <= ux; ++t2)
                  for (int u2 = 0; u2 <= uy; ++u2)
                    for (int v2 = 0; v2 <= uz; ++v2) {
                      long double e2 = Fx.at(ic[0], id[0], t2) * Fy.at(ic[1], id[1], u2) *
                                       Fz.at(ic[2], id[2], v2);
                      // The Coulomb integral depends on P - Q, so each derivative with respect to
                      // Q brings a factor of -1 relative to one with respect to P.
                      if ((t2 + u2 + v2) & 1) e2 = -e2;
                      inner += e2 * r(0, t + t2, u + u2, v + v2);
                    }
                sum += e1 * inner;
              }
          out.push_back(pre * sum);
        }
  return out;
}

// The argument record of the primitive quartet (a A, b B | c C, d D), written from the
// definitions of its fields.
inline GTOElectronRepulsionIntegral::VRRArgs MakeArgs(double a, P3 A, double b, P3 B, double c,
                                                      P3 C, double d, P3 D) {
  // Everything is worked out in long double and narrowed only when a field is stored, which keeps
  // rounding in the record down to about the last place of a double.
  long double zeta = a + b, eta = c + d, rho = zeta * eta / (zeta + eta);
  P3 P = {(a * A.x + b * B.x) / zeta, (a * A.y + b * B.y) / zeta, (a * A.z + b * B.z) / zeta};
  P3 Q = {(c * C.x + d * D.x) / eta, (c * C.y + d * D.y) / eta, (c * C.z + d * D.z) / eta};
  auto d2 = [](P3 u, P3 v) {
    return (u.x - v.x) * (u.x - v.x) + (u.y - v.y) * (u.y - v.y) + (u.z - v.z) * (u.z - v.z);
  };
  long double kab = std::exp(-a * b / zeta * d2(A, B)), kcd = std::exp(-c * d / eta * d2(C, D));
  long double T = rho * d2(P, Q);
  // Unlike in Primitive, the pair factors kab and kcd must be multiplied in here, because the
  // recursion starts from this prefactor alone.
  long double pre = 34.98683665524972497L * kab * kcd / (zeta * eta * std::sqrt(zeta + eta));
  GTOElectronRepulsionIntegral::VRRArgs r;
  r.T = (double)T;
  r.twoT = (double)(2 * T);
  r.prefactorExpT = (double)(pre * std::exp(-T));
  r.oneOver2Zeta = (double)(0.5L / zeta);
  r.rhoOverZeta = (double)(rho / zeta);
  r.oneOver2Eta = (double)(0.5L / eta);
  r.rhoOverEta = (double)(rho / eta);
  r.oneOver2ZetaEta = (double)(0.5L / (zeta + eta));
  r.prefactor = (double)pre;
  r.PA = Vec3D((double)(P.x - A.x), (double)(P.y - A.y), (double)(P.z - A.z));
  r.QC = Vec3D((double)(Q.x - C.x), (double)(Q.y - C.y), (double)(Q.z - C.z));
  // Both scaled vectors point along P - Q, for the ket as well as the bra; the sign is not turned
  // round for the ket.
  r.rhoOverZetaPQ = Vec3D((double)(rho / zeta * (P.x - Q.x)), (double)(rho / zeta * (P.y - Q.y)),
                          (double)(rho / zeta * (P.z - Q.z)));
  r.rhoOverEtaPQ = Vec3D((double)(rho / eta * (P.x - Q.x)), (double)(rho / eta * (P.y - Q.y)),
                         (double)(rho / eta * (P.z - Q.z)));
  return r;
}

// A VRR table for DoVRR_Generic(maxBra, maxKet, L): blocks in a flat vector.
struct VRRTable {
  int D;
  std::vector<double> storage;
  std::vector<double*> table;
  VRRTable(int maxBra, int maxKet, int L) : D(L + 1), table(size_t(L + 1) * (L + 1) * (L + 1)) {
    // Offsets are collected first and become pointers only after storage has its final size, since
    // growing the vector would move the blocks. For maxBra = 1, maxKet = 0, L = 1 there are three
    // blocks of 1, 1 and 3 doubles, and the other five table entries stay null. The pointers refer
    // to this object's own storage, so a member-wise copy would still point into the original.
    std::vector<size_t> offs(table.size(), size_t(-1));
    size_t n = 0;
    for (int e = 0; e <= maxBra; ++e)
      for (int f = 0; f <= maxKet; ++f)
        for (int m = 0; m + e + f <= L; ++m) {
          offs[(e * D + f) * D + m] = n;
          n += NumCart(e) * NumCart(f);
        }
    // NaN makes any read of a block that was not computed first show up in the results.
    storage.assign(n, std::nan(""));
    for (size_t i = 0; i < offs.size(); ++i)
      table[i] = offs[i] == size_t(-1) ? nullptr : storage.data() + offs[i];
  }
  // Returns null for a combination without a block, such as m + e + f > L. The indices themselves
  // are not checked against D.
  double* Block(int e, int f, int m) { return table[(e * D + f) * D + m]; }
};

}  // namespace eritest
}  // namespace vexalo
