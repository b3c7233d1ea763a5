// Free-energy-perturbation dynamics: the run report, the loop over lambda windows and the NVE
// and NVT velocity-Verlet integrators of a window, which record at every step the block-coupled
// energies of the window and of its two neighbours for the free-energy analysis.
#include <string>

#include "model/ComputationalData.h"
#include "md/MolecularDynamics.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

using MDArgs = MolecularDynamics::MDArgs;
using MDSnapshot = MolecularDynamics::MDSnapshot;

// Half kick v -= h g / m on the integrated atoms.
void Kick(MDSnapshot& s, double h) {
  const int n = s.num_atoms;
#pragma omp parallel for schedule(static)
  for (int i = 0; i < n; ++i) {
    // The arrays hold the energy derivative, not the force, hence the minus signs below. In the
    // engine's units no conversion factor is needed: h = 0.00025 ps, a gradient of 1000 and a mass
    // of 120 (12 g/mol) change the velocity by 0.0021 Angstrom/ps.
    const double f = h / s.masses[i];
    s.fep_velocities[i].x -= f * s.fep_gradients[i].x;
    s.fep_velocities[i].y -= f * s.fep_gradients[i].y;
    s.fep_velocities[i].z -= f * s.fep_gradients[i].z;
  }
}

// Full position step with the half-kicked velocities. It moves fep_coords only; the whole-system
// coordinates stay at the old step until MirrorPositions runs.
void Drift(MDSnapshot& s, double dt) {
  const int n = s.num_atoms;
#pragma omp parallel for schedule(static)
  for (int i = 0; i < n; ++i) {
    s.fep_coords[i].x += dt * s.fep_velocities[i].x;
    s.fep_coords[i].y += dt * s.fep_velocities[i].y;
    s.fep_coords[i].z += dt * s.fep_velocities[i].z;
  }
}

// The integrated atoms into the whole system: in single topology each block-2 atom takes its
// partner's position and no velocity of its own.
void MirrorPositions(const FepDualtop& fep, const ComputationalData& data, MDSnapshot& s) {
  // In dual topology the integrated atoms are the whole system in the same order, so a plain copy
  // is enough.
  if (!fep.singletopology) {
    s.coords = s.fep_coords;
    return;
  }
  for (size_t j = 0; j < data.fep_atom_indices.size(); ++j)
    s.coords[data.fep_atom_indices[j]] = s.fep_coords[j];
  // Must follow the loop above, or the block-2 atoms would take their partners' positions from the
  // step before. The block lists count from 1: with block1 = {5} and block2 = {9}, coords[8]
  // becomes coords[4]. Pairing by index needs lists of equal length, which Run_FEP checks.
  for (size_t i = 0; i < fep.block1.size(); ++i)
    s.coords[fep.block2[i] - 1] = s.coords[fep.block1[i] - 1];
}

void MirrorVelocities(const FepDualtop& fep, const ComputationalData& data, MDSnapshot& s) {
  if (!fep.singletopology) {
    s.velocities = s.fep_velocities;
    return;
  }
  for (size_t j = 0; j < data.fep_atom_indices.size(); ++j)
    s.velocities[data.fep_atom_indices[j]] = s.fep_velocities[j];
  for (size_t i = 0; i < fep.block2.size(); ++i) s.velocities[fep.block2[i] - 1] = Vec3D();
}

// Combines the kinetic energy of the current velocities with the potential energy of the last
// window evaluation, so it belongs after the closing half kick, when both refer to the same time.
void Refresh(const MolecularDynamics& md, MDSnapshot& s) {
  s.kinetic_energy = md.CalcKineticEnergy(s.num_atoms, s.masses.data(), s.fep_velocities.data(),
                                          s.temperature, s.num_dof);
  s.total_energy = s.kinetic_energy + s.potential_energy;
}

// Energy and gradient of the window, then the block-coupled energies of the window and its
// neighbours at the new configuration into the tables.
void Evaluate(const MDArgs& args, ComputationalData& data, MDSnapshot& s, int w) {
  const FepDualtop& fep = args.fep_dualtop;
  s.fep_energy_function(fep, data, s, w);
  // The step is the column index, so s.step must stay within 0 to num_steps, the range Run_FEP
  // allocates.
  s.energies_current[w][s.step] = s.block_energy;
  // The end windows have one neighbour only. With 5 windows, window 0 fills just the forward table
  // and window 4 just the backward one; the entries skipped keep their initial zeros.
  if (w < fep.num_lambda_windows - 1) {
    // The integrators use fep_gradients and potential_energy after this returns, so a neighbour
    // evaluation must leave the values of window w in both.
    s.fep_neighbour_energy_function(fep, data, s, w + 1);
    s.energies_forward[w][s.step] = s.neighbour_block_energy;
  }
  if (w > 0) {
    s.fep_neighbour_energy_function(fep, data, s, w - 1);
    s.energies_backward[w][s.step] = s.neighbour_block_energy;
  }
}

