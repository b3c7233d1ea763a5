// Matrix objects of the HDLC code: creation, access, products, norms, printout, inversion with
// determinant and the symmetric eigensolver (LAPACK dsyev/dsyevx).
#include "optimiser/rv_hdlc_matrixlib_d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_lapack.h"

namespace rivevu {

namespace {

// Cuts or blank-pads the name to exactly width characters, so tags line up in printouts.
std::string Pad(const std::string& name, size_t width) {
  std::string s = name.substr(0, std::min(name.size(), width));
  s.resize(width, ' ');
  return s;
}

// Fortran fixed field: asterisks when the value does not fit the width.
void PrintFixed(double value, int width, int decimals) {
  char buffer[64];
  // snprintf returns the full length even if the buffer cuts the text, so the width test also
  // holds for huge values. In a 9.5 field 123.45678 just fits, while 1234.5 needs ten characters
  // and becomes asterisks. Infinities and NaN would fit as text and need their own test.
  const int n = std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, value);
  if (n > width || !std::isfinite(value))
    std::printf("%s", std::string(width, '*').c_str());
  else
    std::printf("%s", buffer);
}

// Follows the same rule for integers: 1000 in a field of three prints as three asterisks.
void PrintInt(int value, int width) {
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof buffer, "%*d", width, value);
  if (n > width)
    std::printf("%s", std::string(width, '*').c_str());
  else
    std::printf("%s", buffer);
}

}  // namespace

matrix matrix_create(int32_t rows, int32_t columns, const std::string& name) {
  matrix a;
  a.np[0] = rows;
  a.np[1] = columns;
  a.size = rows * columns;
  a.tag = Pad(name, 20);
  allocate_r2(a.data, rows, columns);
  return a;
}

// Releases the storage only; the dimensions and the tag stay as they were, and a matrix without
// storage is accepted.
int32_t matrix_destroy(matrix& a) {
  if (a.data.allocated()) deallocate_r2(a.data);
  return 0;
}

// k is 1 for rows and 2 for columns; it is not checked.
int32_t matrix_dimension(const matrix& a, int32_t k) { return a.np[k - 1]; }

// The name is ignored, as integer matrices carry no tag.
int_matrix int_matrix_create(int32_t rows, int32_t columns, const std::string&) {
  int_matrix a;
  a.np[0] = rows;
  a.np[1] = columns;
  allocate_i2(a.data, rows, columns);
  return a;
}

int32_t int_matrix_destroy(int_matrix& a) {
  if (a.data.allocated()) deallocate_i2(a.data);
  return 0;
}

int32_t int_matrix_dimension(const int_matrix& a, int32_t k) { return a.np[k - 1]; }

// Copies in storage order, column after column, and stops at the shorter of n and the matrix size;
// the rest of arr is not touched.
int32_t matrix_get(const matrix& a, int32_t n, double* arr) {
  const int32_t count = std::min<int32_t>(n, a.np[0] * a.np[1]);
  for (int32_t i = 0; i < count; ++i) arr[i] = a.data.data()[i];
  return 0;
}

// The counterpart of matrix_get: if n is smaller than the matrix, the elements beyond n keep their
// values.
int32_t matrix_set(matrix& a, int32_t n, const double* arr) {
  const int32_t count = std::min<int32_t>(n, a.np[0] * a.np[1]);
  for (int32_t i = 0; i < count; ++i) a.data.data()[i] = arr[i];
  return 0;
}

// Storage of b is reused if it has the right number of elements, and b then keeps its own shape
// and tag: a 2 x 6 matrix copied into a 3 x 4 one fills it in storage order. Otherwise b is
// created anew with the shape and tag of a.
int32_t matrix_copy(const matrix& a, matrix& b) {
  const int32_t count = a.np[0] * a.np[1];
  if (b.data.allocated() && b.np[0] * b.np[1] != count) deallocate_r2(b.data);
  if (!b.data.allocated()) b = matrix_create(a.np[0], a.np[1], a.tag);
  const int32_t one = 1;
  if (count > 0) dcopy_(&count, a.data.data(), &one, b.data.data(), &one);
  return 0;
}

