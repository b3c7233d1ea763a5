// The .mwfn reader: round trips through the writer, files written by Multiwfn itself, and every
// format message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "basis/GTOPairData.h"
#include "scf/PolynomialMatrix.h"
#include "wfn/MWFN.h"

namespace vexalo {
namespace {

// Splits as std::getline does: blank lines stay as empty strings, while a newline at the very end
// adds no extra element. "a\n\nb\n" gives "a", "", "b", the same as without the last newline.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Copies the whole stream buffer, so blanks and line ends arrive unchanged. A file that cannot be
// opened gives an empty string instead of a failure, so a wrong path shows only in what the caller
// does with the text.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Rebuilds the text line by line and swaps only the first line that begins with `start`; later
// matches stay, so "Occ=" edits orbital 1 alone. `with` may hold several lines, and an empty
// `with` leaves a blank line, which keeps the numbers of the lines after it. When no line matches,
// the contents come back unedited, so `start` must copy the column spacing of the written file
// exactly.
std::string ReplaceLine(const std::string& text, const std::string& start, const std::string& with) {
  std::vector<std::string> lines = Lines(text);
  std::string out;
  bool done = false;
  for (const std::string& l : lines) {
    // rfind with position 0 can match only at position 0, which makes this a prefix test that does
    // not search the rest of the line.
    if (!done && l.rfind(start, 0) == 0) {
      done = true;
      if (with == "<drop>") continue;
      out += with + "\n";
    } else {
      out += l + "\n";
    }
  }
  return out;
}
// Keeps what precedes the first `at`, which imitates a file cut off in writing. If `at` is absent,
// find returns npos and the whole text comes back, so the marker must match the written file.
std::string Cut(const std::string& text, const std::string& at) { return text.substr(0, text.find(at)); }
// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
    text.replace(p, from.size(), to);
  return text;
}

// Owns a file in /tmp for the length of a scope. A copy would hold the same name and remove the
// file when it is destroyed, so pass the name or a reference instead.
struct TempFile {
  std::string name;
  TempFile() {
    char buffer[] = "/tmp/tarnu-mwfn-read-XXXXXX";
    // mkstemp writes the final name into its argument, which therefore has to be a writable array
    // and not a pointer to a literal. It also creates the file; the descriptor is closed at once
    // because writer and reader open the file by name.
    int fd = mkstemp(buffer);
    close(fd);
    name = buffer;
  }
  // In the exit tests the child process ends through exit, which does not unwind the stack, so the
  // file is removed by the parent's object, after the child has read it.
  ~TempFile() { unlink(name.c_str()); }
  // Opening truncates the earlier contents. The temporary stream is flushed and closed at the end
  // of the statement, so the text is complete on disk before a reader opens the file.
  void Put(const std::string& text) const { std::ofstream(name) << text; }
};

// Overlap matrix in this program's function order, computed as the multipole integral of order
// zero. It gives a check of a basis that does not go through the reader or writer: wrong
// exponents, centers, normalisation or shell order change its elements.
Eigen::MatrixXd Overlap(const BasisSetData& basis, int angular_type) {
  std::vector<GTOPairData> pairs;
  const int b = basis.GetNumContractedGaussianBlocks();
  const auto& blocks = basis.GetContractedGaussianBlocks();
  for (int i = 0; i < b; ++i)
    for (int j = 0; j <= i; ++j) {
      // The pair is built in place and its tables are filled straight away through back(). A
      // reference kept across turns would dangle, since the next emplace_back may move the
      // vector's elements. Only pairs with j <= i are listed.
      pairs.emplace_back(blocks[i], blocks[j]);
      basis.BuildTwoIndexTables(i, j, pairs.back());
    }
  // The size depends on the angular type: the s, p, d, f water basis has 1 + 3 + 5 + 7 + 1 + 1 =
  // 18 spherical but 1 + 3 + 6 + 10 + 1 + 1 = 22 Cartesian functions.
  const int n = angular_type == 1 ? basis.GetNumContractedSphGTOs() : basis.GetNumContractedCRTGTOs();
  std::vector<Eigen::MatrixXd> out(1, Eigen::MatrixXd::Zero(n, n));
  PolynomialMatrix(basis.GetMaxL(), basis.GetMaxB(), 0).CalcMultipole(basis, pairs, angular_type,
                                                                        Vec3D(), 0, out);
  return out[0];
}

// Water with a two-primitive s shell on H (STO-3G-like) and on O contracted s, p, d and f shells
// of two primitives each, so that the renormalisation of the builder matters.
const char* kBasisSPDF =
    "H 0\nS 3 1.00\n 3.42525091 0.15432897\n 0.62391373 0.53532814\n 0.16885540 0.44463454\n****\n"
    "O 0\nS 2 1.00\n 5.0 0.4\n 1.0 0.7\nP 2 1.00\n 3.0 0.3\n 0.8 0.8\nD 2 1.00\n 2.0 0.5\n 0.6 0.6\n"
    "F 1 1.00\n 0.9 1.0\n****\n";
// Without d and f shells both angular types have six functions, four on O and one on each H, so
// matrix sizes cannot tell the types apart; only the order of the p rows does.
const char* kBasisSP =
    "H 0\nS 3 1.00\n 3.42525091 0.15432897\n 0.62391373 0.53532814\n 0.16885540 0.44463454\n****\n"
    "O 0\nS 2 1.00\n 5.0 0.4\n 1.0 0.7\nP 2 1.00\n 3.0 0.3\n 0.8 0.8\n****\n";

// Builds a model to be written and read, not a solution of the SCF equations: the coefficients are
// arbitrary numbers and not orthonormal in the overlap. What must be consistent are the electron
// counts and the occupations, because the reader compares them. The basis needs at least five
// functions, since five alpha orbitals are filled.
Wavefunction MakeWater(const char* basis_text, int angular_type, bool unrestricted) {
  Wavefunction w;
  w.Structure.Load({"O 0.0 0.0 0.1", "H 0.0 0.75 -0.47", "H 0.0 -0.75 -0.47"});
  // The basis is built for the atoms of the structure, so the structure is loaded first. Both H
  // atoms take the one H entry of the text.
  w.BasisSet.Build(w.Structure, Lines(basis_text));
  w.AngularType = angular_type;
  const int n = angular_type == 1 ? w.BasisSet.GetNumContractedSphGTOs()
                                  : w.BasisSet.GetNumContractedCRTGTOs();
  w.IsUnrestricted = unrestricted;
  w.NumAlphaElectrons = 5;
  w.NumBetaElectrons = unrestricted ? 4 : 5;
  w.TotalEnergy = -75.98765432;
  w.VirialRatio = 2.00123456;
  // Distinct values everywhere, so that any permutation of rows shows.
  w.AlphaCoefficients.resize(n, n);
  w.BetaCoefficients.resize(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // For a fixed column j, neighbouring rows differ by one radian in the argument, so two
      // swapped rows give a difference far above the 1e-8 allowed in the comparisons.
      w.AlphaCoefficients(i, j) = std::sin(1.0 + i + 7.0 * j);
      // Another function than for alpha, so that exchanged spins show as well. The array is filled
      // in the restricted model too, where the round trip expects zeros back: these values must
      // not reach the result.
      w.BetaCoefficients(i, j) = std::cos(2.0 + 3.0 * i + j);
    }
  // The two spins get different end points, so that alpha energies read into the beta array would
  // fail the comparison.
  w.AlphaEnergies = Eigen::VectorXd::LinSpaced(n, -20.5, 3.25);
  w.BetaEnergies = Eigen::VectorXd::LinSpaced(n, -20.0, 3.0);
  w.AlphaOccupations = Eigen::VectorXd::Zero(n);
  // Five orbitals of occupation 2 hold the 5 + 5 electrons of the restricted model; in the
  // unrestricted one, five of occupation 1 here and four below hold 5 and 4.
  w.AlphaOccupations.head(5).setConstant(unrestricted ? 1.0 : 2.0);
  w.BetaOccupations = Eigen::VectorXd::Zero(n);
  if (unrestricted) w.BetaOccupations.head(4).setConstant(1.0);
  w.NuclearCharges = {8.0, 1.0, 1.0};
  return w;
}

// The contraction-coefficient lines may differ in their last digit: the builder renormalises.
void ExpectSameFileUpToContraction(const std::string& a, const std::string& b) {
  // The first text decides which section a line belongs to, and the second is compared at the same
  // index. Outside the contraction coefficients the lines must be identical to the character.
  std::vector<std::string> la = Lines(a), lb = Lines(b);
  // The loop indexes both vectors by the same i, so different lengths must end the helper here.
  // ASSERT returns from this function only; the calling test goes on.
  ASSERT_EQ(la.size(), lb.size());
  bool in_contraction = false;
  for (size_t i = 0; i < la.size(); ++i) {
    if (la[i] == "$Contraction coefficients") in_contraction = true;
    // The flag is cleared before the comparison below, so the blank line that closes the section
    // is itself compared exactly.
    if (in_contraction && la[i].empty()) in_contraction = false;
    // The heading has already set the flag, but it holds no numbers; the test for '$' sends it to
    // the exact comparison.
    if (!in_contraction || la[i][0] == '$') {
      EXPECT_EQ(la[i], lb[i]) << "line " << i + 1;
      continue;
    }
    std::istringstream sa(la[i]), sb(lb[i]);
    double x, y;
    int count = 0;
    while (sa >> x) {
      ASSERT_TRUE(static_cast<bool>(sb >> y)) << "line " << i + 1;
      // Relative above 1 and absolute below. Nine digits of 1.23456789E+00 end at 1e-8, and 2e-8
      // times the value allows about two units there.
      EXPECT_NEAR(x, y, 2e-8 * std::max(1.0, std::fabs(x))) << "line " << i + 1;
      ++count;
    }
    // A line on which no number can be read would leave the loop without a single comparison and
    // pass unnoticed.
    EXPECT_GT(count, 0);
  }
}

// One model of the round trip. `name` becomes part of the test's name, so it must be unique in the
// table and consist of letters, digits and underscores, as GoogleTest demands.
struct RoundTripCase {
  const char* name;
  const char* basis;
  int angular_type;
  bool unrestricted;
};

class MWFNRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Writes the model, reads it into a fresh object, compares the two, then writes the object read
// and compares the files. The second write closes the loop: program order to file order, back, and
// to file order again.
TEST_P(MWFNRoundTrip, WriteReadWriteReproducesFileOrbitalsAndOverlap) {
  const RoundTripCase& c = GetParam();
  Wavefunction w = MakeWater(c.basis, c.angular_type, c.unrestricted);
  TempFile first, second;
  MWFN::Write(first.name, "Generated by Tarnu", w);
  Wavefunction r;
  // The angular type is passed for the s and p cases, whose files do not state it. With the
  // reader's default, the Cartesian model would come back with its p rows in spherical order.
  MWFN::Read(first.name, r, c.angular_type);
  EXPECT_FALSE(r.IsSCFResult);
  EXPECT_EQ(r.AngularType, c.angular_type);
  EXPECT_EQ(r.IsUnrestricted, c.unrestricted);
  EXPECT_EQ(r.NumAlphaElectrons, w.NumAlphaElectrons);
  EXPECT_EQ(r.NumBetaElectrons, w.NumBetaElectrons);
  // Looser than the virial ratio because of the extra digits before the point: nine significant
  // digits turn -75.98765432 into -75.9876543, which is 2e-8 off, while 2.00123456 fits in nine
  // digits.
  EXPECT_NEAR(r.TotalEnergy, w.TotalEnergy, 1e-7);
  EXPECT_NEAR(r.VirialRatio, w.VirialRatio, 1e-8);
  // Exact comparison is possible because 8.0 and 1.0 have exact binary and decimal forms.
  EXPECT_EQ(r.NuclearCharges, w.NuclearCharges);
  EXPECT_EQ(r.Structure.GetFilename(), first.name);
  // The loop below indexes three atoms in both structures, so a wrong count has to end the test
  // first.
  ASSERT_EQ(r.Structure.GetNumAtoms(), 3);
  EXPECT_EQ(r.Structure.GetSymbols(), w.Structure.GetSymbols());
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(r.Structure.GetCRTcoordsBohr()[a].x, w.Structure.GetCRTcoordsBohr()[a].x, 1e-8);
    EXPECT_NEAR(r.Structure.GetCRTcoordsBohr()[a].y, w.Structure.GetCRTcoordsBohr()[a].y, 1e-8);
    EXPECT_NEAR(r.Structure.GetCRTcoordsBohr()[a].z, w.Structure.GetCRTcoordsBohr()[a].z, 1e-8);
  }
  const int n = static_cast<int>(w.AlphaCoefficients.rows());
  // The sizes are asserted before any subtraction, since Eigen requires equal dimensions of both
  // operands and stops the whole program where its assertions are on.
  ASSERT_EQ(r.AlphaCoefficients.rows(), n);
  ASSERT_EQ(r.AlphaCoefficients.cols(), n);
  ASSERT_EQ(r.BetaCoefficients.rows(), n);
  ASSERT_EQ(r.BetaCoefficients.cols(), n);
  // Coefficients back in this program's order, to the 9 digits written.
  EXPECT_LT((r.AlphaCoefficients - w.AlphaCoefficients).cwiseAbs().maxCoeff(), 1e-8);
  EXPECT_LT((r.AlphaEnergies - w.AlphaEnergies).cwiseAbs().maxCoeff(), 1e-8);
  EXPECT_LT((r.AlphaOccupations - w.AlphaOccupations).cwiseAbs().maxCoeff(), 1e-6);
  if (c.unrestricted) {
    EXPECT_LT((r.BetaCoefficients - w.BetaCoefficients).cwiseAbs().maxCoeff(), 1e-8);
    EXPECT_LT((r.BetaEnergies - w.BetaEnergies).cwiseAbs().maxCoeff(), 1e-8);
    EXPECT_LT((r.BetaOccupations - w.BetaOccupations).cwiseAbs().maxCoeff(), 1e-6);
  } else {
    // A restricted file leaves full-size beta arrays of zeros.
    EXPECT_EQ(r.BetaCoefficients.cwiseAbs().maxCoeff(), 0.0);
    EXPECT_EQ(r.BetaEnergies.size(), n);
    EXPECT_EQ(r.BetaOccupations.size(), n);
    EXPECT_EQ(r.BetaOccupations.cwiseAbs().maxCoeff(), 0.0);
  }
  // The rebuilt basis spans the same functions with the same normalisation.
  const Eigen::MatrixXd s_model = Overlap(w.BasisSet, c.angular_type);
  const Eigen::MatrixXd s_read = Overlap(r.BasisSet, r.AngularType);
  // The overlaps are compared rather than the exponents and contraction coefficients, because the
  // builder renormalises and the same function may be stored with slightly different coefficients.
  EXPECT_LT((s_model - s_read).cwiseAbs().maxCoeff(), 1e-8);
  MWFN::Write(second.name, "Generated by Tarnu", r);
  ExpectSameFileUpToContraction(Slurp(first.name), Slurp(second.name));
}

