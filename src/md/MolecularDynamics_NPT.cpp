// The isotropic barostat: a thermostatted barostat velocity scales the cell and the positions
// around each velocity-Verlet step (force-field models with a periodic cell only).
#include <cmath>
#include <memory>

#include "model/ComputationalData.h"
#include "md/MolecularDynamics.h"
#include "md/PlumedWrapper.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

using MDArgs = MolecularDynamics::MDArgs;
using MDSnapshot = MolecularDynamics::MDSnapshot;

void RequirePeriodic(const MDSnapshot& s) {
  if (!s.cell.isPeriodic)
    RunStatus::ErrorTerminate("NPT simulation requires a periodic system. (in %s at line %d, %s)",
                              VEXALO_WHERE);
}

// alpha sum m v^2 + tr W - 3 V P_ext, with W the periodic virial of the model (-sum g . r only
// for a model that gives none).
double BarostatForce(const MDSnapshot& s, double alpha, double volume, double p_ext) {
  // The result is the driving force on barostat_velocity: positive when the internal pressure
  // exceeds p_ext, so the cell expands. Elements 0, 4 and 8 are the diagonal of the 3x3 virial.
  double mv2 = 0.0, trace = 0.0;
  for (int i = 0; i < s.num_atoms; ++i) {
    const Vec3D& v = s.velocities[i];
    mv2 += s.masses[i] * (v.x * v.x + v.y * v.y + v.z * v.z);
  }
  if (s.has_virial) {
    trace = s.virial[0] + s.virial[4] + s.virial[8];
  } else {
    for (int i = 0; i < s.num_atoms; ++i)
      trace -= s.gradients[i].x * s.coords[i].x + s.gradients[i].y * s.coords[i].y +
               s.gradients[i].z * s.coords[i].z;
  }
  return alpha * mv2 + trace - 3.0 * volume * p_ext;
}

}  // namespace

