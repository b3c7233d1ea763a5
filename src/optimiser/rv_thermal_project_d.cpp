// Vibrational eigenvalues of the Hessian in mass-weighted Cartesians: an orthonormal basis is
// built whose first vectors are the three mass-weighted translations and the rotations about
// the principal axes (two for a linear molecule), completed from the unit vectors by modified
// Gram-Schmidt; only the block of the remaining vectors is diagonalised. The normal modes are
// printed as Cartesian displacements.
#include <cmath>
#include <cstdio>
#include <vector>

#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hessian_d.h"
#include "optimiser/rv_lapack.h"
#include "optimiser/rv_linalg_d.h"

namespace rivevu {

namespace {

void PrintRow(const double* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i) std::printf("%15.5f", v[i]);
  std::printf("\n");
}

// The fallback of every failed projection: the unprojected eigenvalues.
void Unprojected(int32_t& npmodes, double* peigval) {
  // The count covers all nivar eigenvalues, near-zero translations and rotations included. As tok
  // stays false on this route, rv_thermal sorts those out itself by the glob.nzero smallest
  // magnitudes.
  npmodes = glob.nivar;
  for (int32_t i = 1; i <= glob.nivar; ++i) peigval[i - 1] = rv_hessian.eigval(i);
}

}  // namespace