bool EnergyLineDue(const MDArgs& args, int step) {
  // Multiples are counted from step 0, not from the end of the neglected part: with 1010 neglected
  // steps and a frequency of 50, the first line comes at step 1050. A frequency of 0 would make
  // the remainder undefined.
  return step >= args.fep_dualtop.neglect_steps && step % args.fep_dualtop.fepout_freq == 0;
}

}  // namespace

void MolecularDynamics::Run_FEP(const MDArgs& args, ComputationalData& data) {
  const FepDualtop& fep = args.fep_dualtop;
  mprintf(" ---- Free Energy Perturbation Simulation Begun -----------------\n");
  mprintf(" ==============================================================================\n");
  mprintf("\n");
  mprintf("Free Energy Perturbation General MD arguments:             \n");
  mprintf("Block 1 Atoms : ");
  for (int a : fep.block1) mprintf("%d ", a);
  mprintf("\n");
  mprintf("Block 2 Atoms : ");
  for (int a : fep.block2) mprintf("%d ", a);
  mprintf("\n");
  mprintf("The remaining atoms goes to the environment\n");
  if (fep.singletopology) {
    if (fep.block1.size() != fep.block2.size())
      RunStatus::ErrorTerminate(
          "Number of atoms in the two alchemical topology are not equal for single topology FEP. "
          "(in %s at line %d, %s)",
          VEXALO_WHERE);
    mprintf("Scheme: Single Topology\n");
  } else {
    mprintf("Scheme: Dual Topology\n");
  }
  // Block atoms outside the system would index atoms that do not exist.
  const int n_all = data.mol_all.GetNumAtoms();
  for (const std::vector<int>* block : {&fep.block1, &fep.block2})
    for (int a : *block)
      if (a < 1 || a > n_all)
        RunStatus::ErrorTerminate(
            "Invalid atom index \"%d\" in \"%s\" of \"fepdualtop\": it should be between 1 and %d. "
            "(in %s at line %d, %s)",
            a, block == &fep.block1 ? "block1" : "block2", n_all, VEXALO_WHERE);
  // Comes after the index check and before the first use of data.mol_fep, whose coordinates start
  // the integration below.
  data.BuildmolFEP(fep.block2, fep.singletopology);
  mprintf("Number of lambda windows:    %d  \n", fep.num_lambda_windows);
  // The input counts windows from 1, the code from 0. Start 3 and end 5 run windows 2 to 4; an end
  // of 0, or one before the start, means up to the last window, so start 3 of 11 windows runs 2 to
  // 10.
  first_window = fep.start_window - 1;
  last_window = fep.end_window != 0 && fep.end_window >= fep.start_window
                    ? fep.end_window - 1
                    : fep.num_lambda_windows - 1;
  mprintf("Starting from window (from zero) :    %d\n", first_window);
  mprintf("Ending after window (from zero)  :    %d\n", last_window);
  mprintf("Step size:                  %.8f ps\n", args.dt);
  mprintf("# of steps in each window:  %d = %.3f ps\n", args.num_steps, args.num_steps * args.dt);
  mprintf("Output frequency:           %d = %.3f ps\n", args.output_freq,
          args.output_freq * args.dt);
  mprintf("Initial temperature:                  %.8f Kelvin\n", args.temp);
  mprintf("Temperature Nose-Hoover chain length: %d\n", args.temp_nhc_length);
  mprintf("Temperature Nose-Hoover chain tau:    %.3f ps\n", args.temp_nhc_tau);
  mprintf("\n");

  MDSnapshot s;
  s.fep_coords = data.mol_fep.GetCRTcoordsAngstrom();
  s.coords = data.mol_all.GetCRTcoordsAngstrom();
  // One entry for each step from 0 to num_steps. The tables have a row for every window, even
  // those outside the chosen range, so the window number indexes them directly.
  const std::vector<double> zeros(args.num_steps + 1, 0.0);
  s.energies_backward.assign(fep.num_lambda_windows, zeros);
  s.energies_current.assign(fep.num_lambda_windows, zeros);
  s.energies_forward.assign(fep.num_lambda_windows, zeros);
  // One snapshot serves all windows, which lets a window continue from the state the previous one
  // reached and gathers all energy tables in one place for the analysis.
  for (int w = first_window; w <= last_window; ++w) {
    mprintf("# Lambda Window %d Running\n", w);
    // The integrators leave s.step at num_steps + 1 and loop on from the value they find, so the
    // counter has to be reset between windows or the next one would run no steps.
    Initialize_FEP(args, data, s, w);
    if (w == first_window) {
      if (!args.vel_fn.empty())
        mprintf("Initial velocities are read from:     %s\n", args.vel_fn.c_str());
      else
        mprintf("Initial velocities are obtained from Boltzmann distribution.\n");
    } else {
      mprintf("Initial velocities are read from last window \n");
    }
    mprintf("\n");
    timeval start{}, end{};
    RunStatus::GetTime(start);
    if (args.type == 0) {
      mprintf("NVE, microcanonical ensemble simulation:\n");
      DoNVE_FEP(args, data, s, w);
    } else if (args.type == 1) {
      mprintf("NVT, canonical ensemble simulation:\n");
      DoNVT_FEP(args, data, s, w);
    }
    RunStatus::GetTime(end);
    double seconds = 0.0;
    const std::string took = RunStatus::GetDuration(end, start, seconds);
    mprintf("Dual Topology Free Energy Perturbation MD simulation of %d th window is finished. "
            "(%.3f seconds = %s)\n",
            w, seconds, took.c_str());
    mprintf("\n");
  }
  mprintf("----Dual Topology Free Energy Perturbation Molecular Dynamics Simulation Done "
          "------------------\n");
  mprintf("Task: Dual Topology Free Energy Perturbation Analysis\n");
  // Waits until the last window is done, because a free-energy difference between two windows
  // draws on the energies recorded in both.
  FEP_Analysis(args, s);
  mprintf("\n");
}

