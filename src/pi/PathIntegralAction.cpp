/*
 * Turns the bead potentials and gradients of a ring polymer into one energy, the potential part of
 * its action. The action option picks the formula: a plain mean over beads, or a weighted mean
 * plus a term in squared gradient over mass that scales with beta squared. Nothing is evaluated
 * here, so the arrays a formula reads must already match the current positions.
 */
#include "pi/PathIntegralAction.h"

#include "system/RunStatus.h"

namespace vexalo {
namespace PathIntegralAction {

namespace {

inline double Norm2(const Vec3D& g) { return g.x * g.x + g.y * g.y + g.z * g.z; }

}  // namespace

// The option value counts slices here, not beads: 8 slices pass only with a ring of 24 beads.
int ChinSlices(const PathIntegral::PIArgs& args, int num_beads) {
  const int n = args.num_beads;
  // Each slice holds three beads and the last one closes the ring on bead 0. Bisection rings
  // have 2^level beads while the slice count stays the option value, so they never fit.
  if (n < 1 || 3 * n != num_beads)
    RunStatus::ErrorTerminate(
        "The Chin action needs three beads per time slice: %d slices need %d beads, but the ring "
        "polymer has %d. (in %s at line %d, %s)",
        n, 3 * n, num_beads, VEXALO_WHERE);
  return n;
}

void PIMCAction::EvalAction(ComputationalData&, PathIntegral::PISnapshot& snap, PathIntegral::PIBeads& beads,
                            double& action, const PathIntegral::PIArgs& args) const {
  const int N = snap.num_atoms, P = snap.num_beads;
  const std::vector<double>& m = snap.masses;
  const std::vector<double>& V = beads.bead_pot;
  const std::vector<Vec3D>& g = beads.grads;
  // Atom sum of |g|^2 / m over bead set k.
  auto grad_sum = [&](int k) {
    double s = 0.0;
    for (int i = 0; i < N; ++i) s += Norm2(g[k * N + i]) / m[i];
    return s;
  };
  switch (args.action) {
    case 0: {
      double v = 0.0;
      for (int k = 0; k < P; ++k) v += V[k];
      action = v / P;
      break;
    }
    case 1: {
      double v = 0.0, c = 0.0;
      for (int k = 0; k < P; ++k) {
        c += grad_sum(k);
        v += V[k];
      }
      // The cube is formed in double because an int product would overflow from P = 1291 on.
      action = v / P + c / (static_cast<double>(P) * P * P) / 24.0 * snap.beta * snap.beta;
      break;
    }
    case 2: {
      const double a = args.alpha;
      double v = 0.0, c = 0.0;
      for (int j = 0; 2 * j + 2 <= P; ++j) {
        double s = 0.0;
        for (int i = 0; i < N; ++i)
          s += (a * Norm2(g[2 * j * N + i]) + (1.0 - a) * Norm2(g[(2 * j + 1) * N + i])) / m[i];
        c += s;
        // The weights of a pair add up to 2, so dividing by P still gives a mean: four beads at V
        // sum to 4V.
        v += 2.0 / 3.0 * V[2 * j] + 4.0 / 3.0 * V[2 * j + 1];
      }
      action = v / P + c / (static_cast<double>(P) * P * P) / 9.0 * snap.beta * snap.beta;
      break;
    }
    case 3: {
      const int n = ChinSlices(args, P);
      const double a1 = snap.ca_a1, v1 = snap.ca_v1, v2 = snap.ca_v2;
      double v = 0.0, c = 0.0;
      for (int j = 0; j < n; ++j) {
        double s = 0.0;
        for (int i = 0; i < N; ++i)
          s += (a1 * Norm2(g[3 * j * N + i]) + (1.0 - 2.0 * a1) * Norm2(g[(3 * j + 1) * N + i]) +
                a1 * Norm2(g[(3 * j + 2) * N + i])) /
               m[i];
        c += s;
        v += v1 * V[3 * j] + v2 * V[3 * j + 1] + v1 * V[3 * j + 2];
      }
      // Divides by slices, not beads, because v1, v2, v1 weight the three beads within one slice.
      action = v / n + c / (static_cast<double>(n) * n * n) * snap.ca_u0 * snap.beta * snap.beta;
      break;
    }
    // Any other option value leaves the caller's action unchanged.
    default:
      break;
  }
}

}  // namespace PathIntegralAction
}  // namespace vexalo
