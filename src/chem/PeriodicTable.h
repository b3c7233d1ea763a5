// The element table: per-element data indexed by atomic number and lookups by number or symbol.
#pragma once

#include <string>

namespace vexalo {

class PeriodicTable {
 public:
  // One element's data as the molecule keeps it per atom.
  struct ElementInformation {
    std::string symbol;
    int charge;
    int numCoreElectrons;
    int numValenceElectrons;
    double covalentRadiusI;
    double covalentRadiusII;
    double covalentRadiusIII;
    double vanderWaalsRadius;
    double weight;
    double spin2p1;
    double uffRadius;
    double bondiRadius;
  };

  // Atomic numbers 0 to NumElements - 1 are accepted; the table holds one row more (118), which
  // the lookups still report as unknown.
  static constexpr int NumElements = 118;
  static constexpr int NumRows = 119;
  static constexpr int UnknownElement = -1;

  static const char* const ElementSymbols[NumRows];
  static const int NumCoreElectrons[NumRows];
  static const int Spin2p1[NumRows];
  static const double Weights[NumRows];
  static const double ElementCovalentRadii_I[NumRows];
  static const double ElementCovalentRadii_II[NumRows];
  static const double ElementCovalentRadii_III[NumRows];
  static const double ElementvanderWaalsRadii[NumRows];
  static const double ElementUFFRadii[NumRows];
  static const double ElementBondiRadii[NumRows];

  PeriodicTable() {}
  ~PeriodicTable() {}

  // Fills info and returns the atomic number, or UnknownElement leaving info untouched.
  static int GetElementInformation(int charge, ElementInformation& info);
  // Exact, case-sensitive symbol match ("Co", never "co" or "CO").
  static int GetElementInformation(const std::string& symbol, ElementInformation& info);
  static int WriteElementInformation(int charge, ElementInformation& info);
};

}  // namespace vexalo
