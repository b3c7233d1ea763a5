// The set-up of one run: file names, masses, coordinates, initial velocities, the two chains,
// the cell, and the energy and output functions of the model kind, which are the only places
// where the integrators meet the model.
#include <cmath>
#include <cstdio>
#include <string>

#include "model/ComputationalData.h"
#include "md/MolecularDynamics.h"
#include "nddo/NDDO.h"
#include "scf/SelfConsistentField.h"
#include "system/Constants.h"
#include "system/RunStatus.h"
#include "system/Utility.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

using MDArgs = MolecularDynamics::MDArgs;
using MDSnapshot = MolecularDynamics::MDSnapshot;

// Scales in place, so callers pass a vector they own: the energy functions scale the snapshot's
// gradients after copying them out of the engine's results, and WriteOutput scales a temporary.
// The loop index is a signed int, hence the cast of size(). An empty vector passes through
// untouched.
void ScaleGradients(std::vector<Vec3D>& g, double factor) {
  const int n = static_cast<int>(g.size());
#pragma omp parallel for schedule(static)
  for (int i = 0; i < n; ++i) {
    g[i].x *= factor;
    g[i].y *= factor;
    g[i].z *= factor;
  }
}

// Potential and gradients leave here in J/mol and J/mol/Angstrom, the units all the energy
// functions share, so that the integrators need not know the model kind.
void SCFEnergy(const MDArgs& args, ComputationalData& data, MDSnapshot& s) {
  // The engine works on the molecule held in data and not on the snapshot, so the new positions
  // must be handed over before the SCF starts. Without this the energy would belong to the
  // previous geometry.
  data.UpdateMolCoordsAngstrom(s.coords, false);
  SelfConsistentField scf;
  scf.CalcEnergy(args.scf_args, args.scf_guess, data);
  data.eri_matrix->Forget();
  // The gradient is built from the results the energy step leaves in data, so it has to follow
  // CalcEnergy for the same coordinates.
  scf.CalcGrad(args.scf_args, data);
  s.potential_energy = data.scf_results.scf_energy * Constants::HartreeToJpmol;
  // The assignment copies, so the conversion below touches the snapshot only and the gradient
  // stored in data stays in Hartree/Bohr.
  s.gradients = data.scf_results.gradient;
  // This factor converts energy and length together, since the engine differentiates per Bohr and
  // the snapshot per Angstrom.
  ScaleGradients(s.gradients, Constants::HartreepBohrToJpmolpAngstrom);
}

// The SCF of the embedded QM region, then the QM/MM total over every atom (Hartree/Bohr).
void QMMMEnergy(const MDArgs& args, ComputationalData& data, MDSnapshot& s) {
  data.UpdateMolCoordsAngstrom(s.coords, false);
  SelfConsistentField scf;
  scf.CalcEnergy(args.scf_args, args.scf_guess, data);
  data.eri_matrix->Forget();
  scf.CalcGrad(args.scf_args, data);
  // Must come after both SCF calls, because the total includes the QM region's energy and gradient
  // at the current positions. From here on the qmmm members are read, not scf_results, which cover
  // the QM region alone.
  data.CalcQMMMEnergyGrad();
  s.potential_energy = data.qmmm_energy * Constants::HartreeToJpmol;
  s.gradients = data.qmmm_grad;
  ScaleGradients(s.gradients, Constants::HartreepBohrToJpmolpAngstrom);
}

// Heat of formation (kcal/mol) and its gradient (kcal/mol/Angstrom) of the NDDO engine.
void NDDOEnergy(const MDArgs& args, ComputationalData& data, MDSnapshot& s) {
  data.UpdateMolCoordsAngstrom(s.coords, false);
  NDDO nddo;
  data.CalcNDDOEnergyGrad(nddo, args.nddo_args);
  s.potential_energy = data.nddo_results.energy * Constants::kcalpmolToJpmol;
  s.gradients = data.nddo_results.gradient;
  // The engine's gradient is already per Angstrom, so the plain energy factor is enough: 2
  // kcal/mol/Angstrom becomes about 8368 J/mol/Angstrom. The Hartree kinds need a separate
  // gradient factor.
  ScaleGradients(s.gradients, Constants::kcalpmolToJpmol);
}

