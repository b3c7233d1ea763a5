// Parameter files: sections, line forms, storage rules, lookups with wildcards, messages.
#include "CharmmTestSupport.h"
#include "support/CaseName.h"

using namespace vexalo;
using charmm_test::DataPath;

namespace {

// Parses text held in memory, so a test needs no file on disk. The name is pushed before Parse
// because parse errors quote it, as the message cases below do with "bad.prm".
CHARMMParameterFiles FromText(const std::string& text) {
  CHARMMParameterFiles p;
  p.filenames.push_back("inline.prm");
  p.Parse(text);
  return p;
}

}  // namespace

TEST(ParameterFiles, ReadsEverySectionOfTheFixture) {
  CHARMMParameterFiles p;
  p.AddFile(DataPath("nma.prm"));
  ASSERT_EQ(p.GetFilenames().size(), 1u);
  CHARMMParameterFiles::BondParam b;
  ASSERT_TRUE(p.GetBondParam("CT3", "C", b));
  EXPECT_DOUBLE_EQ(b.kb, 250.0);
  EXPECT_DOUBLE_EQ(b.b0, 1.49);
  // Stored as (HA, CT3); asked for in the other order.
  ASSERT_TRUE(p.GetBondParam("CT3", "HA", b));
  // b still holds the 250.0 of the previous lookup, so 322.0 also shows that a reversed match
  // fills the caller's struct.
  EXPECT_DOUBLE_EQ(b.kb, 322.0);
  CHARMMParameterFiles::AngleParam a;
  ASSERT_TRUE(p.GetAngleParam("HA", "CT3", "HA", a));
  EXPECT_DOUBLE_EQ(a.kUB, 5.4);
  EXPECT_DOUBLE_EQ(a.S0, 1.802);
  ASSERT_TRUE(p.GetAngleParam("O", "C", "CT3", a));
  EXPECT_DOUBLE_EQ(a.ktheta, 80.0);
  // The previous lookup left 5.4 in a.kUB. Zero here shows that an angle without a Urey-Bradley
  // term overwrites that field instead of leaving the old value behind.
  EXPECT_DOUBLE_EQ(a.kUB, 0.0);
  std::vector<CHARMMParameterFiles::DihedralParam> d;
  ASSERT_TRUE(p.GetDihedralParam("O", "C", "NH1", "H", d));
  // One quadruple of types can carry several terms. They come back together in one vector, and
  // their order is checked as well.
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].n, 2);
  EXPECT_EQ(d[1].n, 1);
  CHARMMParameterFiles::LennardJonesParam lj;
  ASSERT_TRUE(p.GetLennardJonesParam("CT3", lj));
  EXPECT_DOUBLE_EQ(lj.epsilon, -0.08);
  EXPECT_DOUBLE_EQ(lj.epsilon14, -0.01);
  EXPECT_DOUBLE_EQ(lj.rmin14, 1.9);
  ASSERT_TRUE(p.GetLennardJonesParam("H", lj));
  EXPECT_DOUBLE_EQ(lj.epsilon14, -0.046);
  EXPECT_DOUBLE_EQ(lj.rmin14, 0.2245);
  // The NBFIX entry and the broken bond line after END are never read.
  EXPECT_FALSE(p.GetLennardJonesParam("NBFIX", lj));
  // The table sizes catch stray entries that lookups by name would miss.
  EXPECT_EQ(p.lennard_jones_table.size(), 6u);
  EXPECT_EQ(p.bond_table.size(), 6u);
}

// Section words count in either case and in singular or plural ("Bonds", "bond", "BONDS"), and a
// section may be opened again later. Lines whose word count does not fit the current section are
// dropped without a message.
TEST(ParameterFiles, SectionWordsAndIgnoredLines) {
  auto p = FromText(
      "title line with five words\n"
      "Bonds\n"
      "CT1 C 250.0 1.490 ! comment\n"
      "A B 1 2 3\n"            // 5 words: ignored
      "bond\n"
      "D E 3.0 4.0\n"
      "NBOND\n"                // not a section keyword: read as a 1-word bond line
      "ANGLES\n"
      "A B C 1 2 3\n"          // 6 words: ignored
      "NBFIX\n"
      "X Y 1.0 2.0\n"          // ignored after NBFIX
      "HBOND CUTHB 0.5\n"
      "BONDS\n"
      "F G 5.0 6.0\n"
      "END\n"
      "BONDS\n"
      "H I 7.0 8.0\n");
  // The three are CT1-C, D-E and F-G. D-E is found only if "bond" keeps the section open, F-G only
  // if BONDS ends the skipping begun by NBFIX and HBOND. H-I comes after END, where even a new
  // BONDS is not read.
  EXPECT_EQ(p.bond_table.size(), 3u);
  CHARMMParameterFiles::BondParam b;
  ASSERT_TRUE(p.GetBondParam("CT1", "C", b));
  EXPECT_DOUBLE_EQ(b.kb, 250.0);
  EXPECT_DOUBLE_EQ(b.b0, 1.49);
  EXPECT_TRUE(p.GetBondParam("D", "E", b));
  EXPECT_TRUE(p.GetBondParam("F", "G", b));
  EXPECT_FALSE(p.GetBondParam("H", "I", b));
  EXPECT_FALSE(p.GetBondParam("X", "Y", b));
  // The only line under ANGLES has six words, while an angle line has five, or seven with
  // Urey-Bradley values.
  EXPECT_TRUE(p.angle_table.empty());
}

