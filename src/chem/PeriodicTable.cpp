// Element lookups by atomic number and by symbol.
#include "chem/PeriodicTable.h"

namespace vexalo {

// Both lookups end in WriteElementInformation, which checks the range before its first write and
// then copies one row of the parallel tables into info. The symbol lookup first turns its string
// into a row index by linear scan.
int PeriodicTable::WriteElementInformation(int charge, ElementInformation& info) {
  if (charge < 0 || charge >= NumElements) return UnknownElement;
  info.symbol = ElementSymbols[charge];
  info.charge = charge;
  info.numCoreElectrons = NumCoreElectrons[charge];
  // Valence count of the neutral atom, since the nuclear charge stands in for the total electron
  // count.
  info.numValenceElectrons = charge - NumCoreElectrons[charge];
  info.covalentRadiusI = ElementCovalentRadii_I[charge];
  info.covalentRadiusII = ElementCovalentRadii_II[charge];
  info.covalentRadiusIII = ElementCovalentRadii_III[charge];
  info.vanderWaalsRadius = ElementvanderWaalsRadii[charge];
  info.weight = Weights[charge];
  info.spin2p1 = static_cast<double>(Spin2p1[charge]);
  info.uffRadius = ElementUFFRadii[charge];
  info.bondiRadius = ElementBondiRadii[charge];
  return charge;
}

int PeriodicTable::GetElementInformation(int charge, ElementInformation& info) {
  return WriteElementInformation(charge, info);
}

int PeriodicTable::GetElementInformation(const std::string& symbol, ElementInformation& info) {
  // The scan also reaches row 118, but WriteElementInformation rejects that index, so a match
  // there still returns UnknownElement.
  for (int z = 0; z < NumRows; ++z) {
    if (symbol == ElementSymbols[z]) return WriteElementInformation(z, info);
  }
  return UnknownElement;
}

}  // namespace vexalo
