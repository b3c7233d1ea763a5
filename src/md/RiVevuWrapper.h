// The host side of the optimiser library: the context of the running optimisation and the
// start routine. The library's call-backs (rv_get_params, rv_get_gradient, ...) are defined in
// RiVevuWrapper.cpp with the unmangled names the library calls.
#pragma once

#include <vector>

#include "chem/Vec3D.h"
#include "md/GeometryOptimization.h"

namespace vexalo {

class RiVevuWrapper {
 public:
  struct Context {
    ComputationalData* data = nullptr;
    const GeometryOptimization::GeoOptArgs* args = nullptr;
    std::vector<Vec3D> coords2;  // Angstrom: the "mol" structure, or "mol2" for NEB and dimer
    bool climbing_evaluated = false;  // a band run has evaluated its climbing-image slot
  };
  static Context rv_args;

  // Runs the library once for the context's molecule and constraints.
  static void CallRiVevu();

  // The model kinds whose energies are in kcal/mol: CHARMM (1), NDDO (3) and NDDO/CHARMM (4).
  static bool IsKcalKind(int kind) { return kind == 1 || kind == 3 || kind == 4; }
  static const char* UnitWord(int kind) { return IsKcalKind(kind) ? "kcal/mol" : "Hartree"; }
  // The factor from a kind's stored gradient to the library's energy per Angstrom: the SCF and
  // xTB kinds store Hartree/Bohr; CHARMM and the NDDO kinds already give kcal/mol/Angstrom.
  static double GradientFactor(int kind);
};

}  // namespace vexalo