int32_t matrix_transpose(matrix& a) {
  if (a.np[0] == 1 || a.np[1] == 1) {
    std::swap(a.np[0], a.np[1]);
    return 0;
  }
  if (a.np[0] == a.np[1]) {
    const int32_t n = a.np[0];
    // Only pairs above the diagonal are visited; running j from 1 would swap each pair twice and
    // restore the matrix.
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = i + 1; j <= n; ++j) std::swap(a.data(i, j), a.data(j, i));
    return 0;
  }
  // A rectangular matrix cannot be swapped in place, because its column length changes; the
  // elements are read from a copy while a is created again with the dimensions exchanged.
  matrix b;
  matrix_copy(a, b);
  deallocate_r2(a.data);
  a = matrix_create(b.np[1], b.np[0], b.tag);
  for (int32_t i = 1; i <= a.np[0]; ++i)
    for (int32_t j = 1; j <= a.np[1]; ++j) a.data(i, j) = b.data(j, i);
  matrix_destroy(b);
  return 0;
}

int32_t matrix_scale(matrix& a, double f) {
  const size_t n = static_cast<size_t>(a.np[0]) * a.np[1];
  for (size_t i = 0; i < n; ++i) a.data.data()[i] *= f;
  return 0;
}

// The element count comes from c, so a and b must have at least as many elements; their shapes are
// not compared. The sums are complete before c is written, so c may be a or b itself.
int32_t matrix_add(matrix& c, const matrix& a, const matrix& b) {
  const size_t n = static_cast<size_t>(c.np[0]) * c.np[1];
  std::vector<double> sum(n);
  for (size_t k = 0; k < n; ++k) sum[k] = a.data.data()[k] + b.data.data()[k];
  for (size_t k = 0; k < n; ++k) c.data.data()[k] = sum[k];
  return 0;
}

// Computes c = alpha * a * b + beta * c. c must already exist with the right shape and must not
// share storage with a or b, because dgemm writes c while it still reads them.
int32_t matrix_multiply(double alpha, const matrix& a, const matrix& b, double beta, matrix& c) {
  if (b.np[0] != a.np[1]) {
    std::printf("Mismatch dimensions - nlink%4d%4d\n", a.np[1], b.np[0]);
    hdlc_errflag("Matrix error", "abort");
  }
  if (a.np[0] != c.np[0]) {
    std::printf("Mismatch dimensions - nrow(a) nrow(c)%4d%4d\n", a.np[0], c.np[0]);
    hdlc_errflag("Matrix error", "abort");
  }
  if (b.np[1] != c.np[1]) {
    std::printf("Mismatch dimensions - ncol(b) ncol(c)%4d%4d\n", b.np[1], c.np[1]);
    hdlc_errflag("Matrix error", "abort");
  }
  const int32_t m = c.np[0], n = c.np[1], k = a.np[1];
  if (m == 0 || n == 0) return 0;
  // BLAS demands leading dimensions of at least 1, even for a matrix without rows.
  const int32_t lda = std::max(1, a.np[0]), ldb = std::max(1, b.np[0]), ldc = std::max(1, c.np[0]);
  dgemm_("N", "N", &m, &n, &k, &alpha, a.data.data(), &lda, b.data.data(), &ldb, &beta,
         const_cast<double*>(c.data.data()), &ldc, 1, 1);
  return 0;
}

// The square root of the sum of squares over the elements, whatever the shape.
double matrix_length(const matrix& a) {
  double sum = 0.0;
  const size_t n = static_cast<size_t>(a.np[0]) * a.np[1];
  for (size_t k = 0; k < n; ++k) sum += a.data.data()[k] * a.data.data()[k];
  return std::sqrt(sum);
}

double matrix_absmax(const matrix& a) {
  double m = 0.0;
  const size_t n = static_cast<size_t>(a.np[0]) * a.np[1];
  for (size_t k = 0; k < n; ++k) m = std::max(m, std::fabs(a.data.data()[k]));
  return m;
}