// Velocity Verlet at constant energy for one window: half kick, drift, new gradient, half kick.
// The state at step 0 is evaluated and written first, then the loop covers steps 1 to num_steps.
void MolecularDynamics::DoNVE_FEP(const MDArgs& args, ComputationalData& data, MDSnapshot& s,
                                  int w) const {
  const double h = 0.5 * args.dt;
  const FepDualtop& fep = args.fep_dualtop;
  RunStatus::GetTime(s.last_output_time);
  // Besides the energies for the first record, this supplies the gradients that the first half
  // kick of the loop needs.
  s.fep_energy_function(fep, data, s, w);
  Refresh(*this, s);
  if (fep.neglect_steps == 0) s.fep_energy_output_function(args, s, w);
  s.fep_output_function(args, data, s);
  ++s.step;
  while (s.step <= args.num_steps) {
    Kick(s, h);
    Drift(s, args.dt);
    // Brings the whole-system coordinates up to the drifted positions before the energies are
    // evaluated, so both coordinate sets describe the same configuration.
    MirrorPositions(fep, data, s);
    Evaluate(args, data, s, w);
    Kick(s, h);
    MirrorVelocities(fep, data, s);
    // The last step is written even when it is not a multiple of the frequency: 105 steps with a
    // frequency of 10 give records at 100 and 105. Kinetic energy and temperature are recomputed
    // only for these records.
    if (s.step % args.output_freq == 0 || s.step == args.num_steps) {
      Refresh(*this, s);
      s.fep_output_function(args, data, s);
    }
    // Has its own schedule, apart from output_freq, so an energy line may fall on a step for which
    // Refresh did not run.
    if (EnergyLineDue(args, s.step)) s.fep_energy_output_function(args, s, w);
    ++s.step;
  }
}

// The NVE scheme with a thermostat update at the start and at the end of each step, which keeps
// the step symmetric in time. The updates act on the integrated velocities only.
void MolecularDynamics::DoNVT_FEP(const MDArgs& args, ComputationalData& data, MDSnapshot& s,
                                  int w) const {
  const double h = 0.5 * args.dt;
  const FepDualtop& fep = args.fep_dualtop;
  s.fep_energy_function(fep, data, s, w);
  Refresh(*this, s);
  s.thermostat_energy = s.thermostat.CalcVirtualEnergy();
  if (fep.neglect_steps == 0) s.fep_energy_output_function(args, s, w);
  RunStatus::GetTime(s.last_output_time);
  s.fep_output_function(args, data, s);
  ++s.step;
  while (s.step <= args.num_steps) {
    // The thermostat works directly on fep_velocities, so the half kick below starts from
    // velocities it has already changed.
    s.thermostat.Integrate(args.dt, args.temp_nhc_nsteps, s.masses.data(), s.fep_velocities.data());
    Kick(s, h);
    Drift(s, args.dt);
    MirrorPositions(fep, data, s);
    Evaluate(args, data, s, w);
    Kick(s, h);
    MirrorVelocities(fep, data, s);
    s.thermostat.Integrate(args.dt, args.temp_nhc_nsteps, s.masses.data(), s.fep_velocities.data());
    if (s.step % args.output_freq == 0 || s.step == args.num_steps) {
      // Placed after the second thermostat update, so the recorded kinetic energy, temperature and
      // thermostat energy all belong to the finished step.
      Refresh(*this, s);
      s.thermostat_energy = s.thermostat.CalcVirtualEnergy();
      s.fep_output_function(args, data, s);
    }
    if (EnergyLineDue(args, s.step)) s.fep_energy_output_function(args, s, w);
    ++s.step;
  }
}

}  // namespace vexalo
