// Pseudopotentials: parsing, the library, the weighted Bessel function, and the integrals and
// their derivatives against libecpint, the closed one-centre formula and finite differences.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "basis/ExpWeighted1stBesselFunction.h"
#include "basis/GTOPairData.h"
#include "basis/GTOPseudoPotentailIntegral.h"
#include "basis/PseudoPotential.h"
#include "basis/PseudoPotentialData.h"
#include "basis/tests/EcpBruteForce.h"
#include "basis/tests/PseudoPotentialReference.h"
#include "basis/tests/TestSupport.h"

namespace vexalo {
namespace {

using namespace testing_support;

// The header gives the title, the highest angular momentum and the number of core electrons. Each
// block is a label, a term count and then lines of power of r, exponent and coefficient. The
// highest-l block comes first and the projected ones follow from s upwards, so a header of 3 needs
// four blocks.
const char* RhText =
    "Rh-ECP 3 28\n"
    "f potential\n  1\n2 2.0 -3.0\n"
    "s-f potential\n  2\n2 10.42 158.7\n2 3.0 1.5\n"
    "p-f potential\n  1\n2 7.0 60.0\n"
    "d-f potential\n  1\n1 5.0 25.0\n";

TEST(PseudoPotential, ParsesBlocksInOrder) {
  PseudoPotential p(RhText, Vec3D(1, 2, 3), 4);
  EXPECT_EQ(p.GetTitle(), "Rh-ECP");
  EXPECT_EQ(p.GetMaxL(), 3);
  EXPECT_EQ(p.GetNumCoreElectrons(), 28);
  EXPECT_EQ(p.GetMaxLOp().l, 3);
  ASSERT_EQ(p.GetProjectedOps().size(), 3u);
  for (int l = 0; l < 3; ++l) EXPECT_EQ(p.GetProjectedOps()[l].l, l);
  EXPECT_EQ(p.GetProjectedOps()[0].contractionDegree, 2);
  EXPECT_EQ(p.GetProjectedOps()[2].powers[0], 1);
  EXPECT_EQ(p.GetCenterIdx(), 4);
  // At r = 2 the only term of the first block, "2 2.0 -3.0", gives -3 * 2^2 * exp(-2 * 2^2) = -12
  // exp(-8). This pins the order power, exponent, coefficient, since swapping any two columns
  // would give another number.
  const double r[2] = {2.0, 2.0};
  double out[2];
  p.CalcOp(2, r, p.GetMaxLOp(), out);
  EXPECT_NEAR(out[1], -3.0 * 4.0 * std::exp(-8.0), 1e-16);
  // The label "f" stands on a block whose header says l = 1. The value is still that of the first
  // block, 3 * 4 * exp(-4), so position and not label text decides which operator is the highest
  // one.
  PseudoPotential one("X 1 2\nf\n1\n2 1.0 3.0\ns\n1\n0 1.0 1.0\n", Vec3D(), 0);
  one.CalcOp(2, r, one.GetMaxLOp(), out);
  EXPECT_NEAR(out[0], 3.0 * 4.0 * std::exp(-4.0), 1e-15);
  // A header of 0 leaves just the local block, so the projected list is empty and a caller must
  // not index it without asking for its size.
  PseudoPotential local("Y 0 0\nlocal\n1\n2 1.0 1.0\n", Vec3D(), 0);
  EXPECT_TRUE(local.GetProjectedOps().empty());
  // The dump names the highest operator by its l alone, U3, and each projected one as its
  // difference from it, U0-U3 up to U2-U3.
  const std::string dump = p.ToStr(1);
  EXPECT_EQ(dump.substr(0, dump.find('\n')), " Rh-ECP     3    28");
  EXPECT_NE(dump.find(" Operator      U3\n"), std::string::npos);
  EXPECT_NE(dump.find(" Operator |lm>(U0-U3)<lm|\n"), std::string::npos);
  EXPECT_NE(dump.find(" Operator |lm>(U2-U3)<lm|\n"), std::string::npos);
}

TEST(PseudoPotential, MalformedTextStops) {
  // Each text breaks one rule of the format. A header of 1 promises two blocks, so a text ending
  // after the first reads an empty term count. The "2.5" text also lacks its second term line, yet
  // the message concerns the power, so a bad line is reported before a missing one. The "-1" case
  // puts the fault on the second term, showing that the check is not limited to the first.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"Rh-ECP 3\n", "It should be like \"Rh-ECP 3 28\""},
      {"Rh-ECP -1 28\n", "non-negative integers but not \"-1\" and \"28\""},
      {"Rh-ECP 0 28\nf\n0\n", "contraction degree \"0\" is invalid"},
      {"Rh-ECP 0 28\nf\n1\n2 1.0\n", "It should be 1 lines of arguments"},
      {"Rh-ECP 0 28\nf\n2\n2.5 1.0 1.0\n", "Pseudopotential format at \"2.5 1.0 1.0\" is incorrect"},
      {"Rh-ECP 1 28\nf\n1\n2 1.0 1.0\n", "contraction degree \"\" is invalid"},
      {"Rh-ECP 0 28\nf\n2\n2 1.0 1.0\n-1 2.0 1.0\n",
       "power of r should be a non-negative integer but not \"-1\" at \"-1 2.0 1.0\""},
  };
  for (const Case& c : cases) EXPECT_FATAL(PseudoPotential(c.text, Vec3D(), 0), c.message) << c.text;
}

// A term that overflows on the radial quadrature (r^n beyond the largest double) stops the
// integral set-up instead of carrying inf and NaN into every matrix element of the atom.
TEST(GTOPseudoPotentailIntegral, OverflowingTermStops) {
  // The power 999999999 is a valid integer, so parsing accepts it and the failure appears when the
  // integral engine tabulates the term. The centre index 0 is reported as atom 1, as the message
  // counts atoms from one.
  const std::vector<PseudoPotential> huge = {
      PseudoPotential("X-ECP 0 2\nlocal\n1\n999999999 1.0 1.0\n", Vec3D(), 0)};
  EXPECT_FATAL(GTOPseudoPotentailIntegral(1, 1, huge),
               "The pseudopotential \"X-ECP\" of atom 1 is not a finite number at");
}

TEST(PseudoPotentialData, SectionsAtomsAndLibrary) {
  const std::vector<std::string> symbols = {"Rh", "H", "Rh"};
  const std::vector<Vec3D> coords = {Vec3D(0, 0, 0), Vec3D(0, 0, 1), Vec3D(0, 0, 2)};
  // The section for He has a body that would fail to parse, but no atom in the list is He, so it
  // has to be skipped up to "****". The key "RH" also has to match the symbol "Rh" regardless of
  // case.
  std::vector<std::string> lines = {"He 0", "this body is never parsed", "****", "RH 0"};
  for (const std::string& l : Lines(RhText)) lines.push_back(l);
  lines.push_back("****");
  PseudoPotentialData d;
  d.Build(symbols, coords, lines);
  // Hydrogen has no section and gets no potential, while the two Rh atoms get one each. The centre
  // index is therefore the position in the atom list: the second potential belongs to atom 2, not
  // 1. The core electrons are summed per atom, 2 * 28 = 56.
  ASSERT_EQ(d.GetPseudoPotentials().size(), 2u);
  EXPECT_EQ(d.GetPseudoPotentials()[1].GetCenterIdx(), 2);
  EXPECT_EQ(d.GetPseudoPotentials()[1].GetCenter().z, 2.0);
  EXPECT_EQ(d.GetTotalNumCoreElectrons(), 56);
  EXPECT_EQ(d.GetMaxL(), 3);
  PseudoPotentialData empty;
  empty.Build(symbols, coords, {});
  EXPECT_TRUE(empty.GetPseudoPotentials().empty());
  // With no potentials the maximum l is -1, which keeps this case apart from a local-only
  // potential, whose maximum l is 0.
  EXPECT_EQ(empty.GetMaxL(), -1);
  // The shipped library: def2 potentials for iodine, LANL2DZ for sodium.
  PseudoPotentialData lib;
  // A single input line is taken as the name of a library file instead of inline sections. The
  // coordinate list is longer than the symbol list here, and just the first two entries have an
  // atom to go with.
  lib.Build({"H", "I"}, coords, {LibraryDir() + "pseudopotential/def2-ecp"});
  ASSERT_EQ(lib.GetPseudoPotentials().size(), 1u);
  EXPECT_EQ(lib.GetTotalNumCoreElectrons(), 28);
  PseudoPotentialData lanl;
  lanl.Build({"Na", "Pu"}, coords, {LibraryDir() + "pseudopotential/lanl2dz"});
  EXPECT_EQ(lanl.GetTotalNumCoreElectrons(), 10 + 78);
  // The name is tried in lower case in the library directory and also exactly as typed, so the
  // message has to show both forms.
  EXPECT_FATAL(lib.Build({"I"}, coords, {"No-Such-ECP"}),
               "Cannot open pseudopotential file \"[^\"]*pseudopotential/no-such-ecp\" or \"No-Such-ECP\"");
  // A directory is refused, not read as an empty library that silently gives no pseudopotential.
  EXPECT_FATAL(lib.Build({"I"}, coords, {::testing::TempDir()}),
               "Cannot open pseudopotential file \"[^\"]*\" or \"" + ::testing::TempDir() + "\"");
}

// Every section of every shipped pseudopotential file parses.
TEST(PseudoPotentialData, EveryShippedSectionParses) {
  for (const char* file : {"def2-ecp", "lanl2dz", "def2-svp", "def2-tzvpp", "def2-qzvppd"}) {
    std::ifstream in(LibraryDir() + "pseudopotential/" + file);
    ASSERT_TRUE(in.is_open()) << file;
    // Starting with "****" makes the first line of the file count as following a separator, so a
    // section at the very top is found too.
    std::string line, previous = "****";
    std::vector<std::string> symbols;
    while (std::getline(in, line)) {
      std::istringstream w(line);
      std::string s, n, extra;
      // A section header is a line of exactly two words directly after a separator. Trying to read
      // a third word rejects longer lines, such as comments, that could otherwise be taken for an
      // element.
      if (previous == "****" && (w >> s >> n) && !(w >> extra)) symbols.push_back(s);
      previous = line;
    }
    std::vector<Vec3D> coords(symbols.size());
    PseudoPotentialData d;
    d.Build(symbols, coords, {LibraryDir() + "pseudopotential/" + file});
    EXPECT_EQ(d.GetPseudoPotentials().size(), symbols.size()) << file;
    // Without this floor, a scan that found no header would compare zero potentials with zero
    // symbols and pass without having parsed anything.
    EXPECT_GE(symbols.size(), 36u);
  }
}

TEST(ExpWeighted1stBesselFunction, ClosedFormsAndBranches) {
  EXPECT_EQ(ExpWeighted1stBesselFunction::Calc(0.0, 0), 1.0);
  for (int n = 1; n <= 16; ++n) EXPECT_EQ(ExpWeighted1stBesselFunction::Calc(0.0, n), 0.0);
  // E_0(x) = (1 - exp(-2x)) / (2x); E_1(x) = exp(-x) (x cosh x - sinh x) / x^2.
  for (double x : {0.005, 0.01, 0.3333, 1.0, 4.567, 12.0, 19.999, 20.0, 20.5, 35.0, 300.0}) {
    // Writing 1 - exp(-2x) as -expm1(-2x) keeps the reference accurate at small x, where the plain
    // subtraction of two nearly equal numbers would lose digits.
    EXPECT_NEAR(ExpWeighted1stBesselFunction::Calc(x, 0), -std::expm1(-2 * x) / (2 * x), 1e-13) << x;
    // The factor exp(-x) is multiplied into cosh and sinh beforehand, so nothing overflows at x =
    // 300. The two halves nearly cancel for small x and the rounding error is then divided by x^2,
    // a factor of 40000 at x = 0.005, which is why this form serves as reference only above 0.1.
    const double e1 = (x * (1 + std::exp(-2 * x)) / 2 - (1 - std::exp(-2 * x)) / 2) / (x * x);
    if (x > 0.1) {
      EXPECT_NEAR(ExpWeighted1stBesselFunction::Calc(x, 1), e1, 1e-13) << x;
    }
  }
  // The series agrees with the tables where both apply, also for high orders at large x.
  for (int n = 0; n <= 15; ++n)
    for (double x : {0.02, 0.77, 3.1, 9.9, 15.0, 19.996}) {
      const double t = ExpWeighted1stBesselFunction::Calc(x, n);
      EXPECT_NEAR(t, ExpWeighted1stBesselFunction::AccurateCalc(x, n), 1e-14 * t + 1e-300) << x << " " << n;
    }
  // Extended-precision values (mpmath): E_15(15), E_14(15), E_15(9.9), E_17(15), E_3(0.004).
  EXPECT_NEAR(ExpWeighted1stBesselFunction::Calc(15.0, 15), 1.6110139659351772550659e-05, 1e-19);
  EXPECT_NEAR(ExpWeighted1stBesselFunction::Calc(15.0, 14), 3.9558376065217763158096e-05, 1e-19);
  EXPECT_NEAR(ExpWeighted1stBesselFunction::Calc(9.9, 15), 9.3771272381007864844272e-07, 1e-21);
  EXPECT_NEAR(ExpWeighted1stBesselFunction::Calc(15.0, 17), 2.3291473003920861331771e-06, 1e-20);
  // For small x the leading term dominates: x^3 / (3 * 5 * 7) = 6.4e-8 / 105 = 6.095e-10, and
  // times exp(-0.004) it gives 6.071e-10. The tolerances in this group shrink with the values,
  // because one absolute bound would let the small ones pass unchecked.
  EXPECT_NEAR(ExpWeighted1stBesselFunction::Calc(0.004, 3), 6.0709112361737044530686e-10, 1e-24);
  // Orders above the tables beyond x = 20, against the all-positive series in long double.
  for (int n = 16; n <= 24; n += 2)
    for (double x : {20.002, 20.5, 27.3, 41.0, 66.6}) {
      // The series is x^n times a sum whose first term is 1 / (2n+1)!!, with df building that
      // double factorial. Term k follows from term k-1 by the factor (x^2 / 2) / (k (2n + 2k +
      // 1)); for n = 16 the first divisor is 1 * 35. All terms are positive, so nothing cancels.
      long double df = 1.0L;
      for (int i = 3; i <= 2 * n + 1; i += 2) df *= i;
      long double term = 1.0L / df, sum = term;
      // The terms grow until k (2n + 2k + 1) passes x^2 / 2. For n = 16 and x = 66.6 that is near
      // k = 26, so 5000 steps run far past convergence.
      for (int k = 1; k < 5000; ++k) {
        term *= static_cast<long double>(x) * x / 2 / (k * (2.0L * n + 2 * k + 1));
        sum += term;
      }
      const double ref = static_cast<double>(std::exp(-static_cast<long double>(x)) *
                                             std::pow(static_cast<long double>(x), n) * sum);
      EXPECT_NEAR(ExpWeighted1stBesselFunction::Calc(x, n), ref, 1e-14 * ref) << x << " " << n;
    }
  // At x = 900 a bare exp(x) is beyond the range of a double, so the weighted function must be
  // formed without it. The limit is 1 / (2x) = 5.56e-4, and the next term lowers it by a fraction
  // of about n(n+1) / (2x) = 342 / 1800 = 0.19, or about 1e-4. That is the reason for the wide
  // tolerance of 2e-4.
  const double big = ExpWeighted1stBesselFunction::Calc(900.0, 18);
  EXPECT_TRUE(std::isfinite(big));
  EXPECT_NEAR(big, 1.0 / 1800.0, 2e-4);
}

// The iodine potential of def2 at (0, 0, 1.609 Angstrom).
PseudoPotential IodinePotential(Vec3D shift = Vec3D()) {
  std::ifstream in(LibraryDir() + "pseudopotential/def2-ecp");
  std::string line, body;
  bool inside = false;
  while (std::getline(in, line)) {
    // The trailing blank keeps symbols such as "In" from matching. The header line itself is
    // dropped because the constructor expects its text to begin with the title line, and reading
    // stops at the next separator.
    if (line.rfind("I ", 0) == 0) {
      inside = true;
      continue;
    }
    if (inside && line == "****") break;
    if (inside) body += line + "\n";
  }
  return PseudoPotential(body, Vec3D(shift.x, shift.y, 1.609 * 1.88972612546 + shift.z), 1);
}

// A contracted shell in plain form: centre, angular momentum, exponents and coefficients. The last
// two run in parallel and must have the same length, since they are walked with one index.
struct Shell {
  Vec3D c;
  int l;
  std::vector<double> e, k;
};

// The shells of the reference computation, unnormalised (factors 1, coefficients as given).
const double Iz = 1.609 * 1.88972612546;
// The tests and the names of the reference tables, such as Ref_pair_3_4, address these by
// position, so new shells belong at the end. Entries 0, 1, 3 and 8 sit on the iodine potential; 2
// and 4 are at the origin and 5, 6 and 7 lie off the axis. The highest l is 4, which an engine
// used with all of them must be built for.
const Shell Shells[] = {
    {Vec3D(0, 0, Iz), 0, {1.3}, {1.0}},
    {Vec3D(0, 0, Iz), 0, {0.4}, {1.0}},
    {Vec3D(0, 0, 0), 0, {0.9}, {1.0}},
    {Vec3D(0, 0, Iz), 1, {0.8, 0.25}, {0.6, 0.5}},
    {Vec3D(0, 0, 0), 2, {1.1}, {1.0}},
    {Vec3D(0.3, -0.4, 0.2), 3, {0.7}, {1.0}},
    {Vec3D(0.5, 0.2, 2.5), 4, {0.9, 0.3}, {0.4, 0.7}},
    {Vec3D(-0.2, 0.6, 3.9), 4, {0.6}, {1.0}},
    {Vec3D(0, 0, Iz), 2, {0.5}, {1.0}},
};

// The block holds one contracted function per component, with a factor of 1 for each of the
// (l+1)(l+2)/2 Cartesian components, 10 for f. That keeps the values equal to the bare polynomial
// times the contracted exponentials, which is what the references use.
ContractedGaussianBasisBlock RawBlock(const Shell& s, Vec3D shift = Vec3D()) {
  return ContractedGaussianBasisBlock(Vec3D(s.c.x + shift.x, s.c.y + shift.y, s.c.z + shift.z),
                                      s.l, static_cast<int>(s.e.size()), 1, s.e, s.k,
                                      std::vector<double>((s.l + 1) * (s.l + 2) / 2, 1.0), 0);
}

// <row shell| V |column shell>, in the row shell's components first.
std::vector<double> EngineBlock(const GTOPseudoPotentailIntegral& engine,
                                const ContractedGaussianBasisBlock& x,
                                const ContractedGaussianBasisBlock& y) {
  // The engine fills one entry per potential, so arrays of length one restrict this helper to
  // engines built with a single potential. EngineBlockN takes the number as an argument.
  GTOPseudoPotentailIntegral::OneGTOPPArgs ax[1], ay[1];
  engine.CalcOneGTOPPArgs(x, ax);
  engine.CalcOneGTOPPArgs(y, ay);
  GTOPairData pair(x, y);
  // The pair takes the shell of higher l as its A, and the output runs over A first. When x has
  // the lower l the result is transposed: for x = p and y = d it arrives as 6 rows of 3 and leaves
  // as 3 rows of 6. With equal l the order stays as given.
  const bool swapped = x.GetL() < y.GetL();
  GTOPseudoPotentailIntegral::TwoGTOPPArgs two(ax, ay, &pair);
  std::vector<double> out(pair.numCRTPair);
  engine.Calc(two, out.data());
  if (!swapped) return out;
  std::vector<double> t(out.size());
  for (int a = 0; a < pair.numCRTShellA; ++a)
    for (int b = 0; b < pair.numCRTShellB; ++b) t[b * pair.numCRTShellA + a] = out[a * pair.numCRTShellB + b];
  return t;
}

// libecpint 1.0.7 reproduces these pairs to better than 1e-10; for the pairs with f and higher
// shells off the potential's centre its own radial quadrature is only good to about 1e-5
// relative (the direct quadrature below confirms this program's values to 1e-10 there), and for
// g shells with the p projector it differs outright, so those pairs are checked against the
// direct quadrature only.
TEST(GTOPseudoPotentailIntegral, AgainstLibecpint) {
  const std::vector<PseudoPotential> pps = {IodinePotential()};
  GTOPseudoPotentailIntegral engine(4, 1, pps);
  using namespace ecp_reference;
  struct Case {
    int a, b;
    const double* ref;
    double tol;  // relative to the largest value of the block (at least 1)
  } cases[] = {{0, 1, Ref_pair_0_1, 1e-10}, {0, 2, Ref_pair_0_2, 1e-10},
               {1, 2, Ref_pair_1_2, 1e-10}, {3, 2, Ref_pair_3_2, 1e-10},
               {3, 4, Ref_pair_3_4, 1e-10}, {8, 3, Ref_pair_8_3, 1e-10},
               {2, 2, Ref_pair_2_2, 1e-5},  {4, 5, Ref_pair_4_5, 2e-5},
               {5, 6, Ref_pair_5_6, 2e-5}};
  for (const Case& c : cases) {
    const std::vector<double> v = EngineBlock(engine, RawBlock(Shells[c.a]), RawBlock(Shells[c.b]));
    double scale = 0.0;
    for (size_t i = 0; i < v.size(); ++i) scale = std::max(scale, std::abs(c.ref[i]));
    double worst = 0.0;
    for (size_t i = 0; i < v.size(); ++i) worst = std::max(worst, std::abs(v[i] - c.ref[i]));
    // The tight cases have an absolute floor: a block whose largest value is below 1 is judged as
    // if it were 1. The loose ones are purely relative, so a small block cannot pass by its size
    // alone.
    const double bound = c.tol < 1e-9 ? c.tol * std::max(scale, 1.0) : c.tol * scale;
    EXPECT_LT(worst, bound) << c.a << " " << c.b << " scale " << scale;
  }
}

TEST(GTOPseudoPotentailIntegral, OneCentreClosedForm) {
  // Two s primitives on the potential's atom: 4 pi sum_terms d int r^n exp(-(a+b+z) r^2) dr
  // over the local and the s operator.
  const std::vector<PseudoPotential> pps = {IodinePotential()};
  GTOPseudoPotentailIntegral engine(0, 1, pps);
  const double a = 1.3, b = 0.4;
  const std::vector<double> v = EngineBlock(engine, RawBlock(Shells[0]), RawBlock(Shells[1]));
  double sum = 0.0;
  // Functions of s type on the potential's own atom overlap with no p or d projector, so the local
  // operator and the first projected one are the whole integral.
  for (const PseudoPotential::Operator* op : {&pps[0].GetMaxLOp(), &pps[0].GetProjectedOps()[0]})
    for (int t = 0; t < op->contractionDegree; ++t) {
      const double p = a + b + op->exponents[t];
      const int n = op->powers[t];
      // This is the Gaussian moment, Gamma((n+1)/2) / (2 p^((n+1)/2)); for n = 2 it is sqrt(pi) /
      // (4 p^1.5). No further r^2 is added for the volume element, as the stored power already
      // includes it.
      sum += op->coefficients[t] * std::tgamma((n + 1) / 2.0) / (2 * std::pow(p, (n + 1) / 2.0));
    }
  EXPECT_NEAR(v[0], 4 * M_PI * sum, 1e-12 * std::abs(v[0]));
}

TEST(GTOPseudoPotentailIntegral, OrderOfArgumentsDoesNotMatter) {
  const std::vector<PseudoPotential> pps = {IodinePotential()};
  GTOPseudoPotentailIntegral engine(3, 1, pps);
  const ContractedGaussianBasisBlock p = RawBlock(Shells[3]), f = RawBlock(Shells[5]);
  GTOPseudoPotentailIntegral::OneGTOPPArgs ap[1], af[1];
  engine.CalcOneGTOPPArgs(p, ap);
  engine.CalcOneGTOPPArgs(f, af);
  GTOPairData pair(f, p);
  std::vector<double> x(30), y(30);
  // The pair alone fixes the layout, f first and then p, giving 10 * 3 values. Both argument
  // orders must therefore give the same array, and the comparison is exact because the same
  // operations should run either way.
  engine.Calc(GTOPseudoPotentailIntegral::TwoGTOPPArgs(af, ap, &pair), x.data());
  engine.Calc(GTOPseudoPotentailIntegral::TwoGTOPPArgs(ap, af, &pair), y.data());
  EXPECT_EQ(x, y);
}

TEST(GTOPseudoPotentailIntegral, FirstDerivativesAgainstLibecpintAndFiniteDifferences) {
  const std::vector<PseudoPotential> pps = {IodinePotential()};
  GTOPseudoPotentailIntegral engine(4, 2, pps);
  // Fills val with the integrals and dval with six blocks of the same size: x, y, z for the pair's
  // A, then x, y, z for its B. A and B are the pair's, so they are exchanged against x and y when
  // y has the higher l. The pair is returned for its dimensions.
  auto derivs = [&](const ContractedGaussianBasisBlock& x, const ContractedGaussianBasisBlock& y,
                    std::vector<double>& val, std::vector<double>& dval) {
    GTOPseudoPotentailIntegral::D1OneGTOPPArgs dx, dy;
    engine.CalcD1OneGTOPPArgs(x, dx);
    engine.CalcD1OneGTOPPArgs(y, dy);
    GTOPairData pair(x, y);
    val.assign(pair.numFuncPairs * pair.numCRTPair, 0.0);
    dval.assign(6 * val.size(), 0.0);
    engine.CalcFirstDeriv(GTOPseudoPotentailIntegral::D1TwoGTOPPArgs(&dx, &dy, &pair), 0,
                          val.data(), dval.data());
    return pair;
  };
  // (f | p on I): A = f, B = p.
  const ContractedGaussianBasisBlock f = RawBlock(Shells[5]), p = RawBlock(Shells[3]);
  std::vector<double> val, dval;
  derivs(f, p, val, dval);
  const std::vector<double> plain = EngineBlock(engine, f, p);
  for (int i = 0; i < 30; ++i) ASSERT_NEAR(val[i], plain[i], 1e-14 * std::abs(plain[i]) + 1e-16);
  // libecpint lists (p | f); its B derivatives are those of the f shell, our A derivatives.
  using namespace ecp_reference;
  // The reference runs over p first, so its element is b * 10 + a, while the engine's f-first
  // layout puts the same element at a * 3 + b.
  const double* refB[3] = {Ref_deriv_3, Ref_deriv_4, Ref_deriv_5};
  for (int d = 0; d < 3; ++d)
    for (int a = 0; a < 10; ++a)
      for (int b = 0; b < 3; ++b)
        EXPECT_NEAR(dval[d * 30 + a * 3 + b], refB[d][b * 10 + a], 1e-10) << d << " " << a << " " << b;
  // Finite differences for every pair kind, both centres, and the sum rule with the potential.
  const double h = 1e-4;
  for (auto [ia, ib] : std::vector<std::pair<int, int>>{{2, 2}, {4, 5}, {6, 3}, {5, 5}}) {
    // The fixed offset on the second block separates the centres, so that the pairs {2, 2} and {5,
    // 5} do not collapse to one centre, and it also moves shell 3 off the potential's atom.
    const ContractedGaussianBasisBlock A = RawBlock(Shells[ia]), B = RawBlock(Shells[ib], Vec3D(0.1, 0.2, -0.3));
    GTOPairData pair = derivs(A, B, val, dval);
    const bool swapped = A.GetL() < B.GetL();
    const int n = static_cast<int>(val.size());
    for (int centre = 0; centre < 2; ++centre)
      for (int d = 0; d < 3; ++d) {
        Vec3D s;
        (d == 0 ? s.x : d == 1 ? s.y : s.z) = h;
        Vec3D m(-s.x, -s.y, -s.z);
        // Move the block that is A (or B) of the pair.
        const bool moveFirst = (centre == 0) != swapped;
        // Gives the integrals with one block displaced, the second one keeping its fixed offset
        // underneath. For the pair {4, 5} the f shell is A though it is passed second, so centre 0
        // has to move the second block: moveFirst is (true != true) = false. Moving a shell leaves
        // its l alone, so the layout matches that of dval.
        auto shifted = [&](Vec3D by) {
          GTOPairData pr = moveFirst ? GTOPairData(RawBlock(Shells[ia], by), B)
                                     : GTOPairData(A, RawBlock(Shells[ib], Vec3D(0.1 + by.x, 0.2 + by.y, -0.3 + by.z)));
          std::vector<double> v2, d2;
          derivs(moveFirst ? RawBlock(Shells[ia], by) : A,
                 moveFirst ? B : RawBlock(Shells[ib], Vec3D(0.1 + by.x, 0.2 + by.y, -0.3 + by.z)), v2, d2);
          return v2;
        };
        const std::vector<double> vp = shifted(s), vm = shifted(m);
        for (int i = 0; i < n; ++i)
          ASSERT_NEAR(dval[(3 * centre + d) * n + i], (vp[i] - vm[i]) / (2 * h),
                      1e-7 * std::max(1.0, std::abs(val[i])))
              << ia << " " << ib << " centre " << centre << " d " << d << " i " << i;
      }
    (void)pair;
  }
}

}  // namespace
}  // namespace vexalo

