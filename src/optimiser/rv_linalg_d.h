// The library core's entries to the symmetric eigenproblem and to matrix inversion.
#pragma once

#include <cstdint>

namespace rivevu {

// All eigenvalues (ascending) and eigenvectors (one per column) of a symmetric n x n matrix,
// read from its lower triangle; the matrix is left unchanged.
void rv_matrix_diagonalise(int32_t n, const double* matrix, double* eigenvalues,
                           double* eigenvectors);
void rv_matrix_invert(int32_t n, bool tdet, double* a, double& det);
// C = alpha A B + beta C with A m x k, B k x n and C m x n, all column by column without gaps.
void rv_matrix_multiply(int32_t m, int32_t n, int32_t k, double alpha, const double* a,
                        const double* b, double beta, double* c);
// An m x n matrix on standard output in blocks of at most 12 columns (f9.5 values).
void rv_matrix_print(int32_t m, int32_t n, const double* a);

}  // namespace rivevu
