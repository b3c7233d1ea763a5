// The molecule's coordinates, atom replacement and atom table.
#include "chem/Molecule.h"

#include <string>

#include "system/Constants.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

void Molecule::SetCRTcoordsAngstrom(const std::vector<Vec3D>& coords) {
  if (static_cast<long long>(coords.size()) != numAtoms)
    RunStatus::ErrorTerminate(
        "The number of coordinates to be set (%d) is inconsistent with the number of atoms "
        "(%d). (in %s at line %d, %s)",
        static_cast<int>(coords.size()), numAtoms, VEXALO_WHERE);
  // The caller may pass this molecule's own Angstrom vector, for example after editing it in
  // place; the copy is then skipped and only the Bohr set is rebuilt.
  if (&coords != &crtCoordsAngstrom) crtCoordsAngstrom = coords;
  crtCoordsBohr.resize(numAtoms);
  for (int i = 0; i < numAtoms; ++i) {
    crtCoordsBohr[i].x = Constants::AngstromToBohr * crtCoordsAngstrom[i].x;
    crtCoordsBohr[i].y = Constants::AngstromToBohr * crtCoordsAngstrom[i].y;
    crtCoordsBohr[i].z = Constants::AngstromToBohr * crtCoordsAngstrom[i].z;
  }
}

void Molecule::ReplaceAtom(int index, int charge, const Vec3D& positionAngstrom) {
  if (index < 0 || index >= numAtoms)
    RunStatus::ErrorTerminate("The atomic index %d is out of range [0, %d).\n (in %s at line %d, %s)",
                              index, numAtoms, VEXALO_WHERE);
  // The element is looked up before any member is written, since the symbol, the electron counts
  // and the stored record are all taken from info.
  PeriodicTable::ElementInformation info;
  if (PeriodicTable::GetElementInformation(charge, info) == PeriodicTable::UnknownElement)
    RunStatus::ErrorTerminate("The atomic charge %d is out of range [0, %d]. (in %s at line %d, %s)",
                              charge, PeriodicTable::NumElements - 1, VEXALO_WHERE);
  symbols[index] = info.symbol;
  crtCoordsAngstrom[index] = positionAngstrom;
  crtCoordsBohr[index] = Vec3D(Constants::AngstromToBohr * positionAngstrom.x,
                               Constants::AngstromToBohr * positionAngstrom.y,
                               Constants::AngstromToBohr * positionAngstrom.z);
  charges[index] = charge;
  // A reference into the table, not a copy: both differences must be taken before the last line
  // overwrites this entry. Turning an oxygen into a hydrogen adds 1 - 8 = -7 to numElectrons.
  const PeriodicTable::ElementInformation& old = elementInformation[index];
  numElectrons += info.charge - old.charge;
  numCoreElectrons += info.numCoreElectrons - old.numCoreElectrons;
  // Derived from the two updated totals, so it has to follow both of them.
  numValenceElectrons = numElectrons - numCoreElectrons;
  elementInformation[index] = info;
}

void Molecule::Print(int printLimit) const {
  const std::string rule(67, '-');
  mprintf("%s\n", rule.c_str());
  mprintf("Source: %s\n", filename.c_str());
  mprintf("%s\n", rule.c_str());
  // A molecule of exactly printLimit atoms still gets its full table; one atom more and only the
  // count is printed.
  if (numAtoms > printLimit) {
    mprintf(" The number of atoms is %d, being greater than print limit %d.\n", numAtoms,
            printLimit);
    mprintf("%s\n", rule.c_str());
    return;
  }
  mprintf("%5s %6s %6s %15s %15s %15s\n", "#", "Symbol", "Charge", "X/Angstrom", "Y/Angstrom",
          "Z/Angstrom");
  mprintf("%s\n", rule.c_str());
  for (int i = 0; i < numAtoms; ++i) {
    // Rows are numbered from 1, whereas ReplaceAtom counts from 0: the atom in row 5 is index 4
    // there.
    mprintf("%5d %6s %6d %15.8f %15.8f %15.8f\n", i + 1, symbols[i].c_str(), charges[i],
            crtCoordsAngstrom[i].x, crtCoordsAngstrom[i].y, crtCoordsAngstrom[i].z);
  }
  mprintf("%s\n", rule.c_str());
}

}  // namespace vexalo
