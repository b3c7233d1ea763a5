// The HDLC matrix library and the core's eigenproblem entry: records, access, products, the
// inversion with its determinant and the symmetric eigensolver, against exact small cases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "UnitTestSupport.h"
#include "optimiser/rv_hdlc_matrixlib_d.h"
#include "optimiser/rv_linalg_d.h"
#include "support/CaptureStdout.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;

// The values go in column by column, so a 2 by 3 matrix from {1, 2, 3, 4, 5, 6} has the first row
// 1, 3, 5. The vector has to hold rows * cols values, the count that matrix_set is given.
matrix FromColumns(int rows, int cols, const std::vector<double>& v, const char* name = "m") {
  matrix a = matrix_create(rows, cols, name);
  matrix_set(a, rows * cols, v.data());
  return a;
}

// Tags have a fixed width of 20 characters: "B" gains 19 blanks, and the 25 letters of the second
// tag are cut after "t".
TEST(MatrixRecord, CreationPadsOrCutsTheTag) {
  matrix a = matrix_create(3, 0, "B");
  EXPECT_EQ(a.size, 0);
  EXPECT_EQ(a.np[0], 3);
  EXPECT_EQ(a.np[1], 0);
  EXPECT_EQ(a.tag, "B" + std::string(19, ' '));
  matrix b = matrix_create(1, 1, "abcdefghijklmnopqrstuvwxy");
  EXPECT_EQ(b.tag, "abcdefghijklmnopqrst");
  // With zero columns there are no elements to scan, and both the largest element and the length
  // come out as zero.
  EXPECT_EQ(matrix_absmax(a), 0.0);
  EXPECT_EQ(matrix_length(a), 0.0);
  matrix_destroy(a);
  EXPECT_FALSE(a.data.allocated());
  // Destroying releases the elements but leaves the row count readable, so np alone does not tell
  // whether a matrix still has storage.
  EXPECT_EQ(a.np[0], 3);
  matrix_destroy(a);  // destroying an empty matrix does nothing
}

// The element count decides, not the shape. Six values copied into a 3 by 2 target keep their
// storage order, so element (1,2) becomes the fourth value, 4, although it is 3 in the 2 by 3
// source.
TEST(MatrixRecord, CopyKeepsATargetOfTheSameCountInItsShape) {
  const matrix src = FromColumns(2, 3, {1, 2, 3, 4, 5, 6}, "source");
  matrix same = FromColumns(3, 2, {0, 0, 0, 0, 0, 0}, "target");
  matrix_copy(src, same);
  EXPECT_EQ(same.np[0], 3);
  EXPECT_EQ(same.tag.substr(0, 6), "target");
  EXPECT_EQ(same.data(3, 2), 6.0);
  EXPECT_EQ(same.data(1, 2), 4.0);
  // Four elements cannot take six, so this target gets the shape and the tag of the source.
  matrix other = FromColumns(2, 2, {0, 0, 0, 0}, "four");
  matrix_copy(src, other);
  EXPECT_EQ(other.np[0], 2);
  EXPECT_EQ(other.np[1], 3);
  EXPECT_EQ(other.tag.substr(0, 6), "source");
  EXPECT_EQ(other.data(2, 3), 6.0);
}

TEST(MatrixRecord, TransposeOfVectorsSquaresAndRectangles) {
  matrix v = FromColumns(4, 1, {1, 2, 3, 4});
  matrix_transpose(v);
  EXPECT_EQ(v.np[0], 1);
  EXPECT_EQ(v.np[1], 4);
  // Transposing a vector swaps its dimensions while the elements stay in the same storage order.
  EXPECT_EQ(v.data.data()[2], 3.0);
  matrix r = FromColumns(2, 3, {1, 2, 3, 4, 5, 6}, "rect");
  matrix_transpose(r);
  EXPECT_EQ(r.np[0], 3);
  EXPECT_EQ(r.np[1], 2);
  EXPECT_EQ(r.tag.substr(0, 4), "rect");
  // The old columns (1,2), (3,4), (5,6) are now the rows, which gives (i - 1) * 2 + j; element
  // (3,1), for example, is 5.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(r.data(i, j), (i - 1) * 2 + j);
  matrix s = FromColumns(2, 2, {1, 2, 3, 4});
  matrix_transpose(s);
  EXPECT_EQ(s.data(1, 2), 2.0);
}

TEST(MatrixRecord, AccessStopsAtTheShorterOfArrayAndMatrix) {
  matrix a = FromColumns(2, 2, {1, 2, 3, 4});
  std::vector<double> out(6, -1.0);
  matrix_get(a, 6, out.data());
  EXPECT_EQ(out, (std::vector<double>{1, 2, 3, 4, -1, -1}));
  std::vector<double> first(4, -1.0);
  matrix_get(a, 2, first.data());
  EXPECT_EQ(first, (std::vector<double>{1, 2, -1, -1}));
  const double row[2] = {9, 9};
  // Rows count from 1, so 0 and 3 both lie outside this two-row matrix. Neither call may store a
  // 9, and the largest element stays 4.
  matrix_set_row(a, 2, row, 0);
  matrix_set_row(a, 2, row, 3);
  EXPECT_EQ(matrix_absmax(a), 4.0);
  // The result may be the same record as both operands. Doubling each element turns the sum of
  // squares 1 + 4 + 9 + 16 = 30 into 4 * 30, which the length below uses.
  matrix_add(a, a, a);
  EXPECT_EQ(a.data(2, 2), 8.0);
  EXPECT_DOUBLE_EQ(matrix_length(a), std::sqrt(4.0 * 30.0));
}

