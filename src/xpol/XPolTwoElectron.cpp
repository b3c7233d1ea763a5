// The multipole model of the NDDO two-centre integrals and its rotations.
#include "xpol/XPolTwoElectron.h"

#include <cmath>

#include "xpol/XPolAtom.h"

namespace {

constexpr double kE2 = 27.2114;                 // eV bohr
constexpr double kBohrPerA = 1.8897261328856432;  // 1/0.52917720859

struct Charge {
  double q, x, y, z, rho;
};

// Local products used by the charge model.
enum { SS, SSIG, SPI, SIGSIG, PIPI, PISIG, PSPS, NUM_PRODUCT_TYPES };

int ChargesOf(const XPolAtom* a, int type, bool collapse, Charge* c) {
  const double d1 = a->dd, d2 = a->qq, q2 = collapse ? 0.0 : 2.0 * a->qq;
  const double r0 = a->rho0, r1 = a->rho1, r2 = a->rho2;
  switch (type) {
    case SS: c[0] = {1.0, 0, 0, 0, r0}; return 1;
    case SSIG:
      c[0] = {0.5, 0, 0, d1, r1};
      c[1] = {-0.5, 0, 0, -d1, r1};
      return 2;
    case SPI:
      c[0] = {0.5, d1, 0, 0, r1};
      c[1] = {-0.5, -d1, 0, 0, r1};
      return 2;
    case SIGSIG:
      c[0] = {1.0, 0, 0, 0, r0};
      c[1] = {0.25, 0, 0, q2, r2};
      c[2] = {0.25, 0, 0, -q2, r2};
      c[3] = {-0.5, 0, 0, 0, r2};
      return 4;
    case PIPI:
      c[0] = {1.0, 0, 0, 0, r0};
      c[1] = {0.25, q2, 0, 0, r2};
      c[2] = {0.25, -q2, 0, 0, r2};
      c[3] = {-0.5, 0, 0, 0, r2};
      return 4;
    case PSPS:
      c[0] = {1.0, 0, 0, 0, r0};
      c[1] = {0.25, 0, q2, 0, r2};
      c[2] = {0.25, 0, -q2, 0, r2};
      c[3] = {-0.5, 0, 0, 0, r2};
      return 4;
    case PISIG:
      c[0] = {0.25, d2, 0, d2, r2};
      c[1] = {0.25, -d2, 0, -d2, r2};
      c[2] = {-0.25, d2, 0, -d2, r2};
      c[3] = {-0.25, -d2, 0, d2, r2};
      return 4;
  }
  return 0;
}

// Products of A and of B behind the positions 0 to 20 of the local list.
const int kPositions[21][2] = {
    {SS, SS},       {SSIG, SS},     {SIGSIG, SS},     {PIPI, SS},     {SS, SSIG},
    {SSIG, SSIG},   {SPI, SPI},     {SIGSIG, SSIG},   {PIPI, SSIG},   {PISIG, SPI},
    {SS, SIGSIG},   {SS, PIPI},     {SSIG, SIGSIG},   {SSIG, PIPI},   {SPI, PISIG},
    {SIGSIG, SIGSIG}, {PIPI, SIGSIG}, {SIGSIG, PIPI}, {PIPI, PIPI},   {PISIG, PISIG},
    {PIPI, PSPS}};

// Interaction of two charge sets, B's placed around z = -R (bohr); value and d/dR (bohr).
void Interact(const Charge* ca, int na, const Charge* cb, int nb, double rb, double& v,
              double& dv) {
  v = dv = 0.0;
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j) {
      const double dx = ca[i].x - cb[j].x, dy = ca[i].y - cb[j].y, dz = ca[i].z - cb[j].z + rb;
      const double a = ca[i].rho + cb[j].rho;
      const double w = dx * dx + dy * dy + dz * dz + a * a;
      const double inv = 1.0 / std::sqrt(w);
      const double qq = kE2 * ca[i].q * cb[j].q;
      v += qq * inv;
      dv -= qq * dz * inv * inv * inv;
    }
}

