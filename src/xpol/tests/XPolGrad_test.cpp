// Analytic gradients of every Hamiltonian against central differences of the program's own
// heats of formation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XPolTestSupport.h"

namespace {

using xpol_test::Site;

// One molecule under one Hamiltonian. `mult` is handed to Run as it stands: 0 for the closed-shell
// molecules, 2 for the methyl radical.
struct GradCase {
  const char* name;
  int code;
  std::vector<Site> mol;
  int mult;
};

// A water without symmetry, a Cs water with one O-H bond exactly on +z (a pair inside the
// z-axis cone of the local frame), and small molecules of each Hamiltonian's elements.
const std::vector<Site> kWaterC1 = {{"O", 0.02, -0.01, 0.11}, {"H", 0.03, 0.77, -0.46},
                                    {"H", -0.05, -0.74, -0.49}};
const std::vector<Site> kWaterOnZ = {{"O", 0.0, 0.0, 0.0}, {"H", 0.0, 0.0, 0.96},
                                     {"H", 0.93, 0.0, -0.24}};
const std::vector<Site> kMethylamineC1 = {
    {"C", 0.01, 0.70, 0.02}, {"N", -0.03, -0.76, -0.01}, {"H", 1.05, 1.02, 0.05},
    {"H", -0.50, 1.10, 0.90}, {"H", -0.46, 1.12, -0.86}, {"H", 0.40, -1.12, 0.83},
    {"H", 0.45, -1.10, -0.80}};
const std::vector<Site> kHOF = {{"F", 0.0, 0.0, 0.0}, {"O", 0.1, 0.05, 1.42},
                                {"H", 0.95, -0.05, 1.66}};
const std::vector<Site> kHydroxylamine = {{"N", 0.0, 0.0, 0.0},   {"O", 1.44, 0.05, 0.03},
                                          {"H", -0.35, 0.95, 0.1}, {"H", -0.33, -0.45, 0.84},
                                          {"H", 1.70, -0.86, -0.05}};
const std::vector<Site> kFluoramine = {{"N", 0.0, 0.0, 0.0}, {"F", 1.40, 0.06, 0.02},
                                       {"H", -0.34, 0.94, 0.12}, {"H", -0.31, -0.47, 0.83}};
const std::vector<Site> kFormamide = {{"C", -0.01, 0.385, 0.01}, {"O", 1.209, 0.632, -0.02},
                                      {"N", -0.949, 1.378, 0.03},  {"H", -0.42, -0.651, 0.0},
                                      {"H", -1.912, 1.169, -0.05}, {"H", -0.677, 2.33, 0.06}};
// The only molecule here with an odd number of electrons, so the only one that tests the gradient
// of an open shell.
const std::vector<Site> kMethylRadical = {{"C", 0.0, 0.0, 0.05}, {"H", 0.0, 1.08, 0.0},
                                          {"H", 0.94, -0.54, -0.02}, {"H", -0.92, -0.56, 0.01}};

// Indexed by the Hamiltonian code; the order must follow the XPOL_ constants.
const char* const kNames[] = {"MNDO", "AM1", "AM1D", "RM1", "PM3", "PM3D", "PM6", "PMO", "PMOw"};

// Pairs each code with molecules made only of elements it accepts, since a refused element would
// end the whole test program. PMO and PMOw have no carbon; AM1-D, PM3-D and PMO have no fluorine.
std::vector<GradCase> Cases() {
  std::vector<GradCase> v;
  for (int code = 0; code < 9; ++code) {
    v.push_back({"WaterC1", code, kWaterC1, 0});
    v.push_back({"WaterOnZ", code, kWaterOnZ, 0});
    if (code != XPOL_PMO && code != XPOL_PMOW) {
      v.push_back({"Methylamine", code, kMethylamineC1, 0});
      v.push_back({"MethylDoublet", code, kMethylRadical, 2});
    }
    // Nitrogen bonded to a carbon and two hydrogens brings the planar-nitrogen term into the
    // energy and the gradient.
    if (code == XPOL_PM6) v.push_back({"Formamide", code, kFormamide, 0});
    if (code == XPOL_PMOW) {
      v.push_back({"Hydroxylamine", code, kHydroxylamine, 0});
      v.push_back({"Fluoramine", code, kFluoramine, 0});
    }
    if (code != XPOL_AM1D && code != XPOL_PM3D && code != XPOL_PMO) v.push_back({"HOF", code, kHOF, 0});
  }
  return v;
}

class GradVsDifferences : public ::testing::TestWithParam<GradCase> {};

TEST_P(GradVsDifferences, EveryComponent) {
  const GradCase& c = GetParam();
  // The tight 1e-11 matters because the differences are divided by 2h = 2e-4: an energy error of
  // 1e-8 would already shift a component by 5e-5, half the tolerance below.
  const auto res = xpol_test::Run(xpol_test::Atoms(c.mol, c.code), true, 0, c.mult, 1e-11);
  ASSERT_TRUE(res.converged);
  const double h = 1e-4;
  for (size_t i = 0; i < c.mol.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      // Works on a fresh copy of the geometry, so displacements never add up, and computes the
      // energy alone.
      auto moved = [&](double d) {
        std::vector<Site> m = c.mol;
        double* x = k == 0 ? &m[i].x : k == 1 ? &m[i].y : &m[i].z;
        *x += d;
        return xpol_test::Run(xpol_test::Atoms(m, c.code), false, 0, c.mult, 1e-11).energy;
      };
      const double fd = (moved(h) - moved(-h)) / (2 * h);
      // The gradient is stored as x, y, z atom by atom: the y component of atom 2 is element 7.
      EXPECT_NEAR(res.grad[3 * i + k], fd, 1e-4) << "atom " << i << " component " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllHamiltonians, GradVsDifferences, ::testing::ValuesIn(Cases()),
    [](const ::testing::TestParamInfo<GradCase>& info) {
      return std::string(kNames[info.param.code]) + "_" + info.param.name;
    });

}  // namespace
