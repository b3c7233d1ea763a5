// Forwarding to the matrix library; a failed decomposition is not reported to the caller.
#include "optimiser/rv_linalg_d.h"

#include <algorithm>
#include <cstdio>

#include "optimiser/rv_hdlc_matrixlib_d.h"
#include "optimiser/rv_lapack.h"

namespace rivevu {

// Passes diagonalisation, inversion and multiplication on to library routines and prints matrices
// itself. Matrices are handled as gapless column-major arrays, so the row count is also the
// leading dimension.
void rv_matrix_diagonalise(int32_t n, const double* matrix, double* eigenvalues,
                           double* eigenvectors) {
  array_diagonalise(matrix, eigenvectors, eigenvalues, n, n, n, true);
}

void rv_matrix_invert(int32_t n, bool tdet, double* a, double& det) {
  array_invert(a, det, tdet, n);
}

void rv_matrix_multiply(int32_t m, int32_t n, int32_t k, double alpha, const double* a,
                        const double* b, double beta, double* c) {
  // The leading dimensions m, k and m follow from the gapless storage. The two trailing ones are
  // the lengths of the character arguments, which Fortran compilers expect at the end.
  dgemm_("N", "N", &m, &n, &k, &alpha, a, &m, b, &k, &beta, c, &m, 1, 1);
}

void rv_matrix_print(int32_t m, int32_t n, const double* a) {
  // For n = 30 the blocks hold columns 1 to 12, 13 to 24 and 25 to 30.
  for (int32_t first = 1; first <= n; first += 12) {
    const int32_t last = std::min(n, first + 11);
    std::printf("\n      ");
    for (int32_t j = first; j <= last; ++j) std::printf("   %3d   ", j);
    std::printf("\n\n");
    for (int32_t i = 1; i <= m; ++i) {
      std::printf("%5d ", i);
      for (int32_t j = first; j <= last; ++j)
        std::printf("%9.5f", a[(i - 1) + static_cast<size_t>(j - 1) * m]);
      std::printf("\n");
    }
  }
}

}  // namespace rivevu
