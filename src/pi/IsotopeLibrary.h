// Isotope labels and masses (amu) of hydrogen, carbon, nitrogen and oxygen, looked up by element
// symbol and 1-based isotope number.
#pragma once

#include <string>
#include <vector>

namespace vexalo {

class IsotopeLibrary {
 public:
  struct IsotopeInformation {
    std::string name;
    double mass = 0.0;  // amu
  };

  static const int NumIsotopes;  // elements covered
  static const std::vector<std::string> ElementSymbols;
  static const std::vector<std::vector<std::string>> IsotopeName;
  static const std::vector<std::vector<double>> AtomicMass;

  // Fills `info` for the element (exact, case-sensitive symbol) and isotope number; stops the
  // run for a symbol or number the table does not hold.
  static void GetIsotopeInformation(const std::string& symbol, int number, IsotopeInformation& info);
};

}  // namespace vexalo
