// The plain run: its report, the NVE, NVT and NPT integrators with the shared output schedule,
// the kinetic energy, the pressure and the displacement test.
#include <cmath>
#include <memory>

#include "model/ComputationalData.h"
#include "md/MolecularDynamics.h"
#include "md/PlumedWrapper.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

using MDArgs = MolecularDynamics::MDArgs;
using MDSnapshot = MolecularDynamics::MDSnapshot;

// The last step is due even off the schedule: with output_freq = 100 and num_steps = 250, steps
// 100, 200 and 250 are due. output_freq must not be 0, the modulus here.
bool OutputDue(const MDArgs& args, int step) {
  return step % args.output_freq == 0 || step == args.num_steps;
}

// Half kick v -= h g / m on every atom.
void Kick(MDSnapshot& s, double h) {
  const int n = s.num_atoms;
#pragma omp parallel for schedule(static)
  for (int i = 0; i < n; ++i) {
    const double f = h / s.masses[i];
    s.velocities[i].x -= f * s.gradients[i].x;
    s.velocities[i].y -= f * s.gradients[i].y;
    s.velocities[i].z -= f * s.gradients[i].z;
  }
}

}  // namespace

// Tests the drift dt |v| that the given velocities would cause and stops the run if an atom
// exceeds max_dr. The minimum reduction makes the reported atom the lowest-numbered one whatever
// the number of threads. A non-null numbers array translates local indices into the zero-based
// numbers to report; the message adds 1.
void MolecularDynamics::CheckDisplacements(int n, const Vec3D* v, double dt, double max_dr,
                                           const int* numbers) const {
  // n stands for "no atom found", as valid indices end at n - 1.
  int worst = n;
#pragma omp parallel for schedule(static) reduction(min : worst)
  for (int i = 0; i < n; ++i) {
    const double d = dt * std::sqrt(v[i].x * v[i].x + v[i].y * v[i].y + v[i].z * v[i].z);
    if (IsMovingTooFast(d, i, max_dr) && i < worst) worst = i;
  }
  if (worst == n) return;
  const Vec3D& w = v[worst];
  RunStatus::ErrorTerminate(
      "Atom %d are moving too fast since its displacement (%.3f) is larger than max_dr (%.3f). "
      "Please optimize the system or examine if anything unphysical exists, or decrease max_dr. "
      "(in %s at line %d, %s)",
      (numbers ? numbers[worst] : worst) + 1, dt * std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z),
      max_dr, VEXALO_WHERE);
}

// Written as a negated <= so that a NaN displacement counts as too fast; a plain > would let it
// pass, as comparisons with NaN are false.
bool MolecularDynamics::IsMovingTooFast(double displacement, int, double max_dr) const {
  return !(displacement <= max_dr);
}

// Returns K = sum m v^2 / 2 in J/mol for the scaled masses of the snapshot, and sets the
// temperature from K = dof R T / 2. With no degrees of freedom the temperature is 0 instead of a
// division by zero.
double MolecularDynamics::CalcKineticEnergy(int n, const double* m, const Vec3D* v,
                                            double& temperature, int dof) const {
  double twice = 0.0;
#pragma omp parallel for schedule(static) reduction(+ : twice)
  for (int i = 0; i < n; ++i) twice += m[i] * (v[i].x * v[i].x + v[i].y * v[i].y + v[i].z * v[i].z);
  const double K = 0.5 * twice;
  temperature = dof > 0 ? 2.0 * K / (dof * Rgas) : 0.0;
  return K;
}

