// The cavity surface of continuum solvation: a Lebedev point set on every atom-centred sphere,
// with points near other spheres switched off smoothly ("swig", "switching"), or one sphere
// around the whole molecule ("sphere"). Each kept point carries its position, outward normal,
// area and sphere radius. The derivative of any function of the points' positions and areas
// with respect to the atom positions follows from the same construction.
#pragma once

#include <vector>

#include "chem/Vec3D.h"

namespace vexalo {

class Tesselation {
 public:
  struct TSSArgs {
    int Method = 0;      // 0 SWIG, 1 switching, 2 sphere
    int RadiusType = 0;  // 0 UFF, 1 Bondi (read by the continuum model)
    int NumPoints = 302; // Lebedev points per sphere
  };

  struct TSSResults {
    std::vector<Vec3D> Points;          // bohr
    std::vector<Vec3D> Normals;         // outward unit normals of the point's sphere
    std::vector<double> SphereAreas;    // R^2 w, unswitched
    std::vector<double> SwitchingFactors;
    std::vector<double> Areas;          // switched areas, bohr^2
    std::vector<double> PointRadii;     // radius of the point's sphere
    std::vector<bool> Buried;           // strictly inside another sphere (switching methods)
    int NumSurfacePoints = 0;
    std::vector<int> AtomEnds;          // points kept for atoms 0..I (switching methods)
    // Per kept point: its atom and Lebedev index, which the derivatives need.
    std::vector<int> PointAtoms;
    std::vector<int> PointIndices;
  };

  Tesselation() {}
  ~Tesselation() {}

  void Initialize(const TSSArgs& args, const std::vector<double>& radii);
  void Do(const std::vector<Vec3D>& coords, TSSResults& results) const;

  void GenerateDots(double radius, const Vec3D& centre, std::vector<Vec3D>& dots) const;
  double YKSwitching(const Vec3D& point, const Vec3D& centre, double radius) const;
  double SwitchingAuxiliary(const Vec3D& point, const Vec3D& centre, double radius) const;
  // The derivatives of the two switching functions with respect to the distance |point - centre|.
  double YKSwitchingDerivative(const Vec3D& point, const Vec3D& centre, double radius) const;
  double SwitchingAuxiliaryDerivative(const Vec3D& point, const Vec3D& centre, double radius) const;

  // Adds to grad[A] the derivative with respect to atom A's position of a function of the
  // surface whose partial derivatives are dPoints[i] (with respect to the position of point i)
  // and dAreas[i] (with respect to its area), for the surface `results` that Do made from coords.
  void AddGradient(const std::vector<Vec3D>& coords, const TSSResults& results,
                   const std::vector<Vec3D>& dPoints, const std::vector<double>& dAreas,
                   std::vector<Vec3D>& grad) const;

  TSSArgs Args;
  std::vector<double> AtomRadii;
  std::vector<Vec3D> UnitPoints;
  std::vector<double> UnitWeights;

 private:
  void DoSwigOrSwitchingWay(bool useAuxiliary, const std::vector<Vec3D>& coords,
                            TSSResults& results) const;
  void DoSphereWay(const std::vector<Vec3D>& coords, TSSResults& results) const;
};

}  // namespace vexalo
