// PSF topologies: both column layouts, index sections, messages, the writer round trip, and
// sub-topology, mutation and merge.
#include "CharmmTestSupport.h"
#include "support/CaseName.h"
#include "support/ScratchDirectory.h"

using namespace vexalo;
using charmm_test::DataPath;
using charmm_test::WriteTemp;

namespace {

// A PSF around the given atom lines and index sections.
std::string Psf(const std::string& atoms, int natoms, const std::string& sections) {
  // The count on the !NATOM line comes from natoms and not from the atom lines, so a caller can
  // announce a wrong number on purpose. Each atom line has to end with its own newline; the extra
  // one added here then forms the blank line that closes the atom section.
  return "PSF\n\n       1 !NTITLE\n REMARKS x\n\n" + std::to_string(natoms) + " !NATOM\n" + atoms +
         "\n" + sections;
}

// Nine words per atom line, numbered from 1 as in the file format. The loaded topology numbers
// from 0, so atom 1 here is index 0 in the expectations below.
const char* kThreeAtoms =
    "       1 W    1    TIP3 OH2  OT  -0.834  15.9994 0\n"
    "       2 W    1    TIP3 H1   HT   0.417   1.008  0\n"
    "       3 W    1    TIP3 H2   HT   0.417   1.008  0\n";

}  // namespace

TEST(Topology, PlainAndExtendedLayoutsReadAlike) {
  MolecularMechanicsTopology ext;
  ext.LoadFromPSF(DataPath("nma.psf"));
  ASSERT_EQ(ext.GetAtoms().size(), 12u);
  EXPECT_EQ(ext.GetBonds().size(), 11u);
  EXPECT_EQ(ext.GetAngles().size(), 18u);
  EXPECT_EQ(ext.GetDihedrals().size(), 16u);
  EXPECT_EQ(ext.GetImpropers().size(), 2u);
  // Index 6 is the seventh atom of the file.
  const auto& a = ext.GetAtoms()[6];
  EXPECT_EQ(a.name, "N");
  EXPECT_EQ(a.type, "NH1");
  EXPECT_EQ(a.segment_name, "NMA");
  EXPECT_EQ(a.residue_id, 1);
  EXPECT_DOUBLE_EQ(a.charge, -0.47);
  EXPECT_DOUBLE_EQ(a.mass, 14.007);
  // Indices are shifted down by one on reading: the pair {0, 4} stands in the file as atoms 1 and
  // 5.
  EXPECT_EQ(ext.GetBonds()[0], (MolecularMechanicsTopology::Pair{0, 4}));
  // The same water written in the plain layout, an 11-word atom line, bonds one per line.
  std::string path = WriteTemp(
      "plain.psf",
      Psf(std::string(kThreeAtoms) + "", 3,
          "3 !NBOND\n1 2\n1 3\n2 3\n\n1 !NTHETA\n2 1 3\n\n0 !NPHI\n\n0 !NIMPHI\n\n"));
  MolecularMechanicsTopology plain;
  plain.LoadFromPSF(path);
  EXPECT_EQ(plain.GetAtoms().size(), 3u);
  EXPECT_EQ(plain.GetBonds().size(), 3u);
  // The entry "2 1 3" keeps its order with the oxygen in the middle and becomes {1, 0, 2}.
  EXPECT_EQ(plain.GetAngles()[0], (MolecularMechanicsTopology::Triple{1, 0, 2}));
  EXPECT_TRUE(plain.GetDihedrals().empty());
  std::string eleven = WriteTemp(
      "eleven.psf",
      Psf("1 W 1 TIP3 OH2 OT -0.834 15.9994 0 0.0 0\n", 1,
          "0 !NBOND\n\n0 !NTHETA\n\n0 !NPHI\n\n0 !NIMPHI\n"));
  // The same object is loaded a second time. Its three atoms and three bonds must give way to one
  // atom and no bonds, so loading replaces the old contents and does not append to them.
  plain.LoadFromPSF(eleven);
  EXPECT_EQ(plain.GetAtoms().size(), 1u);
  EXPECT_TRUE(plain.GetBonds().empty());
}