// The NDDO engine in the field of the MM charges, then the NDDO/MM total over every atom.
void NDDOMMEnergy(const MDArgs& args, ComputationalData& data, MDSnapshot& s) {
  data.UpdateMolCoordsAngstrom(s.coords, false);
  NDDO nddo;
  data.CalcNDDOEnergyGrad(nddo, args.nddo_args);
  // Adds the MM side to the engine's result, hence the order: the NDDO step has to be finished for
  // these coordinates first.
  data.CalcNDDOMMEnergyGrad();
  s.potential_energy = data.nddomm_energy * Constants::kcalpmolToJpmol;
  s.gradients = data.nddomm_gradient;
  ScaleGradients(s.gradients, Constants::kcalpmolToJpmol);
}

// The tight-binding single point (Hartree, Hartree/Bohr).
void XTBEnergy(const MDArgs&, ComputationalData& data, MDSnapshot& s) {
  data.UpdateMolCoordsAngstrom(s.coords, false);
  data.CalcXTBEnergyGrad();
  s.potential_energy = data.xtb_energy * Constants::HartreeToJpmol;
  s.gradients = data.xtb_gradient;
  ScaleGradients(s.gradients, Constants::HartreepBohrToJpmolpAngstrom);
}

// The tight-binding single point in the field of the MM charges, then the xTB/MM total over
// every atom.
void XTBMMEnergy(const MDArgs&, ComputationalData& data, MDSnapshot& s) {
  data.UpdateMolCoordsAngstrom(s.coords, false);
  data.CalcXTBEnergyGrad();
  // Needs the tight-binding result of the line above for the same coordinates. Energy and gradient
  // are then both read from the xtbmm members, so that the pair stays consistent.
  data.CalcXTBMMEnergyGrad();
  s.potential_energy = data.xtbmm_energy * Constants::HartreeToJpmol;
  s.gradients = data.xtbmm_gradient;
  ScaleGradients(s.gradients, Constants::HartreepBohrToJpmolpAngstrom);
}

// Unlike the other kinds, this one passes the snapshot's coordinates straight to the force field
// and does not move the molecule in data; WriteOutput does that through move_molecule. The
// gradients are written through a raw pointer, so the vector must already hold one element per
// atom, which Initialize arranges.
void CHARMMEnergy(const MDArgs&, ComputationalData& data, MDSnapshot& s) {
  // The force field writes every gradient element itself.
  if (!s.energies_wanted) {
    // On this short path only the gradients are renewed. The potential, the virial and has_virial
    // keep what an earlier call left, so a caller that needs them for this step has to set
    // energies_wanted.
    data.charmm.CalcGrad(s.cell, s.coords.data(), s.gradients.data());
    ScaleGradients(s.gradients, Constants::kcalpmolToJpmol);
    return;
  }
  s.potential_energy =
      data.charmm.CalcEnergyGrad(s.cell, s.coords.data(), s.gradients.data()) *
      Constants::kcalpmolToJpmol;
  ScaleGradients(s.gradients, Constants::kcalpmolToJpmol);
  // The virial belongs to the evaluation just made and therefore is fetched after it. It gets the
  // same factor as the energy, so the pressure can be formed from J/mol quantities throughout.
  data.charmm.GetVirial(s.virial);
  for (double& w : s.virial) w *= Constants::kcalpmolToJpmol;
  s.has_virial = true;
}

// The placeholder kind: a constant potential and the same constant gradient on every atom.
void ExternalEnergy(const MDArgs&, ComputationalData& data, MDSnapshot& s) {
  data.UpdateMolCoordsAngstrom(s.coords, false);
  s.potential_energy = -999.0;
  const int n = s.num_atoms;
#pragma omp parallel for schedule(static)
  // Elements are assigned by index and not appended, so the vector must have been sized to
  // num_atoms beforehand.
  for (int i = 0; i < n; ++i) s.gradients[i] = Vec3D(9.0, 9.0, 9.0);
}

// What distinguishes the output records of the model kinds.
struct OutputStyle {
  // The output functions below fill this struct by position. Since the first five fields are all
  // bool, exchanging two of them would still compile and silently change the records.
  bool kcal;             // kcal/mol (else Hartree) energies and gradients
  bool components;       // the six force-field energy columns in the log
  bool force_field;      // the columns come from the force field (else they are zeros)
  bool pressure;         // a pressure file while the cell is periodic
  bool move_molecule;    // the model's molecule follows the output frames
  // The text becomes part of a printf format, to which WriteOutput appends the source position, so
  // a literal percent sign in it would have to be doubled.
  const char* npt_refusal;  // NPT refused at the first output; null: allowed
};

