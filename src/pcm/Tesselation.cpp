// Cavity surface points on atom-centred Lebedev spheres and the derivatives of surface functions
// with respect to the atom positions.
#include "pcm/Tesselation.h"

#include <cmath>

#include "dft/BeckeIntegrator.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

double Distance(const Vec3D& a, const Vec3D& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The points of a kept dot are dropped once their switching product falls below this.
constexpr double DropThreshold = 1e-8;
// 1/14 as a double, and the zone of the switching method: from -0.279 to -0.14 + 0.139 bohr
// outside the sphere, mapped onto [-1, 1] by 1/0.139.
constexpr double OneOver14 = 0.07142857142857142;
constexpr double AuxiliaryOuter = -0.279;
constexpr double AuxiliaryInner = -0.14 + 0.139;
constexpr double AuxiliaryScale = 7.194244604316546;

}  // namespace

// Must run before Do, GenerateDots or AddGradient, which read the unit points, weights, radii and
// arguments stored here. The radii are indexed by atom, so they must follow the order of the
// coordinates passed later.
void Tesselation::Initialize(const TSSArgs& args, const std::vector<double>& radii) {
  Args = args;
  AtomRadii = radii;
  const int n = args.NumPoints;
  BeckeIntegrator lebedev;
  // The rule check stops the run for orders without a rule (0 and negative numbers included)
  // before anything is sized by n.
  if (n <= 0) {
    double dummy = 0.0;
    lebedev.GenerateAngularRootsWeights(n, &dummy, &dummy, &dummy, &dummy);
  }
  std::vector<double> x(n), y(n), z(n), w(n);
  lebedev.GenerateAngularRootsWeights(n, x.data(), y.data(), z.data(), w.data());
  UnitPoints.resize(n);
  UnitWeights = w;
  for (int k = 0; k < n; ++k) UnitPoints[k] = Vec3D(x[k], y[k], z[k]);
}

// Both ways append to the vectors in results without clearing them, so results must arrive empty
// for its entries to line up with NumSurfacePoints.
void Tesselation::Do(const std::vector<Vec3D>& coords, TSSResults& results) const {
  switch (Args.Method) {
    case 0:
      DoSwigOrSwitchingWay(false, coords, results);
      break;
    case 1:
      DoSwigOrSwitchingWay(true, coords, results);
      break;
    case 2:
      DoSphereWay(coords, results);
      break;
    default:
      RunStatus::ErrorTerminate("Unknown method: %d. (in %s at line %d, %s)", Args.Method,
                                VEXALO_WHERE);
  }
}

// Writes by index and does not resize, so dots must already hold at least one entry per unit
// point.
void Tesselation::GenerateDots(double radius, const Vec3D& centre, std::vector<Vec3D>& dots) const {
  for (size_t k = 0; k < UnitPoints.size(); ++k)
    dots[k] = Vec3D(centre.x + radius * UnitPoints[k].x, centre.y + radius * UnitPoints[k].y,
                    centre.z + radius * UnitPoints[k].z);
}

// Maps the distance from the centre onto m, which runs from 0 to 1 across a shell of the given
// width around the sphere. With 302 points and radius 3, width is about 0.646 and alpha about
// 0.504, so a point exactly on the sphere has m = 0.504 and a value near 0.507. More points make
// the shell thinner.
double Tesselation::YKSwitching(const Vec3D& point, const Vec3D& centre, double radius) const {
  const double n = Args.NumPoints;
  const double width = std::sqrt(14.0 / n) * radius;
  const double alpha = std::sqrt(n * OneOver14) + 0.5 - std::sqrt((n - 0.5) * OneOver14);
  const double m = (Distance(point, centre) - radius + alpha * width) / width;
  if (m >= 1.0) return 1.0;
  if (m <= 0.0) return 0.0;
  // The polynomial 10m^3 - 15m^4 + 6m^5 meets 0 and 1 with zero first and second derivatives, so
  // areas change smoothly as a point enters or leaves the shell.
  return m * m * m * (10.0 - 15.0 * m + 6.0 * m * m);
}

// The chain rule gives 30 m^2 (1 - m)^2 times dm/dr = 1/width. Width, alpha and m must stay
// identical to those in YKSwitching, or the gradient no longer matches the areas.
double Tesselation::YKSwitchingDerivative(const Vec3D& point, const Vec3D& centre,
                                          double radius) const {
  const double n = Args.NumPoints;
  const double width = std::sqrt(14.0 / n) * radius;
  const double alpha = std::sqrt(n * OneOver14) + 0.5 - std::sqrt((n - 0.5) * OneOver14);
  const double m = (Distance(point, centre) - radius + alpha * width) / width;
  if (m >= 1.0 || m <= 0.0) return 0.0;
  return 30.0 * m * m * (1.0 - m) * (1.0 - m) / width;
}