// Fills p with the tensor in the order XX, XY, XZ, YY, YZ, ZZ and puts the mean of the diagonal in
// p[6], so p needs seven elements. Both the kinetic part and the virial are energies, so the
// result is energy per volume. volume must not be zero.
double MolecularDynamics::CalcPressure(int n, const double* m, const Vec3D* r, const Vec3D* v,
                                       const Vec3D* g, double volume, double* p,
                                       const double* virial) const {
  for (int k = 0; k < 6; ++k) p[k] = 0.0;
  for (int i = 0; i < n; ++i) {
    p[0] += m[i] * v[i].x * v[i].x;
    p[1] += m[i] * v[i].x * v[i].y;
    p[2] += m[i] * v[i].x * v[i].z;
    p[3] += m[i] * v[i].y * v[i].y;
    p[4] += m[i] * v[i].y * v[i].z;
    p[5] += m[i] * v[i].z * v[i].z;
  }
  if (virial != nullptr) {
    // The symmetric virial: XY is the mean of its two off-diagonal elements.
    p[0] += virial[0];
    // The 3x3 virial is stored as nine consecutive values, so elements 1 and 3 mirror each other
    // across the diagonal, as do 2 and 6, and 5 and 7.
    p[1] += 0.5 * (virial[1] + virial[3]);
    p[2] += 0.5 * (virial[2] + virial[6]);
    p[3] += virial[4];
    p[4] += 0.5 * (virial[5] + virial[7]);
    p[5] += virial[8];
  } else {
    // Without a virial from the model, it is formed from -g r for the upper triangle. The
    // positions enter directly here, so the result depends on which coordinates are passed in.
    for (int i = 0; i < n; ++i) {
      p[0] -= g[i].x * r[i].x;
      p[1] -= g[i].x * r[i].y;
      p[2] -= g[i].x * r[i].z;
      p[3] -= g[i].y * r[i].y;
      p[4] -= g[i].y * r[i].z;
      p[5] -= g[i].z * r[i].z;
    }
  }
  for (int k = 0; k < 6; ++k) p[k] /= volume;
  // Elements 0, 3 and 5 are the diagonal; their mean is the scalar pressure.
  p[6] = (p[0] + p[3] + p[5]) / 3.0;
  return p[6];
}

namespace {

// Brings the derived quantities up to date after the second half kick, when velocities and
// potential energy belong to the same time. Without a periodic cell there is no volume, and
// s.pressure is left untouched.
void Refresh(const MolecularDynamics& md, MDSnapshot& s) {
  s.kinetic_energy = md.CalcKineticEnergy(s.num_atoms, s.masses.data(), s.velocities.data(),
                                          s.temperature, s.num_dof);
  s.total_energy = s.kinetic_energy + s.potential_energy;
  if (s.cell.isPeriodic)
    md.CalcPressure(s.num_atoms, s.masses.data(), s.coords.data(), s.velocities.data(),
                    s.gradients.data(), s.cell.GetVolume(), s.pressure,
                    s.has_virial ? s.virial : nullptr);
}

// Half kick v -= h g / m, then drift r += dt v, in one parallel region; the lowest-numbered
// atom that would move too far stops the run after the kick, before any position is changed.
void KickDrift(const MolecularDynamics& md, MDSnapshot& s, double h, double dt, double max_dr) {
  const int n = s.num_atoms;
  int worst = n;
#pragma omp parallel
  {
#pragma omp for schedule(static) reduction(min : worst)
    for (int i = 0; i < n; ++i) {
      const double f = h / s.masses[i];
      Vec3D& v = s.velocities[i];
      v.x -= f * s.gradients[i].x;
      v.y -= f * s.gradients[i].y;
      v.z -= f * s.gradients[i].z;
      const double d = dt * std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      if (md.IsMovingTooFast(d, i, max_dr) && i < worst) worst = i;
    }
    // The loop above ends with an implicit barrier, so each thread reads the final reduced value
    // and takes the same branch, as a shared loop requires. Adding nowait to that loop would break
    // this.
    if (worst == n) {
#pragma omp for schedule(static) nowait
      for (int i = 0; i < n; ++i) {
        s.coords[i].x += dt * s.velocities[i].x;
        s.coords[i].y += dt * s.velocities[i].y;
        s.coords[i].z += dt * s.velocities[i].z;
      }
    }
  }
  // The report of the atom that moves too fast.
  if (worst < n) md.CheckDisplacements(n, s.velocities.data(), dt, max_dr);
}

}  // namespace

