// The CHARMM force field: Coulomb and Lennard-Jones terms in the cutoff scheme (shifted Coulomb,
// switched Lennard-Jones) and under Ewald summation (tabulated real space plus PME).
#include <omp.h>

#include <algorithm>
#include <cmath>

#include "charmm/CHARMMPotential.h"

namespace vexalo {

namespace {

// The virial -f d x d of a pair, out of line so that the compiler cannot fold its products
// into those of the pair loop (r^2 and the gradient f d).
__attribute__((noinline)) void SubtractPairVirial(double* w, double f, double dx, double dy,
                                                  double dz) {
  const double xy = f * dx * dy, xz = f * dx * dz, yz = f * dy * dz;
  w[0] -= f * dx * dx;
  w[1] -= xy;
  w[2] -= xz;
  w[3] -= xy;
  w[4] -= f * dy * dy;
  w[5] -= yz;
  w[6] -= xz;
  w[7] -= yz;
  w[8] -= f * dz * dz;
}

// The pair's gradient f d on i and -f d on j, and its virial.
inline void AddPair(Vec3D* g, double* w, int i, int j, double f, const Vec3D& d) {
  SubtractPairVirial(w, f, d.x, d.y, d.z);
  g[i].x += f * d.x;
  g[i].y += f * d.y;
  g[i].z += f * d.z;
  g[j].x -= f * d.x;
  g[j].y -= f * d.y;
  g[j].z -= f * d.z;
}

// The real-space loop: every atom i with its pruned partners j < i, in blocks. A first
// pass forms the difference vectors (minimum images when `Image` is set) and squared
// distances side by side; a second keeps the partners within the cutoff, and a third copies
// their charges and Lennard-Jones A and B into arrays, and terms.Prepare reads whatever else
// the terms need per pair into the block's stage, so that the fourth, which takes their
// energies and gradient factors from `terms` side by side (terms.Fast(stage, k, C, A, B, r2,
// ecoul, elj, f), false where the pair needs terms.Slow instead), reads only consecutive
// values. A fifth sums energies and virial side by side (only when `Energies` is set), and a
// last one adds the gradients in the order of the list, that of atom i held in registers over
// its partners.
constexpr int PairBlock = 64;

template <bool Image, bool Energies, class Terms>
void ShortRangeLoop(const CHARMMPotential& ff, const Vec3D* x, const Terms& terms,
                    CHARMMPotential::ThreadSums& sums) {
  const int n = ff.num_atoms;
  const int* start = ff.short_pair_start.data();
  const int* end = ff.inner_pair_end.data();
  const int* partners = ff.inner_pairs.data();
  const double rc2 = ff.rcutoff2;
  const CHARMMPotential::NonbondedParam* params = ff.atom_nonbonded_params.data();
  const int* types = ff.atom_type_indices.data();
  {
    Vec3D* g = sums.g;
    double& ec = sums.coulomb;
    double& el = sums.lj;
    double* w = sums.w;
    double ax[PairBlock], ay[PairBlock], az[PairBlock], ar2[PairBlock];
    int js[PairBlock], slow[PairBlock];
    double dx[PairBlock], dy[PairBlock], dz[PairBlock], r2[PairBlock];
    double qj[PairBlock], A[PairBlock], B[PairBlock];
    double ecoul[PairBlock], elj[PairBlock], fs[PairBlock];
    typename Terms::Stage stage;
#pragma omp for schedule(dynamic, 4) nowait
    for (int i = 1; i < n; ++i) {
      const Vec3D xi = x[i];
      const double qi = params[i].scaled_charge;
      const CHARMMPotential::LennardJonesABParam* ab_i =
          ff.type_lj_ab_table.data() + types[i] * ff.num_atom_types;
      Vec3D gi = g[i];
      for (int b = start[i]; b < end[i]; b += PairBlock) {
        const int m = std::min(PairBlock, end[i] - b);
        const int* row = partners + b;
#pragma omp simd
        for (int k = 0; k < m; ++k) {
          const int j = row[k];
          Vec3D d(xi.x - x[j].x, xi.y - x[j].y, xi.z - x[j].z);
          if (Image) ff.CalcNearestImage(d);
          ax[k] = d.x;
          ay[k] = d.y;
          az[k] = d.z;
          ar2[k] = d.x * d.x + d.y * d.y + d.z * d.z;
        }
        int count = 0;
        for (int k = 0; k < m; ++k) {
          js[count] = row[k];
          dx[count] = ax[k];
          dy[count] = ay[k];
          dz[count] = az[k];
          r2[count] = ar2[k];
          count += !(ar2[k] > rc2);
        }
        for (int k = 0; k < count; ++k) {
          const int j = js[k];
          const CHARMMPotential::LennardJonesABParam& ab = ab_i[types[j]];
          qj[k] = params[j].scaled_charge;
          A[k] = ab.A;
          B[k] = ab.B;
        }
        terms.Prepare(stage, r2, count);
#pragma omp simd
        for (int k = 0; k < count; ++k) {
          double c = 0.0, l = 0.0, f = 0.0;
          slow[k] = !terms.Fast(stage, k, qi * qj[k], A[k], B[k], r2[k], c, l, f);
          if (Energies) {
            ecoul[k] = c;
            elj[k] = l;
          }
          fs[k] = f;
        }
        for (int k = 0; k < count; ++k)
          if (slow[k]) {
            double c = 0.0, l = 0.0;
            terms.Slow(qi * qj[k], A[k], B[k], r2[k], c, l, fs[k]);
            if (Energies) {
              ecoul[k] = c;
              elj[k] = l;
            }
          }
        if (Energies) {
          double sc = 0.0, sl = 0.0, xx = 0.0, xy = 0.0, xz = 0.0, yy = 0.0, yz = 0.0, zz = 0.0;
#pragma omp simd reduction(+ : sc, sl, xx, xy, xz, yy, yz, zz)
          for (int k = 0; k < count; ++k) {
            const double f = fs[k];
            sc += ecoul[k];
            sl += elj[k];
            xx += f * dx[k] * dx[k];
            xy += f * dx[k] * dy[k];
            xz += f * dx[k] * dz[k];
            yy += f * dy[k] * dy[k];
            yz += f * dy[k] * dz[k];
            zz += f * dz[k] * dz[k];
          }
          ec += sc;
          el += sl;
          w[0] -= xx;
          w[1] -= xy;
          w[2] -= xz;
          w[3] -= xy;
          w[4] -= yy;
          w[5] -= yz;
          w[6] -= xz;
          w[7] -= yz;
          w[8] -= zz;
        }
        for (int k = 0; k < count; ++k) {
          const int j = js[k];
          const double f = fs[k];
          gi.x += f * dx[k];
          gi.y += f * dy[k];
          gi.z += f * dz[k];
          g[j].x -= f * dx[k];
          g[j].y -= f * dy[k];
          g[j].z -= f * dz[k];
        }
      }
      g[i] = gi;
    }
  }
}

// The loop with or without minimum images, forming energies and virial when the force field
// asks for them.
template <class Terms>
void RunShortRangeLoop(const CHARMMPotential& ff, bool image, const Vec3D* x, const Terms& terms,
                       CHARMMPotential::ThreadSums& sums) {
  if (image) {
    if (ff.form_energies)
      ShortRangeLoop<true, true>(ff, x, terms, sums);
    else
      ShortRangeLoop<true, false>(ff, x, terms, sums);
  } else {
    if (ff.form_energies)
      ShortRangeLoop<false, true>(ff, x, terms, sums);
    else
      ShortRangeLoop<false, false>(ff, x, terms, sums);
  }
}

}  // namespace

double CHARMMPotential::ShiftF(double r2, double rinv, double& dS) const {
  if (r2 > rcutoff2) {
    dS = 0.0;
    return 0.0;
  }
  const double s = 1.0 - r2 * inv_rcutoff2;
  dS = s * shift_deriv_factor / rinv;
  return s * s;
}

inline double CHARMMPotential::SwitchF(double r2, double rinv, double& dS) const {
  // Zero beyond the cutoff, or on the cutoff itself when the window is empty (plain
  // truncation). Both values are formed and one is chosen, so that pair loops can run side by
  // side.
  const bool off = (r2 > rcutoff2) | empty_switch_window;
  const double a = rcutoff2 - r2;
  const double S = a * a * (rcutoff2 + 2.0 * r2 - 3.0 * rswitch2) * switch_norm;
  const double d = switch_deriv_norm * a * (rswitch2 - r2) / rinv;
  dS = off ? 0.0 : d;
  return off ? 0.0 : S;
}

void CHARMMPotential::CalcCutoffNonbondedEnergyGradWithCAB(double C, double A, double B,
                                                           double r2, double& ecoul,
                                                           double& elj, double& g) const {
  const double f = 1.0 / r2, rinv = std::sqrt(f), h = f * f * f;
  const double elj0 = A * h * h - B * h;
  const double glj0 = 6.0 * f * (B * h - 2.0 * A * h * h);
  if (!use_cutoff) {
    ecoul = C * rinv;
    elj = elj0;
    g = glj0 - C * rinv * f;
    return;
  }
  double dshift = 0.0;
  const double shift = ShiftF(r2, rinv, dshift);
  ecoul = C * rinv * shift;
  const double gc = C * rinv * (dshift * rinv - shift * f);
  if (r2 >= rswitch2) {
    double dsw = 0.0;
    const double sw = SwitchF(r2, rinv, dsw);
    elj = elj0 * sw;
    g = glj0 * sw + elj0 * dsw * rinv + gc;
  } else {
    elj = elj0;
    g = glj0 + gc;
  }
}

void CHARMMPotential::CalcEwaldAllRangeNonbondedEnergyGradWithCAB(double C, double A, double B,
                                                                  double r2, double& ecoul,
                                                                  double& elj, double& g) const {
  const double f = 1.0 / r2, rinv = std::sqrt(f), h = f * f * f;
  const double elj0 = A * h * h - B * h;
  const double glj0 = 6.0 * f * (B * h - 2.0 * A * h * h);
  ecoul = C * rinv;
  const double gc = -C * rinv * f;
  if (r2 >= rswitch2) {
    double dsw = 0.0;
    const double sw = SwitchF(r2, rinv, dsw);
    elj = elj0 * sw;
    g = glj0 * sw + elj0 * dsw * rinv + gc;
  } else {
    elj = elj0;
    g = glj0 + gc;
  }
}

inline void CHARMMPotential::CalcSwitchedLennardJones(double A, double B, double r2, double f,
                                                      double rinv, double& elj,
                                                      double& g) const {
  const double h = f * f * f;
  const double elj0 = A * h * h - B * h;
  const double glj0 = 6.0 * f * (B * h - 2.0 * A * h * h);
  double dsw = 0.0;
  const double sw = SwitchF(r2, rinv, dsw);
  const bool window = r2 >= rswitch2;
  elj = window ? elj0 * sw : elj0;
  g = window ? glj0 * sw + elj0 * dsw * rinv : glj0;
}

void CHARMMPotential::CalcEwaldShortNonbondedEnergyGradWithCAB(double C, double A, double B,
                                                               double r2, double& ecoul,
                                                               double& elj, double& g) const {
  const double f = 1.0 / r2, rinv = std::sqrt(f);
  double E = 0.0, G = 0.0;
  rinv_table.Calc(rinv, E, G);
  double glj = 0.0;
  CalcSwitchedLennardJones(A, B, r2, f, rinv, elj, glj);
  ecoul = C * E;
  g = glj + C * G;
}

inline bool CHARMMPotential::CalcEwaldShortFromTable(double C, double A, double B, double r2,
                                                     int k, double e0, double g0, double e1,
                                                     double g1, double e2, double g2,
                                                     double& ecoul, double& elj,
                                                     double& g) const {
  const double f = 1.0 / r2, rinv = std::sqrt(f);
  double E = 0.0, G = 0.0;
  rinv_table.InterpolateValues(rinv, k < 0 ? 0 : k, e0, g0, e1, g1, e2, g2, E, G);
  double glj = 0.0;
  CalcSwitchedLennardJones(A, B, r2, f, rinv, elj, glj);
  ecoul = C * E;
  g = glj + C * G;
  return k >= 0;
}

void CHARMMPotential::UpdateNonbondedPairs(const Vec3D* coords) {
  if (electrostatics == 1 || use_cutoff) UpdateShortRangePairs(coords);
}

void CHARMMPotential::AddNonbondedTerms(const Vec3D* x, ThreadSums& s) const {
  if (electrostatics == 0) {
    AddCutoff14Terms(x, s);
    if (use_cutoff)
      AddShortRangeTerms(x, s);
    else
      AddAllPairTerms(x, s);
  } else {
    AddEwald14Terms(x, s);
    AddShortRangeTerms(x, s);
  }
}

void CHARMMPotential::CalcCutoffNonbondedEnergyGradFor14AndBondedPairs(const Vec3D* x,
                                                                       Vec3D* grad) {
  RunTerms(x, grad, &CHARMMPotential::AddCutoff14Terms);
}

void CHARMMPotential::CalcCutoffNonbondedEnergyGradForAllPairsWithCutoff(const Vec3D* x,
                                                                         Vec3D* grad) {
  UpdateShortRangePairs(x);
  RunTerms(x, grad, &CHARMMPotential::AddShortRangeTerms);
}

void CHARMMPotential::CalcCutoffNonbondedEnergyGradForAllPairsWithoutCutoff(const Vec3D* x,
                                                                            Vec3D* grad) {
  RunTerms(x, grad, &CHARMMPotential::AddAllPairTerms);
}

void CHARMMPotential::CalcEwaldNonbondedEnergyGradFor14AndBondedPairs(const Vec3D* x,
                                                                      Vec3D* grad) {
  RunTerms(x, grad, &CHARMMPotential::AddEwald14Terms);
}

void CHARMMPotential::CalcEwaldShortNonbondedEnergyGradForAllPairs(const Vec3D* x,
                                                                   Vec3D* grad) {
  UpdateShortRangePairs(x);
  RunTerms(x, grad, &CHARMMPotential::AddShortRangeTerms);
}

void CHARMMPotential::AddCutoff14Terms(const Vec3D* x, ThreadSums& s) const {
  // Excluded pairs are skipped by the pair loops; the 1-4 pairs get their own terms here.
  const int n14 = static_cast<int>(pairs14.size());
  Vec3D* g = s.g;
#pragma omp for schedule(static) nowait
  for (int k = 0; k < n14; ++k) {
    const int i = pairs14[k][0], j = pairs14[k][1];
    Vec3D d(x[i].x - x[j].x, x[i].y - x[j].y, x[i].z - x[j].z);
    if (use_pbc) CalcMinimumImage(d);
    const double r2 = d.x * d.x + d.y * d.y + d.z * d.z;
    if (use_cutoff && r2 > rcutoff2) continue;
    double c = 0.0, l = 0.0, f = 0.0;
    CalcCutoffNonbondedEnergyGradWithCAB(pair14_charge_products[k], pair14_lj_ab[k].A,
                                         pair14_lj_ab[k].B, r2, c, l, f);
    s.coulomb += c;
    s.lj += l;
    AddPair(g, s.w, i, j, f, d);
  }
}

void CHARMMPotential::AddAllPairTerms(const Vec3D* x, ThreadSums& s) const {
  Vec3D* g = s.g;
#pragma omp for schedule(dynamic, 1) nowait
  for (int i = 0; i < num_atoms; ++i) {
    const double qi = atom_nonbonded_params[i].scaled_charge;
    const int ti = atom_type_indices[i] * num_atom_types;
    const std::vector<int>& skip = excluded_below[i];
    size_t next = 0;
    for (int j = 0; j < i; ++j) {
      if (next < skip.size() && skip[next] == j) {
        ++next;
        continue;
      }
      Vec3D d(x[i].x - x[j].x, x[i].y - x[j].y, x[i].z - x[j].z);
      const double r2 = d.x * d.x + d.y * d.y + d.z * d.z;
      const auto& ab = type_lj_ab_table[ti + atom_type_indices[j]];
      double c = 0.0, l = 0.0, f = 0.0;
      CalcCutoffNonbondedEnergyGradWithCAB(qi * atom_nonbonded_params[j].scaled_charge, ab.A,
                                           ab.B, r2, c, l, f);
      s.coulomb += c;
      s.lj += l;
      AddPair(g, s.w, i, j, f, d);
    }
  }
}

void CHARMMPotential::AddEwald14Terms(const Vec3D* x, ThreadSums& s) const {
  const int n14 = static_cast<int>(pairs14.size());
  const int nex = static_cast<int>(excluded_pairs.size());
  Vec3D* g = s.g;
#pragma omp for schedule(static) nowait
  for (int k = 0; k < n14; ++k) {
    const int i = pairs14[k][0], j = pairs14[k][1];
    Vec3D d(x[i].x - x[j].x, x[i].y - x[j].y, x[i].z - x[j].z);
    CalcMinimumImage(d);
    const double r2 = d.x * d.x + d.y * d.y + d.z * d.z;
    if (r2 > rcutoff2) continue;
    double c = 0.0, l = 0.0, f = 0.0;
    CalcEwaldAllRangeNonbondedEnergyGradWithCAB(pair14_charge_products[k], pair14_lj_ab[k].A,
                                                pair14_lj_ab[k].B, r2, c, l, f);
    s.coulomb += c;
    s.lj += l;
    AddPair(g, s.w, i, j, f, d);
  }
#pragma omp for schedule(static) nowait
  for (int k = 0; k < nex; ++k) {
    const int i = excluded_pairs[k][0], j = excluded_pairs[k][1];
    Vec3D d(x[i].x - x[j].x, x[i].y - x[j].y, x[i].z - x[j].z);
    CalcMinimumImage(d);
    const double r2 = d.x * d.x + d.y * d.y + d.z * d.z;
    if (r2 > rcutoff2) continue;
    // The real-space loop skips the pair; only the reciprocal-space part erf(beta r)/r,
    // which the mesh sum holds for every pair, is taken off.
    const double C =
        atom_nonbonded_params[i].scaled_charge * atom_nonbonded_params[j].scaled_charge;
    const double r = std::sqrt(r2), br = ewald_beta * r;
    const double e = std::erf(br) / r;
    s.coulomb -= C * e;
    const double f = -C * (ewald_beta_2_sqrt_pi * std::exp(-br * br) - e) / r2;
    AddPair(g, s.w, i, j, f, d);
  }
}

void CHARMMPotential::AddShortRangeTerms(const Vec3D* x, ThreadSums& s) const {
  if (electrostatics == 0) {
    struct Terms {
      const CHARMMPotential& ff;
      explicit Terms(const CHARMMPotential& p) : ff(p) {}
      struct Stage {};
      void Prepare(Stage&, const double*, int) const {}
      bool Fast(const Stage&, int, double C, double A, double B, double r2, double& c, double& l,
                double& f) const {
        ff.CalcCutoffNonbondedEnergyGradWithCAB(C, A, B, r2, c, l, f);
        return true;
      }
      void Slow(double, double, double, double, double&, double&, double&) const {}
    } terms(*this);
    RunShortRangeLoop(*this, use_pbc, x, terms, s);
    return;
  }
  // The tabulated terms side by side; the rare pair outside the table's range (closer than
  // half an Angstrom) takes the direct formulas. The six table values of each pair are read
  // one pair after another into arrays first: as separate reads side by side (gathers) they
  // cost several times more.
  struct Terms {
    const CHARMMPotential& ff;
    explicit Terms(const CHARMMPotential& p) : ff(p) {}
    struct Stage {
      int node[PairBlock];
      double v[6][PairBlock];
    };
    void Prepare(Stage& st, const double* r2, int count) const {
      const RInvTable& t = ff.rinv_table;
#pragma omp simd
      for (int k = 0; k < count; ++k) st.node[k] = t.Node(std::sqrt(1.0 / r2[k]));
      const double* T = t.nodes.data();
      for (int k = 0; k < count; ++k) {
        const double* line = T + 2 * (st.node[k] < 0 ? 0 : st.node[k]);
        for (int c = 0; c < 6; ++c) st.v[c][k] = line[c];
      }
    }
    bool Fast(const Stage& st, int k, double C, double A, double B, double r2, double& c,
              double& l, double& f) const {
      return ff.CalcEwaldShortFromTable(C, A, B, r2, st.node[k], st.v[0][k], st.v[1][k],
                                        st.v[2][k], st.v[3][k], st.v[4][k], st.v[5][k], c, l, f);
    }
    void Slow(double C, double A, double B, double r2, double& c, double& l, double& f) const {
      ff.CalcEwaldShortNonbondedEnergyGradWithCAB(C, A, B, r2, c, l, f);
    }
  } terms(*this);
  RunShortRangeLoop(*this, true, x, terms, s);
}

}  // namespace vexalo
