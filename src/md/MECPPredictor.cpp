// The pieces of a crossing-seam step: the energies and gradients of the three states, the
// effective gradient and the BFGS step.
#include <algorithm>
#include <cmath>
#include <limits>

#include "model/ComputationalData.h"
#include "md/FlatCoordinates.h"
#include "md/MECPPredictor.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SelfConsistentField.h"
#include "system/ComputationalResource.h"
#include "system/RunStatus.h"
#include "system/Utility.h"
#include "system/mprintf.h"
#include "wfn/MWFN.h"

namespace vexalo {

namespace {

double Dot(const std::vector<Vec3D>& a, const std::vector<Vec3D>& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i].x * b[i].x + a[i].y * b[i].y + a[i].z * b[i].z;
  return s;
}

}  // namespace

double MECPPredictor::CalcEnergGrad(const SCFArgs& a, const SCFGuess& g, ComputationalData& data,
                                    std::vector<Vec3D>& grad) const {
  const int kind = data.model->kind;
  if (kind != 0 && kind != 2)
    RunStatus::ErrorTerminate("MECP search cannot use method %d. (in %s at line %d, %s)", kind,
                              VEXALO_WHERE);
  SelfConsistentField scf;
  scf.CalcEnergy(a, g, data);
  data.eri_matrix->Reset();
  scf.CalcGrad(a, data);
  double energy = 0.0;
  if (kind == 2) {
    data.CalcQMMMEnergyGrad();
    energy = data.qmmm_energy;
    grad = data.qmmm_grad;
  } else {
    energy = data.scf_results.scf_energy;
    grad = data.scf_results.gradient;
  }
  // Each state starts from its own guess settings, never from the state computed before it.
  data.wavefunction.IsSCFResult = false;
  return energy;
}

void MECPPredictor::CalcAllEnergiesGrads(const SCFArgs& a0, const SCFGuess& g0,
                                         const std::string& file0, const SCFArgs& a1,
                                         const SCFGuess& g1, const std::string& file1,
                                         const SCFArgs& a2, const SCFGuess& g2,
                                         const std::string& file2, ComputationalData& data,
                                         double E[3], std::vector<Vec3D> grad[3]) const {
  const SCFArgs* args[3] = {&a0, &a1, &a2};
  const SCFGuess* guesses[3] = {&g0, &g1, &g2};
  const std::string* files[3] = {&file0, &file1, &file2};
  const char* labels[3] = {"Calculate reference state:", "Calculate state 1:",
                           "Calculate state 2:"};
  const char* titles[3] = {"MECP Reference", "MECP State 1", "MECP State 2"};
  const char* states[3] = {"the MECP reference state", "MECP state 1", "MECP state 2"};
  for (int s = 0; s < 3; ++s) {
    mprintf("%s\n", labels[s]);
    mprintf("\n");
    E[s] = CalcEnergGrad(*args[s], *guesses[s], data, grad[s]);
    // A state whose energy or gradient is not a finite number ends the search before its wave
    // function and the step's structure are written.
    CheckFiniteEnergyAndGradient(states[s], E[s], grad[s], VEXALO_WHERE);
    if (ComputationalResource::GetMPIRank() == ComputationalResource::MasterRank)
      MWFN::Write(*files[s], titles[s], data.wavefunction);
  }
}

double MECPPredictor::CalculateEffecitveGradients(bool diabatic, const double E[3],
                                                  const std::vector<Vec3D> grad[3],
                                                  std::vector<Vec3D>& F, std::vector<Vec3D>& x,
                                                  std::vector<Vec3D>& G) const {
  const std::vector<Vec3D>& g0 = grad[0];
  const std::vector<Vec3D>& g1 = grad[1];
  const std::vector<Vec3D>& g2 = grad[2];
  const size_t n = g2.size();
  for (size_t i = 0; i < n; ++i)
    x[i] = Vec3D(g2[i].x - g1[i].x, g2[i].y - g1[i].y, g2[i].z - g1[i].z);
  const double xx = Dot(x, x);
  // Equal gradients leave the seam direction undefined (0/0): the two states are then almost
  // always one and the same SCF solution.
  if (!(xx >= 1e-14))
    RunStatus::ErrorTerminate(
        "The two states of the MECP search have the same gradient (|g(2)-g(1)|^2 = %.3E), so the "
        "crossing seam is undefined. Both states have probably converged to the same SCF "
        "solution: define them so that they differ. (in %s at line %d, %s)",
        xx, VEXALO_WHERE);
  // F is the gradient that is followed along the seam, less its part along x, so that F is
  // perpendicular to x and the penalty alone acts across the seam: at G = 0 both the gap and
  // F vanish. The crossing point follows state 2, the diabatic search the adiabatic state;
  // projecting g0 with the coefficient of g2 would leave F a part along x that the penalty
  // balances at a non-zero gap.
  const std::vector<Vec3D>& base = diabatic ? g0 : g2;
  const double a = Dot(x, base) / xx;
  const double penalty = 140.0 * (E[2] - E[1]);
  for (size_t i = 0; i < n; ++i) {
    F[i] = Vec3D(base[i].x - a * x[i].x, base[i].y - a * x[i].y, base[i].z - a * x[i].z);
    G[i] = Vec3D(penalty * x[i].x + F[i].x, penalty * x[i].y + F[i].y, penalty * x[i].z + F[i].z);
  }
  return std::abs(E[2] - E[1]);
}

void MECPPredictor::UpdataCoordinates(bool first, const std::vector<Vec3D>& G,
                                      const std::vector<Vec3D>& G_old,
                                      const std::vector<Vec3D>& X,
                                      const std::vector<Vec3D>& X_old, Eigen::MatrixXd& H,
                                      Eigen::MatrixXd& H_old, std::vector<Vec3D>& d) const {
  const int n = 3 * static_cast<int>(G.size());
  const Eigen::VectorXd g = Vec3DToEigenVec(G);
  Eigen::VectorXd step;
  if (first) {
    H = 0.7 * Eigen::MatrixXd::Identity(n, n);
    H_old = H;
    step = -0.7 * g;
  } else {
    const Eigen::VectorXd s = Vec3DToEigenVec(X) - Vec3DToEigenVec(X_old);
    const Eigen::VectorXd y = g - Vec3DToEigenVec(G_old);
    const double ys = y.dot(s);
    // A pair with no positive curvature along the step would make H infinite (y.s = 0) or
    // indefinite (y.s < 0, uphill steps); the seam gradient is not the gradient of one
    // function, so such pairs occur. The previous estimate is kept for them.
    if (ys > 1e-10) {
      const double rho = 1.0 / ys;
      const Eigen::MatrixXd M = Eigen::MatrixXd::Identity(n, n) - rho * s * y.transpose();
      H = M * H_old * M.transpose() + rho * s * s.transpose();
    } else {
      H = H_old;
    }
    H_old = H;
    step = -H * g;
  }
  const double m = n > 0 ? step.cwiseAbs().maxCoeff() : 0.0;
  if (m > 0.1) step *= 0.1 / m;
  for (size_t i = 0; i < d.size(); ++i) d[i] = Vec3D(step(3 * i), step(3 * i + 1), step(3 * i + 2));
}

}  // namespace vexalo
