// Energy terms of a fragment: electronic, core-core (with the PM6 pair terms and planar
// nitrogen correction), dispersion and the atomic sums of the heat of formation.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <tuple>
#include <vector>

#include "xpol/XPolAtom.h"
#include "xpol/XPolFrag.h"

namespace {

// Computes the energy terms of one fragment and, for the core and dispersion terms, their
// Cartesian gradients. The pair loops read separations from the packed dist rows, form an energy
// and its R derivative side by side, and hand the derivative to AddPairGrad. The core terms share
// grad_core: the pair routines clear it and NitrogenPM6 only adds to it, so NitrogenPM6 has to
// come second. The electronic energy is a sum over packed triangles handed in by the caller, which
// lets FindLowerOccupation rate a trial occupation with the same code.
constexpr double kE2 = 27.2114;
constexpr double kB = 1.8897261328856432;
// gamma = kE2 / sqrt((kB R)^2 + rho^2) is differentiated by R, not by kB R, so the chain rule's
// extra factor kB is folded in here.
constexpr double kDGamma = -51.422093692404395;  // -27.2114 * 1.8897261328856432

// sep holds r_a - r_b and, in sep[3], its length R, so dR/dr_a is sep / R and dR/dr_b its
// negative. The equal and opposite additions leave the net gradient of the fragment unchanged. R
// must not be zero.
void AddPairGrad(double** g, int a, int b, const double* sep, double dEdR) {
  for (int k = 0; k < 3; ++k) {
    const double v = dEdR * sep[k] / sep[3];
    g[a][k] += v;
    g[b][k] -= v;
  }
}

void ZeroRows(double** g, int n) {
  for (int i = 0; i < n; ++i) g[i][0] = g[i][1] = g[i][2] = 0.0;
}

// PM6 pair parameters (alpha, x) by J = Zmax(Zmax - 1)/2 + Zmin - 1 for H to F.
bool PM6Pair(int za, int zb, double& alpha, double& x) {
  // Sorting the two numbers makes the lookup independent of atom order. Carbon and hydrogen give J
  // = 6 * 5 / 2 + 1 - 1 = 15, two carbons 15 + 6 - 1 = 20.
  const int zmax = std::max(za, zb), zmin = std::min(za, zb);
  const int J = zmax * (zmax - 1) / 2 + zmin - 1;
  struct Entry {
    int j;
    double alpha, x;
  };
  static const Entry table[] = {
      {0, 3.540942, 2.243587},  {15, 1.027806, 0.216506}, {20, 2.613713, 0.81351},
      {21, 0.969406, 0.175506}, {26, 2.686108, 0.859949}, {27, 2.574502, 0.675313},
      {28, 1.260942, 0.192295}, {33, 2.889607, 0.990211}, {34, 2.784292, 0.764756},
      {35, 2.623998, 0.535112}, {36, 3.13674, 0.815802},  {41, 3.0276, 0.732968},
      {42, 2.856646, 0.635854}, {43, 3.015444, 0.674251}, {44, 3.175759, 0.681343}};
  for (const Entry& e : table)
    if (e.j == J) {
      alpha = e.alpha;
      x = e.x;
      return true;
    }
  // alpha and x keep the caller's values here. NuclEnergyPM6 starts both at zero, so a pair
  // without an entry gets M = 0.
  return false;
}

// (Z'a Z'b / R) sum K exp(-L (R - M)^2) over both atoms' Gaussians, and its R derivative.
void Gaussians(const XPolAtom& a, const XPolAtom& b, double R, double& e, double& de) {
  const double zz = a.core_charge * b.core_charge;
  double s = 0.0, ds = 0.0;
  for (const XPolAtom* x : {&a, &b})
    for (int k = 0; k < x->num_fn; ++k) {
      const double d = R - x->fn3[k];
      const double g = x->fn1[k] * std::exp(-x->fn2[k] * d * d);
      s += g;
      ds += -2.0 * x->fn2[k] * d * g;
    }
  e = zz / R * s;
  de = zz * (ds / R - s / (R * R));
}

}  // namespace

// Half the sum over the full symmetric matrices, taken from the lower triangle: an off-diagonal
// element stands for two and keeps weight 1, a diagonal one needs 1/2. With products 4, 1, 6 for
// two orbitals, s = 11 and d = 10 give 6, which is (4 + 1 + 1 + 6) / 2.
double XPolFrag::ElecEnergyOf(const double* p, const double* pa, const double* pb,
                              const double* fa, const double* fb) const {
  double s = 0.0, d = 0.0;
  for (int i = 0, k = 0; i < num_orbs; ++i)
    for (int j = 0; j <= i; ++j, ++k) {
      // The embedding matrix carries a 2 to cancel the overall half. This counts it once only if
      // fa and fb do not contain it; ConvergeUHF rebuilds them from hcore before asking for the
      // energy.
      const double v = p[k] * (hcore[k] + 2.0 * qmmm_fock[k]) + pa[k] * fa[k] + pb[k] * fb[k];
      s += v;
      if (i == j) d += v;
    }
  return s - 0.5 * d;
}

double XPolFrag::ElecEnergyUHF() {
  e_elec = ElecEnergyOf(density, density_alpha, density_beta, fock_alpha, fock_beta);
  return e_elec;
}

double XPolFrag::NuclEnergy() {
  if (hamiltonian == XPOL_PM6) {
    // Two statements fix the order, which C++ leaves open for the operands of +: NuclEnergyPM6
    // clears grad_core and would wipe the nitrogen gradient if it ran second.
    const double e = NuclEnergyPM6();
    return e + NitrogenPM6();
  }
  ZeroRows(grad_core, num_atoms);
  const bool pmo = hamiltonian == XPOL_PMO || hamiltonian == XPOL_PMOW;
  const bool gauss = hamiltonian == XPOL_AM1 || hamiltonian == XPOL_AM1D ||
                     hamiltonian == XPOL_RM1 || hamiltonian == XPOL_PM3 ||
                     hamiltonian == XPOL_PM3D;
  double total = 0.0;
  for (int b = 1; b < num_atoms; ++b)
    for (int a = 0; a < b; ++a) {
      const XPolAtom& A = atoms[a];
      const XPolAtom& B = atoms[b];
      // Row b of a packed lower triangle with diagonal, valid for a < b: a = 1, b = 3 is entry 6 +
      // 1 = 7.
      const double* sep = dist[b * (b + 1) / 2 + a];
      const double R = sep[3], Rb = kB * R;
      const double rho = A.rho0 + B.rho0;
      const double w = Rb * Rb + rho * rho;
      const double gamma = kE2 / std::sqrt(w);
      const double dgamma = kDGamma * Rb / (w * std::sqrt(w));
      double fa = std::exp(-A.alpha_exp * R), fb = std::exp(-B.alpha_exp * R);
      double dfa = -A.alpha_exp * fa, dfb = -B.alpha_exp * fb;
      const int za = A.atomic_num, zb = B.atomic_num;
      // For N-H and O-H the heavy atom's exponential is multiplied by R, which gives the slope (1
      // - alpha R) exp(-alpha R). The derivative is set first because it needs the exponential
      // before it is overwritten.
      if (za == 1 && (zb == 7 || zb == 8)) {
        dfb = fb - B.alpha_exp * R * fb;
        fb = R * fb;
      } else if (zb == 1 && (za == 7 || za == 8)) {
        dfa = fa - A.alpha_exp * R * fa;
        fa = R * fa;
      }
      // The PMO models replace the exponentials set above for H-H, N-N, O-O and F-F; other pairs,
      // N-H and O-H among them, keep theirs.
      if (pmo) {
        if (za == 1 && zb == 1) {
          fa = std::exp(-A.fn1[0] * R);
          dfa = -A.fn1[0] * fa;
          fb = std::exp(-B.fn1[0] * R);
          dfb = -B.fn1[0] * fb;
        } else if (za == zb && (za == 7 || za == 8 || za == 9)) {
          for (auto [x, f, df] : {std::tuple<const XPolAtom*, double*, double*>{&A, &fa, &dfa},
                                  {&B, &fb, &dfb}}) {
            const double ea = std::exp(-x->alpha_exp * R), ec = std::exp(-x->fn1[0] * R);
            *f = (R - 1.0) * ea + ec;
            *df = ea - x->alpha_exp * (R - 1.0) * ea - x->fn1[0] * ec;
          }
        }
      }
      const double zz = A.core_charge * B.core_charge;
      double e = zz * gamma * (1.0 + fa + fb);
      double de = zz * (dgamma * (1.0 + fa + fb) + gamma * (dfa + dfb));
      // The PMO models use fn1 for pair exponents and scale factors, so the Gaussian sum, which
      // reads it as amplitudes, is limited to the models in gauss.
      if (gauss) {
        double eg, deg;
        Gaussians(A, B, R, eg, deg);
        e += eg;
        de += deg;
      }
      total += e;
      AddPairGrad(grad_core, a, b, sep, de);
    }
  e_core = total;
  return total;
}

