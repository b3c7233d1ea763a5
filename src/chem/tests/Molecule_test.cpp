// The molecule: inline, XYZ and PDB loading, coordinates, atom replacement, table and frames.
#include "chem/Molecule.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/CaptureStdout.h"
#include "support/FatalTest.h"
#include "support/ScratchDirectory.h"

using vexalo::Molecule;
using vexalo::Vec3D;

namespace {

// The bohr checks below compare with exact equality, so this has to be the same double the
// molecule multiplies by; a factor with more or fewer digits would fail them.
const double kAngstromToBohr = 1.88972612546;

// A scratch directory per test binary run, files written into it on demand.
std::string ScratchPath(const std::string& name) {
  // No separator is added here, so an empty name yields the bare directory string, which the
  // open-failure tests pass where a file is expected.
  return tarnu_test::ProcessScratchDirectory("chem-test-") + name;
}

// Replaces any file of that name. The stream closes when the function returns, so the content is
// on disk before a test hands the path to a loader.
std::string WriteFile(const std::string& name, const std::string& content) {
  std::string path = ScratchPath(name);
  // Binary mode keeps the bytes as given, which the carriage returns and missing final line feeds
  // in the tests depend on.
  std::ofstream out(path, std::ios::binary);
  out << content;
  return path;
}

// A file that cannot be opened gives an empty string, so a missing export shows up as a failed
// comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Pads a PDB line with blanks to `width` columns and puts `text` at column `column` (1-based).
std::string Put(std::string line, int column, const std::string& text) {
  // The line only ever grows here. Put("ATOM  ", 13, " CA ") needs 12 + 4 = 16 characters, so the
  // six given are padded to 16 before the name goes in at offset 12.
  if (line.size() < static_cast<size_t>(column - 1 + text.size()))
    line.resize(column - 1 + text.size(), ' ');
  // As many characters are overwritten as are put in, so fields further right keep their columns.
  line.replace(column - 1, text.size(), text);
  return line;
}

// An ATOM record with the atom name in columns 13-16 and coordinates in 31-54, `width` long.
std::string PDBRecord(const std::string& head, const std::string& name, double x, double y,
                      double z, size_t width, const std::string& element = "") {
  char coords[64];
  // Three fields of eight fill columns 31-38, 39-46 and 47-54, e.g. 1.5 becomes "   1.500". A
  // value needing more than eight characters would shift the fields after it.
  std::snprintf(coords, sizeof coords, "%8.3f%8.3f%8.3f", x, y, z);
  std::string line = Put(head, 13, name);
  line = Put(line, 31, coords);
  // Pads or cuts to the asked width before the element is placed: 54 ends right after z, 66 leaves
  // blanks behind it.
  line.resize(width, ' ');
  if (!element.empty()) line = Put(line, 77, element);
  // Placing an element can lengthen the line to column 78, so the width is enforced once more.
  line.resize(width, ' ');
  return line;
}

}  // namespace

// A molecule that was never loaded has an empty source name, unlike one loaded from an empty
// block, which is called "Input file".
TEST(Molecule, DefaultIsEmpty) {
  Molecule m;
  EXPECT_EQ(m.GetNumAtoms(), 0);
  EXPECT_EQ(m.GetFilename(), "");
  EXPECT_EQ(m.GetNumElectrons() + m.GetNumCoreElectrons() + m.GetNumValenceElectrons(), 0);
}