// Writes one record of the current step: three XYZ frames, a log row, a screen row and, where the
// style asks for it, a pressure row. The snapshot holds J/mol, Angstrom and ps, and conversion
// happens only on the way out, so the integrator's values are unchanged by an output.
void WriteOutput(const OutputStyle& style, const MDArgs& args, ComputationalData& data,
                 MDSnapshot& s) {
  const double efac = style.kcal ? Constants::JpmolTokcalpmol : Constants::JpmolToHartree;
  // In kcal style the energy factor also serves the gradients, as the length unit stays Angstrom;
  // in Hartree style the length changes to Bohr as well.
  const double gfac = style.kcal ? Constants::JpmolTokcalpmol : Constants::JpmolpAngstromToHartreepBohr;
  const char* eunit = style.kcal ? "kcal/mol" : "Hartree";
  // Comes before the first file is opened, so that a diverged step is caught before any part of
  // its record is written.
  MolecularDynamics::CheckFiniteRecord(args, s, efac, style.pressure && s.cell.isPeriodic);
  // Time is derived from the step number instead of being summed up, which avoids accumulated
  // rounding: step 500 with dt = 0.001 ps gives 0.5 ps.
  const double t = s.step * args.dt;
  const double E = s.total_energy * efac, V = s.potential_energy * efac;
  char comment[512];
  if (style.kcal)
    std::snprintf(comment, sizeof comment,
                  "i = %d, t = %.8f ps, E = %.8f kcal/mol, V = %.8f kcal/mol, coordinates in Angstrom.",
                  s.step, t, E, V);
  else
    std::snprintf(comment, sizeof comment,
                  "i = %d, t = %.8f ps, E = %.8f Hartree, coordinates in Angstrom.", s.step, t, E);
  data.mol_all.ExportPropertiesInXYZ(s.coords.data(), comment, true, s.traj_file.c_str());
  std::snprintf(comment, sizeof comment, "i = %d, t = %.8f ps, E = %.8f %s, velocities in Angstrom/ps.",
                s.step, t, E, eunit);
  data.mol_all.ExportPropertiesInXYZ(s.velocities.data(), comment, true, s.vel_file.c_str());
  // A copy is converted because the integrator still needs s.gradients in J/mol/Angstrom for the
  // next step.
  std::vector<Vec3D> g = s.gradients;
  ScaleGradients(g, gfac);
  std::snprintf(comment, sizeof comment, "i = %d, t = %.8f ps, E = %.8f %s, gradients in %s.", s.step,
                t, E, eunit, style.kcal ? "kcal/mol/Angstrom" : "Hartree/Bohr");
  data.mol_all.ExportPropertiesInXYZ(g.data(), comment, true, s.grad_file.c_str());

  RunStatus::GetTime(s.output_time);
  double cost = 0.0;
  // The cost runs from the end of the previous output to this point. It therefore covers the steps
  // in between and the three XYZ exports above, but not the log, screen and pressure writing
  // below.
  RunStatus::GetDuration(s.output_time, s.last_output_time, cost);

  // These zeros are what the NDDO kind prints, since it has the columns but no force field to fill
  // them.
  double comp[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  if (style.components && style.force_field)
    data.charmm.GetEnergyComponents(comp[0], comp[1], comp[2], comp[3], comp[4], comp[5]);

  // Append mode keeps the rows of earlier outputs. The file is opened and closed within each call,
  // so no handle is held while the integrator runs.
  FILE* log = std::fopen(s.log_file.c_str(), "a");
  if (log == nullptr)
    RunStatus::ErrorTerminate("Cannot open file \"%s\" to write MD simulation log. (in %s at line %d, %s)",
                              s.log_file.c_str(), VEXALO_WHERE);
  // Only type 2 with a periodic cell is refused. The log is closed first because the termination
  // below skips the regular close at the end of the log section.
  if (style.npt_refusal != nullptr && args.type == 2 && s.cell.isPeriodic) {
    std::fclose(log);
    std::string format = std::string(style.npt_refusal) + " (in %s at line %d, %s)";
    RunStatus::ErrorTerminate(format.c_str(), VEXALO_WHERE);
  }
  const bool constq = args.type != 0;
  // The quantity the extended system conserves: the total energy plus the thermostat's share and,
  // for type 2, the barostat's. With 1000, -200 and 50 J/mol it is 850 for type 2 and 800 for a
  // run with a thermostat alone. Its drift shows the integration error, which the total energy by
  // itself cannot show in such runs.
  double Q = s.total_energy + s.thermostat_energy;
  if (args.type == 2) Q += s.barostat_energy;
  Q *= efac;
  const double K = s.kinetic_energy * efac;
  const char* u = eunit;
  // Headers are written at step 0 only. There are four layouts, with 14, 13, 8 or 7 columns, and
  // each must match the row format chosen by the same two conditions further down. The six
  // component columns are selected by kcal, which works because every style here sets kcal and
  // components alike.
  if (s.step == 0) {
    if (style.kcal && constq) {
      std::fprintf(log, "%10s %15s %20s %20s %20s %20s %20s %20s %20s %20s %20s %20s %20s  %s\n", "#",
                   "Time", "Total", "Kinetic", "Potential", "Temp", "ConstQ", "Bond", "Angle",
                   "Dihedral", "Improper", "Coulombic", "LennardJones", "Cost");
      std::fprintf(log, "%10s %15s %20s %20s %20s %20s %20s %20s %20s %20s %20s %20s %20s  %s\n", "",
                   "ps", u, u, u, "Kelvin", u, u, u, u, u, u, u, "second");
    } else if (style.kcal) {
      std::fprintf(log, "%10s %15s %20s %20s %20s %20s %20s %20s %20s %20s %20s %20s  %s\n", "#",
                   "Time", "Total", "Kinetic", "Potential", "Temp", "Bond", "Angle", "Dihedral",
                   "Improper", "Coulombic", "LennardJones", "Cost");
      std::fprintf(log, "%10s %15s %20s %20s %20s %20s %20s %20s %20s %20s %20s %20s  %s\n", "", "ps",
                   u, u, u, "Kelvin", u, u, u, u, u, u, "second");
    } else if (constq) {
      std::fprintf(log, "%10s %15s %20s %20s %20s %20s %20s  %s\n", "#", "Time", "Total", "Kinetic",
                   "Potential", "Temp", "ConstQ", "Cost");
      std::fprintf(log, "%10s %15s %20s %20s %20s %20s %20s  %s\n", "", "ps", u, u, u, "Kelvin", u,
                   "second");
    } else {
      std::fprintf(log, "%10s %15s %20s %20s %20s %20s  %s\n", "#", "Time", "Total", "Kinetic",
                   "Potential", "Temp", "Cost");
      std::fprintf(log, "%10s %15s %20s %20s %20s %20s  %s\n", "", "ps", u, u, u, "Kelvin", "second");
    }
  }
  if (style.kcal && constq)
    std::fprintf(log,
                 "%10d %15.5f %20.8f %20.8f %20.8f %20.8f %20.8f %20.8f %20.8f %20.8f %20.8f %20.8f "
                 "%20.8f  %.3f\n",
                 s.step, t, E, K, V, s.temperature, Q, comp[0], comp[1], comp[2], comp[3], comp[4],
                 comp[5], cost);
  else if (style.kcal)
    std::fprintf(log,
                 "%10d %15.5f %20.8f %20.8f %20.8f %20.8f %20.8f %20.8f %20.8f %20.8f %20.8f %20.8f  "
                 "%.3f\n",
                 s.step, t, E, K, V, s.temperature, comp[0], comp[1], comp[2], comp[3], comp[4],
                 comp[5], cost);
  else if (constq)
    std::fprintf(log, "%10d %15.5f %20.8f %20.8f %20.8f %20.8f %20.8f  %.3f\n", s.step, t, E, K, V,
                 s.temperature, Q, cost);
  else
    std::fprintf(log, "%10d %15.5f %20.8f %20.8f %20.8f %20.8f  %.3f\n", s.step, t, E, K, V,
                 s.temperature, cost);
  CloseResultFile(log, s.log_file, "MD simulation log", VEXALO_WHERE);

  // Screen: the kcal/mol kinds print their header once, the Hartree kinds before every row.
  if (!style.kcal || s.step == 0) {
    // The screen rows leave out the force-field components in every style, so two layouts are
    // enough here, with or without ConstQ.
    const char* temp = style.kcal ? "Temperature" : "Temp";
    if (constq) {
      mprintf("%10s %15s %20s %20s %20s %20s %20s  %s\n", "#", "Time", "Total", "Kinetic", "Potential",
              temp, "ConstQ", "Cost");
      mprintf("%10s %15s %20s %20s %20s %20s %20s  %s\n", "", "ps", u, u, u, "Kelvin", u, "second");
    } else {
      mprintf("%10s %15s %20s %20s %20s %20s  %s\n", "#", "Time", "Total", "Kinetic", "Potential",
              temp, "Cost");
      mprintf("%10s %15s %20s %20s %20s %20s  %s\n", "", "ps", u, u, u, "Kelvin", "second");
    }
  }
  if (constq)
    mprintf("%10d %15.5f %20.8f %20.8f %20.8f %20.8f %20.8f  %.3f\n", s.step, t, E, K, V,
            s.temperature, Q, cost);
  else
    mprintf("%10d %15.5f %20.8f %20.8f %20.8f %20.8f  %.3f\n", s.step, t, E, K, V, s.temperature,
            cost);

  // The same condition was passed to CheckFiniteRecord above, so the volume and pressure values
  // printed here have been checked. If one of the two is changed, the other must follow.
  if (style.pressure && s.cell.isPeriodic) {
    FILE* pf = std::fopen(s.pressure_file.c_str(), "a");
    if (pf == nullptr)
      RunStatus::ErrorTerminate(
          "Cannot open file \"%s\" to write MD simulation pressure. (in %s at line %d, %s)",
          s.pressure_file.c_str(), VEXALO_WHERE);
    if (s.step == 0) {
      std::fprintf(pf, "%10s %15s %15s %15s %15s %15s %15s %15s %15s %15s\n", "#", "Time", "Volume",
                   "Pressure", "PXX", "PXY", "PXZ", "PYY", "PYZ", "PZZ");
      std::fprintf(pf, "%10s %15s %15s %15s %15s %15s %15s %15s %15s %15s\n", "", "ps", "nm^3", "MPa",
                   "MPa", "MPa", "MPa", "MPa", "MPa", "MPa");
    }
    const double f = Constants::JpmolpAngstrom3ToMPa;
    // Element 6 is printed first as the scalar pressure, then elements 0 to 5 as XX, XY, XZ, YY,
    // YZ and ZZ. The factor 0.001 turns cubic Angstrom into cubic nanometres: 27000 becomes
    // 27.000.
    std::fprintf(pf, "%10d %15.5f %15.3f %15.8f %15.8f %15.8f %15.8f %15.8f %15.8f %15.8f\n", s.step, t,
                 s.cell.GetVolume() * 0.001, s.pressure[6] * f, s.pressure[0] * f, s.pressure[1] * f,
                 s.pressure[2] * f, s.pressure[3] * f, s.pressure[4] * f, s.pressure[5] * f);
    CloseResultFile(pf, s.pressure_file, "MD simulation pressure", VEXALO_WHERE);
  }
  // Matters most for the pure force field, whose energy function leaves the molecule in data at
  // its old positions. Styles without the flag had the molecule moved by their energy function.
  if (style.move_molecule) data.UpdateMolCoordsAngstrom(s.coords, false);
  // Taken last, so that the next record's cost starts after this one's file writing.
  RunStatus::GetTime(s.last_output_time);
}

// The snapshot stores a plain function per kind, all with one signature, so each kind gets a small
// wrapper that binds its style.
void SCFOutput(const MDArgs& args, ComputationalData& data, MDSnapshot& s) {
  WriteOutput({false, false, false, false, false, nullptr}, args, data, s);
}

void CHARMMOutput(const MDArgs& args, ComputationalData& data, MDSnapshot& s) {
  WriteOutput({true, true, true, true, true, nullptr}, args, data, s);
}

// Energies are in Hartree and without component columns although a force field takes part. A
// periodic cell gives a pressure file, but only for run types other than 2, since NPT is refused
// before that section is reached.
void QMMMOutput(const MDArgs& args, ComputationalData& data, MDSnapshot& s) {
  WriteOutput({false, false, false, true, false, "Currently, QM/MM cannot be used to do NPT MD."},
              args, data, s);
}

// The NDDO kind has no force field: its six component columns are zeros.
void NDDOOutput(const MDArgs& args, ComputationalData& data, MDSnapshot& s) {
  WriteOutput({true, true, false, false, true, nullptr}, args, data, s);
}

// The six columns here are the force field's own terms; the NDDO energy appears only within the
// potential and total columns.
void NDDOMMOutput(const MDArgs& args, ComputationalData& data, MDSnapshot& s) {
  WriteOutput({true, true, true, true, true, "Currently, NDDO/MM cannot be used to do NPT MD."},
              args, data, s);
}

void XTBOutput(const MDArgs& args, ComputationalData& data, MDSnapshot& s) {
  WriteOutput({false, false, false, false, false, nullptr}, args, data, s);
}

void XTBMMOutput(const MDArgs& args, ComputationalData& data, MDSnapshot& s) {
  WriteOutput({false, false, false, true, false, "Currently, xTB/MM cannot be used to do NPT MD."},
              args, data, s);
}

// The placeholder potential goes through the usual conversion, so -999 J/mol shows up in the log
// as about -0.00038050 Hartree.
void ExternalOutput(const MDArgs& args, ComputationalData& data, MDSnapshot& s) {
  WriteOutput({false, false, false, false, false, nullptr}, args, data, s);
}

}  // namespace