TEST(ParameterFiles, NonbondedOptionLinesAreSkipped) {
  // The option lines of CHARMM's own files, with continuation marks, of 4 and 7 words too.
  auto p = FromText(
      "NONBONDED nbxmod 5 atom cdiel fshift vatom vdistance vfswitch -\n"
      "cutnb 14.0 ctofnb 12.0 -\n"
      "ctonnb 10.0 eps 1.0 e14fac 1.0 wmin 1.5\n"
      "OT 0.0 -0.1521 1.7682\n"
      "cutnb 14.0 ctofnb 12.0\n"
      "CTONNB 10.0 EPS 1.0 E14FAC 1.0 -\n"
      "wmin 1.5\n"
      "HT 0.0 -0.046 0.2245 0.0 -0.01 0.2\n");
  // Only OT and HT are atom lines. "cutnb 14.0 ctofnb 12.0" has the four words of a plain entry
  // and the CTONNB line the seven of one with 1-4 values, so word count alone cannot tell them
  // apart. Taken as an entry, the cutnb line would put "ctofnb" where a number belongs, which is a
  // fatal error.
  EXPECT_EQ(p.lennard_jones_table.size(), 2u);
  CHARMMParameterFiles::LennardJonesParam lj;
  ASSERT_TRUE(p.GetLennardJonesParam("OT", lj));
  EXPECT_DOUBLE_EQ(lj.rmin, 1.7682);
  ASSERT_TRUE(p.GetLennardJonesParam("HT", lj));
  EXPECT_DOUBLE_EQ(lj.epsilon14, -0.01);
  EXPECT_FALSE(p.GetLennardJonesParam("cutnb", lj));
}

// A repeated bond replaces the earlier one, whereas a repeated dihedral adds a term.
TEST(ParameterFiles, StorageRules) {
  auto p = FromText(
      "BONDS\nA B 1.0 2.0\nA B 3.0 4.0\n"
      "DIHEDRALS\nA B C D 1.0 1 0.0\nA B C D 2.0 2 180.0\n");
  CHARMMParameterFiles::BondParam b;
  ASSERT_TRUE(p.GetBondParam("A", "B", b));
  EXPECT_DOUBLE_EQ(b.kb, 3.0);
  // Parsing again on the same object adds to its tables: two terms from the first text plus this
  // one make three, although this one repeats the first exactly.
  p.Parse("DIHEDRALS\nA B C D 1.0 1 0.0\n");
  std::vector<CHARMMParameterFiles::DihedralParam> d;
  ASSERT_TRUE(p.GetDihedralParam("D", "C", "B", "A", d));
  EXPECT_EQ(d.size(), 3u);
}

TEST(ParameterFiles, WildcardLookups) {
  auto p = FromText(
      "DIHEDRALS\n"
      "X CT2 CT1 X 1.0 3 0.0\n"
      "X ct2 ct2 X 2.0 3 0.0\n"
      "ha ct2 ct2 X 3.0 3 0.0\n"
      "x A B x 4.0 1 0.0\n"
      "IMPROPERS\n"
      "O X X C 120.0 0 0.0\n"
      "NONBONDED\n"
      "X 0.0 -0.1 1.0\n");
  std::vector<CHARMMParameterFiles::DihedralParam> d;
  ASSERT_TRUE(p.GetDihedralParam("HA", "CT1", "CT2", "HB", d));  // reversed orientation
  EXPECT_DOUBLE_EQ(d[0].kchi, 1.0);
  // Both CT2-CT2 entries fit these types. The first key in sorted order wins, not the more
  // specific one, so the result is 2.0 and not 3.0.
  ASSERT_TRUE(p.GetDihedralParam("ha", "ct2", "ct2", "hb", d));  // X sorts before ha
  EXPECT_DOUBLE_EQ(d[0].kchi, 2.0);
  EXPECT_FALSE(p.GetDihedralParam("Q", "A", "B", "R", d));  // lower-case x is a type
  EXPECT_TRUE(p.GetDihedralParam("x", "A", "B", "x", d));
  CHARMMParameterFiles::ImproperParam im;
  // Matches "O X X C" read backwards, with the two inner types taken by the wildcards.
  EXPECT_TRUE(p.GetImproperParam("C", "CT3", "NH1", "O", im));
  EXPECT_DOUBLE_EQ(im.kpsi, 120.0);
  CHARMMParameterFiles::LennardJonesParam lj;
  // Lennard-Jones lookups know no wildcard: the X entry does not stand in for OT.
  EXPECT_FALSE(p.GetLennardJonesParam("OT", lj));
  // A reversed-orientation match of an earlier key beats a later key matching as given.
  auto q = FromText("ANGLES\nA X C 1.0 100.0\nC X A 2.0 100.0\nB B B 3.0 1.0\n");
  CHARMMParameterFiles::AngleParam a;
  ASSERT_TRUE(q.GetAngleParam("C", "Z", "A", a));
  EXPECT_DOUBLE_EQ(a.ktheta, 1.0);
  // Marker values: a failed lookup must return false and leave the caller's struct as it was.
  CHARMMParameterFiles::AngleParam untouched{9.0, 9.0, 9.0, 9.0};
  EXPECT_FALSE(q.GetAngleParam("Q", "Q", "Q", untouched));
  EXPECT_DOUBLE_EQ(untouched.ktheta, 9.0);
}