// Words may be separated by tabs or blanks, with blanks around the line, and numbers may carry an
// exponent. X is a placeholder of charge 0 that counts as an atom but brings no electrons.
TEST(Molecule, InlineLinesAndCounts) {
  Molecule m;
  m.Load({"O 0.0 0.0 0.1173", "H\t0.0 0.7572 -0.4692", "  H 0.0 -0.7572 -0.4692  ", "Fe 1 2 3",
          "X 1e-1 -2.5E+0 3"});
  EXPECT_EQ(m.GetFilename(), "Input file");
  ASSERT_EQ(m.GetNumAtoms(), 5);
  EXPECT_EQ(m.GetSymbols(), (std::vector<std::string>{"O", "H", "H", "Fe", "X"}));
  EXPECT_EQ(m.GetCharges(), (std::vector<int>{8, 1, 1, 26, 0}));
  EXPECT_EQ(m.GetNumElectrons(), 8 + 1 + 1 + 26);
  // Oxygen has 2 core electrons, iron the 18 of an argon shell, hydrogen and X none. Core 20 and
  // valence 16 add up to the 36 electrons in total.
  EXPECT_EQ(m.GetNumCoreElectrons(), 2 + 18);
  EXPECT_EQ(m.GetNumValenceElectrons(), 6 + 1 + 1 + 8);
  EXPECT_EQ(m.GetElementInformation()[3].symbol, "Fe");
  EXPECT_EQ(m.GetCRTcoordsAngstrom()[4].y, -2.5);
  for (int i = 0; i < m.GetNumAtoms(); ++i) {
    const Vec3D& a = m.GetCRTcoordsAngstrom()[i];
    const Vec3D& b = m.GetCRTcoordsBohr()[i];
    // Exact equality holds only if each bohr value is a single multiplication of the stored
    // Angstrom value.
    EXPECT_EQ(b.x, a.x * kAngstromToBohr);
    EXPECT_EQ(b.y, a.y * kAngstromToBohr);
    EXPECT_EQ(b.z, a.z * kAngstromToBohr);
  }
}

TEST(Molecule, SingleInlineLineIsOneAtomAndEmptyBlockIsEmpty) {
  Molecule m;
  // A block of one line may also be a file path, as in the file tests below; four words have to be
  // read as an atom.
  m.Load({"O 0 0 0"});
  EXPECT_EQ(m.GetFilename(), "Input file");
  EXPECT_EQ(m.GetNumAtoms(), 1);
  EXPECT_EQ(m.GetCharges()[0], 8);
  // Loading again replaces the earlier atom and its electron counts instead of adding to them,
  // even when the new block is empty.
  m.Load({});
  EXPECT_EQ(m.GetFilename(), "Input file");
  EXPECT_EQ(m.GetNumAtoms(), 0);
  EXPECT_TRUE(m.GetSymbols().empty());
  EXPECT_EQ(m.GetNumElectrons(), 0);
}

TEST(Molecule, InlineErrors) {
  Molecule m;
  // Symbols are case-sensitive, so "co" is refused rather than taken for cobalt or for carbon and
  // oxygen.
  EXPECT_FATAL(m.Load({"co 0 0 0", "H 0 0 1"}),
               "Unknown element: \"co\". Please provide standard element symbol, for example, "
               "\"Co\" (cobalt) cannot be written as \"co\" or \"CO'.");
  // Og is element 118, one past the last charge that ReplaceAtom accepts, 117.
  EXPECT_FATAL(m.Load({"Og 0 0 0"}), "Unknown element: \"Og\".");
  EXPECT_FATAL(m.Load({"H 0 0 0", "H 0 0"}),
               "Incorrect XYZ format in \"Input file\" at \"H 0 0\": 4 words are expected.");
  EXPECT_FATAL(m.Load({"H 0 0 0 0"}),
               "Incorrect XYZ format in \"Input file\" at \"H 0 0 0 0\": 4 words are expected.");
  EXPECT_FATAL(m.Load({"H 0 zero 0"}), "Incorrect XYZ format in \"Input file\" at \"H 0 zero 0\": "
                                       "3 real numbers are expected.");
  // The whole word has to be a number; a valid prefix such as 1.5 is not enough.
  EXPECT_FATAL(m.Load({"H 0 0 1.5x"}), "3 real numbers are expected.");
}