namespace vexalo {
namespace {

// Cartesian primitive-contracted shell values (unnormalised), as RawBlock defines them.
std::function<void(double, double, double, double*)> ShellValues(const Shell& s, Vec3D shift = Vec3D()) {
  // The shell and shift are captured by copy, so the returned function does not depend on the
  // caller's objects. Components run with lx falling and then ly falling, for d: xx, xy, xz, yy,
  // yz, zz. This must stay the engine's order, since results are compared element by element.
  return [s, shift](double x, double y, double z, double* v) {
    const double dx = x - s.c.x - shift.x, dy = y - s.c.y - shift.y, dz = z - s.c.z - shift.z;
    const double r2 = dx * dx + dy * dy + dz * dz;
    double radial = 0.0;
    for (size_t k = 0; k < s.e.size(); ++k) radial += s.k[k] * std::exp(-s.e[k] * r2);
    int c = 0;
    for (int lx = s.l; lx >= 0; --lx)
      for (int ly = s.l - lx; ly >= 0; --ly, ++c)
        v[c] = std::pow(dx, lx) * std::pow(dy, ly) * std::pow(dz, s.l - lx - ly) * radial;
  };
}

TEST(GTOPseudoPotentailIntegral, AgainstDirectQuadrature) {
  const std::vector<PseudoPotential> pps = {IodinePotential()};
  GTOPseudoPotentailIntegral engine(4, 1, pps);
  // These are two kinds of pair for which libecpint is no tight reference: two s shells away from
  // the potential, and two g shells off the axis.
  for (auto [ia, ib] : std::vector<std::pair<int, int>>{{2, 2}, {6, 7}}) {
    const Shell& a = Shells[ia];
    const Shell& b = Shells[ib];
    const int na = (a.l + 1) * (a.l + 2) / 2, nb = (b.l + 1) * (b.l + 2) / 2;
    const std::vector<double> ref = testing_support::BruteForceEcp(pps[0], na, nb, ShellValues(a), ShellValues(b));
    const std::vector<double> v = EngineBlock(engine, RawBlock(a), RawBlock(b));
    double scale = 0.0, worst = 0.0;
    for (size_t i = 0; i < v.size(); ++i) {
      scale = std::max(scale, std::abs(ref[i]));
      worst = std::max(worst, std::abs(v[i] - ref[i]));
    }
        EXPECT_LT(worst, 1e-10 * scale) << ia << " " << ib << " scale " << scale;
  }
}

}  // namespace
}  // namespace vexalo

