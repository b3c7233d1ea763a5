// Free-energy perturbation: the lambda vector of a window, the set-up of each window (file
// names, masses and velocities of the first window, the thermostat chain) and the four
// per-window functions of the CHARMM model: energy and gradient of the window, block-coupled
// energy of a neighbouring window, output frames with the log row, and the energy-file line.
#include <cstdio>
#include <string>

#include "model/ComputationalData.h"
#include "md/MolecularDynamics.h"
#include "system/Constants.h"
#include "system/RunStatus.h"
#include "system/Utility.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

using MDArgs = MolecularDynamics::MDArgs;
using MDSnapshot = MolecularDynamics::MDSnapshot;

// Each iteration touches one element of its own, so the parallel loop needs no locking, and an
// empty vector passes through unchanged. CHARMMWindowEnergy scales the run's gradients in place
// with it, CHARMMFepOutput a copy.
void ScaleVectors(std::vector<Vec3D>& g, double factor) {
  const int n = static_cast<int>(g.size());
#pragma omp parallel for schedule(static)
  for (int i = 0; i < n; ++i) {
    g[i].x *= factor;
    g[i].y *= factor;
    g[i].z *= factor;
  }
}

// Leaves the potential energy, gradients and block energy of window k in J/mol, converted from the
// kcal/mol of the force field. The lambda vector is rebuilt from k on each call, so no stored
// lambdas have to be kept in step with the window.
void CHARMMWindowEnergy(const FepDualtop& fep, ComputationalData& data, MDSnapshot& s, int k) {
  const std::vector<double> lambdas = MolecularDynamics::FepLambdas(fep, k);
  double block = 0.0;
  const double E =
      data.charmm.CalcEnergyGrad_Lambda(s.coords.data(), s.gradients.data(), lambdas, fep, block);
  s.potential_energy = E * Constants::kcalpmolToJpmol;
  ScaleVectors(s.gradients, Constants::kcalpmolToJpmol);
  if (fep.singletopology) {
    // Each block-2 atom rides on its block-1 partner: the force on it acts on the partner.
    for (size_t i = 0; i < fep.block1.size(); ++i) {
      // The block lists count atoms from 1, hence the - 1. With block1[i] = 5 and block2[i] = 12,
      // the gradient at index 11 is added to the one at index 4 and then cleared, so that it is
      // not counted twice.
      Vec3D& a = s.gradients[fep.block1[i] - 1];
      Vec3D& b = s.gradients[fep.block2[i] - 1];
      a.x += b.x;
      a.y += b.y;
      a.z += b.z;
      b = Vec3D();
    }
    // fep_atom_indices is zero-based, unlike the block lists. The copy has to follow the folding
    // above, or the integrated atoms would miss the forces of their partners. fep_gradients must
    // already be long enough; Initialize_FEP sizes it to num_atoms.
    for (size_t j = 0; j < data.fep_atom_indices.size(); ++j)
      s.fep_gradients[j] = s.gradients[data.fep_atom_indices[j]];
  } else {
    s.fep_gradients = s.gradients;
  }
  s.block_energy = block * Constants::kcalpmolToJpmol;
}

// Applies the lambdas of window k to the coordinates of the window being simulated and stores the
// result apart, so the potential energy and gradients that drive the dynamics stay as they were. k
// must be an existing window, because FepLambdas indexes the lambda lists without a check.
void CHARMMNeighbourEnergy(const FepDualtop& fep, ComputationalData& data, MDSnapshot& s, int k) {
  s.neighbour_block_energy =
      data.charmm.CalcEnergy_Lambda(s.coords.data(), MolecularDynamics::FepLambdas(fep, k), fep) *
      Constants::kcalpmolToJpmol;
}

