// Primitive internal coordinates: generation from a bond graph and evaluation with the B matrix.
#include "geom/CoordinateSystem.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vexalo {

namespace {

// The result keeps the graph's insertion order, which decides the end atom that comes first in an
// angle.
std::vector<int> Neighbours(const TopoGraph& graph, int v) {
  std::vector<int> out;
  for (auto w : boost::make_iterator_range(boost::adjacent_vertices(v, graph)))
    out.push_back(static_cast<int>(w));
  return out;
}

Vec3D Sub(const Vec3D& u, const Vec3D& v) { return Vec3D(u.x - v.x, u.y - v.y, u.z - v.z); }
Vec3D Cross(const Vec3D& u, const Vec3D& v) {
  return Vec3D(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
}
double Dot(const Vec3D& u, const Vec3D& v) { return u.x * v.x + u.y * v.y + u.z * v.z; }
// The vector must not be zero, since its length is a divisor. AddOutOfPlanes meets this by
// rejecting nearly straight angles before it normalises a cross product.
Vec3D Unit(const Vec3D& v) {
  double s = 1.0 / std::sqrt(Dot(v, v));
  return Vec3D(s * v.x, s * v.y, s * v.z);
}

}  // namespace

// The types are compared first, so the atom lists indexed below have the length that belongs to
// that type. For a dihedral, 1-2-3-4 equals 4-3-2-1 but not 1-3-2-4, which turns about the same
// bond with its ends exchanged.
bool CoordinateSystem::Coordinate::operator==(const Coordinate& o) const {
  if (type != o.type) return false;
  switch (type) {
    case BondStretch:
      return (atoms[0] == o.atoms[0] && atoms[1] == o.atoms[1]) ||
             (atoms[0] == o.atoms[1] && atoms[1] == o.atoms[0]);
    case BondAngle:
      return atoms[1] == o.atoms[1] && ((atoms[0] == o.atoms[0] && atoms[2] == o.atoms[2]) ||
                                        (atoms[0] == o.atoms[2] && atoms[2] == o.atoms[0]));
    case OutOfPlane:
    case Dihedral:
      return (atoms[0] == o.atoms[0] && atoms[1] == o.atoms[1] && atoms[2] == o.atoms[2] &&
              atoms[3] == o.atoms[3]) ||
             (atoms[0] == o.atoms[3] && atoms[1] == o.atoms[2] && atoms[2] == o.atoms[1] &&
              atoms[3] == o.atoms[0]);
    default:
      return false;
  }
}

// Appends one stretch per edge without looking for duplicates; the edge order becomes the row
// order in B.
void CoordinateSystem::AddBonds(TopoGraph graph) {
  for (auto e : boost::make_iterator_range(boost::edges(graph)))
    definition.push_back(Coordinate{BondStretch, {static_cast<int>(boost::source(e, graph)),
                                                  static_cast<int>(boost::target(e, graph))}});
}

// Each unordered pair of neighbours gives one angle with the centre in the middle slot, so four
// neighbours give 4 * 3 / 2 = 6 angles and a terminal atom gives none.
void CoordinateSystem::AddAngles(TopoGraph graph) {
  const int n = static_cast<int>(boost::num_vertices(graph));
  for (int c = 0; c < n; ++c) {
    std::vector<int> nb = Neighbours(graph, c);
    for (size_t p = 0; p < nb.size(); ++p)
      for (size_t q = p + 1; q < nb.size(); ++q)
        definition.push_back(Coordinate{BondAngle, {nb[p], c, nb[q]}});
  }
}

void CoordinateSystem::AddOutOfPlanes(TopoGraph graph, const std::vector<Vec3D>& coords) {
  const int n = static_cast<int>(boost::num_vertices(graph));
  for (int c = 0; c < n; ++c) {
    std::vector<int> nb = Neighbours(graph, c);
    for (int a : nb)
      for (int b : nb)
        for (int d : nb) {
          // Only the ascending order of three neighbours passes, so each triple is handled once.
          // It is also the start next_permutation needs to run through all six orders. A centre
          // with four neighbours has four such triples, each tested separately.
          if (!(a < b && b < d)) continue;
          std::array<int, 3> p = {a, b, d};
          do {
            const Vec3D &xc = coords[c], &x0 = coords[p[0]], &x1 = coords[p[1]],
                        &x2 = coords[p[2]];
            // CalcAngle measures at its middle argument, here x0. A cosine beyond 0.95 means
            // within about 18 degrees of a straight or folded angle, where the plane normal is
            // poorly defined. In this do-while loop, continue still evaluates the condition and so
            // moves on to the next permutation.
            if (std::fabs(std::cos(ComputationalGeometry::CalcAngle(xc, x0, x1))) > 0.95) continue;
            if (std::fabs(std::cos(ComputationalGeometry::CalcAngle(x0, x1, x2))) > 0.95) continue;
            Vec3D u = Unit(Cross(Sub(xc, x0), Sub(x1, x0)));
            Vec3D w = Unit(Cross(Sub(x0, x1), Sub(x2, x1)));
            // The normals of planes (xc, x0, x1) and (x0, x1, x2) must be parallel or antiparallel
            // within about 18 degrees. Writing the test as a negated comparison also rejects a
            // NaN.
            if (!(std::fabs(Dot(u, w)) > 0.95)) continue;
            const std::vector<int> angle = {p[0], c, p[1]};
            definition.erase(std::remove_if(definition.begin(), definition.end(),
                                            [&](const Coordinate& k) { return k.atoms == angle; }),
                             definition.end());
            definition.push_back(Coordinate{OutOfPlane, {c, p[0], p[1], p[2]}});
            // The first accepted order ends the search, so a triple adds at most one out-of-plane
            // primitive.
            break;
          } while (std::next_permutation(p.begin(), p.end()));
        }
  }
}

// For each bond s-t, every neighbour i of s is combined with every neighbour l of t. The tests
// drop the bond itself seen from either end, and i == l, which occurs in three-membered rings and
// would name one atom twice. Three further neighbours on both sides give 3 * 3 = 9 dihedrals; a
// bond to a terminal atom gives none.
void CoordinateSystem::AddDiheAngs(TopoGraph graph) {
  for (auto e : boost::make_iterator_range(boost::edges(graph))) {
    int s = static_cast<int>(boost::source(e, graph)), t = static_cast<int>(boost::target(e, graph));
    for (int i : Neighbours(graph, s))
      for (int l : Neighbours(graph, t))
        if (l != s && i != t && i != l) definition.push_back(Coordinate{Dihedral, {i, s, t, l}});
  }
}

void CoordinateSystem::CalcCoordsD1(const std::vector<Vec3D>& coords, std::vector<double>& values,
                                    Eigen::MatrixXd& B) const {
  const int n = static_cast<int>(coords.size());
  values.clear();
  values.reserve(definition.size());
  B = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(definition.size()), 3 * n);
  // Scratch space shared by all primitives: each call overwrites the leading entries, and only as
  // many as the primitive has atoms are read back.
  Vec3D d[4];
  for (size_t i = 0; i < definition.size(); ++i) {
    const Coordinate& k = definition[i];
    const std::vector<int>& at = k.atoms;
    double v = 0.0;
    switch (k.type) {
      case CartesianX:
      case CartesianY:
      case CartesianZ: {
        const Vec3D& r = coords[at[0]];
        v = k.type == CartesianX ? r.x : (k.type == CartesianY ? r.y : r.z);
        // The Cartesian kind codes 0, 1 and 2 double as column offsets: CartesianY on atom 2 sets
        // column 3 * 2 + 1 = 7. The continue below skips the gradient copy, because d was not
        // filled for this row.
        B(i, 3 * at[0] + k.type) = 1.0;
        values.push_back(v);
        continue;
      }
      case BondStretch:
        v = ComputationalGeometry::CalcLengthD1(coords[at[0]], coords[at[1]], d);
        break;
      case BondAngle:
        v = ComputationalGeometry::CalcAngleD1(coords[at[0]], coords[at[1]], coords[at[2]], d);
        break;
      case OutOfPlane:
        v = ComputationalGeometry::CalcOutOfPlaneD1(coords[at[0]], coords[at[1]], coords[at[2]],
                                                    coords[at[3]], d);
        break;
      case Dihedral:
        v = ComputationalGeometry::CalcDihedralD1(coords[at[0]], coords[at[1]], coords[at[2]],
                                                  coords[at[3]], d);
        break;
      default:
        continue;
    }
    values.push_back(v);
    // The gradient order in d follows the atom order of the primitive. Entries are assigned, not
    // summed, so the atoms of one primitive must be distinct.
    for (size_t j = 0; j < at.size(); ++j) {
      B(i, 3 * at[j]) = d[j].x;
      B(i, 3 * at[j] + 1) = d[j].y;
      B(i, 3 * at[j] + 2) = d[j].z;
    }
  }
}

}  // namespace vexalo
