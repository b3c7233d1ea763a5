// A mass-weighted Hessian of one structure re-weighted from one set of atomic masses to
// another. In the Cartesian coordinates of the instanton path an element between components of
// atoms a and b carries the factor 1 / sqrt(m_a m_b); only that factor changes.
#include <cmath>
#include <cstdio>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"

namespace rivevu {

void rv_re_mass_weight_hessian(int32_t nat, int32_t nivar, const double* mass_in,
                               const double* mass_out, double* ihessian) {
  if (nat != glob.nat) rv_fail("Number of atoms inconsistent in rv_re_mass_weight_hessian");
  int32_t nfree = 0;
  for (int32_t a = 1; a <= nat; ++a) {
    if (glob.atom_spec(a) == -1) continue;
    ++nfree;
    if (mass_in[a - 1] < 0.0) rv_fail("error in mass-array conversion");
  }
  if (printl >= 6) std::printf(" Number of non-frozen atoms %11d\n", nfree);
  // The atom of every internal position: the Cartesian walk applied to the atom numbers.
  std::vector<double> number(3 * static_cast<size_t>(nat)), dummy(3 * static_cast<size_t>(nat), 0.0),
      atom_of(static_cast<size_t>(nivar), 0.0), unused(static_cast<size_t>(nivar));
  for (int32_t a = 1; a <= nat; ++a)
    for (int c = 0; c < 3; ++c) number[3 * (a - 1) + c] = a;
  rv_cartesian_xtoi(nat, nivar, nivar, false, number.data(), dummy.data(), atom_of.data(), unused.data());
  std::vector<double> factor(static_cast<size_t>(nat) + 1, 1.0);
  for (int32_t a = 1; a <= nat; ++a) {
    if (glob.atom_spec(a) == -1) continue;
    const double ratio = std::fabs(mass_in[a - 1] / mass_out[a - 1]);
    if (!(std::fabs(mass_in[a - 1] - mass_out[a - 1]) > 1e-5 && ratio > 0.1 && ratio < 10.0)) continue;
    factor[a] = std::sqrt(mass_in[a - 1] / mass_out[a - 1]);
    if (printl >= 4)
      std::printf("Mass change atom%5d: old mass %10.6f new mass %10.6f\n", a, mass_in[a - 1], mass_out[a - 1]);
  }
  for (int32_t q = 0; q < nivar; ++q)
    for (int32_t p = 0; p < nivar; ++p)
      ihessian[static_cast<size_t>(q) * nivar + p] *=
          factor[static_cast<size_t>(atom_of[p])] * factor[static_cast<size_t>(atom_of[q])];
}

}  // namespace rivevu
