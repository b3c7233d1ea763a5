// The electrostatic potential of converged water (RHF) and its cation (UHF), HF/6-31G, at
// three points, against Psi4 1.3.2's GRID_ESP (scf_type pk, e_convergence 1e-11,
// d_convergence 1e-10, ints_tolerance 1e-14, no_com, no_reorient, c1; the geometry and the
// grid points in Angstrom).
#include <gtest/gtest.h>
#include <omp.h>

#include <string>
#include <vector>

#include "TestGeometry.h"
#include "model/ComputationalData.h"
#include "scf/SCFOptions.h"
#include "scf/SelfConsistentField.h"
#include "support/CaseName.h"
#include "support/InputFromText.h"
#include "support/ScratchDirectory.h"

namespace vexalo {
namespace {

using tarnu_test::DataDir;

constexpr double kBohr = 1.88972612546;

struct ESPCase {
  std::string name;
  std::string scf_lines;
  double energy;                   // Psi4's SCF energy
  std::vector<double> potentials;  // Psi4's potential at the three points, atomic units
};

class ElectrostaticPotential
    : public tarnu_test::InScratchDirectory<::testing::TestWithParam<ESPCase>> {
 protected:
  ElectrostaticPotential() : InScratchDirectory("scf-esp-") {}
  void SetUp() override {
    omp_set_num_threads(2);
    InScratchDirectory::SetUp();
  }
};

TEST_P(ElectrostaticPotential, MatchesAnotherProgram) {
  const ESPCase& c = GetParam();
  InputFile input = tarnu_test::InputFromText(
      "mol\n O 0.0 0.0 0.1173\n H 0.0 0.7572 -0.4692\n H 0.0 -0.7572 -0.4692\nend\nbasis\n " +
      DataDir() + "basis/6-31g\nend\nscf\n energy_cov 1e-11\n density_cov 1e-10\n schwarz 1e-14\n" +
      c.scf_lines + "end\n");
  ComputationalData::Model model;
  model.kind = 0;
  model.derivative = 0;
  model.scf_method = "hf";
  ComputationalData data(model, input, false);
  SCFArgs args;
  std::vector<std::string> lines;
  input.GetOption("scf", lines);
  args.Set(lines);
  args.PrintLevel = 2;
  SCFGuess guess;
  SelfConsistentField scf;
  scf.CalcEnergy(args, guess, data);
  ASSERT_NEAR(scf.SCFEnergy, c.energy, 1e-8);
  const double points[3][3] = {{1.0, 0.5, -0.3}, {-2.0, 0.1, 1.5}, {0.0, 0.0, 3.0}};
  for (int k = 0; k < 3; ++k) {
    const Vec3D r(points[k][0] * kBohr, points[k][1] * kBohr, points[k][2] * kBohr);
    EXPECT_NEAR(scf.CalcESP(r, data), c.potentials[k], 1e-7) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Water, ElectrostaticPotential,
    ::testing::Values(ESPCase{"neutral RHF", "", -75.9839744727,
                              {0.0165684372, -0.0357701283, -0.0329890225}},
                      ESPCase{"cation UHF", " charge 1\n spin2p1 2\n", -75.5805492591,
                              {0.4662242267, 0.1775875212, 0.1393415208}}),
    [](const ::testing::TestParamInfo<ESPCase>& info) {
      return tarnu_test::CaseName(info.index, info.param.name);
    });

}  // namespace
}  // namespace vexalo
