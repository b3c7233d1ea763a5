// The "charmm" block: values, accumulation, ranges and every message.
#include "CharmmTestSupport.h"
#include "support/CaseName.h"

using namespace vexalo;
using Args = CHARMMPotential::CHARMMArgs;

// Set is called twice on one object, which shows two rules: within a call a repeated keyword
// either replaces or accumulates, and a later call starts without the lists that an earlier one
// filled.
TEST(CharmmBlock, DefaultsAndValues) {
  Args a;
  EXPECT_TRUE(a.topology.empty());
  EXPECT_DOUBLE_EQ(a.rcutoff, 15.0);
  EXPECT_DOUBLE_EQ(a.rswitch, 10.0);
  EXPECT_EQ(a.pmek[2], 64);
  // Keywords match in any letter case. The second topology line replaces the first, while each
  // parameters or zero_charge_atoms line adds to its list. A scaling14 of 0 is legal, unlike a
  // zero rcutoff, which the table below expects to be fatal.
  a.Set({"topology a.psf", "Topology b.psf", "parameters A.prm b.prm", "PARAMETERS c.prm",
         "electrostatic PME", "rcutoff 12", "rswitch 10.5", "scaling14 0", "use_pbc",
         "lbox 30 31 32.5", "pmek 64 60 256", "zero_charge_atoms 5-7 3 6", "zero_charge_atoms 1",
         "zero_charge_resid 2-3"});
  EXPECT_EQ(a.topology, "b.psf");
  EXPECT_EQ(a.parameters, (std::vector<std::string>{"A.prm", "b.prm", "c.prm"}));
  EXPECT_EQ(a.electrostatic, 1);
  EXPECT_DOUBLE_EQ(a.rcutoff, 12.0);
  EXPECT_DOUBLE_EQ(a.rswitch, 10.5);
  EXPECT_DOUBLE_EQ(a.scaling14, 0.0);
  EXPECT_TRUE(a.use_pbc);
  EXPECT_DOUBLE_EQ(a.lbox[2], 32.5);
  EXPECT_EQ(a.pmek[1], 60);
  EXPECT_EQ(a.pmek[2], 256);
  // Input counts from 1 and ranges include both ends; the stored indices count from 0, sorted and
  // without duplicates. Thus "5-7 3 6" gives 4, 5, 6 and 2, the 6 being covered by 5-7 already,
  // and the later "1" adds 0 at the front.
  EXPECT_EQ(a.zero_charge_atoms, (std::vector<int>{0, 2, 4, 5, 6}));
  EXPECT_EQ(a.zero_charge_resid, (std::vector<int>{1, 2}));
  // A negative scaling14 is accepted as given, and the value "cutoff" is matched without regard to
  // case, just like "PME" above.
  a.Set({"scaling14 -1", "electrostatic cutoff"});
  // Nothing in this second call names parameters, so an empty list shows that Set drops earlier
  // entries instead of appending to them.
  EXPECT_TRUE(a.parameters.empty());
  EXPECT_TRUE(a.zero_charge_atoms.empty());
  EXPECT_DOUBLE_EQ(a.scaling14, -1.0);
  EXPECT_EQ(a.electrostatic, 0);
}

TEST(CharmmBlock, NotRecommendedGridSizeWarnsOnce) {
  ::testing::internal::CaptureStdout();
  Args a;
  a.Set({"pmek 64 60 256"});
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, ::testing::HasSubstr("The number 256 for pmek is not recommended."));
  // Equal first and last positions mean a single occurrence, so 64 and 60 raise no warning. The
  // comparison would also hold if the text were absent, hence the substring check before it.
  EXPECT_EQ(out.find("not recommended"), out.rfind("not recommended"));
}

struct BlockCase {
  const char* line;
  const char* message;
};

class CharmmBlockMessages : public ::testing::TestWithParam<BlockCase> {};

TEST_P(CharmmBlockMessages, AreFatal) {
  // Args is built inside the checked statement, so each case starts from the defaults and sees one
  // line only.
  EXPECT_FATAL(
      {
        Args a;
        a.Set({GetParam().line});
      },
      GetParam().message);
}

