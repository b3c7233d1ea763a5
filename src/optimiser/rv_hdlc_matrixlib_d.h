// Tagged real and integer matrices of the HDLC code and their dense linear algebra
// (products, inversion with determinant, symmetric eigenproblem). Storage is column by column,
// indices from 1.
#pragma once

#include <cstdint>
#include <string>

#include "optimiser/rv_allocate_d.h"

namespace rivevu {

struct matrix {
  int32_t size = 0;
  int32_t np[2] = {0, 0};
  std::string tag;  // 20 characters, blank-padded
  Array<double> data;
};

struct int_matrix {
  int32_t np[2] = {0, 0};
  Array<int32_t> data;
};

matrix matrix_create(int32_t rows, int32_t columns, const std::string& name);
int32_t matrix_destroy(matrix& a);
int32_t matrix_dimension(const matrix& a, int32_t k);
int_matrix int_matrix_create(int32_t rows, int32_t columns, const std::string& name);
int32_t int_matrix_destroy(int_matrix& a);
int32_t int_matrix_dimension(const int_matrix& a, int32_t k);

int32_t matrix_get(const matrix& a, int32_t n, double* arr);
int32_t matrix_set(matrix& a, int32_t n, const double* arr);
int32_t matrix_copy(const matrix& a, matrix& b);
int32_t matrix_transpose(matrix& a);
int32_t matrix_scale(matrix& a, double f);
int32_t matrix_add(matrix& c, const matrix& a, const matrix& b);
int32_t matrix_multiply(double alpha, const matrix& a, const matrix& b, double beta, matrix& c);
double matrix_length(const matrix& a);
double matrix_absmax(const matrix& a);
int32_t matrix_print(const matrix& a);

int32_t matrix_get_row(const matrix& a, int32_t n, double* vec, int32_t k);
int32_t matrix_get_column(const matrix& a, int32_t n, double* vec, int32_t k);
int32_t matrix_set_row(matrix& a, int32_t n, const double* vec, int32_t k);
int32_t matrix_set_column(matrix& a, int32_t n, const double* vec, int32_t k);
int32_t int_matrix_set_column(int_matrix& a, int32_t n, const int32_t* vec, int32_t k);

int32_t array_invert(double* a, double& det, bool tdet, int32_t n);
void dgedet(const double* a, int32_t lda, int32_t n, const int32_t* ipvt, double det[2],
            int32_t job);
int32_t matrix_invert(matrix& a, double& det, bool tdet);
int32_t array_diagonalise(const double* a, double* evect, double* evalues, int32_t n, int32_t nval,
                          int32_t nvect, bool increasing);
int32_t matrix_diagonalise(const matrix& a, matrix& evect, matrix& evalues, bool increasing);

// The HDLC code's fatal exit: prints "HDLC-errflag, action: " and the action on standard output,
// then ends the run through rv_fail with the message.
[[noreturn]] void hdlc_errflag(const std::string& message, const std::string& action);
void rv_flushout();

}  // namespace rivevu
