// Forwarding to the matrix library; a failed decomposition is not reported to the caller.
#include "optimiser/rv_linalg_d.h"

#include "optimiser/rv_hdlc_matrixlib_d.h"

namespace rivevu {

void rv_matrix_diagonalise(int32_t n, const double* matrix, double* eigenvalues,
                           double* eigenvectors) {
  array_diagonalise(matrix, eigenvectors, eigenvalues, n, n, n, true);
}

void rv_matrix_invert(int32_t n, bool tdet, double* a, double& det) {
  array_invert(a, det, tdet, n);
}

}  // namespace rivevu
