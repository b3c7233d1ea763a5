// Generic transfer for shells beyond the generated tables, in the bra and the ket layout.
#include "basis/GTOHorizontalRecursionRelation.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "basis/CartesianAngularMomentum.h"

namespace vexalo {

namespace {

// Entry (e, k) at slot k (eMax + 1) + e of the per-call index.
std::vector<double*> BuildIndex(int eMin, int n, int eMax, double** entries) {
  // Slots outside the triangle e <= eMax - k stay null, and Sweep reaches none of them.
  std::vector<double*> index(static_cast<std::size_t>(eMax + 1) * static_cast<std::size_t>(eMax + 1), nullptr);
  std::size_t pos = 0;
  // The running position follows the list row by row. With eMin = 1, n = 1 and eMax = 2 the list
  // is (1,0), (2,0), (1,1), so entries[2] lands in slot 1 * 3 + 1 = 4.
  for (int k = 0; k <= n; ++k)
    for (int e = eMin; e <= eMax - k; ++e) index[static_cast<std::size_t>(k) * (eMax + 1) + e] = entries[pos++];
  return index;
}

// First direction with a non-zero exponent of b: 0, 1, 2 for x, y, z.
inline int Lowering(CartesianAngularMomentum const& b) { return b.lx > 0 ? 0 : b.ly > 0 ? 1 : 2; }

inline double Component(Vec3D const& v, int d) { return d == 0 ? v.x : d == 1 ? v.y : v.z; }

// One sweep of the levels; Pos(entry, element, ncomponents) locates a value.
template <class Pos>
void Sweep(int eMin, int n, int eMax, Vec3D const& V, std::vector<double*> const& index, Pos pos) {
  const std::size_t row = static_cast<std::size_t>(eMax + 1);
  // Level k is built from level k - 1 alone as (a, b) = (a + 1d, b - 1d) + V[d] (a, b - 1d), so
  // the levels must run upward. Reading e + 1 from the level below is why each row ends one e
  // earlier than the last.
  for (int k = 1; k <= n; ++k)
    for (int e = eMin; e <= eMax - k; ++e) {
      double* out = index[k * row + e];
      double const* lower = index[(k - 1) * row + e];
      double const* higher = index[(k - 1) * row + e + 1];
      const int nk = CartesianAngularMomentum::GetNumLLz(k), nk1 = CartesianAngularMomentum::GetNumLLz(k - 1);
      const int ne = CartesianAngularMomentum::GetNumLLz(e), ne1 = CartesianAngularMomentum::GetNumLLz(e + 1);
      CartesianAngularMomentum a(e);
      // ia and ib advance in step with the increments of a and b, while il and ih come from
      // GetIdx, so the two orders have to agree.
      for (int ia = 0; ia < ne; ++ia, ++a) {
        CartesianAngularMomentum b(k);
        for (int ib = 0; ib < nk; ++ib, ++b) {
          // k >= 1 guarantees a non-zero exponent to lower. For b = (0,1,1) and a = (1,0,0), d = 1
          // gives bl = (0,0,1) and ah = (1,1,0). For d = 2 lx and ly stay, and the changed total
          // carries the step in z.
          const int d = Lowering(b);
          CartesianAngularMomentum bl(k - 1, b.lx - (d == 0), b.ly - (d == 1));
          CartesianAngularMomentum ah(e + 1, a.lx + (d == 0), a.ly + (d == 1));
          const int il = bl.GetIdx(), ih = ah.GetIdx();
          pos(out, ne * nk, ia * nk + ib, lower, ne * nk1, ia * nk1 + il, higher, ne1 * nk1, ih * nk1 + il,
              Component(V, d));
        }
      }
    }
}

}  // namespace

void GTOHorizontalRecursionRelation::DoBraHRR_Generic(int eMin, int n, int eMax, int X, Vec3D const& V,
                                                      double** entries) {
  if (eMax < 0) return;
  std::vector<double*> index = BuildIndex(eMin, n, eMax, entries);
  // Tested before the cast to size_t, which would turn a negative X into a huge count.
  if (X <= 0) return;
  const std::size_t nx = static_cast<std::size_t>(X);
  Sweep(eMin, n, eMax, V, index,
        [nx](double* out, int, int po, double const* lo, int, int pl, double const* hi, int, int ph, double v) {
          double* o = out + po * nx;
          double const* l = lo + pl * nx;
          double const* h = hi + ph * nx;
          for (std::size_t x = 0; x < nx; ++x) o[x] = std::fma(v, l[x], h[x]);
        });
}

void GTOHorizontalRecursionRelation::DoKetHRR_Generic(int eMin, int n, int eMax, int X, Vec3D const& V,
                                                      double** entries) {
  if (eMax < 0) return;
  std::vector<double*> index = BuildIndex(eMin, n, eMax, entries);
  for (int x = 0; x < X; ++x) {
    const std::size_t b = static_cast<std::size_t>(x);
    // The three entries differ in component count, so each one reaches block x with its own block
    // size. The index is built once and serves every x.
    Sweep(eMin, n, eMax, V, index,
          [b](double* out, int so, int po, double const* lo, int sl, int pl, double const* hi, int sh, int ph,
              double v) { out[b * so + po] = std::fma(v, lo[b * sl + pl], hi[b * sh + ph]); });
  }
}

}  // namespace vexalo
