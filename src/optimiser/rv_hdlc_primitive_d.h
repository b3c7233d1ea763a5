// The connection graph of an HDLC residue (covalent radii joined by a shortest spanning tree,
// user connections, or total connection), the primitive internal coordinates generated from
// it, and the angle and dihedral values. Atom numbers are residue positions from 1.
#pragma once

#include <cstdint>

#include "optimiser/rv_allocate_d.h"
#include "optimiser/rv_hdlc_matrixlib_d.h"

namespace rivevu {

double covrad(int32_t z);
void connect_prim(int32_t natom, int32_t& maxcon, const int32_t* types, int32_t& nconn,
                  Array<int32_t>& iconn, const matrix& xyz);
int32_t not_connected(int32_t i, int32_t j, const Array<int32_t>& iconn, int32_t nconn);
void conn_grow(Array<int32_t>& iconn, int32_t old, int32_t nnew, int32_t ncopy);
void connect_all(int32_t natom, int32_t& nconn, Array<int32_t>& iconn);
void ci_conn(int_matrix& con, int32_t nconn, const Array<int32_t>& iconn, int32_t nincon,
             const Array<int32_t>& incon, int32_t natom, const int32_t* at);

// Bends, linear bends, impropers (bend list, 4 rows) and dihedrals (4 rows) from the
// connections and the geometry; both lists are created here.
void valcoor(int32_t nconn, const Array<int32_t>& iconn, int32_t natom, const double* x,
             const double* y, const double* z, int32_t& nbend, Array<int32_t>& ibend,
             int32_t& nrots, Array<int32_t>& irots);
// Report of the residue's Cartesians and primitives with their values (above print level 3).
void valcoor_print(int32_t nconn, const Array<int32_t>& iconn, int32_t nbend,
                   const Array<int32_t>& ibend, int32_t nrots, const Array<int32_t>& irots,
                   const double* x, const double* y, const double* z, int32_t natom);
void rots_grow(Array<int32_t>& list, int32_t old, int32_t nnew, int32_t nkeep);
// Angle at atom 2; arguments x1, x2, x3, y1, y2, y3, z1, z2, z3.
double vangled(double x1, double x2, double x3, double y1, double y2, double y3, double z1,
               double z2, double z3);
double vangle(double x1, double x2, double x3, double y1, double y2, double y3, double z1,
              double z2, double z3);
// Dihedral 1-2-3-4 (IUPAC sign); arguments atom by atom.
double vdihedral(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                 double y3, double z3, double x4, double y4, double z4);
double vdihedrald(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                  double y3, double z3, double x4, double y4, double z4);

}  // namespace rivevu
