// The SCF/CHARMM model end to end: a QM water among MM waters (electrostatic embedding, no
// covalent boundary) against Psi4 with external point charges, the link-atom boundary of
// N-methylacetamide, the numerical gradient through the QM/MM energy, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;

namespace {

const std::string kCharmm = std::string(TARNU_E2E_DATA_DIR) + "/charmm/";
const std::string kQMMM = std::string(TARNU_E2E_DATA_DIR) + "/qmmm/";

std::string Input(const std::string& tasks, const std::string& xyz, const std::string& psf,
                  const std::string& prm, const std::string& region, const std::string& extra = "") {
  return "task\n" + tasks + "end\nmol\n " + xyz + "\nend\nqmmm\n qm_region " + region +
         "\nend\ncharmm\n topology " + psf + "\n parameters " + prm +
         "\n rcutoff 15\n rswitch 16\nend\nbasis\n 6-31g\nend\nscf\n energy_cov 1e-10\n density_cov 1e-8\n"
         " max_it 200\nend\n" + extra;
}

std::string WaterInput(const std::string& tasks) {
  return Input(tasks, kCharmm + "water20.xyz", kCharmm + "water20.psf", kCharmm + "water.prm", "1-3");
}

double After(const RunResult& run, const std::string& label) {
  const size_t at = run.output.find(label);
  EXPECT_NE(at, std::string::npos) << label;
  if (at == std::string::npos) return NAN;
  return std::strtod(run.output.c_str() + at + label.size(), nullptr);
}

// CHARMM bonded energy of the QM water alone (atoms 1-3 of water20.xyz): two O-H bonds of
// 450 kcal/mol/A^2 about 0.9572 A and the H-O-H angle of 55 kcal/mol/rad^2 about 104.52 degrees
// (the H-H bond has no force constant, and no Lennard-Jones pair survives the exclusions).
double QMWaterBondedEnergy() {
  const double O[3] = {1.971428, 2.035863, 2.254526};
  const double H1[3] = {2.326472, 2.901167, 2.170376};
  const double H2[3] = {1.031094, 2.121618, 2.093403};
  double a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = H1[k] - O[k];
    b[k] = H2[k] - O[k];
  }
  const double ra = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  const double rb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
  const double theta = std::acos((a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (ra * rb));
  const double t0 = 104.52 * M_PI / 180.0;
  return 450.0 * ((ra - 0.9572) * (ra - 0.9572) + (rb - 0.9572) * (rb - 0.9572)) +
         55.0 * (theta - t0) * (theta - t0);
}

// Coulomb energy of the QM nuclei (8, 1, 1) with the 57 TIP3P charges of the other waters,
// summed exactly over the 171 pairs of water20.xyz (Python, Bohr = Angstrom / 0.52917721067);
// Psi4 1.3.2 prints the same value as its "Additional nuclear repulsion" (0.022410454078956).
constexpr double kNucleiMMCharges = 0.02241045407895518;

}  // namespace