// Checks what the record is about to print, with energies already in the output unit, while
// gradients are checked in the internal unit. The step number goes into each message's label.
void MolecularDynamics::CheckFiniteRecord(const MDArgs& args, const MDSnapshot& s, double energy_factor,
                                          bool pressure) {
  const std::string what = "MD step " + std::to_string(s.step);
  CheckFiniteEnergyAndGradient(what, s.potential_energy * energy_factor, s.gradients, VEXALO_WHERE);
  CheckFiniteVectors("coordinates", what, s.coords, VEXALO_WHERE);
  // Velocities run away before the potential does when a step is too long for the forces.
  CheckFiniteVectors("velocities", what, s.velocities, VEXALO_WHERE);
  CheckFiniteValue("kinetic energy", what, s.kinetic_energy * energy_factor, VEXALO_WHERE);
  CheckFiniteValue("total energy", what, s.total_energy * energy_factor, VEXALO_WHERE);
  CheckFiniteValue("temperature", what, s.temperature, VEXALO_WHERE);
  // The chain energies are tested only for the run types whose ConstQ includes them: the
  // thermostat for any type but 0, the barostat for type 2 alone.
  if (args.type != 0) CheckFiniteValue("thermostat energy", what, s.thermostat_energy * energy_factor, VEXALO_WHERE);
  if (args.type == 2) CheckFiniteValue("barostat energy", what, s.barostat_energy * energy_factor, VEXALO_WHERE);
  if (!pressure) return;
  CheckFiniteValue("cell volume", what, s.cell.GetVolume(), VEXALO_WHERE);
  for (double p : s.pressure) CheckFiniteValue("pressure", what, p * Constants::JpmolpAngstrom3ToMPa, VEXALO_WHERE);
}

