// The HDLC code's fatal exit and output flush, free routines that every HDLC module calls, and
// the residue list: destruction of one or all residues and the record of a singular G matrix.
#include "optimiser/rv_hdlc_hdlclib_d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hdlc_constraint_d.h"
#include "optimiser/rv_hdlc_matrixlib_d.h"
#include "optimiser/rv_hdlc_primitive_d.h"

namespace rivevu {

// The action is just printed: "stop" and "abort" both end in rv_fail. Callers do no recovery of
// their own after this call, for example the size checks that guard copies into fixed buffers.
void hdlc_errflag(const std::string& message, const std::string& action) {
  // Always on standard output, whatever the print level.
  std::printf("HDLC-errflag, action: %s\n", action.c_str());
  rv_fail(message);
}

void rv_flushout() { std::fflush(stdout); }

namespace {
void ReleaseIfPresent(Array<double>& a) {
  if (a.allocated()) deallocate_r1(a);
}
void ReleaseIfPresent(Array<int32_t>& a) {
  if (a.allocated()) deallocate_i1(a);
}
}  // namespace

// Unlinks the residue from the list and then releases its storage. Links are residue numbers that
// index hdlc.res directly, with -1 for no neighbour, so the neighbours have to be patched while
// the residue's own links still hold.
void hdlc_destroy(residue_type& residue) {
  if (printl > 4) std::printf("Destroying HDLC residue %4d\n\n", residue.number);
  auto at_number = [](int32_t n) -> residue_type& { return hdlc.res[static_cast<size_t>(n)]; };
  // The four cases are a lone residue, the last, the first and one in the middle; at the ends
  // hdlc.first or hdlc.last has to move as well.
  if (residue.next == -1 && residue.prev == -1) {
    hdlc.first = -1;
    hdlc.last = -1;
  } else if (residue.next == -1) {
    hdlc.last = residue.prev;
    at_number(residue.prev).next = -1;
  } else if (residue.prev == -1) {
    hdlc.first = residue.next;
    at_number(residue.next).prev = -1;
  } else {
    at_number(residue.prev).next = residue.next;
    at_number(residue.next).prev = residue.prev;
  }
  ReleaseIfPresent(residue.x);
  ReleaseIfPresent(residue.y);
  ReleaseIfPresent(residue.z);
  ReleaseIfPresent(residue.iconn);
  ReleaseIfPresent(residue.ibend);
  ReleaseIfPresent(residue.irots);
  ReleaseIfPresent(residue.icons);
  ReleaseIfPresent(residue.vcons);
  ReleaseIfPresent(residue.biasv);
  matrix_destroy(residue.ut);
  matrix_destroy(residue.oldxyz);
  matrix_destroy(residue.iweight);
  hdlc.nres -= 1;
  // Marks the slot as unused; coord_cart_to_hdlc checks the number before it uses it as an index.
  residue.number = -1;
}

// Destroys from the front of the list; hdlc_destroy moves hdlc.first on, which is what advances
// the loop. With keep set, the error counts are saved first, n at most.
void hdlc_destroy_all(bool keep, int32_t n, int32_t* err_cnt) {
  if (printl > 1) std::printf("Destroying all HDLC residues\n\n");
  int32_t i = 1;
  while (hdlc.nres != 0 && hdlc.first > 0) {
    residue_type& r = hdlc.res[static_cast<size_t>(hdlc.first)];
    // Skipped residues leave no gap. Counts 5, 2000 and 7 without constraints are saved as 5 and
    // 7, so a place in err_cnt is not a residue number.
    if (keep && (r.err_cnt < 2000 || r.ncons > 0) && i <= n) {
      err_cnt[i - 1] = r.err_cnt;
      ++i;
    }
    hdlc_destroy(r);
  }
}

// Success sets valid back to 1, so a later good geometry clears an earlier failure. A singular
// matrix is recorded and the run goes on.
void hdlc_report_failure(residue_type& residue, bool fail, const std::string& routine) {
  residue.valid = fail ? 0 : 1;
  if (fail && printl > 1)
    std::printf("\nG matrix linear dependent in residue %3d, routine: %s\n\n", residue.number,
                routine.c_str());
}

void vector_initialise(double* v, int32_t n, double value) {
  for (int32_t k = 0; k < n; ++k) v[k] = value;
}

}  // namespace rivevu

