// Connectivity of an HDLC residue. Radii are compared with distances as plain numbers in the
// length unit of the coordinates held by the library; nothing is converted.
#include "optimiser/rv_hdlc_primitive_d.h"

#include <cmath>
#include <cstdio>

#include "optimiser/rv_global_module_d.h"

namespace rivevu {

double covrad(int32_t z) {
  if (z <= 2) return 1.0;
  if (z <= 10) return 1.6;
  if (z <= 18) return 2.5;
  if (z <= 36) return 3.0;
  if (z <= 54) return 4.0;
  return 5.0;
}

int32_t not_connected(int32_t i, int32_t j, const Array<int32_t>& iconn, int32_t nconn) {
  for (int32_t k = 1; k <= nconn; ++k) {
    if ((iconn(1, k) == i && iconn(2, k) == j) || (iconn(1, k) == j && iconn(2, k) == i)) return 0;
  }
  return 1;
}

void conn_grow(Array<int32_t>& iconn, int32_t /*old*/, int32_t nnew, int32_t ncopy) {
  Array<int32_t> iconn_new;
  allocate_i2(iconn_new, 2, nnew);
  iconn_new.fill(0);
  for (int32_t k = 1; k <= ncopy; ++k) {
    iconn_new(1, k) = iconn(1, k);
    iconn_new(2, k) = iconn(2, k);
  }
  if (iconn.allocated()) deallocate_i2(iconn);
  iconn = std::move(iconn_new);
}

namespace {

void Append(int32_t natom, int32_t& maxcon, int32_t& nconn, Array<int32_t>& iconn, int32_t a,
            int32_t b) {
  nconn += 1;
  if (nconn > maxcon) {
    conn_grow(iconn, maxcon, maxcon + natom, maxcon);
    maxcon += natom;
  }
  iconn(1, nconn) = a;
  iconn(2, nconn) = b;
}

double Distance2(const Array<double>& x, int32_t i, int32_t j) {
  const double dx = x(1, i) - x(1, j), dy = x(2, i) - x(2, j), dz = x(3, i) - x(3, j);
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

void connect_prim(int32_t natom, int32_t& maxcon, const int32_t* types, int32_t& nconn,
                  Array<int32_t>& iconn, const matrix& xyz) {
  Array<double> xcoords;
  allocate_r2(xcoords, 3, natom);
  matrix_get(xyz, 3 * natom, xcoords.data());

  // Covalent bonds: 0.8 q < (r_i + r_j)^2, pairs already listed are not tested again.
  for (int32_t i = 1; i <= natom; ++i) {
    const double ri = covrad(types[i - 1]);
    if (printl > 4)
      std::printf("     Atom %4d, type: %2d, radius: %10.4f\n", i, types[i - 1], ri);
    for (int32_t j = 1; j < i; ++j) {
      if (not_connected(i, j, iconn, nconn) != 1) continue;
      const double c = covrad(types[j - 1]) + ri;
      const double q = Distance2(xcoords, i, j);
      if (0.8 * q < c * c) {
        Append(natom, maxcon, nconn, iconn, i, j);
        if (printl > 4)
          std::printf("     Covalent bond %5d - %5d: %10.4f, cov. distance: %10.4f\n", i, j,
                      std::sqrt(q), c);
      }
    }
  }

  // Join the fragments by a shortest spanning tree over straight-line distances.
  if (natom > 1) {
    Array<logical> lconn;
    allocate_l1(lconn, natom);
    lconn.fill(0);
    lconn(1) = 1;
    int32_t s = 0;
    while (natom != s + 1) {
      double dmin = -1.0;
      int32_t kbest = 0, ibest = 0;
      for (int32_t i = 1; i <= natom; ++i) {
        if (!lconn(i)) continue;
        for (int32_t k = 1; k <= natom; ++k) {
          if (lconn(k)) continue;
          const double q = Distance2(xcoords, i, k);
          if (dmin == -1.0 || dmin > q) dmin = q, kbest = k, ibest = i;
        }
      }
      lconn(kbest) = 1;
      s += 1;
      if (not_connected(ibest, kbest, iconn, nconn) == 1) {
        if (printl > 3) std::printf("     Adding inter fragment connction %5d%5d\n", kbest, ibest);
        Append(natom, maxcon, nconn, iconn, kbest, ibest);
      }
    }
    deallocate_l1(lconn);
  }

  conn_grow(iconn, maxcon, nconn, nconn);
  maxcon = nconn;
  deallocate_r2(xcoords);
}

void connect_all(int32_t natom, int32_t& nconn, Array<int32_t>& iconn) {
  const int32_t n = natom < 2 ? 0 : natom * (natom - 1) / 2;
  allocate_i2(iconn, 2, n);
  int32_t k = 0;
  for (int32_t i = 1; i <= natom; ++i)
    for (int32_t j = 1; j < i; ++j) {
      ++k;
      iconn(1, k) = i;
      iconn(2, k) = j;
    }
  nconn = n;
  if (printl > 1) std::printf("\nGenerating total connection\n\n     System has %5d connections\n\n", nconn);
}

void ci_conn(int_matrix& con, int32_t nconn, const Array<int32_t>& iconn, int32_t nincon,
             const Array<int32_t>& incon, int32_t natom, const int32_t* at) {
  Array<int32_t> incon_tmp;
  allocate_i2(incon_tmp, 2, nincon);
  int32_t u = 0;
  auto last_position = [&](int32_t atom) {
    int32_t p = 0;
    for (int32_t k = 1; k <= natom; ++k)
      if (at[k - 1] == atom) p = k;
    return p;
  };
  for (int32_t j = 1; j <= nincon; ++j) {
    const int32_t p1 = last_position(incon(1, j));
    if (p1 == 0) continue;
    const int32_t p2 = last_position(incon(2, j));
    if (p2 == 0) {
      if (printl > 5)
        std::printf("Warning: user stretch %4d - %4dcrosses the residue boundary\n\n", incon(1, j),
                    incon(2, j));
      continue;
    }
    ++u;
    incon_tmp(1, u) = p1;
    incon_tmp(2, u) = p2;
  }
  con = int_matrix_create(2, nconn + u, "connections");
  for (int32_t k = 1; k <= nconn; ++k) {
    const int32_t pair[2] = {iconn(1, k), iconn(2, k)};
    int_matrix_set_column(con, 2, pair, k);
  }
  for (int32_t k = 1; k <= u; ++k) {
    const int32_t pair[2] = {incon_tmp(1, k), incon_tmp(2, k)};
    int_matrix_set_column(con, 2, pair, nconn + k);
  }
  deallocate_i2(incon_tmp);
}

}  // namespace rivevu
