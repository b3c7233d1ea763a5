// Kohn-Sham energies end to end: the log of the functional set-up with its references, the
// grid each functional family takes, every named functional, energies against converged-grid
// Psi4 1.3.2 values within the grid error, and the DFT-D3 correction of the "grimmedisp" block.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "Harness.h"
#include "support/OutputText.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;
using tarnu_test::PrintedHartree;

namespace {

// Written to sit directly after the "task" block; it ends in a newline, so further blocks can be
// appended as they are.
const char* const kWater =
    "mol\n O 0.000000 0.000000 0.000000\n H 0.000000 0.757000 0.587000\n"
    " H 0.000000 -0.757000 0.587000\nend\n";
const char* const kTight = "scf\n energy_cov 1e-10\n density_cov 1e-8\n schwarz 1e-12\nend\n";

// Builds and runs a water input for one functional and basis. The helper checks nothing itself, so
// each caller has to look at the exit code before it reads energies from the log.
RunResult Water(const std::string& method, const std::string& basis, bool cartesian,
                const std::string& extra = "") {
  // The extra text must consist of complete blocks ending in a newline, because the "basinfo"
  // block may be appended right behind it.
  std::string input = "task\n energy " + method + "\nend\n" + kWater + "basis\n " + basis +
                      "\nend\n" + kTight + extra;
  if (cartesian) input += "basinfo\n angular_type cartesian\nend\n";
  return RunTarnu(input, {"-n", "4"});
}

// The log must name the functional, its family, its share of exact exchange and at least a first
// reference. The energy is compared within 2e-5 and not 1e-8, because the SG-1 grid is much
// coarser than the converged grid of the reference.
TEST(KohnSham, B3LYPLogsTheFunctionalItsReferencesAndTheSG1Grid) {
  RunResult run = Water("b3lyp", "6-31g*", true);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has(" Generate SG1 points and prune ... done (")) << run.output;
  EXPECT_TRUE(run.Has("A Kohn-Sham SCF calculation is required.\n"
                      " Exchange-correlation functional: B3LYP\n"
                      "  which is a hybrid generalized gradient approximation (GGA) functional.\n"
                      " Exact Hartree exchange coefficient: 0.20000000\n"
                      " References:\n  [1] "))
      << run.output;
  // Psi4 1.3.2 on a converged grid (150 x 974): -76.4087378518543971.
  EXPECT_NEAR(PrintedHartree(run.output, "Final total energy:"), -76.4087378518543971, 2e-5);
  // A rough bound only: it shows that the printed term is the large negative exchange-correlation
  // energy, not a small correction.
  EXPECT_LT(PrintedHartree(run.output, "Exchange-correlation energy:"), -7.0);
  EXPECT_TRUE(run.Has("Great (^ _ ^) SCF has converged"));
}

TEST(KohnSham, EnergiesAgreeWithConvergedGridReferences) {
  // Each row carries its own tolerance, since the grid error depends on the functional: m062x is
  // allowed 1e-4, five times as much as the other two.
  struct Case { const char* method; const char* basis; bool cartesian; double reference; double tol; };
  // Psi4 1.3.2 on converged grids; the M06 family runs on SG-3.
  const Case cases[] = {{"pbe", "def2-svp", false, -76.2720143535714072, 2e-5},
                        {"tpss", "6-31g*", true, -76.4102532556722167, 2e-5},
                        {"m062x", "6-31g*", true, -76.3732886723740307, 1e-4}};
  for (const Case& c : cases) {
    RunResult run = Water(c.method, c.basis, c.cartesian);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NEAR(PrintedHartree(run.output, "Final total energy:"), c.reference, c.tol) << c.method;
  }
}

