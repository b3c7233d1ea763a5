// The continuum in the SCF: the energy terms add up with the solvation energy, vacuum-like
// media give none, the reaction field is the derivative of the solvation energy with respect to
// the density, and the analytic gradient with a continuum agrees with central differences of
// the SCF energy, the cavity following the atoms.
#include <gtest/gtest.h>
#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/ComputationalData.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SCFOptions.h"
#include "scf/SelfConsistentField.h"
#include "support/CaseName.h"
#include "support/ScratchDirectory.h"
#include "TestGeometry.h"
#include "system/InputFile.h"

namespace vexalo {
namespace {

using tarnu_test::Atom;
using tarnu_test::DataDir;
using tarnu_test::Geometry;
using tarnu_test::kWater;

struct Calculation {
  ComputationalData::Model model;
  std::unique_ptr<InputFile> input;
  std::unique_ptr<ComputationalData> data;
  SCFArgs args;
  SelfConsistentField scf;
};

std::unique_ptr<Calculation> Converge(const Geometry& mol, const std::string& basis,
                                      const std::string& pcm, const std::string& scf_lines,
                                      int derivative) {
  static int count = 0;
  std::ostringstream t;
  t.precision(12);
  t << "mol\n";
  for (const Atom& a : mol) t << " " << a.symbol << " " << a.x << " " << a.y << " " << a.z << "\n";
  t << "end\nbasis\n " << DataDir() << "basis/" << basis
    << "\nend\nscf\n energy_cov 1e-12\n density_cov 1e-10\n schwarz 1e-14\n" << scf_lines
    << "end\noutput\n not_strict\nend\n";
  if (!pcm.empty()) t << "pcm\n" << pcm << "end\n";
  auto c = std::make_unique<Calculation>();
  const std::string path = ::testing::TempDir() + "scf-pcm-" + std::to_string(getpid()) + "-" +
                           std::to_string(count++) + ".inp";
  std::ofstream(path) << t.str();
  c->input = std::make_unique<InputFile>(path);
  std::remove(path.c_str());
  c->model.kind = 0;
  c->model.derivative = derivative;
  c->model.scf_method = "hf";
  c->data = std::make_unique<ComputationalData>(c->model, *c->input, false);
  std::vector<std::string> lines;
  c->input->GetOption("scf", lines);
  c->args.Set(lines);
  c->args.MethodName = "hf";
  c->args.PrintLevel = 2;
  // The core guess: the atomic-density guess would run a solvated SCF for every atom.
  SCFGuess guess;
  guess.GuessType = SCFGuess::HCore;
  c->scf.CalcEnergy(c->args, guess, *c->data);
  EXPECT_TRUE(c->data->scf_results.converged);
  return c;
}

class SCFWithContinuum : public tarnu_test::InScratchDirectory<> {
 protected:
  SCFWithContinuum() : InScratchDirectory("scf-pcm-") {}
  void SetUp() override {
    omp_set_num_threads(4);
    InScratchDirectory::SetUp();
  }
};

// The solvation energy is one of the terms that make up the SCF energy, it is negative for
// water in water, and it lowers the energy below the gas-phase one by less than itself (the
// polarised density costs some of the gain).
TEST_F(SCFWithContinuum, TermsAddUpAndWaterIsStabilised) {
  auto gas = Converge(kWater, "6-31g*", "", "", 0);
  auto wet = Converge(kWater, "6-31g*", " solvent water\n", "", 0);
  const SelfConsistentField& s = wet->scf;
  EXPECT_NEAR(s.SCFEnergy,
              s.KineticEnergy + s.ElectronNuclearEnergy + s.PseudoPotentialEnergy + s.XCEnergy +
                  s.CoulombEnergy + s.ExchangeEnergy + s.NuclearRepulsionEnergy +
                  s.DispersionEnergy + s.PCMEnergy,
              1e-10);
  EXPECT_LT(s.PCMEnergy, -0.005);
  EXPECT_GT(s.PCMEnergy, -0.03);
  const double gain = wet->scf.SCFEnergy - gas->scf.SCFEnergy;
  EXPECT_LT(gain, 0.0);
  EXPECT_GT(gain, s.PCMEnergy);
  EXPECT_EQ(gas->scf.PCMEnergy, 0.0);
}

// The reaction field from the surface integrals kept for the geometry equals the one from the
// two direct passes that serve cavities too large to keep.
TEST_F(SCFWithContinuum, KeptAndDirectSurfaceIntegralsAgree) {
  auto c = Converge(kWater, "6-31g*", " solvent water\n", "", 0);
  ASSERT_GT(c->scf.PCMPointIntegrals.size(), 0);
  c->scf.CalcPCMMatrix(*c->data);
  const Eigen::MatrixXd kept = c->scf.PCMMatrix;
  const double energy = c->scf.PCMEnergy;
  c->scf.PCMIntegralMemoryLimit = 0.0;
  c->scf.PCMPointIntegrals.resize(0, 0);
  c->scf.CalcPCMMatrix(*c->data);
  EXPECT_EQ(c->scf.PCMPointIntegrals.size(), 0);
  EXPECT_LT((c->scf.PCMMatrix - kept).cwiseAbs().maxCoeff(), 1e-13);
  EXPECT_NEAR(c->scf.PCMEnergy, energy, 1e-13);
}

// With epsilon = 1 the medium is the vacuum: no charges, no reaction field, the gas-phase
// energy.
TEST_F(SCFWithContinuum, VacuumMediumGivesTheGasPhaseEnergy) {
  auto gas = Converge(kWater, "sto-3g", "", "", 0);
  for (const char* model : {"iefpcm", "cosmo", "cpcm"}) {
    auto vac = Converge(kWater, "sto-3g",
                        std::string(" solvent 1 1 0 0 0 0 0\n model ") + model + "\n", "", 0);
    EXPECT_EQ(vac->scf.PCMEnergy, 0.0) << model;
    EXPECT_NEAR(vac->scf.SCFEnergy, gas->scf.SCFEnergy, 1e-10) << model;
  }
}

// Restricted and unrestricted runs of the closed shell agree, continuum included.
TEST_F(SCFWithContinuum, UnrestrictedClosedShellAgrees) {
  auto r = Converge(kWater, "sto-3g", " solvent water\n", "", 0);
  auto u = Converge(kWater, "sto-3g", " solvent water\n", " type u\n", 0);
  EXPECT_NEAR(u->scf.PCMEnergy, r->scf.PCMEnergy, 1e-9);
  EXPECT_NEAR(u->scf.SCFEnergy, r->scf.SCFEnergy, 1e-9);
}

struct GradCase {
  const char* name;
  const char* pcm;
  const char* scf;
  bool extrapolate;  // Richardson's step from differences of steps h and 2h
};

class ContinuumGradient : public SCFWithContinuum, public ::testing::WithParamInterface<GradCase> {};

// Central differences of the converged SCF energy (step 1e-5 Angstrom, the model rebuilt at
// each displaced geometry, so the cavity moves with the atoms) against the analytic gradient.
// The step is small because points whose switched area is barely above the drop threshold make
// the energy stiff: the truncation error of 2e-4 Angstrom steps reaches 1e-5 Hartree/Bohr for
// the neutral molecule and 5e-4 for the cation, whose remaining error at 1e-5 Angstrom (1e-6,
// falling as h^2) Richardson's extrapolation removes.
TEST_P(ContinuumGradient, AgreesWithCentralDifferences) {
  const GradCase& p = GetParam();
  auto c = Converge(kWater, "sto-3g", p.pcm, p.scf, 1);
  c->data->eri_matrix->Forget();
  c->scf.CalcGrad(c->args, *c->data);
  const std::vector<Vec3D> g = c->data->scf_results.gradient;
  const int n = c->data->pcm.NumSurfacePoints;
  const double bohr = 1.88972612546;
  auto difference = [&](int x, double h) {
    Geometry plus = kWater, minus = kWater;
    Atom& ap = plus[x / 3];
    Atom& am = minus[x / 3];
    (x % 3 == 0 ? ap.x : x % 3 == 1 ? ap.y : ap.z) += h;
    (x % 3 == 0 ? am.x : x % 3 == 1 ? am.y : am.z) -= h;
    auto cp = Converge(plus, "sto-3g", p.pcm, p.scf, 0);
    auto cm = Converge(minus, "sto-3g", p.pcm, p.scf, 0);
    EXPECT_EQ(cp->data->pcm.NumSurfacePoints, n);
    EXPECT_EQ(cm->data->pcm.NumSurfacePoints, n);
    return (cp->scf.SCFEnergy - cm->scf.SCFEnergy) / (2 * h * bohr);
  };
  for (int x = 0; x < 9; ++x) {
    const double h = 1e-5;
    double fd = difference(x, h);
    if (p.extrapolate) fd = (4.0 * fd - difference(x, 2 * h)) / 3.0;
    const Vec3D& v = g[x / 3];
    EXPECT_NEAR(x % 3 == 0 ? v.x : x % 3 == 1 ? v.y : v.z, fd, 2e-7) << "coordinate " << x;
  }
}

const GradCase kGradCases[] = {
    {"iefpcm_swig", " solvent water\n", "", false},
    {"cosmo_swig", " solvent water\n model cosmo\n", "", false},
    {"cpcm_switching", " solvent acetone\n model cpcm\n tss_method switching\n", "", false},
    {"iefpcm_switching_bondi", " solvent water\n tss_method switching\n radius bondi\n", "", false},
    {"iefpcm_sphere", " solvent methanol\n tss_method sphere\n grid_accuracy 110\n", "", false},
    {"iefpcm_swig_unrestricted", " solvent water\n", " type u\n charge 1\n spin2p1 2\n", true},
};

INSTANTIATE_TEST_SUITE_P(Models, ContinuumGradient, ::testing::ValuesIn(kGradCases),
                         [](const ::testing::TestParamInfo<GradCase>& info) {
                           return tarnu_test::CaseName(info.index, info.param.name);
                         });

}  // namespace
}  // namespace vexalo
