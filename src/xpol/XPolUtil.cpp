// Conversions between the engine's arrays and Eigen matrices, and the nested blocks.
#include "xpol/XPolUtil.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// Moves symmetric matrices between row-packed lower triangles and full column-major arrays or
// Eigen objects, and hands the full arrays to BLAS and LAPACK for products and eigenvectors. A
// packed element (i, j) with j <= i sits at i(i+1)/2 + j throughout. Eigenvectors come either all
// at once or in two stages: the first stage delivers the lowest k and leaves its reflectors and
// tridiagonal eigenvectors in the XPolEigenWork, and XPolCompleteVectors later turns these into
// the remaining columns. That work object must therefore not serve another partial diagonalization
// between the two stages.
extern "C" void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a,
                        const int* lda, double* w, double* work, const int* lwork, int* iwork,
                        const int* liwork, int* info);
extern "C" void dsytrd_(const char* uplo, const int* n, double* a, const int* lda, double* d,
                        double* e, double* tau, double* work, const int* lwork, int* info);
extern "C" void dstedc_(const char* compz, const int* n, double* d, double* e, double* z,
                        const int* ldz, double* work, const int* lwork, int* iwork,
                        const int* liwork, int* info);
extern "C" void dormtr_(const char* side, const char* uplo, const char* trans, const int* m,
                        const int* n, const double* a, const int* lda, const double* tau,
                        double* c, const int* ldc, double* work, const int* lwork, int* info);
extern "C" void dgemm_(const char* transa, const char* transb, const int* m, const int* n,
                       const int* k, const double* alpha, const double* a, const int* lda,
                       const double* b, const int* ldb, const double* beta, double* c,
                       const int* ldc);
extern "C" void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k,
                       const double* alpha, const double* a, const int* lda, const double* beta,
                       double* c, const int* ldc);

// Each packed element is written to both halves, so the result is exactly symmetric; for example
// (2, 1) and (1, 2) both come from p[2*3/2 + 1] = p[4].
Eigen::MatrixXd Pointer2EigenTri(const double* p, int n) {
  Eigen::MatrixXd m = Eigen::MatrixXd::Zero(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) m(i, j) = m(j, i) = p[i * (i + 1) / 2 + j];
  return m;
}

// The source is column-major: with n = 3, element (1, 2) is p[1 + 2*3] = p[7].
Eigen::MatrixXd Pointer2EigenFull(const double* p, int n) {
  Eigen::MatrixXd m = Eigen::MatrixXd::Zero(n, n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) m(i, j) = p[i + j * n];
  return m;
}

Eigen::VectorXd Pointer2Eigen1(const double* p, int n) {
  Eigen::VectorXd v = Eigen::VectorXd::Zero(n);
  for (int i = 0; i < n; ++i) v[i] = p[i];
  return v;
}

// Reads only the lower triangle of m, so any asymmetry in the upper half is dropped. The return
// value is p itself, not a new array.
double* Eigen2PointerTri(double* p, Eigen::MatrixXd m, int n) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) p[i * (i + 1) / 2 + j] = m(i, j);
  return p;
}

double* Eigen2PointerFull(double* p, Eigen::MatrixXd m, int n) {
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) p[i + j * n] = m(i, j);
  return p;
}

double* Eigen2Pointer1(double* p, Eigen::VectorXd v, int n) {
  for (int i = 0; i < n; ++i) p[i] = v[i];
  return p;
}

// Every row is its own uninitialised allocation, so the block is not one contiguous a*b array and
// can't be passed to BLAS as such. Release it with XPolFreeBlock2D and the same a.
double** XPolAllocBlock2D(int a, int b) {
  double** block = new double*[a];
  for (int i = 0; i < a; ++i) block[i] = new double[b];
  return block;
}

double*** XPolAllocBlock3D(int a, int b, int c) {
  double*** block = new double**[a];
  for (int i = 0; i < a; ++i) block[i] = XPolAllocBlock2D(b, c);
  return block;
}

double**** XPolAllocBlock4D(int a, int b, int c, int d) {
  double**** block = new double***[a];
  for (int i = 0; i < a; ++i) block[i] = XPolAllocBlock3D(b, c, d);
  return block;
}

// The row length is not needed to delete a row, but a must equal the allocated row count. A null
// block is accepted.
void XPolFreeBlock2D(double** block, int a, int) {
  if (!block) return;
  for (int i = 0; i < a; ++i) delete[] block[i];
  delete[] block;
}

void XPolFreeBlock3D(double*** block, int a, int b, int c) {
  if (!block) return;
  for (int i = 0; i < a; ++i) XPolFreeBlock2D(block[i], b, c);
  delete[] block;
}

void XPolFreeBlock4D(double**** block, int a, int b, int c, int d) {
  if (!block) return;
  for (int i = 0; i < a; ++i) XPolFreeBlock3D(block[i], b, c, d);
  delete[] block;
}

// Clears row by row because the rows need not be adjacent in memory.
void XPolZeroBlock2D(double** block, int a, int b) {
  for (int i = 0; i < a; ++i)
    for (int j = 0; j < b; ++j) block[i][j] = 0.0;
}