// More than one blank line between sections (an empty dihedral section followed by two, as some
// writers leave it) separates the sections as one does.
TEST(Topology, BlankLinesBetweenSectionsAreSkipped) {
  // The section text opens with a newline of its own, which together with the one from Psf puts
  // two blank lines before !NBOND. The trailing !NDON section lies beyond the four index sections
  // checked here and must not disturb the load.
  std::string path = WriteTemp(
      "blank-lines.psf",
      Psf(kThreeAtoms, 3,
          "\n2 !NBOND\n1 2 1 3\n\n\n1 !NTHETA\n2 1 3\n\n\n\n0 !NPHI\n\n\n1 !NIMPHI\n1 2 3 1\n\n\n"
          "0 !NDON: donors\n\n\n"));
  MolecularMechanicsTopology t;
  t.LoadFromPSF(path);
  // Entries are split by index count and not by line: "1 2 1 3" on one line gives two bonds.
  EXPECT_EQ(t.GetBonds(), (std::vector<MolecularMechanicsTopology::Pair>{{0, 1}, {0, 2}}));
  EXPECT_EQ(t.GetAngles(), (std::vector<MolecularMechanicsTopology::Triple>{{1, 0, 2}}));
  EXPECT_TRUE(t.GetDihedrals().empty());
  // An improper may name the same atom twice; "1 2 3 1" is kept as {0, 1, 2, 0}.
  EXPECT_EQ(t.GetImpropers(), (std::vector<MolecularMechanicsTopology::Quad>{{0, 1, 2, 0}}));
}

TEST(Topology, WriterRoundTrip) {
  MolecularMechanicsTopology t;
  t.LoadFromPSF(DataPath("nma.psf"));
  // More digits than the writer keeps, so that the rounding shows: -0.2712345678 comes back as
  // -0.271235, which is checked below.
  t.atoms[0].charge = -0.2712345678;
  std::string path = tarnu_test::ProcessScratchDirectory("charmm-") + "roundtrip.psf";
  t.SaveAsPSF(path);
  MolecularMechanicsTopology back;
  back.LoadFromPSF(path);
  ASSERT_EQ(back.atoms.size(), t.atoms.size());
  EXPECT_DOUBLE_EQ(back.atoms[0].charge, -0.271235);
  for (size_t i = 0; i < t.atoms.size(); ++i) {
    EXPECT_EQ(back.atoms[i].name, t.atoms[i].name);
    EXPECT_EQ(back.atoms[i].type, t.atoms[i].type);
    EXPECT_EQ(back.atoms[i].residue_name, t.atoms[i].residue_name);
    EXPECT_EQ(back.atoms[i].residue_id, t.atoms[i].residue_id);
    // The tolerance is half a unit in the fourth decimal place, the error left by rounding a mass
    // to four decimals.
    EXPECT_NEAR(back.atoms[i].mass, t.atoms[i].mass, 5e-5);
  }
  // The index lists must match exactly and in order, so the shift to file numbering on writing and
  // the shift back on reading have to cancel.
  EXPECT_EQ(back.bonds, t.bonds);
  EXPECT_EQ(back.angles, t.angles);
  EXPECT_EQ(back.dihedrals, t.dihedrals);
  EXPECT_EQ(back.impropers, t.impropers);
}

// One malformed file: its whole text and the message expected from loading it. Some messages stop
// in mid-sentence, before the part that varies, so the expected text need not be the full message.
struct PsfCase {
  std::string text;
  const char* message;
};

class PsfMessages : public ::testing::TestWithParam<PsfCase> {};

TEST_P(PsfMessages, AreFatal) {
  std::string path = WriteTemp("bad.psf", GetParam().text);
  // The topology is created inside the checked statement, so each case starts from an empty
  // object.
  EXPECT_FATAL(
      {
        MolecularMechanicsTopology t;
        t.LoadFromPSF(path);
      },
      GetParam().message);
}

// Four empty index sections in the order the reader expects them. Appended to a faulty atom
// section, they keep the rest of the file well formed, so that the fault under test is the one
// reported.
const std::string kTail = "0 !NBOND\n\n0 !NTHETA\n\n0 !NPHI\n\n0 !NIMPHI\n\n";

