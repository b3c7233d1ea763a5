// Lebedev-Laikov rules: the octahedral orbit generator and the rules assembled from the
// compiled-in table of orbits (order, code, generators a and b, weight v; each rule's orbits in
// the published order: code 1, 2, 3, then its code-4, code-5 and code-6 orbits).
#include "dft/SphereLebedev.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "system/RunStatus.h"

namespace vexalo {

// Expands a compact table of symmetry orbits into the points and weights of quadrature rules on
// the unit sphere. The first request parses the table text into a list of orbits, checks the point
// count of each listed order and keeps the list for the rest of the run. Rule and the LD functions
// both go through WriteRule, which picks the orbits of one order and lets GenOh append their
// points to the caller's four arrays. Those arrays must each hold at least as many elements as the
// order, since nothing here checks their length.
extern const char* const LebedevRuleTable;

namespace {

// One row of the table. Codes 1 to 3 ignore a and b, codes 4 and 5 use a alone, and code 6 uses
// both; v is the weight of each single point, not of the whole orbit.
struct Orbit {
  int order;
  int code;
  double a, b, v;
};

// The function-local static is filled exactly once, even with several threads calling, and the
// returned reference stays valid until the program exits.
const std::vector<Orbit>& Orbits() {
  static const std::vector<Orbit> orbits = [] {
    std::vector<Orbit> list;
    const char* p = LebedevRuleTable;
    for (;;) {
      char* end = nullptr;
      double values[5];
      int k = 0;
      // strtod skips line breaks like other white space, so a row is simply five numbers in
      // sequence, wherever the lines end.
      for (; k < 5; ++k) {
        values[k] = std::strtod(p, &end);
        if (end == p) break;
        p = end;
      }
      // No number at the start of a row means the text is used up; one to four numbers mean a row
      // was cut off.
      if (k == 0) break;
      if (k != 5) {
        RunStatus::ErrorTerminate("The compiled-in Lebedev table is corrupt. (in %s at line %d, %s)",
                                  VEXALO_WHERE);
      }
      list.push_back({static_cast<int>(values[0]), static_cast<int>(values[1]), values[2],
                      values[3], values[4]});
    }
    // Every rule must consist of exactly as many points as its order: the rule functions
    // write into arrays of that size.
    const int sizes[7] = {0, 6, 12, 8, 24, 24, 48};
    for (int order : SphereLebedev::Orders) {
      // An unknown code adds order + 1, which pushes the sum past the order and makes the test
      // fail. One code-1 and one code-3 orbit give 6 + 8 = 14, right for the 14-point rule.
      int count = 0;
      for (const Orbit& o : list)
        if (o.order == order) count += (o.code >= 1 && o.code <= 6) ? sizes[o.code] : order + 1;
      if (count != order) {
        RunStatus::ErrorTerminate(
            "The compiled-in Lebedev rule of %d points is corrupt. (in %s at line %d, %s)", order,
            VEXALO_WHERE);
      }
    }
    return list;
  }();
  return orbits;
}

// The eight sign patterns of (x, y, z): x changes fastest, z slowest.
inline int EightSigns(double px, double py, double pz, double v, double* x, double* y, double* z,
                      double* w) {
  // Each bit of s flips one component: s = 5 gives (-px, py, -pz). The eight points differ only if
  // no component is zero, which is why codes 1, 2 and 5 don't use this helper.
  for (int s = 0; s < 8; ++s) {
    x[s] = (s & 1) ? -px : px;
    y[s] = (s & 2) ? -py : py;
    z[s] = (s & 4) ? -pz : pz;
    w[s] = v;
  }
  return 8;
}

// Appends the orbits in table order, so that order fixes the index of every point. With orbits of
// 6 and 8 points the offset runs 0, 6, 14. An order without rows writes nothing.
void WriteRule(int order, double* x, double* y, double* z, double* w) {
  int offset = 0;
  for (const Orbit& o : Orbits()) {
    if (o.order != order) continue;
    offset += SphereLebedev::GenOh(o.code, o.a, o.b, o.v, x + offset, y + offset, z + offset,
                                   w + offset);
  }
}

}  // namespace

// Each order listed here is checked against the table, so adding one without its orbits ends the
// run at the first use of any rule.
const int SphereLebedev::Orders[NumRules] = {6,    14,   26,   38,   50,   74,   86,   110,
                                             146,  170,  194,  230,  266,  302,  350,  434,
                                             590,  770,  974,  1202, 1454, 1730, 2030, 2354,
                                             2702, 3074, 3470, 3890, 4334, 4802, 5294, 5810};

// Each case derives the remaining coordinate c from x² + y² + z² = 1, so a and b must leave a
// non-negative value under the root, or the points become NaN.
int SphereLebedev::GenOh(int code, double a, double b, double v, double* x, double* y, double* z,
                         double* w) {
  switch (code) {
    case 1: {
      const double p[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
      for (int i = 0; i < 6; ++i) {
        x[i] = p[i][0];
        y[i] = p[i][1];
        z[i] = p[i][2];
        w[i] = v;
      }
      return 6;
    }
    case 2: {
      const double c = std::sqrt(0.5);
      const double p[12][3] = {{0, c, c},  {0, -c, c},  {0, c, -c},  {0, -c, -c},
                               {c, 0, c},  {-c, 0, c},  {c, 0, -c},  {-c, 0, -c},
                               {c, c, 0},  {-c, c, 0},  {c, -c, 0},  {-c, -c, 0}};
      for (int i = 0; i < 12; ++i) {
        x[i] = p[i][0];
        y[i] = p[i][1];
        z[i] = p[i][2];
        w[i] = v;
      }
      return 12;
    }
    case 3: {
      const double c = std::sqrt(1.0 / 3.0);
      return EightSigns(c, c, c, v, x, y, z, w);
    }
    case 4: {
      // The points are (a, a, c) with c in each of the three places, 3 x 8 = 24; a = 0.5 gives c =
      // 0.7071. With a equal to c the three groups would coincide.
      const double c = std::sqrt(1.0 - 2.0 * a * a);
      int n = EightSigns(a, a, c, v, x, y, z, w);
      n += EightSigns(a, c, a, v, x + n, y + n, z + n, w + n);
      n += EightSigns(c, a, a, v, x + n, y + n, z + n, w + n);
      return n;
    }
    case 5: {
      const double c = std::sqrt(1.0 - a * a);
      // Arrangements of (a, c, 0), each with the signs of its two non-zero components in
      // the order (+,+), (-,+), (+,-), (-,-): the first non-zero component changes fastest.
      const double p[6][3] = {{a, c, 0}, {c, a, 0}, {a, 0, c}, {c, 0, a}, {0, a, c}, {0, c, a}};
      // Positions of the two non-zero components in each row of p; they must be kept in step with
      // it. For a = 0.6, c = 0.8, row 2 is (0.6, 0, 0.8), and s = 1 turns it into (-0.6, 0, 0.8).
      const int first[6] = {0, 0, 0, 0, 1, 1};
      const int second[6] = {1, 1, 2, 2, 2, 2};
      int n = 0;
      for (int k = 0; k < 6; ++k) {
        for (int s = 0; s < 4; ++s) {
          double q[3] = {p[k][0], p[k][1], p[k][2]};
          if (s & 1) q[first[k]] = -q[first[k]];
          if (s & 2) q[second[k]] = -q[second[k]];
          x[n] = q[0];
          y[n] = q[1];
          z[n] = q[2];
          w[n] = v;
          ++n;
        }
      }
      return n;
    }
    case 6: {
      const double c = std::sqrt(1.0 - a * a - b * b);
      // All six permutations of three values, times eight signs, make 48 points; a = 0.48 and b =
      // 0.6 give c = 0.64.
      const double p[6][3] = {{a, b, c}, {a, c, b}, {b, a, c}, {b, c, a}, {c, a, b}, {c, b, a}};
      int n = 0;
      for (int k = 0; k < 6; ++k)
        n += EightSigns(p[k][0], p[k][1], p[k][2], v, x + n, y + n, z + n, w + n);
      return n;
    }
    default:
      return 0;
  }
}

// An unlisted order such as 7 is refused before the table is even parsed.
bool SphereLebedev::Rule(int order, double* x, double* y, double* z, double* w) {
  for (int o : Orders) {
    if (o == order) {
      WriteRule(order, x, y, z, w);
      return true;
    }
  }
  return false;
}

// Defines one named function per order. It skips the lookup in Orders and reports no status, so N
// has to be a listed order and must agree with the number in NAME, by which callers size their
// arrays.
#define VEXALO_LEBEDEV_RULE(N, NAME)                                                   \
  void SphereLebedev::NAME(double* x, double* y, double* z, double* w) {              \
    WriteRule(N, x, y, z, w);                                                          \
  }
VEXALO_LEBEDEV_RULE(6, LD0006)
VEXALO_LEBEDEV_RULE(14, LD0014)
VEXALO_LEBEDEV_RULE(26, LD0026)
VEXALO_LEBEDEV_RULE(38, LD0038)
VEXALO_LEBEDEV_RULE(50, LD0050)
VEXALO_LEBEDEV_RULE(74, LD0074)
VEXALO_LEBEDEV_RULE(86, LD0086)
VEXALO_LEBEDEV_RULE(110, LD0110)
VEXALO_LEBEDEV_RULE(146, LD0146)
VEXALO_LEBEDEV_RULE(170, LD0170)
VEXALO_LEBEDEV_RULE(194, LD0194)
VEXALO_LEBEDEV_RULE(230, LD0230)
VEXALO_LEBEDEV_RULE(266, LD0266)
VEXALO_LEBEDEV_RULE(302, LD0302)
VEXALO_LEBEDEV_RULE(350, LD0350)
VEXALO_LEBEDEV_RULE(434, LD0434)
VEXALO_LEBEDEV_RULE(590, LD0590)
VEXALO_LEBEDEV_RULE(770, LD0770)
VEXALO_LEBEDEV_RULE(974, LD0974)
VEXALO_LEBEDEV_RULE(1202, LD1202)
VEXALO_LEBEDEV_RULE(1454, LD1454)
VEXALO_LEBEDEV_RULE(1730, LD1730)
VEXALO_LEBEDEV_RULE(2030, LD2030)
VEXALO_LEBEDEV_RULE(2354, LD2354)
VEXALO_LEBEDEV_RULE(2702, LD2702)
VEXALO_LEBEDEV_RULE(3074, LD3074)
VEXALO_LEBEDEV_RULE(3470, LD3470)
VEXALO_LEBEDEV_RULE(3890, LD3890)
VEXALO_LEBEDEV_RULE(4334, LD4334)
VEXALO_LEBEDEV_RULE(4802, LD4802)
VEXALO_LEBEDEV_RULE(5294, LD5294)
VEXALO_LEBEDEV_RULE(5810, LD5810)
#undef VEXALO_LEBEDEV_RULE

}  // namespace vexalo
