// The preconditioner choice of the Davidson solvers: type 0 divides every unconverged residual
// element by its orbital-energy difference minus the root (floored by the threshold), on both
// RPA residuals; other types stop the run.
#include <gtest/gtest.h>

#include <cmath>

#include "support/FatalTest.h"
#include "tddft/TimeDependentDFT.h"

namespace vexalo {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

class DvdsonPreCondition : public ::testing::Test {
 protected:
  void SetUp() override {
    td.num_states = 2;
    td.num_exci = 3;
    td.orb_ediff = VectorXd(3);
    td.orb_ediff << 0.5, 0.8, 1.1;
    td.vec_cov = 1e-5;
    td.precondition_threshold = 1e-8;
    w = VectorXd(2);
    w << 0.5, 0.6;  // the first root meets the first difference exactly
    R = MatrixXd(2, 3);
    R << 1.0, 2.0, 3.0, -1.0, 0.4, 0.9;
  }
  // Element (c, p) divided by its difference, the floor where the difference vanishes; rows
  // whose residual norm is converged stay.
  MatrixXd Expected(const VectorXd& r) const {
    MatrixXd e = R;
    for (int c = 0; c < 2; ++c) {
      if (!(r(c) > td.vec_cov)) continue;
      for (int p = 0; p < 3; ++p) {
        const double d = td.orb_ediff(p) - w(c);
        e(c, p) = R(c, p) / (std::fabs(d) < 1e-8 ? 1e-8 : d);
      }
    }
    return e;
  }
  TimeDependentDFT td;
  VectorXd w;
  MatrixXd R;
};

TEST_F(DvdsonPreCondition, TdaTypeZeroDividesUnconvergedRows) {
  VectorXd r(2);
  r << 0.3, 1e-7;
  MatrixXd out = R;
  td.DvdsonPreConditionTDA(0, w, out, r);
  EXPECT_EQ(out(0, 0), 1e8) << "a vanishing difference is floored by the threshold";
  EXPECT_EQ(out(0, 1), 2.0 / (0.8 - 0.5));
  EXPECT_TRUE(out.isApprox(Expected(r), 1e-15));
  EXPECT_EQ(out.row(1), R.row(1)) << "a converged row is left alone";
}

TEST_F(DvdsonPreCondition, RpaTypeZeroPreconditionsBothResiduals) {
  VectorXd r1(2), r2(2);
  r1 << 0.3, 0.2;
  r2 << 1e-9, 0.2;
  MatrixXd out1 = R, out2 = R;
  td.DvdsonPreConditionRPA(0, w, out1, r1, out2, r2);
  EXPECT_TRUE(out1.isApprox(Expected(r1), 1e-15));
  EXPECT_TRUE(out2.isApprox(Expected(r2), 1e-15));
  EXPECT_EQ(out2.row(0), R.row(0));
}

TEST_F(DvdsonPreCondition, OtherTypesStop) {
  VectorXd r(2);
  r << 0.3, 0.2;
  MatrixXd a = R, b = R;
  EXPECT_FATAL_ERROR(td.DvdsonPreConditionTDA(1, w, a, r),
                     " Only support PreconditionType==0 case Now!");
  EXPECT_FATAL_ERROR(td.DvdsonPreConditionRPA(2, w, a, r, b, r),
                     "Only support PreconditionType = 0 case now!");
}

}  // namespace
}  // namespace vexalo