// The kind of message depends on how a section ends. Four atoms announced and three given yields
// "there should be 4 lines" when the file stops there, but "counts 4 atoms ... but holds 3" when a
// blank line closes the section. Index lists that do not divide evenly are reported before the
// count is compared: "1 2 1 3 2" under a count of 4 has five indices and gets the 2n message. An
// atom line of ten words fits neither the nine-word nor the eleven-word form and is quoted whole.
INSTANTIATE_TEST_SUITE_P(
    Table, PsfMessages,
    ::testing::Values(
        PsfCase{"PSF\n\n", "near \"\" is wrong."},
        PsfCase{"PSF\n\nx !NTITLE\n", "near \"x !NTITLE\" is wrong."},
        PsfCase{"PSF\n\n2 !NTITLE\n R1\n", "there should be 2 remarks."},
        PsfCase{"PSF\n\n1 !NTITLE\n R\n\nmany !NATOM\n", "near \"many !NATOM\" is wrong."},
        // One atom line more announced than given: the atom-count message.
        PsfCase{std::string("PSF\n\n1 !NTITLE\n R\n\n4 !NATOM\n") + kThreeAtoms,
                "there should be 4 lines of atomic information."},
        PsfCase{Psf("1 W 1 TIP3 OH2 OT -0.834 15.9994 0 0\n", 1, kTail),
                "near \"1 W 1 TIP3 OH2 OT -0.834 15.9994 0 0\" is wrong."},
        PsfCase{Psf("1 W one TIP3 OH2 OT -0.834 15.9994 0\n", 1, kTail),
                "residue ID should be an integer but not \"one\"."},
        PsfCase{Psf("1 W 1 TIP3 OH2 OT q 15.9994 0\n", 1, kTail),
                "charge should be a real number but not \"q\"."},
        PsfCase{Psf("1 W 1 TIP3 OH2 OT -0.8 m 0\n", 1, kTail),
                "mass should be a real number but not \"m\"."},
        PsfCase{Psf(kThreeAtoms, 3, "4 !NBOND\n1 2 1 3 2\n\n0 !NTHETA\n\n0 !NPHI\n\n0 !NIMPHI\n"),
                "There should be 2n number of bond indices in"},
        PsfCase{Psf(kThreeAtoms, 3, "0 !NBOND\n\n1 !NTHETA\n1 2\n\n0 !NPHI\n\n0 !NIMPHI\n"),
                "There should be 3n number of angle indices in"},
        PsfCase{Psf(kThreeAtoms, 3, "0 !NBOND\n\n0 !NTHETA\n\n1 !NPHI\n1 2 3\n\n0 !NIMPHI\n"),
                "There should be 4n number of dihedral indices in"},
        PsfCase{Psf(kThreeAtoms, 3, "0 !NBOND\n\n0 !NTHETA\n\n0 !NPHI\n\n1 !NIMPHI\n1 2 3 1 2\n"),
                "There should be 4n number of improper indices in"},
        // Blank line missing between two sections.
        PsfCase{Psf(kThreeAtoms, 3, "1 !NBOND\n1 2\n1 !NTHETA\n2 1 3\n\n0 !NPHI\n\n0 !NIMPHI\n"),
                "near \"1 !NTHETA\" is wrong."},
        // The file ends before the impropers section, also after further blank lines.
        PsfCase{Psf(kThreeAtoms, 3, "0 !NBOND\n\n0 !NTHETA\n\n0 !NPHI\n\n"), "near \"\" is wrong."},
        PsfCase{Psf(kThreeAtoms, 3, "0 !NBOND\n\n0 !NTHETA\n\n0 !NPHI\n\n\n\n"), "near \"\" is wrong."},
        // An atom number beyond the atom count.
        PsfCase{Psf(kThreeAtoms, 3, "1 !NBOND\n1 4\n\n0 !NTHETA\n\n0 !NPHI\n\n0 !NIMPHI\n"),
                "near \"4\" is wrong."},
        PsfCase{Psf(kThreeAtoms, 3, "1 !NBOND\n0 1\n\n0 !NTHETA\n\n0 !NPHI\n\n0 !NIMPHI\n"),
                "near \"0\" is wrong."},
        // Counts that disagree with the entries of their sections: too small, too large,
        // negative, and a deleted count line, whose first entries become the count line.
        PsfCase{Psf(kThreeAtoms, 3, "2 !NBOND: bonds\n1 2 1 3 2 3\n\n0 !NTHETA\n\n0 !NPHI\n\n0 !NIMPHI\n"),
                "section !NBOND counts 2 bonds in its count line \"2 !NBOND: bonds\", but holds 3."},
        PsfCase{Psf(kThreeAtoms, 3, "0 !NBOND\n\n2 !NTHETA\n2 1 3\n\n0 !NPHI\n\n0 !NIMPHI\n"),
                "section !NTHETA counts 2 angles in its count line \"2 !NTHETA\", but holds 1."},
        PsfCase{Psf(kThreeAtoms, 3, "0 !NBOND\n\n-4 !NTHETA\n\n0 !NPHI\n\n0 !NIMPHI\n"),
                "section !NTHETA counts -4 angles in its count line \"-4 !NTHETA\", but holds 0."},
        PsfCase{Psf(kThreeAtoms, 3, "3 !NBOND\n1 2 1 3 2 3\n\n2 1 3\n\n0 !NPHI\n\n0 !NIMPHI\n"),
                "section !NTHETA counts 2 angles in its count line \"2 1 3\", but holds 0."},
        PsfCase{Psf(kThreeAtoms, 3, "0 !NBOND\n\n0 !NTHETA\n\n0 !NPHI\n1 2 3 1\n\n0 !NIMPHI\n"),
                "section !NPHI counts 0 dihedrals in its count line \"0 !NPHI\", but holds 1."},
        PsfCase{Psf(kThreeAtoms, 3, "0 !NBOND\n\n0 !NTHETA\n\n0 !NPHI\n\n3 !NIMPHI\n1 2 3 1 2 3 1 2\n"),
                "section !NIMPHI counts 3 impropers in its count line \"3 !NIMPHI\", but holds 2."},
        // A deleted count line whose next section's count happens to fit: its label tells.
        PsfCase{Psf(kThreeAtoms, 3, "0 !NBOND\n\n0 !NTHETA\n\n1 !NIMPHI: impropers\n1 2 3 1\n\n0 !NDON\n"),
                "the line \"1 !NIMPHI: impropers\" stands where the count line of section !NPHI (dihedrals) "
                "should be."},
        // Atom lines beyond the count, and fewer than counted before the blank line.
        PsfCase{Psf(kThreeAtoms, 2, kTail),
                "section !NATOM counts 2 atoms in its count line \"2 !NATOM\", but holds 3."},
        PsfCase{Psf(kThreeAtoms, 1, kTail),
                "section !NATOM counts 1 atoms in its count line \"1 !NATOM\", but holds 3."},
        PsfCase{Psf(kThreeAtoms, 4, kTail),
                "section !NATOM counts 4 atoms in its count line \"4 !NATOM\", but holds 3."},
        PsfCase{Psf(kThreeAtoms, -1, kTail),
                "section !NATOM counts -1 atoms in its count line \"-1 !NATOM\", but holds 3."},
        // Remark lines beyond the count and fewer than counted.
        PsfCase{std::string("PSF\n\n1 !NTITLE\n R1\n R2\n\n3 !NATOM\n") + kThreeAtoms + "\n" + kTail,
                "section !NTITLE counts 1 remarks in its count line \"1 !NTITLE\", but holds 2."},
        PsfCase{std::string("PSF\n\n2 !NTITLE\n R1\n\n3 !NATOM\n") + kThreeAtoms + "\n" + kTail,
                "section !NTITLE counts 2 remarks in its count line \"2 !NTITLE\", but holds 1."}),
    [](const ::testing::TestParamInfo<PsfCase>& info) {
      // Test names within a suite must be unique, and several cases share the message for an empty
      // line, so the index is passed along with the message.
      return tarnu_test::CaseName(info.index, info.param.message);
    });

