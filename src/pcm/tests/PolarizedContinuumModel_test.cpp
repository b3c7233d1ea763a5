// The continuum model: the "pcm" block and its messages, the closed forms of a point charge at
// the centre of one sphere (Gauss's law for the charge sums, Born's energy), epsilon = 1, and
// the cavity part of the energy derivative against central differences.
#include "pcm/PolarizedContinuumModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/FatalTest.h"

namespace vexalo {
namespace {

PolarizedContinuumModel::PCMArgs Parse(const std::vector<std::string>& lines) {
  PolarizedContinuumModel::PCMArgs args;
  args.Set(lines);
  return args;
}

TEST(PCMArgs, DefaultsWithOnlyTheSolventLine) {
  PolarizedContinuumModel::PCMArgs args = Parse({"solvent water"});
  EXPECT_EQ(args.Model, 0);
  EXPECT_EQ(args.TSS.Method, 0);
  EXPECT_EQ(args.TSS.RadiusType, 0);
  EXPECT_EQ(args.TSS.NumPoints, 302);
  EXPECT_EQ(args.Solvent.name, "water");
  EXPECT_DOUBLE_EQ(args.Solvent.dielectricConstant, 78.3553);
}

TEST(PCMArgs, KeywordsAndWordValuesIgnoreCaseAndTheLastLineWins) {
  PolarizedContinuumModel::PCMArgs args =
      Parse({"MODEL Cosmo", "model cpcm", "Radius BONDI", "tss_method Sphere", "grid_accuracy 110",
             "solvent Acetic   Acid"});
  EXPECT_EQ(args.Model, 2);
  EXPECT_EQ(args.TSS.RadiusType, 1);
  EXPECT_EQ(args.TSS.Method, 2);
  EXPECT_EQ(args.TSS.NumPoints, 110);
  // Several words are joined by single blanks before the lookup.
  EXPECT_DOUBLE_EQ(args.Solvent.dielectricConstant, 6.2528);
  EXPECT_EQ(Parse({"tss_method switching"}).TSS.Method, 1);
  EXPECT_EQ(Parse({"model iefpcm"}).Model, 0);
}

TEST(PCMArgs, SevenNumbersDefineASolvent) {
  PolarizedContinuumModel::PCMArgs args = Parse({"solvent 30.5 1.4 0.1 0.2 0.3 0.4 50.0"});
  EXPECT_EQ(args.Solvent.name, "defined by user");
  EXPECT_DOUBLE_EQ(args.Solvent.dielectricConstant, 30.5);
  EXPECT_DOUBLE_EQ(args.Solvent.refractionIndex, 1.4);
  EXPECT_DOUBLE_EQ(args.Solvent.abrahamAlpha, 0.1);
  EXPECT_DOUBLE_EQ(args.Solvent.abrahamBeta, 0.2);
  EXPECT_DOUBLE_EQ(args.Solvent.abomaticity, 0.3);
  EXPECT_DOUBLE_EQ(args.Solvent.halogenicity, 0.4);
  EXPECT_DOUBLE_EQ(args.Solvent.macroSurfaceTension, 50.0);
}

struct BadLine {
  const char* line;
  std::string message;
};

class PCMArgsFatal : public ::testing::TestWithParam<BadLine> {};

TEST_P(PCMArgsFatal, StopsWithItsMessage) {
  EXPECT_FATAL_ERROR(Parse({GetParam().line}), GetParam().message);
}

const char* const kNotSupported =
    "\" is not supported. If you want to define your own solvent, write 7 parameters, like: "
    "\"solvent  dielectric_constant refraction_index Abraham_alpha Abraham_beta abomaticity "
    "halogenicity macro_surface_tension\".";

const BadLine kBadLines[] = {
    {"model", "There should be one arguments for \"model\"."},
    {"model cosmo cpcm", "There should be one arguments for \"model\"."},
    {"Radius", "There should be one arguments for \"Radius\"."},
    {"tss_method swig sphere", "There should be one arguments for \"tss_method\"."},
    {"grid_accuracy", "There should be one arguments for \"grid_accuracy\"."},
    {"MODEL smd", "Invalid argument \"smd\" for \"MODEL\". It should be \"IEFPCM\", \"COSMO\", or \"CPCM\"."},
    {"radius vdW", "Invalid argument \"vdW\" for \"radius\". It should be \"UFF\" or \"Bondi\"."},
    {"tss_method gepol", "Invalid argument \"gepol\" for \"tss_method\". It should be \"swig\" or \"switching\"."},
    {"grid_accuracy 30.2", "The argument for \"grid_accuracy\" should be an integer but not \"30.2\"."},
    // Counts without a Lebedev rule stop as they are read, before any sphere array is sized.
    {"grid_accuracy 2147483647", "The number of Lebedev points (2147483647) is invalid. The accepted values are: 6, "},
    {"grid_accuracy 0", "The number of Lebedev points (0) is invalid."},
    {"solvent", "There should be at least 2 arguments for \"solvent\"."},
    {"solvent unobtainium", std::string("The solvent name \"unobtainium") + kNotSupported},
    {"solvent 1 2 3 4 5 6", "The solvent name \"1 2 3 4 5 6\" is not supported."},
    {"solvent 1 2 3 4 5 6 7 8", "The solvent name \"1 2 3 4 5 6 7 8\" is not supported."},
    {"Solvent 78 1.3 0.8 x 0 0 0", "The argument for \"Solvent\" should be a real number but not \"x\"."},
    {"solvent 0.5 1 0 0 0 0 0", "The dielectric constant of \"solvent\" should be a real number of at least 1 but not \"0.5\"."},
    {"solvent 78 -1.33 0.82 0.35 0 0 103.6", "The refraction index of \"solvent\" should be a real number of at least 1 but not \"-1.33\"."},
    {"solvent 78 1.33 -0.82 0.35 0 0 103.6", "The Abraham alpha of \"solvent\" should be a non-negative real number but not \"-0.82\"."},
    {"solvent 78 1.33 0.82 -0.35 0 0 103.6", "The Abraham beta of \"solvent\" should be a non-negative real number but not \"-0.35\"."},
    {"solvent 78 1.33 0.82 0.35 0 0 -103.6", "The macroscopic surface tension of \"solvent\" should be a non-negative real number but not \"-103.6\"."},
    {"radii uff", "Unknown keyword in \"pcm\": \"radii\"."},
};

INSTANTIATE_TEST_SUITE_P(Messages, PCMArgsFatal, ::testing::ValuesIn(kBadLines),
                         [](const ::testing::TestParamInfo<BadLine>& info) {
                           return tarnu_test::CaseName(info.index, info.param.line);
                         });

// The model's own stops: a radius set or model number the block cannot give, and an element
// without a radius in the chosen set (the Bondi set has none for iron).
struct ModelFault {
  const char* name;
  const char* atom;
  int radius_type;
  int model;
  const char* message;
};

class ModelFatal : public ::testing::TestWithParam<ModelFault> {};

TEST_P(ModelFatal, StopsWithItsMessage) {
  const ModelFault& f = GetParam();
  Molecule mol;
  mol.LoadFromXYZStrings({f.atom, "H 0.0 0.0 1.5"});
  PolarizedContinuumModel::PCMArgs args = Parse({"solvent water"});
  args.TSS.RadiusType = f.radius_type;
  args.Model = f.model;
  PolarizedContinuumModel pcm;
  EXPECT_FATAL_ERROR(
      {
        pcm.Initialize(args, mol);
        pcm.Tesselate(mol.GetCRTcoordsBohr());
      },
      f.message);
}

const ModelFault kModelFaults[] = {
    {"radius_type_3", "O 0 0 0", 3, 0, "Unknown type: 3."},
    {"model_4", "O 0 0 0", 0, 4, "Unknown PCM model: 4."},
    {"iron_bondi", "Fe 0 0 0", 1, 0,
     "No Bondi radius is known for atom 1 (Fe); choose the other radius set in \"pcm\"."},
};

INSTANTIATE_TEST_SUITE_P(Faults, ModelFatal, ::testing::ValuesIn(kModelFaults),
                         [](const ::testing::TestParamInfo<ModelFault>& info) {
                           return tarnu_test::CaseName(info.index, info.param.name);
                         });

// UFF and Bondi radii come from the element table in Angstrom and are converted to bohr.
TEST(PolarizedContinuumModel, RadiiInBohrFromTheElementTable) {
  Molecule mol;
  mol.LoadFromXYZStrings({"O 0 0 0", "H 0 0 1.0"});
  for (int type : {0, 1}) {
    PolarizedContinuumModel::PCMArgs args = Parse({"solvent water"});
    args.TSS.RadiusType = type;
    PolarizedContinuumModel pcm;
    pcm.Initialize(args, mol);
    ASSERT_EQ(pcm.Tesselator.AtomRadii.size(), 2u);
    const auto& info = mol.GetElementInformation();
    for (int a = 0; a < 2; ++a)
      EXPECT_DOUBLE_EQ(pcm.Tesselator.AtomRadii[a],
                       (type == 0 ? info[a].uffRadius : info[a].bondiRadius) * 1.88972612546);
  }
}

// A model of one sphere of radius R (bohr) around the origin, built without a molecule.
PolarizedContinuumModel OneSphereModel(int model, double epsilon, double R, int points = 302) {
  PolarizedContinuumModel pcm;
  pcm.Args.Model = model;
  pcm.Args.Solvent = {"test", epsilon, 0, 0, 0, 0, 0, 0};
  pcm.Args.TSS.NumPoints = points;
  pcm.Tesselator.Initialize(pcm.Args.TSS, {R});
  pcm.Tesselate({Vec3D(0, 0, 0)});
  return pcm;
}

struct ChargeCase {
  const char* name;
  int model;
  double epsilon;
  double tolerance;  // relative
};

class CentralCharge : public ::testing::TestWithParam<ChargeCase> {};

// A charge Q at the centre of a sphere of radius R gives V = Q/R at every point. Gauss's law:
// the surface charge is -(eps - 1)/eps Q (C-PCM and IEF-PCM) or -(eps - 1)/(eps + 1/2) Q
// (COSMO), and the energy sum q V/2 is Born's -(eps - 1)/eps Q^2/(2R) with COSMO's factor in
// its case. The tolerance is the discretisation error of 302 points.
TEST_P(CentralCharge, GivesGaussAndBorn) {
  const ChargeCase& c = GetParam();
  const double R = 3.1, Q = 1.5, eps = c.epsilon;
  PolarizedContinuumModel pcm = OneSphereModel(c.model, eps, R);
  const int n = pcm.NumSurfacePoints;
  Eigen::VectorXd V = Eigen::VectorXd::Constant(n, Q / R), q, qs;
  pcm.SolveCharge(V, q);
  pcm.SolveSymmetricCharge(V, qs);
  const double factor = c.model == 1 ? (eps - 1.0) / (eps + 0.5) : (eps - 1.0) / eps;
  EXPECT_NEAR(q.sum(), -factor * Q, c.tolerance * factor * Q);
  EXPECT_NEAR(0.5 * q.dot(V), -factor * Q * Q / (2.0 * R), c.tolerance * factor * Q * Q / (2 * R));
  // The symmetric response gives the same energy.
  EXPECT_NEAR(qs.dot(V), q.dot(V), 1e-12);
}

const ChargeCase kCharges[] = {
    {"iefpcm_water", 0, 78.3553, 2e-3}, {"cosmo_water", 1, 78.3553, 2e-3},
    {"cpcm_water", 2, 78.3553, 2e-3},   {"iefpcm_benzene", 0, 2.2706, 2e-3},
    {"cosmo_benzene", 1, 2.2706, 2e-3}, {"cpcm_benzene", 2, 2.2706, 2e-3},
};

INSTANTIATE_TEST_SUITE_P(Models, CentralCharge, ::testing::ValuesIn(kCharges),
                         [](const ::testing::TestParamInfo<ChargeCase>& info) {
                           return tarnu_test::CaseName(info.index, info.param.name);
                         });

TEST(PolarizedContinuumModel, VacuumGivesNoCharges) {
  for (int model : {0, 1, 2}) {
    PolarizedContinuumModel pcm = OneSphereModel(model, 1.0, 2.0, 110);
    Eigen::VectorXd V = Eigen::VectorXd::LinSpaced(pcm.NumSurfacePoints, -1.0, 2.0), q;
    pcm.SolveCharge(V, q);
    EXPECT_EQ(q.norm(), 0.0) << model;
    EXPECT_EQ(pcm.RMatrix.norm(), 0.0) << model;
  }
}

TEST(PolarizedContinuumModel, COSMOResponseIsADiagonalScalar) {
  PolarizedContinuumModel pcm = OneSphereModel(1, 78.3553, 2.0, 50);
  const double d = (1.0 - 78.3553) / 78.8553;
  EXPECT_TRUE(pcm.RMatrix.isApprox(Eigen::MatrixXd::Identity(50, 50) * d));
  EXPECT_TRUE(pcm.KMatrix.isApprox(pcm.SMatrix));
}

// Three overlapping spheres and a fixed potential vector V (the field of an outside charge):
// the cavity part of d(V.q/2) against central differences, with the points of the other
// geometries carrying the same potential values.
struct CavityCase {
  const char* name;
  int model;
  int method;
};

class CavityGradient : public ::testing::TestWithParam<CavityCase> {};

TEST_P(CavityGradient, AgreesWithCentralDifferences) {
  const CavityCase& c = GetParam();
  const std::vector<Vec3D> atoms = {Vec3D(0.0, 0.1, 0.2), Vec3D(0.2, 1.9, -1.1),
                                    Vec3D(-0.1, -1.8, -1.2)};
  auto build = [&](const std::vector<Vec3D>& coords) {
    PolarizedContinuumModel pcm;
    pcm.Args.Model = c.model;
    pcm.Args.Solvent = {"test", 35.0, 0, 0, 0, 0, 0, 0};
    pcm.Args.TSS.Method = c.method;
    pcm.Args.TSS.NumPoints = 110;
    pcm.Tesselator.Initialize(pcm.Args.TSS, {3.0, 2.2, 2.4});
    pcm.Tesselate(coords);
    return pcm;
  };
  PolarizedContinuumModel pcm = build(atoms);
  const int n = pcm.NumSurfacePoints;
  Eigen::VectorXd V(n);
  for (int i = 0; i < n; ++i) V(i) = std::cos(0.37 * i) + 0.2;
  auto energy = [&](const std::vector<Vec3D>& coords) {
    PolarizedContinuumModel p = build(coords);
    EXPECT_EQ(p.NumSurfacePoints, n);
    Eigen::VectorXd q;
    p.SolveCharge(V, q);
    return 0.5 * q.dot(V);
  };
  std::vector<Vec3D> grad(3);
  pcm.AddCavityGradient(V, std::vector<Vec3D>(n), grad);
  const double h = 1e-5;
  for (int a = 0; a < 3; ++a)
    for (int k = 0; k < 3; ++k) {
      std::vector<Vec3D> plus = atoms, minus = atoms;
      (k == 0 ? plus[a].x : k == 1 ? plus[a].y : plus[a].z) += h;
      (k == 0 ? minus[a].x : k == 1 ? minus[a].y : minus[a].z) -= h;
      const double fd = (energy(plus) - energy(minus)) / (2 * h);
      const double g = k == 0 ? grad[a].x : k == 1 ? grad[a].y : grad[a].z;
      EXPECT_NEAR(g, fd, 1e-7 + 1e-6 * std::fabs(fd)) << "atom " << a << " dir " << k;
    }
}

const CavityCase kCavities[] = {
    {"iefpcm_swig", 0, 0},  {"cosmo_swig", 1, 0},      {"cpcm_swig", 2, 0},
    {"iefpcm_switching", 0, 1}, {"cosmo_switching", 1, 1}, {"iefpcm_sphere", 0, 2},
    {"cpcm_sphere", 2, 2},
};

INSTANTIATE_TEST_SUITE_P(Models, CavityGradient, ::testing::ValuesIn(kCavities),
                         [](const ::testing::TestParamInfo<CavityCase>& info) {
                           return tarnu_test::CaseName(info.index, info.param.name);
                         });

}  // namespace
}  // namespace vexalo
