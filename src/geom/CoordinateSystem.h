// Internal coordinates: primitive lists (bonds, angles, out-of-plane angles, dihedrals) with
// their Wilson B matrix, primitive sets at a geometry with the model Hessian, and delocalised
// internal coordinates with the back-transformation of a step to Cartesian coordinates.
#pragma once

#include <Eigen/Dense>
#include <string>
#include <vector>

#include "chem/Molecule.h"
#include "chem/Vec3D.h"
#include "geom/ComputationalGeometry.h"

namespace vexalo {

class CoordinateSystem {
 public:
  // Kind codes of a primitive.
  enum : int {
    CartesianX = 0,
    CartesianY = 1,
    CartesianZ = 2,
    BondStretch = 3,
    BondAngle = 4,
    OutOfPlane = 5,
    Dihedral = 6
  };

  struct Coordinate {
    int type;
    std::vector<int> atoms;
    // Equal primitives regardless of direction: a reversed bond, an angle with swapped ends, a
    // dihedral or out-of-plane written backwards. Cartesian components are never equal.
    bool operator==(const Coordinate& other) const;
  };

  std::vector<Coordinate> definition;

  CoordinateSystem() {}
  ~CoordinateSystem() {}

  void AddBonds(TopoGraph graph);
  void AddAngles(TopoGraph graph);
  // Out-of-plane primitives at nearly planar three-coordinated centres; each replaces the angle
  // stored for its first two neighbours.
  void AddOutOfPlanes(TopoGraph graph, const std::vector<Vec3D>& coords);
  void AddDiheAngs(TopoGraph graph);
  // Values and Wilson B matrix (one row per primitive, 3N columns) at coords.
  void CalcCoordsD1(const std::vector<Vec3D>& coords, std::vector<double>& values,
                    Eigen::MatrixXd& B) const;
};

// A primitive set with the geometry, values and B matrix it was evaluated at.
class PIC : public CoordinateSystem {
 public:
  Eigen::MatrixXd B;
  Eigen::VectorXd X;
  Eigen::VectorXd q;
  std::string unit = "Angstrom, rad";

  PIC() {}
  PIC(TopoGraph& graph, const std::vector<Vec3D>& coords);

  void AddCoord(const std::vector<Vec3D>& coords);
  void UpdateX(const std::vector<Vec3D>& coords) { AddCoord(coords); }
  void UpdateX(Eigen::VectorXd& x);
  // Appends the primitives of `other` that this set lacks (B, X, q are left for UpdateX).
  void UnionPIC(const PIC& other);
  // Value differences b - a, angular ones folded into (-pi, pi].
  static Eigen::VectorXd GetDiff(PIC& a, PIC& b);
  void ToAtomicUnit();
  void ShowPIC() const {}
  // Diagonal model Hessian in the primitives (atomic units); coords in Angstrom.
  Eigen::MatrixXd GuessHessianSchlegel(const std::vector<Vec3D>& coords,
                                       const Molecule& molecule) const;
};

// Delocalised internal coordinates over a primitive set.
class DLC : public PIC {
 public:
  Eigen::MatrixXd U;
  Eigen::VectorXd s;

  explicit DLC(const PIC& pic);

  void ShowDLC() const;
  Eigen::VectorXd Trans1DCartToDLC(Eigen::VectorXd g);
  // The Cartesian geometry that changes s by ds, starting from x0. When the iteration diverges
  // the first-order geometry is returned and *converged (if given) is set false.
  Eigen::VectorXd GetNewCart(Eigen::VectorXd x0, Eigen::VectorXd ds, bool* converged = nullptr);
  // Moves the structure by ds; false, with the structure unchanged, when ds cannot be turned
  // into Cartesian coordinates.
  bool UpdateCart(Eigen::VectorXd ds, bool rebuild);
};

}  // namespace vexalo