TEST(Topology, MissingFileAndUnwritableFile) {
  EXPECT_FATAL(
      {
        MolecularMechanicsTopology t;
        t.LoadFromPSF("/nonexistent/x.psf");
      },
      "Cannot open PSF file \"/nonexistent/x.psf\".");
  // The path exists here, so a check for mere existence would not be enough to give this message.
  const std::string dir = ::testing::TempDir();  // a directory is no PSF file either
  EXPECT_FATAL(
      {
        MolecularMechanicsTopology t;
        t.LoadFromPSF(dir);
      },
      "Cannot open PSF file \"" + dir + "\".");
  EXPECT_FATAL(
      {
        MolecularMechanicsTopology t;
        t.SaveAsPSF("/nonexistent/x.psf");
      },
      "Cannot save the topology to a PSF file \"/nonexistent/x.psf\".");
}

namespace {

// A linear chain with two atoms per residue: Chain(5) has residues 1, 1, 2, 2, 3 and, before any
// edits, 4 bonds, 3 angles and 2 dihedrals. Chain(2) has one bond and no angles or dihedrals.
MolecularMechanicsTopology Chain(int n, int first_residue = 1) {
  MolecularMechanicsTopology t;
  for (int i = 0; i < n; ++i) {
    MolecularMechanicsTopology::Atom a;
    a.name = "A" + std::to_string(i);
    a.type = "T";
    a.residue_id = first_residue + i / 2;
    t.atoms.push_back(a);
  }
  for (int i = 0; i + 1 < n; ++i) t.bonds.push_back({i, i + 1});
  for (int i = 0; i + 2 < n; ++i) t.angles.push_back({i, i + 1, i + 2});
  for (int i = 0; i + 3 < n; ++i) t.dihedrals.push_back({i, i + 1, i + 2, i + 3});
  return t;
}

}  // namespace

