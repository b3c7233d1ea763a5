// The transition mode of an instanton path found by turning it like a dimer: the curvature of
// the action along the mode comes from the action gradient at the path displaced by delta along
// it, the rotational force turns the mode within the plane of itself and the rotation direction,
// and a two-point fit of the curvature over the angle gives the turn to its minimum. Each stage
// needs all images evaluated at a new geometry, so one stage runs per call of the force routine.
#include <cmath>
#include <cstdio>
#include <vector>

#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_lbfgs_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_qts_initpath_d.h"

namespace rivevu {

namespace {

int32_t Size() { return neb.nimage * neb.varperimage; }

double Dot(const double* a, const double* b) {
  double s = 0.0;
  for (int32_t k = 0; k < Size(); ++k) s += a[k] * b[k];
  return s;
}

void Normalise(double* v) {
  const double norm = std::sqrt(Dot(v, v));
  for (int32_t k = 0; k < Size(); ++k) v[k] /= norm;
}

// The change of the action gradient from the midpoint to the displaced path.
std::vector<double> GradientChange() {
  std::vector<double> d(static_cast<size_t>(Size()));
  for (int32_t k = 1; k <= Size(); ++k) d[k - 1] = qts.grad_action(k) - qts.grad_mid(k);
  return d;
}

// glob.icoords = the midpoint + delta along the unit vector mode.
void Displace(const double* mode) {
  for (int32_t k = 1; k <= Size(); ++k) glob.icoords(k) = qts.coords_mid(k) + glob.delta * mode[k - 1];
}

void BackToMidpoint() {
  for (int32_t k = 1; k <= Size(); ++k) glob.icoords(k) = qts.coords_mid(k);
}

void Trace(const char* label, double value) { (QtsLine() << label << value).Print(); }
void Trace(const char* label, double a, double b) { (QtsLine() << label << a << b).Print(); }
void EmptyLine() { std::printf("\n"); }

double Degrees(double angle) { return angle / pi * 180.0; }

}  // namespace

void rv_qts_phi_1(bool& evaluate_again, bool& rotation_done) {
  for (int32_t k = 1; k <= Size(); ++k) {
    qts.grad_mid(k) = qts.grad_action(k);
    qts.coords_mid(k) = glob.icoords(k);
  }
  Displace(qts.tau.data());
  rotation_done = false;
  qts.status = 2;
  evaluate_again = true;
}

void rv_qts_min_phi_part1(bool& evaluate_again, bool& rotation_done) {
  const double tolerance = pi * (glob.tolrot / 180.0);
  const std::vector<double> dg = GradientChange();
  const double svar = Dot(qts.tau.data(), dg.data());
  // The optimiser of the rotation minimises along the negative rotational force.
  std::vector<double> minus_force(dg.size());
  for (size_t k = 0; k < dg.size(); ++k) minus_force[k] = -(2.0 * svar * qts.tau.data()[k] - 2.0 * dg[k]);
  Trace("svar", svar);
  EmptyLine();
  rv_lbfgs_select("dimer rotation", false);
  rv_lbfgs_step(qts.tau.data(), minus_force.data(), qts.theta.data());
  rv_lbfgs_deselect();
  Normalise(qts.theta.data());
  qts.C_Tau = Dot(qts.tau.data(), dg.data()) / glob.delta;
  Trace("qts%C_Tau", qts.C_Tau);
  EmptyLine();
  std::printf("Curvature before dimer rotation           %12.5E\n", qts.C_Tau);
  qts.b_1 = Dot(qts.theta.data(), dg.data()) / glob.delta;
  qts.phi_1 = -0.5 * std::atan(qts.b_1 / std::fabs(qts.C_Tau));
  Trace("phi_1", qts.phi_1, Degrees(qts.phi_1));
  Trace("b_1", qts.b_1);
  if (std::fabs(qts.phi_1) > tolerance) {
    for (int32_t k = 1; k <= Size(); ++k)
      qts.tau_rot(k) = std::sin(qts.phi_1) * qts.theta(k) + std::cos(qts.phi_1) * qts.tau(k);
    Normalise(qts.tau_rot.data());
    Displace(qts.tau_rot.data());
    qts.status = 3;
    rotation_done = false;
    evaluate_again = true;
  } else {
    (QtsLine() << "QTS rotation converged 1, translation").Print();
    BackToMidpoint();
    evaluate_again = false;
    rotation_done = true;
  }
}

void rv_qts_min_phi_part2(bool& evaluate_again, bool& rotation_done) {
  const double tolerance = pi * (glob.tolrot / 180.0);
  const std::vector<double> dg = GradientChange();
  const double c1 = Dot(qts.tau_rot.data(), dg.data()) / glob.delta;
  std::printf("Curvature after dimer rotation            %12.5E\n", c1);
  const double phi_1 = qts.phi_1, b_1 = qts.b_1;
  const double a_1 = (qts.C_Tau - c1 + b_1 * std::sin(2.0 * phi_1)) / (1.0 - std::cos(2.0 * phi_1));
  const double a_0 = 2.0 * (qts.C_Tau - a_1);
  double phi_min = 0.5 * std::atan(b_1 / a_1);
  if (std::fabs(phi_min - phi_1) > pi / 2.0) phi_min += phi_1 > phi_min ? pi : -pi;
  Trace("phi_min", phi_min, Degrees(phi_min));
  Trace("phi_min, phi1 deg", Degrees(phi_min), Degrees(phi_1));
  EmptyLine();
  Trace("a_1", a_1);
  EmptyLine();
  Trace("a_0", a_0);
  EmptyLine();
  auto curvature = [&](double phi) { return a_0 / 2.0 + a_1 * std::cos(2.0 * phi) + b_1 * std::sin(2.0 * phi); };
  double c_tau2 = curvature(phi_min);
  std::printf("Expected curvature at dimer minimum       %12.5E\n", c_tau2);
  if (c_tau2 > qts.C_Tau) {
    // The fit's stationary point is its maximum; the minimum lies a quarter turn away.
    phi_min -= pi / 2.0;
    c_tau2 = curvature(phi_min);
  }
  for (int32_t k = 1; k <= Size(); ++k)
    qts.tau(k) = std::sin(phi_min) * qts.theta(k) + std::cos(phi_min) * qts.tau(k);
  Normalise(qts.tau.data());
  if (std::fabs(phi_min) > tolerance) {
    Displace(qts.tau.data());
    Trace("C_Tau2", c_tau2);
    EmptyLine();
    qts.status = 2;
    rotation_done = false;
    evaluate_again = true;
  } else {
    (QtsLine() << "QTS rotation converged 2, translation").Print();
    std::printf("Curvature after rotations converged       %12.5E\n", c_tau2);
    BackToMidpoint();
    evaluate_again = false;
    rotation_done = true;
  }
}

}  // namespace rivevu
