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
};

// Eigenvalues (ascending, into `values`) and orthonormal eigenvectors (columns of `vectors`,
// column-major n x n) of the symmetric matrix held as a packed lower triangle; `keep`, when
// given, holds the work space from one call to the next.
void XPolDiagonalizePacked(const double* packed, int n, double* values, double* vectors,
                           XPolEigenWork* keep = nullptr);