// Local products of one atom, index m(m+1)/2 + n over local orbitals s, sigma, pi, pi*.
// Position of the local list for a pair of local products, or -1 when the integral vanishes.
int PositionOf(int qa, int qb) {
  // pi and pi* counts of each local product.
  static const int npi[10] = {0, 0, 0, 1, 1, 2, 0, 0, 1, 0};
  static const int nps[10] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 2};
  if ((npi[qa] + npi[qb]) % 2 || (nps[qa] + nps[qb]) % 2) return -1;
  if (qa == 8 || qb == 8) return (qa == 8 && qb == 8) ? 21 : -1;
  if ((qa == 5 && qb == 9) || (qa == 9 && qb == 5)) return 20;
  // Replace pi* by pi: local products 6, 7, 9 become 3, 4, 5.
  static const int to_pi[10] = {0, 1, 2, 3, 4, 5, 3, 4, 5, 5};
  static const int type[10] = {SS, SSIG, SIGSIG, SPI, PISIG, PIPI, SPI, PISIG, -1, PIPI};
  const int ta = type[to_pi[qa]], tb = type[to_pi[qb]];
  for (int p = 0; p < 21; ++p)
    if (kPositions[p][0] == ta && kPositions[p][1] == tb) return p;
  return -1;
}

struct PositionTable {
  int pos[10][10];
  PositionTable() {
    for (int a = 0; a < 10; ++a)
      for (int b = 0; b < 10; ++b) pos[a][b] = PositionOf(a, b);
  }
};
const PositionTable kTable;

// Orbital transformation T (molecular s, px, py, pz by local s, sigma, pi, pi*) and, with
// k >= 0, its derivative.
void Transform(const double* sep, double T[4][4], double dT[4][4], int k) {
  double f[3][3], df[3][3];
  XPolLocalFrame(sep, f, df, k);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) T[i][j] = dT[i][j] = 0.0;
  T[0][0] = 1.0;
  for (int i = 0; i < 3; ++i)
    for (int l = 0; l < 3; ++l) {
      T[1 + i][1 + l] = f[l][i];
      dT[1 + i][1 + l] = k >= 0 ? df[l][i] : 0.0;
    }
}

// M[P][q]: weight of local product q in molecular product P; with dM its derivative.
void ProductWeights(const double T[4][4], const double dT[4][4], double M[10][10],
                    double dM[10][10], bool deriv) {
  for (int i = 0, P = 0; i < 4; ++i)
    for (int j = 0; j <= i; ++j, ++P)
      for (int m = 0, q = 0; m < 4; ++m)
        for (int n = 0; n <= m; ++n, ++q) {
          double v = T[i][m] * T[j][n];
          double d = deriv ? dT[i][m] * T[j][n] + T[i][m] * dT[j][n] : 0.0;
          if (m != n) {
            v += T[i][n] * T[j][m];
            if (deriv) d += dT[i][n] * T[j][m] + T[i][n] * dT[j][m];
          }
          M[P][q] = v;
          dM[P][q] = d;
        }
}

