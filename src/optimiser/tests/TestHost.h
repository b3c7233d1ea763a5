// A test host for the optimiser library: its own implementations of the host routines, with an
// analytic surface in place of a model and recorders for every call the library makes. The
// library's fatal error arrives as a C++ exception, so a test can check the message and then
// run the library again in the same process.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rivevu_test {

struct RvError : std::runtime_error {
  explicit RvError(const std::string& message) : std::runtime_error(message) {}
};

// The 82 arguments of rv_get_params by 1-based position.
struct ParamArgs {
  void* p[83] = {};
  int32_t& I(int pos) const { return *static_cast<int32_t*>(p[pos]); }
  double& D(int pos) const { return *static_cast<double*>(p[pos]); }
  double* coords() const { return static_cast<double*>(p[4]); }
  double* coords2() const { return static_cast<double*>(p[5]); }
  int32_t* atom_spec() const { return static_cast<int32_t*>(p[6]); }
  int32_t nvarin() const { return I(1); }
};

struct PutCoords {
  int32_t mode;
  double energy;
  std::vector<double> coords;
};

struct ConvReport {
  int32_t cycle;
  double energy, energy_change, energy_target, max_step, max_step_target, rms_step,
      rms_step_target, max_gradient, max_gradient_target, rms_gradient, rms_gradient_target;
  int32_t converged;
};

// Energy (returned) and gradient (filled) at x, nvar values each.
using Surface = std::function<double(const double* x, double* g, int32_t nvar)>;

struct NebReport {
  std::vector<double> energies, coords, dist, gtang, gperp;
};

struct TestHost {
  std::function<void(const ParamArgs&)> params;
  Surface surface;
  std::vector<std::vector<double>> evaluated;
  std::vector<int32_t> eval_modes;  // the kind of evaluation asked for, one per evaluation
  std::vector<PutCoords> put_coords;
  std::vector<ConvReport> conv;
  std::vector<NebReport> neb;
  int32_t nimage = 0;  // slots of the band, for reading the band reports
  std::function<void()> on_neb;  // runs inside each band report, while the band exists
  int updates = 0;
  int get_params_calls = 0;
  // The host's analytic Hessian (nvar x nvar, column by column) at x; returns false when it
  // has none. Empty: no Hessian, the status stays as the library set it.
  std::function<bool(const double* x, double* hessian, int32_t nvar)> hessian;
  int hessian_calls = 0;
  std::function<void()> on_conv;  // runs inside each convergence report
  // Two electronic states at x: energies (lower, upper), gradients (nvar each, state 1 first)
  // and the coupling gradient (nvar). Empty: the host writes nothing.
  std::function<void(const double* x, double* energies, double* gradients, double* coupling,
                     int32_t nvar)>
      multistate;

  void Reset() { *this = TestHost(); }
};

TestHost& Host();

// What the program's host writes, for an optimisation of `start` (x, y, z per atom) with the
// given per-atom codes (0 free, -1 frozen, other negative codes for components).
struct HostSettings {
  std::vector<double> start;
  std::vector<int32_t> codes;   // empty: all free
  std::vector<int32_t> charges;  // empty: all 1
  double tolerance = 4.5e-4;
  double etolerance = 1.0e-6;
  int32_t maxcycle = 1000;
  double maxstep = 0.5;
  int32_t icoord = 0;
  // Band and dimer runs: the second structure (empty: the start again), the image count, the
  // spring constant and the frame count the host reports (0: no second structure).
  std::vector<double> coords2;
  int32_t nimage = 10;
  double neb_spring = 0.01;
  int32_t nframe = 1;
  int32_t printl = 0;
  // Fixed bonds, angles and torsions as the host passes them: kind, then 1-based atoms.
  std::vector<std::array<int32_t, 5>> constraints;
  // Atomic masses (amu), one per atom, passed after the frames; empty: the library's unit masses.
  std::vector<double> masses;
  // Radius factors of a population search, one per optimised component, passed after the
  // masses; empty: none.
  std::vector<double> radius_scaling;
  // Further settings (optimiser code, Hessian source, ...) written after the ones above.
  std::function<void(const ParamArgs&)> extra;
  // The host's analytic Hessian, when it has one (TestHost::hessian).
  std::function<bool(const double* x, double* hessian, int32_t nvar)> hessian;
  std::function<void()> on_conv;  // TestHost::on_conv
  decltype(TestHost::multistate) multistate;  // TestHost::multistate
};

void WriteHostParams(const ParamArgs& a, const HostSettings& s);

// Runs ri_vevu for the settings with the given surface; returns the message of a fatal error,
// or an empty string after a normal end.
// `on_neb` runs inside every band report.
std::string RunOptimiser(const HostSettings& s, Surface surface, std::function<void()> on_neb = {});

}  // namespace rivevu_test
