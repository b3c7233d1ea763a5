// Centring a molecule and naming its point group.
#include "geom/SYVAWrapper.h"

#include <vector>

#include "geom/SYVA/syva.h"

namespace vexalo {

// Names the point group from a local copy of the coordinates, shifted to the mass centre because
// the search works about the origin. One atom, or none, gets "Kh" without a search.
void SYVAWrapper::CallSYVA(const Molecule& molecule, double tolerance, std::string& point_group) {
  if (molecule.GetNumAtoms() <= 1) {
    point_group = "Kh";
    return;
  }
  std::vector<syva::Point> coords;
  for (const Vec3D& r : molecule.GetCRTcoordsAngstrom()) coords.push_back({r.x, r.y, r.z});
  const std::vector<int>& charges = molecule.GetCharges();
  syva::syva_cshift(syva::syva_cmass(charges, coords), coords);
  syva::Elements elements = syva::sym_elements(charges, coords, tolerance);
  std::string name = syva::syva_point_group(elements.counts);
  // "Cs " gives first = 0 and last = 1, so two characters are kept.
  const size_t first = name.find_first_not_of(' ');
  point_group = first == std::string::npos
                    ? std::string()
                    : name.substr(first, name.find_last_not_of(' ') - first + 1);
}

}  // namespace vexalo
