// Rigid superposition of a further input structure on the start structure (equal weights,
// best proper rotation in the least-squares sense), and the translation removal of a dimer
// direction.
#include <cmath>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_allocate_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_linalg_d.h"

namespace rivevu {

namespace {

double Det3(const double m[3][3]) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Moves coords2 (3 x nat) onto coords1 with the weights given; the translation has already
// been applied when this returns false without rotating.
void AlignWeighted(int32_t nat, const double* coords1, double* coords2, const Array<double>& weight,
                   int32_t pivot) {
  double wsum = 0.0;
  for (int32_t i = 1; i <= nat; ++i) wsum += weight(i);

  double c[3] = {0.0, 0.0, 0.0}, shift[3] = {0.0, 0.0, 0.0};
  if (pivot > 0) {
    for (int j = 0; j < 3; ++j) {
      c[j] = coords1[3 * (pivot - 1) + j];
      shift[j] = coords1[3 * (pivot - 1) + j] - coords2[3 * (pivot - 1) + j];
    }
  } else {
    for (int32_t i = 1; i <= nat; ++i) {
      for (int j = 0; j < 3; ++j) {
        c[j] += weight(i) * coords1[3 * (i - 1) + j];
        shift[j] += weight(i) * (coords1[3 * (i - 1) + j] - coords2[3 * (i - 1) + j]);
      }
    }
    for (int j = 0; j < 3; ++j) c[j] /= wsum, shift[j] /= wsum;
  }
  for (int32_t i = 0; i < nat; ++i)
    for (int j = 0; j < 3; ++j) coords2[3 * i + j] += shift[j];

  // rmat(j,k): reference component j against moved component k.
  double rmat[3][3] = {};
  for (int32_t i = 1; i <= nat; ++i) {
    const double* a = coords1 + 3 * (i - 1);
    const double* b = coords2 + 3 * (i - 1);
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) rmat[j][k] += weight(i) * (a[j] - c[j]) * (b[k] - c[k]);
  }
  for (auto& row : rmat)
    for (double& v : row) v /= wsum;

  // rtr = transpose(rmat) * rmat, column-major for the eigensolver.
  double rtr[9], eigval[3], eigvec[9];
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) {
      double s = 0.0;
      for (int l = 0; l < 3; ++l) s += rmat[l][j] * rmat[l][k];
      rtr[j + 3 * k] = s;
    }
  rv_matrix_diagonalise(3, rtr, eigval, eigvec);
  auto ev = [&](int row, int col) { return eigvec[row + 3 * col]; };

  double rsmat[3][3] = {}, rotmat[3][3] = {};
  for (int pass = 1; pass <= 2; ++pass) {
    bool complete_first = false;
    for (int k = 0; k < 3; ++k) {
      if (eigval[k] < 1.0e-8) {
        if (k > 0) return;  // at most one non-negligible direction: translation only
        complete_first = true;
        continue;
      }
      const double scale = 1.0 / std::sqrt(eigval[k]);
      for (int i = 0; i < 3; ++i) {
        double s = 0.0;
        for (int l = 0; l < 3; ++l) s += rmat[i][l] * ev(l, k);
        rsmat[i][k] = s * scale;
      }
      if (pass == 2 && k == 0)
        for (int i = 0; i < 3; ++i) rsmat[i][0] = -rsmat[i][0];
    }
    if (complete_first) {
      const double a[3] = {rsmat[0][1], rsmat[1][1], rsmat[2][1]};
      const double b[3] = {rsmat[0][2], rsmat[1][2], rsmat[2][2]};
      const double sign = pass == 2 ? -1.0 : 1.0;
      rsmat[0][0] = sign * (a[1] * b[2] - a[2] * b[1]);
      rsmat[1][0] = sign * (a[2] * b[0] - a[0] * b[2]);
      rsmat[2][0] = sign * (a[0] * b[1] - a[1] * b[0]);
    }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double s = 0.0;
        for (int k = 0; k < 3; ++k) s += rsmat[i][k] * ev(j, k);
        rotmat[i][j] = s;
      }
    const double det = Det3(rotmat);
    if (det > 0.0) break;
    if (det < 0.0 && pass == 2)
      rv_fail("Error in rv_cartesian_align, obtained a mirroring instead of rotation.");
  }

  for (int32_t i = 0; i < nat; ++i) {
    double d[3];
    for (int j = 0; j < 3; ++j) d[j] = coords2[3 * i + j] - c[j];
    for (int j = 0; j < 3; ++j)
      coords2[3 * i + j] = rotmat[j][0] * d[0] + rotmat[j][1] * d[1] + rotmat[j][2] * d[2] + c[j];
  }
}

}  // namespace

void rv_cartesian_align(int32_t nat, const double* coords1, double* coords2) {
  if (!glob.atoms_input) return;
  int32_t pivot = 0, nfrozen = 0;
  for (int32_t i = 1; i <= nat; ++i) {
    const int32_t code = glob.atom_spec(i);
    if (code < -1) return;  // a partly frozen atom: no alignment is wanted
    if (code == -1) ++nfrozen, pivot = i;
  }
  if (nfrozen >= 2) return;

  Array<double> weight;
  allocate_r1(weight, nat);
  weight.fill(1.0);
  // The weights are released on every way out, including the failure path.
  struct Release {
    Array<double>& w;
    ~Release() { deallocate_r1(w); }
  } release{weight};
  AlignWeighted(nat, coords1, coords2, weight, nfrozen == 1 ? pivot : 0);
}

void rv_coords_tranrot(int32_t nvar, double* vector) {
  // Only Cartesian dimer points without mass weighting and without frozen atoms carry an
  // overall translation that can be removed; internal coordinates have none.
  if (glob.icoord % 10 != 0 || glob.massweight) return;
  const int32_t nat = nvar / 3;
  if (nat * 3 != nvar || nat < 1 || nat != glob.nat) return;
  for (int32_t i = 1; i <= nat; ++i)
    if (glob.atom_spec(i) < 0) return;
  double mean[3] = {0.0, 0.0, 0.0};
  for (int32_t i = 0; i < nat; ++i)
    for (int j = 0; j < 3; ++j) mean[j] += vector[3 * i + j];
  for (int j = 0; j < 3; ++j) mean[j] /= nat;
  for (int32_t i = 0; i < nat; ++i)
    for (int j = 0; j < 3; ++j) vector[3 * i + j] -= mean[j];
}

}  // namespace rivevu
