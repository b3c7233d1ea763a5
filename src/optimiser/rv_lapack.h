// The BLAS and LAPACK routines that the library calls, in their Fortran calling convention
// (every argument by reference, hidden lengths of character arguments at the end).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// Declares the Fortran linear algebra routines with C linkage and wraps the dot product for
// callers that hold contiguous vectors. Matrices are stored by columns, with the leading dimension
// as the distance between columns. The compiler cannot check these declarations against the
// Fortran side, so argument order and integer width must match the linked library.
double ddot_(const int32_t* n, const double* x, const int32_t* incx, const double* y,
             const int32_t* incy);
void dcopy_(const int32_t* n, const double* x, const int32_t* incx, double* y,
            const int32_t* incy);
void dgemm_(const char* transa, const char* transb, const int32_t* m, const int32_t* n,
            const int32_t* k, const double* alpha, const double* a, const int32_t* lda,
            const double* b, const int32_t* ldb, const double* beta, double* c, const int32_t* ldc,
            size_t transa_len, size_t transb_len);
void dgetrf_(const int32_t* m, const int32_t* n, double* a, const int32_t* lda, int32_t* ipiv,
             int32_t* info);
// Works on the factors and pivots left by dgetrf_, so it must follow that call, and a
// factorisation that reported a singular matrix must not be passed on.
void dgetri_(const int32_t* n, double* a, const int32_t* lda, const int32_t* ipiv, double* work,
             const int32_t* lwork, int32_t* info);
// Overwrites a, so a caller that still needs the matrix must pass a copy.
void dsyev_(const char* jobz, const char* uplo, const int32_t* n, double* a, const int32_t* lda,
            double* w, double* work, const int32_t* lwork, int32_t* info, size_t jobz_len,
            size_t uplo_len);
void dsyevx_(const char* jobz, const char* range, const char* uplo, const int32_t* n, double* a,
             const int32_t* lda, const double* vl, const double* vu, const int32_t* il,
             const int32_t* iu, const double* abstol, int32_t* m, double* w, double* z,
             const int32_t* ldz, double* work, const int32_t* lwork, int32_t* iwork,
             int32_t* ifail, int32_t* info, size_t jobz_len, size_t range_len, size_t uplo_len);
int32_t ilaenv_(const int32_t* ispec, const char* name, const char* opts, const int32_t* n1,
                const int32_t* n2, const int32_t* n3, const int32_t* n4, size_t name_len,
                size_t opts_len);
double dlamch_(const char* cmach, size_t cmach_len);
}

namespace rivevu {

// The local constant supplies an address for both strides.
inline double ddot(int32_t n, const double* x, const double* y) {
  const int32_t one = 1;
  return ddot_(&n, x, &one, y, &one);
}

}  // namespace rivevu