// Huge or overflowing coordinates are refused by every reader, since each one ends here.
TEST(Molecule, AbsurdCoordinatesAreRefusedInEveryReader) {
  struct Case {
    const char* name;
    std::string x;
  };
  const char* const message = "coordinates must be finite and at most 1e+08 Angstrom in magnitude.";
  // 1e308 is itself a finite double, but times 1.8897 it would overflow in bohr, so a check for
  // finite input alone would miss it. 1.01e8 lies just above the limit.
  for (const Case& c : {Case{"largest_double", "1e308"}, Case{"negative", "-1e308"},
                        Case{"beyond_the_limit", "1.01e8"}}) {
    SCOPED_TRACE(c.name);
    Molecule m;
    // The bad line follows a good atom, so the message must name the line at fault and not the
    // first one.
    const std::string line = "H 0 " + c.x + " 0";
    EXPECT_FATAL(m.Load({"H 0 0 0", line}),
                 "Incorrect XYZ format in \"Input file\" at \"" + line + "\": " + message);
    const std::string xyz = WriteFile(std::string(c.name) + ".xyz", "2\n\nH 0 0 0\n" + line + "\n");
    EXPECT_FATAL(m.Load({xyz}), message);
    // The text is right-aligned in the y field, columns 39-46: "1e308" gets 8 - 5 = 3 blanks. A
    // case longer than eight characters would make the unsigned subtraction wrap.
    const std::string pdb = WriteFile(std::string(c.name) + ".pdb",
                                      Put(PDBRecord("ATOM  ", " H  ", 0, 0, 0, 54), 39,
                                          std::string(8 - c.x.size(), ' ') + c.x) + "\n");
    EXPECT_FATAL(m.Load({pdb}), message);
  }
  // The limit itself is a coordinate.
  Molecule m;
  // The bound is inclusive for both signs.
  m.Load({"H 0 -1e8 1e8"});
  EXPECT_EQ(m.GetCRTcoordsAngstrom()[0].z, 1e8);
}

TEST(Molecule, XYZFileVariants) {
  struct Case {
    const char* name;
    const char* content;
  };
  // Every case holds the same water molecule as its first frame, so one set of checks serves them
  // all. The second frame in traj.xyz has other coordinates and would show if it were read
  // instead.
  const Case cases[] = {
      {"plain.xyz", "3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n"},
      {"crlf.xyz", "3\r\nwater\r\nO 0 0 0.1173\r\nH 0 0.7572 -0.4692\r\nH 0 -0.7572 -0.4692\r\n"},
      {"noend.xyz", "3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692"},
      {"blanks.xyz", " \t3  \n\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n"},
      {"traj.xyz",
       "3\nframe 1\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n3\nframe 2\nO 5 5 5\n"
       "H 5 5 6\nH 5 6 5\n"},
      {"trailing.xyz", "3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n\n  \n\t\n"},
  };
  for (const Case& c : cases) {
    std::string path = WriteFile(c.name, c.content);
    Molecule m;
    m.LoadFromXYZFile(path);
    ASSERT_EQ(m.GetNumAtoms(), 3) << c.name;
    EXPECT_EQ(m.GetSymbols(), (std::vector<std::string>{"O", "H", "H"})) << c.name;
    EXPECT_EQ(m.GetCRTcoordsAngstrom()[2].y, -0.7572) << c.name;
    // z is the last word on its line, so in crlf.xyz it would carry the carriage return and be
    // refused as a number unless that is stripped.
    EXPECT_EQ(m.GetCRTcoordsAngstrom()[2].z, -0.4692) << c.name;
    EXPECT_EQ(m.GetNumElectrons(), 10) << c.name;
  }
}

TEST(Molecule, LoadChoosesFileByExtension) {
  // The extension is matched without regard to case, here and for ".Pdb" below.
  std::string path = WriteFile("water.XYZ", "1\n\nHe 0 0 0\n");
  Molecule m;
  m.Load({path});
  EXPECT_EQ(m.GetFilename(), path);
  EXPECT_EQ(m.GetNumAtoms(), 1);
  EXPECT_EQ(m.GetSymbols()[0], "He");

  std::string pdb = WriteFile("one.Pdb", PDBRecord("ATOM  ", " CA ", 1, 2, 3, 66) + "\n");
  m.Load({pdb});
  EXPECT_EQ(m.GetFilename(), pdb);
  EXPECT_EQ(m.GetSymbols()[0], "C");

  // Neither name is written to disk by this test: the type is judged from the name before the file
  // matters. A name without a dot counts as an empty extension.
  EXPECT_FATAL(m.Load({"water.mol2"}), "Unknown molecule file type: \".mol2\".");
  EXPECT_FATAL(m.Load({"water"}), "Unknown molecule file type: \"\".");
}

TEST(Molecule, XYZFileErrors) {
  Molecule m;
  EXPECT_FATAL(m.LoadFromXYZFile(ScratchPath("missing.xyz")),
               "Cannot open XYZ file \"" + ScratchPath("missing.xyz") + "\".");
  // On Linux a directory can be opened for reading and only the read fails, so a plain check of
  // the open would let this path through.
  EXPECT_FATAL(m.LoadFromXYZFile(ScratchPath("")), "Cannot open XYZ file \"" + ScratchPath("") + "\".");
  // Blanks around the count are accepted, but other words on that line are not.
  std::string word = WriteFile("word.xyz", "3 atoms\n\nH 0 0 0\nH 0 0 1\nH 0 0 2\n");
  EXPECT_FATAL(m.LoadFromXYZFile(word), "Incorrect XYZ format in \"" + word +
                                            "\" at \"3 atoms\": A positive integer is needed.");
  std::string zero = WriteFile("zero.xyz", "0\n\n");
  EXPECT_FATAL(m.LoadFromXYZFile(zero), "at \"0\": A positive integer is needed.");
  std::string empty = WriteFile("empty.xyz", "");
  EXPECT_FATAL(m.LoadFromXYZFile(empty), "at \"\": A positive integer is needed.");
  std::string shortf = WriteFile("short.xyz", "3\ncomment\nH 0 0 0\nH 0 0 1\n");
  EXPECT_FATAL(m.LoadFromXYZFile(shortf), "Incorrect XYZ format in \"" + shortf +
                                              "\": 3 lines are expected but only 2 lines are read.");
  // A count smaller than the atom lines: the lines after the first frame are no frame.
  const std::string ethanol9 =
      "C -0.0 0.5 0.0\nC 1.2 -0.4 0.0\nO -1.2 -0.2 0.0\nH 0.0 1.1 0.9\nH 0.0 1.1 -0.9\n"
      "H 1.2 -1.0 0.9\nH 1.2 -1.0 -0.9\nH 2.1 0.2 0.0\nH -1.9 0.4 0.0\n";
  // Nine atom lines stand under a count of 8. The ninth is then tried as the count line of a next
  // frame, which is why the message quotes it.
  std::string cut = WriteFile("cut.xyz", "8\nethanol\n" + ethanol9);
  EXPECT_FATAL(m.LoadFromXYZFile(cut),
               "Incorrect XYZ format in \"" + cut + "\" at \"H -1.9 0.4 0.0\": the lines after the 8 "
               "atoms of the first frame do not form another frame. Is the atom count 8 too small?");
  // A second frame cut short is no frame either.
  std::string part = WriteFile("part.xyz", "1\none\nHe 0 0 0\n2\ntwo\nHe 0 0 1\n");
  // The second frame announces 2 atoms but has one, so its count line is quoted although it is a
  // valid number by itself.
  EXPECT_FATAL(m.LoadFromXYZFile(part), "at \"2\": the lines after the 1 atoms of the first frame");
  // The messages of the atom lines name the molecule's current source name.
  std::string bad = WriteFile("bad.xyz", "1\n\nH 0 0\n");
  // Loading by LoadFromXYZFile does not take over the path as source name: errors in atom lines
  // quote this name, while the errors above quote the path.
  m.SetFilename("from-block");
  EXPECT_FATAL(m.LoadFromXYZFile(bad),
               "Incorrect XYZ format in \"from-block\" at \"H 0 0\": 4 words are expected.");
}