namespace vexalo {
namespace {

// The derivative with respect to the potential's centre is minus the sum of those with respect
// to the two shell centres: finite differences of the integrals with the potential moved.
TEST(GTOPseudoPotentailIntegral, TranslationalSumRule) {
  // The g shell comes first and has the higher l, so A and B of the pair are the blocks as named
  // and the result needs no transposing.
  const ContractedGaussianBasisBlock A = RawBlock(Shells[6]), B = RawBlock(Shells[4]);
  const std::vector<PseudoPotential> pps = {IodinePotential()};
  GTOPseudoPotentailIntegral engine(4, 1, pps);
  GTOPseudoPotentailIntegral::D1OneGTOPPArgs da, db;
  engine.CalcD1OneGTOPPArgs(A, da);
  engine.CalcD1OneGTOPPArgs(B, db);
  GTOPairData pair(A, B);
  const int n = pair.numCRTPair;
  std::vector<double> val(n), dval(6 * n);
  engine.CalcFirstDeriv(GTOPseudoPotentailIntegral::D1TwoGTOPPArgs(&da, &db, &pair), 0, val.data(), dval.data());
  const double h = 1e-4;
  for (int d = 0; d < 3; ++d) {
    Vec3D s;
    (d == 0 ? s.x : d == 1 ? s.y : s.z) = h;
    const std::vector<PseudoPotential> plus = {IodinePotential(s)};
    const std::vector<PseudoPotential> minus = {IodinePotential(Vec3D(-s.x, -s.y, -s.z))};
    // The potentials are given to an engine when it is built and Calc takes none, so each
    // displaced potential needs an engine of its own.
    GTOPseudoPotentailIntegral ep(4, 1, plus), em(4, 1, minus);
    const std::vector<double> vp = EngineBlock(ep, A, B), vm = EngineBlock(em, A, B);
    for (int i = 0; i < n; ++i)
      ASSERT_NEAR(-(dval[d * n + i] + dval[(3 + d) * n + i]), (vp[i] - vm[i]) / (2 * h), 1e-8) << d << " " << i;
  }
}

}  // namespace
}  // namespace vexalo