TEST(MatrixProduct, MatchesTheExactProductAndChecksShapes) {
  const matrix a = FromColumns(2, 3, {1, 4, 2, 5, 3, 6});   // [[1,2,3],[4,5,6]]
  const matrix b = FromColumns(3, 2, {7, 9, 11, 8, 10, 12});  // [[7,8],[9,10],[11,12]]
  matrix c = matrix_create(2, 2, "c");
  matrix_multiply(1.0, a, b, 0.0, c);
  // First row times first column: 1 * 7 + 2 * 9 + 3 * 11 = 58.
  EXPECT_EQ(c.data(1, 1), 58.0);
  EXPECT_EQ(c.data(1, 2), 64.0);
  EXPECT_EQ(c.data(2, 1), 139.0);
  EXPECT_EQ(c.data(2, 2), 154.0);
  const matrix x = FromColumns(3, 2, {1, 2, 3, 4, 5, 6});
  const matrix y = FromColumns(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  matrix z = matrix_create(3, 3, "z");
  std::string message;
  // FailureOf sits inside the capture, so the failure ends there and the text printed before it is
  // still returned. The two numbers in that text are the columns of x and the rows of y.
  const std::string out =
      tarnu_test::CaptureStdout([&] { message = FailureOf([&] { matrix_multiply(1.0, x, y, 0.0, z); }); });
  EXPECT_EQ(message, "Matrix error");
  EXPECT_EQ(out, "Mismatch dimensions - nlink   2   3\nHDLC-errflag, action: abort\n");
}

TEST(MatrixPrint, FourteenColumnsMakeTwoBlocks) {
  matrix a = matrix_create(1, 14, "wide");
  a.data.fill(1.0);
  const std::string out = tarnu_test::CaptureStdout([&] { matrix_print(a); });
  EXPECT_THAT(out, ::testing::HasSubstr("Contents of matrix: wide                \n"));
  EXPECT_THAT(out, ::testing::HasSubstr("     13   "));
  // Twelve values on the first block's row, two on the second's.
  EXPECT_THAT(out, ::testing::HasSubstr("    1   1.00000  1.00000\n"));
  matrix empty;
  EXPECT_EQ(FailureOf([&] { matrix_print(empty); }), "matrix not allocated in matrix_print");
}

TEST(MatrixInverse, DeterminantAndSignFromPivoting) {
  std::vector<double> a = {2, 0, 0, 4};
  double det = 0.0;
  EXPECT_EQ(array_invert(a.data(), det, true, 2), 0);
  EXPECT_EQ(a, (std::vector<double>{0.5, 0, 0, 0.25}));
  EXPECT_DOUBLE_EQ(det, 8.0);
  // This matrix is its own inverse. Its first pivot is zero, so the rows must be exchanged, and
  // that one exchange makes the determinant -1.
  std::vector<double> swap = {0, 1, 1, 0};
  EXPECT_EQ(array_invert(swap.data(), det, true, 2), 0);
  EXPECT_DOUBLE_EQ(det, -1.0);
}

TEST(MatrixInverse, SingularMatrixIsLeftUnchanged) {
  std::vector<double> a = {1, 2, 2, 4};
  // The start value 7 shows that the zero checked below was really written by the call.
  double det = 7.0;
  int32_t info = 0;
  const std::string out = tarnu_test::CaptureStdout([&] { info = array_invert(a.data(), det, true, 2); });
  // The second column is twice the first, so elimination leaves a zero as the second pivot, and
  // info reports that position.
  EXPECT_EQ(info, 2);
  EXPECT_EQ(a, (std::vector<double>{1, 2, 2, 4}));
  EXPECT_EQ(det, 0.0);
  EXPECT_EQ(out,
            " Warning: attempt to invert a (probably) singular matrix\n"
            " Matrix is left unchanged and determinant is set to zero\n");
}

// The determinant is det[0] * 10^det[1], here 0.001^100 = 1e-300. A somewhat larger matrix of this
// kind would push the plain product below the range of a double.
TEST(MatrixInverse, DeterminantKeepsItsExponentApart) {
  const int n = 100;
  std::vector<double> a(n * n, 0.0);
  std::vector<int32_t> ipvt(n);
  for (int i = 0; i < n; ++i) {
    a[i + i * n] = 0.001;
    // A diagonal matrix already is its own LU factor, so no factorisation has to come first; pivot
    // i + 1 in row i, counted from 1, means no exchange.
    ipvt[i] = i + 1;
  }
  double det[2];
  dgedet(a.data(), n, n, ipvt.data(), det, 11);
  EXPECT_NEAR(det[0], 1.0, 1e-9);
  EXPECT_EQ(det[1], -300.0);
}

// The last argument selects the order, true for ascending and false for descending. An
// eigenvector's sign is arbitrary, so the checks use combinations that do not depend on it.
TEST(Eigensolver, BothOrdersOfASymmetricPair) {
  const std::vector<double> a = {2, 1, 1, 2};
  std::vector<double> vec(4), val(2);
  array_diagonalise(a.data(), vec.data(), val.data(), 2, 2, 2, true);
  EXPECT_NEAR(val[0], 1.0, 1e-14);
  EXPECT_NEAR(val[1], 3.0, 1e-14);
  EXPECT_NEAR(std::fabs(vec[0] + vec[1]), 0.0, 1e-14);  // eigenvector of 1 is (1, -1)/sqrt 2
  array_diagonalise(a.data(), vec.data(), val.data(), 2, 2, 2, false);
  EXPECT_NEAR(val[0], 3.0, 1e-14);
  EXPECT_NEAR(std::fabs(vec[0] - vec[1]), 0.0, 1e-14);
  EXPECT_NEAR(vec[0] * vec[0] + vec[1] * vec[1], 1.0, 1e-14);
  EXPECT_EQ(a, (std::vector<double>{2, 1, 1, 2}));
  std::vector<double> untouched(4, 5.0);
  // Zero vectors are requested here, so the vector array must keep its contents.
  array_diagonalise(a.data(), untouched.data(), val.data(), 2, 2, 0, true);
  EXPECT_EQ(untouched, std::vector<double>(4, 5.0));
}

// One eigenvalue of three is requested, so val has one element and vec a single column of three.
TEST(Eigensolver, PartialSolverGivesTheLargestFirst) {
  const std::vector<double> a = {3, 0, 0, 0, 1, 0, 0, 0, 2};
  std::vector<double> vec(3), val(1);
  array_diagonalise(a.data(), vec.data(), val.data(), 3, 1, 1, false);
  EXPECT_NEAR(val[0], 3.0, 1e-14);
  EXPECT_NEAR(std::fabs(vec[0]), 1.0, 1e-14);
}

TEST(Eigensolver, CoreEntryOnADiagonalAndTheLowerTriangleOnly) {
  // diag(3, 1, 2), with garbage above the diagonal that must not count.
  const std::vector<double> a = {3, 0, 0, 77, 1, 0, -5, 9, 2};
  // The values 77, -5 and 9 are elements (1,2), (1,3) and (2,3) in column order. Reading any of
  // them would spoil the exact eigenvalues 1, 2, 3.
  std::vector<double> val(3), vec(9);
  rv_matrix_diagonalise(3, a.data(), val.data(), vec.data());
  EXPECT_EQ(val, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(std::fabs(vec[1]), 1.0);  // column 1: second unit vector
  EXPECT_EQ(std::fabs(vec[5]), 1.0);  // column 2: third
  EXPECT_EQ(std::fabs(vec[6]), 1.0);  // column 3: first
  EXPECT_EQ(a[3], 77.0);
}

// Within the plane of the double eigenvalue 2 any orthonormal pair is valid, so the test checks
// the dot products of the columns instead of their components.
TEST(Eigensolver, DegenerateEigenvaluesGiveAnOrthonormalBasis) {
  const std::vector<double> a = {2, 0, 0, 0, 2, 0, 0, 0, 5};
  std::vector<double> val(3), vec(9);
  rv_matrix_diagonalise(3, a.data(), val.data(), vec.data());
  EXPECT_EQ(val[0], 2.0);
  EXPECT_EQ(val[1], 2.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double d = 0.0;
      for (int k = 0; k < 3; ++k) d += vec[k + 3 * i] * vec[k + 3 * j];
      EXPECT_NEAR(d, i == j ? 1.0 : 0.0, 1e-14);
    }
}

TEST(Eigensolver, RecordChecksPrintTheTags) {
  matrix a = matrix_create(2, 2, "G");
  matrix vec = matrix_create(2, 2, "V");
  // Three rows ask for three eigenvalues of a matrix of order 2. The call answers with -1 and a
  // message instead of ending the run.
  matrix val = matrix_create(3, 1, "L");
  int32_t result = 0;
  const std::string out = tarnu_test::CaptureStdout([&] { result = matrix_diagonalise(a, vec, val, true); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out, " More eigenvalues requested than the order of the matrix\n Names of the matrices: G" +
                     std::string(19, ' ') + "L" + std::string(19, ' ') + "\n");
}

// The action is only printed: even "warn" ends in a failure that carries the first argument as its
// message.
TEST(HdlcErrflag, PrintsTheActionAndEndsTheRun) {
  std::string message;
  const std::string out = tarnu_test::CaptureStdout(
      [&] { message = FailureOf([] { hdlc_errflag("Size mismatch", "warn"); }); });
  EXPECT_EQ(message, "Size mismatch");
  EXPECT_EQ(out, "HDLC-errflag, action: warn\n");
}

}  // namespace