namespace rivevu {

namespace {

// Derivative blocks b(k, j): component k of the j-th atom of the primitive, from the packed
// coordinates c (x, y, z of the first atom, then of the second, ...).
using Block = double[3][4];

double Length(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Derivative of a distance: the unit vector along the bond, negative on the first atom. For atoms
// at z = 0 and z = 2 the z entries are -1 and 1. The atoms must not coincide, since r divides.
void str_dlc(const double* c, Block b) {
  double rij[3];
  for (int k = 0; k < 3; ++k) rij[k] = c[3 + k] - c[k];
  const double r = Length(rij);
  for (int k = 0; k < 3; ++k) {
    b[k][0] = -rij[k] / r;
    b[k][1] = -b[k][0];
  }
}

// Derivative of the angle at the second atom. With arms along x and y, both of length 1, the first
// atom gets (0, -1, 0): moving it towards the third atom closes the angle. The centre takes minus
// the sum of the ends, because shifting all three atoms leaves the angle alone.
void bend_dlc(const double* c, Block b) {
  double rji[3], rjk[3], eji[3], ejk[3];
  for (int k = 0; k < 3; ++k) rji[k] = c[k] - c[3 + k], rjk[k] = c[6 + k] - c[3 + k];
  const double lji = Length(rji), ljk = Length(rjk);
  double cost = 0.0;
  for (int k = 0; k < 3; ++k) {
    eji[k] = rji[k] / lji;
    ejk[k] = rjk[k] / ljk;
    cost += eji[k] * ejk[k];
  }
  // Rounding can push cost slightly past 1, and the root of a negative number would spread NaN
  // through the row.
  const double rad = 1.0 - cost * cost;
  const double sint = rad > 0.0 ? std::sqrt(rad) : 0.0;
  for (int k = 0; k < 3; ++k) {
    // At 0 or 180 degrees the derivative has no finite value, so the row is set to zero instead of
    // dividing by sint.
    if (sint < 1e-20) {
      b[k][0] = b[k][1] = b[k][2] = 0.0;
      continue;
    }
    b[k][2] = (ejk[k] * cost - eji[k]) / (ljk * sint);
    b[k][0] = (eji[k] * cost - ejk[k]) / (lji * sint);
    b[k][1] = -b[k][0] - b[k][2];
  }
}

// Derivative of a dihedral over the chain 1-2-3-4, also used for impropers. cr1 and cr2 are normal
// to the planes 1-2-3 and 2-3-4, and their lengths are the sines of the angles at atoms 2 and 3,
// hence the squared sines in the divisors.
void tors_dlc(const double* c, Block b) {
  double rij[3], rjk[3], rkl[3];
  for (int k = 0; k < 3; ++k) {
    rij[k] = c[3 + k] - c[k];
    rjk[k] = c[6 + k] - c[3 + k];
    rkl[k] = c[9 + k] - c[6 + k];
  }
  const double dij = Length(rij), djk = Length(rjk), dkl = Length(rkl);
  double eij[3], ejk[3], ekl[3];
  for (int k = 0; k < 3; ++k) eij[k] = rij[k] / dij, ejk[k] = rjk[k] / djk, ekl[k] = rkl[k] / dkl;
  const double cr1[3] = {eij[1] * ejk[2] - eij[2] * ejk[1], eij[2] * ejk[0] - eij[0] * ejk[2],
                         eij[0] * ejk[1] - eij[1] * ejk[0]};
  const double cr2[3] = {ejk[1] * ekl[2] - ejk[2] * ekl[1], ejk[2] * ekl[0] - ejk[0] * ekl[2],
                         ejk[0] * ekl[1] - ejk[1] * ekl[0]};
  // The minus sign turns the angle between successive bond vectors into the bond angle at the
  // shared atom.
  const double cos2 = -(eij[0] * ejk[0] + eij[1] * ejk[1] + eij[2] * ejk[2]);
  const double cos3 = -(ejk[0] * ekl[0] + ejk[1] * ekl[1] + ejk[2] * ekl[2]);
  const double r2 = 1.0 - cos2 * cos2, r3 = 1.0 - cos3 * cos3;
  const double sin2 = r2 > 0.0 ? std::sqrt(r2) : 0.0, sin3 = r3 > 0.0 ? std::sqrt(r3) : 0.0;
  // If three neighbouring atoms are in line, their plane is undefined; the terms of that end are
  // dropped while the other end still contributes.
  const bool s2 = sin2 > 1e-20, s3 = sin3 > 1e-20;
  for (int k = 0; k < 3; ++k) {
    const double t1 = s2 ? -cr1[k] / (dij * sin2 * sin2) : 0.0;
    const double x1 = s2 ? (djk - dij * cos2) * cr1[k] / (djk * dij * sin2 * sin2) : 0.0;
    const double x2 = s3 ? cos3 * cr2[k] / (djk * sin3 * sin3) : 0.0;
    const double x3 = s3 ? cr2[k] / (dkl * sin3 * sin3) : 0.0;
    b[k][0] = t1;
    b[k][1] = x1 - x2;
    b[k][3] = x3;
    // The third atom balances the other three, since moving the whole chain does not change the
    // dihedral.
    b[k][2] = -b[k][0] - b[k][1] - b[k][3];
  }
}

}  // namespace

// Builds the derivatives of the primitives with respect to the Cartesians, one row per primitive:
// stretches, bends, torsions, then Cartesians. coord_cart_to_hdlc must produce its values in this
// same order, because ut combines both by position. nprim is the size worked out in advance, np
// the number of rows written.
void hdlc_make_bprim(int32_t natom, const double* x, const double* y, const double* z,
                     int32_t nconn, const Array<int32_t>& iconn, int32_t nbend,
                     const Array<int32_t>& ibend, int32_t nrots, const Array<int32_t>& irots,
                     int32_t& np, matrix& bprim, int32_t& nprim, const double* xweight,
                     matrix& primweight) {
  if (printl > 5) std::printf("     Entering B matrix generator\n");
  nprim = nconn + nbend + nrots + (hdlc.internal ? 0 : 3 * natom);
  for (int32_t i = 1; i <= nbend; ++i) {
    // The bend count above includes a linear bend once, and this adds its second value. Three
    // atoms with 2 stretches, 1 linear bend and Cartesians give 2 + 1 + 9 + 1 = 13.
    if (ibend(1, i) != 0 && ibend(4, i) < 0) {
      nprim += 1;
      if (printl > 5) std::printf("     Linear bend %5d counts as two primitives\n", i);
    }
  }
  if (printl > 5) {
    if (hdlc.internal) {
      std::printf("     Number of internal coordinates = %5d\n\n", nprim);
    } else {
      std::printf("     Number of primitives = %5d\n     Of which are %5d Cartesians\n\n", nprim,
                  3 * natom);
    }
  }
  // Work row shared by all primitives. It has to be zero between rows, and the two helpers below
  // reset just the entries they set, which is cheaper than clearing the row for each primitive.
  Array<double> brow;
  allocate_r2(brow, 3, natom);
  brow.fill(0.0);
  // A matrix left over from an earlier call is reused, as coord_hdlc_to_cart does in its cycles;
  // the primitive count must not have changed in between.
  if (!bprim.data.allocated()) {
    if (printl > 5) std::printf("       Allocating new B matrix\n");
    bprim = matrix_create(nprim, 3 * natom, "B matrix");
  }
  if (!primweight.data.allocated()) {
    if (printl > 5) std::printf("       Allocating new Prim Weight matrix\n");
    primweight = matrix_create(nprim, 1, "Prim Weight");
  }
  auto w = [&](int32_t a) { return xweight[a - 1]; };

  // One primitive row over the atoms given (1 to 4 of them), in the primitive's order.
  auto emit = [&](int32_t row, const int32_t* atoms, int n, void (*dlc)(const double*, Block),
                  double weight) {
    double c[12];
    Block b = {};
    for (int j = 0; j < n; ++j) {
      c[3 * j] = x[atoms[j] - 1], c[3 * j + 1] = y[atoms[j] - 1], c[3 * j + 2] = z[atoms[j] - 1];
    }
    dlc(c, b);
    // Guards against a weight vector, possibly supplied by the caller, that is shorter than the
    // number of rows.
    if (row >= 1 && row <= primweight.np[0]) primweight.data(row, 1) = weight;
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < 3; ++k) brow(k + 1, atoms[j]) = b[k][j];
    matrix_set_row(bprim, 3 * natom, brow.data(), row);
    for (int j = 0; j < n; ++j)
      for (int k = 1; k <= 3; ++k) brow(k, atoms[j]) = 0.0;
  };
  // A row with a single 1.0 (a Cartesian component of one atom).
  auto emit_unit = [&](int32_t row, int32_t atom, int32_t k, double weight) {
    if (row >= 1 && row <= primweight.np[0]) primweight.data(row, 1) = weight;
    brow(k, atom) = 1.0;
    matrix_set_row(bprim, 3 * natom, brow.data(), row);
    brow(k, atom) = 0.0;
  };