double XPolFrag::NuclEnergyPM6() {
  ZeroRows(grad_core, num_atoms);
  // Cube roots of the atomic numbers, once per atom rather than once per pair.
  std::vector<double> cbrt_z(num_atoms);
  for (int i = 0; i < num_atoms; ++i)
    cbrt_z[i] = std::cbrt(static_cast<double>(atoms[i].atomic_num));
  double total = 0.0;
  for (int b = 1; b < num_atoms; ++b)
    for (int a = 0; a < b; ++a) {
      const XPolAtom& A = atoms[a];
      const XPolAtom& B = atoms[b];
      const double* sep = dist[b * (b + 1) / 2 + a];
      const double R = sep[3], Rb = kB * R;
      const double rho = A.rho0 + B.rho0;
      const double w = Rb * Rb + rho * rho;
      const double gamma = kE2 / std::sqrt(w);
      const double dgamma = kDGamma * Rb / (w * std::sqrt(w));
      const int za = A.atomic_num, zb = B.atomic_num;
      double alpha = 0.0, x = 0.0;
      PM6Pair(za, zb, alpha, x);
      const int zmax = std::max(za, zb), zmin = std::min(za, zb);
      double M, dM;
      if (zmin == 1 && (zmax == 6 || zmax == 7 || zmax == 8)) {
        M = 2.0 * x * std::exp(-alpha * R * R);
        dM = -2.0 * alpha * R * M;
      } else {
        const double R2 = R * R, R5 = R2 * R2 * R;
        // dr6 is the R derivative of r6, with 6 * 0.0003 = 0.0018. At R = 2, r6 = 2 + 0.0003 * 64
        // = 2.0192 and dr6 = 1 + 0.0018 * 32 = 1.0576.
        const double r6 = R + 0.0003 * R5 * R, dr6 = 1.0 + 0.0018 * R5;
        if (za == 6 && zb == 6) {
          // The literal 2.613713 repeats alpha of table entry 20, while x still comes from the
          // table; a new alpha has to be entered in the table, here and in dM.
          const double e1 = 2.0 * x * std::exp(-2.613713 * r6), e2 = 9.28 * std::exp(-5.98 * R);
          M = e1 + e2;
          dM = -2.613713 * dr6 * e1 - 5.98 * e2;
        } else {
          M = 2.0 * x * std::exp(-alpha * r6);
          dM = -alpha * dr6 * M;
        }
      }
      const double zz = A.core_charge * B.core_charge;
      // Short-range repulsion 1e-8 t^12, whose slope is -12 / R times itself. Two hydrogens at R =
      // 2 have t = 1 and add 1e-8; at R = 1, t = 2 and the term is 4096 times larger.
      const double t = (cbrt_z[a] + cbrt_z[b]) / R;
      const double t3 = t * t * t, t6 = t3 * t3;
      const double t12 = 1e-8 * t6 * t6;
      double eg, deg;
      Gaussians(A, B, R, eg, deg);
      total += zz * gamma * (1.0 + M) + t12 + eg;
      const double de = zz * (dgamma * (1.0 + M) + gamma * dM) - 12.0 / R * t12 + deg;
      AddPairGrad(grad_core, a, b, sep, de);
    }
  e_core = total;
  return total;
}

