// Small services of the library: the tagged array store, XYZ frames and named constants.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace rivevu {

struct store_type_r {
  std::string tag;  // 40 characters, blank-padded
  int32_t size = 0;
  std::vector<double> array;
  store_type_r* next = nullptr;
};

inline store_type_r* first_r = nullptr;
inline bool store_tinit = false;

void store_initialise();
void store_delete_all();

// One XYZ frame on an open stream: count, empty comment, then per atom its element symbol and
// x, y, z multiplied by the Angstrom-per-bohr constant in the layout (a2,3f15.7).
void write_xyz(std::FILE* unit, int32_t nat, const int32_t* znuc, const double* coords);

// As write_xyz for the atoms whose atom code is not -1 (frozen); the count line gives the
// number of atoms written.
void write_xyz_active(std::FILE* unit, int32_t nat, const int32_t* znuc, const int32_t* atom_codes,
                      const double* coords);

// One frame of a geometry with its forces: count, empty comment, then per atom its element
// symbol, x, y, z in Angstrom and the force -dE/dx, -dE/dy, -dE/dz in the library's units
// (energy per bohr), seven decimals each.
void write_xyz_force(std::FILE* unit, int32_t nat, const int32_t* znuc, const double* coords,
                     const double* gradient);

// A physical constant by its upper-case tag (trailing blanks ignored): "AMC", "AMU", "ANG_AU",
// "AVOGADRO", "CM_INV_FOR_AMU", "CM_INV_FROM_HARTREE", "ECHARGE", "HARTREE", "KBOLTZ",
// "KBOLTZ_AU", "PLANCK", "SECOND_AU", "SOL". An unknown tag prints the table and fails.
void rv_constants_get(const std::string& tag, double& value);

// The wavenumber of a mass-weighted Hessian eigenvalue (negative for an imaginary frequency)
// when print is set; for a negative eigenvalue also the crossover temperature of tunnelling.
void rv_print_wavenumber(double eigenvalue, bool print);

}  // namespace rivevu
