// The "pi" task end to end: path-integral Monte Carlo with CHARMM, NDDO and SCF bead potentials,
// its log and files, a free particle with its exact centroid-virial kinetic energy, restarts and
// several seed geometries, and the analysis step without a method word.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;
using tarnu_e2e::RunTarnuArgs;

namespace {

const std::string kData = std::string(TARNU_E2E_DATA_DIR) + "/charmm/";

std::string CharmmBlock(const std::string& psf, const std::string& prm = "nma.prm") {
  return "charmm\n topology " + kData + psf + "\n parameters " + kData + prm + "\n rcutoff 15\n rswitch 16\nend\n";
}

const char* kPimcBlock =
    "pimc\n num_blocks 6\n blocks_to_equiv 2\n steps_per_block 20\n num_beads 8\n num_bead_disp_per_step 4\n"
    " temp 300\n min_energy 0.0\nend\n";

// Runs `input` in the subdirectory `sub` of the test's fresh directory `base`, so that the files
// of several runs stay side by side; `files` are written there first (name, content).
RunResult RunIn(const std::string& base, const std::string& sub, const std::string& input,
                const std::vector<std::pair<std::string, std::string>>& files = {}) {
  const std::string dir = base + sub + "/";
  mkdir(dir.c_str(), 0755);
  std::ofstream(dir + "job.inp") << input;
  for (const auto& f : files) std::ofstream(dir + f.first) << f.second;
  return RunTarnuArgs({"job.inp"}, dir);
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

int CountFrames(const std::string& xyz) {
  int frames = 0;
  for (const std::string& l : Split(xyz))
    if (l.rfind("i = ", 0) == 0) ++frames;
  return frames;
}

// The table rows of blocks from `from` on, without the cost column, and the final means.
std::vector<std::string> Rows(const RunResult& run, int from) {
  std::vector<std::string> rows;
  const std::vector<std::string> lines = run.Lines();
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    std::istringstream w(lines[i]);
    int block = -1;
    double value = 0.0;
    if (!(w >> block >> value) || block < from || lines[i + 1].find("+/-") == std::string::npos) continue;
    rows.push_back(lines[i].substr(0, lines[i].find_last_of(' ')));
    rows.push_back(lines[i + 1]);
  }
  for (const std::string& l : lines)
    if (l.rfind("mean ", 0) == 0) rows.push_back(l);
  return rows;
}

TEST(PathIntegralMonteCarlo, CharmmRunWritesLogTableAndFiles) {
  RunResult run = RunTarnu("task\n pi charmm\nend\nmol\n " + kData + "nma.xyz\nend\n" + CharmmBlock("nma.psf") +
                           kPimcBlock);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  for (const char* line :
       {"Step 1: \nTask: Perform PIMC simulation with CHARMM force field.\n",
        "minimum total electronic energy = 0.000000000000000 Hartree\n", "         Initial seed =    558085479\n",
        "Each atom is discretised into 8 beads using staging sampling method.\n",
        "---- Path Integral Monte Carlo Simulation Begins (1 out of 1) ----\n",
        "Number of atoms:                                       12 \n",
        "The quantum Hamiltonian operator is constructed using Primitive approximation scheme\n",
        "Number of beads displaced per step (staging)            4 \n",
        "       block    Total(KE_cv + PE)           Kinetic(KE_cv)               Potential   # pe evaluations    Cost \n",
        "           MC acceptance ratio = ", "           Staging acceptance ratio = ",
        "mean kinetic energy = ", "mean kinetic energy via centroid virial form = ", "mean potential energy = ",
        "mean total internal energy = ", "mean total internal energy (using CV expression) = ",
        "PIMC simulation is finished ... (1 out of 1)\n", "PIMC simulation consumed "})
    EXPECT_TRUE(run.Has(line)) << line;
  // Block 0 is evaluated once (8 bead sets); each block has 20 steps of one whole-atom move (8
  // bead sets) and one staging move of 4 beads.
  EXPECT_TRUE(run.Has("   8 ")) << run.output;
  EXPECT_TRUE(run.Has("          240  ")) << run.output;
  EXPECT_EQ(Split(run.ReadFile("job-pimc-log.dat")).size(), 4u);  // production blocks 3 to 6
  const std::string xyz = run.ReadFile("job-pimc-ringpolymer-coord.xyz");
  EXPECT_EQ(CountFrames(xyz), 4);
  EXPECT_EQ(Split(xyz).size(), 4u * 14u);  // 12 centroids per frame
  EXPECT_EQ(Split(run.ReadFile("blkavg-ringpolymer-coord.dat")).size(), 4u * 8u * 14u);
  EXPECT_EQ(Split(run.ReadFile("chk")).size(), 3u * 96u + 8u + 7u);
}

TEST(PathIntegralMonteCarlo, NddoRunWarnsAndSamples) {
  RunResult run = RunTarnu(
      "task\n pi AM1\nend\nmol\n O 0.0 0.0 0.117\n H 0.0 0.757 -0.467\n H 0.0 -0.757 -0.467\nend\n"
      "nddo\n print_level printnone\nend\npimc\n num_blocks 3\n blocks_to_equiv 1\n steps_per_block 4\n"
      " num_beads 4\n num_bead_disp_per_step 2\n temp 300\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("WARNING: PI-NDDO results have not been tested\nTask: Perform PIMC simulation with NDDO method.\n"))
      << run.output;
  EXPECT_TRUE(run.Has("mean potential energy = -0.0")) << run.output;  // AM1 heat of formation of water
  EXPECT_TRUE(run.Has("           Staging acceptance ratio = ")) << run.output;
  EXPECT_EQ(Split(run.ReadFile("job-pimc-log.dat")).size(), 2u);
  EXPECT_EQ(CountFrames(run.ReadFile("job-pimc-ringpolymer-coord.xyz")), 2);
  EXPECT_EQ(Split(run.ReadFile("chk")).size(), 3u * 12u + 4u + 7u);
}

TEST(PathIntegralMonteCarlo, ScfRunSamplesHydrogenMolecule) {
  RunResult run = RunTarnu(
      "task\n pi hf\nend\nmol\n H 0.0 0.0 0.0\n H 0.0 0.0 0.74\nend\nbasis\n sto-3g\nend\n"
      "pimc\n num_blocks 2\n blocks_to_equiv 1\n steps_per_block 3\n num_beads 2\n num_bead_disp_per_step 1\n"
      " temp 300\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("\n\nTask: Perform PIMC simulation with self-consistent field method.\n")) << run.output;
  // HF/STO-3G of H2 near 0.74 Angstrom is -1.1167 Hartree (Psi4 1.3.2, -1.11675931); the rings
  // spread the bond a little.
  const size_t at = run.output.find("mean potential energy = ");
  ASSERT_NE(at, std::string::npos) << run.output;
  const double v = std::strtod(run.output.c_str() + at + 24, nullptr);
  EXPECT_NEAR(v, -1.1168, 0.01);
}

// Carbon monoxide with its one CHARMM bond, E = 620 (r - 1.23)^2 kcal/mol (no non-bonded pair):
// after the run, every bead energy and gradient of the checkpoint belongs to its own bead set.
// Whole-atom moves of about 1 bohr are nearly always rejected, so the checkpoint holds the
// state a staging move left, in which only the bead sets that move evaluated are new.
TEST(PathIntegralMonteCarlo, CharmmBeadEnergiesAndGradientsBelongToTheirBeadSets) {
  RunResult run = RunTarnu("task\n pi charmm\nend\nmol\n " + kData + "co.xyz\nend\n" + CharmmBlock("co.psf") +
                           "pimc\n num_blocks 3\n steps_per_block 25\n num_beads 6\n num_bead_disp_per_step 2\n"
                           " atom_disp 20000\n temp 300\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::vector<std::string> chk = Split(run.ReadFile("chk"));
  const int P = 6, N = 2, NT = N * P;
  ASSERT_EQ(static_cast<int>(chk.size()), 3 * NT + P + 7);
  auto vec = [&](int line) {
    std::istringstream w(chk[line]);
    double x, y, z;
    w >> x >> y >> z;
    return std::vector<double>{x, y, z};
  };
  const double a = 0.52917721067, kcal = 0.00159360145, kcal_grad = 0.0008432975702306675;
  for (int k = 0; k < P; ++k) {
    const std::vector<double> c = vec(k), o = vec(P + k);  // bohr, atom by atom
    double d[3], r = 0.0;
    for (int j = 0; j < 3; ++j) {
      d[j] = (c[j] - o[j]) * a;
      r += d[j] * d[j];
    }
    r = std::sqrt(r);
    const double energy = std::strtod(chk[3 * NT + k].c_str(), nullptr);
    EXPECT_NEAR(energy, 620.0 * (r - 1.23) * (r - 1.23) * kcal, 1e-12) << "bead set " << k;
    const std::vector<double> g = vec(NT + k * N);  // carbon of bead set k, Hartree/bohr
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(g[j], 2.0 * 620.0 * (r - 1.23) * d[j] / r * kcal_grad, 1e-12) << "bead set " << k;
  }
}

// QM/MM beads with the QM region in the middle of the system: its atoms take their element
// masses and symbols, the MM atoms those of the topology (the labels of the bead file show it).
TEST(PathIntegralMonteCarlo, QMMMRunLabelsQMAtomsByElementAndMMAtomsByTopology) {
  RunResult run = RunTarnu("task\n pi hf/charmm\nend\nmol\n " + kData + "water20.xyz\nend\nqmmm\n qm_region 4-6\nend\n" +
                           CharmmBlock("water20.psf", "water.prm") +
                           "basis\n sto-3g\nend\npimc\n num_blocks 2\n blocks_to_equiv 1\n steps_per_block 1\n"
                           " num_beads 2\n num_bead_disp_per_step 1\n temp 300\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("\n\nTask: Perform PIMC simulation with self-consistent field and CHARMM force field.\n"));
  const std::vector<std::string> blk = Split(run.ReadFile("blkavg-ringpolymer-coord.dat"));
  ASSERT_EQ(blk.size(), 2u * 62u);
  EXPECT_EQ(blk[2].rfind("OH2 ", 0), 0u) << blk[2];
  EXPECT_EQ(blk[3].rfind("H1 ", 0), 0u) << blk[3];
  EXPECT_EQ(blk[5].rfind("O ", 0), 0u) << blk[5];
  EXPECT_EQ(blk[6].rfind("H ", 0), 0u) << blk[6];
  EXPECT_EQ(blk[8].rfind("OH2 ", 0), 0u) << blk[8];
}

// One uncharged atom without any term of the force field: the potential is zero everywhere.
std::string FreeParticleInput(int blocks, const std::string& extra = "") {
  return "task\n pi charmm\nend\nmol\n H 0.0 0.0 0.0\nend\n" + CharmmBlock("h1.psf") + "pimc\n num_blocks " +
         std::to_string(blocks) + "\n blocks_to_equiv 1\n steps_per_block 30\n num_beads 8\n"
         " num_bead_disp_per_step 3\n temp 300\n" + extra + "end\n";
}

TEST(PathIntegralMonteCarlo, FreeParticleHasExactCentroidVirialKineticEnergy) {
  RunResult run = RunTarnu(FreeParticleInput(6));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // 3/2 kT at 300 K with k = 3.16681520371153e-06 Hartree/K: 0.00142507 Hartree, without spread.
  const std::vector<std::string> rows = Rows(run, 2);
  ASSERT_EQ(rows.size(), 2u * 5u + 5u);
  for (int b = 0; b < 5; ++b) {
    EXPECT_NE(rows[2 * b].find("(0.00142507)"), std::string::npos) << rows[2 * b];
    // Errors of the totals (KE_cv + PE in brackets), of the kinetic energies (KE_cv in brackets)
    // and of the potential.
    const std::string& e = rows[2 * b + 1];
    const size_t first = e.find("(0.00000000)    +/-");
    ASSERT_NE(first, std::string::npos) << e;
    EXPECT_NE(e.find("(0.00000000)    +/-0.00000000", first + 1), std::string::npos) << e;
  }
  EXPECT_TRUE(run.Has("mean kinetic energy via centroid virial form = 0.00142507 +/- 0.00000000 Hartree\n"));
  EXPECT_TRUE(run.Has("mean potential energy = 0.00000000 +/- 0.00000000 Hartree\n"));
  EXPECT_TRUE(run.Has("           MC acceptance ratio = 1.000000\n           Staging acceptance ratio = 1.000000\n"));
}

TEST(PathIntegralMonteCarlo, RestartOfThreeBlocksContinuesTheSixBlockRun) {
  const std::string base = tarnu_e2e::FreshDirectory();
  RunResult six = RunIn(base, "six", FreeParticleInput(6));
  RunResult three = RunIn(base, "three", FreeParticleInput(3, " checkpoint_fn First.chk\n"));
  ASSERT_EQ(three.exit_code, 0) << three.output;
  RunResult rest = RunIn(base, "rest", FreeParticleInput(6, " restart " + three.directory + "First.chk\n"));
  ASSERT_EQ(rest.exit_code, 0) << rest.output;
  EXPECT_TRUE(rest.Has("Reading beads coordinates from " + three.directory + "First.chk ...")) << rest.output;
  EXPECT_FALSE(rest.Has("Total(KE_cv + PE)"));
  const std::vector<std::string> expected = Rows(six, 4);
  ASSERT_EQ(expected.size(), 2u * 3u + 5u);
  EXPECT_EQ(Rows(rest, 4), expected);
}

// A seed file of two geometries runs two simulations. A checkpoint continues its own pass only:
// restarted from the first seed's checkpoint, the run goes on to the second seed and ends.
TEST(PathIntegralMonteCarlo, SeedGeometriesEachRunAndARestartContinuesOnlyItsOwn) {
  const std::string base = tarnu_e2e::FreshDirectory();
  const std::string two = "1\nseed a 1\nH 0.0 0.0 0.0\n1\nseed b 2\nH 0.5 0.0 0.0\n";
  RunResult run = RunIn(base, "two", FreeParticleInput(3, " seed_geo_from_file Seeds.xyz\n"), {{"Seeds.xyz", two}});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("# of initial seed molecular geometry = 2\n"));
  EXPECT_TRUE(run.Has("---- Path Integral Monte Carlo Simulation Begins (1 out of 2) ----\n"));
  EXPECT_TRUE(run.Has("---- Path Integral Monte Carlo Simulation Begins (2 out of 2) ----\n"));
  EXPECT_TRUE(run.Has("PIMC simulation is finished ... (2 out of 2)\n"));
  EXPECT_NE(run.ReadFile("chk").find("Step 1 from checkpoint file: Seeds.xyz\n"), std::string::npos);

  RunResult one = RunIn(base, "one", FreeParticleInput(3, " seed_geo_from_file Seeds.xyz\n"),
                        {{"Seeds.xyz", "1\nseed a 1\nH 0.0 0.0 0.0\n"}});
  ASSERT_EQ(one.exit_code, 0) << one.output;
  RunResult rest = RunIn(base, "rest",
                         FreeParticleInput(6, " seed_geo_from_file Seeds.xyz\n restart " + one.directory + "chk\n"),
                         {{"Seeds.xyz", two}});
  ASSERT_EQ(rest.exit_code, 0) << rest.output;
  EXPECT_TRUE(rest.Has("Reading beads coordinates from " + one.directory + "chk ...")) << rest.output;
  EXPECT_TRUE(rest.Has("PIMC simulation is finished ... (1 out of 2)\n"));
  EXPECT_TRUE(rest.Has("PIMC simulation is finished ... (2 out of 2)\n"));
  // The second pass starts afresh: its table begins with block 0.
  EXPECT_EQ(rest.output.find("Total(KE_cv + PE)"), rest.output.rfind("Total(KE_cv + PE)"));
  EXPECT_NE(rest.output.find("Total(KE_cv + PE)"), std::string::npos);
}

TEST(PathIntegralTask, WithoutMethodWordAnalysesOrEnds) {
  const std::string base = tarnu_e2e::FreshDirectory();
  RunResult none = RunIn(base, "none", "task\n pi\nend\npimc\n temp 300\nend\n");
  EXPECT_EQ(none.exit_code, 0) << none.output;
  EXPECT_TRUE(none.Has("enable pifep analysis: 0\n")) << none.output;
  RunResult run = RunIn(base, "analysis",
                        "task\n pi\nend\npifep_analysis\n log_fn Fep.dat\n num_classical_coords 1\n temperature 300\nend\n",
                        {{"Fep.dat",
                          "1     0.0010000000 +/-    0.0001000000    0.0005000000 +/-    0.0000500000 \nmean delta G\n"}});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("enable pifep analysis: 1\n\nTask: Perform PI-FEP analysis for file: Fep.dat\n")) << run.output;
  EXPECT_TRUE(run.Has("============== Total mean obtained from 1 samples ===============\n")) << run.output;
  // One configuration: G_L and G_H are the logged values themselves.
  EXPECT_TRUE(run.Has("   delta G (cm -> qm) =  1.00000000e-03 +/-")) << run.output;
  EXPECT_TRUE(run.Has("   delta G (cm -> qm) =  5.00000000e-04 +/-")) << run.output;
}

// A trajectory of N-methylacetamide: the input geometry, then the C-methyl group nudged.
std::string NmaFrame(int k) {
  const std::string atoms[12] = {"C      -1.300000    -0.750000     0.000000", "H      -1.250000    -1.840000     0.080000",
                                 "H      -1.850000    -0.420000     0.890000", "H      -1.870000    -0.470000    -0.890000",
                                 "C       0.000000     0.000000     0.000000", "O       0.000000     1.230000     0.050000",
                                 "N       1.160000    -0.680000     0.020000", "H       1.120000    -1.670000    -0.060000",
                                 "C       2.450000    -0.020000     0.010000", "H       2.330000     1.070000     0.050000",
                                 "H       3.010000    -0.330000     0.900000", "H       3.030000    -0.300000    -0.880000"};
  std::string frame = "12\nframe " + std::to_string(k) + "\n";
  for (int i = 0; i < 12; ++i) {
    std::string line = atoms[i];
    if (i == 1 && k > 1) line = "H      -1.250000    -1.8" + std::to_string(3 + k) + "0000     0.080000";
    frame += line + "\n";
  }
  return frame;
}

std::string FepInput(const std::string& extra) {
  return "task\n pi charmm\nend\nmol\n " + kData + "nma.xyz\nend\n" + CharmmBlock("nma.psf") +
         "pifep\n sampling bisection\n bisection_level 2\n classical_coord_file Traj.xyz\n num_pifep_samples 6\n"
         " isotope_indices 2-3\n isotope_num 2 2\n write_log Fep.dat\n random_seed 7\n temp 300\n" + extra + "end\n";
}

TEST(PathIntegralFreeEnergy, CharmmRunLogsEveryConfigurationAndTheTotals) {
  const std::string base = tarnu_e2e::FreshDirectory();
  const std::string traj = NmaFrame(1) + NmaFrame(2) + NmaFrame(3);
  RunResult run = RunIn(base, "run", FepInput(""), {{"Traj.xyz", traj}});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  for (const char* line :
       {"Step 1: \nTask: Perform PI-FEP simulation with CHARMM force field.\n",
        "---- Path Integral Free Energy Perturbation Simulation Begins ----\n",
        "Number of PI-FEP samples:            6 \n", "Each atom is discretised into 4 beads.\n",
        "Reading classical trajectory from file:    Traj.xyz\n", "# of classical configuration: 3\n",
        // Topology labels, the new one followed by the 0-based atom index.
        "Atoms specified for PI-FEP isotopic mass exchange:  2: HL1 -> 2H1 3: HL2 -> 2H2\n",
        "Atom   Mass(amu)         X(bohr)         Y(bohr)         Z(bohr)\n",
        "HL1      1.00800000     -2.36215766     -3.47709607      0.15117809\n",
        "         Initial seed =            7\n", "      step #      V_qm(L)      V_qm(H)         K\n",
        "============== Total mean obtained from double average ===============\n",
        "    FEP exp(-beta deltaG(H->L)) = ", "Mean deltaG values are written into Fep.dat\n",
        "----PI-FEP simulations finished-----------\n"})
    EXPECT_TRUE(run.Has(line)) << line;
  const std::vector<std::string> log = Split(run.ReadFile("Fep.dat"));
  ASSERT_EQ(log.size(), 6u) << run.ReadFile("Fep.dat");
  EXPECT_EQ(log[0].rfind("1 ", 0), 0u);
  EXPECT_EQ(log[2].rfind("3 ", 0), 0u);
  EXPECT_EQ(log[3].rfind(" mean delta G (cm -> qm^L) = ", 0), 0u);
  EXPECT_EQ(log[5].rfind("exp(-beta deltaG(H->L)) = ", 0), 0u);
  EXPECT_EQ(Split(run.ReadFile("chk")).size(), 11u);
  EXPECT_EQ(Split(run.ReadFile("chk"))[1], "6");
  EXPECT_EQ(Split(run.ReadFile("chk"))[2], "3");

  // The analysis of that log, in the same directory.
  RunResult analysis =
      RunIn(base, "run", "task\n pi\nend\npifep_analysis\n log_fn Fep.dat\n num_classical_coords 3\n temperature 300\nend\n");
  ASSERT_EQ(analysis.exit_code, 0) << analysis.output;
  EXPECT_TRUE(analysis.Has("============== Total mean obtained from 3 samples ===============\n")) << analysis.output;
  EXPECT_TRUE(analysis.Has("   IE = ")) << analysis.output;
}

// A restart from the checkpoint at the end of a configuration redoes no sampling there, reports
// it again and continues with the next one: the log equals that of the uninterrupted run.
TEST(PathIntegralFreeEnergy, RestartAfterAConfigurationReproducesTheLog) {
  const std::string base = tarnu_e2e::FreshDirectory();
  RunResult whole = RunIn(base, "whole", FepInput(""), {{"Traj.xyz", NmaFrame(1) + NmaFrame(2)}});
  ASSERT_EQ(whole.exit_code, 0) << whole.output;
  RunResult first = RunIn(base, "first", FepInput(""), {{"Traj.xyz", NmaFrame(1)}});
  ASSERT_EQ(first.exit_code, 0) << first.output;
  RunResult rest = RunIn(base, "rest", FepInput(" restart " + first.directory + "chk\n"),
                         {{"Traj.xyz", NmaFrame(1) + NmaFrame(2)}});
  ASSERT_EQ(rest.exit_code, 0) << rest.output;
  EXPECT_TRUE(rest.Has("Skip reading 1 classical configurations.\n")) << rest.output;
  const std::vector<std::string> expected = Split(whole.ReadFile("Fep.dat"));
  ASSERT_EQ(expected.size(), 5u);
  EXPECT_EQ(Split(rest.ReadFile("Fep.dat")), expected);
}

// SCF beads: the primitive action needs no gradients (the model is built without them), the
// Takahashi-Imada action does.
TEST(PathIntegralFreeEnergy, ScfRunsWithAndWithoutGradients) {
  const std::string base = tarnu_e2e::FreshDirectory();
  for (const char* action : {"pa", "tia"}) {
    RunResult run = RunIn(base, action,
                          "task\n pi hf\nend\nmol\n H 0.0 0.0 0.0\n H 0.0 0.0 0.74\nend\nbasis\n sto-3g\nend\n"
                          "pifep\n action " + std::string(action) +
                              "\n sampling bisection\n bisection_level 2\n classical_coord_file Traj.xyz\n"
                              " num_pifep_samples 3\n isotope_indices 2\n isotope_num 2\n random_seed 3\n temp 300\nend\n",
                          {{"Traj.xyz", "2\nH2\nH 0.0 0.0 0.0\nH 0.0 0.0 0.74\n"}});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(run.Has("\n\nTask: Perform PI-FEP simulation with self-consistent field method.\n")) << action;
    EXPECT_TRUE(run.Has("Atoms specified for PI-FEP isotopic mass exchange:  2: H -> 2H\n")) << action;
    // The classical energy of the frame: HF/STO-3G of H2 at 0.74 Angstrom, -1.11675931 Hartree
    // (Psi4 1.3.2, scf_type pk).
    EXPECT_TRUE(run.Has("Classical energy = -1.11675930")) << run.output;
    EXPECT_TRUE(run.Has(" mean delta G = ")) << action;
  }
}

TEST(PathIntegralFreeEnergy, TrajectoryFormatErrorsStop) {
  const std::string base = tarnu_e2e::FreshDirectory();
  RunResult missing = RunIn(base, "missing", FepInput(""));
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_TRUE(missing.Has("Error occurs: Cannot open XYZ file \"Traj.xyz\".")) << missing.output;
  RunResult cut = RunIn(base, "cut", FepInput(""), {{"Traj.xyz", NmaFrame(1) + "12\nframe 2\nC 0 0 0\n"}});
  EXPECT_EQ(cut.exit_code, 1);
  EXPECT_TRUE(cut.Has("Error occurs: Incorrect XYZ format in \"Traj.xyz\": 12 lines are expected but only 1 lines are read."))
      << cut.output;
  RunResult count = RunIn(base, "count", FepInput(""), {{"Traj.xyz", "0\nframe\n"}});
  EXPECT_EQ(count.exit_code, 1);
  EXPECT_TRUE(count.Has("Error occurs: Incorrect XYZ format in \"Traj.xyz\" at \"0\": A positive integer is needed."))
      << count.output;
}

// Seed frames must hold the atoms of the model's molecule: the model evaluates every bead set.
TEST(PathIntegralMonteCarlo, SeedFrameOfOtherAtomsStops) {
  const std::string base = tarnu_e2e::FreshDirectory();
  RunResult run = RunIn(base, "run", FreeParticleInput(2, " seed_geo_from_file Seeds.xyz\n"),
                        {{"Seeds.xyz", "2\nseed a 1\nH 0 0 0\nH 0 0 1\n"}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("Error occurs: The seed geometries hold 2 atoms, but the molecule of the model has 1.")) << run.output;
}

}  // namespace
