// Link atoms at covalent QM/MM boundaries: a hydrogen on the line from the QM atom towards the
// boundary atom at a fixed distance, and the chain rule that hands its gradient to both atoms.
#pragma once

#include <vector>

#include "chem/Vec3D.h"

namespace vexalo {

class IMOMMEngine {
 public:
  // One boundary bond with the Jacobians of the link position at the last placement.
  struct WilsonB {
    int qmIndex;
    int mmIndex;
    double distance;
    double jacobianQM[9];  // d(link)/d(QM atom), row by row
    double jacobianMM[9];  // d(link)/d(boundary atom), row by row
  };

  std::vector<WilsonB> wilsonBs;

  // Appends a record and returns the link position.
  Vec3D Push(int qmIndex, int mmIndex, const Vec3D& qmPosition, const Vec3D& mmPosition,
             double distance);
  // Re-places record i at new positions with its stored distance; returns the link position.
  Vec3D Update(int i, const Vec3D& qmPosition, const Vec3D& mmPosition);
  // Moves the gradient on each link atom (held in the boundary atom's slot) onto the QM and
  // boundary atoms, in place.
  void Transform(std::vector<Vec3D>& gradients) const;
  const std::vector<WilsonB>& GetWilsonBs() const { return wilsonBs; }
  void Clear() { wilsonBs.clear(); }

 private:
  static Vec3D Place(WilsonB& record, const Vec3D& qmPosition, const Vec3D& mmPosition);
};

}  // namespace vexalo