int32_t matrix_print(const matrix& a) {
  if (!a.data.allocated()) hdlc_errflag("matrix not allocated in matrix_print", "abort");
  std::printf(" \n");
  std::printf("Contents of matrix: %s\n", a.tag.c_str());
  std::printf(" %s\n", std::string(39, '-').c_str());
  int32_t jfirst = 1;
  // Prints blocks of 12 columns: 30 columns appear as 1-12, 13-24 and 25-30. The six blanks before
  // the headings match the row number and its blank, and each heading is nine wide like the values
  // below it.
  while (true) {
    const int32_t jlast = std::min(jfirst + 11, a.np[1]);
    std::printf("\n      ");
    for (int32_t j = jfirst; j <= jlast; ++j) {
      std::printf("   ");
      PrintInt(j, 3);
      std::printf("   ");
    }
    std::printf("\n\n");
    for (int32_t i = 1; i <= a.np[0]; ++i) {
      PrintInt(i, 5);
      std::printf(" ");
      for (int32_t j = jfirst; j <= jlast; ++j) PrintFixed(a.data(i, j), 9, 5);
      std::printf("\n");
    }
    if (jlast >= a.np[1]) break;
    jfirst += 12;
  }
  return 0;
}

// A row number out of range leaves vec untouched and still returns 0, so the caller cannot tell
// from the result. The other row and column routines behave alike, and n beyond the matrix edge is
// cut off.
int32_t matrix_get_row(const matrix& a, int32_t n, double* vec, int32_t k) {
  if (k < 1 || k > a.np[0]) return 0;
  for (int32_t p = 1; p <= std::min(n, a.np[1]); ++p) vec[p - 1] = a.data(k, p);
  return 0;
}

int32_t matrix_get_column(const matrix& a, int32_t n, double* vec, int32_t k) {
  if (k < 1 || k > a.np[1]) return 0;
  for (int32_t p = 1; p <= std::min(n, a.np[0]); ++p) vec[p - 1] = a.data(p, k);
  return 0;
}

int32_t matrix_set_row(matrix& a, int32_t n, const double* vec, int32_t k) {
  if (k < 1 || k > a.np[0]) return 0;
  for (int32_t p = 1; p <= std::min(n, a.np[1]); ++p) a.data(k, p) = vec[p - 1];
  return 0;
}

int32_t matrix_set_column(matrix& a, int32_t n, const double* vec, int32_t k) {
  if (k < 1 || k > a.np[1]) return 0;
  for (int32_t p = 1; p <= std::min(n, a.np[0]); ++p) a.data(p, k) = vec[p - 1];
  return 0;
}

int32_t int_matrix_set_column(int_matrix& a, int32_t n, const int32_t* vec, int32_t k) {
  if (k < 1 || k > a.np[1]) return 0;
  for (int32_t p = 1; p <= std::min(n, a.np[0]); ++p) a.data(p, k) = vec[p - 1];
  return 0;
}

// Inverts the n x n matrix in place through its LU factors and returns the LAPACK status, 0 on
// success. det is written only if tdet is set, and is zero if the factorisation fails.
int32_t array_invert(double* a, double& det, bool tdet, int32_t n) {
  Array<int32_t> ipvt;
  allocate_i1(ipvt, n);
  const int32_t job = tdet ? 11 : 1;
  // The factorisation works on a copy, so a singular matrix comes back as it was given.
  std::vector<double> lu(a, a + static_cast<size_t>(n) * n);
  int32_t info = 0;
  dgetrf_(&n, &n, lu.data(), &n, ipvt.data(), &info);
  if (info != 0) {
    std::printf(" Warning: attempt to invert a (probably) singular matrix\n");
    if (printl > 4) std::printf(" Info from DGETRF is: %5d\n", info);
    std::printf(" Matrix is left unchanged and determinant is set to zero\n");
    if (tdet) det = 0.0;
    deallocate_i1(ipvt);
    return info;
  }
  double pair[2] = {0.0, 0.0};
  // The determinant must be taken here, because dgetri overwrites the factors with the inverse.
  if (tdet) dgedet(lu.data(), n, n, ipvt.data(), pair, job);
  Array<double> work;
  const int32_t lwork = 64 * n;
  allocate_r1(work, lwork);
  dgetri_(&n, lu.data(), &n, ipvt.data(), work.data(), &lwork, &info);
  if (info != 0 && printl > 4) std::printf(" Warning from matrix inverter: DGETRI returned %5d\n", info);
  std::copy(lu.begin(), lu.end(), a);
  deallocate_r1(work);
  deallocate_i1(ipvt);
  if (tdet) det = pair[0] * std::pow(10.0, pair[1]);
  return info;
}

