// The optimiser library's host routines: the library asks here for its settings and for the
// energy and gradient of the step's model at each geometry, and hands back structures,
// convergence tables and band reports. Coordinates cross the interface in Angstrom, atom by
// atom (x, y, z); energies in the model's unit and gradients in that unit per Angstrom.
#include "md/RiVevuWrapper.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/ComputationalData.h"
#include "nddo/NDDO.h"
#include "optimiser/ri_vevu.h"
#include "scf/SelfConsistentField.h"
#include "system/Constants.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

RiVevuWrapper::Context RiVevuWrapper::rv_args;

namespace {

// Threshold factors of the kcal/mol kinds; heuristics that keep their runs from going to the
// cycle limit, not unit conversions.
constexpr double kGradientToleranceFactor = 125.0;
constexpr double kEnergyToleranceFactor = 625.0;

int NumberOfConstraints(const GeometryOptimization::GeoOptArgs& args) {
  return static_cast<int>(args.fix_bond.size() / 2 + args.fix_angle.size() / 3 +
                          args.fix_torsion.size() / 4);
}

std::vector<Vec3D> ToVectors(const double* flat, int num_atoms) {
  std::vector<Vec3D> v(num_atoms);
  for (int a = 0; a < num_atoms; ++a) v[a] = Vec3D(flat[3 * a], flat[3 * a + 1], flat[3 * a + 2]);
  return v;
}

// The scaled gradient into the library's array; the atoms are split into contiguous blocks,
// one per thread, the first (N mod T) threads taking one atom more.
void CopyGradient(const std::vector<Vec3D>& g, double factor, double* out, bool parallel) {
  const int n = static_cast<int>(g.size());
#pragma omp parallel if (parallel)
  {
    const int threads = omp_get_num_threads();
    const int rank = omp_get_thread_num();
    const int base = n / threads, extra = n % threads;
    const int first = rank * base + std::min(rank, extra);
    const int count = base + (rank < extra ? 1 : 0);
    for (int a = first; a < first + count; ++a) {
      out[3 * a] = g[a].x * factor;
      out[3 * a + 1] = g[a].y * factor;
      out[3 * a + 2] = g[a].z * factor;
    }
  }
}

void WriteFrame(const char* path, bool append, const double* coords, const char* comment) {
  const ComputationalData& data = *RiVevuWrapper::rv_args.data;
  const std::vector<Vec3D> xyz = ToVectors(coords, data.mol_all.GetNumAtoms());
  data.mol_all.ExportPropertiesInXYZ(xyz.data(), comment, append, path);
}

}  // namespace

double RiVevuWrapper::GradientFactor(int kind) {
  return IsKcalKind(kind) ? 1.0 : Constants::AngstromToBohr;
}

void RiVevuWrapper::CallRiVevu() {
  const int32_t n = rv_args.data->mol_all.GetNumAtoms();
  const int32_t nvar = 3 * n;
  const int32_t natom_spec = 3 * n + 5 * NumberOfConstraints(*rv_args.args);
  const int32_t master = 1;
  rv_args.climbing_evaluated = false;
  ri_vevu(&nvar, &nvar, &natom_spec, &master);
}

}  // namespace vexalo

using vexalo::RiVevuWrapper;

