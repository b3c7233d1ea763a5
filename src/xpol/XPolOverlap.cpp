// Overlap integrals from six-Gaussian expansions of the Slater functions.
#include "xpol/XPolOverlap.h"

#include <cmath>

#include "xpol/XPolAtom.h"

namespace {

// Separations arrive in Angstrom but the Gaussian exponents are in bohr^-2, so vectors are
// multiplied by this before use. It also enters the derivative tables, which are per Angstrom.
constexpr double kB = 1.8897261328856432;  // bohr per Angstrom

// Exponents (se, pe) and contraction coefficients (sc, pc) of the s and p functions for a Slater
// exponent of 1. XPolCalcOverlapParams scales the exponents to the real one.
struct STO6G {
  double se[6], sc[6], pe[6], pc[6];
};

// Indexed by RowOf. The last two rows use the same exponents for s and p, the first three do not,
// so the s and p tables are built separately throughout.
const STO6G kRows[5] = {
    {{23.10303149, 4.235915534, 1.185056519, 0.4070988982, 0.1580884151, 0.06510953954},
     {0.00916359628, 0.04936149294, 0.1685383049, 0.3705627997, 0.4164915298, 0.1303340841},
     {5.868285913, 1.530329631, 0.5475665231, 0.2288932733, 0.1046655969, 0.04948220127},
     {0.007924233646, 0.05144104825, 0.189840006, 0.4049863191, 0.4012362861, 0.1051855189}},
    {{27.68496241, 5.077140627, 1.42678605, 0.2040335729, 0.09260298399, 0.04416183978},
     {-0.004151277819, -0.02067024148, -0.05150303337, 0.3346271174, 0.5621061301,
      0.1712994697},
     {5.868285913, 1.530329631, 0.5475665231, 0.2288932733, 0.1046655969, 0.04948220127},
     {0.007924233646, 0.05144104825, 0.189840006, 0.4049863191, 0.4012362861, 0.1051855189}},
    {{3.273031938, 0.9200611311, 0.3593349765, 0.08636686991, 0.04797373812, 0.02724741144},
     {-0.006775596947, -0.05639325779, -0.1587856086, 0.5534527651, 0.501535102, 0.07223633674},
     {5.077973607, 1.34078694, 0.2248434849, 0.1131741848, 0.06076408893, 0.03315424265},
     {-0.00332992984, -0.0141948834, 0.163939577, 0.4485358256, 0.390881305, 0.07411456232}},
    {{1.365346, 0.4393213, 0.1877069, 0.0936027, 0.05052263, 0.02809354},
     {0.003775056, -0.05585965, -0.3192946, -0.0276478, 0.9049199, 0.3406258},
     {1.365346, 0.4393213, 0.1877069, 0.0936027, 0.05052263, 0.02809354},
     {-0.007052075, -0.05259505, -0.0377345, 0.3874773, 0.5791672, 0.1221817}},
    {{0.7701420258, 0.2756268915, 0.130184748, 0.0695344194, 0.04002545502, 0.02348388309},
     {0.01267447151, 0.003266734789, -0.4307553999, -0.3231998963, 1.104322879, 0.4368498703},
     {0.7701420258, 0.2756268915, 0.130184748, 0.0695344194, 0.04002545502, 0.02348388309},
     {-0.001105673292, -0.06243132446, -0.1628476766, 0.3210328714, 0.6964579592,
      0.1493146125}},
};

// Picks the row of kRows from the atomic number; for example z = 8 gives 1 and z = 17 gives 2.
int RowOf(int z) {
  if (z < 2) return 0;
  if (z <= 9) return 1;
  if (z <= 17) return 2;
  if (z <= 35) return 3;
  if (z <= 53) return 4;
  return 1;
}

// Slot of the like-pair table of PMO and PMOw, or -1.
int LikeSlot(int z) {
  // The slot order is that of like_pair, H, O, F, N, and not that of the atomic numbers. Each slot
  // spans four doubles, so nitrogen (slot 3) starts at like_pair[12].
  switch (z) {
    case 1: return 0;
    case 8: return 1;
    case 9: return 2;
    case 7: return 3;
    default: return -1;
  }
}

// exp(-m) is exactly zero in double precision from here on; the Gaussians of the s-s
// overlap, which has no cut-off of its own, are skipped there.
constexpr double kExpZero = 746.0;

// Gaussian sum of the s function of type a with the p function of type b at r2 (bohr^2) and,
// with d and e not null, the two sums of its derivative added to *d and *e.
double SPSum(double**** const t[12], int a, int b, double r2, double* d, double* e) {
  // Type a must be the one carrying the s function, because tables 1, 4, 9 and 10 are not
  // symmetric in a and b. The derivative sums are added to, so the caller has to zero them first,
  // and d and e must be both null or both set, since only d is tested.
  double s = 0.0;
  for (int k = 0; k < 6; ++k)
    for (int l = 0; l < 6; ++l) {
      // A term is dropped once its exponential is below about 1e-13 (exp(-30)). The test comes
      // before both the value and the derivative sums, so the two leave out the same terms.
      const double m = t[1][a][b][k][l] * r2;
      if (m >= 30.0) continue;
      const double x = std::exp(-m);
      s += t[4][a][b][k][l] * x;
      if (d) {
        *d += t[9][a][b][k][l] * x;
        *e += t[10][a][b][k][l] * x;
      }
    }
  return s;
}

}  // namespace

