// The connection graph of an HDLC residue (covalent radii joined by a shortest spanning tree,
// user connections, or total connection). Atom numbers are residue positions from 1.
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

}  // namespace rivevu
