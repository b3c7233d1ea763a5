// The library's table of physical constants: every tag against the published CODATA 2006
// values (the set the library rests on), the exact stored ones exactly, and an unknown tag.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "UnitTestSupport.h"
#include "optimiser/rv_util_d.h"
#include "support/CaptureStdout.h"

namespace {

using rivevu_test::FailureOf;

struct ConstantCase {
  const char* name;
  const char* tag;
  double reference;  // CODATA 2006 (derived ones from its recommended values)
  double relative;   // the published value's own rounding, or 0 for a stored value
};

// Derived references: 1 / (m_e in u = 5.4857990943e-4), Eh/(h c) = 219474.6313705 cm^-1,
// k_B / (Eh = 4.35974394e-18 J), a0 = 0.52917720859 A, 1 / (2.418884326505e-17 s), and sqrt(Eh / u) / (2 pi a0 c) / 100 from
// Eh = 4.35974394e-18 J, u = 1.660538782e-27 kg, a0 = 0.52917720859e-10 m.
const ConstantCase kConstants[] = {
    {"AtomicMassConstant", "AMC", 1.660538782e-27, 0.0},
    {"AtomicMassUnitInElectronMasses", "AMU", 1.0 / 5.4857990943e-4, 1e-9},
    {"AngstromPerBohr", "ANG_AU", 0.52917720859, 1e-9},
    {"Avogadro", "AVOGADRO", 6.02214179e23, 0.0},
    {"WavenumberOfUnitEigenvalue", "CM_INV_FOR_AMU", 5140.4871456, 1e-8},
    {"WavenumberPerHartree", "CM_INV_FROM_HARTREE", 219474.6313705, 1e-8},
    {"ElementaryCharge", "ECHARGE", 1.602176487e-19, 0.0},
    {"HartreeInJoules", "HARTREE", 4.35974394e-18, 1e-9},
    {"Boltzmann", "KBOLTZ", 1.3806504e-23, 0.0},
    {"BoltzmannInHartreePerKelvin", "KBOLTZ_AU", 1.3806504e-23 / 4.35974394e-18, 1e-9},
    {"Planck", "PLANCK", 6.62606896e-34, 1e-9},
    {"AtomicTimeUnitsPerSecond", "SECOND_AU", 1.0 / 2.418884326505e-17, 3e-9},
    {"SpeedOfLight", "SOL", 299792458.0, 0.0},
};

class ConstantTable : public ::testing::TestWithParam<ConstantCase> {};

TEST_P(ConstantTable, TagGivesItsValue) {
  const ConstantCase& c = GetParam();
  double value = 0.0;
  EXPECT_EQ(FailureOf([&] { rivevu::rv_constants_get(c.tag, value); }), "(no failure)");
  if (c.relative == 0.0)
    EXPECT_EQ(value, c.reference);
  else
    EXPECT_NEAR(value / c.reference, 1.0, c.relative);
  // Trailing blanks are not part of the tag.
  double padded = 0.0;
  rivevu::rv_constants_get(std::string(c.tag) + "   ", padded);
  EXPECT_EQ(padded, value);
}

INSTANTIATE_TEST_SUITE_P(Tags, ConstantTable, ::testing::ValuesIn(kConstants),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConstantTable, UnknownTagListsTheTableAndFails) {
  std::string failure;
  double value = 0.0;
  const std::string out = tarnu_test::CaptureStdout(
      [&] { failure = FailureOf([&] { rivevu::rv_constants_get("amu", value); }); });
  EXPECT_EQ(failure, "Wrong tag in rv_constants_get");
  EXPECT_THAT(out, ::testing::HasSubstr("Tag not recognized: amu"));
  EXPECT_THAT(out, ::testing::HasSubstr("Available tags (and their values):"));
  for (const ConstantCase& c : kConstants)
    EXPECT_THAT(out, ::testing::HasSubstr(std::string(" ") + c.tag + " ")) << c.tag;
}

}  // namespace