// Rejects an unknown type before any set-up, fills the snapshot, reports the settings and hands
// over to the integrator for the type. The snapshot is local, so the state of the run ends with
// this call.
void MolecularDynamics::Run(const MDArgs& args, ComputationalData& data) const {
  mprintf(" ---- Molecular Dynamics Simulation Begun -----------------\n");
  mprintf(" ==========================================================\n");
  mprintf("\n");
  if (args.type < 0 || args.type > 2)
    RunStatus::ErrorTerminate("Unknown MD type: %d. (in %s at line %d, %s)", args.type, VEXALO_WHERE);
  MDSnapshot s;
  Initialize(args, data, s);
  mprintf("Step size:        %.8f ps\n", args.dt);
  mprintf("# of steps:       %d = %.3f ps\n", args.num_steps, args.num_steps * args.dt);
  mprintf("Output frequency: %d = %.3f ps\n", args.output_freq, args.output_freq * args.dt);
  mprintf("Maximal displacement per step: %.3f Angstrom\n", args.max_dr);
  mprintf("\n");
  mprintf("Output will be APPENDED instead of overwritten to the following files:\n");
  mprintf("Output log:        %s\n", s.log_file.c_str());
  mprintf("Output trajectory: %s\n", s.traj_file.c_str());
  mprintf("Output velocities: %s\n", s.vel_file.c_str());
  mprintf("Output gradients:  %s\n", s.grad_file.c_str());
  mprintf("Output pressure:   %s\n", s.pressure_file.c_str());
  mprintf("\n");
  mprintf("Initial temperature:                  %.8f Kelvin\n", args.temp);
  mprintf("Temperature Nose-Hoover chain length: %d\n", args.temp_nhc_length);
  mprintf("Temperature Nose-Hoover chain tau:    %.3f ps\n", args.temp_nhc_tau);
  if (!args.vel_fn.empty())
    mprintf("Initial velocities are read from:     %s\n", args.vel_fn.c_str());
  else
    mprintf("Initial velocities are obtained from Boltzmann distribution.\n");
  mprintf("Degrees of freedom for the temperature: %d\n", s.num_dof);
  mprintf("\n");
  if (s.cell.isPeriodic)
    mprintf("The inital cell: %.3f Angstrom^3\n", s.cell.GetVolume());
  else
    mprintf("This simulation is performed in the gas phase.\n");
  mprintf("\n");
  if (args.use_plumed) {
    mprintf("PLUMED is used in this simulation.\n");
    mprintf(" PLUMED settings are read from: %s.\n", args.plumed_fn.c_str());
  } else {
    mprintf("PLUMED is NOT used in this simulation.\n");
  }
  mprintf("\n");
  timeval start{}, end{};
  // The timer starts after set-up and report, so the duration printed at the end is that of the
  // integrator.
  RunStatus::GetTime(start);
  if (args.type == 0) {
    mprintf("NVE, microcanonical ensemble simulation:\n");
    DoNVE(args, data, s);
  } else if (args.type == 1) {
    mprintf("NVT, canonical ensemble simulation:\n");
    DoNVT(args, data, s);
  } else {
    mprintf("NPT, isothermal-isobaric ensemble simulation:\n");
    DoNPT(args, data, s);
  }
  RunStatus::GetTime(end);
  double seconds = 0.0;
  std::string took = RunStatus::GetDuration(end, start, seconds);
  mprintf("\n");
  mprintf("MD simulation is finished. (%s)\n", took.c_str());
  mprintf(" ---- Molecular Dynamics Simulation Done ------------------\n");
  mprintf("\n");
}

// Returns null when PLUMED is not used, otherwise a new object the caller owns; the integrators
// put it in a unique_ptr at once, so it is released when they return.
PlumedWrapper* MolecularDynamics::StartPlumed(const MDArgs& args, const MDSnapshot& s) {
  if (!args.use_plumed) return nullptr;
  PlumedWrapper* plumed = new PlumedWrapper();
  plumed->Initialize(s.num_atoms, args.dt, args.job_name + "-md-plumed.log", args.plumed_fn, true);
  return plumed;
}