// Here x is positive inside the sphere, and the whole zone lies outside it: 0.279 bohr or more
// outside gives 1, 0.14 bohr outside gives s = 0 and so 0.5, and 0.001 bohr outside or nearer
// gives 0.
double Tesselation::SwitchingAuxiliary(const Vec3D& point, const Vec3D& centre, double radius) const {
  const double x = radius - Distance(point, centre);
  if (x <= AuxiliaryOuter) return 1.0;
  if (x >= AuxiliaryInner) return 0.0;
  double s = (x + 0.14) * AuxiliaryScale;
  // Each pass keeps -1, 0 and 1 fixed and has zero slope at -1 and 1, so three passes steepen the
  // middle and flatten both ends.
  for (int i = 0; i < 3; ++i) s = s * (1.5 - 0.5 * s * s);
  return (1.0 - s) * 0.5;
}

double Tesselation::SwitchingAuxiliaryDerivative(const Vec3D& point, const Vec3D& centre,
                                                 double radius) const {
  const double x = radius - Distance(point, centre);
  if (x <= AuxiliaryOuter || x >= AuxiliaryInner) return 0.0;
  double s = (x + 0.14) * AuxiliaryScale;
  double ds = AuxiliaryScale;  // ds/dx
  for (int i = 0; i < 3; ++i) {
    // The slope uses s from before this pass, so it has to be updated ahead of s.
    ds *= 1.5 - 1.5 * s * s;
    s = s * (1.5 - 0.5 * s * s);
  }
  // f = (1 - s)/2 and x = R - r, so df/dr = ds/dx / 2.
  return 0.5 * ds;
}

void Tesselation::DoSwigOrSwitchingWay(bool useAuxiliary, const std::vector<Vec3D>& coords,
                                       TSSResults& results) const {
  const int natoms = static_cast<int>(coords.size());
  const int n = Args.NumPoints;
  const size_t room = static_cast<size_t>(natoms) * n;
  results.NumSurfacePoints = 0;
  results.Points.reserve(room);
  results.Normals.reserve(room);
  results.SphereAreas.reserve(room);
  results.SwitchingFactors.reserve(room);
  results.Areas.reserve(room);
  results.PointRadii.reserve(room);
  results.Buried.reserve(room);
  results.PointAtoms.reserve(room);
  results.PointIndices.reserve(room);
  // Running totals: if atoms 0 and 1 keep 50 and 40 points, the entries are 50 and 90, and atom 1
  // owns points 50 to 89.
  results.AtomEnds.assign(natoms, 0);
  std::vector<Vec3D> dots(n);
  for (int I = 0; I < natoms; ++I) {
    const double R = AtomRadii[I];
    GenerateDots(R, coords[I], dots);
    for (int k = 0; k < n; ++k) {
      const double E = R * R * UnitWeights[k];
      double F = 1.0;
      bool buried = false;
      bool dropped = false;
      for (int J = 0; J < natoms; ++J) {
        if (J == I) continue;
        // A buried point can still be kept by YKSwitching, whose shell reaches inside the sphere.
        // SwitchingAuxiliary is 0 there, so its kept points are never buried.
        if (!buried) buried = Distance(dots[k], coords[J]) < AtomRadii[J];
        F *= useAuxiliary ? SwitchingAuxiliary(dots[k], coords[J], AtomRadii[J])
                          : YKSwitching(dots[k], coords[J], AtomRadii[J]);
        // Each factor is at most 1, so the product cannot recover and the remaining spheres need
        // no look.
        if (F < DropThreshold) {
          dropped = true;
          break;
        }
      }
      if (dropped) continue;
      ++results.NumSurfacePoints;
      results.Points.push_back(dots[k]);
      results.Normals.push_back(UnitPoints[k]);
      results.SphereAreas.push_back(E);
      // Both switching methods scale the sphere's area element by the switching product.
      results.SwitchingFactors.push_back(F);
      results.Areas.push_back(E * F);
      results.PointRadii.push_back(R);
      results.Buried.push_back(buried);
      results.PointAtoms.push_back(I);
      results.PointIndices.push_back(k);
    }
    results.AtomEnds[I] = results.NumSurfacePoints;
  }
}

void Tesselation::DoSphereWay(const std::vector<Vec3D>& coords, TSSResults& results) const {
  const int natoms = static_cast<int>(coords.size());
  const int n = Args.NumPoints;
  Vec3D C;
  for (const Vec3D& c : coords) {
    C.x += c.x;
    C.y += c.y;
    C.z += c.z;
  }
  if (natoms > 0) {
    C.x /= natoms;
    C.y /= natoms;
    C.z /= natoms;
  }
  double Rmax = 0.0;
  // The smallest radius about the mean position that encloses every atom's sphere: reaches of 1 +
  // 3.0 and 2 + 2.2 give 4.2.
  for (int I = 0; I < natoms; ++I) Rmax = std::max(Rmax, Distance(C, coords[I]) + AtomRadii[I]);
  results.NumSurfacePoints = n;
  for (int k = 0; k < n; ++k) {
    const Vec3D& u = UnitPoints[k];
    const double E = Rmax * Rmax * UnitWeights[k];
    results.Points.push_back(Vec3D(C.x + Rmax * u.x, C.y + Rmax * u.y, C.z + Rmax * u.z));
    results.Normals.push_back(u);
    results.SphereAreas.push_back(E);
    results.SwitchingFactors.push_back(E);
    results.Areas.push_back(E);
    results.PointRadii.push_back(Rmax);
    // The points belong to no single atom; AddGradient handles this method in a branch that does
    // not read PointAtoms.
    results.PointAtoms.push_back(-1);
    results.PointIndices.push_back(k);
  }
}

