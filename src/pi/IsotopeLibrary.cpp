/*
 * Answers isotope lookups from parallel tables: the position of a symbol in the element list picks
 * the row of labels and masses, and the isotope number picks the column. A failed lookup goes to
 * the error call.
 */
#include "pi/IsotopeLibrary.h"

#include "system/RunStatus.h"

namespace vexalo {

const int IsotopeLibrary::NumIsotopes = 4;
const std::vector<std::string> IsotopeLibrary::ElementSymbols = {"H", "C", "N", "O"};
const std::vector<std::vector<std::string>> IsotopeLibrary::IsotopeName = {
    {"1H", "2H", "3H"}, {"12C", "13C", "14C"}, {"14N", "15N"}, {"16O", "17O", "18O"}};
const std::vector<std::vector<double>> IsotopeLibrary::AtomicMass = {{1.00783, 2.0141, 3.01605},
                                                                     {12.0, 13.00335, 14.00324},
                                                                     {14.00307, 15.00011},
                                                                     {15.99491, 16.99913, 17.99916}};

void IsotopeLibrary::GetIsotopeInformation(const std::string& symbol, int number, IsotopeInformation& info) {
  for (int e = 0; e < NumIsotopes; ++e) {
    if (symbol != ElementSymbols[e]) continue;
    // The number is a position in the row, not a mass number: "C" with 2 reads column 1 and gives
    // 13C, 13.00335.
    if (number >= 1 && number <= static_cast<int>(IsotopeName[e].size())) {
      info.name = IsotopeName[e][number - 1];
      info.mass = AtomicMass[e][number - 1];
      return;
    }
    // Symbols are unique, so a bad number goes straight to the error shared with unknown symbols.
    break;
  }
  RunStatus::ErrorTerminate(
      "Unknown isotope number for \"%s\". Are you sure it is included in the isotope table? (in %s at line %d, %s)",
      symbol.c_str(), VEXALO_WHERE);
}

}  // namespace vexalo