// With d and f shells both function orders and both spin treatments are covered; the two s and p
// cases cover files that leave the angular type to the caller. The lambda replaces the running
// index in the test names by the case name.
INSTANTIATE_TEST_SUITE_P(
    Models, MWFNRoundTrip,
    ::testing::Values(RoundTripCase{"SphericalSPDFRestricted", kBasisSPDF, 1, false},
                      RoundTripCase{"SphericalSPDFUnrestricted", kBasisSPDF, 1, true},
                      RoundTripCase{"CartesianSPDFRestricted", kBasisSPDF, 0, false},
                      RoundTripCase{"CartesianSPDFUnrestricted", kBasisSPDF, 0, true},
                      RoundTripCase{"CartesianSPOnly", kBasisSP, 0, false},
                      RoundTripCase{"SphericalSPOnly", kBasisSP, 1, true}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// A file of s and p shells states no angular type. The p rows are x, y, z in the file; the
// spherical order of this program is x, z, y. Reading with the caller's type keeps each model's
// own order, so a Cartesian model gets its coefficients back unpermuted.
TEST(MWFNRead, SPOnlyFileTakesTheCallersAngularType) {
  Wavefunction w = MakeWater(kBasisSP, 0, false);
  TempFile f;
  MWFN::Write(f.name, "Generated by Tarnu", w);
  Wavefunction cartesian, spherical;
  MWFN::Read(f.name, cartesian, 0);
  // Called without an angular type: the reader then takes s and p shells as spherical, as the
  // check on type 1 below confirms.
  MWFN::Read(f.name, spherical);
  EXPECT_EQ(cartesian.AngularType, 0);
  EXPECT_EQ(spherical.AngularType, 1);
  EXPECT_LT((cartesian.AlphaCoefficients - w.AlphaCoefficients).cwiseAbs().maxCoeff(), 1e-8);
  // O: s (row 0), p (rows 1..3). Spherical p is x, z, y: rows 2 and 3 swap.
  EXPECT_NEAR(spherical.AlphaCoefficients(1, 4), w.AlphaCoefficients(1, 4), 1e-8);
  // Column 4 holds sin(31) = -0.404 in row 2 and sin(32) = 0.551 in row 3 of the model, so a
  // missing swap misses the tolerance by far.
  EXPECT_NEAR(spherical.AlphaCoefficients(2, 4), w.AlphaCoefficients(3, 4), 1e-8);
  EXPECT_NEAR(spherical.AlphaCoefficients(3, 4), w.AlphaCoefficients(2, 4), 1e-8);
}

// A file that states d shells keeps its own type whatever the caller passes.
TEST(MWFNRead, ShellTypesOfDAndAboveStateTheAngularType) {
  Wavefunction w = MakeWater(kBasisSPDF, 1, false);
  TempFile f;
  MWFN::Write(f.name, "Generated by Tarnu", w);
  Wavefunction r;
  // The caller asks for Cartesian functions, but the negative shell types -2 and -3 mark spherical
  // ones. The argument counts only when the file has no shell above p.
  MWFN::Read(f.name, r, 0);
  EXPECT_EQ(r.AngularType, 1);
}

// Takes one column through both permutations in place. `v` stays as the reference while `u` is
// changed.
TEST(MWFNRead, ReorderToCodeInvertsReorderToMultiwfn) {
  for (int type : {0, 1}) {
    Wavefunction w = MakeWater(kBasisSPDF, type, false);
    Eigen::VectorXd v = w.AlphaCoefficients.col(3), u = v;
    MWFN::ReorderCoefficientsToMultiwfn(w, u);
    // Guards the inverse check below: two functions that both did nothing would pass it. The
    // spherical p swap, for one, has to move rows here.
    EXPECT_GT((u - v).cwiseAbs().maxCoeff(), 1e-3) << "type " << type;
    MWFN::ReorderCoefficientsToCode(w, u);
    // Exact equality holds because reordering only moves the values; any scaling could leave
    // rounding behind.
    EXPECT_EQ(u, v) << "type " << type;
  }
}

// The reader is positional: sections may spread over any lines and end at any "$" line, Wfntype
// 2 and 3 are restricted and 4 unrestricted. (An orbital block with a coefficient line missing
// is refused: see the message table.) Read as restricted, the file's five alpha orbitals of
// occupation 1 are all its electrons: Nbelec becomes 0.
TEST(MWFNRead, PositionalReadingOfSectionsAndTypes) {
  Wavefunction w = MakeWater(kBasisSPDF, 1, true);
  TempFile f;
  MWFN::Write(f.name, "Generated by Tarnu", w);
  std::string text = Slurp(f.name);
  // The six shell types are spread over three lines with a blank one between them, so the reader
  // has to go on until the next "$" line instead of stopping at a line end or an empty line.
  text = ReplaceLine(text, "   0   1  -2", "   0\n   1  -2\n\n  -3   0   0");
  // The heading loses its name: sections are told apart by their position, not by their titles.
  text = ReplaceLine(text, "$Shell centers", "$Anything");
  for (int type : {4, 2, 3}) {
    // Each turn starts from the same `text`, so the edits of one type do not carry over to the
    // next.
    const std::string counts = ReplaceLine(text, "Nbelec=", type == 4 ? "Nbelec= 4" : "Nbelec= 0");
    f.Put(ReplaceLine(counts, "Wfntype=", "Wfntype=    " + std::to_string(type)));
    Wavefunction r;
    MWFN::Read(f.name, r);
    EXPECT_EQ(r.IsUnrestricted, type == 4) << "Wfntype " << type;
    // Four shells on O and one on each H: all types scattered over the lines above were collected.
    EXPECT_EQ(r.BasisSet.GetNumContractedGaussianShells(), 6);
    EXPECT_LT((r.AlphaCoefficients - w.AlphaCoefficients).cwiseAbs().maxCoeff(), 1e-8);
    if (type == 4)
      EXPECT_LT((r.BetaCoefficients - w.BetaCoefficients).cwiseAbs().maxCoeff(), 1e-8);
    else
      EXPECT_EQ(r.BetaCoefficients.cwiseAbs().maxCoeff(), 0.0);
  }
}

// Electron counts within the rounding of their six decimals are whole numbers; fractional
// occupations (a finite electronic temperature, here with electrons moved between the spins)
// need only add up to the counts.
TEST(MWFNRead, CountsWithinRoundingAndFractionalOccupations) {
  // Alpha holds 4 + 0.8 + 0.45 = 5.25 electrons and beta 3 + 0.75 = 3.75. Neither fits its own
  // count of 5 or 4, but the sum of 9 does, and the file has to be accepted.
  Wavefunction w = MakeWater(kBasisSPDF, 1, true);
  w.AlphaOccupations.segment(4, 2) << 0.8, 0.45;  // 5.25 alpha electrons
  w.BetaOccupations(3) = 0.75;                     // 3.75 beta electrons
  TempFile f;
  MWFN::Write(f.name, "Generated by Tarnu", w);
  // Rounding to six decimals moves a number by at most 5e-7. This count is 4e-7 below 5 and must
  // be taken as 5.
  f.Put(ReplaceLine(Slurp(f.name), "Naelec=", "Naelec= 4.9999996"));
  Wavefunction r;
  MWFN::Read(f.name, r);
  EXPECT_EQ(r.NumAlphaElectrons, 5);
  EXPECT_EQ(r.NumBetaElectrons, 4);
  EXPECT_NEAR(r.AlphaOccupations(5), 0.45, 1e-12);
  // A closed-shell file whose two counts differ in their rounding only.
  MWFN::Write(f.name, "Generated by Tarnu", MakeWater(kBasisSPDF, 1, false));
  // The two counts are 8e-7 apart, yet a closed-shell file must have equal ones: they have to be
  // compared as the whole numbers they stand for, not digit by digit.
  f.Put(ReplaceLine(ReplaceLine(Slurp(f.name), "Naelec=", "Naelec= 5.0000004"), "Nbelec=",
                    "Nbelec= 4.9999996"));
  // `r` still holds the unrestricted result, so this also shows that a second read replaces the
  // beta count of 4 by 5.
  MWFN::Read(f.name, r);
  EXPECT_EQ(r.NumAlphaElectrons, 5);
  EXPECT_EQ(r.NumBetaElectrons, 5);
}

// ---- Files written by Multiwfn 3.7 ----

std::string DataFile(const char* name) { return std::string(TARNU_TEST_DATA_DIR) + "/" + name; }

// Multiwfn's own overlap matrix of the file (lower triangle after "$Overlap matrix"), in the
// file's function order.
Eigen::MatrixXd FileOverlap(const std::string& path, int n) {
  // The numbers between the heading and the next "$" line are joined into one stream, so a matrix
  // row may run over several lines of the file.
  std::vector<std::string> lines = Lines(Slurp(path));
  size_t i = 0;
  while (i < lines.size() && lines[i].rfind("$Overlap matrix", 0) != 0) ++i;
  std::stringstream values;
  for (++i; i < lines.size() && (lines[i].empty() || lines[i][0] != '$'); ++i) values << lines[i] << " ";
  Eigen::MatrixXd s(n, n);
  // Row r contributes r + 1 numbers, which makes 36 for the 8 functions of CH3 and 1596 for the 56
  // of He. Each is mirrored to the upper triangle, since the comparison uses the full matrix.
  for (int r = 0; r < n; ++r)
    for (int c = 0; c <= r; ++c) {
      values >> s(r, c);
      s(c, r) = s(r, c);
    }
  return s;
}

// This program's overlap, rows and columns turned into the file's order.
Eigen::MatrixXd OverlapInFileOrder(const Wavefunction& w) {
  // The reordering works on one vector, so the matrix is turned in two passes. The first permutes
  // the entries of each column and thereby brings the rows into file order; the second does the
  // same to the columns. After one pass alone, rows and columns would be in different orders.
  Eigen::MatrixXd s = Overlap(w.BasisSet, w.AngularType);
  for (int j = 0; j < s.cols(); ++j) {
    // The function changes a vector in place, so the column is copied out and written back.
    Eigen::VectorXd v = s.col(j);
    MWFN::ReorderCoefficientsToMultiwfn(w, v);
    s.col(j) = v;
  }
  for (int i = 0; i < s.rows(); ++i) {
    Eigen::VectorXd v = s.row(i).transpose();
    MWFN::ReorderCoefficientsToMultiwfn(w, v);
    s.row(i) = v.transpose();
  }
  return s;
}

// Expected contents of one data file. `nbasis` also sets how many numbers are read from the file's
// overlap matrix, and `na` and `nb` how many orbitals are tested for orthonormality.
struct MultiwfnCase {
  const char* name;
  const char* file;
  int nbasis;
  bool unrestricted;
  int na, nb;
  double energy;
};

class MWFNMultiwfnFile : public ::testing::TestWithParam<MultiwfnCase> {};

// Multiwfn wrote its overlap matrix into each file: the order of the functions and their
// normalisation agree when this program's overlap, in the file's order, reproduces it; the
// occupied orbitals are then orthonormal in this program's overlap.
TEST_P(MWFNMultiwfnFile, ReadsAndReproducesTheFilesOverlap) {
  const MultiwfnCase& c = GetParam();
  Wavefunction w;
  // Type 0 matters for the CH3 files, whose STO-3G basis has s and p shells only. The He file
  // states its Cartesian shells itself.
  MWFN::Read(DataFile(c.file), w, 0);
  EXPECT_EQ(w.IsUnrestricted, c.unrestricted);
  EXPECT_EQ(w.NumAlphaElectrons, c.na);
  EXPECT_EQ(w.NumBetaElectrons, c.nb);
  // No tolerance beyond a few units in the last place: the table repeats the digits of the file,
  // and both are converted to the same double.
  EXPECT_DOUBLE_EQ(w.TotalEnergy, c.energy);
  ASSERT_EQ(w.AlphaCoefficients.rows(), c.nbasis);
  const Eigen::MatrixXd s_file = FileOverlap(DataFile(c.file), c.nbasis);
  // The file's geometry and exponents carry 9 digits: the overlaps agree to about 5e-8.
  EXPECT_LT((OverlapInFileOrder(w) - s_file).cwiseAbs().maxCoeff(), 1e-7);
  const Eigen::MatrixXd s = Overlap(w.BasisSet, w.AngularType);
  // The first `na` columns are taken as the occupied orbitals. Orthonormality ties coefficients
  // and basis together: rows in a wrong order would break it even if the overlap alone were right.
  const Eigen::MatrixXd ca = w.AlphaCoefficients.leftCols(c.na);
  EXPECT_LT((ca.transpose() * s * ca - Eigen::MatrixXd::Identity(c.na, c.na)).cwiseAbs().maxCoeff(), 1e-6);
  // A restricted open-shell file has one set of orbitals for both spins, so the check of the alpha
  // columns covers it.
  if (c.unrestricted) {
    const Eigen::MatrixXd cb = w.BetaCoefficients.leftCols(c.nb);
    EXPECT_LT((cb.transpose() * s * cb - Eigen::MatrixXd::Identity(c.nb, c.nb)).cwiseAbs().maxCoeff(), 1e-6);
  }
}

// E_tot values as the files state them (Gaussian's energies copied by Multiwfn).
INSTANTIATE_TEST_SUITE_P(
    Files, MWFNMultiwfnFile,
    ::testing::Values(
        MultiwfnCase{"CH3UHF", "ch3_hf_sto3g_fchk_multiwfn3.7.mwfn", 8, true, 5, 4, -3.90770088E+01},
        MultiwfnCase{"CH3ROHF", "ch3_rohf_sto3g_g03_fchk_multiwfn3.7.mwfn", 8, false, 5, 4, -3.90732095E+01},
        MultiwfnCase{"HeSPDFGH", "he_spdfgh_virtual_fchk_multiwfn3.7.mwfn", 56, false, 1, 1, -1.04867517E+00}),
    [](const ::testing::TestParamInfo<MultiwfnCase>& info) { return std::string(info.param.name); });

// The He file: one Cartesian shell of each l up to h, 1 + 3 + 6 + 10 + 15 + 21 = 56 functions.
// Each x^l component, the first of every shell in this program's order, has unit norm.
TEST(MWFNRead, HeliumShellsUpToHInSystemOrder) {
  Wavefunction w;
  MWFN::Read(DataFile("he_spdfgh_virtual_fchk_multiwfn3.7.mwfn"), w);
  EXPECT_EQ(w.AngularType, 0);
  ASSERT_EQ(w.BasisSet.GetNumContractedGaussianShells(), 6);
  const Eigen::MatrixXd s = Overlap(w.BasisSet, 0);
  ASSERT_EQ(s.rows(), 56);
  int start = 0;
  // `start` runs through 0, 1, 4, 10, 20 and 35, the first function of each shell, as a Cartesian
  // shell has (l + 1)(l + 2) / 2 functions.
  for (int l = 0; l <= 5; ++l) {
    EXPECT_EQ(w.BasisSet.GetContractedGaussianShells()[l].GetL(), l);
    EXPECT_NEAR(s(start, start), 1.0, 1e-12) << "l " << l;
    start += (l + 1) * (l + 2) / 2;
  }
  // The first orbital is the s function with its 1.58772965E-02 admixtures of xx, yy, zz: in
  // this program's d order (xx, xy, xz, yy, yz, zz) those are rows 4, 7 and 9.
  EXPECT_NEAR(w.AlphaCoefficients(0, 0), 8.17125208E-01, 1e-12);
  // Were the rows left as xx, yy, zz, xy, xz, yz, the three equal values would sit in rows 4, 5
  // and 6, and this loop and the next would both fail. The tight tolerance also excludes any
  // rescaling.
  for (int row : {4, 7, 9}) EXPECT_NEAR(w.AlphaCoefficients(row, 0), 1.58772965E-02, 1e-12);
  for (int row : {5, 6, 8}) EXPECT_EQ(w.AlphaCoefficients(row, 0), 0.0);
}

// ---- Format errors ----

struct BadFileCase {
  // `name` ends up in the test's name. `message` is a plain pointer that owns nothing, so its text
  // has to outlive the table; BadFiles keeps it in a static vector.
  const char* name;
  std::function<std::string(std::string)> edit;  // applied to a good restricted file
  const char* message;                            // a regular expression
};

// The restricted water file with s, p, d and f shells: shell types "0 1 -2 -3 0 0", centers
// "1 1 1 1 2 3", degrees "2 2 2 1 3 3", Nprimshell 13, Nbasis 18.
std::string GoodFile() {
  // The numbers in the messages follow from this model: degrees 2 + 2 + 2 + 1 + 3 + 3 = 13
  // primitives and 1 + 3 + 5 + 7 + 1 + 1 = 18 functions. The text is read before the temporary
  // file is removed at the end of the scope.
  Wavefunction w = MakeWater(kBasisSPDF, 1, false);
  TempFile f;
  MWFN::Write(f.name, "Generated by Tarnu", w);
  return Slurp(f.name);
}

class MWFNBadFile : public ::testing::TestWithParam<BadFileCase> {};

// Reads an edited file in a child process, because the reader ends the program on a format error.
// The child must exit with code 1 and its output match the message.
TEST_P(MWFNBadFile, StopsWithItsMessage) {
  const BadFileCase& c = GetParam();
  TempFile f;
  f.Put(c.edit(GoodFile()));
  // GoogleTest matches the pattern against stderr only. The dup2 call sends stdout there too, so
  // the message is found on whichever stream it is printed; it acts in the child and leaves the
  // parent's output alone.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        Wavefunction w;
        MWFN::Read(f.name, w);
      },
      ::testing::ExitedWithCode(1), std::string("Error occurs: ") + c.message + " \\(in src/wfn/MWFN at line");
}

