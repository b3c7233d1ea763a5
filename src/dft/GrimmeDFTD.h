// The "grimmedisp" block: DFT-D3 dispersion energies and gradients of a molecule for the
// method word of a step, with zero or Becke-Johnson damping.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "chem/Vec3D.h"
#include "system/InputFile.h"

namespace vexalo {

class Molecule;

class GrimmeDFTD {
 public:
  GrimmeDFTD() {}
  ~GrimmeDFTD() {}

  // Reads "grimmedisp" of `input`; returns false (energy and grad untouched) without the block
  // or with "type none", else sets energy (hartree) and, when grad is not null, one dE/dR per
  // atom (hartree/bohr). xc is the lower-cased method word ("hf" or a functional name).
  bool GrimmeDispersionEnergyGrad(const InputFile& input, const Molecule& molecule,
                                  const std::string& xc, Vec3D* grad, double& energy) const;
  bool GrimmeDispersionEnergy(const InputFile& input, const Molecule& molecule,
                              const std::string& xc, double& energy) const;

  // The same for n atoms given by Bohr coordinates and atomic numbers.
  bool GrimmeDispersionEnergyGrad(const InputFile& input, int n, const Vec3D* bohr,
                                  const int* charges, const std::string& xc, Vec3D* grad,
                                  double& energy) const;

  // Program functional name -> dispersion library name, per damping.
  static const std::map<std::string, std::string> NameMapBJ;
  static const std::map<std::string, std::string> NameMapZero;
};

}  // namespace vexalo

// The bridge to the dispersion library: arguments 1-11 by address, the name length by value.
// version 3 zero damping, 4 Becke-Johnson; coords and grad 3 x natoms (bohr, hartree/bohr);
// name is not terminated.
extern "C" void link_grimme_dftd3_(const int* version, const int* natoms, const int* threebody,
                                   const int* dograd, const int* numgrad, const int* tz,
                                   double* energy, const double* coords, const int* atnum,
                                   double* grad, const char* name, int64_t name_length);