void CHARMMFepOutput(const MDArgs& args, ComputationalData& data, MDSnapshot& s) {
  MolecularDynamics::CheckFiniteRecord(args, s, Constants::JpmolTokcalpmol, false);
  const double t = s.step * args.dt;
  const double E = s.total_energy * Constants::JpmolTokcalpmol;
  char comment[512];
  std::snprintf(comment, sizeof comment,
                "i = %d, t = %.8f ps, E = %.8f kcal/mol, coordinates in Angstrom.", s.step, t, E);
  data.mol_all.ExportPropertiesInXYZ(s.coords.data(), comment, true, s.traj_file.c_str());
  std::snprintf(comment, sizeof comment,
                "i = %d, t = %.8f ps, E = %.8f kcal/mol, velocities in Angstrom/ps.", s.step, t, E);
  data.mol_all.ExportPropertiesInXYZ(s.velocities.data(), comment, true, s.vel_file.c_str());
  // Scaling a copy keeps s.gradients in J/mol, the unit the next half kick needs.
  std::vector<Vec3D> g = s.gradients;
  ScaleVectors(g, Constants::JpmolTokcalpmol);
  std::snprintf(comment, sizeof comment,
                "i = %d, t = %.8f ps, E = %.8f kcal/mol, gradients in kcal/mol/Angstrom.", s.step,
                t, E);
  data.mol_all.ExportPropertiesInXYZ(g.data(), comment, true, s.grad_file.c_str());

  RunStatus::GetTime(s.output_time);
  double cost = 0.0;
  // The cost runs from last_output_time, which is reset at the end of this function. It therefore
  // covers the steps between two outputs and leaves out the time spent writing the previous one.
  RunStatus::GetDuration(s.output_time, s.last_output_time, cost);
  FILE* log = std::fopen(s.log_file.c_str(), "a");
  if (log == nullptr)
    RunStatus::ErrorTerminate(
        "Cannot open file \"%s\" to write FEP MD simulation log. (in %s at line %d, %s)",
        s.log_file.c_str(), VEXALO_WHERE);
  const double K = s.kinetic_energy * Constants::JpmolTokcalpmol;
  const double V = s.potential_energy * Constants::JpmolTokcalpmol;
  // MDArgs::Set maps "fep-nve" to type 0 and "fep-nvt" to type 1; another type gets no row here.
  if (args.type == 0) {
    // The step count restarts at 0 in each window and the log name carries the window number, so
    // each window's log gets its own header.
    if (s.step == 0) {
      std::fprintf(log, "%10s %15s %20s %20s %20s %20s  %s\n", "#", "Time", "Total", "Kinetic",
                   "Potential", "Temp", "Cost");
      std::fprintf(log, "%10s %15s %20s %20s %20s %20s  %s\n", "", "ps", "kcal/mol", "kcal/mol",
                   "kcal/mol", "Kelvin", "second");
      mprintf("%10s %15s %20s %20s %20s %20s  %s\n", "#", "Time", "Total", "Kinetic", "Potential",
              "Temperature", "Cost");
      mprintf("%10s %15s %20s %20s %20s %20s  %s\n", "", "ps", "kcal/mol", "kcal/mol", "kcal/mol",
              "Kelvin", "second");
    }
    std::fprintf(log, "%10d %15.5f %20.8f %20.8f %20.8f %20.8f  %.3f\n", s.step, t, E, K, V,
                 s.temperature, cost);
    mprintf("%10d %15.5f %20.8f %20.8f %20.8f %20.8f %.3f\n", s.step, t, E, K, V, s.temperature,
            cost);
  } else if (args.type == 1) {
    if (s.step == 0) {
      std::fprintf(log, "%10s %15s %20s %20s %20s %20s %20s  %s\n", "#", "Time", "Total",
                   "Kinetic", "Potential", "Temp", "ConstQ", "Cost");
      std::fprintf(log, "%10s %15s %20s %20s %20s %20s %20s  %s\n", "", "ps", "kcal/mol",
                   "kcal/mol", "kcal/mol", "Kelvin", "kcal/mol", "second");
      mprintf("%10s %15s %20s %20s %20s %20s %20s  %s\n", "#", "Time", "Total", "Kinetic",
              "Potential", "Temperature", "ConstQ", "Cost");
      mprintf("%10s %15s %20s %20s %20s %20s %20s  %s\n", "", "ps", "kcal/mol", "kcal/mol",
              "kcal/mol", "Kelvin", "kcal/mol", "second");
    }
    // Particle energy plus thermostat energy is the quantity Nose-Hoover dynamics conserves, so a
    // drift in this column points to integration error, while the total energy alone may
    // fluctuate.
    const double Q = (s.total_energy + s.thermostat_energy) * Constants::JpmolTokcalpmol;
    std::fprintf(log, "%10d %15.5f %20.8f %20.8f %20.8f %20.8f %20.8f  %.3f\n", s.step, t, E, K,
                 V, s.temperature, Q, cost);
    mprintf("%10d %15.5f %20.8f %20.8f %20.8f %20.8f %20.8f  %.3f\n", s.step, t, E, K, V,
            s.temperature, Q, cost);
  }
  CloseResultFile(log, s.log_file, "FEP MD simulation log", VEXALO_WHERE);
  data.UpdateMolCoordsAngstrom(s.coords, false);
  RunStatus::GetTime(s.last_output_time);
}