// Needs the same coordinates, radii and arguments that Do used, since the switching values and the
// enclosing sphere are computed again here. It adds to grad, which must already have one entry per
// atom.
void Tesselation::AddGradient(const std::vector<Vec3D>& coords, const TSSResults& results,
                              const std::vector<Vec3D>& dPoints, const std::vector<double>& dAreas,
                              std::vector<Vec3D>& grad) const {
  const int natoms = static_cast<int>(coords.size());
  const int np = results.NumSurfacePoints;
  if (Args.Method == 2) {
    // Points C + Rmax u_k: C is the mean of the atoms and Rmax = |C - c_M| + R_M of the atom M
    // that reaches farthest.
    Vec3D C;
    for (const Vec3D& c : coords) {
      C.x += c.x / natoms;
      C.y += c.y / natoms;
      C.z += c.z / natoms;
    }
    int M = -1;
    double Rmax = 0.0;
    for (int I = 0; I < natoms; ++I) {
      const double r = Distance(C, coords[I]) + AtomRadii[I];
      // On a tie the first atom is taken as M, and it alone carries the radius term.
      if (r > Rmax) {
        Rmax = r;
        M = I;
      }
    }
    Vec3D G;
    double H = 0.0;  // dF/dRmax
    for (int i = 0; i < np; ++i) {
      const Vec3D& u = results.Normals[i];
      G.x += dPoints[i].x;
      G.y += dPoints[i].y;
      G.z += dPoints[i].z;
      // Growing Rmax moves a point along its normal u and changes its area Rmax^2 w by 2 Rmax w.
      H += dPoints[i].x * u.x + dPoints[i].y * u.y + dPoints[i].z * u.z;
      H += dAreas[i] * 2.0 * Rmax * UnitWeights[results.PointIndices[i]];
    }
    Vec3D e;
    if (M >= 0) {
      const double d = Distance(C, coords[M]);
      // With a single atom the centre coincides with it and Rmax is just its radius, so e stays
      // zero and no division by zero occurs.
      if (d > 0.0)
        e = Vec3D((C.x - coords[M].x) / d, (C.y - coords[M].y) / d, (C.z - coords[M].z) / d);
    }
    for (int A = 0; A < natoms; ++A) {
      // Moving atom A shifts the centre by 1/natoms of the step, and moving M also shifts the far
      // end of the distance. For two atoms s is -1/2 for M and 1/2 for the other; the sum is zero,
      // so a common translation leaves Rmax unchanged.
      const double s = 1.0 / natoms - (A == M ? 1.0 : 0.0);
      grad[A].x += G.x / natoms + H * s * e.x;
      grad[A].y += G.y / natoms + H * s * e.y;
      grad[A].z += G.z / natoms + H * s * e.z;
    }
    return;
  }
  const bool useAuxiliary = Args.Method == 1;
  for (int i = 0; i < np; ++i) {
    const int I = results.PointAtoms[i];
    const Vec3D& p = results.Points[i];
    // The point rides rigidly on its own atom, because its sphere radius is constant.
    grad[I].x += dPoints[i].x;
    grad[I].y += dPoints[i].y;
    grad[I].z += dPoints[i].z;
    if (dAreas[i] == 0.0) continue;
    // Area E F with F the product of the other spheres' switching values: each factor's
    // logarithmic derivative, along the unit vector from that sphere's centre to the point.
    const double scale = dAreas[i] * results.Areas[i];
    for (int J = 0; J < natoms; ++J) {
      if (J == I) continue;
      const double r = Distance(p, coords[J]);
      if (r == 0.0) continue;
      const double f = useAuxiliary ? SwitchingAuxiliary(p, coords[J], AtomRadii[J])
                                    : YKSwitching(p, coords[J], AtomRadii[J]);
      const double df = useAuxiliary ? SwitchingAuxiliaryDerivative(p, coords[J], AtomRadii[J])
                                     : YKSwitchingDerivative(p, coords[J], AtomRadii[J]);
      // Outside the switching zone the factor is constant and adds nothing; the test on f also
      // guards the division below.
      if (df == 0.0 || f == 0.0) continue;
      const double c = scale * df / f / r;
      const Vec3D g((p.x - coords[J].x) * c, (p.y - coords[J].y) * c, (p.z - coords[J].z) * c);
      // The factor depends only on the distance between the point, which moves with I, and centre
      // J, so the two atoms get opposite contributions.
      grad[I].x += g.x;
      grad[I].y += g.y;
      grad[I].z += g.z;
      grad[J].x -= g.x;
      grad[J].y -= g.y;
      grad[J].z -= g.z;
    }
  }
}

}  // namespace vexalo
