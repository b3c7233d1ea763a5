// The optimiser library's host routines seen from the library: the parameter hand-over (per-atom
// codes, charges, constraint records, threshold scaling and coordinate code by type), the units
// of each model kind, and the convergence table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

#include "support/InputFromText.h"
#include "model/ComputationalData.h"
#include "md/RiVevuWrapper.h"
#include "optimiser/ri_vevu.h"
#include "support/CaptureStdout.h"
#include "support/FatalTest.h"
#include "system/Constants.h"

namespace vexalo {
namespace {

InputFile MakeInput(const std::string& text) { return tarnu_test::InputFromText(text); }

// Every argument of the hand-over in its own slot, as the library would pass them.
struct Params {
  int32_t i[83] = {};
  double d[83] = {};
  std::vector<double> coords, coords2;
  std::vector<int32_t> atom_spec;

  void Call(int32_t nvar, int32_t natom_spec) {
    coords.assign(nvar, 0.0);
    coords2.assign(nvar, 0.0);
    atom_spec.assign(natom_spec, 0);
    i[1] = nvar;
    i[2] = nvar;
    i[3] = natom_spec;
    rv_get_params(&i[1], &i[2], &i[3], coords.data(), coords2.data(), atom_spec.data(), &i[7], &d[8],
                  &i[9], &i[10], &i[11], &i[12], &i[13], &i[14], &i[15], &d[16], &d[17], &i[18],
                  &i[19], &d[20], &i[21], &i[22], &i[23], &i[24], &i[25], &i[26], &i[27], &d[28],
                  &d[29], &i[30], &i[31], &i[32], &i[33], &d[34], &i[35], &i[36], &i[37], &d[38],
                  &d[39], &d[40], &d[41], &i[42], &i[43], &i[44], &d[45], &d[46], &d[47], &d[48],
                  &d[49], &d[50], &i[51], &d[52], &d[53], &i[54], &d[55], &i[56], &i[57], &d[58],
                  &i[59], &d[60], &d[61], &d[62], &d[63], &i[64], &i[65], &i[66], &i[67], &d[68],
                  &d[69], &d[70], &i[71], &i[72], &i[73], &i[74], &d[75], &d[76], &i[77], &i[78],
                  &i[79], &i[80], &i[81], &i[82]);
  }
};

class HostParameters : public ::testing::Test {
 protected:
  // Four atoms (O, H, H, C) of a molecule with the model kind under test; nothing else built.
  void Build(int kind) {
    model.kind = kind;
    input = std::make_unique<InputFile>(
        MakeInput("mol\n O 0 0 0\n H 0 0.75 0.6\n H 0 -0.75 0.6\n C 1 1 1\nend\n"));
    data = std::make_unique<ComputationalData>(model, *input, false, ComputationalData::Unbuilt{});
    data->BuildMolecule();
    RiVevuWrapper::rv_args.data = data.get();
    RiVevuWrapper::rv_args.args = &args;
    RiVevuWrapper::rv_args.coords2 = data->mol_all.GetCRTcoordsAngstrom();
    RiVevuWrapper::rv_args.coords2[3].x = 2.0;
  }
  ComputationalData::Model model;
  std::unique_ptr<InputFile> input;
  std::unique_ptr<ComputationalData> data;
  GeometryOptimization::GeoOptArgs args;
  Params p;
};

TEST_F(HostParameters, MinimisationWithFrozenAtomsAndAConstraint) {
  Build(0);
  args.fix_atoms = {0, 1};
  args.fix_bond = {1, 3};
  args.fix_torsion = {0, 1, 2, 3};
  args.grad_cov = 1e-3;
  args.energy_cov = 1e-4;
  args.max_step = 77;
  args.max_dr = 0.3;
  const int ncons = 2;
  p.Call(12, 12 + 5 * ncons);
  // Frozen atom 0 stays frozen; atom 1 is both frozen and constrained and ends as a member.
  EXPECT_EQ(std::vector<int32_t>(p.atom_spec.begin(), p.atom_spec.begin() + 4), (std::vector<int32_t>{1, 1, 1, 1}));
  EXPECT_EQ(std::vector<int32_t>(p.atom_spec.begin() + 4, p.atom_spec.begin() + 8), (std::vector<int32_t>{8, 1, 1, 6}));
  EXPECT_EQ(std::vector<int32_t>(p.atom_spec.begin() + 8, p.atom_spec.begin() + 18),
            (std::vector<int32_t>{1, 2, 4, 0, 0, 3, 1, 2, 3, 4}));
  EXPECT_EQ(p.i[24], 2);
  EXPECT_EQ(p.i[13], 1);  // a constraint switches the minimisation to internal coordinates
  EXPECT_EQ(p.i[14], 3);
  EXPECT_EQ(p.i[15], 0);
  EXPECT_EQ(p.i[10], 77);
  EXPECT_EQ(p.i[11], -1);
  EXPECT_EQ(p.d[16], 0.3);
  EXPECT_EQ(p.d[8], 1e-3);  // an SCF kind hands the thresholds over unchanged
  EXPECT_EQ(p.d[52], 1e-4);
  EXPECT_EQ(p.i[23], 4);
  EXPECT_EQ(p.i[72], 1);
  EXPECT_EQ(p.coords[4], 0.75);
  EXPECT_EQ(p.coords2[9], 2.0);
  // Positions the host leaves alone keep what the library put there.
  EXPECT_EQ(p.i[51], 0);
  EXPECT_EQ(p.i[80], 0);
  EXPECT_EQ(p.i[18], 0);
}

TEST_F(HostParameters, FrozenAtomWithoutConstraintsAndTheDimerCodes) {
  Build(0);
  args.fix_atoms = {2};
  p.Call(12, 12);
  EXPECT_EQ(std::vector<int32_t>(p.atom_spec.begin(), p.atom_spec.begin() + 4), (std::vector<int32_t>{0, 0, -1, 0}));
  EXPECT_EQ(p.i[13], 0);
  args.type = 2;
  p.Call(12, 12);
  EXPECT_EQ(std::vector<int32_t>(p.atom_spec.begin(), p.atom_spec.begin() + 4), (std::vector<int32_t>{1, 1, -1, 1}));
  EXPECT_EQ(p.i[13], 222);
  args.type = 1;
  p.Call(12, 12);
  EXPECT_EQ(p.i[13], 100);
  EXPECT_EQ(p.i[19], 10);
  EXPECT_EQ(p.d[20], 0.01);
}

struct KindCase {
  const char* name;
  int kind;
  double tolerance_factor;         // on the gradient threshold
  double energy_tolerance_factor;  // on the energy threshold
  double gradient_factor;
  const char* unit;
};

class KindUnits : public ::testing::TestWithParam<KindCase> {};

// All three kcal/mol kinds (CHARMM, NDDO, NDDO/CHARMM) get the scaled thresholds and the unit
// word "kcal/mol", and their gradients, already per Angstrom, pass unscaled; the Hartree kinds
// convert Hartree/Bohr to Hartree/Angstrom.
TEST_P(KindUnits, ThresholdsUnitWordAndGradientFactor) {
  const KindCase& c = GetParam();
  EXPECT_STREQ(RiVevuWrapper::UnitWord(c.kind), c.unit);
  EXPECT_EQ(RiVevuWrapper::GradientFactor(c.kind), c.gradient_factor);
  ComputationalData::Model model;
  model.kind = c.kind;
  InputFile input = MakeInput("mol\n He 0 0 0\nend\n");
  ComputationalData data(model, input, false, ComputationalData::Unbuilt{});
  data.BuildMolecule();
  GeometryOptimization::GeoOptArgs args;
  args.grad_cov = 0.001;
  args.energy_cov = 0.0001;
  RiVevuWrapper::rv_args = {&data, &args, data.mol_all.GetCRTcoordsAngstrom()};
  Params p;
  p.Call(3, 3);
  EXPECT_DOUBLE_EQ(p.d[8], 0.001 * c.tolerance_factor);
  EXPECT_DOUBLE_EQ(p.d[52], 0.0001 * c.energy_tolerance_factor);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, KindUnits,
    ::testing::Values(KindCase{"SCF", 0, 1.0, 1.0, Constants::AngstromToBohr, "Hartree"},
                      KindCase{"CHARMM", 1, 125.0, 625.0, 1.0, "kcal/mol"},
                      KindCase{"SCF_CHARMM", 2, 1.0, 1.0, Constants::AngstromToBohr, "Hartree"},
                      KindCase{"NDDO", 3, 125.0, 625.0, 1.0, "kcal/mol"},
                      KindCase{"NDDO_CHARMM", 4, 125.0, 625.0, 1.0, "kcal/mol"},
                      KindCase{"xTB", 5, 1.0, 1.0, Constants::AngstromToBohr, "Hartree"},
                      KindCase{"xTB_CHARMM", 6, 1.0, 1.0, Constants::AngstromToBohr, "Hartree"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConvergenceTable, JudgesEachRowFromItsTwoNumbers) {
  ComputationalData::Model model;
  model.kind = 1;
  InputFile input = MakeInput("mol\n He 0 0 0\nend\n");
  ComputationalData data(model, input, false, ComputationalData::Unbuilt{});
  GeometryOptimization::GeoOptArgs args;
  RiVevuWrapper::rv_args.data = &data;
  RiVevuWrapper::rv_args.args = &args;
  const int32_t cycle = 4, converged = 0;
  const double v[11] = {-1.5, 2e-6, 2e-6, 0.1, 0.2, 0.3, 0.2, 1e-4, 1e-3, 5e-4, 4e-4};
  const std::string out = tarnu_test::CaptureStdout([&] {
    rv_put_conv(&cycle, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10],
                &converged);
  });
  EXPECT_EQ(out,
            "Geometry optimization step 4:\n"
            " Current energy:   -1.50000000 kcal/mol\n"
            " Delta Energy:     2.00000E-06; Target: 2.00000E-06; Converged? No\n"
            " Max displacement: 1.00000E-01; Target: 2.00000E-01; Converged? Yes\n"
            " RMS displacement: 3.00000E-01; Target: 2.00000E-01; Converged? No\n"
            " Max gradient:     1.00000E-04; Target: 1.00000E-03; Converged? Yes\n"
            " RMS gradient:     5.00000E-04; Target: 4.00000E-04; Converged? No\n"
            "Stationary point has NOT reached.\n\n");
}

// The energy the host hands the optimiser at x (its messages swallowed), with the gradient in
// *g when g is given; the host must report success.
double HostEnergy(const std::vector<double>& x, std::vector<double>* g) {
  const int32_t nvar = static_cast<int32_t>(x.size());
  double e = 0.0;
  std::vector<double> scratch(nvar, 0.0);
  const int32_t iimage = 1, kiter = 0;
  int32_t status = 0;
  tarnu_test::CaptureStdout([&] {
    rv_get_gradient(&nvar, x.data(), &e, g ? g->data() : scratch.data(), &iimage, &kiter, &status);
  });
  EXPECT_EQ(status, 0);
  return e;
}

// Checks every component of the host's gradient g at x0 against the central difference of its
// energy (step 1e-4) within tol; returns the largest difference quotient.
double LargestCheckedDifference(const std::vector<double>& x0, const std::vector<double>& g,
                                double tol) {
  const double h = 1e-4;
  double largest = 0.0;
  for (size_t k = 0; k < x0.size(); ++k) {
    std::vector<double> plus(x0), minus(x0);
    plus[k] += h;
    minus[k] -= h;
    const double numeric = (HostEnergy(plus, nullptr) - HostEnergy(minus, nullptr)) / (2.0 * h);
    EXPECT_NEAR(g[k], numeric, tol) << "component " << k;
    largest = std::max(largest, std::fabs(numeric));
  }
  return largest;
}

// The energy and gradient an NDDO model hands the library belong together: each gradient
// component equals the central difference of the handed-over energy over a displacement of the
// handed-over coordinate (Angstrom). A gradient converted as if it were per Bohr would be 1.89
// times too large. With steps of 1e-4 A and the density converged to 1e-12 the two agree to
// about 5e-6 kcal/mol/A; 1e-4 leaves room for the difference formula's own error.
TEST(HostGradient, NddoGradientIsTheDerivativeOfItsEnergyPerAngstrom) {
  ComputationalData::Model model;
  model.kind = 3;
  model.derivative = 1;
  model.nddo_method = "pm3";
  InputFile input = MakeInput("mol\n O 0.02 -0.01 0.0\n H 0.0 0.80 0.55\n H 0.03 -0.70 0.62\nend\n");
  std::unique_ptr<ComputationalData> data;
  tarnu_test::CaptureStdout([&] { data = std::make_unique<ComputationalData>(model, input, false); });
  GeometryOptimization::GeoOptArgs args;
  args.nddo_args.hamiltonian_name = "pm3";
  args.nddo_args.calc_grad = true;
  args.nddo_args.print_essentials = false;
  args.nddo_args.density_cov = 1e-12;
  RiVevuWrapper::rv_args = {data.get(), &args, data->mol_all.GetCRTcoordsAngstrom()};
  const std::vector<double> x0 = {0.02, -0.01, 0.0, 0.0, 0.80, 0.55, 0.03, -0.70, 0.62};
  std::vector<double> g(x0.size(), 0.0);
  const double e0 = HostEnergy(x0, &g);
  EXPECT_NEAR(e0, -40.0, 20.0);  // a heat of formation in kcal/mol, not Hartree
  // The model was moved to the evaluated geometry.
  EXPECT_EQ(data->mol_all.GetCRTcoordsAngstrom()[1].y, 0.80);
  const double largest = LargestCheckedDifference(x0, g, 1e-4);
  EXPECT_GT(largest, 10.0);  // far enough from the minimum to tell the factors apart
}

// The same for the xTB kind, whose Hartree/Bohr gradient is handed over per Angstrom: a
// gradient left per Bohr would be 1.89 times too small. The water lies off every coordinate
// plane, where the library's gradient is smooth.
TEST(HostGradient, XtbGradientIsTheDerivativeOfItsEnergyPerAngstrom) {
  ComputationalData::Model model;
  model.kind = 5;
  model.derivative = 1;
  InputFile input = MakeInput("mol\n O 0.11 0.16 -0.09\n H -0.13 1.10 -0.03\n H 0.35 -0.02 -1.02\nend\n");
  std::unique_ptr<ComputationalData> data;
  tarnu_test::CaptureStdout([&] { data = std::make_unique<ComputationalData>(model, input, false); });
  GeometryOptimization::GeoOptArgs args;
  RiVevuWrapper::rv_args = {data.get(), &args, data->mol_all.GetCRTcoordsAngstrom()};
  const std::vector<double> x0 = {0.11, 0.16, -0.09, -0.13, 1.10, -0.03, 0.35, -0.02, -1.02};
  std::vector<double> g(x0.size(), 0.0);
  // xtb 6.5.1, `xtb water.xyz --gfn 2 --acc 1.0 --etemp 300 --grad` at x0: -5.070137276296 Eh.
  EXPECT_NEAR(HostEnergy(x0, &g), -5.070137276296, 1e-8);
  EXPECT_EQ(data->mol_all.GetCRTcoordsAngstrom()[1].y, 1.10);
  const double largest = LargestCheckedDifference(x0, g, 1e-5);
  EXPECT_GT(largest, 0.01);  // far enough from the minimum to tell the factors apart
}

TEST(HostError, EndsTheRunWithTheLibrarysMessage) {
  const char message[] = "Energy evaluation failedXXXX";
  const int32_t length = 24;
  EXPECT_FATAL_ERROR(rv_error(message, &length), "RI-VEVU error: Energy evaluation failed. (in src/md/");
}

}  // namespace
}  // namespace vexalo
