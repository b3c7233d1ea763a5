// Primitive sets: construction from a bond graph, evaluation, union, differences, units.
#include "geom/CoordinateSystem.h"

#include "system/Constants.h"

namespace vexalo {

namespace {

// N points from a flat vector of components; trailing components beyond a multiple of 3 are
// ignored.
std::vector<Vec3D> EigenVecToVec3D(const Eigen::VectorXd& x) {
  std::vector<Vec3D> points(x.size() / 3);
  for (size_t i = 0; i < points.size(); ++i) points[i] = Vec3D(x(3 * i), x(3 * i + 1), x(3 * i + 2));
  return points;
}

}  // namespace

// The order matters: AddOutOfPlanes replaces angles that AddAngles has stored, and AddCoord needs
// the finished definition because it sizes q and B from it.
PIC::PIC(TopoGraph& graph, const std::vector<Vec3D>& coords) {
  AddBonds(graph);
  AddAngles(graph);
  AddOutOfPlanes(graph, coords);
  AddDiheAngs(graph);
  AddCoord(coords);
}

// Refreshes B, q and X together so that they describe one geometry; the definition is left alone.
// The Map only views the local array, and assigning it to q makes the copy that outlives this
// call.
void PIC::AddCoord(const std::vector<Vec3D>& coords) {
  std::vector<double> values;
  CalcCoordsD1(coords, values, B);
  q = Eigen::Map<const Eigen::VectorXd>(values.data(), static_cast<Eigen::Index>(values.size()));
  X.resize(3 * static_cast<Eigen::Index>(coords.size()));
  for (size_t i = 0; i < coords.size(); ++i) {
    X(3 * i) = coords[i].x;
    X(3 * i + 1) = coords[i].y;
    X(3 * i + 2) = coords[i].z;
  }
}

void PIC::UpdateX(Eigen::VectorXd& x) { AddCoord(EigenVecToVec3D(x)); }

void PIC::UnionPIC(const PIC& other) {
  // Comparison is with the primitives held on entry, so those appended during this call are not
  // compared with each other. Existing rows keep their positions.
  const std::vector<Coordinate> snapshot = definition;
  for (const Coordinate& k : other.definition) {
    bool present = false;
    for (const Coordinate& mine : snapshot)
      if (mine == k) {
        present = true;
        break;
      }
    if (!present) definition.push_back(k);
  }
}

// Both sets must list the same primitives in the same order. Angular values lie within one turn,
// so a single shift is enough: from -3.1 to 3.1 the raw difference 6.2 becomes about -0.083.
Eigen::VectorXd PIC::GetDiff(PIC& a, PIC& b) {
  Eigen::VectorXd diff(a.q.size());
  for (Eigen::Index i = 0; i < a.q.size(); ++i) {
    double d = b.q(i) - a.q(i);
    if (a.definition[i].type != BondStretch) {
      if (d > Constants::PI) d -= 2.0 * Constants::PI;
      if (d <= -Constants::PI) d += 2.0 * Constants::PI;
    }
    diff(i) = d;
  }
  return diff;
}

// A stretch scales in q, while its row in B is length over length and stays as it is. Angular
// values stay in radians, but their derivatives are per length and are divided. Each call scales
// again, so it belongs once after an evaluation. The row checks cover primitives appended by
// UnionPIC that have no values yet.
void PIC::ToAtomicUnit() {
  unit = "Bohr, rad";
  for (size_t i = 0; i < definition.size(); ++i) {
    const Eigen::Index row = static_cast<Eigen::Index>(i);
    if (definition[i].type == BondStretch) {
      if (row < q.size()) q(row) *= Constants::AngstromToBohr;
    } else if (row < B.rows()) {
      B.row(row) /= Constants::AngstromToBohr;
    }
  }
  X *= Constants::AngstromToBohr;
}

}  // namespace vexalo
