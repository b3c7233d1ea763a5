// The PLUMED kernel: loading, the set-up commands and one biased step.
#include "md/PlumedWrapper.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "system/CodeInfo.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

// Callback for the kernel's error report: `ptr` is the address of the string that CheckedCmd owns,
// and a non-empty string afterwards signals the failure.
void RecordError(void* ptr, int, const char* message, const void*) {
  *static_cast<std::string*>(ptr) = message != nullptr ? message : "unknown error";
}

}  // namespace

PlumedWrapper::PlumedWrapper() {
  const char* path = std::getenv("PLUMED_KERNEL");
  if (path == nullptr || path[0] == '\0')
    RunStatus::ErrorTerminate(
        "PLUMED is requested but the environment variable PLUMED_KERNEL does not name the PLUMED "
        "kernel library. (in %s at line %d, %s)",
        VEXALO_WHERE);
  // RTLD_NOW resolves the library's undefined functions here, so an incomplete kernel fails at
  // start-up rather than in the middle of a run.
  library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* why = dlerror();
    RunStatus::ErrorTerminate("Cannot load the PLUMED kernel \"%s\": %s (in %s at line %d, %s)", path,
                              why != nullptr ? why : "unknown reason", VEXALO_WHERE);
  }
  CreateFn create = reinterpret_cast<CreateFn>(dlsym(library, "plumed_create"));
  cmd = reinterpret_cast<CmdFn>(dlsym(library, "plumed_cmd"));
  finalize = reinterpret_cast<FinalizeFn>(dlsym(library, "plumed_finalize"));
  // This entry point is optional and therefore absent from the test below; when it is null,
  // CheckedCmd falls back to plumed_cmd.
  cmd_nothrow = reinterpret_cast<CmdNothrowFn>(dlsym(library, "plumed_cmd_nothrow"));
  if (create == nullptr || cmd == nullptr || finalize == nullptr) {
    dlclose(library);
    library = nullptr;
    RunStatus::ErrorTerminate(
        "The library \"%s\" named by PLUMED_KERNEL lacks the PLUMED functions plumed_create, "
        "plumed_cmd and plumed_finalize. (in %s at line %d, %s)",
        path, VEXALO_WHERE);
  }
  plumed_handle = create();
}

PlumedWrapper::~PlumedWrapper() {
  // The PLUMED object must be finalized before dlclose, since the code that destroys it lives in
  // the library.
  if (finalize != nullptr) finalize(plumed_handle);
  if (library != nullptr) dlclose(library);
}

void PlumedWrapper::CheckedCmd(const char* key, const void* value) {
  if (cmd_nothrow == nullptr) {
    cmd(plumed_handle, key, value);
    return;
  }
  std::string error;
  NothrowHandler handler{&error, RecordError};
  cmd_nothrow(plumed_handle, key, value, handler);
  if (!error.empty())
    RunStatus::ErrorTerminate("PLUMED error: %s (in %s at line %d, %s)", error.c_str(), VEXALO_WHERE);
}

void PlumedWrapper::Initialize(int natoms, double dt, const std::string& log_file,
                               const std::string& input, bool input_is_file) {
  num_atoms = natoms;
  const int precision = 8;
  const double energy_unit = 0.001, length_unit = 0.1, time_unit = 1.0;
  const std::string engine = CodeInfo::GetName();
  // The value 8 is the size in bytes of a double, the type behind every real number passed below.
  // Precision, units and atom count have to be declared before "init".
  CheckedCmd("setRealPrecision", &precision);
  CheckedCmd("setMDEnergyUnits", &energy_unit);
  CheckedCmd("setMDLengthUnits", &length_unit);
  CheckedCmd("setMDTimeUnits", &time_unit);
  CheckedCmd("setNatoms", &natoms);
  CheckedCmd("setMDEngine", engine.c_str());
  CheckedCmd("setLogFile", log_file.c_str());
  CheckedCmd("setTimestep", &dt);
  CheckedCmd("setNoVirial", nullptr);
  CheckedCmd(input_is_file ? "setPlumedDat" : "readInputLines", input.c_str());
  CheckedCmd("init", nullptr);
  // CalcBias writes into these buffers without resizing them, so Initialize must run first and the
  // atom count must stay the same.
  bias_forces.assign(natoms, Vec3D());
  masses_gpmol.assign(natoms, 0.0);
}

void PlumedWrapper::CalcBias(int step, const Vec3D* coords, const double* masses, const double*,
                             double energy, const Cell& cell, Vec3D* gradients) {
  // PLUMED's mass unit is g/mol; the engine stores 10 x g/mol.
  for (int i = 0; i < num_atoms; ++i) masses_gpmol[i] = 0.1 * masses[i];
  CheckedCmd("setStep", &step);
  // Passing the address of the first x relies on Vec3D being three contiguous doubles, and on at
  // least one atom being present.
  CheckedCmd("setPositions", &coords[0].x);
  CheckedCmd("setMasses", masses_gpmol.data());
  CheckedCmd("setEnergy", &energy);
  // Declared outside the periodic branch because PLUMED keeps the pointer until "calc"; a box
  // local to that branch would be gone by then. The rows are the cell vectors a, b and c.
  double box[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (cell.isPeriodic) {
    Vec3D a, b, c;
    cell.GetVectors(a, b, c);
    const double values[9] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
    for (int k = 0; k < 9; ++k) box[k] = values[k];
    CheckedCmd("setBox", box);
  }
  // PLUMED adds its forces to whatever the array holds, so the previous step's bias must be
  // cleared first.
  for (Vec3D& f : bias_forces) f = Vec3D();
  CheckedCmd("setForces", &bias_forces[0].x);
  CheckedCmd("calc", nullptr);
  const int n = num_atoms;
#pragma omp parallel for schedule(static)
  // A force is the negative gradient, hence the subtraction. Each iteration touches only its own
  // atom, so the threads need no locking.
  for (int i = 0; i < n; ++i) {
    gradients[i].x -= bias_forces[i].x;
    gradients[i].y -= bias_forces[i].y;
    gradients[i].z -= bias_forces[i].z;
  }
}

}  // namespace vexalo
