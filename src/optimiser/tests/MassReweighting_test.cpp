// Hessian files stored for other isotopes: a mass-weighted Hessian of O-D read for O-H is
// weighted anew with the input masses wherever a rate or a path reads one, and then equals the
// O-H Hessian formed here from the Cartesian Hessian: the image Hessians of the whole-path
// file, the reactant of the instanton rate and both sides of the harmonic rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "InstantonSupport.h"
#include "UnitTestSupport.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "support/CaptureStdout.h"
#include "support/ScratchDirectory.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;
using rivevu_test::Fresh;
using rivevu_test::ResetInstantonRecords;

constexpr double kAmu = 1822.888484264545;  // electron masses per amu
constexpr double kO = 15.99491461957, kH = 1.00782503223, kD = 2.01410177812;
constexpr int32_t kN = 6;  // two atoms

// A Cartesian Hessian of the two atoms, positive definite (diagonally dominant); with
// negative_first the first element turns negative, which leaves one negative eigenvalue.
double Cartesian(int32_t i, int32_t j, bool negative_first) {
  if (i == j) return i == 0 && negative_first ? -0.3 : 0.1 + 0.01 * i;
  return 0.02 / (1.0 + std::abs(i - j));
}

// The Hessian mass-weighted with the oxygen and the hydrogen isotope of mass m (amu), in
// electron masses as the files hold it, column by column.
std::vector<double> Weighted(double m, bool negative_first) {
  const double mass[2] = {kO * kAmu, m * kAmu};
  std::vector<double> h(kN * kN);
  for (int32_t j = 0; j < kN; ++j)
    for (int32_t i = 0; i < kN; ++i)
      h[i + kN * j] = Cartesian(i, j, negative_first) / std::sqrt(mass[i / 3] * mass[j / 3]);
  return h;
}

// The records of two free atoms of oxygen and hydrogen; masses in electron masses for the
// instanton code, in amu for the harmonic rates.
void SetSystem(bool electron_masses, int32_t iopt) {
  pi = 3.14159265358979323846;
  glob.nat = 2;
  glob.nvar = kN;
  glob.nzero = 0;
  glob.icoord = iopt == 13 ? 0 : 190;
  glob.iopt = iopt;
  glob.massweight = 1;
  glob.atoms_input = 1;
  glob.temperature = 100.0;
  Fresh(glob.mass, 2);
  glob.mass(1) = kO * (electron_masses ? kAmu : 1.0);
  glob.mass(2) = kH * (electron_masses ? kAmu : 1.0);
  glob.atom_spec.Release();
  glob.atom_spec.Acquire(2, 1, 1);
  glob.atom_spec(1) = glob.atom_spec(2) = 0;
  glob.micspec.Release();
  glob.micspec.Acquire(2, 1, 1);
  glob.micspec(1) = glob.micspec(2) = 1;
}

// Writes a one-image Hessian file with the masses (amu) of the oxygen and isotope m; the
// writer takes them from the records.
void WriteWithMasses(double m, const std::string& label, bool negative_first, int32_t nimage = 1) {
  const double keep[2] = {glob.mass(1), glob.mass(2)};
  const bool electron = glob.icoord == 190;
  glob.mass(1) = kO * (electron ? kAmu : 1.0);
  glob.mass(2) = m * (electron ? kAmu : 1.0);
  const std::vector<double> one = Weighted(m, negative_first);
  std::vector<double> h, e(nimage, 0.0), x(6 * static_cast<size_t>(nimage)), dist(nimage + 1, 0.0);
  for (int32_t i = 0; i < nimage; ++i) h.insert(h.end(), one.begin(), one.end());
  for (size_t k = 0; k < x.size(); ++k) x[k] = 0.1 * static_cast<double>(k % 6) + 0.5 * static_cast<double>(k / 6);
  write_qts_hessian(2, nimage, kN, -1.0, e.data(), x.data(), h.data(), 0.0, dist.data(), label);
  glob.mass(1) = keep[0];
  glob.mass(2) = keep[1];
}

// The image Hessians of a two-image path from "qts_hessian.txt".
std::vector<double> WholePath(double file_mass) {
  SetSystem(true, 12);
  neb.nimage = 2;
  neb.varperimage = kN;
  Fresh(neb.ene, 2);
  Fresh(neb.xcoords, kN, 2);
  Fresh(qts.vhessian, kN, kN, 2);
  Fresh(qts.dist, 3);
  WriteWithMasses(file_mass, "", false, 2);
  glob.inithessian = 5;
  bool again = false;
  EXPECT_EQ(FailureOf([&] { rv_qts_get_hessian(again); }), "(no failure)");
  return std::vector<double>(qts.vhessian.data(), qts.vhessian.data() + kN * kN * 2);
}