TEST(Molecule, PDBRecords) {
  std::string text;
  text += "HEADER    TEST\n";
  // The record type is decided by the start of the line, so "ATOM" further along does not make an
  // atom.
  text += "REMARK   1 ATOM-like remark that is skipped\n";
  text += PDBRecord("ATOM  ", " CA ", 1.5, -2.25, 3.125, 66) + "\n";
  // Without an element field the symbol comes from the atom name: "SOD " is sodium and " CLA"
  // chlorine, not sulfur or carbon. The carriage return must not disturb the record.
  text += PDBRecord("HETATM", "SOD ", 0, 0, 1, 66) + "\r\n";
  text += PDBRecord("HETATM", " CLA", 0, 1, 0, 70) + "\n";
  text += PDBRecord("ATOM  ", "HB1 ", 1, 1, 1, 66) + "\n";
  text += PDBRecord("ATOM  ", " FE ", 2, 2, 2, 80, "FE") + "\n";
  text += PDBRecord("ATOM  ", " CA ", 3, 3, 3, 78, "  ") + "\n";  // blank element: the name
  text += PDBRecord("ATOM  ", " OW ", 4, 4, 4, 54) + "\n";
  text += "TER\n";
  text += PDBRecord("ATOM  ", " N  ", 5, 5, 5, 78, " N");  // no final line feed
  text += "\n";
  text += "END\n";
  std::string path = WriteFile("records.pdb", text);
  Molecule m;
  m.Load({path});
  // Of the twelve lines, HEADER, REMARK, TER and END give no atom.
  ASSERT_EQ(m.GetNumAtoms(), 8);
  EXPECT_EQ(m.GetSymbols(),
            (std::vector<std::string>{"C", "Na", "Cl", "H", "Fe", "C", "O", "N"}));
  EXPECT_EQ(m.GetCRTcoordsAngstrom()[0].x, 1.5);
  EXPECT_EQ(m.GetCRTcoordsAngstrom()[0].y, -2.25);
  EXPECT_EQ(m.GetCRTcoordsAngstrom()[0].z, 3.125);
  EXPECT_EQ(m.GetCRTcoordsBohr()[0].z, 3.125 * kAngstromToBohr);
}

TEST(Molecule, PDBErrors) {
  Molecule m;
  EXPECT_FATAL(m.LoadFromPDBFile(ScratchPath("missing.pdb")),
               "Cannot open PDB file \"" + ScratchPath("missing.pdb") + "\".");
  EXPECT_FATAL(m.LoadFromPDBFile(ScratchPath("")), "Cannot open PDB file \"" + ScratchPath("") + "\".");
  // Records cut before their z field, or before any coordinate, stop with a message.
  for (size_t width : {40u, 46u, 20u, 4u}) {
    std::string line = PDBRecord("ATOM  ", " CA ", 1, 2, 3, 54).substr(0, width);
    std::string path = WriteFile("cut" + std::to_string(width) + ".pdb", line + "\n");
    EXPECT_FATAL(m.LoadFromPDBFile(path),
                 "Incorrect PDB format in \"" + path + "\" at \"" + line + "\".");
  }
  // Only the x field is overwritten, with exactly eight characters, so y and z stay valid and x
  // alone causes the error.
  std::string bad = WriteFile("badnum.pdb", Put(PDBRecord("ATOM  ", " CA ", 1, 2, 3, 66), 31,
                                                "  abc   ") + "\n");
  EXPECT_FATAL(m.LoadFromPDBFile(bad), "Incorrect PDB format in \"" + bad + "\"");
}

