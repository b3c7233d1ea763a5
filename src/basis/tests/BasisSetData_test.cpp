// Contracted shells and blocks, the basis text format, the library and the index tables.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "basis/BasisSetData.h"
#include "basis/ContractedGaussianBasisBlock.h"
#include "basis/ContractedGaussianBasisShell.h"
#include "basis/GTOPairData.h"
#include "basis/tests/TestSupport.h"
#include "chem/Molecule.h"
#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {
namespace {

using testing_support::Lines;
using testing_support::LibraryDir;
using testing_support::WaterBohr;

const double Pi = 3.141592653589793;

// <phi|phi> of every Cartesian component of every contracted function of a shell, from the
// closed one-dimensional moments  integral x^(2n) exp(-p x^2) = (2n-1)!! / (2p)^n sqrt(pi/p).
void ExpectUnitNorms(const ContractedGaussianBasisShell& s, double tol) {
  const int l = s.GetL(), K = s.GetK();
  // c follows the component order lx descending, then ly descending, and the shell's mL factors
  // must be stored in that same order.
  int c = 0;
  for (int lx = l; lx >= 0; --lx)
    for (int ly = l - lx; ly >= 0; --ly, ++c) {
      const int lz = l - lx - ly;
      double norm = 0.0;
      for (int i = 0; i < K; ++i)
        for (int j = 0; j < K; ++j) {
          // Two Gaussians on one centre multiply to a Gaussian whose exponent is the sum of
          // theirs.
          const double p = s.GetExponents()[i] + s.GetExponents()[j];
          // Starts from the pure s integral (pi/p)^(3/2); each direction then contributes its
          // moment factor. A direction with n = 0 must contribute 1, which relies on
          // doublefactorial(-1) being 1.
          double v = std::pow(Pi / p, 1.5);
          for (int n : {lx, ly, lz}) v *= doublefactorial(2 * n - 1) / std::pow(2 * p, n);
          norm += s.GetCoefficients()[i] * s.GetCoefficients()[j] * v;
        }
      // The component factor appears once in each of the two functions of the overlap, hence
      // squared.
      norm *= s.GetmLFactors()[c] * s.GetmLFactors()[c];
      ASSERT_NEAR(norm, 1.0, tol) << "l " << l << " component " << c;
    }
}

TEST(ContractedGaussianBasisShell, OnePrimitiveCoefficients) {
  const double a = 0.8;
  ContractedGaussianBasisShell s("S 1 1.00\n0.8 1.0\n", Vec3D(), 0);
  EXPECT_NEAR(s.GetCoefficients()[0], std::pow(2 * a / Pi, 0.75), 1e-15);
  ContractedGaussianBasisShell p("P 1 1.00\n0.8 1.0\n", Vec3D(), 0);
  EXPECT_NEAR(p.GetCoefficients()[0], std::pow(2 * a / Pi, 0.75) * 2 * std::sqrt(a), 1e-15);
  for (double f : p.GetmLFactors()) EXPECT_EQ(f, 1.0);
  // A lower-case letter and a header without the third word are accepted as well.
  ContractedGaussianBasisShell d("d 3\n3.0 0.2\n1.0 0.5\n0.3 0.4\n", Vec3D(), 0);
  EXPECT_EQ(d.GetL(), 2);
  EXPECT_EQ(d.GetK(), 3);
  // The contraction is normalised for xy, whose moments give 1!! * 1!! = 1. For xx they give 3!! =
  // 3, so that component needs the extra factor 1/sqrt(3).
  const double r3 = 1.0 / std::sqrt(3.0);
  const std::vector<double> expected = {r3, 1, 1, r3, 1, r3};  // xx xy xz yy yz zz
  for (int c = 0; c < 6; ++c) EXPECT_NEAR(d.GetmLFactors()[c], expected[c], 1e-16);
}

TEST(ContractedGaussianBasisShell, UnitNormForEveryComponentUpToI) {
  // The letters cover l = 0 to 6; the plain number 7 is the way to ask for the next shell.
  for (const char* letter : {"S", "P", "D", "F", "G", "H", "I", "7"}) {
    std::string text = std::string(letter) + " 3 1.00\n5.1 0.3\n1.2 0.6\n0.27 0.25\n";
    ContractedGaussianBasisShell s(text, Vec3D(), 0);
    ExpectUnitNorms(s, 1e-13);
  }
}

TEST(ContractedGaussianBasisShell, ScaleAndThirdWordIgnored) {
  ContractedGaussianBasisShell a("P 3 1.00\n5.1 0.3\n1.2 0.6\n0.27 0.25\n", Vec3D(), 0);
  // Every coefficient is three times that of a, and normalisation cancels the common factor. The
  // header word 0.5 against 1.00 would show up as a difference if it scaled anything.
  ContractedGaussianBasisShell b("P 3 0.5\n5.1 0.9\n1.2 1.8\n0.27 0.75\n", Vec3D(), 0);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(a.GetCoefficients()[k], b.GetCoefficients()[k], 1e-14 * std::abs(a.GetCoefficients()[k]));
}

// Coefficients whose squares underflow or overflow a double still normalise to the same
// function: the common factor cancels.
TEST(ContractedGaussianBasisShell, TinyAndHugeCoefficientsNormaliseAlike) {
  ContractedGaussianBasisShell a("D 3\n5.1 0.3\n1.2 0.6\n0.27 0.25\n", Vec3D(), 0);
  // The squares lie near 1e-401 and 1e399, both outside the range of a double, so a norm summed
  // directly from these coefficients would be zero or infinite.
  for (const char* text : {"D 3\n5.1 0.3e-200\n1.2 0.6e-200\n0.27 0.25e-200\n",
                           "D 3\n5.1 0.3e200\n1.2 0.6e200\n0.27 0.25e200\n"}) {
    ContractedGaussianBasisShell b(text, Vec3D(), 0);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(b.GetCoefficients()[k], a.GetCoefficients()[k], 1e-14 * std::abs(a.GetCoefficients()[k]))
          << text;
  }
}

TEST(ContractedGaussianBasisShell, ToStrShowsLetterOrNumber) {
  ContractedGaussianBasisShell s("S 1\n2.0 1.0\n", Vec3D(), 0);
  char expected[200];
  // The three columns are the exponent, the coefficient as written and the normalised coefficient.
  // The argument of ToStr adds to the two blanks that a shell header has anyway.
  std::snprintf(expected, sizeof expected, "    S     1\n  %17.8f   %17.8f   %17.8f\n", 2.0, 1.0,
                s.GetCoefficients()[0]);
  EXPECT_EQ(s.ToStr(2), expected);
  ContractedGaussianBasisShell high("7 1\n2.0 1.0\n", Vec3D(), 0);
  EXPECT_EQ(high.ToStr(0).substr(0, 10), "  7     1\n");
}

TEST(ContractedGaussianBasisShell, MalformedTextStops) {
  // SP is refused here although the basis text allows it: a shell has a single l, and BasisSetData
  // splits SP before shells are made. In the last case the two primitives share the exponent 1.5
  // with coefficients 0.7 and -0.7, so the function vanishes although no coefficient is zero. The
  // messages are patterns, hence the escaped special characters.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"SP 2\n1.0 0.5 0.5\n2.0 0.5 0.5\n", "The angular momentum \"SP\" is invalid"},
      {"Q 1\n1.0 1.0\n", "The angular momentum \"Q\" is invalid"},
      {"-1 1\n1.0 1.0\n", "non-negative integer but not \"-1\""},
      {"S 0\n", "contraction degree should be a positive integer but not \"0\""},
      {"S\n", "Basis format at \"S\" is incorrect"},
      {"S 1\n0.1234D+02 1.0\n", "Basis format at \"0.1234D\\+02 1.0\" is incorrect. It should be 1"},
      {"S 2\n1.0 1.0\n", "Basis format at \"\" is incorrect. It should be 2 lines"},
      {"S 1\n0.0 1.0\n", "Gaussian exponent should be a positive number but not \"0.000000000000000\""},
      {"S 1\n-2.0 1.0\n", "positive number but not \"-2.000000000000000\""},
      {"S 2\n1.0 0.0\n2.0 0.0\n", "angular momentum 0 with 2 primitives give a function of zero norm"},
      {"P 2\n1.5 0.7\n1.5 -0.7\n", "angular momentum 1 with 2 primitives give a function of zero norm"},
  };
  for (const Case& c : cases)
    EXPECT_FATAL(ContractedGaussianBasisShell(c.text, Vec3D(), 0), c.message) << c.text;
  // The shell in front is valid, so the stop has to come from the block: three exponents and two
  // functions need six coefficients, and five are given.
  EXPECT_FATAL(ContractedGaussianBasisShell("S 1\n1.0 1.0\n", Vec3D(), 0);
               ContractedGaussianBasisBlock(Vec3D(), 0, 3, 2, {1, 2, 3}, {1, 2, 3, 4, 5}, {1}, 0),
               "inconsistent size \\(5\\) with K\\*B = 6");
}