// Appends to the energy table of window w, and does nothing during the neglected steps. The
// backward, current and forward energies of this step must have been recorded before the call.
void CHARMMFepEnergyOutput(const MDArgs& args, MDSnapshot& s, int w) {
  const int n = args.fep_dualtop.neglect_steps, step = s.step;
  if (step < n) return;
  FILE* f = std::fopen(s.fep_energy_file.c_str(), "a");
  if (f == nullptr)
    RunStatus::ErrorTerminate(
        "Cannot open file \"%s\" to write FEP window energies. (in %s at line %d, %s)",
        s.fep_energy_file.c_str(), VEXALO_WHERE);
  const double c = Constants::JpmolTokcalpmol;
  // The step equal to neglect_steps writes the header and no row. With neglect_steps = 0 the
  // header falls on step 0, the starting configuration, which has no energies, and rows begin at
  // step 1.
  if (step == n) {
    if (w > 0)
      std::fprintf(f, "%10s %15s %20s %20s %20s %20s %20s\n", "#", "Time", "E(l - 1)", "E(l)",
                   "d(E(l) - E(l - 1))", "E(l + 1)", "d(E(l + 1) - E(l))");
    else
      std::fprintf(f, "%10s %15s %20s %20s %20s %20s\n", "#", "Time", "E(l - 1)", "E(l)",
                   "E(l + 1)", "d(E(l + 1) - E(l))");
  } else {
    const double b = s.energies_backward[w][step] * c, e = s.energies_current[w][step] * c,
                 fw = s.energies_forward[w][step] * c;
    // Window 0 has no lower neighbour, so the difference to it is dropped: six columns instead of
    // seven, in line with the header chosen above.
    if (w > 0)
      std::fprintf(f, "%10d %15.5f %20.8f %20.8f %20.8f %20.8f %20.8f\n", step, step * args.dt, b,
                   e, e - b, fw, fw - e);
    else
      std::fprintf(f, "%10d %15.5f %20.8f %20.8f %20.8f %20.8f\n", step, step * args.dt, b, e, fw,
                   fw - e);
  }
  CloseResultFile(f, s.fep_energy_file, "FEP window energies", VEXALO_WHERE);
}

}  // namespace

// Returns the general lambda first, then the Coulomb lambdas of blocks 1 and 2, then their
// Lennard-Jones lambdas. k counts windows from 0, and N must be at least 2 or the even spacing
// divides by zero; CheckFepWindows enforces that.
std::vector<double> MolecularDynamics::FepLambdas(const FepDualtop& fep, int k) {
  const double N = fep.num_lambda_windows;
  // Even spacing is the default for all five values: with N = 11, window 3 gets 0.3 and window 10
  // gets 1.
  const double x = k / (N - 1.0);
  double c1 = x, c2 = x, lj1 = x, lj2 = x;
  // Explicit Coulomb lists win over the two-stage schedule. Testing one list is enough, because
  // CheckFepWindows requires both to have at least N entries once the first is given.
  if (!fep.col_lambda_go.empty()) {
    c1 = fep.col_lambda_go[k];
    c2 = fep.col_lambda_in[k];
  } else if (fep.col_coupledstartwindow != 0) {
    // Two stages, block 1 first and then block 2. With N = 11 and a = 6, windows 0 to 5 take c1
    // through 0, 0.2, ... 1 with c2 at 0; windows 6 to 10 hold c1 at 1 and take c2 through 0.2,
    // 0.4, ... 1.
    const int a = fep.col_coupledstartwindow;
    if (k < a) {
      c1 = k / (a - 1.0);
      c2 = 0.0;
    } else {
      c1 = 1.0;
      c2 = (k - a + 1.0) / (N - a);
    }
  }
  // The Lennard-Jones lambdas are independent of the Coulomb choice and keep the even spacing
  // unless lists are given.
  if (!fep.lj_lambda_go.empty()) {
    lj1 = fep.lj_lambda_go[k];
    lj2 = fep.lj_lambda_in[k];
  }
  return {x, c1, c2, lj1, lj2};
}