TEST(TopologyEditing, ExtractSubTopology) {
  MolecularMechanicsTopology t = Chain(5);
  t.bonds = {{2, 4}};
  t.angles = {{1, 2, 4}};
  t.dihedrals.clear();
  MolecularMechanicsTopology out;
  // The order of the selection sets the new numbering: atom 4 becomes 0 and atom 2 becomes 1, so
  // bond {2, 4} turns into {1, 0}. The angle {1, 2, 4} is dropped because atom 1 is not selected.
  t.ExtractSubTopology({4, 2}, out);
  ASSERT_EQ(out.atoms.size(), 2u);
  EXPECT_EQ(out.atoms[0].name, "A4");
  ASSERT_EQ(out.bonds.size(), 1u);
  EXPECT_EQ(out.bonds[0], (MolecularMechanicsTopology::Pair{1, 0}));
  EXPECT_TRUE(out.angles.empty());
  // A repeated index yields a second copy of the atom, but bonds refer to its first position: atom
  // 2 maps to 0, not to 2. The output object is reused, so its earlier contents must be replaced.
  t.ExtractSubTopology({2, 4, 2}, out);
  EXPECT_EQ(out.atoms.size(), 3u);
  EXPECT_EQ(out.bonds[0], (MolecularMechanicsTopology::Pair{0, 1}));
  t.ExtractSubTopology({}, out);
  EXPECT_TRUE(out.atoms.empty());
  EXPECT_TRUE(out.bonds.empty());
  // The argument counts from 0 but the message counts from 1: index 5 of a five-atom chain is
  // reported as 6 in [1, 5].
  EXPECT_FATAL(t.ExtractSubTopology({5}, out), "Invalid indices \"6\". It should be in [1, 5].");
}

