// The analytic gradient of the block-localised SCFs. TSO against central differences of its own
// energies: two waters at contact, one fragment each, HF/STO-3G; the block orbitals are confined
// to their fragment's functions, which move with the atoms, so the energy at every geometry is
// the same constrained problem and its derivative is the analytic gradient. BLE with one block
// over the whole space and the alpha HOMO -> LUMO occupation: a stationary determinant, whose
// gradient another program gives.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "TestGeometry.h"
#include "model/ComputationalData.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SCFOptions.h"
#include "scf/SelfConsistentField.h"
#include "SCFModelFromText.h"
#include "support/ScratchDirectory.h"
#include "wfn/MWFN.h"

namespace vexalo {
namespace {

using tarnu_test::DataDir;

constexpr double kBohr = 1.88972612546;

// The second water is the first moved by (2.5, 0.1, 0) Angstrom: the molecules touch through
// their hydrogens.
std::vector<double> Dimer() {
  return {0.0, 0.0, 0.0,   0.0, 0.757, 0.587, 0.0, -0.757, 0.587,
          2.5, 0.1, 0.0,   2.5, 0.857, 0.587, 2.5, -0.657, 0.587};
}

// Up to six atoms, named in the order of the dimer.
std::string Molecule(const std::vector<double>& xyz) {
  const char* symbols[6] = {"O", "H", "H", "O", "H", "H"};
  std::string mol = "mol\n";
  char line[128];
  for (size_t a = 0; 3 * a < xyz.size(); ++a) {
    std::snprintf(line, sizeof line, " %s %.10f %.10f %.10f\n", symbols[a], xyz[3 * a],
                  xyz[3 * a + 1], xyz[3 * a + 2]);
    mol += line;
  }
  return mol + "end\nbasis\n " + DataDir() + "basis/sto-3g\nend\n";
}

const char kSCF[] = "scf\n type u\n energy_cov 1e-12\n density_cov 1e-10\n schwarz 1e-14\n";

std::string Input(const std::vector<double>& xyz) {
  return Molecule(xyz) + kSCF + " no_scf tso\nend\nscfguess\n type fragden\n frag 0 1 1-3\n"
         " frag 0 1 4-6\nend\n";
}

// The model with its SCF run.
struct Converged : SCFModelFromText {
  SelfConsistentField scf;
  Converged(const std::string& text, int derivative) : SCFModelFromText(text, derivative) {
    scf.CalcEnergy(args, guess, *data);
  }
};

// The SCFs write their wave-function files into the working directory.
class TSOGradient : public tarnu_test::InScratchDirectory<> {
 protected:
  TSOGradient() : InScratchDirectory("scf-tso-grad-") {}
  void SetUp() override {
    omp_set_num_threads(2);
    InScratchDirectory::SetUp();
  }
};

TEST_F(TSOGradient, IsTheDerivativeOfTheConstrainedEnergy) {
  Converged analytic(Input(Dimer()), 1);
  ASSERT_TRUE(analytic.scf.Converged);
  analytic.data->eri_matrix->Reset();
  analytic.scf.CalcGrad(analytic.args, *analytic.data);
  const std::vector<Vec3D>& g = analytic.data->scf_results.gradient;
  ASSERT_EQ(g.size(), 6u);
  // Every direction of both molecules: the oxygen's in-plane and out-of-plane components, the
  // hydrogens that face each other and one outer hydrogen.
  const double h = 1e-3;  // Angstrom
  for (int x : {0, 2, 4, 5, 10, 13, 17}) {
    auto energy = [&](double shift) {
      std::vector<double> xyz = Dimer();
      xyz[x] += shift;
      Converged r(Input(xyz), 0);
      EXPECT_TRUE(r.scf.Converged);
      return r.scf.SCFEnergy;
    };
    const double fd = (energy(h) - energy(-h)) / (2.0 * h * kBohr);
    const double a = x % 3 == 0 ? g[x / 3].x : x % 3 == 1 ? g[x / 3].y : g[x / 3].z;
    EXPECT_NEAR(a, fd, 2e-6) << "coordinate " << x;
  }
}

// Psi4 1.3.2, UHF/STO-3G, MOM (mom_start 1, mom_occ [6], mom_vir [5]), scf_type pk,
// e/d_convergence 1e-10, puream false, c1, no_com, no_reorient: E = -74.5501504502 Eh and the
// analytic gradient O (0, 0, 0.333783807767), H (0, -+0.286459807495, -0.166891903884)
// Hartree/Bohr.
TEST_F(TSOGradient, ExcitedDeterminantOfBLEMatchesTheMaximumOverlapState) {
  const std::vector<double> water = {0.0, 0.0, 0.0, 0.0, 0.757, 0.587, 0.0, -0.757, 0.587};
  {
    Converged uhf(Molecule(water) + kSCF + "end\n", 0);
    MWFN::Write("ref.mwfn", "reference", uhf.data->wavefunction);
  }
  Converged ble(Molecule(water) + kSCF + " no_scf ble\nend\nscfguess\n type mwfn\n file ref.mwfn\n"
                " orb 10 1 1-7 : 1-7\n ble 1 1-4 6 : 1-5\nend\n", 1);
  EXPECT_NEAR(ble.scf.SCFEnergy, -74.5501504502, 1e-8);
  ble.data->eri_matrix->Reset();
  ble.scf.CalcGrad(ble.args, *ble.data);
  const std::vector<Vec3D>& g = ble.data->scf_results.gradient;
  ASSERT_EQ(g.size(), 3u);
  const double psi4[3][3] = {{0.0, 0.0, 0.333783807767},
                             {0.0, -0.286459807495, -0.166891903884},
                             {0.0, 0.286459807495, -0.166891903884}};
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(g[a].x, psi4[a][0], 1e-7) << a;
    EXPECT_NEAR(g[a].y, psi4[a][1], 1e-7) << a;
    EXPECT_NEAR(g[a].z, psi4[a][2], 1e-7) << a;
  }
}

}  // namespace
}  // namespace vexalo