// Rewards a planar nitrogen: S sums the three angles between its three nearest neighbours and
// reaches 2 pi when they lie in one plane around it. The energy is then kScale and shrinks by a
// factor e for each 0.1 rad missing, to about -0.00798 at the first step.
double XPolFrag::NitrogenPM6() {
  constexpr double kScale = -0.02168209709243078;
  constexpr double kTwoPi = 6.283185307179586;
  double total = 0.0;
  for (int n = 0; n < num_atoms; ++n) {
    if (atoms[n].atomic_num != 7) continue;
    std::vector<std::pair<double, int>> near;
    for (int j = 0; j < num_atoms; ++j) {
      if (j == n) continue;
      const int lo = std::min(j, n), hi = std::max(j, n);
      const double R = dist[hi * (hi + 1) / 2 + lo][3];
      if (R < 2.5) near.emplace_back(R, j);
    }
    // The stable sort keeps equally distant neighbours in atom order, so the choice of three is
    // reproducible.
    std::stable_sort(near.begin(), near.end(),
                     [](const std::pair<double, int>& x, const std::pair<double, int>& y) {
                       return x.first < y.first;
                     });
    if (near.size() < 3) continue;
    int nb[3];
    for (int k = 0; k < 3; ++k) nb[k] = near[k].second;
    if (atoms[nb[0]].atomic_num == 1 && atoms[nb[1]].atomic_num == 1 &&
        atoms[nb[2]].atomic_num == 1)
      continue;
    // u_k = r_k - r_N.
    double u[3][3];
    for (int k = 0; k < 3; ++k) {
      const int j = nb[k];
      const int lo = std::min(j, n), hi = std::max(j, n);
      const double* d = dist[hi * (hi + 1) / 2 + lo];
      const double sign = (lo == j) ? 1.0 : -1.0;  // dist holds r_lo - r_hi
      for (int c = 0; c < 3; ++c) u[k][c] = sign * d[c];
    }
    double S = 0.0;
    double gS[3][3] = {};  // dS/du_k
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& p : pairs) {
      const double* a = u[p[0]];
      const double* b = u[p[1]];
      const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
      const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
      const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
      // The cosine is clamped: rounding can push collinear neighbours just past +-1.
      const double c = std::max(-1.0, std::min(1.0, dot / (la * lb)));
      S += std::acos(c);
      // d acos(c) = -dc / sin; at collinear neighbours the angle has no derivative and
      // its gradient term is left out.
      const double sn = std::sqrt(std::max(0.0, 1.0 - c * c));
      if (sn < 1e-12) continue;
      for (int k = 0; k < 3; ++k) {
        // Derivative of the cosine by a, then by b; the minus signs below come from d acos.
        const double dca = b[k] / (la * lb) - c * a[k] / (la * la);
        const double dcb = a[k] / (la * lb) - c * b[k] / (lb * lb);
        gS[p[0]][k] -= dca / sn;
        gS[p[1]][k] -= dcb / sn;
      }
    }
    const double E = kScale * std::exp(-10.0 * (kTwoPi - S));
    total += E;
    // S enters the exponent as +10 S, hence the positive factor. Since u_k = r_k - r_N, the
    // nitrogen takes the negative of each neighbour's share.
    const double dEdS = 10.0 * E;
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c) {
        grad_core[nb[k]][c] += dEdS * gS[k][c];
        grad_core[n][c] -= dEdS * gS[k][c];
      }
  }
  return total;
}

double XPolFrag::DispEnergy() {
  // Cleared before the model test, because SumGrad adds grad_disp for every model.
  ZeroRows(grad_disp, num_atoms);
  if (!(hamiltonian == XPOL_AM1D || hamiltonian == XPOL_PM3D || hamiltonian == XPOL_PMO ||
        hamiltonian == XPOL_PMOW))
    return 0.0;
  auto params = [](int z, double& c6, double& r0) {
    switch (z) {
      case 1: c6 = 0.16, r0 = 1.11; return;
      case 6: c6 = 1.65, r0 = 1.61; return;
      case 7: c6 = 1.11, r0 = 1.55; return;
      case 8: c6 = 0.70, r0 = 1.49; return;
      case 9: c6 = 0.57, r0 = 1.43; return;
      case 10: c6 = 0.45, r0 = 1.38; return;
      case 16: c6 = 10.3, r0 = 1.87; return;
      default: c6 = 0.0, r0 = 0.0; return;
    }
  };
  double sum = 0.0;
  for (int b = 1; b < num_atoms; ++b)
    for (int a = 0; a < b; ++a) {
      double ca, ra, cb, rb;
      params(atoms[a].atomic_num, ca, ra);
      params(atoms[b].atomic_num, cb, rb);
      // Avoids 0 / 0 when neither element is listed. With just one listed, c6 is zero and the pair
      // adds nothing.
      if (ca + cb == 0.0) continue;
      const double* sep = dist[b * (b + 1) / 2 + a];
      const double R = sep[3];
      const double c6 = 2.0 * ca * cb / (ca + cb);
      const double r0 = ra + rb;
      // Damping switches the attraction off at short range: at R = r0, d = 1 and f = 1/2, and f
      // tends to 1 beyond.
      const double d = std::exp(-23.0 * (R / r0 - 1.0));
      const double f = 1.0 / (1.0 + d);
      const double R3 = R * R * R;
      const double term = c6 * f / (R3 * R3);
      sum += term;
      // Logarithmic derivative of term: f'/f = (23 / r0) d f, and R^-6 gives -6 / R.
      AddPairGrad(grad_disp, a, b, sep, -14.5099696 * term * ((23.0 / r0) * d * f - 6.0 / R));
    }
  e_disp = -14.5099696 * sum;
  return e_disp;
}

double XPolFrag::IsolEnergy() {
  double s = 0.0;
  for (int i = 0; i < num_atoms; ++i) s += atoms[i].eisol;
  e_isol = s;
  return s;
}

double XPolFrag::AtomEnergy() {
  double s = 0.0;
  for (int i = 0; i < num_atoms; ++i) s += atoms[i].heat_form;
  e_atom = s;
  return s;
}