void Rotate(int norbs_a, int norbs_b, const double* sep, const double* ints, double* out, int k) {
  const bool deriv = k >= 0;
  const int na = norbs_a > 1 ? 10 : 1, nb = norbs_b > 1 ? 10 : 1;
  if (na == 1 && nb == 1) {
    out[0] = deriv ? 0.0 : ints[0];
    return;
  }
  double T[4][4], dT[4][4], M[10][10], dM[10][10];
  Transform(sep, T, dT, k);
  ProductWeights(T, dT, M, dM, deriv);
  // Local product matrix L[qa][qb].
  double L[10][10];
  for (int a = 0; a < na; ++a)
    for (int b = 0; b < nb; ++b) {
      const int p = kTable.pos[a][b];
      L[a][b] = p < 0 ? 0.0 : ints[p];
    }
  // Y = L MB^T (and L dMB^T), then out = MA Y (+ dMA Y).
  double Y[10][10], dY[10][10];
  for (int a = 0; a < na; ++a)
    for (int PB = 0; PB < nb; ++PB) {
      double s = 0.0, d = 0.0;
      for (int b = 0; b < nb; ++b) {
        if (L[a][b] == 0.0) continue;
        s += L[a][b] * (nb == 1 ? 1.0 : M[PB][b]);
        if (deriv && nb > 1) d += L[a][b] * dM[PB][b];
      }
      Y[a][PB] = s;
      dY[a][PB] = d;
    }
  for (int PA = 0; PA < na; ++PA)
    for (int PB = 0; PB < nb; ++PB) {
      double s = 0.0;
      for (int a = 0; a < na; ++a) {
        const double ma = na == 1 ? 1.0 : M[PA][a];
        if (!deriv) {
          s += ma * Y[a][PB];
        } else {
          s += ma * dY[a][PB];
          if (na > 1) s += dM[PA][a] * Y[a][PB];
        }
      }
      out[PA * nb + PB] = s;
    }
}

// L[qa][qb] of a local list.
void LocalMatrix(int na, int nb, const double* ints, double L[10][10]) {
  for (int a = 0; a < na; ++a)
    for (int b = 0; b < nb; ++b) {
      const int p = kTable.pos[a][b];
      L[a][b] = p < 0 ? 0.0 : ints[p];
    }
}

// Local products that an s-only partner meets: (s s), (sigma s), (sigma sigma), (pi pi) and
// (pi* pi*); every other entry of its local column is zero.
constexpr int kAxial[5] = {0, 1, 2, 5, 9};

// Kind of a product: (s s) 0, (p s) 1, (p p) 2. A rotation keeps s apart from p, so the
// weight of a local product in a molecular product of another kind is zero, and so is its
// derivative.
constexpr int kKind[10] = {0, 1, 2, 1, 2, 2, 1, 2, 2, 2};
// The products of each kind.
constexpr int kKindSize[3] = {1, 3, 6};
constexpr int kOfKind[3][6] = {{0}, {1, 3, 6}, {2, 4, 5, 7, 8, 9}};

// The weights M[P][q] of the columns q in `cols` and their derivatives dM[c][P][q] along the
// three components of the separation, from one frame and its three derivatives (as
// ProductWeights, column by column).
template <int NCOLS>
void PairWeights(const double* sep, const int* cols, double M[10][10], double dM[3][10][10]) {
  double T[4][4], dT[3][4][4];
  for (int c = 0; c < 3; ++c) Transform(sep, T, dT[c], c);
  for (int i = 0, P = 0; i < 4; ++i)
    for (int j = 0; j <= i; ++j, ++P)
      for (int x = 0; x < NCOLS; ++x) {
        // Local product q = m (m + 1) / 2 + n of orbitals m >= n.
        static const int kFirst[10] = {0, 1, 1, 2, 2, 2, 3, 3, 3, 3};
        static const int kSecond[10] = {0, 0, 1, 0, 1, 2, 0, 1, 2, 3};
        const int q = cols[x], m = kFirst[q], n = kSecond[q];
        if (kKind[P] != kKind[q]) {
          M[P][q] = dM[0][P][q] = dM[1][P][q] = dM[2][P][q] = 0.0;
          continue;
        }
        double v = T[i][m] * T[j][n];
        if (m != n) v += T[i][n] * T[j][m];
        M[P][q] = v;
        for (int c = 0; c < 3; ++c) {
          double d = dT[c][i][m] * T[j][n] + T[i][m] * dT[c][j][n];
          if (m != n) d += dT[c][i][n] * T[j][m] + T[i][n] * dT[c][j][m];
          dM[c][P][q] = d;
        }
      }
}

