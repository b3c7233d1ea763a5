// The Monte Carlo driver on potentials with closed-form answers: a free particle and an isotropic
// harmonic well installed as the bead potential, the set-up of rings, the block report with its
// checkpoint and ring-polymer frame, restarts, and the seed and checkpoint readers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/ComputationalData.h"
#include "pi/PathIntegral.h"
#include "support/CaptureStdout.h"
#include "support/CaseName.h"
#include "support/FatalTest.h"
#include "support/InputFromText.h"
#include "support/KilledWhileWriting.h"
#include "support/ScratchDirectory.h"
#include "system/Constants.h"

namespace vexalo {
namespace {

using PI = PathIntegral;

// 1H in atomic units and the well of the reference values: V = m w^2 r^2 / 2 with w = 0.01 Eh.
const double kMassH = 1.00783 * 1822.888481;
const double kOmega = 0.01;

// A fresh directory inside the scratch directory of the process, removed with it.
std::string ScratchDir() {
  std::string name = tarnu_test::ProcessScratchDirectory("pimc-") + "XXXXXX";
  return std::string(mkdtemp(&name[0])) + "/";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Bead sets a potential call covers, as the driver asks for them.
template <class F>
void ForBeadSets(PI::PISnapshot& snap, int first, int last, bool all, F f) {
  const int P = snap.num_beads;
  if (all) {
    first = 0;
    last = P;
  }
  for (int k = first; k < last; ++k) f(all ? k : ((k - 1) % P + P) % P);
}

void Harmonic(const PI::PIArgs&, ComputationalData&, PI::PISnapshot& snap, PI::PIBeads& beads, int first, int last,
              bool all) {
  const int N = snap.num_atoms, P = snap.num_beads;
  ForBeadSets(snap, first, last, all, [&](int b) {
    double v = 0.0;
    for (int i = 0; i < N; ++i) {
      const Vec3D& r = beads.coords[i * P + b];
      const double k = snap.masses[i] * kOmega * kOmega;
      v += 0.5 * k * (r.x * r.x + r.y * r.y + r.z * r.z);
      beads.grads[b * N + i] = Vec3D(k * r.x, k * r.y, k * r.z);
    }
    beads.bead_pot[b] = v - snap.min_energy;
  });
  snap.scf_converged = true;
}

void Free(const PI::PIArgs&, ComputationalData&, PI::PISnapshot& snap, PI::PIBeads& beads, int first, int last,
          bool all) {
  ForBeadSets(snap, first, last, all, [&](int b) { beads.bead_pot[b] = 0.0; });
  snap.scf_converged = true;
}

void NeverEvaluates(const PI::PIArgs&, ComputationalData&, PI::PISnapshot& snap, PI::PIBeads&, int, int, bool) {
  snap.scf_converged = false;
}

void AlwaysFails(const PI::PIArgs&, ComputationalData&, PI::PISnapshot& snap, PI::PIBeads&, int, int, bool) {
  static int calls = 0;
  // The first call (all beads of the initial rings) succeeds, every later one fails.
  snap.scf_converged = calls++ == 0;
}

// Block means of the production blocks, as the block report sees them.
struct BlockMeans {
  std::vector<double> total, kinetic_cv, kinetic_cv_err, kinetic;
};
BlockMeans recorded;

void Record(const PI::PIArgs&, ComputationalData&, PI::PISnapshot& snap, PI::PIBeads&, PI::PISnapshot::Kinetic&,
            PI::PISnapshot::Kinetic_cv&, PI::PISnapshot::Potential&, PI::PISnapshot::Total_energy&,
            PI::PISnapshot::Total_energy_kecv&) {
  if (!snap.production) return;
  recorded.total.push_back(snap.total_energy_avg);
  recorded.kinetic.push_back(snap.kinetic_avg);
  recorded.kinetic_cv.push_back(snap.kinetic_cv_avg);
  recorded.kinetic_cv_err.push_back(snap.kinetic_cv_err);
}

// A model object with only the molecule that the ring-polymer frames are written with.
struct Model {
  ComputationalData::Model model;
  InputFile input = tarnu_test::InputFromText("task\n pi charmm\nend\n");
  ComputationalData data{model, input, false, ComputationalData::Unbuilt{}};
  explicit Model(int N) {
    std::vector<std::string> lines;
    for (int i = 0; i < N; ++i) lines.push_back("H " + std::to_string(3.0 * i) + " 0.0 0.0");
    data.mol_all.LoadFromXYZStrings(lines);
  }
};

// One ring-polymer system of N hydrogen atoms, 3 bohr apart, set up as the run does it, with
// its files in a scratch directory.
struct Sim {
  PI::PIArgs args;
  PI::PISnapshot snap;
  PI::PIBeads beads;
  std::string dir = ScratchDir();
  Model model;
  explicit Sim(int N = 1) : model(N) {
    args.temp = 300.0;
    args.checkpoint_fn = dir + "chk";
    snap.num_atoms = N;
    snap.masses.assign(N, kMassH);
    snap.symbols.assign(N, "H");
    snap.classical_coords.clear();
    for (int i = 0; i < N; ++i) snap.classical_coords.push_back(Vec3D(3.0 * i, 0.0, 0.0));
    snap.seed_geo_index = 0;
  }
  // The set-up of the driver, quietly; then the potential.
  void Init(PI::PISnapshot::BeadPotential potential) {
    tarnu_test::CaptureStdout([&] { PI().InitializeRing(args, snap, beads); });
    snap.blkavg_file = dir + "blkavg-ringpolymer-coord.dat";
    snap.log_file = dir + "job-pimc-log.dat";
    snap.ringpolymer_file = dir + "job-pimc-ringpolymer-coord.xyz";
    snap.bead_potential = potential;
  }
  std::string Run() {
    return tarnu_test::CaptureStdout([&] { PI().DoPIMC(args, model.data, snap, beads); });
  }
};

double Mean(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return s / v.size();
}
double StandardError(const std::vector<double>& v) {
  const double m = Mean(v);
  double s = 0.0;
  for (double x : v) s += (x - m) * (x - m);
  return std::sqrt(s / (v.size() - 1) / v.size());
}

// Exact <K + U> of the finite-P discretisations of an isotropic 3-D well (1H, w = 0.01 Eh), from
// -d ln Z_P / d beta of each action's quadratic form, computed independently of this code (log
// determinant of the discretised action with the springs the moves sample).
struct HarmonicCase {
  const char* name;
  int action;
  int num_beads;  // the option; the Chin action uses three beads per slice
  double temp;
  double exact;
  int blocks;
  int steps_per_block;
  bool long_run;  // runs only with TARNU_LONG_TESTS set
};

class HarmonicWell : public ::testing::TestWithParam<HarmonicCase> {};

TEST_P(HarmonicWell, ReachesTheExactFinitePEnergy) {
  const HarmonicCase& c = GetParam();
  if (c.long_run && !std::getenv("TARNU_LONG_TESTS")) GTEST_SKIP() << "set TARNU_LONG_TESTS=1 to run";
  Sim s;
  s.args.action = c.action;
  s.args.num_beads = c.num_beads;
  s.args.temp = c.temp;
  s.args.num_bead_disp_per_step = 5;
  s.args.atom_disp = 20.0;  // centroid steps of about 0.1 bohr, the width of the well
  s.args.num_blocks = c.blocks + 2;
  s.args.blocks_to_equiv = 2;
  s.args.steps_per_block = c.steps_per_block;
  s.Init(&Harmonic);
  s.snap.block_report = &Record;
  recorded = BlockMeans();
  s.Run();
  ASSERT_EQ(static_cast<int>(recorded.total.size()), c.blocks);
  const double mean = Mean(recorded.total), err = StandardError(recorded.total);
  EXPECT_NEAR(mean, c.exact, 3.0 * err) << "error " << err;
  // The short runs resolve the discretisation error of the primitive action at P = 12 (1.3e-3
  // Eh at 300 K); the long ones that of the higher-order actions at P = 12 (about 5e-5 Eh,
  // against 4e-6 at P = 24: the P^-4 convergence).
  EXPECT_LT(err, c.long_run ? 1.5e-5 : 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    FourActions, HarmonicWell,
    ::testing::Values(HarmonicCase{"pa_P12_300K", 0, 12, 300.0, 0.0137379335, 20, 4000, false},
                      HarmonicCase{"tia_P12_300K", 1, 12, 300.0, 0.0149479869, 20, 4000, false},
                      HarmonicCase{"sca_P12_300K", 2, 12, 300.0, 0.0150337633, 20, 4000, false},
                      HarmonicCase{"ca_n4_300K", 3, 4, 300.0, 0.0148871033, 20, 4000, false},
                      HarmonicCase{"pa_P12_1000K", 0, 12, 1000.0, 0.0162052703, 20, 4000, false},
                      HarmonicCase{"tia_P12_1000K", 1, 12, 1000.0, 0.0163317875, 20, 4000, false},
                      HarmonicCase{"pa_P24_300K", 0, 24, 300.0, 0.0146527069, 40, 20000, true},
                      HarmonicCase{"tia_P24_300K", 1, 24, 300.0, 0.0149971014, 40, 20000, true},
                      HarmonicCase{"sca_P24_300K", 2, 24, 300.0, 0.0150049210, 40, 20000, true},
                      HarmonicCase{"ca_n8_300K", 3, 8, 300.0, 0.0149919842, 40, 20000, true}),
    [](const ::testing::TestParamInfo<HarmonicCase>& info) { return std::string(info.param.name); });


// A free particle: every move is accepted, the centroid-virial kinetic energy is 3/2 N kT at
// every sample and the primitive one averages to it.
TEST(FreeParticle, CentroidVirialKineticEnergyIsExactAtEverySample) {
  Sim s(2);
  s.args.num_beads = 8;
  s.args.num_bead_disp_per_step = 3;
  s.args.num_blocks = 22;
  s.args.blocks_to_equiv = 2;
  s.args.steps_per_block = 500;
  s.Init(&Free);
  s.snap.block_report = &Record;
  recorded = BlockMeans();
  const std::string out = s.Run();
  const double kT = 300.0 * 3.16681520371153e-06, exact = 1.5 * 2 * kT;
  ASSERT_EQ(recorded.kinetic_cv.size(), 20u);
  for (size_t b = 0; b < recorded.kinetic_cv.size(); ++b) {
    EXPECT_NEAR(recorded.kinetic_cv[b], exact, 1e-15) << "block " << b;
    EXPECT_LT(recorded.kinetic_cv_err[b], 1e-15) << "block " << b;
  }
  const double err = StandardError(recorded.kinetic);
  EXPECT_NEAR(Mean(recorded.kinetic), exact, 3.0 * err);
  // Accepted over attempted moves: every whole-atom move moves both atoms and every bead move
  // one ring, so both ratios are 1 (not 1/N).
  EXPECT_NE(out.find("           MC acceptance ratio = 1.000000\n           Staging acceptance ratio = 1.000000\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("acceptance ratio = 0.5"), std::string::npos);
}

TEST(FailedEvaluations, StopTheRunAfterAHundredInARow) {
  Sim s;
  s.args.num_beads = 4;
  s.args.num_bead_disp_per_step = 2;
  s.Init(&AlwaysFails);
  s.snap.block_report = &Record;
  EXPECT_FATAL_ERROR(PI().DoPIMC(s.args, s.model.data, s.snap, s.beads),
                     "The bead potentials failed 100 times in a row in block 1; the trial moves cannot be evaluated.");
}

// Without the energies of the initial rings the first Metropolis test would compare against
// zeros: the run stops instead.
TEST(FailedEvaluations, InitialRingsWithoutEnergiesStop) {
  Sim s;
  s.args.num_beads = 4;
  s.args.num_bead_disp_per_step = 2;
  s.Init(&NeverEvaluates);
  EXPECT_FATAL_ERROR(PI().DoPIMC(s.args, s.model.data, s.snap, s.beads),
                     "The bead potentials of the initial ring polymers could not be evaluated.");
}

// The rows of the console table after the cost column is dropped (the only wall-clock figure).
std::vector<std::string> TableRows(const std::string& out, int from_block) {
  std::vector<std::string> rows;
  const std::vector<std::string> lines = Lines(out);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    std::istringstream w(lines[i]);
    int block = -1;
    double total = 0.0;
    if (!(w >> block) || block < from_block || lines[i + 1].find("+/-") == std::string::npos) continue;
    if (!(w >> total)) continue;
    std::string row = lines[i].substr(0, lines[i].find_last_of(' '));
    rows.push_back(row);
    rows.push_back(lines[i + 1]);
  }
  for (const std::string& l : lines)
    if (l.rfind("mean ", 0) == 0) rows.push_back(l);
  return rows;
}

TEST(Restart, ThreeBlocksAndThreeMoreEqualSixInOneRun) {
  auto setup = [](Sim& s, int blocks) {
    s.args.num_beads = 8;
    s.args.num_bead_disp_per_step = 3;
    s.args.atom_disp = 20.0;
    s.args.num_blocks = blocks;
    s.args.blocks_to_equiv = 1;
    s.args.steps_per_block = 50;
  };
  Sim whole;
  setup(whole, 6);
  whole.Init(&Harmonic);
  const std::vector<std::string> six = TableRows(whole.Run(), 4);

  Sim first;
  setup(first, 3);
  first.Init(&Harmonic);
  first.Run();
  Sim second;
  setup(second, 6);
  second.args.restart = true;
  second.args.restart_file = first.args.checkpoint_fn;
  second.Init(&Harmonic);
  const std::string out = second.Run();
  // The table header belongs to the report of block 0, which a restart does not repeat.
  EXPECT_EQ(out.find("Total(KE_cv + PE)"), std::string::npos);
  const std::vector<std::string> rest = TableRows(out, 4);
  ASSERT_EQ(six.size(), 11u);
  EXPECT_EQ(rest, six);
}

// The files of the block report for 2 atoms, 4 beads and 5 blocks of which 2 equilibrate.
TEST(BlockReport, WritesLogFramesBlockAveragesAndCheckpoint) {
  Sim s(2);
  s.args.num_beads = 4;
  s.args.num_bead_disp_per_step = 2;
  s.args.num_blocks = 5;
  s.args.blocks_to_equiv = 2;
  s.args.steps_per_block = 10;
  s.Init(&Harmonic);
  s.Run();
  const std::vector<std::string> log = Lines(ReadAll(s.snap.log_file));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].rfind("3     ", 0), 0u) << log[0];
  const std::vector<std::string> chk = Lines(ReadAll(s.args.checkpoint_fn));
  ASSERT_EQ(chk.size(), 35u);  // 3 x 8 + 4 + 7
  EXPECT_EQ(chk[28].rfind("5 ", 0), 0u) << chk[28];
  EXPECT_EQ(chk[34], "Step 0 from checkpoint file: ");
  // Three production blocks of four bead frames of two atoms.
  const std::vector<std::string> blk = Lines(ReadAll(s.snap.blkavg_file));
  ASSERT_EQ(blk.size(), 3u * 4u * 4u);
  EXPECT_EQ(blk[0], "   2");
  EXPECT_EQ(blk[1], " block #3, bead index 0");
  EXPECT_EQ(blk[4 * 4 + 1], " block #4, bead index 0");
  // Each ring-polymer frame holds the two centroids in Angstrom; the last one is the state the
  // checkpoint holds.
  const std::vector<std::string> xyz = Lines(ReadAll(s.snap.ringpolymer_file));
  ASSERT_EQ(xyz.size(), 3u * 4u);
  EXPECT_EQ(xyz[1].rfind("i = 3 Total electronic energy  = ", 0), 0u) << xyz[1];
  for (int i = 0; i < 2; ++i) {
    double c[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 4; ++k) {
      std::istringstream w(chk[i * 4 + k]);
      for (double& x : c) {
        double v;
        w >> v;
        x += v / 4.0;
      }
    }
    std::istringstream w(xyz[8 + 2 + i]);
    std::string symbol;
    double x, y, z;
    w >> symbol >> x >> y >> z;
    EXPECT_EQ(symbol, "H");
    EXPECT_NEAR(x, c[0] * 0.52917721067, 1e-8);
    EXPECT_NEAR(y, c[1] * 0.52917721067, 1e-8);
    EXPECT_NEAR(z, c[2] * 0.52917721067, 1e-8);
  }
}

// Block estimates that are not numbers end the run before the block's checkpoint is written.
TEST(BlockReport, EstimatesThatAreNotNumbersStop) {
  Sim s(2);
  s.args.num_beads = 4;
  s.args.num_bead_disp_per_step = 2;
  s.Init(&Harmonic);
  s.snap.block = 2;
  s.snap.total_energy_avg = s.snap.total_energy_kecv_avg = s.snap.kinetic_cv_avg = s.snap.potential_avg = 0.0;
  s.snap.total_energy_err = s.snap.total_energy_kecv_err = s.snap.kinetic_err = s.snap.kinetic_cv_err = 0.0;
  s.snap.potential_err = 0.0;
  s.snap.kinetic_avg = std::nan("");
  PI::PISnapshot::Kinetic k;
  EXPECT_FATAL_ERROR(PI::BlockReport(s.args, s.model.data, s.snap, s.beads, k, k, k, k, k),
                     "The PIMC energies of block 2 are not finite numbers (total 0.000000, kinetic nan, potential");
  EXPECT_FALSE(std::ifstream(s.args.checkpoint_fn).good());
}

// Bead counts, coefficients and initial rings of the set-up.
struct RingCase {
  const char* name;
  int sampling, action, num_beads, level;
  int expected_beads;
  bool odd_message;
};

class RingSetUp : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingSetUp, BeadCountFollowsSamplingAndAction) {
  const RingCase& c = GetParam();
  Sim s;
  s.args.sampling = c.sampling;
  s.args.action = c.action;
  s.args.num_beads = c.num_beads;
  s.args.bisection_level = c.level;
  const std::string out = tarnu_test::CaptureStdout([&] { PI().InitializeRing(s.args, s.snap, s.beads); });
  EXPECT_EQ(s.snap.num_beads, c.expected_beads);
  EXPECT_EQ(out.find("Suzuki-Chin scheme must have even number of beads\n") != std::string::npos, c.odd_message);
  EXPECT_EQ(static_cast<int>(s.beads.coords.size()), c.expected_beads);
  EXPECT_EQ(static_cast<int>(s.beads.ring_coords.size()), c.expected_beads + 1);
  EXPECT_NE(out.find("         Initial seed =    558085479\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RingSetUp,
    ::testing::Values(RingCase{"staging_sca_odd", 1, 2, 5, 6, 6, true}, RingCase{"staging_sca_even", 1, 2, 6, 6, 6, false},
                      RingCase{"staging_ca", 1, 3, 4, 6, 12, false}, RingCase{"staging_pa", 1, 0, 7, 6, 7, false},
                      RingCase{"bisection_level3", 0, 0, 20, 3, 8, false}),
    [](const ::testing::TestParamInfo<RingCase>& info) { return std::string(info.param.name); });

TEST(RingSetUp, ChinCoefficientsOfT0Tenth) {
  Sim s;
  s.args.action = 3;
  s.args.num_beads = 4;
  s.args.t0 = 0.1;
  s.args.a1 = 0.1;
  tarnu_test::CaptureStdout([&] { PI().InitializeRing(s.args, s.snap, s.beads); });
  EXPECT_NEAR(s.snap.ca_v1, 1.0 / (6.0 * 0.64), 1e-15);
  EXPECT_NEAR(s.snap.ca_v2, 0.4791666666666667, 1e-15);
  EXPECT_NEAR(s.snap.ca_u0, (1.0 - 1.25 + 1.0 / (6.0 * 0.512)) / 12.0, 1e-15);
  EXPECT_NEAR(s.snap.ca_u0, 0.0062934027777778, 1e-15);
  EXPECT_NEAR(s.snap.ca_t1, 0.4, 1e-15);
  EXPECT_NEAR(s.snap.ca_inv_t1, 2.5, 1e-14);
  EXPECT_NEAR(s.snap.ca_inv_t0, 10.0, 1e-14);
}

TEST(RingSetUp, ChinActionWithBisectionStopsBeforeAnyEvaluation) {
  Sim s;
  s.args.action = 3;
  s.args.sampling = 0;
  s.args.bisection_level = 4;
  EXPECT_FATAL_ERROR(PI().InitializeRing(s.args, s.snap, s.beads),
                     "The Chin action needs three beads per time slice: 20 slices need 60 beads, but the ring polymer "
                     "has 16.");
}

// One bead: each bead set is the reference geometry displaced by at most init_disp per
// component; a staging ring of a fresh run starts as P copies spread the same way.
TEST(RingSetUp, InitialBeadsLieWithinTheInitialDisplacement) {
  Sim s(2);
  s.args.num_beads = 1;
  s.args.init_disp = 0.1;
  tarnu_test::CaptureStdout([&] { PI().InitializeRing(s.args, s.snap, s.beads); });
  ASSERT_EQ(s.beads.coords.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const Vec3D& x = s.beads.coords[i];
    const Vec3D& c = s.snap.classical_coords[i];
    EXPECT_LE(std::fabs(x.x - c.x), 0.1);
    EXPECT_LE(std::fabs(x.y - c.y), 0.1);
    EXPECT_LE(std::fabs(x.z - c.z), 0.1);
    EXPECT_GT(std::fabs(x.x - c.x) + std::fabs(x.y - c.y) + std::fabs(x.z - c.z), 0.0);
  }
}

// A valid checkpoint of 2 atoms and 4 beads (35 lines) and the state it restores.
struct Checkpoint {
  Sim s{2};
  std::vector<std::string> lines;
  Checkpoint() {
    s.args.num_beads = 4;
    s.args.num_bead_disp_per_step = 2;
    s.Init(&Harmonic);
    s.snap.block = 3;
    s.snap.seed = 12345;
    s.snap.action = 0.5;
    Variance::BlockAverageEvalVar a;
    a.InitVar(a);
    a.total_mean = 0.25;
    a.total_count = 40;
    PI::WriteCheckPointFile(s.args, s.snap, s.beads, a, a, a, a, a);
    lines = Lines(ReadAll(s.args.checkpoint_fn));
  }
  void Write(const std::vector<std::string>& text) {
    std::ofstream out(s.args.checkpoint_fn);
    for (const std::string& l : text) out << l << "\n";
  }
  void Read() {
    PI::PISnapshot::Kinetic k;
    PI().ReadCheckPointFile(s.args.checkpoint_fn, s.beads, s.snap, k, k, k, k, k);
  }
};

TEST(CheckpointFile, RestoresBlockSeedActionAndAccumulators) {
  Checkpoint c;
  ASSERT_EQ(c.lines.size(), 35u);
  EXPECT_EQ(c.lines[28], "3 12345 0.500000000000000");
  const std::vector<Vec3D> coords = c.s.beads.coords;
  c.s.snap.block = c.s.snap.seed = 0;
  c.s.snap.action = 0.0;
  PI::PISnapshot::Kinetic k;
  PI().ReadCheckPointFile(c.s.args.checkpoint_fn, c.s.beads, c.s.snap, k, k, k, k, k);
  EXPECT_EQ(c.s.snap.block, 3);
  EXPECT_EQ(c.s.snap.seed, 12345);
  EXPECT_EQ(c.s.snap.action, 0.5);
  EXPECT_EQ(c.s.snap.seed_geo_index, 0);
  EXPECT_EQ(k.total_mean, 0.25);
  EXPECT_EQ(k.total_count, 40.0);
  ASSERT_EQ(c.s.beads.coords.size(), coords.size());
  for (size_t j = 0; j < coords.size(); ++j) EXPECT_NEAR(c.s.beads.coords[j].x, coords[j].x, 1e-15);
}

// The checkpoint is replaced as a whole: a run killed while it writes the next one keeps the
// previous one, whole.
TEST(CheckpointFile, KillWhileWritingKeepsThePreviousCheckpoint) {
  Checkpoint c;
  const std::string previous = ReadAll(c.s.args.checkpoint_fn);
  ASSERT_GT(previous.size(), 1024u);
  c.s.snap.block = 4;
  Variance::BlockAverageEvalVar a;
  a.InitVar(a);
  ASSERT_TRUE(tarnu_test::KilledWhileWriting(512, [&] { PI::WriteCheckPointFile(c.s.args, c.s.snap, c.s.beads, a, a, a, a, a); }));
  EXPECT_EQ(ReadAll(c.s.args.checkpoint_fn), previous);
}

struct BadCheckpoint {
  const char* name;
  int line;  // 0-based line replaced; -1: file cut to 20 lines; -2: no file
  const char* text;
  const char* message;
};

class CheckpointErrors : public ::testing::TestWithParam<BadCheckpoint> {};

TEST_P(CheckpointErrors, StopWithTheirMessage) {
  const BadCheckpoint& b = GetParam();
  Checkpoint c;
  std::vector<std::string> lines = c.lines;
  if (b.line >= 0) lines[b.line] = b.text;
  if (b.line == -1) lines.resize(20);
  c.Write(lines);
  if (b.line == -2) std::remove(c.s.args.checkpoint_fn.c_str());
  std::string message = b.message;
  if (b.line == -2) message = "Cannon open file \"" + c.s.args.checkpoint_fn + "\".";
  EXPECT_FATAL_ERROR(c.Read(), message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckpointErrors,
    ::testing::Values(
        BadCheckpoint{"missing_file", -2, "", ""},
        BadCheckpoint{"too_few_lines", -1, "", "Incorrect line input!"},
        BadCheckpoint{"coordinate_two_words", 3, "1.0 2.0", "Incorrect coordinate format!"},
        BadCheckpoint{"gradient_not_a_number", 10, "1.0 x 2.0", "Incorrect coordinate input, 3 real numbers are expected!"},
        BadCheckpoint{"bead_energy_two_words", 25, "1.0 2.0", "Incorrect bead potential format!"},
        BadCheckpoint{"bead_energy_not_a_number", 26, "abc", "A double is expected for bead potential value at line 27"},
        BadCheckpoint{"state_two_words", 28, "3 12345", "Incorrect data format! Three values are expected for line 29"},
        BadCheckpoint{"state_real_block", 28, "3.5 12345 0.5", "Incorrect data type for line 29!"},
        BadCheckpoint{"accumulator_eight_words", 30, "0 0 0 0 0 0 0 0", "Incorrect data format! 9 values are expected for line 31"},
        BadCheckpoint{"accumulator_not_a_number", 29, "0 0 0 0 0 0 0 0 x", "Incorrect data type for line 30!"},
        BadCheckpoint{"state_negative_block", 28, "-5 12345 0.5",
                      "The block -5 at line 29 of the checkpoint file should not be negative."},
        BadCheckpoint{"accumulator_negative_variance", 29, "0 -0.5 0 0 0 0 1 1 0",
                      "Value 2 at line 30 of the checkpoint file should not be negative"},
        BadCheckpoint{"accumulator_negative_count", 33, "0 0 0 0 0 0 1 -3 0",
                      "Value 8 at line 34 of the checkpoint file should not be negative"},
        BadCheckpoint{"seed_line_four_words", 34, "Step 0 from checkpoint", "Incorrect text format at line 35!"},
        BadCheckpoint{"seed_index_not_integer", 34, "Step x from checkpoint file: a.xyz", "Second string content defines seed_geo_index."},
        // Numbers that would overflow the springs, energies or variances of the run.
        BadCheckpoint{"coordinate_huge", 3, "1e308 0 0", "The value 1e+308 at line 4 of the checkpoint file \""},
        BadCheckpoint{"gradient_huge", 10, "0 0 -1e308", "The value -1e+308 at line 11 of the checkpoint file \""},
        BadCheckpoint{"bead_energy_huge", 26, "1e308", "The value 1e+308 at line 27 of the checkpoint file \""},
        BadCheckpoint{"state_huge_action", 28, "3 12345 1e308", "The value 1e+308 at line 29 of the checkpoint file \""},
        BadCheckpoint{"accumulator_huge", 29, "1e308 0 0 0 0 0 1 1 0",
                      "The value 1e+308 at line 30 of the checkpoint file \""},
        BadCheckpoint{"seed_index_negative", 34, "Step -1 from checkpoint file:", "The checkpoint file continues seed geometry 0, which the seed coordinate file does not hold."}),
    [](const ::testing::TestParamInfo<BadCheckpoint>& info) { return std::string(info.param.name); });

// Seed coordinate files: XYZ frames read one after another.
std::string WriteFile(const std::string& dir, const std::string& name, const std::string& text) {
  std::ofstream(dir + name) << text;
  return dir + name;
}

const char* kFrame = "3\nframe a 1 x\nO 0.0 0.0 0.117\nH 0.0 0.757 -0.467\nH 0.0 -0.757 -0.467\n";

TEST(SeedFile, ReadsEveryFrameAndNumbersThemByTheComment) {
  Sim s;
  s.args.seed_geo_from_file = true;
  s.args.seed_geo_file = WriteFile(s.dir, "Seeds.xyz",
                                   std::string(kFrame) + "3\ni = 7 Total electronic energy  = 0.1 Hartree\n"
                                   "O 0.0 0.0 0.2\nH 0.0 0.757 -0.467\nH 0.0 -0.757 -0.467\n");
  const std::string out = tarnu_test::CaptureStdout([&] { PI().ReadSeedCoordFile(s.args, s.snap); });
  ASSERT_EQ(s.snap.seed_geometries.size(), 2u);
  EXPECT_EQ(s.snap.num_atoms, 3);
  EXPECT_DOUBLE_EQ(s.snap.seed_geometries[1][0].z, 0.2);
  EXPECT_NE(out.find("# of initial seed molecular geometry = 1\n"), std::string::npos);
  EXPECT_NE(out.find("# of initial seed molecular geometry = 7\n"), std::string::npos);
  EXPECT_NE(out.find("No longer has seed molecular configurations to read!\n"), std::string::npos);
  EXPECT_EQ(s.snap.seed_geo_file, s.dir + "Seeds.xyz");
}

struct BadSeed {
  const char* name;
  const char* text;
  const char* message;  // after the file name
};

class SeedFileErrors : public ::testing::TestWithParam<BadSeed> {};

TEST_P(SeedFileErrors, StopWithTheirMessage) {
  const BadSeed& b = GetParam();
  Sim s;
  s.args.seed_geo_from_file = true;
  s.args.seed_geo_file = WriteFile(s.dir, "seed.xyz", b.text);
  EXPECT_FATAL_ERROR(PI().ReadSeedCoordFile(s.args, s.snap), std::string("Incorrect XYZ format in \"") +
                                                                  s.args.seed_geo_file + b.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeedFileErrors,
    ::testing::Values(
        BadSeed{"cut_frame", "3\nc 1 1\nO 0 0 0\nH 0 0 1\nH 0 1 0\n3\nc 2 2\nO 0 0 0\nH 0 0 1\nH 0 1 0\n3\nc 3 3\nO 0 0 0\n",
                "\": 3 lines are expected but only 1 lines are read."},
        BadSeed{"count_not_a_number", "three\nc 1 1\n", "\" at \"three\": A positive integer is needed."},
        BadSeed{"count_zero", "0\nc 1 1\n", "\" at \"0\": A positive integer is needed."},
        // Beyond what the simulation accepts, below what any molecule reader refuses (1e8).
        BadSeed{"coordinate_huge", "3\nc 1 1\nO 0 0 0\nH 0 0 1\nH 0 1 0\n3\nc 2 2\nO 0 0 0\nH 0 1e7 1\nH 0 1 0\n",
                "\": a coordinate of atom 2 of configuration 2 (1e+07 Angstrom) is out of range; coordinates should "
                "be at most 1e+06 Angstrom in magnitude."}),
    [](const ::testing::TestParamInfo<BadSeed>& info) { return std::string(info.param.name); });

TEST(SeedFile, MissingFileStops) {
  Sim s;
  s.args.seed_geo_from_file = true;
  s.args.seed_geo_file = s.dir + "none.xyz";
  EXPECT_FATAL_ERROR(PI().ReadSeedCoordFile(s.args, s.snap), "Cannot open XYZ file \"" + s.dir + "none.xyz\".");
}

}  // namespace
}  // namespace vexalo
