// The isotope table: every entry by symbol and number, and the symbols and numbers it lacks.
#include <gtest/gtest.h>

#include <string>

#include "pi/IsotopeLibrary.h"
#include "support/CaseName.h"
#include "support/FatalTest.h"

namespace vexalo {
namespace {

struct Entry {
  std::string symbol;
  int number;
  std::string name;
  double mass;
};

class IsotopeTable : public ::testing::TestWithParam<Entry> {};

// The number is the position of the isotope within its element, counted from 1, and not its mass
// number: C with 1 is 12C. Masses are compared exactly, so a changed digit in the table fails
// here.
TEST_P(IsotopeTable, LabelAndMass) {
  IsotopeLibrary::IsotopeInformation info;
  IsotopeLibrary::GetIsotopeInformation(GetParam().symbol, GetParam().number, info);
  EXPECT_EQ(info.name, GetParam().name);
  EXPECT_EQ(info.mass, GetParam().mass);
}

INSTANTIATE_TEST_SUITE_P(Entries, IsotopeTable,
                         ::testing::Values(Entry{"H", 1, "1H", 1.00783}, Entry{"H", 2, "2H", 2.0141},
                                           Entry{"H", 3, "3H", 3.01605}, Entry{"C", 1, "12C", 12.0},
                                           Entry{"C", 2, "13C", 13.00335}, Entry{"C", 3, "14C", 14.00324},
                                           Entry{"N", 1, "14N", 14.00307}, Entry{"N", 2, "15N", 15.00011},
                                           Entry{"O", 1, "16O", 15.99491}, Entry{"O", 2, "17O", 16.99913},
                                           Entry{"O", 3, "18O", 17.99916}),
                         [](const ::testing::TestParamInfo<Entry>& info) {
                           return tarnu_test::CaseName(info.index, info.param.name);
                         });

// The instantiation prefix puts the parameterised cases under Entries/IsotopeTable, so this plain
// test can use the same suite name.
TEST(IsotopeTable, FourElements) {
  EXPECT_EQ(IsotopeLibrary::NumIsotopes, 4);
  EXPECT_EQ(IsotopeLibrary::ElementSymbols, (std::vector<std::string>{"H", "C", "N", "O"}));
}

struct Missing {
  std::string symbol;
  int number;
};

class IsotopeMissing : public ::testing::TestWithParam<Missing> {};

// An unknown symbol and an unknown number for a known symbol end in the same message, which names
// the symbol but not the number.
TEST_P(IsotopeMissing, StopsNamingTheSymbol) {
  IsotopeLibrary::IsotopeInformation info;
  // The expected text stops before the line number, so edits to the library source do not break
  // the test.
  EXPECT_FATAL_ERROR(IsotopeLibrary::GetIsotopeInformation(GetParam().symbol, GetParam().number, info),
                     "Unknown isotope number for \"" + GetParam().symbol +
                         "\". Are you sure it is included in the isotope table? (in src/pi/IsotopeLibrary at line");
}

// N ends at 2 and O at 3, numbering starts at 1 rather than 0, and the lower-case h shows that
// symbols are matched by case.
INSTANTIATE_TEST_SUITE_P(Cases, IsotopeMissing,
                         ::testing::Values(Missing{"N", 3}, Missing{"Cl", 1}, Missing{"h", 1}, Missing{"H", 0},
                                           Missing{"O", 4}, Missing{"", 1}),
                         [](const ::testing::TestParamInfo<Missing>& info) {
                           // Googletest accepts only letters, digits and underscores in a case
                           // name, while this label contains a space.
                           return tarnu_test::CaseName(info.index, info.param.symbol + " " + std::to_string(info.param.number));
                         });

}  // namespace
}  // namespace vexalo