// Fills the snapshot in dependency order: atom count, masses, coordinates and cell first, then the
// degrees of freedom, then velocities scaled to that count, and the chains last because they take
// it too. It has to run before any energy function, as some of them write into gradients sized
// here.
void MolecularDynamics::Initialize(const MDArgs& args, const ComputationalData& data,
                                   MDSnapshot& s) const {
  s.log_file = args.job_name + "-md-log.txt";
  s.traj_file = args.job_name + "-md-traj.xyz";
  s.vel_file = args.job_name + "-md-vel.xyz";
  s.grad_file = args.job_name + "-md-grad.xyz";
  s.h5md_file = args.job_name + "-md.h5md";
  s.pressure_file = args.job_name + "-md-pressure.txt";
  const int kind = data.model->kind;
  // Rejecting other values here lets the switch at the end treat its default branch as kind 7 and
  // nothing else.
  if (kind < 0 || kind > 7)
    RunStatus::ErrorTerminate(
        "Molecular dynamics of model kind %d is not available in this version. (in %s at line %d, %s)",
        kind, VEXALO_WHERE);
  s.num_atoms = data.mol_all.GetNumAtoms();
  s.masses.clear();
  // The kinds with a force field take the masses of its topology (the PSF file).
  const bool force_field = kind == 1 || kind == 2 || kind == 4 || kind == 6;
  if (force_field) {
    // The factor 10 makes m*v*v come out in J/mol for v in Angstrom/ps: 1 g/mol at 1 Angstrom/ps
    // is 0.001 kg/mol times (100 m/s) squared, which is 10 J/mol. Later loops index the masses by
    // num_atoms, so the topology must list the same atoms in the same order as the molecule.
    for (const MolecularMechanicsTopology::Atom& atom : data.charmm_topology.GetAtoms())
      s.masses.push_back(atom.mass * 10.0);
  } else {
    for (const PeriodicTable::ElementInformation& e : data.mol_all.GetElementInformation())
      s.masses.push_back(e.weight * 10.0);
  }
  s.coords = data.mol_all.GetCRTcoordsAngstrom();
  s.gradients.assign(s.num_atoms, Vec3D());
  // Starts from a default cell, so that a box from an earlier use of the snapshot cannot survive.
  // Periodicity must be settled here, before the degrees of freedom are counted.
  s.cell = Cell();
  if (force_field) s.cell = data.charmm.GetCell();
  if (!args.vel_fn.empty()) {
    // Velocities use the XYZ layout with numbers in Angstrom/ps where coordinates would stand, so
    // the coordinate reader and getter serve for them.
    Molecule velocities;
    velocities.SetFilename(args.vel_fn);  // the name the messages of its atom lines give
    velocities.LoadFromXYZFile(args.vel_fn);
    if (velocities.GetNumAtoms() != s.num_atoms)
      RunStatus::ErrorTerminate(
          "The number of velocities (%d) from \"%s\" is inconsistent with the number of simulated "
          "atoms (%d). (in %s at line %d, %s)",
          velocities.GetNumAtoms(), args.vel_fn.c_str(), s.num_atoms, VEXALO_WHERE);
    s.velocities = velocities.GetCRTcoordsAngstrom();
    // Velocities from a file are used as they are and not rescaled to args.temp. They are passed
    // along so that the count can test whether drift and rotation are really absent from them.
    s.num_dof = CountDegreesOfFreedom(s.num_atoms, s.masses.data(), s.coords.data(),
                                      s.velocities.data(), s.cell.isPeriodic);
  } else {
    s.num_dof = CountDegreesOfFreedom(s.num_atoms, s.masses.data(), s.coords.data(), nullptr,
                                      s.cell.isPeriodic);
    // Sized before the call because GenerateVelocities writes through a pointer.
    s.velocities.assign(s.num_atoms, Vec3D());
    GenerateVelocities(args.temp, s.num_atoms, s.masses.data(), s.coords.data(), s.velocities.data(),
                       s.num_dof);
  }
  s.thermostat = NoseHooverChain(3, args.temp_nhc_length, s.num_atoms, args.temp, args.temp_nhc_tau,
                                 s.num_dof, nullptr, nullptr, s.num_dof);
  s.barostat_thermostat =
      NoseHooverChain(1, args.press_nhc_length, 1, args.temp, args.press_nhc_tau, 9, nullptr, nullptr);
  // Step 0 is also what makes WriteOutput print the column headers.
  s.step = 0;
  s.total_energy = 0.0;
  // Energy and output function are set together, so that the units and columns of a record fit the
  // model. A new kind needs a case here, a wider range check above and, if it has a force field, a
  // place in the force_field condition.
  switch (kind) {
    case 0:
      s.energy_function = SCFEnergy;
      s.output_function = SCFOutput;
      break;
    case 1:
      s.energy_function = CHARMMEnergy;
      s.output_function = CHARMMOutput;
      break;
    case 2:
      s.energy_function = QMMMEnergy;
      s.output_function = QMMMOutput;
      break;
    case 3:
      s.energy_function = NDDOEnergy;
      s.output_function = NDDOOutput;
      break;
    case 4:
      s.energy_function = NDDOMMEnergy;
      s.output_function = NDDOMMOutput;
      break;
    case 5:
      s.energy_function = XTBEnergy;
      s.output_function = XTBOutput;
      break;
    case 6:
      s.energy_function = XTBMMEnergy;
      s.output_function = XTBMMOutput;
      break;
    default:
      s.energy_function = ExternalEnergy;
      s.output_function = ExternalOutput;
      break;
  }
}

}  // namespace vexalo