  int32_t row = 0;
  for (int32_t i = 1; i <= nconn; ++i) {
    row = i;
    const int32_t atoms[2] = {iconn(1, i), iconn(2, i)};
    emit(row, atoms, 2, str_dlc, 0.5 * (w(atoms[1]) + w(atoms[0])));
  }
  for (int32_t i = 1; i <= nbend; ++i) {
    // An entry without a first atom produces no row and does not advance the counter;
    // coord_cart_to_hdlc skips the same entries.
    if (ibend(1, i) < 1) continue;
    row += 1;
    // Row 4 chooses the form: 0 is an ordinary angle, a positive value is the fourth atom of an
    // improper dihedral, and a negative one is a linear bend.
    const int32_t kind = ibend(4, i);
    if (kind == 0) {
      const int32_t atoms[3] = {ibend(1, i), ibend(2, i), ibend(3, i)};
      emit(row, atoms, 3, bend_dlc, (w(atoms[0]) + w(atoms[1]) + w(atoms[2])) / 3.0);
    } else if (kind > 0) {
      const int32_t atoms[4] = {ibend(1, i), ibend(2, i), ibend(3, i), kind};
      emit(row, atoms, 4, tors_dlc, 0.25 * (w(atoms[0]) + w(atoms[1]) + w(atoms[2]) + w(atoms[3])));
    } else {
      // The two values of a linear bend are coordinates of its centre B (y, then z or x), so
      // the exact derivative is one unit entry; the end atoms' columns stay zero.
      const int32_t a = ibend(1, i), centre = ibend(2, i), cc = ibend(3, i);
      emit_unit(row, centre, 2, 0.5 * (w(centre) + w(cc)));
      row += 1;
      emit_unit(row, centre, kind == -1 ? 3 : 1, 0.5 * (w(a) + w(centre)));
    }
  }
  for (int32_t i = 1; i <= nrots; ++i) {
    row += 1;
    const int32_t atoms[4] = {irots(1, i), irots(2, i), irots(3, i), irots(4, i)};
    emit(row, atoms, 4, tors_dlc, 0.25 * (w(atoms[0]) + w(atoms[1]) + w(atoms[2]) + w(atoms[3])));
  }
  // These unit rows give the matrix full column rank, so outside internal mode the 3 natom
  // directions are covered even if the stretches, bends and torsions are not enough.
  if (!hdlc.internal) {
    for (int32_t a = 1; a <= natom; ++a)
      for (int32_t k = 1; k <= 3; ++k) emit_unit(++row, a, k, w(a));
  }
  np = row;
  if (printl > 5) matrix_print(bprim);
  deallocate_r2(brow);
}

}  // namespace rivevu

