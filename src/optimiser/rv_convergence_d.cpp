// Convergence test. All comparisons are strict, so a NaN never meets its target; the energy
// change is measured against the previous test, and the first test of a run counts the energy
// and both step criteria as met.
#include "optimiser/rv_convergence_d.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/ri_vevu.h"
#include "optimiser/rv_global_module_d.h"

namespace rivevu {

namespace {

// Keeps the figures of one convergence test and compares them with the targets. Values come in
// through convergence_set_info, called either by outside code beforehand or by convergence_test
// itself from the data in glob. The test then derives the five targets, fills in the verdict and
// hands values and targets to rv_put_conv. The shared conv object carries the values from one call
// to the next, while the reference energy lives in glob.
struct ConvergenceState {
  std::string message = std::string(30, ' ');
  bool texternal = false;
  double vale = 0.0;
  double valg = 0.0;
  int32_t locg = 0;
  double valrmsg = 0.0;
  double vals = 0.0;
  int32_t locs = 0;
  double valrmss = 0.0;
  double tolg = 0.0, tolrmsg = 0.0, tols = 0.0, tolrmss = 0.0, tole = 0.0;
};

ConvergenceState conv;

// Largest absolute component and its first 1-based position; NaN components are passed over
// unless all are NaN. n < 1 gives the most negative finite double and position 0.
void AbsMax(int32_t n, const double* v, double& value, int32_t& loc) {
  if (n < 1) {
    value = -DBL_MAX;
    loc = 0;
    return;
  }
  value = std::nan("");
  loc = 1;
  for (int32_t i = 1; i <= n; ++i) {
    const double a = std::fabs(v[i - 1]);
    if (std::isnan(a)) continue;
    if (std::isnan(value) || a > value) {
      value = a;
      loc = i;
    }
  }
}

// An n of 0 divides zero by zero and yields NaN, so the RMS criteria then fail.
double Rms(int32_t n, const double* v) {
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) sum += v[i] * v[i];
  return std::sqrt(sum / static_cast<double>(n));
}

std::string TrimRight(const std::string& s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

}  // namespace

// Both arrays must hold n values. They are reduced to maximum and RMS here, so neither pointer is
// kept. The label is cut or padded to exactly 30 characters.
void convergence_set_info(const std::string& label, int32_t n, double energy,
                          const double* gradient, const double* step) {
  conv.message = label.substr(0, std::min<size_t>(label.size(), 30));
  conv.message.resize(30, ' ');
  conv.texternal = true;
  conv.vale = energy;
  AbsMax(n, gradient, conv.valg, conv.locg);
  conv.valrmsg = Rms(n, gradient);
  AbsMax(n, step, conv.vals, conv.locs);
  conv.valrmss = Rms(n, step);
}

void convergence_test(int32_t cycle, bool testene, bool& converged) {
  const double t = glob.tolerance;
  // A tolerance of 0 passes this check, but the strict comparisons below can then never be met.
  if (t < 0.0) rv_fail("Convergence tolerance < 0");
  conv.tolg = t;
  conv.tole = glob.etolerance;
  // A tolerance of 0.0003 gives 0.0002 for the RMS gradient, 0.0012 for the largest step component
  // and 0.0008 for the RMS step.
  conv.tolrmsg = t / 1.5;
  conv.tols = 4.0 * t;
  conv.tolrmss = (8.0 * t) / 3.0;
  if (!conv.texternal)
    convergence_set_info("", glob.nivar, glob.energy, glob.igradient.data(), glob.step.data());
  // Cleared only after the fallback above, because convergence_set_info sets the flag there too.
  // Values supplied from outside therefore serve one test.
  conv.texternal = false;
  if (printl > 0) std::printf("Testing convergence %s in cycle%5d\n", conv.message.c_str(), cycle);

  bool energy_met = false, step_met = false, rms_step_met = false;
  double delta_e = 0.0;
  // Without a stored energy and with testene false, neither branch runs: the step criteria stay
  // unmet and the result is not converged.
  if (glob.conv_oldenergy_set) {
    delta_e = std::fabs(conv.vale - glob.conv_oldenergy);
    energy_met = delta_e < conv.tole;
    step_met = conv.vals < conv.tols;
    rms_step_met = conv.valrmss < conv.tolrmss;
  } else if (testene) {
    energy_met = step_met = rms_step_met = true;
    delta_e = 0.0;
    glob.conv_oldenergy_set = 1;
  }
  // Replaced only after delta_e has been taken from the old value. Tests with testene false leave
  // the reference energy as it was.
  if (testene) glob.conv_oldenergy = conv.vale;
  const bool gradient_met = conv.valg < conv.tolg;
  const bool rms_gradient_met = conv.valrmsg < conv.tolrmsg;
  converged = gradient_met && rms_gradient_met && step_met && rms_step_met &&
              (!testene || energy_met);

  const int32_t flag = converged ? 1 : 0;
  rv_put_conv(&cycle, &conv.vale, &delta_e, &conv.tole, &conv.vals, &conv.tols, &conv.valrmss,
              &conv.tolrmss, &conv.valg, &conv.tolg, &conv.valrmsg, &conv.tolrmsg, &flag);
}

// Trailing blanks in the name are ignored. TOLG is read from glob, so it is current even before a
// test has run, while VALE is the energy loaded last.
void convergence_get(const std::string& name, double& value) {
  const std::string key = TrimRight(name);
  if (key == "TOLG")
    value = glob.tolerance;
  else if (key == "VALE")
    value = conv.vale;
  else
    rv_fail("Wrong name in conv_get");
}

}  // namespace rivevu