TEST(Molecule, SetCoordinatesExactBohr) {
  Molecule m;
  m.Load({"C 0 0 0", "H 0 0 1"});
  std::vector<Vec3D> c = {Vec3D(0.1, -0.3, 1.0 / 3.0), Vec3D(12.345678901, 7e-9, -2.2)};
  m.SetCRTcoordsAngstrom(c);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(m.GetCRTcoordsAngstrom()[i].x, c[i].x);
    EXPECT_EQ(m.GetCRTcoordsBohr()[i].x, c[i].x * kAngstromToBohr);
    EXPECT_EQ(m.GetCRTcoordsBohr()[i].y, c[i].y * kAngstromToBohr);
    EXPECT_EQ(m.GetCRTcoordsBohr()[i].z, c[i].z * kAngstromToBohr);
  }
  // If the getter returns a reference, the argument is the very vector being set, so the setter
  // must cope with its own data as input.
  m.SetCRTcoordsAngstrom(m.GetCRTcoordsAngstrom());
  EXPECT_EQ(m.GetCRTcoordsAngstrom()[1].x, 12.345678901);
  EXPECT_FATAL(m.SetCRTcoordsAngstrom(std::vector<Vec3D>(3)),
               "The number of coordinates to be set (3) is inconsistent with the number of atoms "
               "(2).");
  EXPECT_FATAL(m.SetCRTcoordsAngstrom(std::vector<Vec3D>(1)),
               "The number of coordinates to be set (1) is inconsistent with the number of atoms "
               "(2).");
}

TEST(Molecule, ReplaceAtom) {
  Molecule m;
  m.Load({"C 0 0 0", "O 0 0 1.2"});
  // Carbon (6 electrons: 2 core, 4 valence) becomes hydrogen (1: 0 core, 1 valence), so the totals
  // fall by 5, 2 and 3. They have to follow each replacement.
  m.ReplaceAtom(0, 1, Vec3D(0.5, 0, 0));
  EXPECT_EQ(m.GetSymbols()[0], "H");
  EXPECT_EQ(m.GetCharges()[0], 1);
  EXPECT_EQ(m.GetNumElectrons(), 14 - 5);
  EXPECT_EQ(m.GetNumCoreElectrons(), 4 - 2);
  EXPECT_EQ(m.GetNumValenceElectrons(), 10 - 3);
  EXPECT_EQ(m.GetCRTcoordsBohr()[0].x, 0.5 * kAngstromToBohr);
  EXPECT_EQ(m.GetElementInformation()[0].symbol, "H");
  m.ReplaceAtom(1, 0, Vec3D(0, 0, 1));
  EXPECT_EQ(m.GetSymbols()[1], "X");
  // Of the 9 electrons left, oxygen took 8 with it; X adds none.
  EXPECT_EQ(m.GetNumElectrons(), 1);
  m.ReplaceAtom(1, 117, Vec3D(0, 0, 1));
  EXPECT_EQ(m.GetSymbols()[1], "Ts");
  EXPECT_EQ(m.GetNumCoreElectrons(), 86);
  EXPECT_FATAL(m.ReplaceAtom(1, 118, Vec3D()), "The atomic charge 118 is out of range [0, 117].");
  EXPECT_FATAL(m.ReplaceAtom(1, -1, Vec3D()), "The atomic charge -1 is out of range [0, 117].");
  // Both arguments are out of range here; the index is checked first, so its message is the one
  // expected.
  EXPECT_FATAL(m.ReplaceAtom(2, 118, Vec3D()), "The atomic index 2 is out of range [0, 2).\n (in");
  EXPECT_FATAL(m.ReplaceAtom(-1, 1, Vec3D()), "The atomic index -1 is out of range [0, 2).");
}