extern "C" {

void rv_get_params(const int32_t* nvarin, const int32_t*, const int32_t*, double* coords,
                   double* coords2, int32_t* atom_spec, int32_t* error_flag, double* tolerance,
                   int32_t* printl, int32_t* maxcycle, int32_t* maxeval, int32_t* atoms_flag,
                   int32_t* icoord, int32_t* iopt, int32_t* iline, double* maxstep,
                   double* scalestep, int32_t*, int32_t* nimage, double* neb_spring, int32_t*,
                   int32_t*, int32_t* nz, int32_t* ncons, int32_t* nconn, int32_t* update,
                   int32_t*, double*, double*, int32_t*, int32_t*, int32_t* relative_flag,
                   int32_t*, double*, int32_t* nframe, int32_t* nmass, int32_t* nweight, double*,
                   double*, double*, double*, int32_t*, int32_t*, int32_t*, double*, double*,
                   double*, double*, double*, double*, int32_t*, double* etolerance, double*,
                   int32_t* massweight_flag, double*, int32_t*, int32_t*, double*, int32_t*,
                   double*, double*, double*, double*, int32_t*, int32_t*, int32_t*, int32_t*,
                   double*, double*, double*, int32_t*, int32_t* ntasks, int32_t* taskfarm_size,
                   int32_t* n_po_scaling, double*, double*, int32_t*, int32_t* coupling_request,
                   int32_t*, int32_t*, int32_t*, int32_t* correction_flag) {
  using namespace vexalo;
  const ComputationalData& data = *RiVevuWrapper::rv_args.data;
  const GeometryOptimization::GeoOptArgs& args = *RiVevuWrapper::rv_args.args;
  const int n = *nvarin / 3;
  const std::vector<Vec3D>& xyz = data.mol_all.GetCRTcoordsAngstrom();
  for (int a = 0; a < n; ++a) {
    coords[3 * a] = xyz[a].x;
    coords[3 * a + 1] = xyz[a].y;
    coords[3 * a + 2] = xyz[a].z;
    coords2[3 * a] = RiVevuWrapper::rv_args.coords2[a].x;
    coords2[3 * a + 1] = RiVevuWrapper::rv_args.coords2[a].y;
    coords2[3 * a + 2] = RiVevuWrapper::rv_args.coords2[a].z;
  }
  if (*nvarin >= 3)
    for (int a = 0; a < n; ++a) atom_spec[a] = args.type == 2 ? 1 : 0;
  for (int a : args.fix_atoms) atom_spec[a] = -1;
  // Atoms of a fixed bond, angle or torsion become members of residue 1, frozen or not.
  std::vector<int> constrained(args.fix_bond);
  constrained.insert(constrained.end(), args.fix_angle.begin(), args.fix_angle.end());
  constrained.insert(constrained.end(), args.fix_torsion.begin(), args.fix_torsion.end());
  std::sort(constrained.begin(), constrained.end());
  constrained.erase(std::unique(constrained.begin(), constrained.end()), constrained.end());
  for (int a : constrained) atom_spec[a] = 1;
  *nz = n;
  if (*nvarin >= 3) {
    const std::vector<int>& charges = data.mol_all.GetCharges();
    for (int a = 0; a < n; ++a) atom_spec[n + a] = charges[a];
  }
  int pos = 2 * n;
  auto records = [&](const std::vector<int>& list, int width, int code) {
    for (size_t k = 0; k + width <= list.size(); k += width) {
      atom_spec[pos] = code;
      for (int j = 0; j < 4; ++j) atom_spec[pos + 1 + j] = j < width ? list[k + j] + 1 : 0;
      pos += 5;
    }
  };
  records(args.fix_bond, 2, 1);
  records(args.fix_angle, 3, 2);
  records(args.fix_torsion, 4, 3);
  *ncons = NumberOfConstraints(args);
  *nconn = 0;
  *tolerance = args.grad_cov;
  *etolerance = args.energy_cov;
  if (RiVevuWrapper::IsKcalKind(data.model->kind)) {
    *tolerance *= kGradientToleranceFactor;
    *etolerance *= kEnergyToleranceFactor;
  }
  *error_flag = 0;
  *printl = 0;
  *maxcycle = args.max_step;
  *maxeval = -1;
  *atoms_flag = 1;
  *iline = 0;
  *maxstep = args.max_dr;
  *scalestep = 1.0;
  *nimage = args.num_images;
  *neb_spring = args.neb_k;
  *update = 3;
  *relative_flag = 0;
  *nframe = 1;
  *nmass = 0;
  *nweight = 0;
  *massweight_flag = 0;
  *ntasks = 1;
  *taskfarm_size = 1;
  *n_po_scaling = 0;
  *coupling_request = 1;
  *correction_flag = 0;
  switch (args.type) {
    case 0: *icoord = *ncons > 0 ? 1 : 0; break;
    case 1: *icoord = 100; break;
    case 2: *icoord = 222; break;
    default:
      RunStatus::ErrorTerminate("Unknown optimization type: %d. (in %s at line %d, %s)", args.type,
                                VEXALO_WHERE);
  }
  *iopt = 3;
}

void rv_get_gradient(const int32_t* nvar, const double* coords, double* energy, double* gradient,
                     const int32_t* iimage, const int32_t*, int32_t* status) {
  using namespace vexalo;
  ComputationalData& data = *RiVevuWrapper::rv_args.data;
  const GeometryOptimization::GeoOptArgs& args = *RiVevuWrapper::rv_args.args;
  if (args.type == 1 && *iimage == args.num_images) RiVevuWrapper::rv_args.climbing_evaluated = true;
  const int n = *nvar / 3;
  const std::vector<Vec3D> xyz = ToVectors(coords, n);
  const int kind = data.model->kind;
  const double factor = RiVevuWrapper::GradientFactor(kind);
  switch (kind) {
    case 0: {
      data.UpdateMolCoordsAngstrom(xyz, false);
      SelfConsistentField scf;
      scf.CalcEnergy(args.scf_args, args.scf_guess, data);
      data.eri_matrix->Reset();
      scf.CalcGrad(args.scf_args, data);
      *energy = data.scf_results.scf_energy;
      CopyGradient(data.scf_results.gradient, factor, gradient, true);
      break;
    }
    case 2: {
      // The SCF of the embedded QM region at the new geometry, then the QM/MM total, whose
      // gradient covers every atom of the system (Hartree/Bohr).
      data.UpdateMolCoordsAngstrom(xyz, false);
      SelfConsistentField scf;
      scf.CalcEnergy(args.scf_args, args.scf_guess, data);
      data.eri_matrix->Reset();
      scf.CalcGrad(args.scf_args, data);
      data.CalcQMMMEnergyGrad();
      *energy = data.qmmm_energy;
      CopyGradient(data.qmmm_grad, factor, gradient, true);
      break;
    }
    case 1: {
      // The force field is evaluated at the given coordinates; the molecule stays where it was.
      std::vector<Vec3D> g(n, Vec3D(0.0, 0.0, 0.0));
      *energy = data.charmm.CalcEnergyGrad(xyz.data(), g.data());
      CopyGradient(g, factor, gradient, false);
      break;
    }
    case 3: {
      // The NDDO engine stores its heat of formation in kcal/mol and its gradient in
      // kcal/mol/Angstrom, the units the library gets.
      data.UpdateMolCoordsAngstrom(xyz, false);
      NDDO nddo;
      data.CalcNDDOEnergyGrad(nddo, args.nddo_args);
      *energy = data.nddo_results.energy;
      CopyGradient(data.nddo_results.gradient, factor, gradient, true);
      break;
    }
    case 4: {
      // The NDDO engine in the field of the MM charges, then the NDDO/MM total over every atom
      // (kcal/mol, kcal/mol/Angstrom).
      data.UpdateMolCoordsAngstrom(xyz, false);
      NDDO nddo;
      data.CalcNDDOEnergyGrad(nddo, args.nddo_args);
      data.CalcNDDOMMEnergyGrad();
      *energy = data.nddomm_energy;
      CopyGradient(data.nddomm_gradient, factor, gradient, true);
      break;
    }
    case 5:
    case 6: {
      // The tight-binding single point (for xTB/CHARMM in the field of the MM charges, then the
      // total over every atom); Hartree and Hartree/Bohr.
      data.UpdateMolCoordsAngstrom(xyz, false);
      data.CalcXTBEnergyGrad();
      if (kind == 6) data.CalcXTBMMEnergyGrad();
      *energy = kind == 6 ? data.xtbmm_energy : data.xtb_energy;
      CopyGradient(kind == 6 ? data.xtbmm_gradient : data.xtb_gradient, factor, gradient, true);
      break;
    }
    default:
      RunStatus::ErrorTerminate("Geometry optimization cannot use method %d. (in %s at line %d, %s)",
                                kind, VEXALO_WHERE);
  }
  // A gradient that is not a finite number is no result: the library stops with its failed
  // evaluation before it writes the structure (it tests the energy itself).
  for (int i = 0; i < *nvar; ++i)
    if (!std::isfinite(gradient[i])) *status = 1;
}

void rv_put_coords(const int32_t*, const int32_t* mode, const double* energy, const double* coords,
                   const int32_t*) {
  using namespace vexalo;
  const GeometryOptimization::GeoOptArgs& args = *RiVevuWrapper::rv_args.args;
  if (args.type == 1) return;
  if (args.type != 0 && args.type != 2)
    RunStatus::ErrorTerminate("Unknown optimization type: %d. (in %s at line %d, %s)", args.type,
                              VEXALO_WHERE);
  char comment[128];
  std::snprintf(comment, sizeof comment, "E = %.8f %s; coordinates in Angstrom.", *energy,
                RiVevuWrapper::UnitWord(RiVevuWrapper::rv_args.data->model->kind));
  WriteFrame(args.traj_file.c_str(), true, coords, comment);
  // A dimer search hands over every endpoint it evaluates (mode 1) and its transition mode as
  // a displaced geometry (mode 2); only the transition state itself (mode 3) is the latest
  // structure of the search.
  if (args.type == 0 || *mode == 3) WriteFrame(args.opt_file.c_str(), false, coords, comment);
}

void rv_put_conv(const int32_t* cycle, const double* energy, const double* delta_energy,
                 const double* energy_target, const double* max_step,
                 const double* max_step_target, const double* rms_step,
                 const double* rms_step_target, const double* max_gradient,
                 const double* max_gradient_target, const double* rms_gradient,
                 const double* rms_gradient_target, const int32_t* converged) {
  using namespace vexalo;
  const char* unit = RiVevuWrapper::UnitWord(RiVevuWrapper::rv_args.data->model->kind);
  auto yes = [](double value, double target) { return value < target ? "Yes" : "No"; };
  mprintf("Geometry optimization step %d:\n", *cycle);
  mprintf(" Current energy:   %.8f %s\n", *energy, unit);
  mprintf(" Delta Energy:     %10.5E; Target: %10.5E; Converged? %s\n", *delta_energy,
          *energy_target, yes(*delta_energy, *energy_target));
  mprintf(" Max displacement: %10.5E; Target: %10.5E; Converged? %s\n", *max_step,
          *max_step_target, yes(*max_step, *max_step_target));
  mprintf(" RMS displacement: %10.5E; Target: %10.5E; Converged? %s\n", *rms_step,
          *rms_step_target, yes(*rms_step, *rms_step_target));
  mprintf(" Max gradient:     %10.5E; Target: %10.5E; Converged? %s\n", *max_gradient,
          *max_gradient_target, yes(*max_gradient, *max_gradient_target));
  mprintf(" RMS gradient:     %10.5E; Target: %10.5E; Converged? %s\n", *rms_gradient,
          *rms_gradient_target, yes(*rms_gradient, *rms_gradient_target));
  mprintf("Stationary point has %sreached.\n", *converged != 0 ? "" : "NOT ");
  mprintf("\n");
}

void rv_put_neb(const double* energies, const double* coords, const double* dist,
                const double* gtang, const double* gperp) {
  using namespace vexalo;
  const GeometryOptimization::GeoOptArgs& args = *RiVevuWrapper::rv_args.args;
  const int n = RiVevuWrapper::rv_args.data->mol_all.GetNumAtoms();
  const char* unit = RiVevuWrapper::UnitWord(RiVevuWrapper::rv_args.data->model->kind);
  // The last slot holds the climbing image once it has been evaluated; until then it is an
  // unevaluated copy of the start with energy 0, and the highest band image stands in for it.
  int ts = args.num_images - 1;
  if (!RiVevuWrapper::rv_args.climbing_evaluated) {
    ts = 0;
    for (int i = 1; i < args.num_images - 1; ++i)
      if (energies[i] > energies[ts]) ts = i;
  }
  for (int i = 0; i < args.num_images; ++i) {
    char comment[160];
    std::snprintf(comment, sizeof comment, "E = %.8f %s, idx = %d; coordinates in Angstrom.",
                  energies[i], unit, i);
    WriteFrame(args.traj_file.c_str(), i != 0, coords + 3 * n * i, comment);
  }
  {
    char comment[160];
    std::snprintf(comment, sizeof comment, "E = %.8f %s, transition state; coordinates in Angstrom.",
                  energies[ts], unit);
    WriteFrame(args.opt_file.c_str(), false, coords + 3 * n * ts, comment);
  }
  const std::string dashes(52, '-');
  mprintf("NEB path updated in \"%s\":\n", args.traj_file.c_str());
  mprintf("%s\n", dashes.c_str());
  mprintf("%4s %15s %9s %9s %9s\n", "#", "Energy", "Dist", "Gtang", "Gperp");
  mprintf("%s\n", dashes.c_str());
  for (int i = 0; i < args.num_images; ++i)
    mprintf("%4d %15.8f %9.5f %9.5f %9.5f\n", i, energies[i], dist[i], gtang[i], gperp[i]);
  mprintf("%s\n", dashes.c_str());
  mprintf("\n");
}

void rv_error(const char* message, const int32_t* length) {
  vexalo::RunStatus::ErrorTerminate("RI-VEVU error: %.*s. (in %s at line %d, %s)",
                                    static_cast<int>(*length), message, VEXALO_WHERE);
}

void rv_update() {}

void rv_get_hessian(const int32_t*, const double*, double*, int32_t*) {}

void rv_get_multistate_gradients(const int32_t*, const double*, double*, double*, double*,
                                 const int32_t*, const int32_t*, int32_t*) {}
}