namespace rivevu {

// Turns the redundant primitives into d independent combinations. G = B Bt has zero eigenvalues
// for the redundant directions, and the eigenvectors of the non-zero ones become the rows of ut,
// orthonormal in primitive space.
void hdlc_make_ut(matrix& ut, const matrix& bprim) {
  if (printl > 5) std::printf("     Entering UT matrix generator\n");
  const int32_t p = bprim.np[0], x = bprim.np[1];
  // In internal mode overall translation and rotation are left out, three each: 4 atoms give 12 -
  // 6 = 6 coordinates.
  const int32_t d = hdlc.internal ? x - 6 : x;
  if (p < d) {
    std::printf("There are %5d primitives and %5d required!\n", p, d);
    hdlc_errflag("Insufficient primitive coordinates", "abort");
  }
  matrix g = matrix_create(p, p, "G matrix");
  // Created with the shape of bprim, because the copy is made first and the transpose then swaps
  // the dimensions in place.
  matrix bt = matrix_create(p, x, "Bt matrix");
  matrix_copy(bprim, bt);
  matrix_transpose(bt);
  matrix_multiply(1.0, bprim, bt, 0.0, g);
  matrix_destroy(bt);

  matrix vectors = matrix_create(p, p, "R vectors");
  matrix roots = matrix_create(p, 1, "R roots");
  if (matrix_diagonalise(g, vectors, roots, false) != 0) {
    matrix_destroy(g);
    matrix_destroy(vectors);
    matrix_destroy(roots);
    hdlc_errflag("G matrix could not be diagonalised", "stop");
  }
  matrix_destroy(g);

  matrix_destroy(ut);
  ut = matrix_create(d, p, "Ut matrix");
  Array<double> work;
  allocate_r1(work, p);
  matrix_get(roots, p, work.data());
  if (printl > 5) {
    std::printf("     Eigenvalue structure of primitive G matrix\n\n");
    for (int32_t k = 1; k <= p; ++k) std::printf("     Eigenvalue %5d = %13.8f\n", k, work(k));
  }
  // Eigenvalues up to 1e-8 count as zero. If fewer than d remain, some motion of the atoms changes
  // no primitive, and no choice of combinations can describe it.
  int32_t nonzero = 0;
  for (int32_t k = 1; k <= p; ++k)
    if (std::fabs(work(k)) > 1e-8) ++nonzero;
  auto degrees_block = [&] {
    std::printf("\n     The system has %5d degrees of freedom, and %5d non-zero eigenvalues\n\n", d,
                nonzero);
  };
  if (printl > 4) degrees_block();
  if (nonzero < d) {
    // At higher print levels the counts are already out, so they are not printed twice.
    if (printl <= 4) degrees_block();
    deallocate_r1(work);
    matrix_destroy(vectors);
    matrix_destroy(roots);
    // Stretches within a plane have no derivative out of it, so connecting every pair does not
    // help a flat system; this case gets a message of its own.
    if (hdlc.internal && hdlc.contyp == 1 && hdlc.nres == 1)
      hdlc_errflag("DLC based on total connection cannot be used for a planar system", "stop");
    hdlc_errflag("Too few delocalised coordinates with non-zero values", "stop");
  }
  if (printl > 5) matrix_print(vectors);
  std::vector<double> column(static_cast<size_t>(p));
  // Takes the first d eigenvectors, which relies on matrix_diagonalise returning the largest roots
  // first.
  for (int32_t i = 1; i <= d; ++i) {
    matrix_get_column(vectors, p, column.data(), i);
    matrix_set_row(ut, p, column.data(), i);
  }
  matrix_destroy(roots);
  matrix_destroy(vectors);
  deallocate_r1(work);
  if (printl > 5) matrix_print(ut);
}

// The chain rule: the coordinates are ut times the primitives, so their derivatives are ut (d x p)
// times bprim (p x 3 natom). A matrix already allocated is overwritten, not resized.
void hdlc_make_bhdlc(const matrix& bprim, matrix& bhdlc, const matrix& ut) {
  const int32_t x = bprim.np[1];
  const int32_t d = hdlc.internal ? x - 6 : x;
  if (!bhdlc.data.allocated()) {
    bhdlc = matrix_create(d, x, "B HDLC");
    if (printl > 5) std::printf("       New HDLC B matrix\n\n");
  }
  matrix_multiply(1.0, ut, bprim, 0.0, bhdlc);
  if (printl > 5) matrix_print(bhdlc);
}

// Forms G = B Bt for the delocalised coordinates and inverts it in place. fail tells the caller
// that the inverse is unusable; the matrix is still allocated and must be freed as usual.
void hdlc_make_ighdlc(const matrix& bhdlc, matrix& ighdlc, bool& fail) {
  const int32_t r = bhdlc.np[0], c = bhdlc.np[1];
  if (!ighdlc.data.allocated()) {
    ighdlc = matrix_create(r, r, "HDLC iG");
    if (printl > 5) std::printf("       New HDLC iG matrix\n\n");
  }
  matrix bt = matrix_create(r, c, "HDLC BT");
  matrix_copy(bhdlc, bt);
  matrix_transpose(bt);
  matrix_multiply(1.0, bhdlc, bt, 0.0, ighdlc);
  if (printl > 5) {
    std::printf("       Matrix printed is G HDLC (= B HDLC * BT HDLC) before inversion\n\n");
    matrix_print(ighdlc);
  }
  double det = 0.0;
  matrix_invert(ighdlc, det, true);
  matrix_destroy(bt);
  const int32_t n = ighdlc.np[0];
  if (printl > 5) std::printf("       The HDLC G matrix determinant is %13.5E\n\n", det);
  // G is a Gram matrix: a determinant that is not positive comes only from rounding of a
  // singular matrix, and its inverse is as unusable as that of one with det = 0.
  if (!(det > 0.0)) {
    fail = true;
    return;
  }
  // The n-th root is the geometric mean of the eigenvalues, so the limit does not depend on the
  // size of the residue. With n = 6 a determinant of 1e-54 gives 1e-9 and fails, while 1e-42 gives
  // 1e-7 and passes.
  fail = std::pow(det, 1.0 / n) < 1e-8;
}

}  // namespace rivevu

namespace rivevu {

// Accepts coordinates as one column of 3n values or as a 3 x n matrix. A 3 x 1 matrix fits both
// forms and gives the same single atom either way.
void hdlc_linear_checkin(const matrix& mat, int32_t natom, double* x, double* y, double* z) {
  const int32_t rows = matrix_dimension(mat, 1), cols = matrix_dimension(mat, 2);
  Array<double> xyz_data;
  allocate_r2(xyz_data, rows, cols);
  matrix_get(mat, rows * cols, xyz_data.data());
  if (cols == 1) {
    const int32_t n = rows / 3;
    // Fewer atoms than natom are accepted and leave the rest of x, y and z unset; more would run
    // past the caller's buffers.
    if (n > natom) {
      deallocate_r2(xyz_data);
      hdlc_errflag("Error in hdlc_linear_checkin A", "stop");
    }
    for (int32_t i = 1; i <= n; ++i) {
      x[i - 1] = xyz_data(3 * i - 2, 1);
      y[i - 1] = xyz_data(3 * i - 1, 1);
      z[i - 1] = xyz_data(3 * i, 1);
    }
  } else {
    const int32_t n = cols;
    if (n > natom) {
      deallocate_r2(xyz_data);
      hdlc_errflag("Error in hdlc_linear_checkin B", "stop");
    }
    for (int32_t i = 1; i <= n; ++i) {
      x[i - 1] = xyz_data(1, i);
      y[i - 1] = xyz_data(2, i);
      z[i - 1] = xyz_data(3, i);
    }
  }
  deallocate_r2(xyz_data);
}

// iconn must already have room for nconn pairs; a list of a different length stops the run instead
// of being cut.
void hdlc_con_checkin(const int_matrix& imat, int32_t nconn, Array<int32_t>& iconn) {
  if (int_matrix_dimension(imat, 2) != nconn) hdlc_errflag("Error in hdlc_con_checkin", "stop");
  for (int32_t i = 1; i <= nconn; ++i) {
    iconn(1, i) = imat.data(1, i);
    iconn(2, i) = imat.data(2, i);
  }
}

}  // namespace rivevu

