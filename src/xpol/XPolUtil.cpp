// Conversions between the engine's arrays and Eigen matrices, and the nested blocks.
#include "xpol/XPolUtil.h"

#include <omp.h>

#include <limits>
#include <vector>

extern "C" void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a,
                        const int* lda, double* w, double* work, const int* lwork, int* iwork,
                        const int* liwork, int* info);

Eigen::MatrixXd Pointer2EigenTri(const double* p, int n) {
  Eigen::MatrixXd m = Eigen::MatrixXd::Zero(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) m(i, j) = m(j, i) = p[i * (i + 1) / 2 + j];
  return m;
}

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

void XPolZeroBlock2D(double** block, int a, int b) {
  for (int i = 0; i < a; ++i)
    for (int j = 0; j < b; ++j) block[i][j] = 0.0;
}

void XPolDiagonalizePacked(const double* packed, int n, double* values, double* vectors) {
  if (n <= 0) return;
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i) vectors[i + j * n] = packed[i * (i + 1) / 2 + j];
  // Divide and conquer from LAPACK; the lower triangle is read. The OpenMP build of the
  // library follows the OpenMP thread count; below a few hundred orbitals its threads cost
  // more than they share, so the call runs on one.
  const int threads = omp_get_max_threads();
  if (n < 600) omp_set_num_threads(1);
  int lwork = -1, liwork = -1, info = 0;
  double wsize = 0.0;
  int isize = 0;
  dsyevd_("V", "L", &n, vectors, &n, values, &wsize, &lwork, &isize, &liwork, &info);
  lwork = static_cast<int>(wsize) + 1;
  liwork = isize;
  std::vector<double> work(lwork);
  std::vector<int> iwork(liwork);
  dsyevd_("V", "L", &n, vectors, &n, values, work.data(), &lwork, iwork.data(), &liwork, &info);
  omp_set_num_threads(threads);
  if (info != 0) {
    // No decomposition (a matrix with NaN elements): the results are marked as not a number,
    // so that the SCF reports no convergence instead of using stale orbitals.
    for (int i = 0; i < n; ++i) values[i] = std::numeric_limits<double>::quiet_NaN();
    for (int k = 0; k < n * n; ++k) vectors[k] = std::numeric_limits<double>::quiet_NaN();
  }
}
