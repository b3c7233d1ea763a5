// The coordinate update of a model and the SCF that follows it: an update with unchanged
// coordinates rebuilds the same one-electron data (and a new repulsion builder), the CHARMM
// and external kinds keep everything, and the second SCF on one model starts from the
// projected wave function of the first, much closer to convergence than a fresh start, and ends
// at the energy of a fresh model at the new geometry.
#include <gtest/gtest.h>
#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <tuple>

#include "support/InputFromText.h"
#include "model/ComputationalData.h"
#include "scf/SelfConsistentField.h"
#include "support/CaptureStdout.h"
#include "support/FatalTest.h"
#include "support/ScratchDirectory.h"

namespace vexalo {
namespace {

InputFile MakeInput(const std::string& text) { return tarnu_test::InputFromText(text); }

std::string MolBlock(const std::vector<std::string>& symbols, const std::vector<Vec3D>& r) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(8);
  s << "mol\n";
  for (size_t i = 0; i < r.size(); ++i) s << " " << symbols[i] << " " << r[i].x << " " << r[i].y << " " << r[i].z << "\n";
  s << "end\n";
  return s.str();
}

std::string Basis(const std::string& name) {
  return "basis\n " + std::string(TARNU_BUILD_DIR) + "/basis/" + name + "\nend\n";
}

const std::vector<std::string> kWaterSymbols = {"O", "H", "H"};
const std::vector<Vec3D> kWater = {{0.0, 0.0, 0.0}, {0.0, 0.757, 0.587}, {0.0, -0.757, 0.587}};

bool SameBits(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  return a.rows() == b.rows() && a.cols() == b.cols() &&
         std::equal(a.data(), a.data() + a.size(), b.data());
}

TEST(ComputationalDataUpdate, SameCoordinatesRebuildBitIdenticalOneElectronData) {
  ComputationalData::Model model;
  model.derivative = 1;
  model.scf_method = "hf";
  InputFile input = MakeInput(MolBlock(kWaterSymbols, kWater) + Basis("6-31g*"));
  ComputationalData data(model, input, false);
  const std::vector<Vec3D> same = data.mol_all.GetCRTcoordsAngstrom();
  data.UpdateMolCoordsAngstrom(same, false);
  const Eigen::MatrixXd s = data.overlap_matrix, t = data.kinetic_matrix, v = data.attraction_matrix,
                        h = data.core_matrix;
  const std::vector<Eigen::MatrixXd> m = data.multipole_matrices, dh = data.core_matrix_derivatives;
  const double enuc = data.nuclear_repulsion_energy;
  // Mark the repulsion builder: a rebuilt one carries the basis's real maximum l again.
  data.eri_matrix->MaxL = -7;
  data.UpdateMolCoordsAngstrom(same, false);
  ASSERT_NE(data.eri_matrix, nullptr);
  EXPECT_EQ(data.eri_matrix->MaxL, data.basis.GetMaxL());
  EXPECT_TRUE(SameBits(s, data.overlap_matrix));
  EXPECT_TRUE(SameBits(t, data.kinetic_matrix));
  EXPECT_TRUE(SameBits(v, data.attraction_matrix));
  EXPECT_TRUE(SameBits(h, data.core_matrix));
  ASSERT_EQ(m.size(), data.multipole_matrices.size());
  for (size_t c = 0; c < m.size(); ++c) EXPECT_TRUE(SameBits(m[c], data.multipole_matrices[c])) << c;
  ASSERT_EQ(dh.size(), 9u);
  ASSERT_EQ(data.core_matrix_derivatives.size(), 9u);
  for (size_t c = 0; c < dh.size(); ++c) EXPECT_TRUE(SameBits(dh[c], data.core_matrix_derivatives[c])) << c;
  EXPECT_EQ(enuc, data.nuclear_repulsion_energy);
}

// The ghost atoms' electrons come off the count once, when the model is built; their nuclear
// charges must stay off at every later geometry as well.
TEST(ComputationalDataUpdate, GhostAtomsStayGhosts) {
  ComputationalData::Model model;
  model.scf_method = "hf";
  InputFile input = MakeInput(MolBlock(kWaterSymbols, kWater) + Basis("sto-3g") + "basinfo\n ghost 2\nend\n");
  ComputationalData data(model, input, false);
  ASSERT_EQ(data.ghost_electrons, 1);
  const double enuc = data.nuclear_repulsion_energy;
  const Eigen::MatrixXd v = data.attraction_matrix;
  data.UpdateMolCoordsAngstrom(data.mol_all.GetCRTcoordsAngstrom(), false);
  EXPECT_EQ(std::get<0>(data.nuclear_charges[1]), 0.0);
  EXPECT_EQ(std::get<0>(data.nuclear_charges[2]), -1.0);
  EXPECT_EQ(data.ghost_electrons, 1);
  EXPECT_EQ(enuc, data.nuclear_repulsion_energy);
  EXPECT_TRUE(SameBits(v, data.attraction_matrix));
}

TEST(ComputationalDataUpdate, NewCoordinatesGiveTheMatricesOfAFreshModel) {
  ComputationalData::Model model;
  model.scf_method = "hf";
  InputFile input = MakeInput(MolBlock(kWaterSymbols, kWater) + Basis("6-31g*"));
  ComputationalData data(model, input, false);
  std::vector<Vec3D> moved = kWater;
  moved[1].y += 0.02;
  moved[2].z -= 0.03125;
  data.UpdateMolCoordsAngstrom(moved, false);
  InputFile fresh_input = MakeInput(MolBlock(kWaterSymbols, moved) + Basis("6-31g*"));
  ComputationalData fresh(model, fresh_input, false);
  EXPECT_LT((data.overlap_matrix - fresh.overlap_matrix).cwiseAbs().maxCoeff(), 1e-14);
  EXPECT_LT((data.core_matrix - fresh.core_matrix).cwiseAbs().maxCoeff(), 1e-12);
  EXPECT_NEAR(data.nuclear_repulsion_energy, fresh.nuclear_repulsion_energy, 1e-12);
  EXPECT_EQ(data.mol_qm.GetCRTcoordsAngstrom()[2].z, fresh.mol_qm.GetCRTcoordsAngstrom()[2].z);
}

// The continuum's cavity follows the atoms: after an update it is the cavity of a fresh model
// at the new geometry, matrices included.
TEST(ComputationalDataUpdate, ContinuumCavityFollowsTheAtoms) {
  ComputationalData::Model model;
  model.scf_method = "hf";
  const std::string pcm = "pcm\n solvent water\n grid_accuracy 110\nend\n";
  InputFile input = MakeInput(MolBlock(kWaterSymbols, kWater) + Basis("sto-3g") + pcm);
  ComputationalData data(model, input, false);
  std::vector<Vec3D> moved = kWater;
  for (Vec3D& r : moved) r.x += 0.75;
  moved[1].y += 0.02;
  data.UpdateMolCoordsAngstrom(moved, false);
  InputFile fresh_input = MakeInput(MolBlock(kWaterSymbols, moved) + Basis("sto-3g") + pcm);
  ComputationalData fresh(model, fresh_input, false);
  const auto& a = data.pcm.GetTesselationResults();
  const auto& b = fresh.pcm.GetTesselationResults();
  ASSERT_GT(b.NumSurfacePoints, 0);
  ASSERT_EQ(a.NumSurfacePoints, b.NumSurfacePoints);
  for (int i = 0; i < a.NumSurfacePoints; ++i) {
    EXPECT_NEAR(a.Points[i].x, b.Points[i].x, 1e-12);
    EXPECT_NEAR(a.Areas[i], b.Areas[i], 1e-12);
  }
  EXPECT_LT((data.pcm.SMatrix - fresh.pcm.SMatrix).cwiseAbs().maxCoeff(), 1e-9);
  EXPECT_LT((data.pcm.RMatrix - fresh.pcm.RMatrix).cwiseAbs().maxCoeff(), 1e-9);
}

TEST(ComputationalDataUpdate, ExternalKindHoldsOnlyTheMoleculeAndKeepsItOnUpdate) {
  ComputationalData::Model model;
  model.kind = 7;
  InputFile input = MakeInput(MolBlock(kWaterSymbols, kWater));
  ComputationalData data(model, input, true);
  EXPECT_EQ(data.mol_all.GetNumAtoms(), 3);
  EXPECT_EQ(data.mol_qm.GetNumAtoms(), 0);
  EXPECT_EQ(data.num_basis, 0);
  EXPECT_EQ(data.eri_matrix, nullptr);
  EXPECT_EQ(data.xc_matrix, nullptr);
  const std::vector<Vec3D> before = data.mol_all.GetCRTcoordsBohr();
  data.UpdateMolCoordsAngstrom(data.mol_all.GetCRTcoordsAngstrom(), false);
  EXPECT_FALSE(data.print_details);
  ASSERT_EQ(data.mol_all.GetNumAtoms(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(before[i].x, data.mol_all.GetCRTcoordsBohr()[i].x);
    EXPECT_EQ(before[i].y, data.mol_all.GetCRTcoordsBohr()[i].y);
    EXPECT_EQ(before[i].z, data.mol_all.GetCRTcoordsBohr()[i].z);
  }
  EXPECT_EQ(data.mol_qm.GetNumAtoms(), 0);
  EXPECT_EQ(data.eri_matrix, nullptr);
}

// The force-field fixtures of the charmm subsystem's tests.
std::string CharmmFixtureDir() {
  std::string d = TARNU_TEST_DATA_DIR;
  return d.substr(0, d.rfind("model/tests/data")) + "charmm/tests/data/";
}

TEST(ComputationalDataUpdate, CharmmKindChangesNothingButThePrintSwitch) {
  const std::string dir = CharmmFixtureDir();
  InputFile input = MakeInput("mol\n " + dir + "nma.xyz\nend\ncharmm\n topology " + dir +
                              "nma.psf\n parameters " + dir + "nma.prm\n rcutoff 15\n rswitch 16\nend\n");
  ComputationalData::Model model;
  model.kind = 1;
  model.derivative = 1;
  ComputationalData data(model, input, false);
  data.CalcCHARMMEnergyGrad();
  const double energy = data.charmm_energy;
  const std::vector<Vec3D> gradient = data.charmm_gradient;
  const std::vector<Vec3D> bohr = data.mol_all.GetCRTcoordsBohr();
  data.UpdateMolCoordsAngstrom(data.mol_all.GetCRTcoordsAngstrom(), true);
  EXPECT_TRUE(data.print_details);
  EXPECT_EQ(data.mol_qm.GetNumAtoms(), 0);
  for (int i = 0; i < data.mol_all.GetNumAtoms(); ++i) EXPECT_EQ(bohr[i].z, data.mol_all.GetCRTcoordsBohr()[i].z);
  data.print_details = false;
  data.CalcCHARMMEnergyGrad();
  // The force field sums its threads' shares in no fixed order: equal up to the last bits.
  EXPECT_NEAR(energy, data.charmm_energy, 1e-10);
  ASSERT_EQ(gradient.size(), data.charmm_gradient.size());
  for (size_t i = 0; i < gradient.size(); ++i) {
    EXPECT_NEAR(gradient[i].x, data.charmm_gradient[i].x, 1e-10);
    EXPECT_NEAR(gradient[i].y, data.charmm_gradient[i].y, 1e-10);
    EXPECT_NEAR(gradient[i].z, data.charmm_gradient[i].z, 1e-10);
  }
  // A moved atom changes the next evaluation.
  std::vector<Vec3D> moved = data.mol_all.GetCRTcoordsAngstrom();
  moved[5].y += 0.01;
  data.UpdateMolCoordsAngstrom(moved, false);
  data.CalcCHARMMEnergyGrad();
  EXPECT_GT(std::fabs(energy - data.charmm_energy), 1e-3);
}

// A kind outside the model table stops the update with its own message.
TEST(ComputationalDataUpdate, UnknownKindStopsWithAMessage) {
  // Earlier tests of this binary may have started OpenMP threads: re-run instead of forking.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  InputFile input = MakeInput(MolBlock(kWaterSymbols, kWater));
  ComputationalData::Model model;
  model.kind = 9;
  ComputationalData data(model, input, false, ComputationalData::Unbuilt{});
  data.BuildMolecule();
  EXPECT_FATAL_ERROR(data.UpdateMolCoordsAngstrom(kWater, false), "Unknown method: 9.");
}

// The two-basis overlap of a basis with itself is its ordinary overlap matrix, for both angular
// types, including the block pairs whose first block has the smaller l.
TEST(TwoBasisOverlap, OfABasisWithItselfIsTheOverlapMatrix) {
  for (const char* type : {"spherical", "cartesian"}) {
    ComputationalData::Model model;
    model.scf_method = "hf";
    InputFile input = MakeInput(MolBlock(kWaterSymbols, kWater) + Basis("cc-pvdz") +
                                "basinfo\n angular_type " + type + "\nend\n");
    ComputationalData data(model, input, false);
    SelfConsistentField scf;
    const BasisSetData::AngularType t =
        data.angular_type == 1 ? BasisSetData::Spherical : BasisSetData::Cartesian;
    std::vector<GTOPairData> pairs;
    scf.CalcGTOPairDataTwoBasis(data.basis, data.basis, pairs, t);
    const int nb = data.basis.GetNumContractedGaussianBlocks();
    ASSERT_EQ(static_cast<int>(pairs.size()), nb * nb);
    std::vector<Eigen::MatrixXd> out(1, Eigen::MatrixXd::Zero(data.num_basis, data.num_basis));
    scf.CalcOverlapABTwoBasis(data.basis, data.basis, pairs, t, 0, out);
    EXPECT_LT((out[0] - data.overlap_matrix).cwiseAbs().maxCoeff(), 1e-14) << type;
  }
}

// Two basis sets of different size on moved atoms: the cross overlap against one basis on a
// merged molecule (both atom sets in one "mol" block) whose off-diagonal block is the same set
// of integrals.
TEST(TwoBasisOverlap, BetweenDifferentBasesIsTheOffDiagonalBlockOfTheJointBasis) {
  ComputationalData::Model model;
  model.scf_method = "hf";
  std::vector<Vec3D> moved = kWater;
  for (Vec3D& r : moved) r.x += 0.3;
  InputFile a_input = MakeInput(MolBlock(kWaterSymbols, kWater) + Basis("cc-pvdz"));
  InputFile b_input = MakeInput(MolBlock(kWaterSymbols, moved) + Basis("cc-pvdz"));
  std::vector<std::string> symbols = kWaterSymbols;
  symbols.insert(symbols.end(), kWaterSymbols.begin(), kWaterSymbols.end());
  std::vector<Vec3D> joint = kWater;
  joint.insert(joint.end(), moved.begin(), moved.end());
  InputFile joint_input = MakeInput(MolBlock(symbols, joint) + Basis("cc-pvdz") + "output\n not_strict\nend\n" +
                                    "basinfo\n linear_dependence 1e-30\nend\n");
  ComputationalData a(model, a_input, false), b(model, b_input, false);
  ComputationalData both(model, joint_input, false);
  SelfConsistentField scf;
  std::vector<GTOPairData> pairs;
  scf.CalcGTOPairDataTwoBasis(a.basis, b.basis, pairs, BasisSetData::Spherical);
  std::vector<Eigen::MatrixXd> out(1, Eigen::MatrixXd::Zero(a.num_basis, b.num_basis));
  scf.CalcOverlapABTwoBasis(a.basis, b.basis, pairs, BasisSetData::Spherical, 0, out);
  const Eigen::MatrixXd block = both.overlap_matrix.block(0, a.num_basis, a.num_basis, b.num_basis);
  EXPECT_LT((out[0] - block).cwiseAbs().maxCoeff(), 1e-14);
  EXPECT_GT(out[0].cwiseAbs().maxCoeff(), 0.5);
}

struct ProjectionCase {
  const char* name;
  const char* method;
  std::vector<std::string> symbols;
  std::vector<Vec3D> coords;
  const char* extra;  // further "scf" lines
};

std::string ScfBlock(const ProjectionCase& c) {
  return std::string("scf\n energy_cov 1e-11\n density_cov 1e-9\n schwarz 1e-14\n") + c.extra + "end\n";
}

SCFArgs Args(const ProjectionCase& c, const InputFile& input) {
  SCFArgs args;
  std::vector<std::string> lines;
  input.GetOption("scf", lines);
  args.Set(lines);
  args.MethodName = c.method;
  return args;
}

// The SCF energy of the first iteration row.
double FirstIterationEnergy(const std::string& log) {
  const size_t at = log.find("\n    1 ");
  return at == std::string::npos ? 0.0 : std::strtod(log.c_str() + at + 7, nullptr);
}

int Iterations(const std::string& log) {
  const std::string key = "SCF has converged in ";
  const size_t at = log.find(key);
  return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + key.size());
}

// The SCF writes its wave-function file into the working directory: each test runs in a
// directory of its own, so tests running side by side do not write the same file.
class ProjectionGuess : public tarnu_test::InScratchDirectory<::testing::TestWithParam<ProjectionCase>> {
 protected:
  ProjectionGuess() : InScratchDirectory("projection-guess-") {}
  void SetUp() override {
    omp_set_num_threads(4);
    InScratchDirectory::SetUp();
  }
};

TEST_P(ProjectionGuess, SecondSCFStartsFromTheProjectedWaveFunction) {
  const ProjectionCase& c = GetParam();
  ComputationalData::Model model;
  model.scf_method = c.method;
  InputFile input = MakeInput(MolBlock(c.symbols, c.coords) + Basis("6-31g*") + ScfBlock(c));
  ComputationalData data(model, input, false);
  SCFGuess guess;
  {
    SelfConsistentField scf;
    tarnu_test::CaptureStdout([&] { scf.CalcEnergy(Args(c, input), guess, data); });
  }
  std::vector<Vec3D> moved = c.coords;
  // A step of the size late optimisation steps take. The projection keeps the previous density
  // where the nuclei were, so its error grows with the square of the step (about 300 Hartree per
  // Angstrom^2 of an oxygen move, from its core): at 0.01 Angstrom it saves only two iterations.
  moved[1].y += 0.001;
  moved[0].z -= 0.0005;
  data.UpdateMolCoordsAngstrom(moved, false);
  SelfConsistentField second;
  const std::string log = tarnu_test::CaptureStdout([&] { second.CalcEnergy(Args(c, input), guess, data); });
  EXPECT_NE(log.find("Initial guess: Projected from a previous calculation ...\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Initial guess: Superposition"), std::string::npos);

  InputFile fresh_input = MakeInput(MolBlock(c.symbols, moved) + Basis("6-31g*") + ScfBlock(c));
  ComputationalData fresh(model, fresh_input, false);
  SelfConsistentField scratch;
  const std::string fresh_log =
      tarnu_test::CaptureStdout([&] { scratch.CalcEnergy(Args(c, fresh_input), guess, fresh); });
  EXPECT_NE(fresh_log.find("Initial guess: Superposition of atomic densities ...\n"), std::string::npos);
  ASSERT_TRUE(data.scf_results.converged);
  ASSERT_TRUE(fresh.scf_results.converged);
  EXPECT_NEAR(data.scf_results.scf_energy, fresh.scf_results.scf_energy, 1e-8);
  const int projected = Iterations(log), from_atoms = Iterations(fresh_log);
  ASSERT_GT(projected, 0) << log;
  ASSERT_GT(from_atoms, 0) << fresh_log;
  EXPECT_LE(projected + 2, from_atoms) << "projected " << projected << ", fresh " << from_atoms;
  // The first Fock build already lies far closer to the converged energy.
  const double e = fresh.scf_results.scf_energy;
  const double off_projected = std::fabs(FirstIterationEnergy(log) - e);
  const double off_atoms = std::fabs(FirstIterationEnergy(fresh_log) - e);
  EXPECT_LT(off_projected, 0.01 * off_atoms) << off_projected << " " << off_atoms;
  RecordProperty("iterations_projected", projected);
  RecordProperty("iterations_atomic_densities", from_atoms);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ProjectionGuess,
    ::testing::Values(ProjectionCase{"RHF_water", "hf", kWaterSymbols, kWater, ""},
                      ProjectionCase{"RB3LYP_water", "b3lyp", kWaterSymbols, kWater, ""},
                      ProjectionCase{"UHF_NH2", "hf", {"N", "H", "H"},
                                     {{0.0, 0.0, 0.0}, {0.0, 0.80, 0.60}, {0.0, -0.80, 0.60}},
                                     " spin2p1 2\n"}),
    [](const ::testing::TestParamInfo<ProjectionCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexalo
