// The overlap between two different basis sets on the same water: its singular values do not
// depend on the order or the phases of the functions, so they are compared with those of the
// cross overlap of Psi4 1.3.2 (MintsHelper.ao_overlap(6-31G*, STO-3G), puream true, at the
// geometry below in Angstrom, numpy.linalg.svd).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestGeometry.h"
#include "model/ComputationalData.h"
#include "scf/SelfConsistentField.h"
#include "support/InputFromText.h"

namespace vexalo {
namespace {

using tarnu_test::DataDir;

InputFile Water(const std::string& basis) {
  return tarnu_test::InputFromText(
      "mol\n O 0.000000 0.000000 0.000000\n H 0.000000 0.757000 0.587000\n"
      " H 0.000000 -0.757000 0.587000\nend\nbasis\n " +
      DataDir() + "basis/" + basis + "\nend\n");
}

TEST(TwoBasisOverlap, SingularValuesAgreeWithAnIndependentProgram) {
  const std::vector<double> psi4 = {2.55999120957980, 1.71088591118547, 1.28230114210192,
                                    1.19713866357409, 0.95472353712838, 0.59513174340632,
                                    0.48907110035246};
  ComputationalData::Model model;
  model.scf_method = "hf";
  const InputFile large_input = Water("6-31g*"), small_input = Water("sto-3g");
  ComputationalData large(model, large_input, false), small(model, small_input, false);
  ASSERT_EQ(large.angular_type, 1);
  ASSERT_EQ(large.num_basis, 18);
  ASSERT_EQ(small.num_basis, 7);
  SelfConsistentField scf;
  // Both orders: the larger l in the first basis (d against p) and in the second.
  for (const bool large_first : {true, false}) {
    const ComputationalData& a = large_first ? large : small;
    const ComputationalData& b = large_first ? small : large;
    std::vector<GTOPairData> pairs;
    scf.CalcGTOPairDataTwoBasis(a.basis, b.basis, pairs, BasisSetData::Spherical);
    std::vector<Eigen::MatrixXd> out(1, Eigen::MatrixXd::Zero(a.num_basis, b.num_basis));
    scf.CalcOverlapABTwoBasis(a.basis, b.basis, pairs, BasisSetData::Spherical, 0, out);
    const Eigen::VectorXd sv = Eigen::JacobiSVD<Eigen::MatrixXd>(out[0]).singularValues();
    ASSERT_EQ(sv.size(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(sv(i), psi4[i], 1e-10) << i << " " << large_first;
  }
}

}  // namespace
}  // namespace vexalo