// Multiplies up the diagonal of the LU factors and keeps the result as det[0] * 10^det[1], with
// det[0] between 1 and 10 in size, so that long products do not overflow on the way. Diagonal 20
// and 0.3 without row swaps: 20 becomes 2 and exponent 1, then 0.6 becomes 6 and exponent 0,
// giving 6.
void dgedet(const double* a, int32_t lda, int32_t n, const int32_t* ipvt, double det[2],
            int32_t job) {
  if (job < 10) return;
  det[0] = 1.0;
  det[1] = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    // A pivot index that differs from its position records one row exchange, and each exchange
    // flips the sign.
    if (ipvt[i - 1] != i) det[0] = -det[0];
    det[0] = a[(i - 1) + static_cast<size_t>(i - 1) * lda] * det[0];
    // A zero can never be scaled up to 1, so the loop below would not end normally without this
    // return.
    if (det[0] == 0.0) return;
    while (std::fabs(det[0]) < 1.0) {
      if (det[1] < -1000.0) hdlc_errflag("Problems getting determinant", "warn");
      det[0] = 10.0 * det[0];
      det[1] = det[1] - 1.0;
    }
    while (std::fabs(det[0]) >= 10.0) {
      det[0] = det[0] / 10.0;
      det[1] = det[1] + 1.0;
    }
  }
}

int32_t matrix_invert(matrix& a, double& det, bool tdet) {
  if (a.np[1] != a.np[0]) hdlc_errflag("Matrix not square in invert", "abort");
  return array_invert(a.data.data(), det, tdet, a.np[0]);
}