// AddFile first tries the lower-cased name in the library folder, then the name exactly as given.
// The mixed-case file name checks that the second try keeps the spelling, and that the same
// spelling is recorded.
TEST(ParameterFiles, LibraryFolderThenNameAsGiven) {
  std::string path = charmm_test::WriteTemp("Mixed_Case.PRM", "BONDS\nA B 1.0 2.0\n");
  CHARMMParameterFiles p;
  p.AddFile(path);
  EXPECT_EQ(p.GetFilenames()[0], path);
  CHARMMParameterFiles::BondParam b;
  EXPECT_TRUE(p.GetBondParam("A", "B", b));
}

// An input text and the error expected from parsing it. The text also goes into the name of the
// test case.
struct MessageCase {
  const char* text;
  const char* message;
};

class ParameterMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ParameterMessages, AreFatal) {
  EXPECT_FATAL(
      {
        CHARMMParameterFiles p;
        p.filenames.push_back("bad.prm");
        p.Parse(GetParam().text);
      },
      GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParameterMessages,
    ::testing::Values(
        MessageCase{"BONDS\nA B x 1.0\n",
                    "The bond parameters in \"bad.prm\" should be real numbers but not \"x\" and \"1.0\"."},
        MessageCase{"ANGLES\nA B C 1.0 y\n",
                    "The angle parameters in \"bad.prm\" should be real numbers but not \"1.0\" and \"y\"."},
        MessageCase{"ANGLES\nA B C 1 2 3 z\n",
                    "The angle and Urey-Bradley parameters in \"bad.prm\" should be real numbers but not "
                    "\"1\", \"2\", \"3\", and \"z\"."},
        MessageCase{"DIHEDRALS\nA B C D 1.0 1.5 0.0\n",
                    "The dihedral parameters in \"bad.prm\" should be real numbers but not \"1.0\", \"1.5\" and \"0.0\"."},
        MessageCase{"IMPROPERS\nA B C D k 0 0.0\n",
                    "The improper parameters in \"bad.prm\" should be real numbers but not \"k\" and \"0.0\"."},
        MessageCase{"NONBONDED\nOT 0.0 -0.15 r\n",
                    "The Lennard-Jones parameters in \"bad.prm\" should be real numbers but not \"-0.15\" and \"r\"."},
        MessageCase{"NONBONDED\nOT 0.0 -0.15 1.7 0.0 e 1.0\n",
                    "The Lennard-Jones parameters in \"bad.prm\" should be real numbers but not \"e\" and \"1.0\"."}),
    [](const ::testing::TestParamInfo<MessageCase>& info) {
      // GoogleTest needs unique names without blanks or punctuation, so the raw text, which holds
      // spaces and newlines, cannot serve as a name directly.
      return tarnu_test::CaseName(info.index, info.param.text);
    });

TEST(ParameterFiles, MissingFileNamesBothPaths) {
  EXPECT_FATAL(
      {
        CHARMMParameterFiles p;
        p.AddFile("No_Such.PRM");
      },
      "charmm/no_such.prm\" or \"No_Such.PRM\".");
  // A directory opens as a stream but holds no text: it is refused as well, not read as an
  // empty parameter file.
  const std::string dir = ::testing::TempDir();
  // The expected text starts after the library path, so only the path as given is compared.
  EXPECT_FATAL(
      {
        CHARMMParameterFiles p;
        p.AddFile(dir);
      },
      "\" or \"" + dir + "\".");
}