// The two S 2 shells of O share their exponents, which lets them form one block. The single
// section written with a lower-case h serves both hydrogen atoms.
const char* WaterText =
    "O 0\n"
    "S 2 1.00\n 10.0 0.4\n 2.0 0.7\n"
    "S 2 1.00\n 10.0 -0.1\n 2.0 0.9\n"
    "SP 1 1.00\n 0.5 1.0 1.0\n"
    "D 1 1.00\n 0.8 1.0\n"
    "****\n"
    "h 0\n"
    "S 1 1.00\n 1.3 1.0\n"
    "****\n";

TEST(BasisSetData, ExplicitTextAssembly) {
  BasisSetData b;
  b.Build({"O", "H", "H"}, WaterBohr(), Lines(WaterText));
  EXPECT_EQ(b.GetNumContractedGaussianShells(), 7);  // O: s s s p d; H: s; H: s
  EXPECT_EQ(b.GetNumContractedGaussianBlocks(), 6);  // the two O s shells merge
  // Counts the blocks that hold one contracted function: all six but the merged s block.
  EXPECT_EQ(b.GetNumUnitContractedGaussianBlocks(), 5);
  EXPECT_EQ(b.GetMaxB(), 2);
  EXPECT_EQ(b.GetMaxL(), 2);
  EXPECT_EQ(b.GetMaxK(), 2);
  // Three s functions, three p and six d on O, plus one s on each H; the spherical count differs
  // only in the d shell, 5 instead of 6.
  EXPECT_EQ(b.GetNumContractedCRTGTOs(), 3 + 3 + 6 + 2);
  EXPECT_EQ(b.GetNumContractedSphGTOs(), 3 + 3 + 5 + 2);
  // A merged block counts its shared exponents once, giving 7, while the segment count below takes
  // the primitives of every shell separately, giving 9.
  EXPECT_EQ(b.GetNumPrimitiveGaussianShells(), 2 + 1 + 1 + 1 + 1 + 1);
  EXPECT_EQ(b.GetNumPrimitiveGaussianShellsAsSegment(), 2 + 2 + 1 + 1 + 1 + 1 + 1);
  EXPECT_EQ(b.GetMaxExp(), 10.0);
  EXPECT_EQ(b.GetMinExp(), 0.5);
  // SP gives s before p; the p shell indices follow the three s functions.
  const std::vector<ContractedGaussianBasisShell>& s = b.GetContractedGaussianShells();
  EXPECT_EQ(s[2].GetL(), 0);
  EXPECT_EQ(s[3].GetL(), 1);
  EXPECT_EQ(b.GetOneShellIndexTable(3, BasisSetData::Cartesian), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(b.GetOneShellIndexTable(3, BasisSetData::Spherical), (std::vector<int>{3, 4, 5}));
  // The d functions start at 6 in both tables because s and p shells have equally many Cartesian
  // and spherical functions. The offsets part only after the first d shell.
  EXPECT_EQ(b.GetOneShellIndexTable(4, BasisSetData::Cartesian),
            (std::vector<int>{6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(b.GetOneShellIndexTable(4, BasisSetData::Spherical),
            (std::vector<int>{6, 7, 8, 9, 10}));
  // This table lists basis functions while the block indices on the next line list shells; they
  // agree here because both members are s shells at the start.
  EXPECT_EQ(b.GetOneBlockIndexTable(0, BasisSetData::Cartesian), (std::vector<int>{0, 1}));
  EXPECT_EQ(b.GetContractedGaussianBlockIndices()[0], (std::vector<int>{0, 1}));
  const ContractedGaussianBasisBlock& blk = b.GetContractedGaussianBlocks()[0];
  EXPECT_EQ(blk.GetB(), 2);
  EXPECT_EQ(blk.GetK(), 2);
  ASSERT_EQ(blk.GetCoefficients().size(), 4u);
  // Block coefficients are stored function by function: with K = 2, entry 2 is the first primitive
  // of the second shell.
  EXPECT_EQ(blk.GetCoefficients()[2], s[1].GetCoefficients()[0]);
  EXPECT_EQ(b.GetSelectedAtomCRTBasisIdx(0), 0);
  // O holds 3 + 3 + 6 = 12 Cartesian functions, so the first H starts at 12. In the spherical
  // order O holds 11, so the second H starts at 11 + 1 = 12.
  EXPECT_EQ(b.GetSelectedAtomCRTBasisIdx(1), 12);
  EXPECT_EQ(b.GetSelectedAtomSphBasisIdx(2), 12);
  // The index one past the last atom is valid and gives the total, so the functions of atom i are
  // the range from entry i to entry i + 1.
  EXPECT_EQ(b.GetSelectedAtomCRTBasisIdx(3), b.GetNumContractedCRTGTOs());
  // Centres are the atoms' Bohr positions.
  EXPECT_EQ(s[5].GetCenter().y, WaterBohr()[1].y);
  EXPECT_EQ(s[6].GetCenterIdx(), 2);
}

// The log printout of shells and blocks: index, symbol and atom per shell, the shell text with
// an indent of six, then the shell indices of every block. A one-primitive s shell has the
// normalised coefficient (2a/pi)^(3/4), a p shell (2a/pi)^(3/4) 2 sqrt(a).
TEST(BasisSetData, PrintShellsAndBlocks) {
  BasisSetData b;
  // Both s shells have the one exponent 2.0, so their different coefficients normalise to the same
  // printed value and the shells merge into block [ 0, 1 ].
  b.Build({"O", "H"}, {Vec3D(), Vec3D(0.0, 0.0, 1.8)},
          Lines("O 0\nS 1 1.00\n 2.0 0.5\nS 1 1.00\n 2.0 0.7\n****\n"
                "H 0\nP 1 1.00\n 1.5 1.0\n****\n"));
  // Capturing starts after Build, so the comparison sees just the two printouts.
  testing::internal::CaptureStdout();
  b.PrintShells();
  b.PrintBlocks();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed,
            " #0     O     0\n"
            "        S     1\n"
            "             2.00000000          0.50000000          1.19862295\n"
            " #1     O     0\n"
            "        S     1\n"
            "             2.00000000          0.70000000          1.19862295\n"
            " #2     H     1\n"
            "        P     1\n"
            "             1.50000000          1.00000000          2.36621477\n"
            "  [ 0, 1 ]\n"
            "  [ 2 ]\n");
}

// The first and third shells have equal exponents but a p shell stands between them; the third and
// fourth are neighbours whose exponents differ by 1e-10. Neither pair may merge, which leaves four
// blocks.
TEST(BasisSetData, BlocksMergeOnlyConsecutiveEqualShells) {
  const char* text =
      "C 0\nS 1\n 1.0 1.0\nP 1\n 1.0 1.0\nS 1\n 1.0 0.5\nS 1\n 1.0000000001 1.0\n****\n";
  BasisSetData b;
  b.Build({"C"}, {Vec3D()}, Lines(text));
  EXPECT_EQ(b.GetNumContractedGaussianBlocks(), 4);
  EXPECT_EQ(b.GetMaxB(), 1);
  BasisSetData two;
  // Identical shells that follow each other but sit on different atoms stay apart, since a block
  // has one centre.
  two.Build({"C", "C"}, {Vec3D(), Vec3D(0, 0, 1)}, Lines("C 0\nS 1\n 1.0 1.0\n****\n"));
  EXPECT_EQ(two.GetNumContractedGaussianBlocks(), 2);
  BasisSetData general;
  general.Build({"C"}, {Vec3D()},
                Lines("C 0\nS 10\n" + [] {
                  // Ten exponents from 10 down to 1, written once and reused for the three shells,
                  // so the exponents agree to the last digit and the shells merge into one block
                  // with B = 3. Its ten primitives count once per block but 30 times over the
                  // segments.
                  std::string t;
                  for (int k = 0; k < 10; ++k) t += " " + std::to_string(10.0 / (k + 1)) + " 0.1\n";
                  return t + "S 10\n" + t + "S 10\n" + t;
                }() + "****\n"));
  EXPECT_EQ(general.GetNumContractedGaussianBlocks(), 1);
  EXPECT_EQ(general.GetNumUnitContractedGaussianBlocks(), 0);
  EXPECT_EQ(general.GetMaxB(), 3);
  EXPECT_EQ(general.GetNumPrimitiveGaussianShells(), 10);
  EXPECT_EQ(general.GetNumPrimitiveGaussianShellsAsSegment(), 30);
}

// The s shell is block 0 with function 0, the p shell block 1 with functions 1, 2 and 3.
TEST(BasisSetData, TwoIndexTables) {
  BasisSetData b;
  b.Build({"C"}, {Vec3D()}, Lines("C 0\nS 1\n 1.0 1.0\nP 1\n 0.5 1.0\n****\n"));
  GTOPairData same;
  b.BuildTwoIndexTables(1, 1, same);
  EXPECT_EQ(same.degeneracy, 1);
  // A block paired with itself lists the full 3 by 3 square, not a triangle. The second index runs
  // fastest: entry 1 is (1, 2) and entry 3 is (2, 1).
  ASSERT_EQ(same.crtIdxPairs.size(), 9u);
  EXPECT_EQ(same.crtIdxPairs[1], std::make_pair(1, 2));
  EXPECT_EQ(same.crtIdxPairs[3], std::make_pair(2, 1));
  GTOPairData ps, sp;
  b.BuildTwoIndexTables(1, 0, ps);
  b.BuildTwoIndexTables(0, 1, sp);
  // Two different blocks stand for both orders of the pair, hence degeneracy 2.
  EXPECT_EQ(ps.degeneracy, 2);
  // The tables put the block of higher l first whatever the argument order, but blockIdxA and
  // blockIdxB keep the arguments. Code that combines the two must allow for that.
  EXPECT_EQ(sp.crtIdxPairs, ps.crtIdxPairs);  // A is the p block either way
  EXPECT_EQ(sp.crtIdxPairs[0], std::make_pair(1, 0));
  EXPECT_EQ(sp.blockIdxA, 0);  // as passed, not swapped
  EXPECT_EQ(sp.blockIdxB, 1);
  // One contracted function in each block makes a single function pair.
  ASSERT_EQ(sp.crtIdxPairsPerFunc.size(), 1u);
}

TEST(BasisSetData, SectionRules) {
  // Sections match without regard to case; the first section wins; non-header lines are skipped.
  const char* text =
      "! comment line\nCO 0\nS 1\n 2.0 1.0\n  \nanything at all here\n****\nCo 0\nP 1\n 1.0 1.0\n****\n";
  BasisSetData b;
  b.Build({"Co"}, {Vec3D()}, Lines(text));
  // The section CO serves the symbol Co, and the later Co section with its p shell adds nothing.
  // The blank line and the stray text after the s shell are passed over without ending the
  // section.
  ASSERT_EQ(b.GetNumContractedGaussianShells(), 1);
  EXPECT_EQ(b.GetContractedGaussianShells()[0].GetL(), 0);
  // SPD expands to s, p and d shells sharing the exponents.
  BasisSetData spd;
  // Each row holds the exponent followed by the s, p and d coefficients, so SPD needs four numbers
  // per row.
  spd.Build({"Fe"}, {Vec3D()}, Lines("Fe 0\nSPD 2\n 3.0 0.5 0.4 0.3\n 1.0 0.6 0.7 0.8\n****\n"));
  ASSERT_EQ(spd.GetNumContractedGaussianShells(), 3);
  EXPECT_EQ(spd.GetContractedGaussianShells()[2].GetL(), 2);
  EXPECT_EQ(spd.GetContractedGaussianShells()[2].GetExponents()[1], 1.0);
}

TEST(BasisSetData, FatalFormats) {
  struct Case {
    // The first case puts a whole section on one line, which is not read as a header. He must not
    // match a search for H by its first letter. A first line "element" switches to a list of
    // symbol and basis pairs, and a single word alone is taken as the name of a basis set.
    std::vector<std::string> lines;
    const char* message;
  } cases[] = {
      {{"H 0 S 1 1.0 1.0 ****"}, "Cannot find basis set information for \"H\""},
      {{"H 0", "S 1", "1.0 1.0"}, "The basis set information for \"H\" does not terminate with \"\\*\\*\\*\\*\""},
      {{"He 0", "S 1", "1.0 1.0", "****"}, "Cannot find basis set information for \"H\""},
      {{"H 0", "SP 1", "1.0 1.0", "****"}, "There should be 3 numbers for SP basis set"},
      {{"H 0", "SPD 1", "1.0 1.0 1.0", "****"}, "There should be 4 numbers for SPD basis set"},
      {{"H 0", "****"}, "The basis set defines no shell for atom 1 \\(H\\)"},
      {{"element", "H"}, "There must be 2 words for each item in basis set list, but not \"H\""},
      {{"nonexistent-basis"}, "Cannot open basis set file \"[^\"]*basis/nonexistent-basis\" or \"nonexistent-basis\""},
      {{"No-Such-Set"}, "Cannot open basis set file \"[^\"]*basis/no-such-set\" or \"No-Such-Set\""},
  };
  for (const Case& c : cases) {
    // A new object for every case, so no state from an earlier stop reaches the next one.
    BasisSetData b;
    EXPECT_FATAL(b.Build({"H"}, {Vec3D()}, c.lines), c.message) << c.lines[0];
  }
}

TEST(BasisSetData, ElementList) {
  const std::string dir = LibraryDir() + "basis/";
  BasisSetData b;
  // The symbols of the list match without regard to case, and for a symbol listed twice the first
  // line counts: H gets STO-3G although cc-pVDZ follows.
  b.Build({"O", "H", "H"}, WaterBohr(),
          {"element", "H " + dir + "sto-3g", "o " + dir + "cc-pvdz", "H " + dir + "cc-pvdz"});
  // O cc-pVDZ: 3s2p1d in 6 shells; H from the first line, STO-3G: one shell each.
  EXPECT_EQ(b.GetNumContractedGaussianShells(), 8);
  // O has 3 s + 2 * 3 p + 5 d = 14 spherical functions, each H one.
  EXPECT_EQ(b.GetNumContractedSphGTOs(), 14 + 1 + 1);
  BasisSetData missing;
  EXPECT_FATAL(missing.Build({"O", "H"}, {Vec3D(), Vec3D(0, 0, 1)}, {"element", "O " + dir + "sto-3g"}),
               "Cannot find basis set for element H\\.");
  // The first line already provides H, yet the missing file of the second still ends the run: a
  // list entry must be readable even if it would not be used.
  EXPECT_FATAL(missing.Build({"H"}, {Vec3D()},
                             {"element", "H " + dir + "sto-3g", "H " + dir + "missing-file"}),
               "Cannot open basis set file");
  // On Linux a directory can be opened for reading like a file, so a successful open alone does
  // not prove that there is a basis set to read.
  EXPECT_FATAL(missing.Build({"H"}, {Vec3D()}, {::testing::TempDir()}),  // a directory
               "Cannot open basis set file \"[^\"]*\" or \"" + ::testing::TempDir() + "\"");
}

TEST(BasisSetData, WaterCcPVDZCounts) {
  BasisSetData b;
  // O contributes 3s2p1d and each H 2s1p, that is 6 + 3 + 3 shells.
  b.Build({"O", "H", "H"}, WaterBohr(), {LibraryDir() + "basis/cc-pvdz"});
  EXPECT_EQ(b.GetNumContractedGaussianShells(), 12);
  // The two contracted s shells of O share eight exponents and form the only merged block.
  EXPECT_EQ(b.GetNumContractedGaussianBlocks(), 11);
  EXPECT_EQ(b.GetNumUnitContractedGaussianBlocks(), 10);
  EXPECT_EQ(b.GetMaxB(), 2);
  EXPECT_EQ(b.GetMaxK(), 8);
  EXPECT_EQ(b.GetMaxL(), 2);
  // Cartesian: 3 + 6 + 6 = 15 on O and 2 + 3 = 5 on each H. The one d shell accounts for the
  // difference of one to the spherical count.
  EXPECT_EQ(b.GetNumContractedCRTGTOs(), 25);
  EXPECT_EQ(b.GetNumContractedSphGTOs(), 24);
  // Counting the eight shared s exponents of O once gives 24; the segment count repeats them for
  // the second shell, 24 + 8 = 32. The Cartesian primitives below differ by the same eight, 41 and
  // 49.
  EXPECT_EQ(b.GetNumPrimitiveGaussianShells(), 24);
  EXPECT_EQ(b.GetNumPrimitiveGaussianShellsAsSegment(), 32);
  EXPECT_EQ(b.GetNumPrimitiveCRTGTOs(), 41);
  EXPECT_EQ(b.GetNumPrimitiveCRTGTOsAsSegment(), 49);
  EXPECT_EQ(b.GetNumPrimitiveSphGTOs(), 40);
  EXPECT_EQ(b.GetMaxExp(), 11720.0);
  EXPECT_EQ(b.GetMinExp(), 0.122);
}

// Every element section of every shipped basis set reads without error, and every contracted
// Cartesian function has unit norm.
TEST(BasisSetData, EveryShippedSetAndElementReads) {
  const std::string dir = LibraryDir() + "basis/";
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  std::vector<std::string> files;
  // Names with a leading dot are skipped, which also drops the entries for the directory itself
  // and its parent.
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') files.push_back(e->d_name);
  closedir(d);
  ASSERT_GE(files.size(), 25u);
  // Names are compared exactly as stored, in lower case, because a requested name is lower-cased
  // before the library is searched.
  for (const char* required :
       {"sto-3g", "3-21g", "6-31g", "6-31g*", "6-31g**", "6-31+g*", "6-31+g**", "6-31++g**",
        "6-311g", "6-311g*", "6-311g**", "6-311+g*", "6-311++g**", "cc-pvdz", "cc-pvtz",
        "cc-pvqz", "aug-cc-pvdz", "aug-cc-pvtz", "def2-svp", "def2-svpd", "def2-tzvp",
        "def2-tzvpp", "def2-tzvpd", "def2-qzvp", "lanl2dz"})
    EXPECT_NE(std::find(files.begin(), files.end(), required), files.end()) << required;
  int sections = 0;
  for (const std::string& f : files) {
    std::ifstream in(dir + f);
    // Starting with the terminator lets a header on the very first line of a file count.
    std::string line, previous = "****";
    std::vector<std::string> symbols;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string sym, num, extra;
      // A header is a line of exactly two words straight after a terminator line. A shell line
      // such as "S 1" may also have two words, so the check on the previous line is what tells
      // them apart.
      if (previous == "****" && (words >> sym >> num) && !(words >> extra)) symbols.push_back(sym);
      previous = line;
    }
    for (const std::string& sym : symbols) {
      BasisSetData b;
      // Builds a one-atom system per section, so each element is read through the same path as in
      // a real run.
      b.Build({sym}, {Vec3D()}, {dir + f});
      ASSERT_GT(b.GetNumContractedGaussianShells(), 0) << f << " " << sym;
      for (const ContractedGaussianBasisShell& s : b.GetContractedGaussianShells())
        ExpectUnitNorms(s, 1e-10);
      ++sections;
    }
  }
  // Without this floor the test would pass even if the scan above had recognised no headers at
  // all.
  EXPECT_GT(sections, 1000);
}

// A one-word option opens the lower-cased name in the library directory beside the executable
// first and the name as written second.
TEST(BasisSetData, LibraryFirstThenNameAsWritten) {
  const std::string libDir = RunStatus::GetProgramAbsolutePath() + "basis/";
  // The result is ignored because the directory may exist already; the file written into it below
  // would be missing otherwise.
  mkdir(libDir.c_str(), 0755);
  // mkdtemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char cwdTemplate[] = "/tmp/tarnu-basis-XXXXXX";
  ASSERT_NE(mkdtemp(cwdTemplate), nullptr);
  // The name as written is resolved against the working directory, so the test moves into an empty
  // one. That directory belongs to the whole process and has to be restored for the tests that
  // follow.
  char oldCwd[4096];
  ASSERT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
  ASSERT_EQ(chdir(cwdTemplate), 0);
  // The two files differ in the case of their names and in the exponent, 1.0 or 2.0, so the
  // exponent read back tells which file was opened.
  std::ofstream(libDir + "testset-libfirst") << "H 0\nS 1\n 1.0 1.0\n****\n";
  std::ofstream("TestSet-LibFirst") << "H 0\nS 1\n 2.0 1.0\n****\n";
  Molecule water;
  water.LoadFromXYZStrings({"O 0 0 0", "H 0 0.757 0.587", "H 0 -0.757 0.587"});
  BasisSetData fromLibrary, fromWorkingDir;
  fromLibrary.Build({"H"}, {Vec3D()}, {"TestSet-LibFirst"});
  // With the library copy gone, the same request has to fall back to the file in the working
  // directory. The removal must stand between the two builds.
  std::remove((libDir + "testset-libfirst").c_str());
  fromWorkingDir.Build({"H"}, {Vec3D()}, {"TestSet-LibFirst"});
  BasisSetData molecular;
  molecular.Build(water, {LibraryDir() + "basis/cc-pvdz"});
  // The file goes first and the working directory is left next, since rmdir removes only an empty
  // directory.
  std::remove("TestSet-LibFirst");
  ASSERT_EQ(chdir(oldCwd), 0);
  rmdir(cwdTemplate);
  EXPECT_EQ(fromLibrary.GetContractedGaussianShells()[0].GetExponents()[0], 1.0);
  EXPECT_EQ(fromWorkingDir.GetContractedGaussianShells()[0].GetExponents()[0], 2.0);
  // Going through a Molecule must give the 12 shells of the symbol and coordinate form. Shell 11
  // is the last one and sits on the second H, so its centre is compared exactly with the
  // molecule's own Bohr position for atom 2.
  EXPECT_EQ(molecular.GetNumContractedGaussianShells(), 12);
  EXPECT_EQ(molecular.GetContractedGaussianShells()[11].GetCenter().y,
            water.GetCRTcoordsBohr()[2].y);
}

}  // namespace
}  // namespace vexalo