// The ".*" stands for the path, which differs from run to run because mkstemp picks the name.
const std::string kIn = "Incorrect MWFN format in \".*\"";

std::vector<BadFileCase> BadFiles() {
  // Returns an edit that is run later, after this function has returned. The inner lambda
  // therefore copies its two pointers; they stay valid because string literals live as long as the
  // program.
  auto line = [](const char* start, const char* with) {
    return [=](std::string t) { return ReplaceLine(t, start, with); };
  };
  // Values `first` to `last` (0-based) of line `row` (0-based) of the contraction coefficients
  // replaced by `with` (16 characters, the width of a written value).
  auto contraction_values = [](int row, int first, int last, const char* with) {
    return [=](std::string t) {
      // 26 is the length of the heading with its newline, so p stands on the first value.
      size_t p = t.find("$Contraction coefficients\n") + 26;
      for (int r = 0; r < row; ++r) p = t.find('\n', p) + 1;
      // Value k begins 16 * k characters into the line. Since the replacement is as wide as the
      // field, the positions of the later values hold during the loop.
      for (int k = first; k <= last; ++k) t.replace(p + 16 * k, 16, with);
      return t;
    };
  };
  static const std::string in = kIn;
  static std::vector<std::string> msgs;
  // The patterns are put together at run time, and a pointer into the temporary string would
  // dangle. The string is stored first and the pointer taken from the stored copy.
  auto m = [&](const std::string& s) {
    msgs.push_back(s);
    return msgs.back().c_str();
  };
  // Must come before the first call of `m`: when a vector grows it moves its strings, and the
  // characters of short ones move with them, which would invalidate pointers already handed out.
  // Keep the reserved number above the number of rows in the table.
  msgs.reserve(128);
  // Each row damages the good file in one respect and expects the message of the check that meets
  // it first, often with the word quoted. In "ShellTypesMixed" the 2 has already made the file
  // Cartesian, so the word named is the later -3.
  return {
      {"WfntypeFive", line("Wfntype=", "Wfntype= 5"), m(in + " at \"5\": An integer in \\[0, 4\\] is needed\\.")},
      {"WfntypeMinusOne", line("Wfntype=", "Wfntype= -1"), m(in + " at \"-1\": An integer in \\[0, 4\\] is needed\\.")},
      {"WfntypeNotInteger", line("Wfntype=", "Wfntype= 1.5"), m(in + " at \"1.5\": An integer in \\[0, 4\\] is needed\\.")},
      {"ChargeNotReal", line("Charge=", "Charge= none"), m(in + " at \"none\": A real number is needed\\.")},
      {"NaelecNotReal", line("Naelec=", "Naelec= x5"), m(in + " at \"x5\": A real number is needed\\.")},
      {"EtotMissing", line("E_tot=", ""), m(in + " at \"\": A real number is needed\\.")},
      {"VirialNotReal", line("VT_ratio=", "VT_ratio=abc"), m(in + " at \"VT_ratio=abc\": A real number is needed\\.")},
      {"NcenterZero", line("Ncenter=", "Ncenter= 0"), m(in + " at \"0\": A positive integer is needed\\.")},
      {"CenterSixWords", line("     1  O", "     1  O    8   8.0      0.0      0.0"),
       m(in + " at \"     1  O    8   8.0      0.0      0.0\": 7 words are needed\\.")},
      {"CenterBadCoordinate", line("     1  O", "1 O 8 8.0 0.0 zero 0.1"),
       m(in + " at \"1 O 8 8.0 0.0 zero 0.1\": 3 real numbers are expected\\.")},
      {"CenterBadCharge", line("     1  O", "1 O 8 eight 0.0 0.0 0.1"),
       m(in + " at \"1 O 8 eight 0.0 0.0 0.1\": 1 real number is expected\\.")},
      {"CenterChargeAboveTheNucleus", line("     1  O", "1 O 8 2147483648.0 0.0 0.0 0.1"),
       m(in + " at \"1 O 8 2147483648.0 0.0 0.0 0.1\": The nuclear charge must lie between 0 and the atomic "
                "number of O \\(8\\)\\.")},
      {"CenterChargeNegative", line("     1  O", "1 O 8 -1.0 0.0 0.0 0.1"),
       m(in + " at \"1 O 8 -1.0 0.0 0.0 0.1\": The nuclear charge must lie between 0 and the atomic number of O "
                "\\(8\\)\\.")},
      {"NbasisNotInteger", line("Nbasis=", "Nbasis= 2x"), m(in + " at \"2x\": A positive integer is needed\\.")},
      {"NprimshellNegative", line("Nprimshell=", "Nprimshell= -9"), m(in + " at \"-9\": A positive integer is needed\\.")},
      {"ShellTypeNotInteger", line("   0   1  -2", "   0   1  -2  -3   0   p"),
       m(in + " at \"p\": An integer is needed\\.")},
      {"ShellTypeMinusOne", line("   0   1  -2", "   0  -1  -2  -3   0   0"),
       m(in + " at \"-1\": Shell type -1 is undefined\\.")},
      {"ShellTypesMixed", line("   0   1  -2", "   0   1   2  -3   0   0"),
       m(in + " at \"-3\": Mixed spherical and Cartesian GTOs are not allowed\\.")},
      {"ShellTypesTooFew", line("   0   1  -2", "   0   1  -2  -3   0"),
       m(in + ": Inconsistent Nshell \\(6\\) and number of shell types \\(5\\)\\.")},
      {"ShellCenterZero", line("   1   1   1   1", "   1   1   1   1   2   0"),
       m(in + " at \"0\": A positive integer is needed\\.")},
      {"ShellCentersTooMany", line("   1   1   1   1", "   1   1   1   1   2   3   3"),
       m(in + ": Inconsistent Nshell \\(6\\) and number of shell centers \\(7\\)\\.")},
      {"DegreesTooFew", line("   2   2   2   1", "   2   2   2   1   3"),
       m(in + ": Inconsistent Nshell \\(6\\) and number of shell contraction degrees \\(5\\)\\.")},
      {"DegreeNotPositive", line("   2   2   2   1", "   2   2   2   0   3   3"),
       m(in + " at \"0\": A positive integer is needed\\.")},
      {"ExponentNotReal", [](std::string t) { return ReplaceAll(t, "5.00000000E+00", "5.0Q"); },
       m(in + " at \"5.0Q\": A real number is needed\\.")},
      {"ExponentsTooMany", line("$Contraction coefficients", "1.0\n$Contraction coefficients"),
       m(in + ": Inconsistent Nprimshell \\(13\\) and number of exponents \\(14\\)\\.")},
      {"CoefficientsCommentAfterNumbers",
       [](std::string t) {
         size_t p = t.find("$Contraction coefficients\n");
         // Starting 27 characters on, just inside the first line of values, the search finds the
         // end of that line and not the end of the heading.
         p = t.find('\n', p + 27);
         return t.insert(p, " # normalised");
       },
       m(in + " at \"#\": A real number is needed\\.")},
      {"CoefficientsCutByCommentLine",
       [](std::string t) {
         size_t p = t.find("$Contraction coefficients\n");
         p = t.find('\n', p + 27);
         // Unlike a "#" behind numbers, a line that begins with it ends the section. Only the five
         // values of the first line have been counted by then, which is the 5 in the message.
         return t.insert(p + 1, "   # the rest\n");
       },
       m(in + ": Inconsistent Nprimshell \\(13\\) and number of contraction coefficients \\(5\\)\\.")},
      {"TruncatedInTheShells", [](std::string t) { return Cut(t, "$Shell contraction degrees"); },
       m(in + ": Inconsistent Nshell \\(6\\) and number of shell contraction degrees \\(0\\)\\.")},
      {"TruncatedInTheHeader", [](std::string t) { return Cut(t, "Nbelec="); },
       m(in + " at \"\": A real number is needed\\.")},
      {"TruncatedInTheOrbitals", [](std::string t) { return Cut(t, "Index=        12"); },
       m(in + " at \"\": A real number is needed\\.")},
      // Cut after the last orbital's "$Coeff" line, and inside its coefficients: no empty line
      // closes the block.
      {"TruncatedAfterTheLastCoeffLine", [](std::string t) { return t.substr(0, t.rfind("$Coeff\n") + 7); },
       m(in + ": The file ends inside the coefficients of orbital 18\\.")},
      {"TruncatedInsideTheLastCoefficients",
       [](std::string t) { return t.substr(0, t.find('\n', t.rfind("$Coeff\n") + 7) + 1); },
       m(in + ": The file ends inside the coefficients of orbital 18\\.")},
      {"IndexNotANumber", line("Index=", "Index= first"), m(in + " at \"first\": The orbital index 1 is needed\\.")},
      {"IndexOutOfOrder", line("Index=", "Index= 7"), m(in + " at \"7\": The orbital index 1 is needed\\.")},
      {"TypeNotANumber", line("type=", "type= alpha"), m(in + " at \"alpha\": An orbital type of 0, 1 or 2 is needed\\.")},
      {"TypeThree", line("type=", "type= 3"), m(in + " at \"3\": An orbital type of 0, 1 or 2 is needed\\.")},
      {"OccupationNegative", line("Occ=", "Occ= -1.000000"),
       m(in + " at \"-1.000000\": An occupation between 0 and 2 is needed\\.")},
      {"OccupationHuge", line("Occ=", "Occ= 1e308"), m(in + " at \"1e308\": An occupation between 0 and 2 is needed\\.")},
      {"AtomicNumberNotANumber", line("     1  O", "1 O eight 8.0 0.0 0.0 0.1"),
       m(in + " at \"1 O eight 8.0 0.0 0.0 0.1\": The atomic number must be a non-negative integer\\.")},
      {"AtomicNumberOfAnotherElement", line("     1  O", "1 O 7 7.0 0.0 0.0 0.1"),
       m(in + " at \"1 O 7 7.0 0.0 0.0 0.1\": The atomic number must be that of O \\(8\\)\\.")},
      {"NbelecZeroBesideNaelecFive", line("Nbelec=", "Nbelec=       0.000000"),
       m(in + ": A closed-shell file \\(Wfntype 0\\) must have Naelec \\(5.000000\\) equal to Nbelec "
                "\\(0.000000\\)\\.")},
      {"CenterCoordinateHuge", line("     1  O", "1 O 8 8.0 0.0 0.0 1e308"),
       m(in + " at \"1 O 8 8.0 0.0 0.0 1e308\": The coordinates must be at most 1e\\+06 Angstrom in magnitude\\.")},
      {"ExponentDenormal", [](std::string t) { return ReplaceAll(t, "5.00000000E+00", "1e-320"); },
       m(in + " at \"1e-320\": An exponent between 1e-10 and 1e\\+12 is needed\\.")},
      {"OrbitalEnergyNotReal", line("Energy=", "Energy= low"), m(in + " at \"low\": A real number is needed\\.")},
      {"OrbitalOccupationNotReal", line("Occ=", "Occ= 2.0.0"), m(in + " at \"2.0.0\": A real number is needed\\.")},
      {"OrbitalCoefficientNotReal",
       [](std::string t) {
         size_t p = t.find("$Coeff\n");
         // "$Coeff" and its newline take 7 characters, and the 16 written here cover the first
         // value exactly. The word starts like a number that strtod would accept, so it shows that
         // the whole word has to be numeric.
         return t.replace(p + 7, 16, "  nan-nan-nan-nn");
       },
       m(in + " at \"nan-nan-nan-nn\": A real number is needed\\.")},
      {"OrbitalTooManyCoefficients",
       [](std::string t) {
         size_t p = t.find("$Coeff\n");
         // The first blank line after the heading closes orbital 1. The two values go in before
         // it, hence 18 + 2 = 20. The line number 39 is that of the orbital's "Index=" line, not
         // of the extra values.
         p = t.find("\n\n", p);
         return t.insert(p, "\n 1.0 2.0");
       },
       m(in + " at line 39: Orbital 1 holds 20 coefficients, but Nbasis is 18\\.")},
      // One coefficient line of orbital 2 deleted: the orbital would be read with zeros.
      {"OrbitalMissingACoefficientLine",
       [](std::string t) {
         size_t p = t.find("$Coeff\n", t.find("Index=         2\n")) + 7;
         return t.erase(p, t.find('\n', p) + 1 - p);
       },
       m(in + " at line 50: Orbital 2 holds 13 coefficients, but Nbasis is 18\\.")},
      {"EtotHuge", line("E_tot=", "E_tot=  1e308"),
       m(in + " at \"1e308\" \\(line 6\\): E_tot \\(Hartree\\) must be at most 1e\\+07 in magnitude\\.")},
      {"EtotMinusHuge", line("E_tot=", "E_tot= -1e308"),
       m(in + " at \"-1e308\" \\(line 6\\): E_tot \\(Hartree\\) must be at most 1e\\+07 in magnitude\\.")},
      {"VirialHuge", line("VT_ratio=", "VT_ratio= 1e300"),
       m(in + " at \"1e300\" \\(line 7\\): VT_ratio must be at most 1000 in magnitude\\.")},
      {"OrbitalEnergyHuge", line("Energy=", "Energy= -1e14"),
       m(in + " at \"-1e14\" \\(line 41\\): An orbital energy \\(Hartree\\) must be at most 1e\\+13 in "
                "magnitude\\.")},
      {"OrbitalCoefficientHuge",
       [](std::string t) {
         size_t p = t.find("$Coeff\n");
         // Just beyond the limit of 1e+08 and negative, so the check has to use the magnitude.
         return t.replace(p + 7, 16, "          -1.1e8");
       },
       m(in + " at \"-1.1e8\" \\(line 45\\): An orbital coefficient must be at most 1e\\+08 in magnitude\\.")},
      {"ContractionHuge",
       [](std::string t) {
         size_t p = t.find("$Contraction coefficients\n");
         return t.replace(p + 26, 16, " 1.00000000E+300");
       },
       m(in + " at \"1.00000000E\\+300\" \\(line 33\\): A contraction coefficient of a normalised primitive "
                "must be at most 1e\\+08 in magnitude\\.")},
      // The f shell of O has one primitive, the seventh: the second value of the second line.
      {"ContractionShellAllZero",
       [](std::string t) {
         size_t p = t.find("$Contraction coefficients\n");
         // Moves to the second line of values. The s, p and d shells take the first six
         // primitives, five on the first line and one here, so a single zero in the next place
         // empties the whole f shell.
         p = t.find('\n', p + 26) + 1;
         return t.replace(p + 16, 16, " 0.00000000E+00");
       },
       m(in + " at line 34: The contraction coefficients of shell 4 are all zero\\.")},
      {"NbasisNotTheBasis", line("Nbasis=", "Nbasis= 17"),
       m(in + ": Inconsistent Nbasis \\(17\\) and number of basis functions of the shells \\(18\\)\\.")},
      {"ShellBeyondTheCenters", line("   1   1   1   1", "   1   1   1   1   2   4"),
       m(in + ": Shell 6 is on center 4, but there are 3 centers\\.")},
      {"ShellsNotCenterByCenter", line("   1   1   1   1", "   1   1   1   2   1   3"),
       m(in + ": The shells must be listed center by center from center 1 on, but shell 5 is on center 1\\.")},
      {"CenterWithoutShells", line("   1   1   1   1", "   1   1   1   1   2   2"),
       m(in + ": Centers 3 to 3 carry no shell\\.")},
      {"DegreesDoNotAddUp", line("   2   2   2   1", "   2   2   2   1   3   2"),
       m(in + ": Inconsistent Nprimshell \\(13\\) and sum of shell contraction degrees \\(12\\)\\.")},
      {"ElementWithTwoBases",
       [](std::string t) { return t.replace(t.rfind("3.42525091E+00"), 14, "3.52525091E+00"); },
       m(in + ": Center 3 \\(H\\) does not carry the same shells as the first H center; atoms of one "
                "element must share their basis set\\.")},
      {"ElectronsBeyondTheOrbitals", line("Naelec=", "Naelec= 31.0"),
       m(in + ": Naelec \\(31\\) and Nbelec \\(5\\) must lie between 0 and Nbasis \\(18\\)\\.")},
      // Contraction coefficients whose products vanish (subnormal numbers): the f shell of O
      // (the second value of the second line) and the first H shell (its last three values).
      {"ContractionSubnormal", contraction_values(1, 1, 1, "          5e-324"),
       m(in + " at line 34: The contraction coefficients of shell 4 give the norm 0, which is not a "
                "finite positive number\\.")},
      {"ContractionSubnormalThreeTimes", contraction_values(1, 2, 4, "          1e-320"),
       m(in + " at line 34: The contraction coefficients of shell 5 give the norm 0, which is not a "
                "finite positive number\\.")},
      // Electron counts that are no whole numbers or not the electrons of the occupations.
      {"NaelecNotInteger", line("Naelec=", "Naelec= 5.5"),
       m(in + " at \"5.5\" \\(line 4\\): Naelec must be an integer\\.")},
      {"NbelecNotInteger", line("Nbelec=", "Nbelec= 4.99"),
       m(in + " at \"4.99\" \\(line 5\\): Nbelec must be an integer\\.")},
      {"CountsBelowTheOccupations",
       [](std::string t) { return ReplaceLine(ReplaceLine(t, "Naelec=", "Naelec= 4"), "Nbelec=", "Nbelec= 4"); },
       m(in + ": The occupations hold 5 alpha and 5 beta electrons, but Naelec is 4 and Nbelec is 4\\.")},
      {"RestrictedOpenShellCountsNotTheOccupations",
       [](std::string t) { return ReplaceLine(ReplaceLine(t, "Wfntype=", "Wfntype= 2"), "Nbelec=", "Nbelec= 4"); },
       m(in + ": The occupations hold 5 alpha and 5 beta electrons, but Naelec is 5.000000 and Nbelec is "
                "4\\.")},
      {"FractionalOccupationsShortOfTheCounts", line("Occ=", "Occ= 1.5"),
       m(in + ": The occupations add up to 9.500000 electrons, but Naelec and Nbelec to 10\\.")},
  };
}

// ValuesIn copies the rows, so the returned vector may go away; the message pointers in them still
// refer to the static strings.
INSTANTIATE_TEST_SUITE_P(Messages, MWFNBadFile, ::testing::ValuesIn(BadFiles()),
                         [](const ::testing::TestParamInfo<BadFileCase>& info) {
                           return std::string(info.param.name);
                         });

// Two ways of having nothing to read, a path that does not exist and a directory, must end in the
// same message naming the path.
TEST(MWFNRead, MissingFileStops) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        Wavefunction w;
        MWFN::Read("/nonexistent/dir/water.mwfn", w);
      },
      ::testing::ExitedWithCode(1), "Cannot open MWFN file \"/nonexistent/dir/water.mwfn\"\\.");
  // A directory opens as a stream but holds no text.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        Wavefunction w;
        MWFN::Read(::testing::TempDir(), w);
      },
      ::testing::ExitedWithCode(1), "Cannot open MWFN file \"" + ::testing::TempDir() + "\"\\.");
}

}  // namespace
}  // namespace vexalo