#include "basis/BasisSetData.h"
#include "basis/tests/Psi4EcpReference.h"
#include "system/Utility.h"

namespace vexalo {
namespace {

// The whole pseudopotential matrix of HI/def2-SVP against Psi4.
TEST(GTOPseudoPotentailIntegral, HydrogenIodideMatrixAgainstPsi4) {
  const double f = 1.88972612546;
  const std::vector<std::string> symbols = {"H", "I"};
  const std::vector<Vec3D> coords = {Vec3D(0, 0, 0), Vec3D(0, 0, 1.609 * f)};
  BasisSetData basis;
  basis.Build(symbols, coords, {LibraryDir() + "basis/def2-svp"});
  PseudoPotentialData ecp;
  ecp.Build(symbols, coords, {LibraryDir() + "pseudopotential/def2-ecp"});
  ASSERT_EQ(ecp.GetTotalNumCoreElectrons(), 28);
  const int n = basis.GetNumContractedCRTGTOs();
  ASSERT_EQ(n, 33);
  GTOPseudoPotentailIntegral engine(basis.GetMaxL(), basis.GetMaxB(), ecp.GetPseudoPotentials());
  const std::vector<ContractedGaussianBasisBlock>& blocks = basis.GetContractedGaussianBlocks();
  const size_t numPP = ecp.GetPseudoPotentials().size();
  // The arguments are stored block by block with numPP entries each, so those of block b start at
  // b * numPP. They are computed once per block and reused in each pair it takes part in.
  std::vector<GTOPseudoPotentailIntegral::OneGTOPPArgs> args(blocks.size() * numPP);
  for (size_t b = 0; b < blocks.size(); ++b) engine.CalcOneGTOPPArgs(blocks[b], &args[b * numPP]);
  std::vector<double> matrix(n * n, 0.0);
  for (size_t i = 0; i < blocks.size(); ++i)
    for (size_t j = 0; j <= i; ++j) {
      GTOPairData pair(blocks[i], blocks[j]);
      basis.BuildTwoIndexTables(static_cast<int>(i), static_cast<int>(j), pair);
      // The arguments are passed with the higher l first, and i first on a tie, to agree with the
      // pair's A and B.
      const bool iIsA = blocks[i].GetL() >= blocks[j].GetL();
      GTOPseudoPotentailIntegral::TwoGTOPPArgs two(&args[(iIsA ? i : j) * numPP],
                                                   &args[(iIsA ? j : i) * numPP], &pair);
      std::vector<double> out(pair.numFuncPairs * pair.numCRTPair);
      engine.Calc(two, out.data());
      // The index table gives the matrix row and column of each output value, so no layout has to
      // be worked out here. Only block pairs with j <= i are visited, and writing both (r, c) and
      // (c, r) fills the rest by symmetry.
      for (size_t k = 0; k < pair.crtIdxPairs.size(); ++k) {
        const int r = pair.crtIdxPairs[k].first, c = pair.crtIdxPairs[k].second;
        matrix[r * n + c] = matrix[c * n + r] = out[k];
      }
    }
  // Psi4's normalisation of each Cartesian function relative to this program's.
  std::vector<double> scale;
  // The factor is sqrt((2l-1)!! / ((2lx-1)!! (2ly-1)!! (2lz-1)!!)): 1 for xx and sqrt(3) for xy.
  // An exponent of 0 asks for the double factorial of -1, which has to be 1. The factors are
  // appended in shell and component order, which must match the matrix index.
  for (const ContractedGaussianBasisShell& s : basis.GetContractedGaussianShells()) {
    const int l = s.GetL();
    for (int lx = l; lx >= 0; --lx)
      for (int ly = l - lx; ly >= 0; --ly)
        scale.push_back(std::sqrt(doublefactorial(2 * l - 1) /
                                  (doublefactorial(2 * lx - 1) * doublefactorial(2 * ly - 1) *
                                   doublefactorial(2 * (l - lx - ly) - 1))));
  }
  double largest = 0.0;
  for (double v : psi4_reference::Psi4Lower) largest = std::max(largest, std::abs(v));
  // The reference is a packed lower triangle read row by row, where element (r, c) sits at
  // r(r+1)/2 + c, so (2, 1) is number 4. The 33 functions need 561 values.
  int k = 0;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c <= r; ++c, ++k)
      EXPECT_NEAR(matrix[r * n + c], psi4_reference::Psi4Lower[k] * scale[r] * scale[c], 1e-10 * largest)
          << r << " " << c;
}

}  // namespace
}  // namespace vexalo

