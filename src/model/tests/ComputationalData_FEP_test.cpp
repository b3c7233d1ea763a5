// The molecule of a free-energy-perturbation run: kept atoms in whole-system order with their
// whole-system indices, and the refusal of an empty molecule.
#include <gtest/gtest.h>

#include "model/ComputationalData.h"
#include "support/FatalTest.h"
#include "support/InputFromText.h"

namespace vexalo {
namespace {

struct SixAtoms {
  ComputationalData::Model model;
  InputFile input = tarnu_test::InputFromText(
      "mol\n O 0.1 0.2 0.3\n H 1.0 0.0 0.0\n H 0.0 1.0 0.0\n C 2.0 2.0 2.0\n N -1.5 0.25 3.0\n"
      " Cl 0.123456789 -4.0 5.5\nend\n");
  SixAtoms() { model.kind = 7; }
};

TEST(BuildmolFEP, KeepsEveryAtomUnlessAskedToLeaveOut) {
  SixAtoms s;
  ComputationalData data(s.model, s.input, false);
  data.BuildmolFEP({4, 5, 0, 99}, false);
  EXPECT_EQ(data.fep_atom_indices, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(data.mol_fep.GetSymbols(), data.mol_all.GetSymbols());
  // Out-of-range numbers match nothing; the rest are left out, the order kept.
  data.BuildmolFEP({4, 5, 0, 99, 5}, true);
  EXPECT_EQ(data.fep_atom_indices, (std::vector<int>{0, 1, 2, 5}));
  EXPECT_EQ(data.mol_fep.GetSymbols(), (std::vector<std::string>{"O", "H", "H", "Cl"}));
  const Vec3D& cl = data.mol_fep.GetCRTcoordsAngstrom()[3];
  EXPECT_DOUBLE_EQ(cl.x, 0.12345679);  // passed on with 8 decimals
  EXPECT_DOUBLE_EQ(cl.z, 5.5);
}

TEST(BuildmolFEP, LeavingOutEveryAtomIsRefused) {
  SixAtoms s;
  ComputationalData data(s.model, s.input, false);
  EXPECT_FATAL_ERROR(data.BuildmolFEP({1, 2, 3, 4, 5, 6}, true),
                     "Single Topology :: The pure free energy perturbation has no atoms!!!");
}

}  // namespace
}  // namespace vexalo
