// The molecular integration grid of one geometry: atom-centred pruned SG-1 or SG-3 grids
// (radial rule times Lebedev spheres), Becke's fuzzy-cell partition with the step function of
// Stratmann, Scuseria and Frisch, and the removal of negligible weights.
#pragma once

#include <vector>

#include "chem/Vec3D.h"

namespace vexalo {

class BeckeIntegrator {
 public:
  static constexpr double WeightThreshold = 1e-10;

  int num_points = 0;           // points appended while building, before the threshold
  std::vector<Vec3D> roots;     // kept points, bohr
  std::vector<double> weights;  // kept weights (radial r^2, angular 4 pi and cell factors)

  BeckeIntegrator() {}
  ~BeckeIntegrator() {}

  // Builds the grid: type 1 SG-1, type 3 SG-3; coordinates in bohr.
  void Initialize(int type, const std::vector<Vec3D>& coords,
                  const std::vector<int>& atomic_numbers);
  const std::vector<Vec3D>& GetRoots() const { return roots; }
  const std::vector<double>& GetWeights() const { return weights; }

  // Atomic grids of element Z centred at the origin (the vectors are overwritten).
  void GenerateSG1RootsWeights(int Z, std::vector<Vec3D>& points,
                               std::vector<double>& weights) const;
  void GenerateSG3RootsWeights(int Z, std::vector<Vec3D>& points,
                               std::vector<double>& weights) const;
  // Radial rules; the weights include r^2.
  void GenerateEulerMaclaurinRadialRootsWeights(double R, int n, double* r, double* w) const;
  void GenerateMultiExpRadialRootsWeights(double alpha, int n, double* r, double* w) const;
  // The Lebedev sphere of n points with weights summing to 4 pi; stops the run for an order
  // that has no rule.
  void GenerateAngularRootsWeights(int n, double* x, double* y, double* z, double* w) const;
  // The cell step function s(mu).
  double StepF(double mu) const;
};

}  // namespace vexalo
