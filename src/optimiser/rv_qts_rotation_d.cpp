// The mass- and geometry-dependent factor of the classical rotational partition function of one
// molecule: sqrt(I_A I_B I_C) for a non-linear molecule, the moment of inertia of a diatomic,
// and 1 where no rotation is counted. The masses are those of the first nat atoms of glob, or
// the molecule's own when it is one fragment of a larger system.
#include <cmath>

#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_linalg_d.h"
#include "optimiser/rv_qts_d.h"

namespace rivevu {

void rotational_partition_function(const int32_t& nat, const int32_t& nzero,
                                   const double* xcoords, double& qrot) {
  qrot = 1.0;
  if (nat < 1) return;
  rotational_partition_function(nat, nzero, xcoords, &glob.mass(1), qrot);
}

void rotational_partition_function(const int32_t& nat, const int32_t& nzero, const double* xcoords,
                                   const double* masses, double& qrot) {
  qrot = 1.0;
  if (nzero != 5 && nzero != 6) return;
  // Linear molecules of more than two atoms are not treated, and one atom does not rotate.
  if (nzero == 5 && (nat > 2 || nat < 2)) return;
  double com[3] = {0.0, 0.0, 0.0}, total = 0.0;
  for (int32_t i = 0; i < nat; ++i) {
    const double m = masses[i];
    for (int c = 0; c < 3; ++c) com[c] += m * xcoords[3 * i + c];
    total += m;
  }
  for (double& c : com) c /= total;
  if (nzero == 5) {
    qrot = 0.0;
    for (int32_t i = 0; i < 2; ++i) {
      double r2 = 0.0;
      for (int c = 0; c < 3; ++c) r2 += (xcoords[3 * i + c] - com[c]) * (xcoords[3 * i + c] - com[c]);
      qrot += masses[i] * r2;
    }
    return;
  }
  double inert[9] = {};
  for (int32_t i = 0; i < nat; ++i) {
    const double m = masses[i];
    const double x = xcoords[3 * i] - com[0], y = xcoords[3 * i + 1] - com[1],
                 z = xcoords[3 * i + 2] - com[2];
    inert[0] += m * (y * y + z * z);
    inert[4] += m * (x * x + z * z);
    inert[8] += m * (x * x + y * y);
    inert[3] -= m * x * y;  // (1,2)
    inert[6] -= m * x * z;  // (1,3)
    inert[7] -= m * y * z;  // (2,3)
  }
  inert[1] = inert[3];
  inert[2] = inert[6];
  inert[5] = inert[7];
  double moments[3], vectors[9];
  rv_matrix_diagonalise(3, inert, moments, vectors);
  qrot = std::sqrt((moments[0] * moments[1]) * moments[2]);
}

}  // namespace rivevu
