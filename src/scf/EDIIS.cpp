// Energy DIIS: one new row of B per call, the simplex-constrained quadratic program solved as an
// unconstrained L-BFGS minimisation over x with c_i = x_i^2 / sum_j x_j^2, trimming after.
#include "scf/EDIIS.h"

#include <lbfgs.h>

#include <vector>

// Mixes the stored Fock matrices with the coefficients that minimise a quadratic energy model.
// InterpolateSolution appends the new entry, extends the trace matrix by one row, lets
// SolveQuadraticProgramming find the coefficients, sums the Fock matrices and trims the history
// last. The solver hands the model to libLBFGS, which calls back Evaluate for value and gradient.
// Energies, Solutions, Densities and BMatrix share one index order, so they must grow and shrink
// together.
extern "C" void dgemv_(const char* trans, const int* m, const int* n, const double* alpha,
                       const double* a, const int* lda, const double* x, const int* incx,
                       const double* beta, double* y, const int* incy);

namespace vexalo {

namespace {

Eigen::VectorXd RemovePos(const Eigen::VectorXd& v, int pos) {
  const int n = static_cast<int>(v.size());
  Eigen::VectorXd out(n - 1);
  out.head(pos) = v.head(pos);
  out.tail(n - 1 - pos) = v.tail(n - 1 - pos);
  return out;
}

// Copies the four blocks around row and column pos. With n = 4 and pos = 1, after is 2 and the
// corners are 1x1, 1x2, 2x1 and 2x2; at either end some blocks are empty, which Eigen accepts.
Eigen::MatrixXd RemoveColRow(const Eigen::MatrixXd& m, int pos) {
  const int n = static_cast<int>(m.rows());
  Eigen::MatrixXd out(n - 1, n - 1);
  const int after = n - 1 - pos;
  out.topLeftCorner(pos, pos) = m.topLeftCorner(pos, pos);
  out.topRightCorner(pos, after) = m.topRightCorner(pos, after);
  out.bottomLeftCorner(after, pos) = m.bottomLeftCorner(after, pos);
  out.bottomRightCorner(after, after) = m.bottomRightCorner(after, after);
  return out;
}

struct QuadraticModel {
  Eigen::MatrixXd B;
  Eigen::VectorXd E;
};

// y := alpha op(A) x + beta y on a dense column-major matrix.
void Gemv(bool transpose, const Eigen::MatrixXd& a, const double* x, double alpha, double beta,
          double* y) {
  const int m = static_cast<int>(a.rows()), n = static_cast<int>(a.cols()), one = 1;
  const char t = transpose ? 'T' : 'N';
  dgemv_(&t, &m, &n, &alpha, a.data(), &m, x, &one, &beta, y, &one);
}

lbfgsfloatval_t Evaluate(void* instance, const lbfgsfloatval_t* x, lbfgsfloatval_t* g,
                         const int n, const lbfgsfloatval_t) {
  const QuadraticModel& model = *static_cast<const QuadraticModel*>(instance);
  double s = 0.0;
  for (int j = 0; j < n; ++j) s += x[j] * x[j];
  Eigen::VectorXd c(n);
  // Squares over their sum keep each c_i non-negative and the total at 1: x = (1, 2) gives s = 5
  // and c = (0.2, 0.8). At least one x must be non-zero.
  for (int i = 0; i < n; ++i) c(i) = x[i] * x[i] / s;
  // h = E - B c, and f = E.c - 1/2 c.(B c).
  Eigen::VectorXd h = model.E;
  Gemv(false, model.B, c.data(), -1.0, 1.0, h.data());
  // h already holds E - B c, so B c comes from a subtraction instead of a second product.
  const Eigen::VectorXd bc = model.E - h;
  const double f = model.E.dot(c) - 0.5 * c.dot(bc);
  // Jacobian J(k, l) = dc_k/dx_l = (2 / s)(delta_kl x_k - c_k x_l); g = J^T h.
  Eigen::MatrixXd jacobian(n, n);
  for (int l = 0; l < n; ++l)
    for (int k = 0; k < n; ++k) jacobian(k, l) = (2.0 / s) * ((k == l ? x[k] : 0.0) - c(k) * x[l]);
  Gemv(true, jacobian, h.data(), 1.0, 0.0, g);
  return f;
}

int Progress(void*, const lbfgsfloatval_t*, const lbfgsfloatval_t*, const lbfgsfloatval_t,
             const lbfgsfloatval_t, const lbfgsfloatval_t, const lbfgsfloatval_t, int, int, int) {
  // Zero tells libLBFGS to carry on; a non-zero value would stop the minimisation.
  return 0;
}

}  // namespace

bool EDIIS::InterpolateSolution(double energy, const Eigen::MatrixXd& fock,
                                const Eigen::MatrixXd& density, Eigen::MatrixXd& result) {
  const int previous = static_cast<int>(Energies.size());
  Energies.conservativeResize(previous + 1);
  Energies(previous) = energy;
  Solutions.push_back(fock);
  Densities.push_back(density);
  const int n = previous + 1;
  Eigen::MatrixXd b = Eigen::MatrixXd::Zero(n, n);
  if (previous > 0) b.topLeftCorner(previous, previous) = BMatrix;
  const Eigen::MatrixXd& f_new = Solutions.back();
  const Eigen::MatrixXd& p_new = Densities.back();
  // Stops short of the newest entry: its difference from itself is zero, which b already holds on
  // the diagonal.
  for (int i = 0; i < n - 1; ++i) {
    // Tr[X Y] of two general matrices is the sum of X .* Y^T.
    const double v =
        0.5 * (Solutions[i] - f_new).cwiseProduct((Densities[i] - p_new).transpose()).sum();
    b(i, n - 1) = v;
    b(n - 1, i) = v;
  }
  bool interpolated = false;
  if (n >= MinNumSolsForDIIS) {
    Eigen::VectorXd c;
    SolveQuadraticProgramming(b, Energies, c);
    Eigen::MatrixXd sum = Eigen::MatrixXd::Zero(f_new.rows(), f_new.cols());
    for (int i = 0; i < n; ++i) sum += c(i) * Solutions[i];
    result = sum;
    interpolated = true;
  } else {
    result = Solutions.back();
  }
  // Stored untrimmed, because RemoveOldSolutions cuts this matrix in step with the other
  // histories.
  BMatrix = b;
  RemoveOldSolutions();
  return interpolated;
}

void EDIIS::SolveQuadraticProgramming(const Eigen::MatrixXd& B, const Eigen::VectorXd& E,
                                      Eigen::VectorXd& c) {
  QuadraticModel model{B, E};
  const int n = static_cast<int>(E.size());
  // libLBFGS may need aligned storage for its vector code, so x comes from its own allocator and
  // goes back through lbfgs_free.
  lbfgsfloatval_t* x = lbfgs_malloc(n);
  // Gradient component l carries a factor x_l, so an entry starting at zero would never move. All
  // ones start from equal weights 1/n.
  for (int i = 0; i < n; ++i) x[i] = 1.0;
  lbfgs_parameter_t parameters;
  lbfgs_parameter_init(&parameters);
  lbfgsfloatval_t value = 0.0;
  // Whatever the minimiser reports, its last x still gives coefficients on the simplex.
  lbfgs(n, x, &value, Evaluate, Progress, &model, &parameters);
  double s = 0.0;
  for (int j = 0; j < n; ++j) s += x[j] * x[j];
  c.resize(n);
  for (int i = 0; i < n; ++i) c(i) = x[i] * x[i] / s;
  lbfgs_free(x);
}

void EDIIS::RemoveOldSolutions() {
  if (static_cast<int>(Solutions.size()) <= MaxNumSolsForDIIS) return;
  // After each cut the next oldest entry is at index 0 again. Trimming follows use, so a seventh
  // entry still takes part in its own interpolation before the history returns to six.
  for (int k = 0; k < NumRemoveSols; ++k) {
    Energies = RemovePos(Energies, 0);
    BMatrix = RemoveColRow(BMatrix, 0);
  }
  Solutions.erase(Solutions.begin(), Solutions.begin() + NumRemoveSols);
  Densities.erase(Densities.begin(), Densities.begin() + NumRemoveSols);
}

}  // namespace vexalo