namespace vexalo {
namespace {

// <row shell| V |column shell> summed over any number of potentials.
std::vector<double> EngineBlockN(const GTOPseudoPotentailIntegral& engine, size_t numPotentials,
                                 const ContractedGaussianBasisBlock& x,
                                 const ContractedGaussianBasisBlock& y) {
  // numPotentials must equal the number of potentials the engine was built with, because it sets
  // the room for the entries that CalcOneGTOPPArgs writes. The output is already summed over the
  // potentials, so its size does not depend on their number.
  std::vector<GTOPseudoPotentailIntegral::OneGTOPPArgs> ax(numPotentials), ay(numPotentials);
  engine.CalcOneGTOPPArgs(x, ax.data());
  engine.CalcOneGTOPPArgs(y, ay.data());
  GTOPairData pair(x, y);
  GTOPseudoPotentailIntegral::TwoGTOPPArgs two(ax.data(), ay.data(), &pair);
  std::vector<double> out(pair.numCRTPair);
  engine.Calc(two, out.data());
  if (x.GetL() >= y.GetL()) return out;
  std::vector<double> t(out.size());
  for (int a = 0; a < pair.numCRTShellA; ++a)
    for (int b = 0; b < pair.numCRTShellB; ++b)
      t[b * pair.numCRTShellA + a] = out[a * pair.numCRTShellB + b];
  return t;
}

// A molecule with two potentials, one of them local only (no projectors): the integrals are the
// sums of the two potentials' shares, each checked against the direct quadrature.
TEST(GTOPseudoPotentailIntegral, LocalOnlyPotentialAndSumOverPotentials) {
  const PseudoPotential local("X-ECP 0 2\nlocal\n2\n2 1.7 -3.5\n1 0.6 1.25\n",
                              Vec3D(0.4, -0.7, 1.1), 0);
  const std::vector<PseudoPotential> both = {IodinePotential(), local};
  const std::vector<PseudoPotential> localOnly = {local};
  GTOPseudoPotentailIntegral engineBoth(3, 1, both), engineLocal(3, 1, localOnly);
  for (auto [ia, ib] : std::vector<std::pair<int, int>>{{5, 3}}) {
    const Shell& a = Shells[ia];
    const Shell& b = Shells[ib];
    const int na = (a.l + 1) * (a.l + 2) / 2, nb = (b.l + 1) * (b.l + 2) / 2;
    const std::vector<double> refLocal =
        testing_support::BruteForceEcp(local, na, nb, ShellValues(a), ShellValues(b));
    const std::vector<double> refIodine =
        testing_support::BruteForceEcp(both[0], na, nb, ShellValues(a), ShellValues(b));
    const std::vector<double> vLocal = EngineBlockN(engineLocal, 1, RawBlock(a), RawBlock(b));
    const std::vector<double> vBoth = EngineBlockN(engineBoth, 2, RawBlock(a), RawBlock(b));
    double scale = 0.0;
    // Magnitudes are added, not the signed values, so a cancellation between the two potentials
    // cannot shrink the scale and make the bound unreasonably tight.
    for (size_t i = 0; i < refLocal.size(); ++i)
      scale = std::max(scale, std::abs(refLocal[i]) + std::abs(refIodine[i]));
    for (size_t i = 0; i < refLocal.size(); ++i) {
      EXPECT_NEAR(vLocal[i], refLocal[i], 1e-10 * scale) << ia << " " << ib << " " << i;
      EXPECT_NEAR(vBoth[i], refLocal[i] + refIodine[i], 1e-10 * scale) << ia << " " << ib << " " << i;
    }
  }
}

// First derivatives for a local-only potential (no projectors), against central differences of
// the integrals with each shell centre moved.
TEST(GTOPseudoPotentailIntegral, LocalOnlyPotentialFirstDerivatives) {
  const std::vector<PseudoPotential> pps = {
      PseudoPotential("X-ECP 0 2\nlocal\n2\n2 1.7 -3.5\n1 0.6 1.25\n", Vec3D(0.4, -0.7, 1.1), 0)};
  GTOPseudoPotentailIntegral engine(3, 1, pps);
  const Shell& sa = Shells[4];  // d
  const Shell& sb = Shells[3];  // p, two primitives
  // With d before p there is no exchange: centre 0 below is the d shell and centre 1 the p shell.
  // Each derivative block has n = 6 * 3 = 18 values, so the y derivative for the p shell starts at
  // (3 * 1 + 1) * 18 = 72.
  const ContractedGaussianBasisBlock A = RawBlock(sa), B = RawBlock(sb);
  GTOPseudoPotentailIntegral::D1OneGTOPPArgs da, db;
  engine.CalcD1OneGTOPPArgs(A, da);
  engine.CalcD1OneGTOPPArgs(B, db);
  GTOPairData pair(A, B);
  const int n = pair.numCRTPair;
  std::vector<double> val(n), dval(6 * n);
  engine.CalcFirstDeriv(GTOPseudoPotentailIntegral::D1TwoGTOPPArgs(&da, &db, &pair), 0, val.data(),
                        dval.data());
  const std::vector<double> plain = EngineBlockN(engine, 1, A, B);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(val[i], plain[i], 1e-13 * std::abs(plain[i]) + 1e-16);
  // A central difference is off by a term of order h^2, here 1e-8, while rounding divided by h
  // stays far smaller for values of ordinary size. The tolerance of 1e-7 leaves room for both.
  const double h = 1e-4;
  for (int centre = 0; centre < 2; ++centre)
    for (int d = 0; d < 3; ++d) {
      Vec3D s;
      (d == 0 ? s.x : d == 1 ? s.y : s.z) = h;
      const Vec3D m(-s.x, -s.y, -s.z);
      const std::vector<double> plus = centre == 0 ? EngineBlockN(engine, 1, RawBlock(sa, s), B)
                                                   : EngineBlockN(engine, 1, A, RawBlock(sb, s));
      const std::vector<double> minus = centre == 0 ? EngineBlockN(engine, 1, RawBlock(sa, m), B)
                                                    : EngineBlockN(engine, 1, A, RawBlock(sb, m));
      for (int i = 0; i < n; ++i)
        EXPECT_NEAR(dval[(3 * centre + d) * n + i], (plus[i] - minus[i]) / (2 * h), 1e-7)
            << centre << " " << d << " " << i;
    }
}

}  // namespace
}  // namespace vexalo
