// The energy of the incremental Fock build is a function of the density: from the core-guess
// density, a walk through densities a little off it (steps of the size the last DIIS steps of
// a converging SCF take) and back gives the energy of that density again, at the default
// screening. Acetaldehyde HF/6-31G*, where screening by the density change alone lets the
// energy drift by about 1e-8 Eh over such a walk.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "TestGeometry.h"
#include "SCFModelFromText.h"
#include "scf/SelfConsistentField.h"
#include "support/CaptureStdout.h"

namespace vexalo {
namespace {

using tarnu_test::DataDir;

const char kAcetaldehyde[] =
    " C 0.000000 0.000000 0.000000\n C 1.501000 0.000000 0.000000\n"
    " O 2.108000 1.064000 0.000000\n H 2.050000 -0.960000 0.000000\n"
    " H -0.360000 1.028000 0.000000\n H -0.360000 -0.514000 0.890000\n"
    " H -0.360000 -0.514000 -0.890000\n";

Eigen::MatrixXd RandomSymmetric(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  Eigen::MatrixXd m(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) m(i, j) = m(j, i) = d(gen);
  return m;
}

TEST(SCFFockReproducibility, EnergyReturnsWithTheDensity) {
  SCFModelFromText m("mol\n" + std::string(kAcetaldehyde) + "end\nbasis\n " + DataDir() +
                         "basis/6-31g*\nend\nscfguess\n type hcore\nend\n",
                     0);
  SelfConsistentField s;
  tarnu_test::CaptureStdout([&] {
    s.SetArguments(m.args, m.guess, *m.data);
    s.AllocateSpaces(*m.data);
    s.TransformOneElectronMatrixToKSpace(*m.data);
    s.SetInitialGuess(m.args, m.guess, *m.data);
  });
  const Eigen::MatrixXd P = s.BuildDensityAlpha;
  const int n = static_cast<int>(P.rows());
  auto energy_at = [&](const Eigen::MatrixXd& density) {
    s.BuildDensityAlpha = s.DensityMatrixAlpha = density;
    s.CalcFockMatrix(*m.data);
    s.CalcEnergies();
    return s.SCFEnergy;
  };
  const double start = energy_at(P);
  const double steps[] = {3e-7, 2e-8, 1e-7, 5e-9, 4e-8, 1e-8};
  unsigned seed = 1;
  for (double step : steps) energy_at(P + step * RandomSymmetric(n, seed++));
  EXPECT_NEAR(energy_at(P), start, 1e-10);
  // And a build at the same density repeats itself.
  EXPECT_NEAR(energy_at(P), start, 1e-10);
}

}  // namespace
}  // namespace vexalo
