// RATTLE constraints on the bonds between hydrogens and heavy atoms of a CHARMM topology: the
// bonds are grouped by heavy atom (one, two or three hydrogens solved together); the position
// stage restores each bond's equilibrium length after a drift, the velocity stage removes the
// bond-stretching part of the relative velocities after a kick.
#pragma once

#include <utility>
#include <vector>

#include "chem/Vec3D.h"

namespace vexalo {

class CHARMMParameterFiles;
class MolecularMechanicsTopology;

class Rattle {
 public:
  static constexpr double re_mh = 0.9920634920634921;  // 1 / 1.008 mol/g, hydrogen
  static constexpr int max_iter = 10;
  static constexpr double convgc = 1e-8;

  struct RatXH {
    int heavy, h1, h2, h3;  // -1 for an absent hydrogen
    double length2;         // squared bond length every bond of the group is held to
    double inv_mass;        // 1 / mass of the heavy atom, mol/g
    RatXH(int heavy, int h1, int h2, int h3, double length2, double inv_mass)
        : heavy(heavy), h1(h1), h2(h2), h3(h3), length2(length2), inv_mass(inv_mass) {}
  };

  Rattle() {}
  ~Rattle() {}

  void Initialize(const CHARMMParameterFiles& parameter_files, const MolecularMechanicsTopology& topology);
  // Position stage: `new_coords` and `velocities` change; `old_coords` give the bond vectors.
  void UpdateR(const Vec3D* old_coords, Vec3D* new_coords, Vec3D* velocities, double dt) const;
  // Velocity stage at `coords`.
  void UpdateV(const Vec3D* coords, Vec3D* velocities) const;

  void UpdateXH1R(const RatXH& g, const Vec3D* old_coords, Vec3D* new_coords, Vec3D* velocities, double dt) const;
  void UpdateXH2R(const RatXH& g, const Vec3D* old_coords, Vec3D* new_coords, Vec3D* velocities, double dt) const;
  void UpdateXH3R(const RatXH& g, const Vec3D* old_coords, Vec3D* new_coords, Vec3D* velocities, double dt) const;
  void UpdateXH1V(const RatXH& g, const Vec3D* coords, Vec3D* velocities) const;
  void UpdateXH2V(const RatXH& g, const Vec3D* coords, Vec3D* velocities) const;
  void UpdateXH3V(const RatXH& g, const Vec3D* coords, Vec3D* velocities) const;

  static void CalcInvMatrix2(double* m);
  static void CalcInvMatrix3(double* m);

  int num_atoms = 0;
  int num_pairs = 0;
  std::vector<std::pair<int, int>> pairs;  // (heavy atom, hydrogen), 0-based
  std::vector<double> pair_lengths;        // b0^2, Angstrom^2
  std::vector<RatXH> xh1_groups, xh2_groups, xh3_groups;
  int num_xh1 = 0, num_xh2 = 0, num_xh3 = 0;

 private:
  // The general stages for a group of k = 1, 2 or 3 hydrogens.
  void UpdateGroupR(const RatXH& g, int k, const Vec3D* old_coords, Vec3D* new_coords,
                    Vec3D* velocities, double dt) const;
  void UpdateGroupV(const RatXH& g, int k, const Vec3D* coords, Vec3D* velocities) const;
};

}  // namespace vexalo