namespace rivevu {

namespace {

void SizeMismatch(const residue_type& res, int32_t rows) {
  std::printf("Residue %4d, natom: %4d; coordinates, natom: %4d\n", res.number, res.natom, rows / 3);
  hdlc_errflag("Size mismatch", "abort");
}

// Keeps a dihedral or improper value continuous with the bias stored at the residue's build.
double ApplyBias(residue_type& res, int32_t nip, double v) {
  // On the first pass the value itself becomes the reference. bias_set is not changed here but at
  // the end of the caller's loops, so that all dihedrals of that pass are recorded.
  if (!res.bias_set) {
    res.biasv(nip) = v;
    return v;
  }
  const double b = res.biasv(nip);
  // Shifts the value by a full turn to the side of the bias: with b = 3.1 and v = -3.1 the
  // difference is -6.2, so v becomes 3.183 and the coordinate moves by 0.083 instead of jumping.
  if (v - b > pi) v -= 2.0 * pi;
  if (v - b < -pi) v += 2.0 * pi;
  // One turn is the limit of the correction; a value still more than pi away cannot be matched to
  // the reference.
  if (v - b > pi || v - b < -pi) {
    std::fflush(stdout);
    std::printf("%.17g\n%.17g\n", b, v);
    rv_fail("HDLC Bias problem");
  }
  // Close to a difference of pi a small further move would flip the side chosen above, so the
  // warning comes shortly before that.
  if (std::fabs(v - b) > 3.0 && printl > 3) {
    std::printf("Warning, Torsion or improper number %4d differs by more than 3.0 from bias. "
                "Troubles likely\n",
                nip);
    std::printf("Improper=%15.7E Bias=%15.7E\n", v, b);
  }
  return v;
}

}  // namespace

// Evaluates the primitives at xyz and multiplies them by ut. With from_back set, prim belongs to
// the caller and res.oldxyz is left alone, because coord_hdlc_to_cart uses oldxyz as the starting
// point of its step.
void coord_cart_to_hdlc(residue_type& res, const matrix& xyz, matrix& chdlc, Array<double>& prim,
                        bool from_back) {
  const int32_t n = res.natom;
  if (n != xyz.np[0] / 3) SizeMismatch(res, xyz.np[0]);
  const int32_t nx = 3 * n;
  std::vector<double> x(n), y(n), z(n), p(static_cast<size_t>(nx), 0.0);
  hdlc_linear_checkin(xyz, n, x.data(), y.data(), z.data());
  const int32_t np = res.np;
  if (!from_back) allocate_r1(prim, np);
  const int32_t d = hdlc.internal ? nx - 6 : nx;

  auto dihedral = [&](int32_t a, int32_t b, int32_t c, int32_t e) {
    return vdihedral(x[a - 1], y[a - 1], z[a - 1], x[b - 1], y[b - 1], z[b - 1], x[c - 1], y[c - 1],
                     z[c - 1], x[e - 1], y[e - 1], z[e - 1]);
  };
  int32_t nip = 0;
  auto put = [&](double v) {
    ++nip;
    // Values beyond the array are counted but not stored, so a mismatch reaches the check below
    // without an overrun.
    if (nip <= prim.extent(1)) prim(nip) = v;
  };
  for (int32_t i = 1; i <= res.nconn; ++i) {
    const int32_t a = res.iconn(1, i), b = res.iconn(2, i);
    const double dx = x[a - 1] - x[b - 1], dy = y[a - 1] - y[b - 1], dz = z[a - 1] - z[b - 1];
    put(std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  for (int32_t i = 1; i <= res.nbend; ++i) {
    const int32_t a = res.ibend(1, i), c = res.ibend(2, i), e = res.ibend(3, i), kind = res.ibend(4, i);
    if (a <= 0) continue;
    if (kind == 0) {
      put(vangle(x[a - 1], x[c - 1], x[e - 1], y[a - 1], y[c - 1], y[e - 1], z[a - 1], z[c - 1],
                 z[e - 1]));
    } else if (kind > 0) {
      put(dihedral(a, c, e, kind));
      // Dihedrals need the bias because they wrap at pi; distances, plain angles and Cartesians do
      // not. The bias is looked up by primitive number.
      if (nip <= np) prim(nip) = ApplyBias(res, nip, prim(nip));
    } else {
      // The two values of a linear bend are coordinates of its centre, in step with the unit rows
      // written by hdlc_make_bprim.
      put(y[c - 1]);
      put(kind == -1 ? z[c - 1] : x[c - 1]);
    }
  }
  for (int32_t i = 1; i <= res.nrots; ++i) {
    put(dihedral(res.irots(1, i), res.irots(2, i), res.irots(3, i), res.irots(4, i)));
    if (nip <= np) prim(nip) = ApplyBias(res, nip, prim(nip));
  }
  // Set after both loops: biasv starts at zero, and setting the flag earlier would compare the
  // remaining dihedrals of the first pass with that zero.
  res.bias_set = 1;
  // res may be a copy held outside the list; the entry in the list then has its flag set as well.
  if (res.number >= 1 && static_cast<size_t>(res.number) < hdlc.res.size() &&
      &hdlc.res[static_cast<size_t>(res.number)] != &res)
    hdlc.res[static_cast<size_t>(res.number)].bias_set = 1;
  if (!hdlc.internal)
    for (int32_t a = 0; a < n; ++a) put(x[a]), put(y[a]), put(z[a]);
  // A different count means the coordinate lists no longer agree with np, and the product with ut
  // would pair values with the wrong columns.
  if (nip != np) {
    std::printf("\nError, nip: %4d, np: %4d\n", nip, np);
    if (!from_back) deallocate_r1(prim);
    hdlc_errflag("Error converting Cartesians to HDLC", "stop");
  }
  if (!from_back && printl > 5)
    for (int32_t k = 1; k <= np; ++k)
      std::printf("Primitive %4d = %15.6E Bias = %15.6E\n", k, prim(k), res.biasv(k));

  std::vector<double> iut(static_cast<size_t>(np));
  for (int32_t i = 1; i <= d; ++i) {
    matrix_get_row(res.ut, np, iut.data(), i);
    double s = 0.0;
    for (int32_t j = 1; j <= np; ++j) s += prim(j) * iut[static_cast<size_t>(j - 1)];
    p[static_cast<size_t>(i - 1)] = s;
  }
  if (!from_back) deallocate_r1(prim);
  matrix_set(chdlc, nx, p.data());
  if (!from_back) matrix_copy(xyz, res.oldxyz);
}

namespace {

// The residue's gradient map G^-1 B (n_q x 3 natom, tag "HDLC_BT") at the Cartesians xyz; a
// singular G is reported under the caller's short name.
matrix GradientMap(residue_type& res, const matrix& xyz, const char* routine) {
  // Rebuilds B and G at this geometry but keeps the ut of the residue, so the result refers to the
  // same coordinates as the values. The primitive weights are a by-product and are dropped at
  // once.
  const int32_t n = res.natom;
  std::vector<double> x(n), y(n), z(n);
  hdlc_linear_checkin(xyz, n, x.data(), y.data(), z.data());
  matrix b, pw, bd, ig;
  int32_t nprim = 0;
  hdlc_make_bprim(n, x.data(), y.data(), z.data(), res.nconn, res.iconn, res.nbend, res.ibend,
                  res.nrots, res.irots, res.np, b, nprim, res.xweight.data(), pw);
  matrix_destroy(pw);
  hdlc_make_bhdlc(b, bd, res.ut);
  bool fail = false;
  hdlc_make_ighdlc(bd, ig, fail);
  // A singular G does not end the call: the product is still formed and returned, and res.valid
  // tells whether it means anything.
  hdlc_report_failure(res, fail, routine);
  matrix igbd = matrix_create(bd.np[0], bd.np[1], "HDLC_BT");
  matrix_multiply(1.0, ig, bd, 0.0, igbd);
  matrix_destroy(b);
  matrix_destroy(bd);
  matrix_destroy(ig);
  return igbd;
}

}  // namespace

// Computes G^-1 B g, the gradient along the delocalised coordinates. gxyz must be one column of 3
// natom values, atom by atom, to fit the columns of the map.
void grad_cart_to_hdlc(residue_type& res, const matrix& xyz, const matrix& gxyz, matrix& ghdlc) {
  if (res.natom != gxyz.np[0] / 3) SizeMismatch(res, gxyz.np[0]);
  matrix igbd = GradientMap(res, xyz, "intgrd");
  matrix_multiply(1.0, igbd, gxyz, 0.0, ghdlc);
  matrix_destroy(igbd);
}

// Computes M H Mt with the same map M as the gradient. No term for the curvature of the
// coordinates is added, so the result is exact where the gradient is zero.
void hess_cart_to_hdlc(residue_type& res, const matrix& xyz, const matrix& hess_cart,
                       matrix& hess_hdlc) {
  if (res.natom != hess_cart.np[0] / 3) SizeMismatch(res, hess_cart.np[0]);
  matrix igbd = GradientMap(res, xyz, "intgrd");
  matrix mh = matrix_create(igbd.np[0], hess_cart.np[1], "HDLC_BT H");
  matrix_multiply(1.0, igbd, hess_cart, 0.0, mh);
  // M is needed untransposed in the first product, so it is turned in place only afterwards.
  matrix_transpose(igbd);
  matrix_multiply(1.0, mh, igbd, 0.0, hess_hdlc);
  matrix_destroy(mh);
  matrix_destroy(igbd);
}

}  // namespace rivevu

namespace rivevu {

// Finds Cartesians whose coordinates equal target. The relation is not linear, so it repeats x =
// x_old + scale * Bt G^-1 (target - q(x_old)), halving scale after a step that makes the error
// longer. On entry xyz is the first guess; on failure it is given back unchanged and res.valid is
// 0.
void coord_hdlc_to_cart(residue_type& res, matrix& xyz, const matrix& target) {
  const int32_t n = res.natom;
  if (n != xyz.np[0] / 3) SizeMismatch(res, xyz.np[0]);
  const int32_t nc = 3 * n, nq = hdlc.internal ? nc - 6 : nc;
  double maxexit = 1e-12;
  if (printl > 5) {
    std::printf("       Entering fitting algorithm\n\n");
    std::printf("     Initial maximum exit error in HDLC is %8.1E\n", maxexit);
    std::printf("     Convergence considered poor if error greater than %8.1E\n", 1e-6);
  }
  matrix dq = matrix_create(nq, 1, "HDLC diff");
  matrix dx = matrix_create(nc, 1, "Cart diff");
  matrix m = matrix_create(nq, nc, "HDLC_BT");
  // backup follows the best point so far and serves rejected steps, while store keeps the geometry
  // on entry and serves a failed fit.
  matrix backup = matrix_create(nc, 1, "Cart backup");
  matrix store = matrix_create(nc, 1, "Cart store");
  matrix qcur = matrix_create(nq, 1, "old HDLC");
  matrix bprim, bhdlc, ighdlc;
  std::vector<double> x(n), y(n), z(n);
  Array<double> prim;
  allocate_r1(prim, res.np);
  matrix_copy(xyz, res.oldxyz);
  matrix_copy(xyz, backup);
  matrix_copy(xyz, store);
  if (printl > 5 && !hdlc.internal) {
    std::printf("Fitting to non-redundant internals:\n");
    matrix_print(target);
    std::printf("Starting fit from cartesians:\n");
    matrix_print(xyz);
    std::printf("Possible redundant internals:\n");
    matrix red = matrix_create(res.np, 1, "Redudant internals");
    matrix utt;
    matrix_copy(res.ut, utt);
    matrix_transpose(utt);
    matrix_multiply(1.0, utt, target, 0.0, red);
    matrix_print(red);
    matrix_destroy(red);
    matrix_destroy(utt);
  }
  double scale = 1.0, best_len = 0.0, maxerr = 0.0;
  int32_t cycle = 0;
  auto to_xyz = [&](const matrix& from) { matrix_set(xyz, nc, from.data.data()); };
  while (true) {
    hdlc_linear_checkin(xyz, n, x.data(), y.data(), z.data());
    // The dihedrals stay on the branch of the stored bias, so the difference from target has no
    // false jump of a full turn.
    coord_cart_to_hdlc(res, xyz, qcur, prim, true);
    matrix pw;
    int32_t nalloc = 0;
    hdlc_make_bprim(n, x.data(), y.data(), z.data(), res.nconn, res.iconn, res.nbend, res.ibend,
                    res.nrots, res.irots, res.np, bprim, nalloc, res.xweight.data(), pw);
    matrix_destroy(pw);
    hdlc_make_bhdlc(bprim, bhdlc, res.ut);
    bool fail = false;
    hdlc_make_ighdlc(bhdlc, ighdlc, fail);
    hdlc_report_failure(res, fail, "getcrt");
    matrix_multiply(1.0, ighdlc, bhdlc, 0.0, m);
    // G^-1 B turned round is Bt G^-1, since G^-1 is symmetric; in this form it maps a coordinate
    // error to a Cartesian step.
    matrix_transpose(m);
    double len2 = 0.0;
    maxerr = 0.0;
    for (int32_t i = 1; i <= nq; ++i) {
      const double e = target.data(i, 1) - qcur.data(i, 1);
      dq.data(i, 1) = e;
      maxerr = std::max(maxerr, std::fabs(e));
      len2 += e * e;
    }
    const double lenerr = std::sqrt(len2);
    // The limit loosens from 1e-12 to 1e-10 at cycle 4 and to 1e-8 at cycle 10, so that rounding
    // does not keep a good fit running.
    if (cycle == 4 || cycle == 10) {
      maxexit *= 100.0;
      if (printl > 5) std::printf("     Relaxing maximum exit error to %8.1E\n", maxexit);
    }
    if (printl > 5)
      std::printf("     Step %3d, max error= %9.2E, length of error= %9.2E, step scaling factor= %6.3f\n",
                  cycle, maxerr, lenerr, scale);
    rv_flushout();
    // Makes the first error count as an improvement, so the starting point cannot be rejected.
    if (cycle == 0) best_len = lenerr + 1.0;
    bool leave = false;
    if (maxerr < maxexit) {
      // The largest component can be within the limit while the whole error is longer than before;
      // the earlier point is then preferred.
      if (lenerr > best_len) {
        if (printl > 5) std::printf("     Recalling best step\n");
        to_xyz(backup);
      }
      leave = true;
    } else if (lenerr > best_len) {
      if (printl > 5) std::printf("\n     Rejecting step\n\n");
      // The next cycle evaluates the backup again, finds the same length and accepts it, raising
      // scale by 1.25. A full step that failed is thus retried at 0.5 * 1.25 = 0.625.
      scale *= 0.5;
      to_xyz(backup);
      if (cycle > 2 * nq) {
        if (printl > 5) std::printf("\n     Cannot make step - guessing\n\n");
        // Running out of cycles is not failure in itself: an error up to 1e-6 is still accepted.
        // With 12 coordinates the limit is passed at cycle 25.
        if (maxerr > 1e-6) res.valid = 0;
        leave = true;
      }
    } else {
      if (cycle > 2 * nq) {
        if (printl > 5) std::printf("\n     Step converged too slowly\n\n");
        if (maxerr > 1e-6) res.valid = 0;
        leave = true;
      } else {
        best_len = lenerr;
        scale = std::min(1.0, 1.25 * scale);
        // Saved before the step is taken, so backup is the point to which best_len belongs.
        matrix_copy(xyz, backup);
        matrix_multiply(1.0, m, dq, 0.0, dx);
        for (int32_t i = 1; i <= nc; ++i) xyz.data(i, 1) = res.oldxyz.data(i, 1) + scale * dx.data(i, 1);
      }
    }
    if (leave) break;
    // The next step starts from oldxyz, so it has to match the point that is about to be
    // evaluated, including one just restored.
    matrix_copy(xyz, res.oldxyz);
    // Returns m to nq x nc, the shape the product at the top of the loop writes into.
    matrix_transpose(m);
    ++cycle;
  }
  if (!res.valid) to_xyz(store);
  if (printl == 5)
    std::printf("     Converged Cartesians in %3d steps to \n     %9.2E maximum component of error vector\n\n",
                cycle, maxerr);
  for (matrix* w : {&dq, &dx, &m, &backup, &store, &qcur, &bprim, &bhdlc, &ighdlc}) matrix_destroy(*w);
  deallocate_r1(prim);
}

}  // namespace rivevu

namespace rivevu {

// Builds a residue in its list slot: connections, constraints, primitives, ut, weights and
// reference dihedrals, in that order, as each stage uses the one before. xweight must be filled
// beforehand, since it is read here but not set.
void hdlc_create(residue_type& residue, const matrix& xyz, const int_matrix& con, const matrix& cns,
                 int32_t number) {
  if (printl > 1) std::printf("   Generating HDLC for residue %4d\n", number);
  residue.number = number;
  residue.next = -1;
  if (hdlc.nres != 0) {
    // The previous residue is taken to be number - 1, so residues have to be created in
    // consecutive order. hdlc.first and hdlc.last are not changed here.
    residue.prev = number - 1;
    hdlc.res[static_cast<size_t>(number - 1)].next = number;
  } else {
    residue.prev = -1;
  }
  hdlc.nres += 1;
  // A slot may be used again, so arrays from an earlier residue are released before they are
  // allocated with new sizes.
  for (Array<double>* a : {&residue.x, &residue.y, &residue.z, &residue.vcons, &residue.biasv})
    if (a->allocated()) deallocate_r1(*a);
  for (Array<int32_t>* a : {&residue.iconn, &residue.ibend, &residue.irots, &residue.icons})
    if (a->allocated()) deallocate_i2(*a);
  matrix_destroy(residue.ut);
  matrix_destroy(residue.oldxyz);
  matrix_destroy(residue.iweight);
  residue.ncons = residue.nconn = residue.nbend = residue.nrots = 0;

  const int32_t natom = xyz.np[0] / 3;
  residue.natom = natom;
  allocate_r1(residue.x, natom);
  allocate_r1(residue.y, natom);
  allocate_r1(residue.z, natom);
  hdlc_linear_checkin(xyz, natom, residue.x.data(), residue.y.data(), residue.z.data());

  // An allocated connection list selects chemical connections; without one, connect_all supplies
  // the stretches and constraints are refused.
  if (con.data.allocated()) {
    residue.nconn = con.np[1];
    allocate_i2(residue.iconn, 2, std::max(residue.nconn, 1));
    hdlc_con_checkin(con, residue.nconn, residue.iconn);
    if (cns.data.allocated()) {
      residue.ncons = cns.np[1];
      allocate_i2(residue.icons, 6, std::max(residue.ncons, 1));
      allocate_r1(residue.vcons, std::max(residue.ncons, 1));
      residue.icons.fill(0);
      residue.vcons.fill(0.0);
      // Has to come before valcoor, which then sees the connections added for the constraints.
      ci_cons(cns, residue.ncons, residue.icons, residue.vcons, residue.nconn, residue.iconn);
    } else {
      allocate_i2(residue.icons, 6, 1);
      allocate_r1(residue.vcons, 1);
      residue.icons.fill(0);
      residue.vcons.fill(0.0);
    }
    valcoor(residue.nconn, residue.iconn, natom, residue.x.data(), residue.y.data(),
            residue.z.data(), residue.nbend, residue.ibend, residue.nrots, residue.irots);
  } else {
    if (cns.data.allocated() && cns.np[1] > 0) {
      // With every pair a stretch, the residue's coordinate count has no room for fixed
      // coordinates; applying none would silently ignore them.
      std::printf("Constraints cannot be applied to a residue with total connection\n");
      hdlc_errflag("Constraints error", "stop");
    }
    connect_all(natom, residue.nconn, residue.iconn);
    allocate_i2(residue.icons, 6, 1);
    allocate_r1(residue.vcons, 1);
    residue.icons.fill(0);
    residue.vcons.fill(0.0);
  }
  // Needs the bends and torsions from valcoor, and may add to them, so it sits between valcoor and
  // the B matrix.
  if (residue.ncons > 0)
    ck_angle_cons(residue.ncons, residue.icons, residue.nconn, residue.ibend, residue.nbend,
                  residue.irots, residue.nrots);
  // A one-column placeholder lets later code take the array by reference; the bend count is not
  // raised for it.
  if (!residue.ibend.allocated()) {
    allocate_i2(residue.ibend, 4, 1);
    residue.ibend.fill(0);
  }
  if (!residue.irots.allocated()) {
    allocate_i2(residue.irots, 4, 1);
    residue.irots.fill(0);
  }
  valcoor_print(residue.nconn, residue.iconn, residue.nbend, residue.ibend, residue.nrots,
                residue.irots, residue.x.data(), residue.y.data(), residue.z.data(), natom);

  matrix bprim, primweight, bhdlc, ighdlc;
  int32_t nalloc = 0;
  hdlc_make_bprim(natom, residue.x.data(), residue.y.data(), residue.z.data(), residue.nconn,
                  residue.iconn, residue.nbend, residue.ibend, residue.nrots, residue.irots,
                  residue.np, bprim, nalloc, residue.xweight.data(), primweight);
  hdlc_make_ut(residue.ut, bprim);
  // Rewrites ut so that the constrained coordinates are its last rows. B HDLC must be built after
  // this, or it would belong to the old coordinates.
  if (residue.ncons > 0) ortho_cons(residue.ut, residue.ncons, residue.icons);
  hdlc_make_bhdlc(bprim, bhdlc, residue.ut);

  // Weights are made for active coordinates alone. A row of ut has unit length, so its squares
  // average the primitive weights: a row (0.6, 0.8) with weights 1 and 2 gives 0.36 + 1.28 = 1.64.
  const int32_t nactive = residue.ut.np[0] - residue.ncons;
  residue.iweight = matrix_create(bhdlc.np[0] - residue.ncons, 1, "i weight");
  residue.iweight.data.fill(0.0);
  for (int32_t i = 1; i <= nactive; ++i)
    for (int32_t j = 1; j <= residue.ut.np[1]; ++j)
      residue.iweight.data(i, 1) += residue.ut.data(i, j) * residue.ut.data(i, j) * primweight.data(j, 1);
  matrix_destroy(primweight);

  bool fail = false;
  hdlc_make_ighdlc(bhdlc, ighdlc, fail);
  hdlc_report_failure(residue, fail, "create");

  allocate_r1(residue.biasv, residue.np);
  vector_initialise(residue.biasv.data(), residue.np, 0.0);
  residue.oldxyz = matrix_create(3 * natom, 1, "old XYZ");
  matrix_copy(xyz, residue.oldxyz);
  residue.err_cnt = 0;
  // With the flag at 0 the conversion below records the dihedrals as reference instead of
  // comparing them with the zeros in biasv.
  residue.bias_set = 0;

  matrix chdlc = matrix_create(hdlc_ncoords(residue), 1, "CHDLC tmp");
  Array<double> prim;
  // Called for its side effect, filling biasv and setting bias_set; the coordinates it returns are
  // thrown away.
  coord_cart_to_hdlc(residue, xyz, chdlc, prim, false);
  for (matrix* m : {&chdlc, &bprim, &bhdlc, &ighdlc}) matrix_destroy(*m);
}

// With store set, the constrained values replace those held in residue.vcons, from which
// hdlc_rest_cons later restores them.
void hdlc_split_cons(residue_type& residue, matrix& dhdlc, bool store) {
  split_cons(dhdlc, store, hdlc.internal != 0, residue.natom, residue.ncons,
             residue.vcons.data());
}

// Uses whatever residue.vcons holds at the time: the values from creation, or those of the last
// split that stored them.
void hdlc_rest_cons(residue_type& residue, matrix& dhdlc) {
  rest_cons(dhdlc, hdlc.internal != 0, residue.natom, residue.ncons, residue.vcons.data());
}

}  // namespace rivevu