namespace {

// The OpenMP build of the matrix library follows the OpenMP thread count; below a few hundred
// orbitals its threads cost more than they share, so its calls run on one.
class LibraryThreads {
 public:
  // The current count is saved in the initializer, before the body can lower it. With n = 599 the
  // calls run on one thread; with n = 600 the count stays as it was.
  explicit LibraryThreads(int n) : threads_(omp_get_max_threads()) {
    if (n < 600) omp_set_num_threads(1);
  }
  // Restoring in the destructor covers the early returns of the callers too.
  ~LibraryThreads() { omp_set_num_threads(threads_); }

 private:
  int threads_;
};

// A matrix without a decomposition (NaN elements): the results are marked as not a number, so
// that the SCF reports no convergence instead of using stale orbitals.
void MarkNotANumber(int n, double* values, double* vectors) {
  // Fills all n values and all n*n vector elements, even for a caller that asked for fewer
  // columns, so the vectors array needs the full size.
  for (int i = 0; i < n; ++i) values[i] = std::numeric_limits<double>::quiet_NaN();
  for (size_t k = 0; k < static_cast<size_t>(n) * n; ++k)
    vectors[k] = std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

// Expands a packed triangle into n*n column-major storage. With n = 3, packed row 2 (entries 3 to
// 5) lands in full[6] to full[8], the third column.
void XPolUnpackTri(const double* p, int n, double* full) {
  // Row i of the packed triangle is column i down to the diagonal: both are contiguous.
  for (int i = 0; i < n; ++i) {
    const double* row = p + i * (i + 1) / 2;
    std::copy(row, row + i + 1, full + static_cast<size_t>(i) * n);
  }
  // Lower triangle from the upper one, tile by tile so that the transposed reads stay in the
  // cache.
  constexpr int kTile = 32;
  // Tiles start at the diagonal block and i starts at j + 1, so writes go only below the diagonal
  // and reads come only from above it. No tile depends on another one.
  for (int jb = 0; jb < n; jb += kTile)
    for (int ib = jb; ib < n; ib += kTile)
      for (int j = jb; j < std::min(jb + kTile, n); ++j)
        for (int i = std::max(ib, j + 1); i < std::min(ib + kTile, n); ++i)
          full[i + static_cast<size_t>(j) * n] = full[j + static_cast<size_t>(i) * n];
}

// Computes c = a b for column-major n by n matrices. The zero beta means c needs no initial
// contents, but it must not overlap a or b.
void XPolMultiply(const double* a, const double* b, int n, double* c) {
  if (n <= 0) return;
  const double one = 1.0, zero = 0.0;
  LibraryThreads one_below(n);
  dgemm_("N", "N", &n, &n, &n, &one, a, &n, b, &n, &zero, c, &n);
}

// Forms the packed lower triangle of C C^T from the first k columns of c. The n*n scratch array
// `work` holds a meaningful result in its upper triangle only when k > 0.
void XPolPackedOuterProduct(const double* c, int n, int k, double* work, double* p) {
  if (n <= 0) return;
  const double one = 1.0, zero = 0.0;
  if (k > 0) {
    LibraryThreads one_below(n);
    // The upper triangle: its column i, rows 0 to i, is row i of the packed lower triangle.
    dsyrk_("U", "N", &n, &k, &one, c, &n, &zero, work, &n);
  } else {
    // With no columns the sum is empty, so p becomes zero; a negative k, which dsyrk would reject,
    // also ends here.
    std::fill(work, work + static_cast<size_t>(n) * n, 0.0);
  }
  for (int i = 0; i < n; ++i) {
    const double* col = work + static_cast<size_t>(i) * n;
    std::copy(col, col + i + 1, p + i * (i + 1) / 2);
  }
}

// `vectors` serves as both the input matrix and the output, so it needs n*n elements. Eigenvalues
// come out ascending with matching columns. Passing `keep` reuses the workspace across calls of
// the same n.
void XPolDiagonalizePacked(const double* packed, int n, double* values, double* vectors,
                           XPolEigenWork* keep) {
  if (n <= 0) return;
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i) vectors[i + j * n] = packed[i * (i + 1) / 2 + j];
  // Divide and conquer from LAPACK; the lower triangle is read.
  LibraryThreads one_below(n);
  XPolEigenWork local;
  XPolEigenWork& w = keep ? *keep : local;
  int lwork = -1, liwork = -1, info = 0;
  if (w.n != n) {
    double wsize = 0.0;
    int isize = 0;
    // Lengths of -1 make this a size query: LAPACK only reports the workspace it wants.
    dsyevd_("V", "L", &n, vectors, &n, values, &wsize, &lwork, &isize, &liwork, &info);
    // The size is reported as a double, and the extra element guards against truncation when it is
    // converted.
    w.work.assign(static_cast<size_t>(wsize) + 1, 0.0);
    w.iwork.assign(std::max(isize, 1), 0);
    w.n = n;
  }
  lwork = static_cast<int>(w.work.size());
  liwork = static_cast<int>(w.iwork.size());
  dsyevd_("V", "L", &n, vectors, &n, values, w.work.data(), &lwork, w.iwork.data(), &liwork,
          &info);
  if (info != 0) MarkNotANumber(n, values, vectors);
}

// Gives all n eigenvalues but only the k lowest eigenvectors. On success columns k to n-1 of
// `vectors` are left untouched until XPolCompleteVectors fills them.
void XPolDiagonalizePackedLowest(const double* packed, int n, int k, double* values,
                                 double* vectors, XPolEigenWork* w) {
  // Cleared first, so that after an early return or a failure XPolCompleteVectors does nothing.
  w->pending = -1;
  if (n <= 0) return;
  k = std::max(0, std::min(k, n));
  const size_t nn = static_cast<size_t>(n) * n;
  // The steps of the library's divide-and-conquer driver: reduction to tridiagonal form,
  // divide and conquer on the tridiagonal matrix, and the reflectors applied to its
  // eigenvectors, here to the first k of them only.
  for (size_t q = 0; q < static_cast<size_t>(n) * (n + 1) / 2; ++q)
    if (!std::isfinite(packed[q])) {
      MarkNotANumber(n, values, vectors);
      return;
    }
  LibraryThreads one_below(n);
  int info = 0, lwork = -1;
  // The buffers are keyed on lowest_n, apart from the n that XPolDiagonalizePacked uses, so one
  // work object can serve both routines without either mistaking the other's sizes for its own.
  if (w->lowest_n != n) {
    w->reduced.assign(nn, 0.0);
    w->tri_vectors.assign(nn, 0.0);
    w->tau.assign(n, 0.0);
    w->offdiag.assign(n, 0.0);
    double q1 = 0.0, q2 = 0.0;
    dsytrd_("L", &n, w->reduced.data(), &n, values, w->offdiag.data(), w->tau.data(), &q1,
            &lwork, &info);
    dormtr_("L", "L", "N", &n, &n, w->reduced.data(), &n, w->tau.data(), w->tri_vectors.data(),
            &n, &q2, &lwork, &info);
    const size_t dc = 1 + 4 * static_cast<size_t>(n) + nn;  // divide and conquer, vectors
    // One buffer serves all three steps in turn, so it takes the largest need. For n = 10, dstedc
    // alone requires 1 + 40 + 100 = 141 elements.
    w->lowest_work.assign(std::max({static_cast<size_t>(q1) + 1, static_cast<size_t>(q2) + 1, dc}), 0.0);
    w->lowest_iwork.assign(3 + 5 * static_cast<size_t>(n), 0);
    w->lowest_n = n;
  }
  // The matrix is reloaded on every call, because dsytrd overwrites it with the reflectors that
  // dormtr needs afterwards.
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i) w->reduced[i + static_cast<size_t>(j) * n] = packed[i * (i + 1) / 2 + j];
  lwork = static_cast<int>(w->lowest_work.size());
  int liwork = static_cast<int>(w->lowest_iwork.size());
  // `values` first receives the tridiagonal diagonal; dstedc then replaces it with the
  // eigenvalues.
  dsytrd_("L", &n, w->reduced.data(), &n, values, w->offdiag.data(), w->tau.data(),
          w->lowest_work.data(), &lwork, &info);
  if (info == 0)
    dstedc_("I", &n, values, w->offdiag.data(), w->tri_vectors.data(), &n, w->lowest_work.data(), &lwork,
            w->lowest_iwork.data(), &liwork, &info);
  if (info != 0) {
    MarkNotANumber(n, values, vectors);
    return;
  }
  // Copied rather than transformed in place, so the tridiagonal eigenvectors beyond column k
  // survive for XPolCompleteVectors.
  std::copy(w->tri_vectors.data(), w->tri_vectors.data() + static_cast<size_t>(n) * k, vectors);
  // With A = Q T Q^T, an eigenvector z of T becomes the eigenvector Q z of A, hence Q is applied
  // from the left without transposition.
  if (k > 0)
    dormtr_("L", "L", "N", &n, &k, w->reduced.data(), &n, w->tau.data(), vectors, &n,
            w->lowest_work.data(), &lwork, &info);
  // When k equals n nothing remains, and pending keeps its -1.
  if (k < n) w->pending = k;
}

// Expects the same `vectors` array and the reflectors, tau and tridiagonal eigenvectors unchanged
// since the partial call. For n = 10 and k = 4 it fills six columns starting at element 40.
void XPolCompleteVectors(XPolEigenWork* w, double* vectors) {
  if (w->pending < 0) return;
  const int n = w->lowest_n, k = w->pending;
  int m = n - k, info = 0, lwork = static_cast<int>(w->lowest_work.size());
  double* c = vectors + static_cast<size_t>(n) * k;
  std::copy(w->tri_vectors.data() + static_cast<size_t>(n) * k, w->tri_vectors.data() + static_cast<size_t>(n) * n, c);
  LibraryThreads one_below(n);
  dormtr_("L", "L", "N", &n, &m, w->reduced.data(), &n, w->tau.data(), c, &n, w->lowest_work.data(),
          &lwork, &info);
  // Marks the set as complete, so a repeated call returns at once.
  w->pending = -1;
}
