// Storage of the X-Pol engine: packed lower triangles (element (i, j), j <= i, at
// i(i+1)/2 + j), column-major orbital matrices, and nested row blocks of doubles.
#pragma once

#include <vector>

#include <Eigen/Dense>

Eigen::MatrixXd Pointer2EigenTri(const double* p, int n);
Eigen::MatrixXd Pointer2EigenFull(const double* p, int n);
Eigen::VectorXd Pointer2Eigen1(const double* p, int n);
double* Eigen2PointerTri(double* p, Eigen::MatrixXd m, int n);
double* Eigen2PointerFull(double* p, Eigen::MatrixXd m, int n);
double* Eigen2Pointer1(double* p, Eigen::VectorXd v, int n);

double** XPolAllocBlock2D(int a, int b);
double*** XPolAllocBlock3D(int a, int b, int c);
double**** XPolAllocBlock4D(int a, int b, int c, int d);
void XPolFreeBlock2D(double** block, int a, int b);
void XPolFreeBlock3D(double*** block, int a, int b, int c);
void XPolFreeBlock4D(double**** block, int a, int b, int c, int d);
void XPolZeroBlock2D(double** block, int a, int b);

inline int XPolTri(int i, int j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; }

// XPolTri(u, v) as a table for the inner loops: the place of the product of orbitals u and v of
// one s,p atom (s, px, py, pz) in its list of 10 products.
constexpr int kXPolProduct[4][4] = {{0, 1, 3, 6}, {1, 2, 4, 7}, {3, 4, 5, 8}, {6, 7, 8, 9}};

// Full symmetric column-major n x n matrix `full` of the packed lower triangle p.
void XPolUnpackTri(const double* p, int n, double* full);

// c = a b for column-major n x n matrices (the library's matrix product).
void XPolMultiply(const double* a, const double* b, int n, double* c);

// Packed lower triangle p of C C^T, C being the first k columns of the column-major n x n
// matrix c (a symmetric rank-k product); `work` holds n x n doubles.
void XPolPackedOuterProduct(const double* c, int n, int k, double* work, double* p);

// Work space of the eigensolver for matrices of order n, kept by a caller that diagonalises
// many matrices of one order.
struct XPolEigenWork {
  int n = -1;
  std::vector<double> work;
  std::vector<int> iwork;
  // Kept by XPolDiagonalizePackedLowest for XPolCompleteVectors: the matrix reduced to
  // tridiagonal form with its reflectors, and the eigenvectors of the tridiagonal matrix.
  std::vector<double> reduced, tau, offdiag, tri_vectors, lowest_work;
  std::vector<int> lowest_iwork;
  int lowest_n = -1;
  int pending = -1;  // first column of `vectors` still to be completed, or -1
};

// Eigenvalues (ascending, into `values`) and orthonormal eigenvectors (columns of `vectors`,
// column-major n x n) of the symmetric matrix held as a packed lower triangle; `keep`, when
// given, holds the work space from one call to the next.
void XPolDiagonalizePacked(const double* packed, int n, double* values, double* vectors,
                           XPolEigenWork* keep = nullptr);
// The same decomposition with only the first k eigenvectors (lowest eigenvalues) turned back
// to the original basis: every eigenvalue is written, and columns k to n - 1 of `vectors` are
// left for XPolCompleteVectors, which gives them exactly as the full decomposition would.
void XPolDiagonalizePackedLowest(const double* packed, int n, int k, double* values,
                                 double* vectors, XPolEigenWork* keep);
void XPolCompleteVectors(XPolEigenWork* keep, double* vectors);