namespace {
std::string CapturePrint(const Molecule& m, int limit) {
  return tarnu_test::CaptureStdout([&] { m.Print(limit); });
}
}  // namespace

TEST(Molecule, PrintTable) {
  // The rule spans the full table: 5 + 7 + 7 columns for number, symbol and charge, then three of
  // 16, makes 67.
  const std::string rule(67, '-');
  Molecule m;
  m.Load({"O 0 0 0.1173", "H 0 0.7572 -0.4692"});
  std::string expected = rule + "\nSource: Input file\n" + rule + "\n" +
                         "    # Symbol Charge      X/Angstrom      Y/Angstrom      Z/Angstrom\n" +
                         rule + "\n" +
                         "    1      O      8      0.00000000      0.00000000      0.11730000\n" +
                         "    2      H      1      0.00000000      0.75720000     -0.46920000\n" +
                         rule + "\n";
  // A limit equal to the number of atoms still prints the table; one lower replaces it with the
  // note.
  EXPECT_EQ(CapturePrint(m, 2), expected);
  EXPECT_EQ(CapturePrint(m, 1), rule + "\nSource: Input file\n" + rule +
                                    "\n The number of atoms is 2, being greater than print "
                                    "limit 1.\n" +
                                    rule + "\n");
  Molecule empty;
  empty.Load({});
  // Zero atoms do not exceed a limit of 0, so the headings appear with no rows, and the rule below
  // them is followed directly by the closing one.
  EXPECT_EQ(CapturePrint(empty, 0),
            rule + "\nSource: Input file\n" + rule + "\n" +
                "    # Symbol Charge      X/Angstrom      Y/Angstrom      Z/Angstrom\n" + rule +
                "\n" + rule + "\n");
}

TEST(Molecule, ExportFrames) {
  Molecule m;
  m.Load({"O 0 0 0", "H 0 0 1"});
  std::vector<Vec3D> g = {Vec3D(0.1, -0.2, 0.3), Vec3D(-1.5, 2.0, 1e-9)};
  std::string path = ScratchPath("frames.xyz");
  // Leftover text that must vanish, since the first export passes false and replaces the file.
  WriteFile("frames.xyz", "old content\n");
  // The values come as a bare pointer without a length, so the array must hold one vector per
  // atom.
  m.ExportPropertiesInXYZ(g.data(), "gradient", false, path.c_str());
  // Eight fixed decimals are written, so 1e-9 comes out as zero and small values do not survive
  // the file.
  const std::string frame1 =
      "2\ngradient\n    O      0.10000000     -0.20000000      0.30000000\n"
      "    H     -1.50000000      2.00000000      0.00000000\n";
  EXPECT_EQ(ReadFile(path), frame1);
  // Passing true appends a second frame. The empty title still takes its own line, without which
  // the first atom would be read as the comment.
  m.ExportPropertiesInXYZ(m.GetCRTcoordsAngstrom().data(), "", true, path.c_str());
  EXPECT_EQ(ReadFile(path), frame1 +
                                "2\n\n    O      0.00000000      0.00000000      0.00000000\n"
                                "    H      0.00000000      0.00000000      1.00000000\n");
  // The written frame reads back as the same molecule.
  Molecule back;
  back.LoadFromXYZFile(path);
  EXPECT_EQ(back.GetSymbols(), m.GetSymbols());
  // The file now holds two frames and the reader keeps the first, so the coordinates are the
  // gradient values and not those of m.
  EXPECT_EQ(back.GetCRTcoordsAngstrom()[0].y, -0.2);
  // Exporting does not create a missing directory; the failed open is reported with the full path.
  std::string bad = ScratchPath("no-such-dir/frames.xyz");
  EXPECT_FATAL(m.ExportPropertiesInXYZ(g.data(), "x", false, bad.c_str()),
               "Cannot open file \"" + bad + "\" to export properties.");
}