// NH2 has 7 + 1 + 1 = 9 electrons, so the exchange-correlation part has to work with different
// alpha and beta densities.
TEST(KohnSham, UnrestrictedRadical) {
  RunResult run = RunTarnu(std::string("task\n energy b3lyp\nend\n") +
                               "mol\n N 0.0 0.0 0.0\n H 0.0 0.8 0.6\n H 0.0 -0.8 0.6\nend\n"
                               "basis\n 6-31g*\nend\nbasinfo\n angular_type cartesian\nend\n" +
                               kTight,
                           {"-n", "4"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has(" Spin alignment:       Unrestricted\n"));
  // Psi4 1.3.2, UB3LYP, converged grid (200 x 974): -55.8706530922265046.
  EXPECT_NEAR(PrintedHartree(run.output, "Final total energy:"), -55.8706530922265046, 2e-5);
}

// Every named functional runs a step end to end with its family line; the M06 family takes
// SG-3, the others SG-1.
TEST(KohnSham, EveryNamedFunctionalRuns) {
  struct Case { const char* name; const char* family; };
  const Case cases[] = {
      {"lda", "  which is a local density approximation (LDA) functional.\n"},
      {"pbe", "  which is a generalized gradient approximation (GGA) functional.\n"},
      {"blyp", "  which is a generalized gradient approximation (GGA) functional.\n"},
      {"bp86", "  which is a generalized gradient approximation (GGA) functional.\n"},
      {"olyp", "  which is a generalized gradient approximation (GGA) functional.\n"},
      {"pw91", "  which is a generalized gradient approximation (GGA) functional.\n"},
      {"pbe0", "  which is a hybrid generalized gradient approximation (GGA) functional.\n"},
      {"b3lyp", "  which is a hybrid generalized gradient approximation (GGA) functional.\n"},
      {"o3lyp", "  which is a hybrid generalized gradient approximation (GGA) functional.\n"},
      {"b3pw91", "  which is a hybrid generalized gradient approximation (GGA) functional.\n"},
      {"x3lyp", "  which is a hybrid generalized gradient approximation (GGA) functional.\n"},
      {"tpss", "  which is a meta-generalized gradient approximation (meta-GGA) functional.\n"},
      {"m06l", "  which is a meta-generalized gradient approximation (meta-GGA) functional.\n"},
      {"tpssh",
       "  which is a hybrid meta-generalized gradient approximation (meta-GGA) functional.\n"},
      {"m06", "  which is a hybrid meta-generalized gradient approximation (meta-GGA) functional.\n"},
      {"m062x",
       "  which is a hybrid meta-generalized gradient approximation (meta-GGA) functional.\n"},
      {"m06hf",
       "  which is a hybrid meta-generalized gradient approximation (meta-GGA) functional.\n"}};
  // Hydrogen in a small basis keeps each run short. The goal is to reach the end with the right
  // family line and grid, not to compare with a reference.
  for (const Case& c : cases) {
    RunResult run = RunTarnu(std::string("task\n energy ") + c.name +
                                 "\nend\nmol\n H 0 0 0\n H 0 0 0.74\nend\nbasis\n 6-31g\nend\n",
                             {"-n", "2"});
    ASSERT_EQ(run.exit_code, 0) << c.name << run.output;
    EXPECT_TRUE(run.Has(c.family)) << c.name;
    EXPECT_TRUE(run.Has(" References:\n  [1] ")) << c.name;
    // The first letter stands in for the family: among these names only m06l, m06, m062x and m06hf
    // start with "m". A new functional with that initial but another grid would need a different
    // rule.
    EXPECT_TRUE(run.Has(c.name[0] == 'm' ? " Generate SG3 points" : " Generate SG1 points"))
        << c.name;
    double e = PrintedHartree(run.output, "Final total energy:");
    // Two separate hydrogen atoms have an exact energy of 2 * -0.5 = -1.0 Hartree, so a bound
    // molecule has to lie below that; the lower limit of -1.3 catches energies that are far too
    // deep.
    EXPECT_LT(e, -1.0) << c.name;  // H2 binds with every functional
    EXPECT_GT(e, -1.3) << c.name;
  }
}

// Checks the correction twice: as its own line in the log, and as the difference between the total
// energies with and without the block. The second check shows that it enters the total exactly
// once and with the right sign.
TEST(KohnSham, DispersionCorrectionOfTheGrimmedispBlock) {
  RunResult run = Water("b3lyp", "6-31g*", true, "grimmedisp\n type bj\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The Becke-Johnson two-body energy of water with B3LYP parameters: -5.738787552494e-4.
  EXPECT_NEAR(PrintedHartree(run.output, "Grimme dispersion energy:"), -5.738787552494e-4, 1e-8);
  // The same input without the dispersion block, so everything but the correction cancels in the
  // difference.
  RunResult plain = Water("b3lyp", "6-31g*", true);
  ASSERT_EQ(plain.exit_code, 0) << plain.output;
  // Each total is rounded to eight decimals, which can shift the difference by up to 1e-8; the
  // tolerance of 2e-8 leaves room for that.
  EXPECT_NEAR(PrintedHartree(run.output, "Final total energy:") - PrintedHartree(plain.output, "Final total energy:"),
              -5.738787552494e-4, 2e-8);
}

// The functional itself is valid, as the runs above show, so the stop comes from the combination
// with this type of correction. The message names both in upper case although the input has them
// in lower case.
TEST(KohnSham, DispersionWithoutParametersStopsTheRun) {
  RunResult run = Water("m06", "6-31g", false, "grimmedisp\n type bj\nend\n");
  EXPECT_EQ(run.exit_code, 1);
  // The expected text ends before the line number, so edits to that source file do not break the
  // test.
  EXPECT_TRUE(run.Has("Error occurs: The Grimme dispersion correction is not available for XC "
                      "functional \"M06\" using type \"BJ\". (in src/dft/GrimmeDFTD at line "))
      << run.output;
}

}  // namespace