// The log of the reactant's partition function on a closed path of four images, from
// "qts_hessian_rs.txt".
std::vector<double> ReactantPartition(double file_mass) {
  SetSystem(true, 12);
  neb.nimage = 4;
  neb.varperimage = kN;
  Fresh(qts.dtau, 5);
  beta_hbar = 0.0;
  for (int32_t i = 1; i <= 5; ++i) {
    qts.dtau(i) = 400.0;
    beta_hbar += (i == 1 || i == 5 ? 1.0 : 2.0) * qts.dtau(i);
  }
  WriteWithMasses(file_mass, "rs", false);
  double lnq = 0.0, e_rs = 0.0, lnqrot = 0.0;
  bool bimol = false, ok = false;
  EXPECT_EQ(FailureOf([&] { qts_reactant(lnq, e_rs, lnqrot, bimol, ok); }), "(no failure)");
  EXPECT_TRUE(ok);
  return {lnq};
}

// The Hessian the harmonic rates used for one side, from the file they store it in: the data
// file of that side holds other masses and is passed over; the other side comes from its data
// file.
std::vector<double> HarmonicSide(double file_mass, bool ts) {
  SetSystem(false, 13);
  const double x[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 1.8};
  const std::vector<double> rs = {0.5e-5, 1e-5, 2e-5, 3e-5, 4e-5, 5e-5}, saddle = {-1e-5, 1e-5, 2e-5, 3e-5, 4e-5, 5e-5};
  write_qts_reactant(2, kN, ts ? 0.0 : 0.01, x, ts ? rs.data() : saddle.data(), ts ? "" : "ts");
  glob.mass(2) = 2.5;
  write_qts_reactant(2, kN, ts ? 0.01 : 0.0, x, ts ? saddle.data() : rs.data(), ts ? "ts" : "");
  glob.mass(2) = kH;
  WriteWithMasses(file_mass, ts ? "ts" : "rs", ts);
  std::ofstream("class.in") << "rates\n0 0 ! zero modes\n200 100 2 ! T\n";
  EXPECT_EQ(FailureOf([] { rv_htst_rate(); }), "(no failure)");
  std::vector<double> h(kN * kN), e(1), xr(6), dist(2), mass(2);
  int32_t nimage = 1;
  double etunnel = 0.0;
  bool ok = false;
  read_qts_hessian(2, nimage, kN, -1.0, e.data(), xr.data(), h.data(), etunnel, dist.data(), mass.data(),
                   ts ? "ts_mass" : "rs_mass", ok);
  EXPECT_TRUE(ok);
  return h;
}

struct ReweightCase {
  const char* name;
  std::function<std::vector<double>(double file_mass)> read;
  bool is_hessian;     // the result is the Hessian itself (per image), comparable in closed form
  bool negative_first;  // the transition state's Hessian
  std::vector<const char*> lines;  // the reports at print level 6
};

class MassReweighting : public tarnu_test::InScratchDirectory<>,
                        public ::testing::WithParamInterface<ReweightCase> {
 protected:
  MassReweighting() : InScratchDirectory("mass_reweighting") {}
};

TEST_P(MassReweighting, DeuteriumFileReadForHydrogenEqualsTheHydrogenHessian) {
  const ReweightCase& c = GetParam();
  std::vector<double> from_h, from_d;
  {
    ResetInstantonRecords reset;
    tarnu_test::CaptureStdout([&] { from_h = c.read(kH); });
  }
  std::string out;
  {
    ResetInstantonRecords reset;
    printl = 6;
    out = tarnu_test::CaptureStdout([&] { from_d = c.read(kD); });
  }
  for (const char* line : c.lines) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  ASSERT_EQ(from_d.size(), from_h.size());
  const std::vector<double> exact = Weighted(kH, c.negative_first);
  double scale = 0.0;
  for (double v : from_h) scale = std::max(scale, std::fabs(v));
  for (size_t k = 0; k < from_h.size(); ++k) {
    EXPECT_NEAR(from_d[k], from_h[k], 1e-12 * scale) << k;
    if (c.is_hessian) {
      EXPECT_NEAR(from_h[k], exact[k % exact.size()], 1e-12 * scale) << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Readers, MassReweighting,
    ::testing::Values(
        ReweightCase{"whole_path_image_hessians", WholePath, true, false,
                     {" Mass of atom 2 differs from Hessian file. File: "}},
        ReweightCase{"reactant_of_the_instanton_rate", ReactantPartition, false, false,
                     {" Attempting to read from file qts_hessian_rs.txt\n",
                      " Mass of atom            2 differs from Hessian file. File:"}},
        ReweightCase{"harmonic_reactant", [](double m) { return HarmonicSide(m, false); }, true, false,
                     {" Attempting to read from file qts_hessian_rs.txt\n",
                      " Mass of atom            2 differs from Hessian file. File:"}},
        ReweightCase{"harmonic_transition_state", [](double m) { return HarmonicSide(m, true); }, true, true,
                     {" Attempting to read from file qts_hessian_ts.txt\n",
                      " Mass of atom            2 differs from Hessian file. File:"}}),
    [](const ::testing::TestParamInfo<ReweightCase>& info) { return std::string(info.param.name); });

}  // namespace
