// The NDDO model of a task step: built from block "mol" with every atom in the QM region, no
// basis or one-electron data, and rebuilt after the atoms move.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "support/InputFromText.h"
#include "model/ComputationalData.h"
#include "support/CaptureStdout.h"

namespace vexalo {
namespace {

InputFile MakeInput(const std::string& text) { return tarnu_test::InputFromText(text); }

TEST(ComputationalDataNDDO, BuildAndUpdate) {
  InputFile input = MakeInput("mol\n O 0 0 0.12\n H 0 0.76 -0.47\n H 0 -0.76 -0.47\nend\n");
  ComputationalData::Model model;
  model.kind = 3;
  model.nddo_method = "am1";
  tarnu_test::CaptureStdout([&] {
    ComputationalData data(model, input, false);
    ASSERT_EQ(data.mol_nddo.GetNumAtoms(), 3);
    EXPECT_EQ(data.qm_region.size(), 3u);
    EXPECT_EQ(data.num_basis, 0);
    EXPECT_EQ(data.eri_matrix, nullptr);
    EXPECT_EQ(data.mol_nddo.GetSymbols(), data.mol_qm.GetSymbols());
    std::vector<Vec3D> moved = data.mol_all.GetCRTcoordsAngstrom();
    moved[1].y += 0.25;
    data.mol_all.SetCRTcoordsAngstrom(moved);
    data.UpdateNDDOModel();
    EXPECT_NEAR(data.mol_nddo.GetCRTcoordsAngstrom()[1].y, 1.01, 1e-12);
    EXPECT_NEAR(data.mol_qm.GetCRTcoordsAngstrom()[1].y, 1.01, 1e-12);
    EXPECT_EQ(data.qm_region.size(), 3u);
  });
}

}  // namespace
}  // namespace vexalo