// Everything that does not depend on the distance is worked out here once per ordered type pair,
// leaving one exponential per Gaussian pair for later. Tables 0 to 2 hold the exponents for s-s,
// s-p and p-p, 3 to 7 the prefactors, and 8 to 11 the factors of the derivatives. XPolOverlapInts
// reads them by these numbers, so the numbering must stay in step.
void XPolCalcOverlapParams(const int* z, int nt, const double* s_exp, const double* p_exp,
                           double**** t[12], int hamiltonian, const double* like_pair) {
  // The null test also protects the read of like_pair in the loop below.
  const bool pmo = (hamiltonian == XPOL_PMO || hamiltonian == XPOL_PMOW) && like_pair;
  for (int a = 0; a < nt; ++a) {
    for (int b = 0; b < nt; ++b) {
      double zsa = s_exp[a], zpa = p_exp[a], zsb = s_exp[b], zpb = p_exp[b];
      // Only a pair of one type with itself gets the like-pair exponent, and then for s and p
      // alike; a mixed pair such as O-H keeps the exponents of its elements.
      if (pmo && a == b && LikeSlot(z[a]) >= 0) {
        const double k = like_pair[4 * LikeSlot(z[a])];
        zsa = zpa = zsb = zpb = k;
      }
      const STO6G& ra = kRows[RowOf(z[a])];
      const STO6G& rb = kRows[RowOf(z[b])];
      for (int k = 0; k < 6; ++k) {
        // Stretching a Slater function by zeta scales its Gaussian exponents by zeta squared: zeta
        // = 2 makes each four times as large.
        const double as = zsa * zsa * ra.se[k], ap = zpa * zpa * ra.pe[k];
        const double cs = ra.sc[k], cp = ra.pc[k];
        for (int l = 0; l < 6; ++l) {
          const double bs = zsb * zsb * rb.se[l], bp = zpb * zpb * rb.pe[l];
          const double ds = rb.sc[l], dp = rb.pc[l];
          // The product of two Gaussians a and b falls off with distance as exp(-mu r^2), with mu
          // = ab/(a+b).
          const double mu_ss = as * bs / (as + bs);
          const double mu_sp = as * bp / (as + bp);
          const double mu_pp = ap * bp / (ap + bp);
          // The power is the overlap of two normalized s Gaussians at zero distance; it is 1 when
          // both exponents are equal.
          const double c_ss = cs * ds * std::pow(2.0 * std::sqrt(as * bs) / (as + bs), 1.5);
          // The second factor comes from the normalized p Gaussian, 2 sqrt(b) x times its s
          // Gaussian, taken at the product centre, which lies a/(a+b) of the separation away from
          // the p atom.
          const double c_sp = cs * dp * std::pow(2.0 * std::sqrt(as * bp) / (as + bp), 1.5) *
                              2.0 * as * std::sqrt(bp) / (as + bp);
          // Shared part of both p-p prefactors. c_pp1 goes with w_i w_j and c_pp2 with the
          // diagonal alone; for equal exponents c_pp2 reduces to cp dp, the overlap at zero
          // distance.
          const double tpp =
              cp * dp * std::pow(2.0 * std::sqrt(ap * bp) / (ap + bp), 1.5) / (ap + bp);
          const double c_pp1 = -4.0 * mu_pp * std::sqrt(ap * bp) * tpp;
          const double c_pp2 = 2.0 * std::sqrt(ap * bp) * tpp;
          t[0][a][b][k][l] = mu_ss;
          t[1][a][b][k][l] = mu_sp;
          t[2][a][b][k][l] = mu_pp;
          t[3][a][b][k][l] = c_ss;
          t[4][a][b][k][l] = c_sp;
          t[5][a][b][k][l] = c_pp1;
          t[6][a][b][k][l] = c_pp2;
          t[7][a][b][k][l] = c_pp1;
          // Differentiating exp(-mu r^2) by an Angstrom component gives -2 kB mu w_c; the w_c is
          // left to AddDerivs, so the table holds for every direction.
          t[8][a][b][k][l] = -2.0 * kB * mu_ss * c_ss;
          t[9][a][b][k][l] = -2.0 * kB * mu_sp * c_sp;
          // Second term of the product rule, from differentiating w_j itself; it counts only where
          // j is the direction of the derivative.
          t[10][a][b][k][l] = kB * c_sp;
          // Holds no prefactor, because it multiplies both c_pp1 and c_pp2.
          t[11][a][b][k][l] = -2.0 * kB * mu_pp;
        }
      }
    }
  }
}

void XPolOverlapInts(const XPolAtom* A, const XPolAtom* B, int ta, int tb, const double* sep,
                     double block[4][4], double**** const t[12], double f_ss, double f_sp,
                     double f_ps, double f_pp, XPolOverlapSums* z) {
  // The length in sep is not used; r2 is formed again from the components in bohr.
  const double w[3] = {sep[0] * kB, sep[1] * kB, sep[2] * kB};
  const double r2 = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
  // The sums below are accumulated, so old contents have to go first. Sums of shells the pair
  // lacks stay zero.
  if (z) *z = XPolOverlapSums();
  {
    double s = 0.0;
    for (int k = 0; k < 6; ++k)
      for (int l = 0; l < 6; ++l) {
        const double m = t[0][ta][tb][k][l] * r2;
        if (m >= kExpZero) continue;
        const double e = std::exp(-m);
        s += t[3][ta][tb][k][l] * e;
        if (z) z->ss += t[8][ta][tb][k][l] * e;
      }
    block[0][0] += 0.5 * f_ss * s;
  }
  // s of one atom with p of the other; for two atoms of one type the two sums are the same.
  double s_sp = 0.0, s_ps = 0.0;
  if (B->num_orbs > 1)
    s_sp = SPSum(t, ta, tb, r2, z ? &z->sp_d : nullptr, z ? &z->sp_e : nullptr);
  if (A->num_orbs > 1) {
    // The test on B makes sure s_sp was really computed before it is reused.
    if (B->num_orbs > 1 && ta == tb) {
      s_ps = s_sp;
      if (z) z->ps_d = z->sp_d, z->ps_e = z->sp_e;
    } else {
      // The types are swapped because here B carries the s function and A the p function.
      s_ps = SPSum(t, tb, ta, r2, z ? &z->ps_d : nullptr, z ? &z->ps_e : nullptr);
    }
  }
  if (B->num_orbs > 1)
    for (int j = 0; j < 3; ++j) block[0][1 + j] += 0.5 * f_sp * w[j] * s_sp;
  // The minus sign is there because w points from B to A, so the product centre lies on the
  // opposite side of a p function on A.
  if (A->num_orbs > 1)
    for (int j = 0; j < 3; ++j) block[1 + j][0] -= 0.5 * f_ps * w[j] * s_ps;
  if (A->num_orbs > 1 && B->num_orbs > 1) {
    double s1 = 0.0, s2 = 0.0;
    for (int k = 0; k < 6; ++k)
      for (int l = 0; l < 6; ++l) {
        const double m = t[2][ta][tb][k][l] * r2;
        if (m >= 30.0) continue;
        const double e = std::exp(-m);
        s1 += t[5][ta][tb][k][l] * e;
        s2 += t[6][ta][tb][k][l] * e;
        if (z) {
          const double d = t[11][ta][tb][k][l];
          z->sd1 += d * t[5][ta][tb][k][l] * e;
          z->sd2 += d * t[6][ta][tb][k][l] * e;
        }
      }
    if (z) z->s1 = s1, z->s2 = s2;
    // c_pp3 equals c_pp1, so the off-diagonal sum is s1.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // For w = (0, 0, 2) the zz element is 4 s1 + s2, xx and yy are s2, and the rest are zero.
        const double v = (i == j) ? w[i] * w[j] * s1 + s2 : w[i] * w[j] * s1;
        block[1 + i][1 + j] += 0.5 * f_pp * v;
      }
  }
}

