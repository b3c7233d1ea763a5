// The preconditioner choice of the Davidson solvers: type 0, the diagonal (orbital-energy
// difference) preconditioner, is the only one; the RPA solver preconditions both residuals.
#include "system/RunStatus.h"
#include "tddft/TimeDependentDFT.h"

namespace vexalo {

void TimeDependentDFT::DvdsonPreConditionTDA(int type, const Eigen::VectorXd& w,
                                             Eigen::MatrixXd& R, const Eigen::VectorXd& r) const {
  if (type != 0)
    RunStatus::ErrorTerminate(" Only support PreconditionType==0 case Now! (in %s at line %d, %s)",
                              VEXALO_WHERE);
  DvdsonPreConditionCalc(num_states, w, r, R);
}

void TimeDependentDFT::DvdsonPreConditionRPA(int type, const Eigen::VectorXd& w,
                                             Eigen::MatrixXd& R1, const Eigen::VectorXd& r1,
                                             Eigen::MatrixXd& R2, const Eigen::VectorXd& r2) const {
  if (type != 0)
    RunStatus::ErrorTerminate("Only support PreconditionType = 0 case now! (in %s at line %d, %s)",
                              VEXALO_WHERE);
  DvdsonPreConditionCalc(num_states, w, r1, R1);
  DvdsonPreConditionCalc(num_states, w, r2, R2);
}

}  // namespace vexalo