// Pair blocks of two s,p atoms: out = M L M^T, the distance term M dL M^T x_c / r and the
// frame term dM L M^T + M L dM^T, each sum over the local products in ascending order; the
// inner loops run over the products of B with the weights transposed.
void PairBlocksSP(const double* sep, const double* ints, const double* derivs, double* out,
                  double* const* d) {
  // Rows over B's products are padded to kRow entries (zero weights) so that the inner loops
  // run in whole vector registers; the padding is never stored.
  constexpr int kRow = 12;
  static const int kAll[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const double r = sep[3];
  double M[10][10], dM[3][10][10], L[10][10], dL[10][10];
  PairWeights<10>(sep, kAll, M, dM);
  LocalMatrix(10, 10, ints, L);
  LocalMatrix(10, 10, derivs, dL);
  double Mt[10][kRow] = {};
  for (int P = 0; P < 10; ++P)
    for (int q = 0; q < 10; ++q) Mt[q][P] = M[P][q];
  // Y = L M^T, dY = dL M^T.
  double Y[10][kRow] = {}, dY[10][kRow] = {};
  for (int a = 0; a < 10; ++a)
    for (int b = 0; b < 10; ++b) {
      if (L[a][b] != 0.0)
        for (int PB = 0; PB < kRow; ++PB) Y[a][PB] += L[a][b] * Mt[b][PB];
      if (dL[a][b] != 0.0)
        for (int PB = 0; PB < kRow; ++PB) dY[a][PB] += dL[a][b] * Mt[b][PB];
    }
  // Sums over A's local products a run over the kind of PA only (the other weights are zero).
  double rd[100];
  for (int PA = 0; PA < 10; ++PA) {
    double s[kRow] = {}, t[kRow] = {};
    const int kind = kKind[PA];
    for (int x = 0; x < kKindSize[kind]; ++x) {
      const int a = kOfKind[kind][x];
      for (int PB = 0; PB < kRow; ++PB) {
        s[PB] += M[PA][a] * Y[a][PB];
        t[PB] += M[PA][a] * dY[a][PB];
      }
    }
    for (int PB = 0; PB < 10; ++PB) {
      out[PA * 10 + PB] = s[PB];
      rd[PA * 10 + PB] = t[PB];
    }
  }
  for (int c = 0; c < 3; ++c) {
    double* dc = d[c];
    for (int k = 0; k < 100; ++k) dc[k] = rd[k] * sep[c] / r;
    double dMt[10][kRow] = {};
    for (int P = 0; P < 10; ++P)
      for (int q = 0; q < 10; ++q) dMt[q][P] = dM[c][P][q];
    // Z = L dMB^T.
    double Z[10][kRow] = {};
    for (int a = 0; a < 10; ++a)
      for (int b = 0; b < 10; ++b)
        if (L[a][b] != 0.0)
          for (int PB = 0; PB < kRow; ++PB) Z[a][PB] += L[a][b] * dMt[b][PB];
    for (int PA = 0; PA < 10; ++PA) {
      double s[kRow] = {};
      const int kind = kKind[PA];
      for (int x = 0; x < kKindSize[kind]; ++x) {
        const int a = kOfKind[kind][x];
        for (int PB = 0; PB < kRow; ++PB) {
          s[PB] += M[PA][a] * Z[a][PB];
          s[PB] += dM[c][PA][a] * Y[a][PB];
        }
      }
      // The (ss, ss) entry has no frame term.
      for (int PB = PA == 0 ? 1 : 0; PB < 10; ++PB) dc[PA * 10 + PB] += s[PB];
    }
  }
}

// Pair blocks of an s,p atom with an s-only one (`sp_first` when A is the s,p atom): a single
// column (or row) of ten products, which meets only the axial local products.
void PairBlocksSPWithS(bool sp_first, const double* sep, const double* ints,
                       const double* derivs, double* out, double* const* d) {
  const double r = sep[3];
  double M[10][10], dM[3][10][10];
  PairWeights<5>(sep, kAxial, M, dM);
  double y[5], dy[5];
  for (int x = 0; x < 5; ++x) {
    const int q = kAxial[x];
    const int p = sp_first ? kTable.pos[q][0] : kTable.pos[0][q];
    y[x] = p < 0 ? 0.0 : ints[p];
    dy[x] = p < 0 ? 0.0 : derivs[p];
  }
  double rd[10];
  for (int P = 0; P < 10; ++P) {
    double s = 0.0, t = 0.0;
    for (int x = 0; x < 5; ++x) {
      s += y[x] * M[P][kAxial[x]];
      t += dy[x] * M[P][kAxial[x]];
    }
    out[P] = s;
    rd[P] = t;
  }
  for (int c = 0; c < 3; ++c) {
    for (int P = 0; P < 10; ++P) d[c][P] = rd[P] * sep[c] / r;
    for (int P = 1; P < 10; ++P) {
      double s = 0.0;
      for (int x = 0; x < 5; ++x) s += y[x] * dM[c][P][kAxial[x]];
      d[c][P] += s;
    }
  }
}

}  // namespace