namespace {

// Adds the derivatives along c from the sums, w being r_A - r_B in bohr.
void AddDerivs(const XPolAtom* A, const XPolAtom* B, const XPolOverlapSums& z, const double* w,
               double block[4][4], double f_ss, double f_sp, double f_ps, double f_pp, int c) {
  // The sums already contain kB and mu, so a bare w_c completes the chain rule. Signs and
  // resonance factors must match those of XPolOverlapInts.
  block[0][0] += 0.5 * f_ss * w[c] * z.ss;
  // s-p: (w_c w_j d_sp + [j = c] e_sp) E(mu_sp)
  if (B->num_orbs > 1)
    for (int j = 0; j < 3; ++j)
      block[0][1 + j] += 0.5 * f_sp * (w[c] * w[j] * z.sp_d + (j == c ? z.sp_e : 0.0));
  if (A->num_orbs > 1)
    for (int j = 0; j < 3; ++j)
      block[1 + j][0] -= 0.5 * f_ps * (w[c] * w[j] * z.ps_d + (j == c ? z.ps_e : 0.0));
  if (A->num_orbs > 1 && B->num_orbs > 1)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // Product rule on w_i w_j s1 + [i = j] s2. For c = x the xy element is kB w_y s1 + w_x^2
        // w_y sd1.
        double v;
        if (i == j)
          v = w[c] * (2.0 * kB * (i == c ? 1.0 : 0.0) * z.s1 + w[i] * w[i] * z.sd1 + z.sd2);
        else
          v = kB * w[j] * (c == i ? 1.0 : 0.0) * z.s1 + kB * w[i] * (c == j ? 1.0 : 0.0) * z.s1 +
              w[c] * w[i] * w[j] * z.sd1;
        block[1 + i][1 + j] += 0.5 * f_pp * v;
      }
}

}  // namespace

void XPolOverlapDerivs(const XPolAtom* A, const XPolAtom* B, int ta, int tb, const double* sep,
                       double block[4][4], double**** const t[12], double f_ss, double f_sp,
                       double f_ps, double f_pp, int c) {
  const double w[3] = {sep[0] * kB, sep[1] * kB, sep[2] * kB};
  // XPolOverlapInts adds to its block, so even this scratch one must start at zero. The zero
  // resonance factors are harmless because the sums do not contain them.
  double unused[4][4] = {};
  XPolOverlapSums z;
  XPolOverlapInts(A, B, ta, tb, sep, unused, t, 0.0, 0.0, 0.0, 0.0, &z);
  AddDerivs(A, B, z, w, block, f_ss, f_sp, f_ps, f_pp, c);
}

void XPolOverlapDerivsXYZ(const XPolAtom* A, const XPolAtom* B, int ta, int tb,
                          const double* sep, double block[3][4][4], double**** const t[12],
                          double f_ss, double f_sp, double f_ps, double f_pp,
                          const XPolOverlapSums* sums) {
  const double w[3] = {sep[0] * kB, sep[1] * kB, sep[2] * kB};
  XPolOverlapSums z;
  // Given sums must come from the same geometry and the same order of A and B; the resonance
  // factors may differ, as they are applied afterwards.
  if (sums) {
    z = *sums;
  } else {
    double unused[4][4] = {};
    XPolOverlapInts(A, B, ta, tb, sep, unused, t, 0.0, 0.0, 0.0, 0.0, &z);
  }
  for (int c = 0; c < 3; ++c) AddDerivs(A, B, z, w, block[c], f_ss, f_sp, f_ps, f_pp, c);
}
