// The NDDO driver: every message of the "NDDO" block, the Hamiltonian words, the results it
// writes into the computational data, its report blocks and its point-charge path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "support/InputFromText.h"
#include "model/ComputationalData.h"
#include "nddo/NDDO.h"
#include "support/CaptureStdout.h"
#include "support/FatalTest.h"
#include "xpol/XPolAtom.h"

namespace vexalo {
namespace {

InputFile MakeInput(const std::string& text) { return tarnu_test::InputFromText(text); }

const char* const kWater =
    "mol\n O 0.000000 0.000000 0.120112\n H 0.000000 0.755079 -0.474803\n"
    " H 0.000000 -0.755079 -0.474803\nend\n";

struct BlockError {
  const char* name;
  const char* line;
  const char* message;
};

class NDDOBlockErrors : public ::testing::TestWithParam<BlockError> {};

TEST_P(NDDOBlockErrors, StopTheRun) {
  NDDO::NDDOArgs args;
  EXPECT_FATAL_ERROR(args.Set({GetParam().line}), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, NDDOBlockErrors,
    ::testing::Values(
        BlockError{"ChargeCount", "charge 1 2", "There should be one argument for \"charge\"."},
        BlockError{"ChargeValue", "charge x",
                   "Invalid argument \"x\" for \"charge\". It should be an integer."},
        BlockError{"SpinCount", "spin2p1", "There should be one argument for \"spin2p1\"."},
        BlockError{"SpinZero", "spin2p1 0",
                   "Invalid argument \"0\" for \"spin2p1\". It should be a positive integer."},
        BlockError{"SpinNegative", "Spin2p1 -1",
                   "Invalid argument \"-1\" for \"Spin2p1\". It should be a positive integer."},
        BlockError{"MaxItCount", "max_it", "There should be one argument for \"max_it\"."},
        BlockError{"MaxItNegative", "max_it -1",
                   "Invalid argument \"-1\" for \"max_it\". It should be a non-negative integer."},
        BlockError{"DensityCount", "density_cov 1 2",
                   "There should be one argument for \"density_cov\"."},
        BlockError{"DensityText", "density_cov tight",
                   "Invalid argument \"tight\" for \"density_cov\". It should be a real number."},
        BlockError{"DensityInfinite", "density_cov 1e999",
                   "Invalid argument \"1e999\" for \"density_cov\". It should be a real number."},
        BlockError{"DensityNaN", "density_cov nan",
                   "Invalid argument \"nan\" for \"density_cov\". It should be a real number."},
        BlockError{"DensityNegative", "density_cov -1",
                   "Invalid argument \"-1\" for \"density_cov\". It should be a real number "
                   "between 0 and 1 (both excluded)."},
        BlockError{"DensityZero", "density_cov 0",
                   "Invalid argument \"0\" for \"density_cov\". It should be a real number "
                   "between 0 and 1 (both excluded)."},
        BlockError{"DensityOne", "density_cov 1.0",
                   "Invalid argument \"1.0\" for \"density_cov\". It should be a real number "
                   "between 0 and 1 (both excluded)."},
        BlockError{"DensityHuge", "density_cov 1e308",
                   "Invalid argument \"1e308\" for \"density_cov\". It should be a real number "
                   "between 0 and 1 (both excluded)."},
        BlockError{"PrintMoArgs", "print_mo yes", "There should be no arguments for \"print_mo\"."},
        BlockError{"HcoreArgs", "USE_HCORE 1", "There should be no arguments for \"USE_HCORE\"."},
        BlockError{"PrintLevelCount", "print_level", "There should be one argument for \"print_level\"."},
        BlockError{"PrintLevelWord", "print_level loud",
                   "Invalid argument \"loud\" for \"print_level\". It should be "
                   "\"printdetails\", \"printessentials\" or \"printnone\"."},
        BlockError{"Unknown", "basis sto-3g", "Unknown keyword in \"NDDO\": \"basis\"."}),
    [](const ::testing::TestParamInfo<BlockError>& info) { return std::string(info.param.name); });

TEST(NDDOBlock, DefaultsEffectsAndOverrides) {
  NDDO::NDDOArgs d;
  EXPECT_TRUE(d.hamiltonian_name.empty());
  EXPECT_FALSE(d.print_details);
  EXPECT_TRUE(d.print_essentials);
  EXPECT_FALSE(d.use_hcore || d.print_mo || d.calc_grad);
  EXPECT_EQ(d.charge, 0);
  EXPECT_EQ(d.spin2p1, 0);
  EXPECT_EQ(d.density_cov, 1e-9);
  EXPECT_EQ(d.max_it, 150);
  NDDO::NDDOArgs a;
  a.Set({"charge -1", "Charge 2", "spin2p1 3", "max_it 0", "density_cov 0.5", "print_mo",
         "use_hcore", "print_level PrintDetails"});
  EXPECT_EQ(a.charge, 2);
  EXPECT_EQ(a.spin2p1, 3);
  EXPECT_EQ(a.max_it, 0);
  EXPECT_EQ(a.density_cov, 0.5);
  EXPECT_TRUE(a.print_mo && a.use_hcore && a.print_details && a.print_essentials);
  a.Set({"density_cov 1e-300"});
  EXPECT_EQ(a.density_cov, 1e-300);
  a.Set({"print_level printessentials"});
  EXPECT_TRUE(!a.print_details && a.print_essentials);
  a.Set({"print_level printnone"});
  EXPECT_TRUE(!a.print_details && !a.print_essentials);
}

TEST(NDDODriver, HamiltonianWords) {
  const std::vector<std::pair<std::string, int>> words = {
      {"mndo", 0}, {"AM1", 1}, {"am1d", 2}, {"AM1-D", 2}, {"rm1", 3}, {"pm3", 4},
      {"pm3d", 5}, {"pm3-d", 5}, {"pm6", 6}, {"pmo", 7}, {"pmow", 8}};
  for (const auto& [w, code] : words) {
    NDDO n;
    n.DefineHamlitonian(w);
    EXPECT_EQ(n.hamiltonian, code) << w;
  }
  NDDO n;
  EXPECT_FATAL_ERROR(n.DefineHamlitonian("pm7"), "Unknown Hamiltonian in \"NDDO\": \"PM7\".");
}

struct Evaluated {
  std::string out;
  double energy = 0.0;
  int orbs = 0;
  bool converged = false;
  std::vector<Vec3D> grad;
  size_t mm = 99;
};

// One driver evaluation of the input's molecule (other blocks, such as "output", may follow
// the molecule) with block "NDDO" holding `block`; the log goes to standard output.
void RunDriver(const std::string& mol, const std::string& word, const std::string& block,
               bool grad, Evaluated& e) {
  InputFile input = MakeInput(mol + "NDDO\n" + block + "end\n");
  ComputationalData::Model model;
  model.kind = 3;
  model.derivative = grad;
  ComputationalData data(model, input, false);
  NDDO::NDDOArgs args;
  std::vector<std::string> lines;
  input.GetOption("nddo", lines);
  args.Set(lines);
  args.hamiltonian_name = word;
  args.calc_grad = grad;
  NDDO nddo;
  data.CalcNDDOEnergyGrad(nddo, args);
  e.energy = data.nddo_results.energy;
  e.orbs = data.nddo_results.num_orbs;
  e.converged = data.nddo_results.converged;
  e.grad = data.nddo_results.gradient;
  e.mm = data.mm_atoms.size();
}

Evaluated Evaluate(const std::string& mol, const std::string& word, const std::string& block,
                   bool grad) {
  Evaluated e;
  e.out = tarnu_test::CaptureStdout([&] { RunDriver(mol, word, block, grad, e); });
  return e;
}

TEST(NDDODriver, ResultsAndReportOfWater) {
  const Evaluated e = Evaluate(kWater, "am1", " print_level printdetails\n print_mo\n", true);
  // MOPAC 22.0.6 (AM1 1SCF NOMM PRECISE) gives -59.2507 kcal/mol for this geometry; the
  // six-Gaussian overlaps of this engine sit within 0.05 of it.
  EXPECT_NEAR(e.energy, -59.2507, 0.05);
  EXPECT_TRUE(e.converged);
  EXPECT_EQ(e.orbs, 6);
  EXPECT_EQ(e.mm, 0u);
  ASSERT_EQ(e.grad.size(), 3u);
  EXPECT_NEAR(e.grad[0].z + e.grad[1].z + e.grad[2].z, 0.0, 1e-8);
  for (const char* s :
       {" ---- Self Consistent Field Energy Begun -----------------\n",
        " =========================================================\n \nA AM1  SCF calculation is required.\n",
        "SCF Structure:\n # of effective electrons:       8\n 2S+1:                           1\n",
        " Initial guess: Hcore\n", "Total NDDO time                          : ",
        "SCF Energies\n============\nElectron          energy:           ",
        "SCF energy (E):                     ", "HOMO-LUMO (4-5) gap: ",
        "Molecular Orbital Coefficients\n==============================\nk = Gamma\n",
        "              #                 1                 2                 3                 4 \n",
        "              #                 5                 6 \n",
        "Electric Multipole Moments\n==========================\nDipole moment:\n",
        "Mulliken Populations\n====================\n     #  Symbol          Charge \n",
        "   Sum         "})
    EXPECT_NE(e.out.find(s), std::string::npos) << s;
}

TEST(NDDODriver, PrintNoneLeavesOnlyWarnings) {
  const Evaluated e =
      Evaluate(kWater + std::string("output\n not_strict\nend\n"), "mndo",
               " print_level printnone\n max_it 0\n", false);
  EXPECT_EQ(e.out,
            "Oop (@ o @) SCF does NOT converge in 0 iterations with tolerance of        inf.\n ");
  EXPECT_FALSE(e.converged);
  EXPECT_TRUE(e.grad.empty());
}

// Without not_strict in block "output", an SCF that misses its threshold stops the run, as
// in the SCF engine; tasks would otherwise go on with an unconverged heat of formation.
TEST(NDDODriver, UnconvergedSCFStopsTheRun) {
  const char* const message =
      "SCF calculation does not converge. Tasks like geometry optimization or molecular "
      "dynamics will be ceased.";
  // The gradient path runs parallel loops: the dying child is started afresh, not forked.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Evaluated e;
  EXPECT_FATAL_ERROR(RunDriver(kWater, "am1", " max_it 0\n", false, e), message);
  EXPECT_FATAL_ERROR(RunDriver(kWater, "pm3", " max_it 3\n", true, e), message);
}

// Planar methyl radical (C-H 1.08 Angstrom, D3h): from the atomic guess the SCF converges to
// a doublet with the unpaired electron in the in-plane C-H antibonding orbital instead of
// the out-of-plane p orbital. Moving that electron lowers the energy, so the driver restarts
// from the core Hamiltonian and keeps the ground state, which the core-Hamiltonian guess
// reaches directly. References: MOPAC 22.0.6, "<method> UHF DOUBLET 1SCF NOMM PRECISE", final
// heats of formation 28.04248 (PM3) and 25.02533 kcal/mol (RM1); the first states of this
// engine lay at 138.5 and 143.8. This engine's six-Gaussian overlaps stay within 0.05.
struct MethylCase {
  const char* name;
  const char* word;
  double mopac;
};

class PlanarMethyl : public ::testing::TestWithParam<MethylCase> {};

TEST_P(PlanarMethyl, ReachesTheGroundStateFromTheAtomicGuess) {
  const char* const methyl =
      "mol\n C 0.0 0.0 0.0\n H 1.08 0.0 0.0\n H -0.54 0.935307 0.0\n H -0.54 -0.935307 0.0\nend\n";
  const Evaluated atomic = Evaluate(methyl, GetParam().word, "", true);
  const Evaluated core = Evaluate(methyl, GetParam().word, " use_hcore\n", true);
  EXPECT_NEAR(atomic.energy, GetParam().mopac, 0.05);
  EXPECT_NEAR(core.energy, GetParam().mopac, 0.05);
  EXPECT_TRUE(atomic.converged);
  EXPECT_NE(atomic.out.find("The converged SCF occupation is not aufbau: one alpha electron "
                            "moved from orbital 4 ("),
            std::string::npos)
      << atomic.out;
  EXPECT_NE(atomic.out.find("The SCF restarts once from the core-Hamiltonian guess.\n"),
            std::string::npos);
  EXPECT_NE(atomic.out.find("Kcal/mol lower: its state is kept.\n"), std::string::npos);
  EXPECT_EQ(core.out.find("aufbau"), std::string::npos);
  // The kept state is the one whose gradient the driver returns: D3h keeps every in-plane
  // gradient on carbon at zero and the out-of-plane ones at zero on all atoms.
  ASSERT_EQ(atomic.grad.size(), 4u);
  for (int a = 0; a < 4; ++a) {
    EXPECT_NEAR(atomic.grad[a].x, core.grad[a].x, 1e-4) << a;
    EXPECT_NEAR(atomic.grad[a].y, core.grad[a].y, 1e-4) << a;
    EXPECT_NEAR(atomic.grad[a].z, 0.0, 1e-8) << a;
  }
}

INSTANTIATE_TEST_SUITE_P(MopacReference, PlanarMethyl,
                         ::testing::Values(MethylCase{"PM3", "pm3", 28.04248},
                                           MethylCase{"RM1", "rm1", 25.02533}),
                         [](const ::testing::TestParamInfo<MethylCase>& info) {
                           return std::string(info.param.name);
                         });

// A closed shell whose atomic guess leads to its ground state is not restarted.
TEST(NDDODriver, AufbauStateIsKeptWithoutRestart) {
  const Evaluated e = Evaluate(kWater, "pm3", "", false);
  EXPECT_EQ(e.out.find("aufbau"), std::string::npos);
  EXPECT_EQ(e.out.find("Great (^ _ ^) SCF has converged"),
            e.out.rfind("Great (^ _ ^) SCF has converged"));
}

TEST(NDDODriver, NoHomoLumoLineWithoutDoubleOrVirtualOrbitals) {
  const Evaluated h = Evaluate("mol\n H 0 0 0\nend\n", "am1", " print_level printdetails\n", false);
  EXPECT_EQ(h.out.find("HOMO-LUMO"), std::string::npos);
  EXPECT_NE(h.out.find(" 2S+1:                           2\n"), std::string::npos);
  const Evaluated f =
      Evaluate("mol\n F 0 0 0\nend\n", "am1", " charge -1\n print_level printdetails\n", false);
  EXPECT_EQ(f.out.find("HOMO-LUMO"), std::string::npos);
  EXPECT_NE(f.out.find("    4         2.000 "), std::string::npos);
}

TEST(NDDODriver, PrintMoNeedsTheDetailsSwitch) {
  const Evaluated e = Evaluate(kWater, "am1", " print_mo\n", false);
  EXPECT_EQ(e.out.find("Molecular Orbital Coefficients"), std::string::npos);
  EXPECT_NE(e.out.find("Mulliken Populations"), std::string::npos);
}

// Atoms outside the QM region enter as point charges with only their atomic number and
// charge, so an element no Hamiltonian knows may sit in the environment. Without a force
// field their charges are zero: the heat of formation is that of the bare QM region, and the
// gradient list covers every atom of the system.
TEST(NDDODriver, EnvironmentAtomsOfAnyElement) {
  InputFile input = MakeInput("task\nend\n");
  ComputationalData::Model model;
  model.kind = 4;
  ComputationalData data(model, input, false, ComputationalData::Unbuilt{});
  data.mol_all.Load({"Na 3.0 0.0 0.0\n", "O 0.000000 0.000000 0.120112\n",
                     "H 0.000000 0.755079 -0.474803\n", "H 0.000000 -0.755079 -0.474803\n"});
  data.mol_nddo.Load({"O 0.000000 0.000000 0.120112\n", "H 0.000000 0.755079 -0.474803\n",
                      "H 0.000000 -0.755079 -0.474803\n"});
  data.qm_region = {{1, {}}, {2, {}}, {3, {}}};
  NDDO::NDDOArgs args;
  args.hamiltonian_name = "pmo";
  args.calc_grad = true;
  args.print_details = true;
  NDDO nddo;
  const std::string out = tarnu_test::CaptureStdout([&] { data.CalcNDDOEnergyGrad(nddo, args); });
  EXPECT_EQ(data.mm_atoms, std::vector<int>{0});
  EXPECT_EQ(nddo.num_frags, 2);
  ASSERT_EQ(data.nddo_results.gradient.size(), 4u);
  EXPECT_EQ(data.nddo_results.gradient[0].x, 0.0);
  EXPECT_NE(out.find("Elapsed time of NDDO/MM calculation only : "), std::string::npos);
  EXPECT_NE(out.find("Total NDDO/MM time                       : "), std::string::npos);
  const Evaluated bare = Evaluate(kWater, "pmo", "", true);
  EXPECT_NEAR(data.nddo_results.energy, bare.energy, 1e-8);
  EXPECT_NEAR(data.nddo_results.gradient[1].z, bare.grad[0].z, 1e-8);
}

}  // namespace
}  // namespace vexalo