// Finds nval eigenvalues and nvect eigenvectors of a symmetric matrix, from the low end if
// increasing, else from the high end. nvect must not exceed nval; with nvect 0, evect is not
// written.
int32_t array_diagonalise(const double* a, double* evect, double* evalues, int32_t n, int32_t nval,
                          int32_t nvect, bool increasing) {
  Array<double> awork;
  allocate_r2(awork, n, n);
  // LAPACK overwrites its input, so it gets a copy and the caller's matrix stays intact.
  std::copy(a, a + static_cast<size_t>(n) * n, awork.data());
  const char* jobz = nvect != 0 ? "V" : "N";
  const int32_t ispec = 1, minus = -1;
  int32_t info = 0;
  // With the whole spectrum wanted dsyev does the work; a part of it goes to dsyevx, which selects
  // eigenvalues by index.
  if (nval == n) {
    const int32_t nb = ilaenv_(&ispec, "dsytrd", "L", &n, &minus, &minus, &minus, 6, 1);
    if (nb < 0 && printl > 1)
      std::printf(" Matrix diagonaliser: ILAENV for dsytrd failed: returned %5d\n", nb);
    const int32_t lwork = n * (nb + 2);
    Array<double> vwork;
    allocate_r1(vwork, lwork);
    dsyev_(jobz, "L", &n, awork.data(), &n, evalues, vwork.data(), &lwork, &info, 1, 1);
    if (info != 0 && printl > 1)
      std::printf(" Matrix diagonaliser DSYEV failed: returned %5d\n", info);
    deallocate_r1(vwork);
    if (nvect != 0) {
      for (int32_t k = 1; k <= nvect; ++k) {
        // dsyev returns the eigenvalues in ascending order with the vectors in matching columns.
        // For decreasing order with n = 5, the first two vectors are therefore columns 5 and 4.
        const int32_t src = increasing ? k : n - k + 1;
        for (int32_t i = 1; i <= n; ++i)
          evect[(i - 1) + static_cast<size_t>(k - 1) * n] = awork(i, src);
      }
    }
    if (!increasing) std::reverse(evalues, evalues + nval);
  } else {
    const int32_t nb1 = ilaenv_(&ispec, "dsytrd", "L", &n, &minus, &minus, &minus, 6, 1);
    if (nb1 < 0 && printl > 1)
      std::printf(" Matrix diagonaliser: ILAENV for dsytrd failed: returned %5d\n", nb1);
    const int32_t nb2 = ilaenv_(&ispec, "dormtr", "LLN", &n, &n, &minus, &minus, 6, 3);
    if (nb2 < 0 && printl > 1)
      std::printf(" Matrix diagonaliser: ILAENV for dormtr failed: returned %5d\n", nb2);
    const int32_t nb = std::max(nb1, nb2);
    const int32_t lwork = n * (nb + 3);
    const double abstol = 2.0 * dlamch_("S", 1);
    Array<double> vwork, evalwork, evecwork;
    Array<int32_t> iwork, ifail;
    allocate_r1(vwork, lwork);
    allocate_i1(iwork, 5 * n);
    allocate_r1(evalwork, n);
    allocate_r2(evecwork, n, nval);
    allocate_i1(ifail, n);
    // The index range counts from the smallest eigenvalue. For the 3 largest of 10 it is 8 to 10;
    // they arrive in ascending order, so the copies below read them as 3, 2, 1.
    const int32_t il = increasing ? 1 : n - nval + 1;
    const int32_t iu = increasing ? nval : n;
    const double vl = 0.0, vu = 0.0;
    int32_t found = 0;
    const int32_t ldz = std::max(1, n);
    dsyevx_(jobz, "I", "L", &n, awork.data(), &n, &vl, &vu, &il, &iu, &abstol, &found,
            evalwork.data(), evecwork.data(), &ldz, vwork.data(), &lwork, iwork.data(),
            ifail.data(), &info, 1, 1, 1);
    if (info != 0 && printl > 1) {
      std::printf(" Matrix diagonaliser DSYEVX failed: returned %5d\n", info);
      if (printl > 4) {
        std::printf(" Detailed error message (IFAIL):\n");
        for (int32_t i = 1; i <= n; ++i) {
          std::printf("%5d", ifail(i));
          if (i % 16 == 0 || i == n) std::printf("\n");
        }
      }
    }
    deallocate_i1(iwork);
    deallocate_r1(vwork);
    for (int32_t k = 1; k <= nvect; ++k) {
      const int32_t src = increasing ? k : nval - k + 1;
      for (int32_t i = 1; i <= n; ++i)
        evect[(i - 1) + static_cast<size_t>(k - 1) * n] = evecwork(i, src);
    }
    for (int32_t k = 1; k <= nval; ++k) evalues[k - 1] = evalwork(increasing ? k : nval - k + 1);
    deallocate_i1(ifail);
    deallocate_r2(evecwork);
    deallocate_r1(evalwork);
  }
  deallocate_r2(awork);
  return info;
}

// The shapes of the result matrices state the request: the rows of evalues give the number of
// eigenvalues, the columns of evect the number of vectors. A 9 x 9 matrix with 9 values and a 9 x
// 3 evect yields the full spectrum but three vectors. A request that does not fit returns -1
// before anything is computed; the row count of evect is not checked and must equal the order of
// a.
int32_t matrix_diagonalise(const matrix& a, matrix& evect, matrix& evalues, bool increasing) {
  const int32_t n = a.np[0];
  const int32_t nval = evalues.np[0];
  const int32_t nvect = evect.np[1];
  if (a.np[1] != n) {
    std::printf(" Matrix not square in matrix_diagonalise\n");
    std::printf(" Name of the matrix: %s\n", a.tag.c_str());
    return -1;
  }
  if (nval > n) {
    std::printf(" More eigenvalues requested than the order of the matrix\n");
    std::printf(" Names of the matrices: %s%s\n", a.tag.c_str(), evalues.tag.c_str());
    return -1;
  }
  if (nvect > nval) {
    std::printf(" More eigenvectors requested than eigenvalues\n");
    std::printf(" Names of the matrices: %s%s%s\n", a.tag.c_str(), evalues.tag.c_str(),
                evect.tag.c_str());
    return -1;
  }
  return array_diagonalise(a.data.data(), evect.data.data(), evalues.data.data(), n, nval, nvect,
                           increasing);
}

}  // namespace rivevu