void XPolRotatePairBlocks(int norbs_a, int norbs_b, const double* sep, const double* ints,
                          const double* derivs, double* out, double* const* d) {
  const bool pa = norbs_a > 1, pb = norbs_b > 1;
  if (pa && pb) {
    PairBlocksSP(sep, ints, derivs, out, d);
  } else if (pa || pb) {
    PairBlocksSPWithS(pa, sep, ints, derivs, out, d);
  } else {
    const double r = sep[3];
    out[0] = ints[0];
    for (int c = 0; c < 3; ++c) d[c][0] = derivs[0] * sep[c] / r;
  }
}

namespace {

// The frame built around the third axis: Y = (-s X2/Z3, |X1/Z3|, 0), Z = (-X1 X3/Z3,
// -X2 X3/Z3, Z3) with Z3 = sqrt(1 - X3^2) and s the sign of X1 (-1 for 0), and with dX given
// its derivative, s held fixed.
void AxisFrame(const double* X, const double* dX, double f[3][3], double df[3][3]) {
  const double Z3 = std::sqrt(1.0 - X[2] * X[2]);
  const double s = X[0] > 0.0 ? 1.0 : -1.0;
  f[0][0] = X[0], f[0][1] = X[1], f[0][2] = X[2];
  f[1][0] = -s * X[1] / Z3, f[1][1] = std::fabs(X[0] / Z3), f[1][2] = 0.0;
  f[2][0] = -X[0] * X[2] / Z3, f[2][1] = -X[1] * X[2] / Z3, f[2][2] = Z3;
  if (!dX) return;
  const double dZ3 = -X[2] * dX[2] / Z3;
  df[0][0] = dX[0], df[0][1] = dX[1], df[0][2] = dX[2];
  df[1][0] = -s * (dX[1] * Z3 - X[1] * dZ3) / (Z3 * Z3);
  df[1][1] = s * (dX[0] * Z3 - X[0] * dZ3) / (Z3 * Z3);
  df[1][2] = 0.0;
  df[2][0] = -(dX[0] * X[2] + X[0] * dX[2]) / Z3 + X[0] * X[2] * dZ3 / (Z3 * Z3);
  df[2][1] = -(dX[1] * X[2] + X[1] * dX[2]) / Z3 + X[1] * X[2] * dZ3 / (Z3 * Z3);
  df[2][2] = dZ3;
}

}  // namespace

void XPolLocalFrame(const double* sep, double f[3][3], double df[3][3], int k) {
  const double R = sep[3];
  const double X[3] = {sep[0] / R, sep[1] / R, sep[2] / R};
  double dX[3] = {0.0, 0.0, 0.0};
  if (k >= 0)
    for (int i = 0; i < 3; ++i) dX[i] = ((i == k ? 1.0 : 0.0) - X[i] * X[k]) / R;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) df[i][j] = 0.0;
  if (std::fabs(X[2]) < 0.99999999) {
    AxisFrame(X, k >= 0 ? dX : nullptr, f, df);
    return;
  }
  // Near the z axis the construction above loses its accuracy (Z3 -> 0), and a frame with
  // fixed Y and Z is not orthogonal to X once the pair is slightly off the axis, which makes
  // both the integrals and their derivatives wrong to first order. The same construction
  // around the x axis (components cycled z, x, y) is well conditioned there; since rotations
  // about X leave every integral unchanged, it yields the same integrals, and exactly on the
  // axis the same frame Y = (0, 1, 0), Z = (1, 0, 0).
  const double Xc[3] = {X[1], X[2], X[0]};
  const double dXc[3] = {dX[1], dX[2], dX[0]};
  double fc[3][3], dfc[3][3] = {};
  AxisFrame(Xc, k >= 0 ? dXc : nullptr, fc, dfc);
  for (int l = 0; l < 3; ++l)
    for (int i = 0; i < 3; ++i) {
      f[l][i] = fc[l][(i + 2) % 3];
      df[l][i] = k >= 0 ? dfc[l][(i + 2) % 3] : 0.0;
    }
}

