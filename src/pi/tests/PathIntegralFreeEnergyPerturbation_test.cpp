// Path-integral free-energy perturbation on potentials with closed-form answers (a harmonic well,
// a constant), its identities and limits, restarts from its checkpoint, and the isotope
// assignment of configurations.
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
#include "support/FatalTest.h"
#include "support/FileText.h"
#include "support/InputFromText.h"
#include "support/KilledWhileWriting.h"
#include "support/ScratchDirectory.h"
#include "system/Constants.h"
#include "system/PRNG.h"

namespace vexalo {
namespace {

using PI = PathIntegral;

const double kAmuH = 1.00783, kAmuD = 2.0141;
const double kOmega = 0.01;  // Eh, for 1H
// The force constant of the well: the potential does not depend on the isotope.
const double kForce = kAmuH * 1822.888481 * kOmega * kOmega;

// V = k |r|^2 / 2 for every atom, light and heavy bead sets; gradients k r.
void Harmonic(const PI::PIArgs& args, ComputationalData&, PI::PISnapshot& snap, PI::PIBeads& beads, int, int, bool) {
  const int N = snap.num_atoms, P = snap.num_beads;
  for (int heavy = 0; heavy < 2; ++heavy) {
    const std::vector<Vec3D>& x = heavy ? beads.coords_iso : beads.coords;
    std::vector<double>& V = heavy ? beads.bead_pot_iso : beads.bead_pot;
    std::vector<Vec3D>& g = heavy ? beads.grads_iso : beads.grads;
    for (int k = 0; k < P; ++k) {
      double v = 0.0;
      for (int i = 0; i < N; ++i) {
        const Vec3D& r = heavy && !args.isotope_indices_given ? beads.coords[i * P + k] : x[i * P + k];
        v += 0.5 * kForce * (r.x * r.x + r.y * r.y + r.z * r.z);
        g[k * N + i] = Vec3D(kForce * r.x, kForce * r.y, kForce * r.z);
      }
      V[k] = v;
    }
  }
  snap.scf_converged = true;
}

void HarmonicClassical(const PI::PIArgs&, ComputationalData&, PI::PISnapshot& snap) {
  double v = 0.0;
  for (const Vec3D& r : snap.classical_coords) v += 0.5 * kForce * (r.x * r.x + r.y * r.y + r.z * r.z);
  snap.classical_energy = v;
  snap.scf_converged = true;
}

void Constant(const PI::PIArgs&, ComputationalData&, PI::PISnapshot& snap, PI::PIBeads& beads, int, int, bool) {
  beads.bead_pot.assign(snap.num_beads, -1.25);
  beads.bead_pot_iso.assign(snap.num_beads, -1.25);
  snap.scf_converged = true;
}
void ConstantClassical(const PI::PIArgs&, ComputationalData&, PI::PISnapshot& snap) {
  snap.classical_energy = -1.25;
  snap.scf_converged = true;
}

void Quiet(const PI::PIArgs&, ComputationalData&, PI::PISnapshot&, PI::PIBeads&) {}

// Stops the process at the fourth sample, after the checkpoint of the third.
void StopsAtFourthSample(const PI::PIArgs& args, ComputationalData& data, PI::PISnapshot& snap, PI::PIBeads& beads,
                         int first, int last, bool all) {
  if (snap.step == 4) std::exit(3);
  Harmonic(args, data, snap, beads, first, last, all);
}

// Empties the normal deviate that the generator may hold from earlier draws in this process: a
// call that leaves its seed alone returned a held deviate.
void DrainGaussianCache() {
  int s = 1;
  PRNG().GetGaussDev(s);
  if (s != 1) PRNG().GetGaussDev(s);
}

struct Accumulators {
  PI::PISnapshot::QM_corr corr;
  PI::PISnapshot::QM_corr_fep corr_fep;
  PI::PISnapshot::ef ef;
  PI::PISnapshot::efH efH;
  Accumulators() {
    for (PI::PISnapshot::AccumulatorPair* p : {&corr, &corr_fep, &ef, &efH}) {
      p->block_avg.InitVar(p->block_avg);
      p->double_avg.Init(p->double_avg);
    }
  }
};

// N hydrogen atoms with centroids at `centre` + 3 bohr apart, 1H sampled and 2H as the
// substituted isotope (when `isotopes`), prepared as the run prepares a configuration.
struct FEP {
  PI::PIArgs args;
  PI::PISnapshot snap;
  PI::PIBeads beads;
  Accumulators acc;
  std::string dir = tarnu_test::ProcessScratchDirectory("pifep-") + "XXXXXX";
  FEP(int N, int level, bool isotopes, double centre = 0.0) {
    mkdtemp(&dir[0]);
    args.pifep = true;
    args.sampling = 0;
    args.bisection_level = level;
    args.random_seed_given = true;
    args.random_seed = 7;
    args.temp = 300.0;
    args.checkpoint_fn = dir + "/chk";
    args.isotope_indices_given = isotopes;
    args.PIFEP_SetBeads();
    snap.num_atoms = N;
    snap.num_beads = args.num_beads;
    snap.masses.assign(N, kAmuH * 1822.888481);
    snap.masses_iso.assign(N, (isotopes ? kAmuD : kAmuH) * 1822.888481);
    snap.mass_scale.assign(N, isotopes ? std::sqrt(kAmuD / kAmuH) : 1.0);
    for (int i = 0; i < N; ++i) snap.classical_coords.push_back(Vec3D(centre + 3.0 * i, 0.0, 0.0));
    snap.config_index = 1;
    snap.step = 0;
    snap.restart_pending = false;
    snap.bead_potential_fep = &Harmonic;
    snap.classical_potential = &HarmonicClassical;
    snap.sample_report = &Quiet;
  }
  void Sample(int samples) {
    args.num_pifep_samples = samples;
    tarnu_test::CaptureStdout([&] {
      PI().InitializeRingFEP(args, snap, beads);
      PI().DoNVT_FEP(args, *data(), snap, beads, acc.corr, acc.corr_fep, acc.ef, acc.efH);
    });
  }
  // The model object is not used by the installed potentials.
  static ComputationalData* data() { return reinterpret_cast<ComputationalData*>(&dummy); }
  static inline double dummy = 0.0;
};

// exp(-beta dG) of an isotropic 3-D well of frequency w for rings of P beads with the centroid
// at the minimum, from the Gaussian integral over the free-ring normal modes: for the primitive
// action [beta w / (2 sinh(P a / 2))]^3 with sinh(a / 2) = beta w / (2 P); the Takahashi-Imada
// action is the primitive one of w'^2 = w^2 (1 + (beta w / P)^2 / 12).
double ExactDeltaG(double w, int P, double beta, bool tia) {
  if (tia) w = w * std::sqrt(1.0 + std::pow(beta * w / P, 2) / 12.0);
  const double a = 2.0 * std::asinh(beta * w / (2.0 * P));
  return -3.0 * std::log(beta * w / (2.0 * std::sinh(P * a / 2.0))) / beta;
}

TEST(HarmonicWellFEP, ClosedFormReproducesTheIndependentTable) {
  const double beta = 315774.6618204917 / 300.0;
  const double wH = kOmega * std::sqrt(kAmuH / kAmuD);
  // Observed values of the independent evaluation (1H and 2H in the well of w = 0.01 Eh, 300 K).
  EXPECT_NEAR(ExactDeltaG(kOmega, 8, beta, false), 0.0073777552, 2e-10);
  EXPECT_NEAR(ExactDeltaG(wH, 8, beta, false), 0.0045366708, 2e-10);
  EXPECT_NEAR(ExactDeltaG(kOmega, 32, beta, false), 0.0082243729, 2e-10);
  EXPECT_NEAR(ExactDeltaG(wH, 32, beta, false), 0.0048631678, 2e-10);
  EXPECT_NEAR(std::exp(-beta * (ExactDeltaG(kOmega, 32, beta, false) - ExactDeltaG(wH, 32, beta, false))), 0.0290730,
              5e-7);
}

struct WellCase {
  const char* name;
  int action;
  int level;
  double centre;  // bohr; the primitive action's answer does not depend on it
  int samples;
};

class HarmonicWellFEP : public ::testing::TestWithParam<WellCase> {};

TEST_P(HarmonicWellFEP, LightAndHeavyCorrectionsMatchTheClosedForm) {
  const WellCase& c = GetParam();
  FEP f(1, c.level, true, c.centre);
  f.args.action = c.action;
  f.args.checkpoint_fn = "/dev/null";  // one checkpoint per sample: only the results matter here
  f.Sample(c.samples);
  const int P = f.snap.num_beads;
  const double beta = f.snap.beta, wH = kOmega * std::sqrt(kAmuH / kAmuD);
  const double L = ExactDeltaG(kOmega, P, beta, c.action == 1), H = ExactDeltaG(wH, P, beta, c.action == 1);
  // dG_err and dG_iso_err are twice the standard errors.
  EXPECT_NEAR(f.snap.dG, L, 1.5 * f.snap.dG_err) << "err " << f.snap.dG_err;
  EXPECT_NEAR(f.snap.dG_iso, H, 1.5 * f.snap.dG_iso_err) << "err " << f.snap.dG_iso_err;
  EXPECT_LT(f.snap.dG_err, 0.05 * L);
  const double R = f.snap.ef_mean / f.snap.efH_mean;
  const double sigma = beta * 0.5 * std::hypot(f.snap.dG_err, f.snap.dG_iso_err);
  EXPECT_NEAR(std::log(R), -beta * (L - H), 3.0 * sigma);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HarmonicWellFEP,
    ::testing::Values(WellCase{"pa_P32_at_minimum", 0, 5, 0.0, 20000}, WellCase{"pa_P32_off_centre", 0, 5, 0.4, 20000},
                      WellCase{"pa_P8", 0, 3, 0.0, 20000}, WellCase{"tia_P8_at_minimum", 1, 3, 0.0, 20000}),
    [](const ::testing::TestParamInfo<WellCase>& info) { return std::string(info.param.name); });

// The isotope ratio and the heavy correction follow from the same samples: every ef sample is
// the light weight and every efH sample the heavy one.
TEST(FEPIdentities, RatioIsExpOfTheCorrectionDifference) {
  FEP f(1, 3, true, 0.2);
  f.args.checkpoint_fn = "/dev/null";
  f.Sample(200);
  const double R = f.snap.ef_mean / f.snap.efH_mean;
  EXPECT_NEAR(R / std::exp(-f.snap.beta * (f.snap.dG - f.snap.dG_iso)), 1.0, 1e-12);
}

TEST(FEPIdentities, WithoutIsotopesHeavyEqualsLight) {
  FEP f(2, 3, false, 0.2);
  f.Sample(50);
  EXPECT_EQ(f.snap.dG, f.snap.dG_iso);
  EXPECT_EQ(f.snap.ef_mean, f.snap.efH_mean);
  EXPECT_EQ(f.snap.potential, f.snap.potential_iso);
}

TEST(FEPLimits, ConstantPotentialGivesNoCorrectionAndIsExcluded) {
  FEP f(1, 3, true);
  f.snap.bead_potential_fep = &Constant;
  f.snap.classical_potential = &ConstantClassical;
  std::string out = tarnu_test::CaptureStdout([&] {
    f.args.num_pifep_samples = 10;
    PI().InitializeRingFEP(f.args, f.snap, f.beads);
    PI().DoNVT_FEP(f.args, *FEP::data(), f.snap, f.beads, f.acc.corr, f.acc.corr_fep, f.acc.ef, f.acc.efH);
  });
  EXPECT_EQ(f.snap.dG, 0.0);
  EXPECT_EQ(f.snap.dG_iso, 0.0);
  EXPECT_NE(out.find("Warning: delta G value cannot be negative"), std::string::npos);
  // Excluded from the totals, but present in the double averages.
  EXPECT_EQ(f.acc.corr.block_avg.total_count, 0.0);
  EXPECT_EQ(f.acc.corr.double_avg.count, 1.0);
}

TEST(FEPLimits, OneBeadGivesNoCorrection) {
  FEP f(1, 3, true, 0.3);
  f.args.sampling = 1;
  f.args.num_beads = 1;
  f.args.num_bead_disp_per_step = 1;
  f.snap.num_beads = 1;
  f.Sample(10);
  EXPECT_EQ(f.snap.dG, 0.0);
  EXPECT_EQ(f.snap.dG_iso, 0.0);
}

// Staging starts each ring from the free-ring distribution: the mean square spread of the
// beads about the centroid is beta (P^2 - 1) / (12 m P^2) per Cartesian component from the
// first sample on.
TEST(FEPStaging, StartingRingsHaveTheFreeRingSpread) {
  const int P = 8, N = 200;
  FEP f(N, 3, false);
  f.args.sampling = 1;
  f.args.num_beads = P;
  f.args.num_bead_disp_per_step = 3;
  f.snap.num_beads = P;
  tarnu_test::CaptureStdout([&] { PI().InitializeRingFEP(f.args, f.snap, f.beads); });
  double s = 0.0;
  for (int i = 0; i < N; ++i) {
    const Vec3D& c = f.snap.classical_coords[i];
    for (int k = 0; k < P; ++k) {
      const Vec3D& x = f.beads.coords[i * P + k];
      s += ((x.x - c.x) * (x.x - c.x) + (x.y - c.y) * (x.y - c.y) + (x.z - c.z) * (x.z - c.z)) / (3.0 * P);
    }
  }
  s /= N;
  const double m = kAmuH * 1822.888481, beta = f.snap.beta;
  const double exact = beta * (P * P - 1.0) / (12.0 * m * P * P);
  // The estimate averages 3 N (P - 1) squared normal modes of unequal widths: the tolerance is
  // about three standard deviations.
  EXPECT_NEAR(s, exact, 4.0 * exact * std::sqrt(2.0 / (3.0 * N * (P - 1))));
  for (int i = 0; i < N; ++i) {
    Vec3D c;
    for (int k = 0; k < P; ++k) c.x += f.beads.coords[i * P + k].x / P;
    EXPECT_NEAR(c.x, f.snap.classical_coords[i].x, 1e-12);
  }
}

TEST(FEPFailures, StopAfterAHundredFailedEvaluationsInARow) {
  FEP f(1, 2, false);
  f.snap.bead_potential_fep = [](const PI::PIArgs&, ComputationalData&, PI::PISnapshot& s, PI::PIBeads&, int, int,
                                 bool) { s.scf_converged = false; };
  f.args.num_pifep_samples = 3;
  tarnu_test::CaptureStdout([&] { PI().InitializeRingFEP(f.args, f.snap, f.beads); });
  EXPECT_FATAL_ERROR(
      PI().DoNVT_FEP(f.args, *FEP::data(), f.snap, f.beads, f.acc.corr, f.acc.corr_fep, f.acc.ef, f.acc.efH),
      "The bead potentials failed 100 times in a row at sample 1 of configuration 1");
}

TEST(FEPFailures, ChinActionWithBisectionIsRefused) {
  FEP f(1, 2, false);
  f.args.action = 3;
  EXPECT_FATAL_ERROR(PI().Run_FEP(f.args, *FEP::data()),
                     "The Chin action cannot be sampled by bisection: use staging sampling with it.");
}

// A run stopped after its third sample continues from the checkpoint to the same result as the
// uninterrupted run (bisection sampling redraws whole rings, so the random state is all there is).
TEST(FEPRestart, MidConfigurationCheckpointReproducesTheUninterruptedRun) {
  // Two atoms of eight beads draw 42 normal deviates per sample, so none is held over at a
  // checkpoint once none is held at the start.
  DrainGaussianCache();
  FEP whole(2, 3, true, 0.1);
  whole.Sample(8);

  FEP stopped(2, 3, true, 0.1);
  stopped.snap.bead_potential_fep = &StopsAtFourthSample;
  stopped.args.num_pifep_samples = 8;
  EXPECT_EXIT(
      {
        PI().InitializeRingFEP(stopped.args, stopped.snap, stopped.beads);
        PI().DoNVT_FEP(stopped.args, *FEP::data(), stopped.snap, stopped.beads, stopped.acc.corr,
                       stopped.acc.corr_fep, stopped.acc.ef, stopped.acc.efH);
      },
      ::testing::ExitedWithCode(3), "");

  FEP resumed(2, 3, true, 0.1);
  resumed.args.restart = true;
  resumed.args.restart_file = stopped.args.checkpoint_fn;
  tarnu_test::CaptureStdout([&] {
    PI().ReadCheckpointFile_FEP(resumed.args.restart_file, resumed.snap, resumed.acc.corr, resumed.acc.corr_fep,
                                resumed.acc.ef, resumed.acc.efH);
  });
  EXPECT_EQ(resumed.snap.step, 3);
  resumed.snap.restart_pending = true;
  resumed.Sample(8);
  EXPECT_DOUBLE_EQ(resumed.snap.dG, whole.snap.dG);
  EXPECT_DOUBLE_EQ(resumed.snap.dG_iso, whole.snap.dG_iso);
  EXPECT_DOUBLE_EQ(resumed.snap.dG_err, whole.snap.dG_err);
  EXPECT_EQ(resumed.acc.corr.double_avg.count, 1.0);
}

TEST(FEPCheckpoint, WrittenAndReadBackExactly) {
  FEP f(1, 2, true, 0.1);
  f.Sample(5);
  PI::PISnapshot back;
  Accumulators a;
  PI().ReadCheckpointFile_FEP(f.args.checkpoint_fn, back, a.corr, a.corr_fep, a.ef, a.efH);
  EXPECT_EQ(back.seed, f.snap.seed);
  EXPECT_EQ(back.step, 5);
  EXPECT_EQ(back.config_index, 1);
  EXPECT_EQ(a.corr.block_avg.block_mean, f.snap.corr_mean);
  EXPECT_EQ(a.corr.double_avg.sum, f.acc.corr.double_avg.sum);
  EXPECT_EQ(a.efH.block_avg.last_value, f.acc.efH.block_avg.last_value);
  std::ofstream(f.args.checkpoint_fn) << "12\n5\n";
  EXPECT_FATAL_ERROR(PI().ReadCheckpointFile_FEP(f.args.checkpoint_fn, back, a.corr, a.corr_fep, a.ef, a.efH),
                     "Line 3 of the checkpoint file \"" + f.args.checkpoint_fn + "\" should hold 1 numbers.");
}

// The checkpoint is replaced as a whole: a run killed while it writes the next one keeps the
// previous one, whole.
TEST(FEPCheckpoint, KillWhileWritingKeepsThePreviousCheckpoint) {
  FEP f(1, 2, true, 0.1);
  f.Sample(5);
  const std::string previous = tarnu_test::FileText(f.args.checkpoint_fn);
  ASSERT_GT(previous.size(), 512u);
  f.snap.step = 6;
  ASSERT_TRUE(tarnu_test::KilledWhileWriting(256, [&] {
    PI().WriteCheckpointFile_PIFEP(f.args.checkpoint_fn, f.snap, f.acc.corr, f.acc.corr_fep, f.acc.ef, f.acc.efH);
  }));
  EXPECT_EQ(tarnu_test::FileText(f.args.checkpoint_fn), previous);
}

// A damaged checkpoint that still parses: each case replaces one line of a written one.
struct BadFepCheckpoint {
  const char* name;
  int line;  // 0-based
  const char* text;
  const char* message;  // after the file name
};

class FEPCheckpointErrors : public ::testing::TestWithParam<BadFepCheckpoint> {};

TEST_P(FEPCheckpointErrors, StopWithTheirMessage) {
  const BadFepCheckpoint& b = GetParam();
  FEP f(1, 2, true, 0.1);
  f.Sample(5);
  std::vector<std::string> lines;
  {
    std::ifstream in(f.args.checkpoint_fn);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  ASSERT_GT(lines.size(), 5u);
  lines[b.line] = b.text;
  {
    std::ofstream out(f.args.checkpoint_fn);
    for (const std::string& l : lines) out << l << "\n";
  }
  PI::PISnapshot back;
  Accumulators a;
  EXPECT_FATAL_ERROR(PI().ReadCheckpointFile_FEP(f.args.checkpoint_fn, back, a.corr, a.corr_fep, a.ef, a.efH),
                     "Line " + std::to_string(b.line + 1) + " of the checkpoint file \"" + f.args.checkpoint_fn +
                         "\" " + b.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FEPCheckpointErrors,
    ::testing::Values(
        BadFepCheckpoint{"negative_step", 1, "-1000000", "should hold an integer of 0 or more."},
        BadFepCheckpoint{"configuration_zero", 2, "0", "should hold an integer of 1 or more."},
        BadFepCheckpoint{"negative_block_variance", 3, "0 -1 0 0 0 0 1 1 0",
                         "holds a negative variance, sum of squares or sample count."},
        BadFepCheckpoint{"negative_sample_count", 5, "0 0 -2", "holds a negative variance, sum of squares or sample count."}),
    [](const ::testing::TestParamInfo<BadFepCheckpoint>& info) { return std::string(info.param.name); });

// Isotope assignment of a configuration (masses from the model, the exchange of the options).
struct Model {
  ComputationalData::Model model;
  InputFile input = tarnu_test::InputFromText("task\n pi hf\nend\n");
  ComputationalData data{model, input, false, ComputationalData::Unbuilt{}};
  Model(int kind, const std::vector<std::string>& atoms) {
    model.kind = kind;
    data.mol_all.LoadFromXYZStrings(atoms);
  }
};

const std::vector<std::string> kWater = {"O 0.0 0.0 0.117", "H 0.0 0.757 -0.467", "H 0.0 -0.757 -0.467"};

std::string Assign(const PI::PIArgs& args, const ComputationalData& data, PI::PISnapshot& snap) {
  snap.num_atoms = data.mol_all.GetNumAtoms();
  snap.classical_coords = data.mol_all.GetCRTcoordsAngstrom();
  return tarnu_test::CaptureStdout([&] { PI().Isotope_info(args, data, snap); });
}

PI::PIArgs Exchange(const std::vector<int>& atoms, const std::vector<int>& numbers, bool reverse = false) {
  PI::PIArgs args;
  args.isotope_indices_given = true;
  for (int a : atoms) args.isotope_atoms.push_back({a, {}});
  args.isotope_num = numbers;
  args.reverse_mass_perturbation = reverse;
  return args;
}

TEST(IsotopeInfo, WaterHydrogensBecomeDeuterium) {
  Model m(0, kWater);
  PI::PISnapshot snap;
  const std::string out = Assign(Exchange({1, 2}, {2, 2}), m.data, snap);
  EXPECT_NE(out.find("Atoms specified for PI-FEP isotopic mass exchange:  2: H -> 2H 3: H -> 2H\n\n Geometry"),
            std::string::npos)
      << out;
  const double mH = m.data.mol_all.GetElementInformation()[1].weight;
  EXPECT_DOUBLE_EQ(snap.masses_iso[1], 2.0141 * 1822.888481);
  EXPECT_DOUBLE_EQ(snap.mass_scale[2], std::sqrt(2.0141 / mH));
  EXPECT_DOUBLE_EQ(snap.mass_scale[0], 1.0);
  EXPECT_DOUBLE_EQ(snap.classical_coords[1].y, 0.757 * 1.88972612546);
}

TEST(IsotopeInfo, ReversePerturbationSamplesTheSubstitutedMasses) {
  Model m(0, kWater);
  PI::PISnapshot snap;
  const std::string out = Assign(Exchange({1, 2}, {2, 2}, true), m.data, snap);
  EXPECT_NE(out.find(" 2: 2H -> H 3: 2H -> H"), std::string::npos) << out;
  const double mH = m.data.mol_all.GetElementInformation()[1].weight;
  EXPECT_DOUBLE_EQ(snap.masses[1], 2.0141 * 1822.888481);
  EXPECT_DOUBLE_EQ(snap.mass_scale[1], 1.0 / std::sqrt(2.0141 / mH));
  EXPECT_NE(out.find("2H      2.01410000"), std::string::npos) << out;
}

TEST(IsotopeInfo, AtomsArePairedWithNumbersInAscendingOrder) {
  Model m(0, {"O 0 0 0", "H 0 0 1", "N 0 1 0", "C 1 0 0", "H 1 1 0"});
  PI::PISnapshot snap;
  PI::PIArgs args = Exchange({1, 4}, {2, 3});  // as the parser stores atoms 5 and 2
  Assign(args, m.data, snap);
  EXPECT_DOUBLE_EQ(snap.masses_iso[1], 2.0141 * 1822.888481);
  EXPECT_DOUBLE_EQ(snap.masses_iso[4], 3.01605 * 1822.888481);
}

TEST(IsotopeInfo, CharmmLabelsCarryTheAtomIndexAndClIsReadAsCarbon) {
  Model m(1, {"O 0 0 0", "H 0 0 1", "Cl 0 1 0"});
  for (const char* name : {"OW", "HW1", "CL"}) {
    MolecularMechanicsTopology::Atom a;
    a.name = name;
    a.mass = std::string(name) == "OW" ? 15.9994 : std::string(name) == "CL" ? 35.45 : 1.008;
    m.data.charmm_topology.atoms.push_back(a);
  }
  PI::PISnapshot snap;
  const std::string out = Assign(Exchange({1, 2}, {2, 2}), m.data, snap);
  EXPECT_NE(out.find(" 2: HW1 -> 2H1 3: CL -> 13C2"), std::string::npos) << out;
  EXPECT_DOUBLE_EQ(snap.masses[1], 1.008 * 1822.888481);
  EXPECT_DOUBLE_EQ(snap.masses_iso[2], 13.00335 * 1822.888481);
}

struct IsotopeError {
  const char* name;
  int kind;
  std::vector<int> atoms, numbers;
  const char* message;
};

class IsotopeInfoErrors : public ::testing::TestWithParam<IsotopeError> {};

TEST_P(IsotopeInfoErrors, StopWithTheirMessage) {
  const IsotopeError& e = GetParam();
  Model m(e.kind, {"N 0 0 0", "H 0 0 1", "Cl 0 1 0"});
  PI::PISnapshot snap;
  snap.num_atoms = m.data.mol_all.GetNumAtoms();
  snap.classical_coords = m.data.mol_all.GetCRTcoordsAngstrom();
  EXPECT_FATAL_ERROR(PI().Isotope_info(Exchange(e.atoms, e.numbers), m.data, snap), e.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsotopeInfoErrors,
    ::testing::Values(
        IsotopeError{"nitrogen_has_two", 0, {0}, {3}, "Unknown isotope number for \"N\". Are you sure it is included in the isotope table?"},
        IsotopeError{"chlorine_not_in_table", 0, {2}, {1}, "Unknown isotope number for \"Cl\". Are you sure it is included in the isotope table?"},
        IsotopeError{"one_atom_two_numbers", 0, {1}, {2, 2}, "Array size for isotope_indices and isotope_num mismatch!\n"},
        IsotopeError{"atom_beyond_molecule", 0, {5}, {2}, "Isotope index \"6\" is invalid. It should be [1, 3]"}),
    [](const ::testing::TestParamInfo<IsotopeError>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexalo
