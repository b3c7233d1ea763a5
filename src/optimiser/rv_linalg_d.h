// The library core's entries to the symmetric eigenproblem and to matrix inversion.
#pragma once

#include <cstdint>

namespace rivevu {

// All eigenvalues (ascending) and eigenvectors (one per column) of a symmetric n x n matrix,
// read from its lower triangle; the matrix is left unchanged.
void rv_matrix_diagonalise(int32_t n, const double* matrix, double* eigenvalues,
                           double* eigenvectors);
void rv_matrix_invert(int32_t n, bool tdet, double* a, double& det);

}  // namespace rivevu