void XPolMultipoleLocalFrame(const XPolAtom* a, const XPolAtom* b, double r, double* ints,
                             double* derivs) {
  const double rb = r * kBohrPerA;
  const bool pa = a->num_orbs > 1, pb = b->num_orbs > 1;
  const bool collapse = a->atomic_num == 1 && b->atomic_num == 1 &&
                        ((a->hamiltonian == XPOL_PMO && b->hamiltonian == XPOL_PMO) ||
                         (a->hamiltonian == XPOL_PMOW && b->hamiltonian == XPOL_PMOW));
  // An s-only atom has only the (s s) charge.
  Charge ca[NUM_PRODUCT_TYPES][4], cb[NUM_PRODUCT_TYPES][4];
  int na[NUM_PRODUCT_TYPES] = {}, nb[NUM_PRODUCT_TYPES] = {};
  for (int t = 0; t < (pa ? NUM_PRODUCT_TYPES : 1); ++t) na[t] = ChargesOf(a, t, collapse, ca[t]);
  for (int t = 0; t < (pb ? NUM_PRODUCT_TYPES : 1); ++t) nb[t] = ChargesOf(b, t, collapse, cb[t]);
  for (int p = 0; p < 21; ++p) {
    const int ta = kPositions[p][0], tb = kPositions[p][1];
    if (!pa && ta != SS) continue;
    if (!pb && tb != SS) continue;
    double v, dv;
    Interact(ca[ta], na[ta], cb[tb], nb[tb], rb, v, dv);
    ints[p] = v;
    if (derivs) derivs[p] = dv * kBohrPerA;
  }
  if (pa && pb) {
    ints[21] = 0.5 * (ints[18] - ints[20]);
    if (derivs) derivs[21] = 0.5 * (derivs[18] - derivs[20]);
  }
}

void XPolRotateInts(int norbs_a, int norbs_b, const double* sep, const double* ints,
                    double* out) {
  Rotate(norbs_a, norbs_b, sep, ints, out, -1);
}

void XPolRotateDerivs(int norbs_a, int norbs_b, const double* sep, const double* ints,
                      double* out, int k) {
  Rotate(norbs_a, norbs_b, sep, ints, out, k);
}

void XPolRotateOneSide(const double* sep, const double* vals, double* out, int k) {
  double T[4][4], dT[4][4], M[10][10], dM[10][10];
  Transform(sep, T, dT, k);
  ProductWeights(T, dT, M, dM, k >= 0);
  const double L[10] = {vals[0], vals[1], vals[2], 0, 0, vals[3], 0, 0, 0, vals[3]};
  for (int P = 0; P < 10; ++P) {
    double s = 0.0;
    for (int q = 0; q < 10; ++q) s += (k >= 0 ? dM[P][q] : M[P][q]) * L[q];
    out[P] = s;
  }
}

void XPolRotateCoreIntPMO(const double* sep, const double* core, double* out) {
  XPolRotateOneSide(sep, core, out, -1);
  XPolRotateOneSide(sep, core + 4, out + 10, -1);
}

void XPolRotateCoreDerivPMO(const double* sep, const double* core, double* out, int k) {
  XPolRotateOneSide(sep, core, out, k);
  XPolRotateOneSide(sep, core + 4, out + 10, k);
}