// Reference: Psi4 1.3.2, scf_type pk, basis 6-31G, e_convergence 1e-11, d_convergence 1e-10,
// water 1 of water20.xyz with the other 57 atoms as EXTERN charges (-0.834, 0.417, 0.417):
// HF total -75.981989935090 Eh, including the nuclei-charge term above; the SCF energy of the
// polarised QM region is the total minus that term.
TEST(QMMMEnergy, WaterAmongMMWatersMatchesPsi4PointCharges) {
  RunResult run = RunTarnu(WaterInput(" energy hf/charmm\n"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Task: Compute single point energy with self-consistent field and CHARMM force field.\n"));
  EXPECT_TRUE(run.Has("Build QM/MM regions:\n# of QM atoms: 3\n Indices: 1 2 3 \n# of MM atoms: 57\n"
                      "Link atoms algorithm: IMOMM\nBoundary:\n QM atom 1: No MM atoms bond to it.\n"
                      " QM atom 2: No MM atoms bond to it.\n QM atom 3: No MM atoms bond to it.\n\n"));
  EXPECT_TRUE(run.Has("Total QM/MM energy\n==================\nPolarized QM energy:     "));
  EXPECT_TRUE(run.Has(" Hartree\n------------------------------------------------\nQM/MM energy:            "));
  const double polarized = After(run, "Polarized QM energy:     ");
  const double mm = After(run, "Whole system MM energy:  ");
  const double correction = After(run, "QM/MM energy correction: ");
  const double total = After(run, "QM/MM energy:            ");
  EXPECT_NEAR(polarized + kNucleiMMCharges, -75.981989935090, 1e-7);
  EXPECT_NEAR(mm, 0.00159360145 * After(run, "CHARMM energy:        "), 1e-8);
  EXPECT_NEAR(correction, kNucleiMMCharges - 0.00159360145 * QMWaterBondedEnergy(), 1e-8);
  EXPECT_NEAR(total, polarized + mm + correction, 2e-8);
  EXPECT_NEAR(After(run, "Final total energy: "), total, 1e-8);
}

// The continuum model is not part of the QM/MM kind: a "pcm" block is named in a warning and the
// energy is the one without it (the Psi4 reference above).
TEST(QMMMEnergy, ContinuumBlockIsNamedAsWithoutEffect) {
  RunResult run = RunTarnu(Input(" energy hf/charmm\n", kCharmm + "water20.xyz", kCharmm + "water20.psf",
                                 kCharmm + "water.prm", "1-3", "pcm\n solvent water\nend\n"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has(" ! ! ! WARNING: Block \"pcm\" has no effect on a QM/MM step: its QM region is "
                      "computed without a continuum.\n"))
      << run.output;
  EXPECT_NEAR(After(run, "Polarized QM energy:     ") + kNucleiMMCharges, -75.981989935090, 1e-7);
}

// Reference: Psi4 1.3.2 as above with B3LYP (99 x 590 grid): -76.382118315303 Eh; the SG-1 grid
// of this program differs from it by a few 1e-6 Eh.
TEST(QMMMEnergy, B3LYPWaterAmongMMWaters) {
  RunResult run = RunTarnu(WaterInput(" energy b3lyp/charmm\n"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const double polarized = After(run, "Polarized QM energy:     ");
  EXPECT_NEAR(polarized + kNucleiMMCharges, -76.382118315303, 2e-5);
  EXPECT_NEAR(After(run, "QM/MM energy correction: "), kNucleiMMCharges - 0.00159360145 * QMWaterBondedEnergy(),
              1e-8);
}

// N-methylacetamide with the methyl carbon C1 as the boundary: its hydrogens are MM atoms and
// a hydrogen caps the C5-C1 bond at 1.07 Angstrom from C5.
TEST(QMMMEnergy, LinkAtomBoundaryOfNMethylacetamide) {
  RunResult run = RunTarnu(Input(" energy hf/charmm\n", kCharmm + "nma.xyz", kCharmm + "nma.psf",
                                 kCharmm + "nma.prm", "1 5-12"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Build QM/MM regions:\n# of QM atoms: 9\n Indices: 1 5 6 7 8 9 10 11 12 \n# of MM atoms: 3\n"
                      "Link atoms algorithm: IMOMM\nBoundary:\n"
                      " QM atom 1: A hydrogen is capped at (-0.927, -0.535, 0.000) Angstrom.\n"
                      "  MM atom 2: No MM atoms bond to it.\n  MM atom 3: No MM atoms bond to it.\n"
                      "  MM atom 4: No MM atoms bond to it.\n QM atom 5: No MM atoms bond to it.\n"));
  // The QM molecule is H C O N H C H H H: 4 x 9 + 5 x 2 functions of 6-31G (a carbon in place of
  // the cap would give 53).
  EXPECT_TRUE(run.Has(" # of contracted spherical Gaussian functions: 46\n"));
  EXPECT_TRUE(run.Has("Total QM/MM energy\n"));
  EXPECT_NEAR(After(run, "QM/MM energy:            "),
              After(run, "Polarized QM energy:     ") + After(run, "Whole system MM energy:  ") +
                  After(run, "QM/MM energy correction: "),
              2e-8);
}

// The numerical gradient differentiates the whole QM/MM energy: every atom, QM and MM, gets a
// gradient, and with open boundaries the total energy is invariant under translation, so the
// gradients add up to zero (to the error of the one-sided differences).
TEST(QMMMEnergy, NumericalGradientCoversEveryAtom) {
  RunResult run = RunTarnu(Input(" numgrad hf/charmm\n", kQMMM + "water3.xyz", kQMMM + "water3.psf",
                                 kCharmm + "water.prm", "1-3"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string head = "Numeric gradients with dr = ";
  size_t at = run.output.find(head);
  ASSERT_NE(at, std::string::npos);
  std::istringstream table(run.output.substr(at));
  std::string line;
  for (int k = 0; k < 5; ++k) std::getline(table, line);
  double sum[3] = {0.0, 0.0, 0.0};
  double largest = 0.0;
  for (int a = 0; a < 9; ++a) {
    std::getline(table, line);
    std::istringstream row(line);
    int index = 0;
    std::string symbol;
    double g[6];
    row >> index >> symbol;
    for (double& v : g) row >> v;
    ASSERT_EQ(index, a + 1) << line;
    for (int k = 0; k < 3; ++k) {
      sum[k] += g[3 + k];
      largest = std::max(largest, std::fabs(g[3 + k]));
    }
  }
  EXPECT_GT(largest, 1e-3);
  // One-sided difference quotients: each carries an error of half a step times the curvature,
  // a few 1e-6 per component here.
  for (double s : sum) EXPECT_NEAR(s, 0.0, 1e-4);
}

// The gradient task gives the same QM/MM energy as the energy task and writes every atom, QM
// and MM, into the gradient file (the values are checked against central differences in the
// model's unit tests).
TEST(QMMMEnergy, GradientFileHoldsEveryAtom) {
  RunResult run = RunTarnu(WaterInput(" energy hf/charmm\n grad hf/charmm\n"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Task: Compute single point energy and gradient with self-consistent field and CHARMM force field.\n"));
  EXPECT_TRUE(run.Has(" Hartree\nFinal total gradients have been exported to \"job-grad.xyz\".\n"));
  const size_t second = run.output.rfind("Final total energy: ");
  const double first_energy = After(run, "Final total energy: ");
  const double grad_energy = std::strtod(run.output.c_str() + second + 20, nullptr);
  EXPECT_NEAR(grad_energy, first_energy, 2e-8);
  ASSERT_TRUE(run.FileExists("job-grad.xyz"));
  std::istringstream file(run.ReadFile("job-grad.xyz"));
  int n = 0;
  file >> n;
  EXPECT_EQ(n, 60);
  std::string line;
  std::getline(file, line);
  std::getline(file, line);
  EXPECT_EQ(line.rfind("Energy = ", 0), 0u) << line;
  EXPECT_NE(line.find(" Hartree; Gradient in Hartree/Bohr"), std::string::npos) << line;
  int rows = 0;
  double far_mm = 0.0;
  while (std::getline(file, line)) {
    if (line.empty()) continue;
    std::istringstream row(line);
    std::string symbol;
    double g[3];
    row >> symbol >> g[0] >> g[1] >> g[2];
    ASSERT_FALSE(row.fail()) << line;
    if (rows >= 3) far_mm = std::max(far_mm, std::fabs(g[0]) + std::fabs(g[1]) + std::fabs(g[2]));
    ++rows;
  }
  EXPECT_EQ(rows, 60);
  EXPECT_GT(far_mm, 1e-4);
}

// A functional takes the same path: the Kohn-Sham QM region's gradient joins the MM atoms'.
TEST(QMMMEnergy, FunctionalGradientRunsEndToEnd) {
  RunResult run = RunTarnu(Input(" grad b3lyp/charmm\n", kQMMM + "water3.xyz", kQMMM + "water3.psf",
                                 kCharmm + "water.prm", "1-3"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Total QM/MM energy\n==================\n"));
  ASSERT_TRUE(run.FileExists("job-grad.xyz"));
  std::istringstream file(run.ReadFile("job-grad.xyz"));
  int n = 0;
  file >> n;
  EXPECT_EQ(n, 9);
}

// A QM/MM minimisation moves QM and MM atoms together on the QM/MM energy: the energy falls, and
// the energy the optimiser reports for a written geometry is the QM/MM energy of an independent
// energy step at that geometry. (The floppy intermolecular modes of three waters need hundreds
// of cycles to converge, so the run stops after five.)
TEST(QMMMEnergy, MinimisationStepsDescendTheQMMMEnergy) {
  const std::string opt = "opt\n max_step 5\nend\n";
  RunResult run = RunTarnu(Input(" opt hf/charmm\n", kQMMM + "water3.xyz", kQMMM + "water3.psf",
                                 kCharmm + "water.prm", "1-3", opt));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Step 1: Task: Perform geometry optimization with self-consistent field and CHARMM force field.\n"));
  EXPECT_TRUE(run.Has("Stationary point has NOT reached."));
  std::istringstream traj(run.ReadFile("job-opt-traj.xyz"));
  std::vector<double> energies;
  std::string last_frame, line;
  int n = 0;
  while (traj >> n) {
    std::getline(traj, line);
    std::getline(traj, line);
    ASSERT_EQ(line.rfind("E = ", 0), 0u) << line;
    EXPECT_NE(line.find(" Hartree;"), std::string::npos) << line;
    energies.push_back(std::strtod(line.c_str() + 4, nullptr));
    last_frame.clear();
    for (int a = 0; a < n; ++a) {
      std::getline(traj, line);
      last_frame += line + "\n";
    }
  }
  ASSERT_EQ(n, 9);
  ASSERT_GE(energies.size(), 5u);
  EXPECT_LT(energies.back(), energies.front() - 1e-3);
  const std::string first = Input(" energy hf/charmm\n", kQMMM + "water3.xyz", kQMMM + "water3.psf",
                                  kCharmm + "water.prm", "1-3");
  const size_t mol = first.find("mol\n");
  const size_t end = first.find("end\n", mol);
  RunResult energy = RunTarnu(first.substr(0, mol) + "mol\n" + last_frame + first.substr(end));
  ASSERT_EQ(energy.exit_code, 0) << energy.output;
  // The frame's coordinates carry 8 decimals, the comment's energy 8 decimals.
  EXPECT_NEAR(After(energy, "Final total energy: "), energies.back(), 2e-8);
}

// N-methylacetamide with projected hybrid orbitals on the methyl carbon C1: the carbon stays in
// the QM region, the SCF iterates in the hybrid-orbital space (the first row is the guess, the
// second a plain diagonalisation, energy DIIS after that), and the gradient task gives the
// energy of the energy task and writes all twelve atoms.
TEST(QMMMEnergy, HybridOrbitalBoundaryOfNMethylacetamide) {
  // Energy DIIS alone approaches the solution slowly here, so the thresholds are looser.
  std::string input = Input(" energy hf/charmm\n grad hf/charmm\n", kCharmm + "nma.xyz", kCharmm + "nma.psf",
                            kCharmm + "nma.prm", "1 5-12\n link pho");
  const size_t scf = input.find("scf\n energy_cov");
  input = input.substr(0, scf) + "scf\n energy_cov 1e-8\n density_cov 1e-6\n max_it 200\nend\n";
  RunResult run = RunTarnu(input);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Link atoms algorithm: PHO\nBoundary:\n QM atom 1: Minimum basis set applied.\n"
                      "  MM atom 2: No MM atoms bond to it.\n"));
  EXPECT_TRUE(run.Has("Projected hybrid orbital (PHO) is turned on to tread QM/MM boundary covalent bonds.\n"));
  // The QM molecule keeps the carbon: 5 x 9 + 4 x 2 functions of 6-31G.
  EXPECT_TRUE(run.Has(" # of contracted spherical Gaussian functions: 53\n"));
  EXPECT_TRUE(run.Has(" # of electrons:       34\n"));
  const size_t table = run.output.find("Orbital  Time/second\n");
  ASSERT_NE(table, std::string::npos);
  std::istringstream rows(run.output.substr(table));
  std::string line;
  std::vector<std::string> labels;
  std::getline(rows, line);
  std::getline(rows, line);
  while (std::getline(rows, line) && line.rfind("-----", 0) != 0) {
    std::istringstream row(line);
    std::string label;
    for (int k = 0; k < 6; ++k) row >> label;
    labels.push_back(label);
  }
  ASSERT_GE(labels.size(), 3u);
  EXPECT_EQ(labels[0], "guess");
  EXPECT_EQ(labels[1], "diag");
  EXPECT_EQ(labels.back(), "ediis");
  EXPECT_TRUE(run.Has("Calculate PHO transformation derivatives ... done\n"));
  const size_t second = run.output.rfind("Final total energy: ");
  EXPECT_NEAR(std::strtod(run.output.c_str() + second + 20, nullptr), After(run, "Final total energy: "), 2e-8);
  ASSERT_TRUE(run.FileExists("job-grad.xyz"));
  std::istringstream file(run.ReadFile("job-grad.xyz"));
  int n = 0;
  file >> n;
  EXPECT_EQ(n, 12);
}

// Iodoethane with the QM region I-CH2 and a hybrid-orbital boundary on the CH2 carbon, iodine
// in def2-SVP with its 28-electron pseudopotential: the SCF holds 53 + 6 - 28 - 3 = 28
// electrons, and the auxiliary hybrids take 1 - (-0.15)/3 = 1.05 each, so the QM region carries
// the CHARMM charge of its atoms (-0.2 + 0.05): the core electrons of the pseudopotential do not
// enter the hybrids' occupations.
TEST(QMMMEnergy, HybridOrbitalOccupationsLeaveOutPseudopotentialCores) {
  std::string input = Input(" energy hf/charmm\n", kQMMM + "iodoethane.xyz", kQMMM + "iodoethane.psf",
                            kQMMM + "iodoethane.prm", "1-2\n link pho");
  const size_t basis = input.find("basis\n");
  input = input.substr(0, basis) +
          "basis\n def2-svp\nend\npseudopotential\n def2-ecp\nend\n"
          "scf\n energy_cov 1e-8\n density_cov 1e-6\n max_it 200\nend\n";
  RunResult run = RunTarnu(input);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has(" # of electrons:       28\n"));
  EXPECT_TRUE(run.Has("   Sum             -0.15000000"));
  EXPECT_TRUE(run.Has("     0              -0.1500             -31.1500              31.0000 |e|\n"));
}