// Messages repeat the keyword as typed, so "Rcutoff" keeps its capital. The length limits keep
// third powers finite in a double, whose maximum is about 1.8e308: an rcutoff of 1e51 squares to
// 1e102 and cubes to 1e306, whereas 3e51 would reach 7.29e308. Box edges are limited one by one,
// since three edges of 1e102 give a volume of 1e306.
INSTANTIATE_TEST_SUITE_P(
    Table, CharmmBlockMessages,
    ::testing::Values(
        BlockCase{"topology", "There should be one argument for \"topology\"."},
        BlockCase{"Rcutoff 1 2", "There should be one argument for \"Rcutoff\"."},
        BlockCase{"parameters", "There should be at least one argument for \"parameters\"."},
        BlockCase{"zero_charge_resid", "There should be at least one argument for \"zero_charge_resid\"."},
        BlockCase{"use_pbc yes", "There should be no arguments for \"use_pbc\"."},
        BlockCase{"lbox 30 30", "There should be 3 argument for \"lbox\"."},
        BlockCase{"pmek 1 2 3 4", "There should be 3 argument for \"pmek\"."},
        BlockCase{"electrostatic ewald",
                  "Unknown argument \"ewald\" for \"electrostatic\": It should be \"Cutoff\" or \"PME\"."},
        BlockCase{"scaling14 half", "Invalid argument \"half\" for \"scaling14\". It should be a real number."},
        BlockCase{"rcutoff 0", "Invalid argument \"0\" for \"rcutoff\". It should be a positive real number."},
        BlockCase{"rswitch -5", "Invalid argument \"-5\" for \"rswitch\". It should be a positive real number."},
        BlockCase{"lbox 30 x 30", "Invalid argument \"x\" for \"lbox\". It should be a positive real number."},
        BlockCase{"pmek 64 0 64", "Invalid argument \"0\" for \"pmek\". It should be a positive integer."},
        BlockCase{"zero_charge_atoms 1,2", "Invalid argument \"1,2\" for \"zero_charge_atoms\". It should be \"1-6\" or \"8\"."},
        BlockCase{"zero_charge_atoms 4-2",
                  "Invalid argument \"4-2\" for \"zero_charge_atoms\". The first number should not be greater than the second one."},
        BlockCase{"zero_charge_resid 4-2",
                  "Invalid argument \"4-2\" for \"zero_charge_resid\". The first number should not be greater the second one."},
        BlockCase{"electrostatics pme", "Unknown keyword in \"charmm\": \"electrostatics\"."},
        BlockCase{"electrostatic", "There should be one argument for \"electrostatic\"."},
        BlockCase{"scaling14", "There should be one argument for \"scaling14\"."},
        BlockCase{"zero_charge_atoms 1-20000000",
                  "Invalid argument \"1-20000000\" for \"zero_charge_atoms\" in block \"charmm\". Its numbers should be between -10000000 and 10000000."},
        // Lengths whose squares, or the switching function's cubes of the squares, or the box
        // volume would overflow.
        BlockCase{"rcutoff 3e51", "Invalid argument \"3e51\" for \"rcutoff\". It should be a positive real number of at most 1e+51."},
        BlockCase{"rcutoff 1.5e154", "Invalid argument \"1.5e154\" for \"rcutoff\". It should be a positive real number of at most 1e+51."},
        BlockCase{"Rcutoff 1e308", "Invalid argument \"1e308\" for \"Rcutoff\". It should be a positive real number of at most 1e+51."},
        BlockCase{"rswitch 1e308", "Invalid argument \"1e308\" for \"rswitch\". It should be a positive real number of at most 1e+51."},
        BlockCase{"lbox 30 1e103 30", "Invalid argument \"1e103\" for \"lbox\". It should be a positive real number of at most 1e+102."},
        BlockCase{"lbox 1e308 1e308 1e308", "Invalid argument \"1e308\" for \"lbox\". It should be a positive real number of at most 1e+102."}),
    [](const ::testing::TestParamInfo<BlockCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names and needs them
      // unique within the suite, so the raw line cannot be used; the index is passed along with
      // it.
      return tarnu_test::CaseName(info.index, info.param.line);
    });
