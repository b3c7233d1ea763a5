// Constraints of HDLC residues: the records of one residue in residue numbering, their
// microiteration regions, and the check-in that ties each constraint to a primitive.
#pragma once

#include <cstdint>

#include "optimiser/rv_allocate_d.h"
#include "optimiser/rv_hdlc_matrixlib_d.h"

namespace rivevu {

// Records are 5 x nconstr: kind (1 bond, 2 angle, 3 torsion, 4 Cartesian component, 5 bond
// difference), then up to four global atom numbers. cns gets 7 rows and one column per
// record of the residue.
void assign_cons(matrix& cns, const Array<int32_t>& iconstr, int32_t nconstr,
                 const double* vconstr, int32_t use_vconstr, int32_t natom, const int32_t* at,
                 bool internal, int32_t& nconsres);
void get_cons_regions(int32_t nconstr, const Array<int32_t>& iconstr, int32_t nat,
                      const int32_t* atom_spec, const int32_t* micspec, int32_t& nconstr_inner,
                      int32_t& nconstr_outer);

// icons is 6 x max(ncons, 1); row 6 becomes the position of the constrained primitive.
void ci_cons(const matrix& cns, int32_t ncons, Array<int32_t>& icons, Array<double>& vcons,
             int32_t& nconn, Array<int32_t>& iconn);
void ck_angle_cons(int32_t ncons, Array<int32_t>& icons, int32_t nconn, Array<int32_t>& ibend,
                   int32_t& nbend, Array<int32_t>& irots, int32_t& nrots);

// Rewrites ut (D x P): active coordinates orthogonal to the constraints first, then one raw
// constraint vector per constraint in the last ncons rows.
void ortho_cons(matrix& ut, int32_t ncons, const Array<int32_t>& icons);
// The steps of ortho_cons, on C (P x ncons), V (P x (D + ncons)) and ut (D x P); work holds
// at least max(P, D) reals.
// Each column of C becomes ut^T (ut c), its projection on the row space of ut.
void proj_cons(Array<double>& cdat, const Array<double>& utdat, Array<double>& work, int32_t d,
               int32_t ncons, int32_t p);
// V = [the columns of C, then the rows of ut as columns].
void merge_cons(matrix& v, const matrix& c, const matrix& ut, Array<double>& work, int32_t d,
                int32_t ncons, int32_t p);
// Classical Gram-Schmidt on the D + ncons columns of V; a column whose squared length falls
// below 1e-10 becomes zero.
void ortho_mat(Array<double>& v_dat, Array<double>& work, int32_t d, int32_t ncons, int32_t p);
// The non-zero columns ncons + 1 .. ncons + D of V, in order, into rows 1, 2, ... of ut; more
// than D - ncons of them stop the run.
void move_cons(const matrix& v, matrix& ut, Array<double>& work, int32_t d, int32_t ncons,
               int32_t p);
// Column i of C into row D - ncons + i of ut.
void unproj_cons(matrix& ut, const matrix& c, Array<double>& work, int32_t d, int32_t ncons,
                 int32_t p);
void copy_coords(double* target, const double* source, int32_t n);
// Cuts a full HDLC vector to its active part (keeping the constrained values in vcons when
// store is set), and extends an active vector by the values in vcons.
void split_cons(matrix& dhdlc, bool store, bool internal, int32_t natom, int32_t ncons,
                double* vcons);
void rest_cons(matrix& dhdlc, bool internal, int32_t natom, int32_t ncons, const double* vcons);

}  // namespace rivevu