// Prepares s for one window, counted from 0. Masses, velocities and degrees of freedom are set up
// for the starting window and carried over in s to later ones, so the same snapshot must be passed
// along; fep_coords must be filled before the starting window, as it is read here.
void MolecularDynamics::Initialize_FEP(const MDArgs& args, const ComputationalData& data,
                                       MDSnapshot& s, int window) const {
  const FepDualtop& fep = args.fep_dualtop;
  const std::string prefix = args.job_name + "_" + std::to_string(window);
  s.log_file = prefix + "-md-log.txt";
  s.traj_file = prefix + "-md-traj.xyz";
  s.vel_file = prefix + "-md-vel.xyz";
  s.grad_file = prefix + "-md-grad.xyz";
  s.fep_energy_file = prefix + "-md-fepE.log";
  s.fepout_file = args.job_name + "-fepout.txt";
  s.num_atoms = data.mol_fep.GetNumAtoms();
  s.num_system_atoms = data.mol_all.GetNumAtoms();
  const bool single = fep.singletopology;
  const std::vector<int>& index = data.fep_atom_indices;
  const bool periodic = data.charmm.GetPBC() != nullptr;
  // start_window counts from 1 while window counts from 0: start_window = 1 matches window 0.
  if (window + 1 == fep.start_window) {
    const auto& atoms = data.charmm_topology.GetAtoms();
    s.masses.clear();
    // The factor 10 makes m v^2 come out in J/mol for masses in g/mol and velocities in
    // Angstrom/ps: 1 g/mol (Angstrom/ps)^2 is 10 J/mol. With single topology, index[j] maps
    // integrated atom j to its place in the whole system.
    for (int j = 0; j < s.num_atoms; ++j) s.masses.push_back(10.0 * atoms[single ? index[j] : j].mass);
    if (!args.vel_fn.empty()) {
      Molecule velocities;
      velocities.SetFilename(args.vel_fn);  // the name the messages of its atom lines give
      velocities.LoadFromXYZFile(args.vel_fn);
      // The file must cover the whole system, not just the integrated atoms, since it is indexed
      // by system atom below.
      if (velocities.GetNumAtoms() != s.num_system_atoms)
        RunStatus::ErrorTerminate(
            "The number of velocities (%d) from \"%s\" is inconsistent with the number of "
            "simulated atoms (%d). (in %s at line %d, %s)",
            velocities.GetNumAtoms(), args.vel_fn.c_str(), s.num_system_atoms, VEXALO_WHERE);
      s.velocities = velocities.GetCRTcoordsAngstrom();
      s.fep_velocities.assign(s.num_atoms, Vec3D());
      for (int j = 0; j < s.num_atoms; ++j) s.fep_velocities[j] = s.velocities[single ? index[j] : j];
      s.num_dof = CountDegreesOfFreedom(s.num_atoms, s.masses.data(), s.fep_coords.data(),
                                        s.fep_velocities.data(), periodic);
    } else {
      // The count comes before the velocities here, because GenerateVelocities takes num_dof as an
      // input.
      s.num_dof = CountDegreesOfFreedom(s.num_atoms, s.masses.data(), s.fep_coords.data(), nullptr,
                                        periodic);
      s.fep_velocities.assign(s.num_atoms, Vec3D());
      GenerateVelocities(args.temp, s.num_atoms, s.masses.data(), s.fep_coords.data(),
                         s.fep_velocities.data(), s.num_dof);
      // System atoms that are not integrated keep zero velocity; the others receive the generated
      // values.
      s.velocities.assign(s.num_system_atoms, Vec3D());
      for (int j = 0; j < s.num_atoms; ++j) s.velocities[single ? index[j] : j] = s.fep_velocities[j];
    }
  }
  s.fep_gradients.assign(s.num_atoms, Vec3D());
  s.gradients.assign(s.num_system_atoms, Vec3D());
  // A new chain for each window, so no thermostat state crosses from one lambda to the next. It
  // relies on num_dof, which a later window inherits from the starting one.
  s.thermostat = NoseHooverChain(3, args.temp_nhc_length, s.num_atoms, args.temp, args.temp_nhc_tau,
                                 s.num_dof, nullptr, nullptr, s.num_dof);
  s.step = 0;
  // The window functions are bound for this model kind alone; for another kind the pointers keep
  // their earlier values.
  if (data.model->kind == 1) {
    s.fep_energy_function = CHARMMWindowEnergy;
    s.fep_neighbour_energy_function = CHARMMNeighbourEnergy;
    s.fep_output_function = CHARMMFepOutput;
    s.fep_energy_output_function = CHARMMFepEnergyOutput;
  }
}

}  // namespace vexalo