// Has to run after the energy function, which supplies the potential energy and gradients it
// passes on, and before the second half kick, so that changes to the gradients take part in that
// kick. A null wrapper makes it a no-op.
void MolecularDynamics::ApplyBias(PlumedWrapper* plumed, MDSnapshot& s) {
  if (plumed == nullptr) return;
  plumed->CalcBias(s.step, s.coords.data(), s.masses.data(), nullptr, s.potential_energy, s.cell,
                   s.gradients.data());
}

// Velocity Verlet: half kick and drift with the old gradients, new gradients, second half kick.
// The evaluation before the loop supplies the gradients for the first kick; after that each step
// needs one evaluation, whose gradients also start the next step.
void MolecularDynamics::DoNVE(const MDArgs& args, ComputationalData& data, MDSnapshot& s) const {
  const double h = 0.5 * args.dt;
  std::unique_ptr<PlumedWrapper> plumed(StartPlumed(args, s));
  RunStatus::GetTime(s.last_output_time);
  s.energy_function(args, data, s);
  ApplyBias(plumed.get(), s);
  Refresh(*this, s);
  s.output_function(args, data, s);
  // The starting configuration was output as step 0, so the loop runs from 1 to num_steps
  // inclusive.
  ++s.step;
  while (s.step <= args.num_steps) {
    KickDrift(*this, s, h, args.dt, args.max_dr);
    // Energies matter on output steps, and on each step when PLUMED runs, since ApplyBias hands it
    // the potential energy. The flag must be set before the energy function reads the snapshot.
    s.energies_wanted = plumed != nullptr || OutputDue(args, s.step);
    s.energy_function(args, data, s);
    ApplyBias(plumed.get(), s);
    Kick(s, h);
    // Kinetic energy and pressure are computed on output steps alone, because the integration does
    // not use them.
    if (OutputDue(args, s.step)) {
      Refresh(*this, s);
      s.output_function(args, data, s);
    }
    ++s.step;
  }
  // The last steps may have left the flag at either value in principle; setting it gives later
  // users of the snapshot full energies.
  s.energies_wanted = true;
}

// The Verlet step of DoNVE with the thermostat chain applied on both sides. Keeping the two
// applications alike preserves the symmetry of the step.
void MolecularDynamics::DoNVT(const MDArgs& args, ComputationalData& data, MDSnapshot& s) const {
  const double h = 0.5 * args.dt;
  std::unique_ptr<PlumedWrapper> plumed(StartPlumed(args, s));
  s.energy_function(args, data, s);
  ApplyBias(plumed.get(), s);
  Refresh(*this, s);
  s.thermostat_energy = s.thermostat.CalcVirtualEnergy();
  RunStatus::GetTime(s.last_output_time);
  s.output_function(args, data, s);
  ++s.step;
  while (s.step <= args.num_steps) {
    // The chain rescales velocities, so it has to act before the kick and drift whose displacement
    // is tested.
    s.thermostat.Integrate(args.dt, args.temp_nhc_nsteps, s.masses.data(), s.velocities.data());
    KickDrift(*this, s, h, args.dt, args.max_dr);
    s.energies_wanted = plumed != nullptr || OutputDue(args, s.step);
    s.energy_function(args, data, s);
    ApplyBias(plumed.get(), s);
    Kick(s, h);
    s.thermostat.Integrate(args.dt, args.temp_nhc_nsteps, s.masses.data(), s.velocities.data());
    if (OutputDue(args, s.step)) {
      Refresh(*this, s);
      // The chain energy is taken after its second application, so it matches the velocities from
      // which Refresh derives the kinetic energy. Taken earlier, the sum of both would not
      // describe one moment.
      s.thermostat_energy = s.thermostat.CalcVirtualEnergy();
      s.output_function(args, data, s);
    }
    ++s.step;
  }
  s.energies_wanted = true;
}

}  // namespace vexalo