TEST(TopologyEditing, Mutate) {
  MolecularMechanicsTopology t = Chain(10);
  MolecularMechanicsTopology fragment = Chain(2);
  fragment.atoms[0].name = "F0";
  // Atoms 3 to 5, both ends included, give way to the fragment's two atoms, leaving 10 - 3 + 2 =
  // 9. A link pairs an atom index of the original topology, numbered as before the change, with an
  // index in the fragment: {2, 0} bonds old atom 2 to new atom 3.
  t.Mutate({3, 5}, fragment, {{2, 0}});
  ASSERT_EQ(t.atoms.size(), 9u);
  EXPECT_EQ(t.atoms[3].name, "F0");
  // Atoms behind the region move by the difference in size: old atom 6 lands at 6 - 3 + 2 = 5.
  EXPECT_EQ(t.atoms[5].name, "A6");
  // Bonds kept: 0-1, 1-2, and 6-7, 7-8, 8-9 moved down by one; fragment bond 3-4; link 2-3.
  std::vector<MolecularMechanicsTopology::Pair> bonds = {{0, 1}, {1, 2}, {5, 6}, {6, 7}, {7, 8}, {3, 4}, {2, 3}};
  // The comparison also fixes the order: kept bonds first, then those of the fragment, then the
  // links. Bonds touching the removed region, such as 5-6, vanish, and without a link for it the
  // tail stays unconnected.
  EXPECT_EQ(t.bonds, bonds);
  // Angles across the link: (B, A, x) for the partner 1 of atom 2, then (A, B, y) for 4.
  ASSERT_GE(t.angles.size(), 2u);
  EXPECT_EQ(t.angles[t.angles.size() - 2], (MolecularMechanicsTopology::Triple{3, 2, 1}));
  EXPECT_EQ(t.angles.back(), (MolecularMechanicsTopology::Triple{2, 3, 4}));
  // The dihedral runs over the link as its central bond, 2-3, with one neighbour from each side.
  EXPECT_EQ(t.dihedrals.back(), (MolecularMechanicsTopology::Quad{1, 2, 3, 4}));
  MolecularMechanicsTopology u = Chain(10);
  EXPECT_FATAL(u.Mutate({3, 5}, fragment, {{4, 0}}),
               "The original fragment atom index 4 should not be one in the mutated region.");
  EXPECT_FATAL(u.Mutate({3, 5}, fragment, {{10, 0}}),
               "The original fragment atom index 10 should lie in [0,2] [6,9].");
  EXPECT_FATAL(u.Mutate({3, 5}, fragment, {{2, 2}}), "The fragment atom index 2 should line in [0, 1].");
  EXPECT_FATAL(u.Mutate({5, 3}, fragment, {}),
               "The mutated range (5-3) is invalid: the first should be not greater than the second one, "
               "and both should lie in [0, 9].");
  // The result of nine atoms also shows that the rejected calls above left u with its ten atoms.
  // With no links there are six bonds: five kept and one from the fragment.
  u.Mutate({3, 5}, fragment, {});
  EXPECT_EQ(u.atoms.size(), 9u);
  EXPECT_EQ(u.bonds.size(), 6u);
}

TEST(TopologyEditing, Merge) {
  MolecularMechanicsTopology t = Chain(4, 6);  // residues 6, 7
  MolecularMechanicsTopology other = Chain(6, 1);  // residues 1..3
  // Residues of the appended part are renumbered to follow on from the last one present: t ends at
  // 7, so residues 1 to 3 become 8 to 10. Its atom indices move up by the four atoms already
  // there, which takes the last bond {4, 5} to {8, 9}.
  t.Merge(other);
  ASSERT_EQ(t.atoms.size(), 10u);
  EXPECT_EQ(t.atoms[4].residue_id, 8);
  EXPECT_EQ(t.atoms[9].residue_id, 10);
  EXPECT_EQ(t.bonds.back(), (MolecularMechanicsTopology::Pair{8, 9}));
  MolecularMechanicsTopology empty;
  empty.Merge(Chain(2, 5));
  // The first incoming residue sets the shift, not just the last one present: with nothing there
  // before, residue 5 becomes 1.
  EXPECT_EQ(empty.atoms[0].residue_id, 1);
  MolecularMechanicsTopology none;
  // A bond without any atoms. Were it carried over, it would become {10, 11} in a topology whose
  // last atom index is 9, so merging a topology with no atoms must leave the bonds as they are.
  none.bonds = {{0, 1}};
  size_t before = t.bonds.size();
  t.Merge(none);
  EXPECT_EQ(t.bonds.size(), before);
}
