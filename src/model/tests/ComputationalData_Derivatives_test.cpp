// A model built for gradients carries the nuclear derivatives of its one-electron matrices and
// of the nuclear repulsion: checked against central differences of models built at displaced
// geometries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/InputFromText.h"
#include "model/ComputationalData.h"

namespace vexalo {
namespace {

// Checks the analytic first derivatives of a hydrogen iodide model by rebuilding it with one
// coordinate shifted at a time. HydrogenIodide writes the complete input text for a shift and
// MakeInput parses it. The test builds one reference model with derivatives, then a forward and a
// backward energy-only model for each of the six coordinates, whose differences must match the
// reference.
InputFile MakeInput(const std::string& text) { return tarnu_test::InputFromText(text); }

std::string HydrogenIodide(int atom, int axis, double shift) {
  double xyz[2][3] = {{0.0, 0.1, 0.0}, {0.2, 0.0, 1.609}};
  // A shift of 0.0 gives the reference geometry, whichever atom and axis are named.
  xyz[atom][axis] += shift;
  std::ostringstream s;
  s.precision(17);
  s << "mol\n H " << xyz[0][0] << " " << xyz[0][1] << " " << xyz[0][2] << "\n I " << xyz[1][0] << " "
    << xyz[1][1] << " " << xyz[1][2] << "\nend\n"
    << "basis\n " << TARNU_BUILD_DIR << "/basis/def2-svp\nend\n"
    << "pseudopotential\n " << TARNU_BUILD_DIR << "/pseudopotential/def2-ecp\nend\n"
    << "output\n not_strict\nend\n";
  return s.str();
}

TEST(ComputationalDataDerivatives, CoreOverlapAndNuclearRepulsion) {
  ComputationalData::Model model;
  model.derivative = 1;
  model.scf_method = "hf";
  InputFile input = MakeInput(HydrogenIodide(0, 0, 0.0));
  ComputationalData data(model, input, false);
  ASSERT_EQ(data.core_matrix_derivatives.size(), 6u);
  ASSERT_EQ(data.overlap_matrix_derivatives.size(), 6u);
  ComputationalData::Model energy_only = model;
  energy_only.derivative = 0;
  // Coordinates pass through 8 decimals (Angstrom) on their way into the QM molecule.
  const double h = 1e-4;
  for (int a = 0; a < 2; ++a)
    for (int k = 0; k < 3; ++k) {
      InputFile ip = MakeInput(HydrogenIodide(a, k, h)), im = MakeInput(HydrogenIodide(a, k, -h));
      ComputationalData p(energy_only, ip, false), m(energy_only, im, false);
      // The shifts are in Angstrom but the derivatives are per Bohr: the 2e-4 Angstrom between the
      // two geometries become about 3.78e-4 Bohr.
      const double step = 2 * h * 1.88972612546;
      Eigen::MatrixXd fh = (p.core_matrix - m.core_matrix) / step;
      Eigen::MatrixXd fs = (p.overlap_matrix - m.overlap_matrix) / step;
      // Derivatives run atom by atom, then x, y, z: iodine's z is 3 * 1 + 2 = 5, the last of the
      // six.
      EXPECT_LT((fh - data.core_matrix_derivatives[3 * a + k]).cwiseAbs().maxCoeff(), 1e-5) << a << k;
      EXPECT_LT((fs - data.overlap_matrix_derivatives[3 * a + k]).cwiseAbs().maxCoeff(), 1e-7) << a << k;
      const double fe = (p.nuclear_repulsion_energy - m.nuclear_repulsion_energy) / step;
      const Vec3D& g = data.nuclear_repulsion_gradient[a];
      EXPECT_NEAR(fe, k == 0 ? g.x : k == 1 ? g.y : g.z, 1e-8) << a << k;
    }
  // The repulsion depends only on the distance between the nuclei, so their gradients cancel.
  EXPECT_NEAR(data.nuclear_repulsion_gradient[0].z + data.nuclear_repulsion_gradient[1].z, 0.0, 1e-12);
}

}  // namespace
}  // namespace vexalo
