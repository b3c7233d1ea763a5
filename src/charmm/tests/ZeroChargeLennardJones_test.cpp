// Switched-off atoms take part in no Lennard-Jones term: the water cluster's Lennard-Jones energy
// is a sum over pairs of waters, so switching off each water in turn removes every pair twice
// in all: the losses add up to twice the whole energy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CharmmTestSupport.h"

namespace vexalo {
namespace {

using charmm_test::DataPath;

double LennardJones(const std::vector<std::string>& settings) {
  CHARMMParameterFiles files;
  files.AddFile(DataPath("water.prm"));
  MolecularMechanicsTopology top;
  top.LoadFromPSF(DataPath("water64.psf"));
  CHARMMPotential::CHARMMArgs args;
  args.Set(settings);
  CHARMMPotential ff;
  ::testing::internal::CaptureStdout();
  ff.Initialize(files, top, args);
  ::testing::internal::GetCapturedStdout();
  std::vector<Vec3D> x = charmm_test::ReadXYZ(DataPath("water64.xyz"));
  std::vector<Vec3D> g(x.size());
  ff.CalcEnergyGrad(x.data(), g.data());
  double bond, angle, dihedral, improper, coulomb, lj;
  ff.GetEnergyComponents(bond, angle, dihedral, improper, coulomb, lj);
  return lj;
}

TEST(ZeroChargeLennardJones, SwitchedOffWatersLoseTheirPairs) {
  const std::vector<std::string> open = {"rcutoff 15", "rswitch 16"};
  const double whole = LennardJones(open);
  ASSERT_GT(std::fabs(whole), 1.0);
  double losses = 0.0;
  for (int r = 1; r <= 64; ++r) {
    std::vector<std::string> settings = open;
    settings.push_back("zero_charge_resid " + std::to_string(r));
    losses += whole - LennardJones(settings);
  }
  EXPECT_NEAR(losses, 2.0 * whole, 1e-8 * std::fabs(whole));
  // Atoms named one by one count the same as their residue.
  std::vector<std::string> atoms = open, residue = open;
  atoms.push_back("zero_charge_atoms 4-6");
  residue.push_back("zero_charge_resid 2");
  EXPECT_NEAR(LennardJones(atoms), LennardJones(residue), 1e-10 * std::fabs(whole));
}

}  // namespace
}  // namespace vexalo