// peigval must have room for nivar values. On success tok is true, the first npmodes entries hold
// the vibrational eigenvalues and the rest are zero; on every early return tok is false and all
// nivar entries are the plain Hessian eigenvalues.
void rv_thermal_project(int32_t& npmodes, double* peigval, bool& tok) {
  tok = false;
  const int32_t nat = glob.nat, nivar = glob.nivar;
  // A single atom has no rotations, and the code below takes row 3 * (i - 1) + k of a vector as
  // component k of atom i, which holds only when every atom contributes three variables.
  if (nat == 1 || nivar != 3 * nat) {
    std::printf("\n Frozen atoms found: no modes will be projected out\n");
    Unprojected(npmodes, peigval);
    return;
  }
  std::printf("\n Projecting out translational and rotational modes\n");
  const size_t nv = static_cast<size_t>(nivar);
  std::vector<double> comcoords(nv);
  rv_cartesian_itox(nat, nivar, glob.nicore, glob.massweight, glob.icoords.data(),
                    comcoords.data());
  double com[3] = {0.0, 0.0, 0.0}, total = 0.0;
  for (int32_t i = 1; i <= nat; ++i) {
    total += glob.mass(i);
    for (int k = 0; k < 3; ++k) com[k] += glob.mass(i) * comcoords[3 * (i - 1) + k];
  }
  // With the centre of mass at the origin the sum of m * r is zero, which makes the rotation
  // vectors built below orthogonal to the translations.
  for (double& c : com) c /= total;
  for (int32_t i = 0; i < nat; ++i)
    for (int k = 0; k < 3; ++k) comcoords[3 * i + k] -= com[k];
  double inertia[9] = {0.0};
  const auto I = [&](int a, int b) -> double& { return inertia[a + 3 * b]; };
  for (int32_t i = 0; i < nat; ++i) {
    const double m = glob.mass(i + 1), x = comcoords[3 * i], y = comcoords[3 * i + 1],
                 z = comcoords[3 * i + 2];
    I(0, 0) += m * (y * y + z * z);
    I(1, 1) += m * (x * x + z * z);
    I(2, 2) += m * (x * x + y * y);
    I(0, 1) -= m * x * y;
    I(0, 2) -= m * x * z;
    I(1, 2) -= m * y * z;
  }
  I(1, 0) = I(0, 1);
  I(2, 0) = I(0, 2);
  I(2, 1) = I(1, 2);
  double moments[3], axes[9];
  rv_matrix_diagonalise(3, inertia, moments, axes);
  // Component k of principal axis a; the axes are the columns of the eigenvector matrix.
  const auto X = [&](int k, int a) { return axes[k + 3 * a]; };
  if (printl > 5) {
    std::printf("\n Centre of mass\n");
    PrintRow(com, 3);
    std::printf(" Moment of inertia tensor\n");
    for (int a = 0; a < 3; ++a) {
      const double row[3] = {I(a, 0), I(a, 1), I(a, 2)};
      PrintRow(row, 3);
    }
    std::printf(" Principal moments of inertia\n");
    PrintRow(moments, 3);
    std::printf(" Principal axes\n");
    for (int a = 0; a < 3; ++a) {
      const double row[3] = {X(0, a), X(1, a), X(2, a)};
      PrintRow(row, 3);
    }
  }

  std::vector<double> transmat(nv * nv, 0.0);
  const auto T = [&](int32_t row, int32_t col) -> double& {
    return transmat[static_cast<size_t>(row - 1) + static_cast<size_t>(col - 1) * nv];
  };
  for (int32_t i = 1; i <= nat; ++i) {
    // A mass-weighted coordinate is sqrt(m) times the Cartesian one, so a common shift of all
    // atoms moves each by sqrt(m) in these variables.
    const double s = std::sqrt(glob.mass(i));
    const int32_t r = 3 * (i - 1);
    const double* rel = &comcoords[static_cast<size_t>(r)];
    double p[3];
    // Position of the atom along the three principal axes.
    for (int a = 0; a < 3; ++a) p[a] = rel[0] * X(0, a) + rel[1] * X(1, a) + rel[2] * X(2, a);
    for (int k = 0; k < 3; ++k) {
      T(r + 1 + k, 1 + k) = s;
      // Columns 4 to 6 are sqrt(m) times the cross product of a principal axis with the position.
      // Their mutual overlaps are the off-diagonal inertia elements in the principal frame, which
      // are zero, so normalising is enough and no orthogonalisation is needed.
      T(r + 1 + k, 4) = (p[1] * X(k, 2) - p[2] * X(k, 1)) * s;
      T(r + 1 + k, 5) = (p[2] * X(k, 0) - p[0] * X(k, 2)) * s;
      T(r + 1 + k, 6) = (p[0] * X(k, 1) - p[1] * X(k, 0)) * s;
    }
  }
  int32_t nmodes = 6, vanished = 0;
  for (int32_t c = 1; c <= 6; ++c) {
    double* col = &transmat[static_cast<size_t>(c - 1) * nv];
    const double n2 = ddot(nivar, col, col);
    // For a rotation column the squared norm is the moment of inertia about its axis. A linear
    // molecule lying along the first axis has p[1] = p[2] = 0, so column 4 vanishes and five modes
    // remain.
    if (n2 < 1e-12) {
      vanished = c;
      nmodes -= 1;
      if (nmodes <= 4) {
        std::printf(" Error: too few rotational/translation modes\n");
        Unprojected(npmodes, peigval);
        return;
      }
      continue;
    }
    const double f = 1.0 / std::sqrt(n2);
    for (size_t k = 0; k < nv; ++k) col[k] *= f;
  }
  // The basis vectors must fill columns 1 to nmodes without a gap. With column 4 vanished, column
  // 6 moves there and leaves 4 and 5 as the rotations; the freed column 6 is filled by the
  // completion below.
  if (nmodes == 5 && vanished != 6) {
    for (int32_t k = 1; k <= nivar; ++k) {
      T(k, vanished) = T(k, 6);
      T(k, 6) = 0.0;
    }
  }
  std::printf("\n Number of translational/rotational modes:%4d\n", nmodes);

  int32_t k = nmodes;
  std::vector<double> trialv(nv);
  // The unit vectors span the whole space, so trying them in turn can supply the missing nivar -
  // nmodes columns; k counts the columns finished so far.
  for (int32_t i = 1; i <= nivar && k < nivar; ++i) {
    std::fill(trialv.begin(), trialv.end(), 0.0);
    trialv[static_cast<size_t>(i - 1)] = 1.0;
    const int32_t kk = k;
    for (int32_t l = 1; l <= kk; ++l) {
      const double* col = &transmat[static_cast<size_t>(l - 1) * nv];
      // The overlap is taken with the already reduced trial vector, not with the original unit
      // vector, which keeps rounding errors from building up.
      const double d = ddot(nivar, col, trialv.data());
      for (size_t m = 0; m < nv; ++m) trialv[m] -= d * col[m];
    }
    const double n2 = ddot(nivar, trialv.data(), trialv.data());
    // A unit vector that already lies in the span of the finished columns leaves only rounding
    // noise, and scaling that up would give a meaningless direction.
    if (n2 > 1e-12) {
      k += 1;
      const double f = 1.0 / std::sqrt(n2);
      for (int32_t m = 1; m <= nivar; ++m) T(m, k) = trialv[static_cast<size_t>(m - 1)] * f;
    }
  }
  if (k < nivar) {
    std::printf(" Error: unable to generate transformation matrix\n");
    Unprojected(npmodes, peigval);
    return;
  }
  if (printl > 5) {
    std::printf("\n Transformation matrix\n");
    rv_matrix_print(nivar, nivar, transmat.data());
  }

  std::vector<double> peigvec(nv * nv, 0.0), phess(nv * nv, 0.0), tt(nv * nv);
  // peigvec serves as scratch space for Hessian times basis; the transposed basis then multiplies
  // it from the left to give phess.
  rv_matrix_multiply(nivar, nivar, nivar, 1.0, glob.ihessian.data(), transmat.data(), 0.0,
                     peigvec.data());
  for (size_t r = 0; r < nv; ++r)
    for (size_t c = 0; c < nv; ++c) tt[c + r * nv] = transmat[r + c * nv];
  rv_matrix_multiply(nivar, nivar, nivar, 1.0, tt.data(), peigvec.data(), 0.0, phess.data());
  if (printl > 5) {
    std::printf("\n Hessian matrix after projection:\n");
    rv_matrix_print(nivar, nivar, phess.data());
  }

  for (int32_t i = 0; i < nivar; ++i) peigval[i] = 0.0;
  // Clears the scratch product, since the eigenvectors fill only the top left npmodes by npmodes
  // corner.
  std::fill(peigvec.begin(), peigvec.end(), 0.0);
  npmodes = nivar - nmodes;
  const size_t np = static_cast<size_t>(npmodes);
  // Rows and columns from nmodes onwards belong to the vibrations; their coupling to translations
  // and rotations is dropped. A bent triatomic has nivar = 9 and nmodes = 6, so the block is 3 by
  // 3.
  std::vector<double> block(np * np), vectors(np * np);
  for (size_t c = 0; c < np; ++c)
    for (size_t r = 0; r < np; ++r) block[r + c * np] = phess[(nmodes + r) + (nmodes + c) * nv];
  rv_matrix_diagonalise(npmodes, block.data(), peigval, vectors.data());
  for (size_t c = 0; c < np; ++c)
    for (size_t r = 0; r < np; ++r) peigvec[r + c * nv] = vectors[r + c * np];
  if (printl > 5) {
    std::printf(" Vibrational submatrix eigenvalues:\n");
    for (int32_t i = 1; i <= npmodes; ++i) {
      std::printf("%9.5f", peigval[i - 1]);
      if (i % 12 == 0 || i == npmodes) std::printf("\n");
    }
    std::printf(" Vibrational submatrix eigenvectors:\n");
    rv_matrix_print(npmodes, npmodes, vectors.data());
  }

  std::vector<double> pmodes(nv * nv, 0.0);
  for (int32_t j = 1; j <= nivar; ++j) {
    // Integer division finds the atom of variable j: j = 4 gives 3 / 3 + 1 = 2. Dividing by the
    // root of its mass turns the mass-weighted component, expanded in the vibrational basis
    // columns, into a Cartesian displacement.
    const double s = std::sqrt(glob.mass((j - 1) / 3 + 1));
    for (int32_t i = 1; i <= npmodes; ++i) {
      double sum = 0.0;
      for (int32_t l = 1; l <= npmodes; ++l)
        sum += peigvec[static_cast<size_t>(l - 1) + static_cast<size_t>(i - 1) * nv] * T(j, nmodes + l);
      pmodes[static_cast<size_t>(j - 1) + static_cast<size_t>(i - 1) * nv] = sum / s;
    }
  }
  // Removing the mass weights changed the lengths, so each mode is scaled back to unit norm.
  for (int32_t i = 1; i <= npmodes; ++i) {
    double* col = &pmodes[static_cast<size_t>(i - 1) * nv];
    const double f = 1.0 / std::sqrt(ddot(nivar, col, col));
    for (size_t m = 0; m < nv; ++m) col[m] *= f;
  }
  if (printl > 3) {
    std::printf("\n Normalised normal modes (Cartesian coordinates):\n");
    rv_matrix_print(nivar, npmodes, pmodes.data());
  }
  tok = true;
}

}  // namespace rivevu