// Each step is symmetric: barostat chain, particle chain, barostat half kick, cell and particle
// update, then new forces and the same operations in reverse. Changing the order on one side
// breaks the time reversibility of the scheme.
void MolecularDynamics::DoNPT(const MDArgs& args, ComputationalData& data, MDSnapshot& s) const {
  RunStatus::Warn("NPT is buggy!!!!!!!!!!!!!");
  const int n = s.num_atoms;
  const double tau_b = s.barostat_thermostat.GetTau();
  // W is the barostat's inertia: it grows with the square of tau_b, so a longer tau_b gives slower
  // volume changes. alpha adds the coupling of cell motion to the particles; for n = 100 it is
  // 1.01.
  const double W = (3.0 * n + 1.0) * Rgas * s.thermostat.GetTemp() * tau_b * tau_b;
  const double alpha = 1.0 + 1.0 / n;
  const double p_ext = args.pressure;
  double V = s.cell.GetVolume();
  s.barostat_velocity = 0.0;
  const double dt = args.dt, h = 0.5 * args.dt;

  // Captures V by reference, so it sees the volume of the current step. The first call comes
  // before the loop, so a system without a periodic cell stops there, before any step is
  // integrated.
  auto refresh = [&]() {
    s.kinetic_energy =
        CalcKineticEnergy(n, s.masses.data(), s.velocities.data(), s.temperature, s.num_dof);
    s.total_energy = s.kinetic_energy + s.potential_energy;
    s.thermostat_energy = s.thermostat.CalcVirtualEnergy();
    RequirePeriodic(s);
    CalcPressure(n, s.masses.data(), s.coords.data(), s.velocities.data(), s.gradients.data(), V,
                 s.pressure, s.has_virial ? s.virial : nullptr);
    s.barostat_energy = s.barostat_thermostat.CalcVirtualEnergy() + p_ext * V +
                        0.5 * W * s.barostat_velocity * s.barostat_velocity;
  };

  std::unique_ptr<PlumedWrapper> plumed(StartPlumed(args, s));
  s.energy_function(args, data, s);
  ApplyBias(plumed.get(), s);
  refresh();
  s.epsilon = std::log(V) / 3.0;
  RunStatus::GetTime(s.last_output_time);
  s.output_function(args, data, s);
  ++s.step;
  while (s.step <= args.num_steps) {
    // The barostat is handed to its chain as a single particle of mass W with one scalar velocity.
    s.barostat_thermostat.Integrate(dt, args.press_nhc_nsteps, &W, &s.barostat_velocity);
    s.thermostat.Integrate(dt, args.temp_nhc_nsteps, s.masses.data(), s.velocities.data());
    s.barostat_velocity += h * BarostatForce(s, alpha, V, p_ext) / W;
    Vec3D va, vb, vc;
    s.cell.GetVectors(va, vb, vc);
    // Each cell vector grows by g, the volume by g cubed, and epsilon therefore by
    // barostat_velocity * dt. For a product of 0.001, g is about 1.0010005 and the volume factor
    // about 1.0030045.
    const double g = std::exp(s.barostat_velocity * dt);
    s.cell.Set(Vec3D(va.x * g, va.y * g, va.z * g), Vec3D(vb.x * g, vb.y * g, vb.z * g),
               Vec3D(vc.x * g, vc.y * g, vc.z * g));
    V = s.cell.GetVolume();
    s.epsilon = std::log(V) / 3.0;
    const double P = s.barostat_velocity * h * alpha;
    const double a = std::exp(-P);
    // Exact factors for a half kick under constant force and barostat drag: a damps the old
    // velocity, b replaces h. For P = 0.02, b is about 0.990 h. The ratio tends to 1 as P goes to
    // 0, so the small-P branch avoids 0/0, as on the first step if the barostat is still at rest.
    const double b = std::fabs(P) > 1e-5 ? -std::expm1(-P) / P * h : h;
    const double U = s.barostat_velocity * dt;
    const double c = std::exp(U);
    // The same treatment for the drift: c scales the position by the factor the cell received, and
    // e replaces dt.
    const double e = std::fabs(U) > 1e-5 ? std::expm1(U) / U * dt : dt;
    int worst = n;
    double worst_d = 0.0;
    for (int i = 0; i < n; ++i) {
      const Vec3D r0 = s.coords[i];
      Vec3D& v = s.velocities[i];
      const double f = b / s.masses[i];
      v.x = a * v.x - f * s.gradients[i].x;
      v.y = a * v.y - f * s.gradients[i].y;
      v.z = a * v.z - f * s.gradients[i].z;
      Vec3D r(c * r0.x + e * v.x, c * r0.y + e * v.y, c * r0.z + e * v.z);
      const double d = std::sqrt((r.x - r0.x) * (r.x - r0.x) + (r.y - r0.y) * (r.y - r0.y) +
                                 (r.z - r0.z) * (r.z - r0.z));
      // The displacement includes the scaling by c, not just the drift. The serial loop keeps the
      // first offender, so the lowest-numbered atom is reported.
      if (IsMovingTooFast(d, i, args.max_dr) && worst == n) {
        worst = i;
        worst_d = d;
      }
      s.coords[i] = r;
    }
    if (worst < n)
      RunStatus::ErrorTerminate(
          "Atom %d are moving too fast since its displacement (%.3f) is larger than max_dr (%.3f). "
          "Please optimize the system or examine if anything unphysical exists, or decrease max_dr. "
          "(in %s at line %d, %s)",
          worst + 1, worst_d, args.max_dr, VEXALO_WHERE);
    s.energy_function(args, data, s);
    ApplyBias(plumed.get(), s);
    // a and b are still valid here, as barostat_velocity has not changed since they were computed;
    // its second half kick must stay after this loop.
    for (int i = 0; i < n; ++i) {
      Vec3D& v = s.velocities[i];
      const double f = b / s.masses[i];
      v.x = a * v.x - f * s.gradients[i].x;
      v.y = a * v.y - f * s.gradients[i].y;
      v.z = a * v.z - f * s.gradients[i].z;
    }
    s.barostat_velocity += h * BarostatForce(s, alpha, V, p_ext) / W;
    s.thermostat.Integrate(dt, args.temp_nhc_nsteps, s.masses.data(), s.velocities.data());
    s.barostat_thermostat.Integrate(dt, args.press_nhc_nsteps, &W, &s.barostat_velocity);
    if (s.step % args.output_freq == 0 || s.step == args.num_steps) {
      refresh();
      s.output_function(args, data, s);
    }
    ++s.step;
  }
}

}  // namespace vexalo
