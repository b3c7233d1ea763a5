// The "tddft" task end to end: the log, the list of excitations and the spectrum file of a
// Hartree-Fock run on water (Psi4 1.3.2 / NWChem 7.0 CIS roots and NWChem dipole-length
// strengths), a spin-adapted run on the restricted open-shell cation, and the stops on an
// unconverged ground state or Davidson run.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;

namespace {

const char* const kWater =
    "mol\n O 0.0 0.0 0.0\n H 0.0 0.757 0.587\n H 0.0 -0.757 0.587\nend\nbasis\n sto-3g\nend\n";

std::string Input(const std::string& scf, const std::string& tddft, const std::string& extra = "") {
  return std::string("task\n tddft HF\nend\n") + kWater + "scf\n energy_cov 1e-10\n density_cov 1e-10\n" +
         scf + "end\ntddft\n vec_cov 1e-7\n energy_cov 1e-10\n" + tddft + "end\n" + extra;
}

TEST(TDDFTTask, LogListAndSpectrumFile) {
  RunResult run = RunTarnu(Input("", " type tda\n"), {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  for (const char* line :
       {"Task: Compute Excitation Energy with TDDFT method.", "First: Compute Energy with SCF method.",
        "A Hartree-Fock SCF calculation is required.", " Great (^ _ ^) SCF has converged",
        "Second: Compute Excitated States with TDDFT method.",
        " ------- Linear-Response Time-Dependent DFT Begun -----------",
        " Method: R-TDA (Singlet) ", "List of Excitations",
        "   Excited energy = 13.1862 eV; wavelength = 94.03 nm, oscillator strength = 0.0035",
        "   CV(0)    5 -->    6: Coefficient = ",
        "Spectrum data has been exported to \"" })
    EXPECT_TRUE(run.Has(line)) << line;
  ASSERT_TRUE(run.FileExists("job-spectrum.txt"));
  std::istringstream file(run.ReadFile("job-spectrum.txt"));
  std::string header;
  std::getline(file, header);
  EXPECT_EQ(header, "    #  Energy/Hartree     dE/eV  Osc.Str.   DX/a.u.   DY/a.u.   DZ/a.u.");
  // Psi4 1.3.2 RHF/STO-3G ground state and CIS roots; NWChem 7.0 oscillator strengths.
  const double e0 = -74.9630631298;
  const double roots[5] = {0.48458414, 0.55627838, 0.61642088, 0.70484403, 0.81055756};
  const double f[5] = {0.0035373, 0.0, 0.0773303, 0.0597052, 1.1662080};
  for (int s = 0; s < 5; ++s) {
    int index = 0;
    double energy = 0, ev = 0, strength = 0, dx = 0, dy = 0, dz = 0;
    file >> index >> energy >> ev >> strength >> dx >> dy >> dz;
    EXPECT_EQ(index, s + 1);
    EXPECT_NEAR(energy, e0 + roots[s], 2e-8) << s;
    EXPECT_NEAR(ev, roots[s] * 27.21138602063, 6e-4) << s;
    EXPECT_NEAR(strength, f[s], 1e-5) << s;
  }
}

// Neither the continuum nor the dispersion correction enters the tddft step: each block is named
// in a warning, and the ground state and first root are the gas-phase ones (Psi4 1.3.2 above).
TEST(TDDFTTask, ContinuumAndDispersionBlocksAreNamedAsWithoutEffect) {
  RunResult run = RunTarnu(Input("", " type tda\n"),
                           {"-n", "2"});
  RunResult with = RunTarnu(Input("", " type tda\n",
                                  "pcm\n solvent water\nend\ngrimmedisp\n type bj\nend\n"),
                            {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ASSERT_EQ(with.exit_code, 0) << with.output;
  EXPECT_TRUE(with.Has(" ! ! ! WARNING: Block \"pcm\" has no effect on a tddft step: its ground and "
                       "excited states are computed without a continuum.\n"))
      << with.output;
  EXPECT_TRUE(with.Has(" ! ! ! WARNING: Block \"grimmedisp\" has no effect on a tddft step: its ground "
                       "and excited states are computed without a dispersion correction.\n"))
      << with.output;
  EXPECT_TRUE(with.Has("   Excited energy = 13.1862 eV;")) << with.output;
  EXPECT_FALSE(run.Has("WARNING")) << run.output;
}

// The spin-adapted method on the restricted open-shell cation: its set-up line, the coupled
// labels and the spectrum file. ROHF energy and spin-adapted CI roots from Psi4 1.3.2 (the script
// src/tddft/tests/data/open-shell-ci-reference.py).
TEST(TDDFTTask, SpinAdaptedOpenShellRun) {
  RunResult run = RunTarnu(
      Input(" charge 1\n type ro\n", " type tda\n num_states 3\n transxtdvec\n",
            "scfguess\n type hcore\nend\n"),
      {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  for (const char* line : {" Method: X-TDA (Spin Conserved) ",
                           " Setup X-TDA method initial informations. ", "   CO(0)    4 -->    5: "})
    EXPECT_TRUE(run.Has(line)) << line;
  ASSERT_TRUE(run.FileExists("job-spectrum.txt"));
  std::istringstream file(run.ReadFile("job-spectrum.txt"));
  std::string header;
  std::getline(file, header);
  const double e0 = -74.6539121581;
  const double roots[3] = {0.0828941051, 0.2904182755, 0.6673328459};
  const double f[3] = {0.00188266, 0.0, 0.00289721};
  for (int s = 0; s < 3; ++s) {
    int index = 0;
    double energy = 0, ev = 0, strength = 0, dx = 0, dy = 0, dz = 0;
    file >> index >> energy >> ev >> strength >> dx >> dy >> dz;
    EXPECT_EQ(index, s + 1);
    EXPECT_NEAR(energy, e0 + roots[s], 2e-8) << s;
    EXPECT_NEAR(strength, f[s], 1e-5) << s;
  }
}

TEST(TDDFTTask, UnconvergedGroundStateStopsUnlessNotStrict) {
  RunResult strict = RunTarnu(Input(" max_it 2\n", ""));
  EXPECT_EQ(strict.exit_code, 1);
  EXPECT_TRUE(strict.Has("Error occurs: SCF calculation does not converge.")) << strict.output;
  EXPECT_FALSE(strict.Has("Second: Compute Excitated States"));
  RunResult loose = RunTarnu(Input(" max_it 2\n", "", "output\n not_strict\nend\n"));
  EXPECT_EQ(loose.exit_code, 0) << loose.output;
  EXPECT_TRUE(loose.Has("Oop (@ o @) SCF does NOT converge"));
  EXPECT_TRUE(loose.Has("List of Excitations"));
}

TEST(TDDFTTask, UnconvergedDavidsonStopsUnlessNotStrict) {
  RunResult strict = RunTarnu(Input("", " max_it 1\n num_states 4\n"));
  EXPECT_EQ(strict.exit_code, 1);
  EXPECT_TRUE(strict.Has("Error occurs: The Davidson iteration of the TDDFT calculation does not converge."))
      << strict.output;
  RunResult loose = RunTarnu(Input("", " max_it 1\n num_states 4\n", "output\n not_strict\nend\n"));
  EXPECT_EQ(loose.exit_code, 0) << loose.output;
  EXPECT_TRUE(loose.Has("Warning: Davidson iteration failed to converge."));
}

}  // namespace
