// The symmetry-element search and the table of point groups.
#include "geom/SYVA/syva.h"

#include <cmath>
#include <numeric>

#include "chem/PeriodicTable.h"

namespace vexalo {
namespace syva {

namespace {

// Finds the symmetry operations of a centred set of atoms by proposing candidates and testing
// them. sym_elements derives inversion, mirrors and axes from the atom positions; Search applies
// an operation to all atoms, accepts it when the result covers the molecule within delta, and
// records the atom permutation. Distinct planes and axes are collected first and the operations
// counted afterwards, because one axis carries several. syva_point_group then looks the counts up
// in kGroups. Rotations and inversion act about the origin, so the coordinates must have been
// centred with syva_cmass and syva_cshift before the search.
const double kPi = 3.141592653589793;

Point Sub(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point Add(const Point& a, const Point& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point Scale(double s, const Point& a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point Cross(const Point& a, const Point& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Norm(const Point& a) { return std::sqrt(Dot(a, a)); }
// Divides by the length, so a zero vector gives non-finite components; callers screen such vectors
// or discard the result by a test.
Point Unit(const Point& a) { return Scale(1.0 / Norm(a), a); }

// Rodrigues' formula, r + sin t (k x r) + (1 - cos t) k x (k x r), for a unit vector k. With k
// along z, r = (1, 0, 0) and t = 90 degrees the terms are x + y - x, which leaves (0, 1, 0).
Point Rotate(const Point& r, const Point& k, double t) {
  Point kr = Cross(k, r);
  return Add(Add(r, Scale(std::sin(t), kr)), Scale(1.0 - std::cos(t), Cross(k, kr)));
}

Point ReflectThroughOrigin(const Point& r, const Point& k) {
  return Sub(r, Scale(2.0 * Dot(r, k), k));
}

// The working state of one search. The input is held by reference and must outlive the object,
// while moved and perm are scratch buffers overwritten by each trial operation; only out
// accumulates.
struct Search {
  const std::vector<int>& charges;
  const std::vector<Point>& coords;
  double delta;
  Elements out;
  std::vector<Point> moved;
  std::vector<int> perm;

  Search(const std::vector<int>& z, const std::vector<Point>& r, double d)
      : charges(z), coords(r), delta(d), moved(r.size()), perm(r.size()) {}

  // Does the transformed set `moved` cover the molecule? Fills `perm` on success.
  bool syva_check() {
    // Place i takes the first moved atom j of the same atomic number within delta, and perm[i] = j
    // records which atom arrives there. A half turn that swaps the last two of three atoms gives
    // 0, 2, 1. A failed check leaves perm partly overwritten, so it may be read only after
    // success.
    const size_t n = coords.size();
    for (size_t i = 0; i < n; ++i) {
      int found = -1;
      for (size_t j = 0; j < n && found < 0; ++j)
        if (charges[j] == charges[i] && Norm(Sub(moved[j], coords[i])) <= delta)
          found = static_cast<int>(j);
      if (found < 0) return false;
      perm[i] = found;
    }
    return true;
  }

  // Operations that move the atoms alike share one entry. The list can therefore be shorter than
  // the group order, which is counted from the axes and planes instead.
  void add_perm() {
    for (const auto& p : out.permutations)
      if (p == perm) return;
    out.permutations.push_back(perm);
  }

  // Works on unit vectors and ignores their sign, since an axis or a plane normal is the same
  // either way round. The tolerance is on the cosine: delta = 0.01 merges directions up to about 8
  // degrees apart.
  bool SameDirection(const Point& a, const Point& b) const {
    double c = std::fabs(Dot(a, b));
    return 1.0 - delta < c && c < 1.0 + delta;
  }

  void add_cn(const Point& axis) {
    for (const auto& a : out.axes)
      if (SameDirection(a, axis)) return;
    out.axes.push_back(axis);
  }

  // Dropping parallel normals also matters later, when the planes are crossed in pairs: equal
  // normals would give a zero vector with no direction.
  void add_sg(const Point& normal) {
    for (const auto& p : out.planes)
      if (SameDirection(p, normal)) return;
    out.planes.push_back(normal);
  }

  bool Maps() {
    if (!syva_check()) return false;
    add_perm();
    return true;
  }

  bool syva_inversion() {
    for (size_t i = 0; i < coords.size(); ++i) moved[i] = Scale(-1.0, coords[i]);
    return Maps();
  }

  bool syva_rotate(const Point& axis, double t) {
    for (size_t i = 0; i < coords.size(); ++i) moved[i] = Rotate(coords[i], axis, t);
    return Maps();
  }

  // Rotation followed by reflection in the plane normal to the same axis. The reflection is
  // applied once whatever t is, so the angle of a power of S_k describes that power only when it
  // is odd.
  bool syva_srotate(const Point& axis, double t) {
    for (size_t i = 0; i < coords.size(); ++i)
      moved[i] = ReflectThroughOrigin(Rotate(coords[i], axis, t), axis);
    return Maps();
  }

  // The plane goes through a given point because the midpoint of a pair may lie up to delta off
  // the parallel plane through the origin. The normal must have unit length.
  bool syva_reflect(const Point& normal, const Point& through) {
    for (size_t i = 0; i < coords.size(); ++i)
      moved[i] = Sub(coords[i], Scale(2.0 * Dot(Sub(coords[i], through), normal), normal));
    return Maps();
  }
};

struct Row {
  const char* name;
  int ng, ni, nsg, ncr, nsr, np;
};

// In the finite rows ng = 1 + ni + nsg + ncr + nsr, as in C3v: 1 + 0 + 3 + 2 + 0 = 6. The field np
// is needed to tell groups of equal counts apart: C4 and D2 differ only there, 4 against 2. The
// last two rows carry -1 and match the linear case of sym_elements.
const Row kGroups[] = {
    {"C1 ", 1, 0, 0, 0, 0, 1},     {"Cs ", 2, 0, 1, 0, 0, 0},     {"Ci ", 2, 1, 0, 0, 0, 0},
    {"C2 ", 2, 0, 0, 1, 0, 2},     {"C3 ", 3, 0, 0, 2, 0, 3},     {"C4 ", 4, 0, 0, 3, 0, 4},
    {"C5 ", 5, 0, 0, 4, 0, 5},     {"C6 ", 6, 0, 0, 5, 0, 6},     {"C7 ", 7, 0, 0, 6, 0, 7},
    {"C8 ", 8, 0, 0, 7, 0, 8},     {"D2 ", 4, 0, 0, 3, 0, 2},     {"D3 ", 6, 0, 0, 5, 0, 3},
    {"D4 ", 8, 0, 0, 7, 0, 4},     {"D5 ", 10, 0, 0, 9, 0, 5},    {"D6 ", 12, 0, 0, 11, 0, 6},
    {"D7 ", 14, 0, 0, 13, 0, 7},   {"D8 ", 16, 0, 0, 15, 0, 8},   {"C2v", 4, 0, 2, 1, 0, 2},
    {"C3v", 6, 0, 3, 2, 0, 3},     {"C4v", 8, 0, 4, 3, 0, 4},     {"C5v", 10, 0, 5, 4, 0, 5},
    {"C6v", 12, 0, 6, 5, 0, 6},    {"C7v", 14, 0, 7, 6, 0, 7},    {"C8v", 16, 0, 8, 7, 0, 8},
    {"C2h", 4, 1, 1, 1, 0, 2},     {"C3h", 6, 0, 1, 2, 2, 3},     {"C4h", 8, 1, 1, 3, 2, 4},
    {"C5h", 10, 0, 1, 4, 4, 5},    {"C6h", 12, 1, 1, 5, 4, 6},    {"C7h", 14, 0, 1, 6, 6, 7},
    {"C8h", 16, 1, 1, 7, 6, 8},    {"D2h", 8, 1, 3, 3, 0, 2},     {"D3h", 12, 0, 4, 5, 2, 3},
    {"D4h", 16, 1, 5, 7, 2, 4},    {"D5h", 20, 0, 6, 9, 4, 5},    {"D6h", 24, 1, 7, 11, 4, 6},
    {"D7h", 28, 0, 8, 13, 6, 7},   {"D8h", 32, 1, 9, 15, 6, 8},   {"D2d", 8, 0, 2, 3, 2, 2},
    {"D3d", 12, 1, 3, 5, 2, 3},    {"D4d", 16, 0, 4, 7, 4, 4},    {"D5d", 20, 1, 5, 9, 4, 5},
    {"D6d", 24, 0, 6, 11, 6, 6},   {"D7d", 28, 1, 7, 13, 6, 7},   {"D8d", 32, 0, 8, 15, 8, 8},
    {"S4 ", 4, 0, 0, 1, 2, 2},     {"S6 ", 6, 1, 0, 2, 2, 3},     {"S8 ", 8, 0, 0, 3, 4, 4},
    {"T  ", 12, 0, 0, 11, 0, 3},   {"Th ", 24, 1, 3, 11, 8, 3},   {"Td ", 24, 0, 6, 11, 6, 3},
    {"O  ", 24, 0, 0, 23, 0, 4},   {"Oh ", 48, 1, 9, 23, 14, 4},  {"I  ", 60, 0, 0, 59, 0, 5},
    {"Ih ", 120, 1, 15, 59, 44, 5}, {"Civ", -1, 0, 1, 1, 0, -1},  {"Dih", -1, 1, 1, 2, 1, -1},
};

}  // namespace

Point syva_cmass(const std::vector<int>& charges, const std::vector<Point>& coords) {
  double total = 0.0;
  Point c{0.0, 0.0, 0.0};
  for (size_t i = 0; i < coords.size(); ++i) {
    int z = charges[i];
    // An atomic number outside the table weighs nothing, so it does not pull the centre and the
    // table is not read out of bounds.
    double m = (z >= 0 && z < PeriodicTable::NumRows) ? PeriodicTable::Weights[z] : 0.0;
    total += m;
    c = Add(c, Scale(m, coords[i]));
  }
  // Atoms without mass only (dummies): the plain centre keeps the numbers finite.
  if (!(total > 0.0)) {
    c = Point{0.0, 0.0, 0.0};
    for (const auto& r : coords) c = Add(c, r);
    return coords.empty() ? c : Scale(1.0 / coords.size(), c);
  }
  return Scale(1.0 / total, c);
}

void syva_cshift(const Point& centre, std::vector<Point>& coords) {
  for (auto& r : coords) r = Sub(r, centre);
}

Elements sym_elements(const std::vector<int>& charges, const std::vector<Point>& r,
                      double delta) {
  Search s(charges, r, delta);
  const int n = static_cast<int>(r.size());
  // A reference into s.out, so assigning a whole Counts to c below changes the returned result.
  Counts& c = s.out.counts;

  // Atom classes by atomic number, classes in order of their first atom.
  std::vector<std::vector<int>> classes;
  {
    std::vector<int> seen;
    for (int i = 0; i < n; ++i) {
      size_t k = 0;
      while (k < seen.size() && seen[k] != charges[i]) ++k;
      if (k == seen.size()) {
        seen.push_back(charges[i]);
        classes.emplace_back();
      }
      classes[k].push_back(i);
    }
  }

  // The identity first, the inversion second when there is one.
  std::iota(s.perm.begin(), s.perm.end(), 0);
  s.add_perm();
  if (s.syva_inversion()) c.ni = 1;

  int centre = -1;
  for (int i = 0; i < n; ++i)
    if (Norm(r[i]) <= delta) centre = i;

  Point normal{0.0, 0.0, 0.0};
  bool found = false;
  for (int i = 0; i < n && !found; ++i) {
    // An atom near the origin has no reliable direction. One that is 0.009 off the line, with a
    // partner at distance 3, could give a cross product of 0.027 and make a linear molecule look
    // bent at delta = 0.01.
    if (i == centre) continue;
    for (int j = i + 1; j < n && !found; ++j) {
      if (j == centre) continue;
      Point x = Cross(r[i], r[j]);
      if (Norm(x) > delta) {
        normal = Unit(x);
        found = true;
      }
    }
  }
  // No two directions span a plane, so all atoms lie on one line through the origin. Its rotations
  // cannot be counted, hence fixed records that name Dih with inversion and Civ without; axes and
  // planes stay empty.
  if (!found) {
    if (c.ni == 1)
      c = Counts{-1, 1, 1, 2, 1, -1};
    else
      c = Counts{-1, 0, 1, 1, 0, -1};
    return s.out;
  }

  // A planar molecule: its plane is a mirror; with inversion the normal is also an axis.
  bool planar = true;
  for (int i = 0; i < n; ++i)
    if (std::fabs(Dot(r[i], normal)) > delta) planar = false;
  if (planar) {
    // Added without a trial, because reflection in this plane leaves the atoms in place within the
    // tolerance.
    s.add_sg(normal);
    if (c.ni == 1)
      for (int k = 12; k >= 2; --k)
        if (s.syva_rotate(normal, 2.0 * kPi / k)) s.add_cn(normal);
  }

  // Mirror planes from pairs of like atoms.
  for (const auto& cls : classes)
    for (size_t p = 0; p < cls.size(); ++p)
      for (size_t q = p + 1; q < cls.size(); ++q) {
        const Point &ra = r[cls[p]], &rb = r[cls[q]];
        const Point m = Scale(0.5, Add(ra, rb));
        const Point n1 = Unit(Sub(rb, ra));
        const Point x = Cross(ra, rb);
        const double xn = Norm(x);
        // n1 belongs to the plane that bisects the pair, which exchanges the two atoms. It is
        // tried only if the atoms are distinct and the plane passes within delta of the origin,
        // which means they are about equally far from it.
        if (Norm(Sub(rb, m)) > delta && std::fabs(Dot(m, n1)) < delta && s.syva_reflect(n1, m))
          s.add_sg(n1);
        if (xn > delta) {
          // n2 is normal to the plane through both atoms and the origin, and n3 to the plane that
          // holds the line of the pair and stands upright on the former. n1 and n2 are
          // perpendicular, so n3 already has unit length.
          const Point n2 = Scale(1.0 / xn, x);
          if (std::fabs(Dot(m, n2)) < delta && s.syva_reflect(n2, m)) s.add_sg(n2);
          const Point n3 = Cross(n1, n2);
          if (std::fabs(Dot(m, n3)) < delta && s.syva_reflect(n3, m)) s.add_sg(n3);
        }
      }

  // Two mirror planes generate the rotation about their line of intersection.
  for (size_t i = 0; i < s.out.planes.size(); ++i)
    for (size_t j = i + 1; j < s.out.planes.size(); ++j)
      s.add_cn(Unit(Cross(s.out.planes[i], s.out.planes[j])));

  // Axes through atoms.
  for (const auto& cls : classes)
    for (int a : cls) {
      const double len = Norm(r[a]);
      if (len < delta) continue;
      const Point axis = Scale(1.0 / len, r[a]);
      for (int k = 12; k >= 2; --k)
        if (s.syva_rotate(axis, 2.0 * kPi / k)) s.add_cn(axis);
    }

  // Twofold axes through midpoints of like pairs.
  for (const auto& cls : classes)
    for (size_t p = 0; p < cls.size(); ++p)
      for (size_t q = p + 1; q < cls.size(); ++q) {
        const Point m = Scale(0.5, Add(r[cls[p]], r[cls[q]]));
        const double len = Norm(m);
        if (len < delta) continue;
        const Point axis = Scale(1.0 / len, m);
        // A half turn is enough to admit the axis. A fourfold axis passes this test too, and its
        // real order is found when the rotations are counted.
        if (s.syva_rotate(axis, kPi)) s.add_cn(axis);
      }

  // Axes normal to triangles of like atoms.
  for (const auto& cls : classes) {
    const int size = static_cast<int>(cls.size());
    if (size < 3) continue;
    for (int a = 0; a < size; ++a)
      for (int b = a + 1; b < size; ++b)
        for (int d = b + 1; d < size; ++d) {
          const Point u = Unit(Sub(r[cls[b]], r[cls[a]]));
          const Point v = Unit(Sub(r[cls[d]], r[cls[b]]));
          const Point w = Cross(u, v);
          const double wn = Norm(w);
          if (wn < delta) continue;
          // Rounding can push the cosine just past 1 in size, where acos would return NaN.
          const double t = std::acos(std::fmax(-1.0, std::fmin(1.0, Dot(u, v))));
          if (t < delta) continue;
          // In a regular k-gon successive edges turn by 2 pi / k, so t = 120 degrees gives k = 3;
          // adding delta keeps 2.9999 from being cut to 2. Three corners of a square taken out of
          // order turn by 135 degrees, give k = 2 and are skipped. A k above the class size lacks
          // the atoms to fill the polygon.
          const int k = static_cast<int>(2.0 * kPi / t + delta);
          if (k * t < 2.0 * kPi - delta || k <= 2 || k > size) continue;
          const Point axis = Scale(1.0 / wn, w);
          if (s.syva_rotate(axis, t)) s.add_cn(axis);
        }
  }

  // Proper rotations: the order of each axis and the powers of its generator.
  for (size_t i = 0; i < s.out.axes.size(); ++i) {
    const Point axis = s.out.axes[i];
    for (int k = 12; k >= 2; --k) {
      if (!s.syva_rotate(axis, 2.0 * kPi / k)) continue;
      ++c.ncr;
      for (int m = 2; m <= k - 1; ++m)
        if (s.syva_rotate(axis, m * 2.0 * kPi / k)) ++c.ncr;
      if (k > c.np) c.np = k;
      // The first k that works, counting down, is the order of the axis. Going on would count its
      // lower orders twice: a sixfold axis adds 5 rotations here, and they already include those
      // of C3 and C2.
      break;
    }
  }

  // Improper rotations S_k (k >= 3) with their odd powers coprime to k.
  for (size_t i = 0; i < s.out.axes.size(); ++i) {
    const Point axis = s.out.axes[i];
    for (int k = 24; k >= 3; --k) {
      if (!s.syva_srotate(axis, 2.0 * kPi / k)) continue;
      ++c.nsr;
      // Even powers are proper rotations and are counted above. For odd k the powers repeat only
      // after 2k, so S3 runs to m = 5 and adds S3 and S3^5; m = k is the mirror itself. A common
      // factor means an operation counted elsewhere: S6^3 is the inversion. There is no break,
      // since one axis may carry both S6 and S3.
      const int top = (k % 2 == 1) ? 2 * k - 1 : k - 1;
      for (int m = 3; m <= top; m += 2) {
        if (m == k || std::gcd(k, m) != 1) continue;
        if (s.syva_srotate(axis, m * 2.0 * kPi / k)) ++c.nsr;
      }
    }
  }

  c.nsg = static_cast<int>(s.out.planes.size());
  c.ng = 1 + c.ni + c.nsg + c.ncr + c.nsr;
  return s.out;
}

std::string syva_point_group(const Counts& c) {
  std::string name = "   ";
  for (const Row& row : kGroups)
    if (row.ng == c.ng && row.ni == c.ni && row.nsg == c.nsg && row.ncr == c.ncr &&
        row.nsr == c.nsr && row.np == c.np)
      name = row.name;
  // The search leaves np at 0 when there is no axis, while the C1 row has np = 1, so the bare
  // identity is named here.
  if (name == "   " && c.ng == 1) name = "C1 ";
  return name;
}

}  // namespace syva
}  // namespace vexalo
