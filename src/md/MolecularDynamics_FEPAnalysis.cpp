// Free-energy-perturbation analysis: free-energy increments between neighbouring lambda windows
// by exponential averaging (forward samples, bootstrap over 1000 resamplings) and by the
// Bennett acceptance ratio (forward samples of a window with the backward samples of the next),
// each printed and appended to the job's "-fepout.txt" as increment, cumulative free energy
// and standard deviation.
//
// Step 0 of a window is its starting configuration, at which no energies are recorded: the
// samples are the steps from max(neglect_steps, 1) to the last. Sums of exponentials are taken
// in logarithmic form (shifted by their largest exponent), so that energy differences of many
// RT neither overflow nor vanish.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "md/MolecularDynamics.h"
#include "system/Constants.h"
#include "system/RunStatus.h"
#include "system/Utility.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

constexpr double kR = 8.3144598;  // J/(mol K)

// ln sum exp(a_k).
double LogSumExp(const std::vector<double>& a) {
  if (a.empty()) return -INFINITY;
  const double m = *std::max_element(a.begin(), a.end());
  if (!std::isfinite(m)) return m;
  double sum = 0.0;
  for (double v : a) sum += std::exp(v - m);
  return m + std::log(sum);
}

// ln(1 + e^x) without overflow.
double Softplus(double x) { return x > 0.0 ? x + std::log1p(std::exp(-x)) : std::log1p(std::exp(x)); }

// For the Fermi function f(x) = 1 / (e^x + 1) of the arguments x_k: ln sum f, and
// sum f^2 / (sum f)^2, both from terms scaled by the largest f.
void FermiSums(const std::vector<double>& x, double& log_sum, double& square_ratio) {
  std::vector<double> a(x.size());
  for (size_t k = 0; k < x.size(); ++k) a[k] = -Softplus(x[k]);
  const double m = *std::max_element(a.begin(), a.end());
  double s1 = 0.0, s2 = 0.0;
  for (double v : a) {
    const double e = std::exp(v - m);
    s1 += e;
    s2 += e * e;
  }
  log_sum = m + std::log(s1);
  square_ratio = s2 / (s1 * s1);
}

int FirstSample(const MolecularDynamics::MDArgs& args) {
  return std::max(args.fep_dualtop.neglect_steps, 1);
}

}  // namespace

void MolecularDynamics::AllocateSpaces() {
  const size_t L = static_cast<size_t>(last_window - first_window + 1);
  delta_g.assign(L, 0.0);
  cumulative_g.assign(L, 0.0);
  delta_g_std.assign(L, 0.0);
}

void MolecularDynamics::FEP_Analysis(const MDArgs& args, MDSnapshot& s) {
  AllocateSpaces();
  mprintf("Calculate Free Energy using exponential averaging method\t");
  DoMapFreeE(args, s);
  mprintf(".....Done\n");
  PrintFreeE(s);
  mprintf("Calculate Free Energy using Bennett_Acceptance_Ratio method\t");
  DoMapFreeE_BAR(args, s);
  mprintf(".....Done\n");
  PrintFreeE(s);
}

void MolecularDynamics::DoMapFreeE(const MDArgs& args, MDSnapshot& s) {
  const double RT = kR * args.temp;
  const int first = FirstSample(args), S = args.num_steps;
  const int M = S - first + 1;
  std::vector<double> x(1000), a(M);
  for (int w = first_window; w < last_window; ++w) {
    const std::vector<double>& cur = s.energies_current[w];
    const std::vector<double>& fwd = s.energies_forward[w];
    for (int b = 0; b < 1000; ++b) {
      for (int k = 0; k < M; ++k) {
        int step = first + static_cast<int>(M * rand01());
        if (step > S) step = S;
        a[k] = -(fwd[step] - cur[step]) / RT;
      }
      x[b] = -RT * (LogSumExp(a) - std::log(static_cast<double>(M))) * Constants::JpmolTokcalpmol;
    }
    double mean = 0.0;
    for (double v : x) mean += v;
    mean *= 0.001;
    double var = 0.0;
    for (double v : x) var += (v - mean) * (v - mean);
    delta_g[w - first_window] = mean;
    delta_g_std[w - first_window + 1] = std::sqrt(var * 0.001001001001001001);
  }
  cumulative_g[0] = 0.0;
  for (int k = 0; k + 1 < last_window - first_window + 1; ++k)
    cumulative_g[k + 1] = cumulative_g[k] + delta_g[k];
}

