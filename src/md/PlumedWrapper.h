// Coupling of the MD drivers to a user's PLUMED kernel: the library named by the environment
// variable PLUMED_KERNEL is loaded at run time and driven through PLUMED's C interface
// (plumed_create, plumed_cmd, plumed_finalize); its bias forces are folded into the gradient.
#pragma once

#include <string>
#include <vector>

#include "chem/Cell.h"
#include "chem/Vec3D.h"

namespace vexalo {

class PlumedWrapper {
 public:
  // Loads the kernel and creates a PLUMED object; a missing variable, a library that cannot be
  // loaded or one without the three entry points stops the run.
  PlumedWrapper();
  ~PlumedWrapper();
  PlumedWrapper(const PlumedWrapper&) = delete;
  PlumedWrapper& operator=(const PlumedWrapper&) = delete;

  // Units declared: energy J/mol (0.001 kJ/mol), length Angstrom (0.1 nm), time ps.
  void Initialize(int natoms, double dt, const std::string& log_file, const std::string& input,
                  bool input_is_file);
  // One PLUMED step at `step`: positions in Angstrom, masses as stored by the engine
  // (10 x g/mol, handed over in g/mol), the potential energy in J/mol, and for a periodic cell
  // its vectors. The bias forces are subtracted from `gradients`.
  void CalcBias(int step, const Vec3D* coords, const double* masses, const double* charges,
                double energy, const Cell& cell, Vec3D* gradients);

 private:
  struct Handle {
    void* p;
  };
  using CreateFn = Handle (*)();
  using CmdFn = void (*)(Handle, const char*, const void*);
  using FinalizeFn = void (*)(Handle);
  struct NothrowHandler {
    void* ptr;
    void (*handler)(void*, int, const char*, const void*);
  };
  using CmdNothrowFn = void (*)(Handle, const char*, const void*, NothrowHandler);

  // A command whose error stops the run with "PLUMED error: %s" (when the kernel reports
  // errors without throwing; otherwise the kernel ends the run itself).
  void CheckedCmd(const char* key, const void* value);

  void* library = nullptr;
  Handle plumed_handle{nullptr};
  CmdFn cmd = nullptr;
  CmdNothrowFn cmd_nothrow = nullptr;
  FinalizeFn finalize = nullptr;
  int num_atoms = 0;
  std::vector<Vec3D> bias_forces;
  std::vector<double> masses_gpmol;
};

}  // namespace vexalo
