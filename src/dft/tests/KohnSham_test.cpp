// Kohn-Sham SCF energies on the program's own grids against converged-grid energies of another
// program (the same libxc functionals): within the grid error of SG-1 (SG-3 for the M06
// family); and restricted against unrestricted Kohn-Sham for a closed shell.
#include <gtest/gtest.h>
#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "scf/SCFOptions.h"
#include "scf/SelfConsistentField.h"
#include "model/ComputationalData.h"
#include "system/InputFile.h"
#include "support/ScratchDirectory.h"

namespace vexalo {
namespace {

std::string Library(const std::string& name) {
  const std::string data = TARNU_TEST_DATA_DIR;
  return data.substr(0, data.rfind("/src/dft/tests/data")) + "/data/basis/" + name;
}

const char* const kWater = "  O 0.0 0.0 0.0\n  H 0.0 0.757 0.587\n  H 0.0 -0.757 0.587\n";
const char* const kNH2 = "  N 0.0 0.0 0.0\n  H 0.0 0.8 0.6\n  H 0.0 -0.8 0.6\n";

// One SCF energy of the method on the molecule, tightly converged and silent.
double Energy(const std::string& method, const char* mol, const std::string& basis,
              const std::string& angular, const std::string& type = "") {
  static int count = 0;
  const std::string path = ::testing::TempDir() + "kohn-sham-" + std::to_string(getpid()) + "-" +
                           std::to_string(count++) + ".inp";
  std::ofstream(path) << "task\n  energy " << method << "\nend\nmol\n"
                      << mol << "end\nbasis\n  " << Library(basis) << "\nend\nbasinfo\n"
                      << "  angular_type " << angular << "\nend\nscf\n  energy_cov 1e-10\n"
                      << "  density_cov 1e-8\n  schwarz 1e-12\n"
                      << (type.empty() ? "" : "  type " + type + "\n") << "end\n";
  InputFile input(path);
  std::remove(path.c_str());
  ComputationalData::Model model;
  model.kind = 0;
  model.derivative = 0;
  model.scf_method = method;
  ComputationalData data(model, input, false);
  SelfConsistentField::SCFArgs args;
  std::vector<std::string> lines;
  input.GetOption("scf", lines);
  args.Set(lines);
  args.MethodName = method;
  args.PrintLevel = 2;
  SelfConsistentField::SCFGuess guess;
  SelfConsistentField scf;
  scf.CalcEnergy(args, guess, data);
  EXPECT_TRUE(data.scf_results.converged) << method;
  return data.scf_results.scf_energy;
}

// The SCF writes its wave-function file into the working directory: each test process runs in
// a directory of its own, removed afterwards.
class KohnSham : public tarnu_test::InScratchDirectory<> {
 protected:
  KohnSham() : InScratchDirectory("kohn-sham-") {}
  void SetUp() override {
    omp_set_num_threads(4);
    InScratchDirectory::SetUp();
  }
};

TEST_F(KohnSham, HybridGGAWaterCartesian) {
  EXPECT_NEAR(Energy("b3lyp", kWater, "6-31g*", "cartesian"), -76.4087378518543971, 2e-5);
}

TEST_F(KohnSham, GGAWaterSpherical) {
  EXPECT_NEAR(Energy("pbe", kWater, "def2-svp", "spherical"), -76.2720143535714072, 2e-5);
}

TEST_F(KohnSham, MetaGGAWater) {
  EXPECT_NEAR(Energy("tpss", kWater, "6-31g*", "cartesian"), -76.4102532556722167, 2e-5);
}

TEST_F(KohnSham, MinnesotaFunctionalOnSG3) {
  // Psi4 1.3.2, M06-2X/6-31G* Cartesian, pk, 250 x 974 unpruned grid: -76.3732886723. SG-3 is
  // 2.5e-5 below it, SG-1 5.6e-5 above: the bound holds SG-3 to its better accuracy.
  EXPECT_NEAR(Energy("m062x", kWater, "6-31g*", "cartesian"), -76.3732886723740307, 4e-5);
}

TEST_F(KohnSham, UnrestrictedRadical) {
  EXPECT_NEAR(Energy("b3lyp", kNH2, "6-31g*", "cartesian"), -55.8706530922265046, 2e-5);
}

TEST_F(KohnSham, RestrictedAndUnrestrictedClosedShellAgree) {
  for (const char* method : {"b3lyp", "tpss"}) {
    double r = Energy(method, kWater, "6-31g", "cartesian", "r");
    double u = Energy(method, kWater, "6-31g", "cartesian", "u");
    EXPECT_NEAR(r, u, 1e-9) << method;
  }
}

}  // namespace
}  // namespace vexalo