void MolecularDynamics::DoMapFreeE_BAR(const MDArgs& args, MDSnapshot& s) {
  const double RT = kR * args.temp, beta = 1.0 / RT;
  const int first = FirstSample(args), S = args.num_steps;
  const int M = S - first + 1;
  std::fill(delta_g_std.begin(), delta_g_std.end(), 0.0);
  std::vector<double> xa(M), xb(M);
  for (int w = first_window; w < last_window; ++w) {
    const int slot = w - first_window;
    // ln A(C), ln B(C), and the asymptotic deviation (in units of RT) at the shift C.
    auto evaluate = [&](double C, double& log_ratio) {
      for (int k = 0; k < M; ++k) {
        const int step = first + k;
        xa[k] = beta * (s.energies_forward[w][step] - s.energies_current[w][step] - C);
        xb[k] = beta * (s.energies_backward[w + 1][step] - s.energies_current[w + 1][step] + C);
      }
      double lA = 0.0, rA = 0.0, lB = 0.0, rB = 0.0;
      FermiSums(xa, lA, rA);
      FermiSums(xb, lB, rB);
      log_ratio = lB - lA;
      delta_g_std[slot + 1] = std::sqrt(std::max(0.0, rA - 1.0 / M + rB - 1.0 / M));
    };
    double ratio = 0.0;
    evaluate(0.0, ratio);
    double C = RT * ratio;
    if (std::fabs(C) < 1e-4) {
      delta_g[slot] = C * Constants::JpmolTokcalpmol;
      continue;
    }
    double d = 0.0;
    for (int it = 1; it <= 200; ++it) {
      evaluate(C, ratio);
      d = RT * ratio;
      C += d;
      if (std::fabs(d) < 1e-4) break;
    }
    if (!(std::fabs(d) < 1e-4))
      mprintf("Failure! Convergency is not achieved in the BAR calculation involving window %d.\n",
              w + 1);
    delta_g[slot] = C * Constants::JpmolTokcalpmol;
  }
  cumulative_g[0] = 0.0;
  for (int k = 0; k + 1 < last_window - first_window + 1; ++k)
    cumulative_g[k + 1] = cumulative_g[k] + delta_g[k];
}

void MolecularDynamics::PrintFreeE(MDSnapshot& s) const {
  FILE* f = std::fopen(s.fepout_file.c_str(), "a");
  if (f == nullptr)
    RunStatus::ErrorTerminate(
        "Cannot open file \"%s\" to write the free energies. (in %s at line %d, %s)",
        s.fepout_file.c_str(), VEXALO_WHERE);
  mprintf("Lambda Dependent Free Energy kcal/mol \n");
  std::fprintf(f, "%5s %20s %20s %20s\n", "window", "dG(incre)", "G(cumulate)", "STD  ");
  mprintf("%5s %20s %20s %20s\n", "window", "dG(incre)", "G(cumulate)", "STD  ");
  for (int w = first_window; w <= last_window; ++w) {
    const int k = w - first_window;
    std::fprintf(f, "%5d %20.8f %20.8f %20.8f\n", w, delta_g[k], cumulative_g[k], delta_g_std[k]);
    mprintf("%5d %20.8f %20.8f %20.8f\n", w, delta_g[k], cumulative_g[k], delta_g_std[k]);
  }
  CloseResultFile(f, s.fepout_file, "the free energies", VEXALO_WHERE);
}

}  // namespace vexalo
