// Connectivity of an HDLC residue. Radii are compared with distances as plain numbers in the
// length unit of the coordinates held by the library; nothing is converted.
#include "optimiser/rv_hdlc_primitive_d.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "optimiser/rv_global_module_d.h"

namespace rivevu {

// Turns the atom types and coordinates of a residue into a list of atom pairs, and that list into
// bends, linear bends, impropers and dihedrals. connect_prim or connect_all supplies the pairs,
// ci_conn merges them with user pairs translated to residue positions, and valcoor reads pairs and
// geometry to build the coordinate lists that valcoor_print reports. Lists hold one entry per
// column with atom numbers from 1, while coordinates and types passed as pointers are indexed from
// 0. Row 4 of a bend entry tells its kind, so valcoor and valcoor_print must agree on it.
double covrad(int32_t z) {
  if (z <= 2) return 1.0;
  if (z <= 10) return 1.6;
  if (z <= 18) return 2.5;
  if (z <= 36) return 3.0;
  if (z <= 54) return 4.0;
  return 5.0;
}

// Searches the first nconn columns and takes a pair in either order, so 3-7 matches a stored 7-3.
// The answer is 1 when the pair is absent, which is also the result for an empty list.
int32_t not_connected(int32_t i, int32_t j, const Array<int32_t>& iconn, int32_t nconn) {
  for (int32_t k = 1; k <= nconn; ++k) {
    if ((iconn(1, k) == i && iconn(2, k) == j) || (iconn(1, k) == j && iconn(2, k) == i)) return 0;
  }
  return 1;
}

// Replaces the list by one of nnew columns, keeping the first ncopy and zeroing the rest; ncopy
// must exceed neither the old nor the new column count. It shrinks as well as grows: connect_prim
// ends with it to cut off spare columns.
void conn_grow(Array<int32_t>& iconn, int32_t /*old*/, int32_t nnew, int32_t ncopy) {
  Array<int32_t> iconn_new;
  allocate_i2(iconn_new, 2, nnew);
  iconn_new.fill(0);
  for (int32_t k = 1; k <= ncopy; ++k) {
    iconn_new(1, k) = iconn(1, k);
    iconn_new(2, k) = iconn(2, k);
  }
  // An unallocated list is acceptable when ncopy is 0, because the copy loop then reads nothing
  // from it.
  if (iconn.allocated()) deallocate_i2(iconn);
  iconn = std::move(iconn_new);
}

namespace {

// Both counters are references, so the caller's count and capacity follow the list. With natom 5
// and a full list of 4 columns, the fifth pair enlarges it to 9.
void Append(int32_t natom, int32_t& maxcon, int32_t& nconn, Array<int32_t>& iconn, int32_t a,
            int32_t b) {
  nconn += 1;
  if (nconn > maxcon) {
    // The copy count is the old capacity and not nconn, which already includes the pair that has
    // no column yet.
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

// nconn and iconn are input as well as output: pairs already listed stay in front and new ones are
// appended. The covalent search runs first, so that the spanning tree adds just those of its edges
// that are still unlisted; afterwards a path leads from atom 1 to every other atom.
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
      // For two atoms with z = 6, c is 1.6 + 1.6 = 3.2 and c * c is 10.24, so they are bonded
      // while q is below 12.8, a distance of about 3.58. Comparing squares leaves the square root
      // to the printout.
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
    // s counts the atoms joined to atom 1, and each pass brings in one more, so natom - 1 passes
    // finish the tree. The natom > 1 test above keeps an empty residue out, for which this count
    // would never match.
    while (natom != s + 1) {
      double dmin = -1.0;
      int32_t kbest = 0, ibest = 0;
      for (int32_t i = 1; i <= natom; ++i) {
        if (!lconn(i)) continue;
        for (int32_t k = 1; k <= natom; ++k) {
          if (lconn(k)) continue;
          const double q = Distance2(xcoords, i, k);
          // A squared distance cannot be -1, so that value marks that no pair has been tested in
          // this pass. The strict comparison keeps the first of equally long pairs, which makes
          // the choice depend on the atom numbering.
          if (dmin == -1.0 || dmin > q) dmin = q, kbest = k, ibest = i;
        }
      }
      lconn(kbest) = 1;
      s += 1;
      // The atom has joined the tree whether or not its edge is new; an edge already listed as a
      // bond must not be stored twice.
      if (not_connected(ibest, kbest, iconn, nconn) == 1) {
        if (printl > 3) std::printf("     Adding inter fragment connction %5d%5d\n", kbest, ibest);
        Append(natom, maxcon, nconn, iconn, kbest, ibest);
      }
    }
    deallocate_l1(lconn);
  }

  // Cuts the spare columns, so that the column count, maxcon and nconn agree when the caller gets
  // the list back.
  conn_grow(iconn, maxcon, nconn, nconn);
  maxcon = nconn;
  deallocate_r2(xcoords);
}

// Lists the pairs as 2-1, 3-1, 3-2, 4-1 and so on, larger number first as in the covalent search.
// Four atoms give 4 * 3 / 2 = 6 columns, the value k has reached at the end.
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

// Writes the nconn residue pairs first and the accepted user pairs after them. User pairs are
// translated through at: with at = {7, 9, 12}, the pair 9-12 becomes 2-3. They are not compared
// with iconn, so a bond may appear twice in con; valcoor allows for that when it builds its
// neighbour lists.
void ci_conn(int_matrix& con, int32_t nconn, const Array<int32_t>& iconn, int32_t nincon,
             const Array<int32_t>& incon, int32_t natom, const int32_t* at) {
  Array<int32_t> incon_tmp;
  allocate_i2(incon_tmp, 2, nincon);
  int32_t u = 0;
  // Gives the residue position of an atom, or 0 when it does not belong to the residue. The scan
  // does not stop at a match, so the last one counts.
  auto last_position = [&](int32_t atom) {
    int32_t p = 0;
    for (int32_t k = 1; k <= natom; ++k)
      if (at[k - 1] == atom) p = k;
    return p;
  };
  for (int32_t j = 1; j <= nincon; ++j) {
    const int32_t p1 = last_position(incon(1, j));
    // A pair whose first atom lies outside is dropped silently; the boundary message below needs
    // the first atom inside and the second outside.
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
  // The matrix is created after the filtering, because its column count depends on how many user
  // pairs were accepted.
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

namespace rivevu {

// Law of cosines on squared distances, in degrees from 0 to 180. Squared distances of 1, 1 and 2
// give c = 0 and hence 90.
double vangled(double x1, double x2, double x3, double y1, double y2, double y3, double z1,
               double z2, double z3) {
  const double d12 = (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2) + (z1 - z2) * (z1 - z2);
  const double d32 = (x3 - x2) * (x3 - x2) + (y3 - y2) * (y3 - y2) + (z3 - z2) * (z3 - z2);
  const double d13 = (x1 - x3) * (x1 - x3) + (y1 - y3) * (y1 - y3) + (z1 - z3) * (z1 - z3);
  // The limit applies to squares, so atoms closer than 0.001 count as coincident. The result 0
  // then stands for an undefined angle; for d12 and d32 it also avoids a division by zero.
  if (d12 < 1e-6 || d32 < 1e-6 || d13 < 1e-6) return 0.0;
  // When 1-3 is as long as 1-2 and 2-3 together, atom 2 lies between the others: lengths 1, 2 and
  // 3 give exactly 180 without passing through the arc cosine, which is sensitive to rounding
  // there.
  if (std::fabs(std::sqrt(d13) - std::sqrt(d12) - std::sqrt(d32)) < 1e-6) return 180.0;
  // Rounding can push the law-of-cosines value just past +-1 for nearly coincident
  // directions; clamped, the angle is 0 or 180 instead of not a number.
  double c = (d12 + d32 - d13) / (2.0 * std::sqrt(d12) * std::sqrt(d32));
  c = std::max(-1.0, std::min(1.0, c));
  return std::acos(c) * 180.0 / pi;
}

double vangle(double x1, double x2, double x3, double y1, double y2, double y3, double z1,
              double z2, double z3) {
  return pi * vangled(x1, x2, x3, y1, y2, y3, z1, z2, z3) / 180.0;
}

// Measures the angle between the normals of planes 1-2-3 and 2-3-4, in radians from -pi to pi.
// Undefined cases return 0, which a caller cannot tell from a true eclipsed arrangement.
double vdihedral(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                 double y3, double z3, double x4, double y4, double z4) {
  const double u[3] = {x1 - x2, y1 - y2, z1 - z2};
  const double w[3] = {x4 - x3, y4 - y3, z4 - z3};
  const double t[3] = {x1 - x3, y1 - y3, z1 - z3};
  const double v[3] = {x2 - x3, y2 - y3, z2 - z3};
  auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  if (dot(u, u) < 1e-8 || dot(w, w) < 1e-8 || dot(t, t) < 1e-8 || dot(v, v) < 1e-8) return 0.0;
  auto cross = [](const double* a, const double* b, double* r) {
    r[0] = a[1] * b[2] - a[2] * b[1];
    r[1] = a[2] * b[0] - a[0] * b[2];
    r[2] = a[0] * b[1] - a[1] * b[0];
  };
  double A[3], B[3];
  cross(u, v, A);
  cross(w, v, B);
  const double la = std::sqrt(dot(A, A)), lb = std::sqrt(dot(B, B));
  // A short normal means that three consecutive atoms are nearly collinear and fix no plane. The
  // test must precede the division by the length.
  if (la <= 0.01) return 0.0;
  if (lb <= 0.01) return 0.0;
  for (int k = 0; k < 3; ++k) A[k] /= la, B[k] /= lb;
  double c = dot(A, B);
  // Rounding can carry the product of two unit vectors past 1 in size, where the arc cosine is not
  // a number.
  if (std::fabs(c) >= 1.0) c = c > 0 ? 1.0 : -1.0;
  double phi = std::acos(c);
  double AxB[3];
  cross(A, B, AxB);
  // The arc cosine has no sign, so the side is taken from the axis v, which points from atom 3 to
  // atom 2. Atoms at (1,0,0), (0,0,0), (0,0,1) and (0,1,1) give a product of -1 and stay at +90
  // degrees; a fourth atom at (0,-1,1) gives -90.
  if (dot(v, AxB) > 0.0) phi = -phi;
  return phi;
}

double vdihedrald(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                  double y3, double z3, double x4, double y4, double z4) {
  return 180.0 * vdihedral(x1, y1, z1, x2, y2, z2, x3, y3, z3, x4, y4, z4) / pi;
}

// The four-row counterpart of conn_grow, except that the list must already be allocated, since it
// is released without a check.
void rots_grow(Array<int32_t>& list, int32_t /*old*/, int32_t nnew, int32_t nkeep) {
  Array<int32_t> grown;
  allocate_i2(grown, 4, nnew);
  grown.fill(0);
  for (int32_t k = 1; k <= nkeep; ++k)
    for (int32_t r = 1; r <= 4; ++r) grown(r, k) = list(r, k);
  deallocate_i2(list);
  list = std::move(grown);
}

// Counts valences, packs the neighbours of all atoms into one array, forms bends from pairs of
// neighbours and then walks from bend to bend for the dihedrals. The bends of a centre stand next
// to each other in the list, and the index and the walk both rely on this order.
void valcoor(int32_t nconn, const Array<int32_t>& iconn, int32_t natom, const double* x,
             const double* y, const double* z, int32_t& nbend, Array<int32_t>& ibend,
             int32_t& nrots, Array<int32_t>& irots) {
  if (printl > 4) std::printf("     Generating primitive internal coordinates\n\n");
  auto angle = [&](int32_t a1, int32_t a2, int32_t a3) {
    return vangled(x[a1 - 1], x[a2 - 1], x[a3 - 1], y[a1 - 1], y[a2 - 1], y[a3 - 1], z[a1 - 1],
                   z[a2 - 1], z[a3 - 1]);
  };
  // Unit vector pointing from b to a; the two atoms must not coincide, because the length is a
  // divisor.
  auto unit_diff = [&](int32_t a, int32_t b, double* u) {
    u[0] = x[a - 1] - x[b - 1], u[1] = y[a - 1] - y[b - 1], u[2] = z[a - 1] - z[b - 1];
    const double l = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (int k = 0; k < 3; ++k) u[k] /= l;
  };

  // 1. Valences.
  Array<int32_t> ivale, ipvle, ipcvl, ipple, index;
  allocate_i1(ivale, natom);
  allocate_i1(ipvle, natom);
  allocate_i1(ipcvl, natom);
  ivale.fill(0);
  for (int32_t i = 1; i <= nconn; ++i) {
    const int32_t p = iconn(1, i), q = iconn(2, i);
    // The check has to come before the counting, since p and q are used as subscripts right after
    // it.
    if (p < 1 || p > natom || q < 1 || q > natom) {
      std::printf(" Connection no %d\n Connection between atoms %d %d\n Number of atoms %d\n", i, p,
                  q, natom);
      hdlc_errflag("Error: atom of connection out of range", "stop");
    }
    ivale(p) += 1;
    ivale(q) += 1;
  }

  // 2. Capacity of the bend list.
  int32_t maxbend = 0;
  // An atom with v neighbours has v(v - 1)/2 pairs. Repeated connections are still counted here,
  // so this is an upper bound for the bends formed later.
  for (int32_t a = 1; a <= natom; ++a) maxbend += ivale(a) * (ivale(a) - 1) / 2;
  allocate_i1(ipple, 2 * nconn);
  allocate_i2(ibend, 4, std::max(1, maxbend));
  ibend.fill(0);
  nbend = 0;

  // 3. Neighbour lists, in the order of the connections.
  if (natom >= 1) ipvle(1) = 1;
  // Neighbour lists lie end to end: valences 1, 2, 1 give the starts 1, 2 and 4.
  for (int32_t a = 2; a <= natom; ++a) ipvle(a) = ipvle(a - 1) + ivale(a - 1);
  // ipcvl is the offset of the last neighbour stored and is raised before use, so -1 puts the
  // first one at offset 0.
  ipcvl.fill(-1);
  for (int32_t i = 1; i <= nconn; ++i) {
    const int32_t p = iconn(1, i), q = iconn(2, i);
    ipcvl(p) += 1;
    ipple(ipvle(p) + ipcvl(p)) = q;
    ipcvl(q) += 1;
    ipple(ipvle(q) + ipcvl(q)) = p;
  }
  // Identical stretches (a bond that several constraints need is appended once for each) name
  // the same partner more than once. A partner counts once: a pair of copies would make a
  // bend from an atom back to itself, whose end atoms coincide, so that the dihedral walk
  // below could never tell its two sides apart and would not end, and whose zero normal
  // makes the near-planar test depend on rounding. Each list keeps its first occurrences in
  // order; the slots left over at its end are not read.
  for (int32_t a = 1; a <= natom; ++a) {
    int32_t kept = 0;
    for (int32_t n = 0; n < ivale(a); ++n) {
      const int32_t partner = ipple(ipvle(a) + n);
      bool seen = false;
      for (int32_t m = 0; m < kept && !seen; ++m) seen = ipple(ipvle(a) + m) == partner;
      if (!seen) ipple(ipvle(a) + kept++) = partner;
    }
    // Lowered after the scan, whose bound it is. The starts in ipvle still follow the original
    // counts, so the lists stay where they were.
    ivale(a) = kept;
  }
  if (printl > 4) {
    std::printf("     Valence of atomic centres\n\n");
    for (int32_t a = 1; a <= natom; ++a) {
      std::printf("     Atom no %5d has valence =", a);
      for (int32_t n = 0; n < ivale(a); ++n) {
        if (n > 0 && n % 8 == 0) std::printf("\n     Atom no %5d has valence =", a);
        std::printf(" %5d", ipple(ipvle(a) + n));
      }
      std::printf("\n");
    }
    std::printf("\n\n");
  }

  // 4. Bends, centre by centre.
  for (int32_t c = 1; c <= natom; ++c) {
    const int32_t v = ivale(c);
    auto nb = [&](int32_t n) { return ipple(ipvle(c) + n - 1); };
    if (printl > 4) std::printf("       Scanning bends around %5d\n", c);
    for (int32_t p = 1; p <= v - 1; ++p) {
      if (printl > 4) std::printf("       Making bends from atom %5d\n", nb(p));
      for (int32_t q = p + 1; q <= v; ++q) {
        nbend += 1;
        if (nbend > maxbend) hdlc_errflag("Insufficient bends allocated in valcoor - code error", "abort");
        ibend(1, nbend) = nb(p), ibend(2, nbend) = c, ibend(3, nbend) = nb(q), ibend(4, nbend) = 0;
        const double theta = angle(nb(p), c, nb(q));
        if (printl > 4)
          std::printf("       Bend %5d: %5d%5d%5d angle: %12.7f\n", nbend, nb(p), c, nb(q), theta);
        if (theta >= 175.0) {
          if (v == 2) {
            const int32_t a = nb(p), b = nb(q);
            // Angle at b between a and a point one unit above b along z. Within 5 degrees of the z
            // axis the entry becomes -2, otherwise -1, which valcoor_print shows as "wrt yz" and
            // "wrt xy".
            const double tester = vangled(x[a - 1], x[b - 1], x[b - 1], y[a - 1], y[b - 1], y[b - 1],
                                          z[a - 1], z[b - 1], z[b - 1] + 1.0);
            ibend(4, nbend) = (tester >= 175.0 || tester <= 5.0) ? -2 : -1;
            if (printl > 3) std::printf("       Making linear about %5d\n", c);
            if (printl > 4) std::printf("       Tester angle = %8.3f\n", tester);
          } else {
            if (printl > 4) std::printf("       Bend ignored, linear non bivalent\n");
            ibend(1, nbend) = 0;
            // Gives the column back, so the next bend overwrites it. A square planar centre thus
            // keeps its four bends of 90 degrees and loses the two of 180.
            nbend -= 1;
          }
        }
      }
    }
    if (v >= 3) {
      // Collects the component-wise product of the normals of successive neighbour pairs. With
      // three neighbours there are two normals and the sum s is their dot product: 1 in size for a
      // flat centre, 0.5 for three tetrahedral directions, which stays below the 0.95 limit.
      double f[3] = {1.0, 1.0, 1.0};
      for (int32_t p = 1; p <= v - 1; ++p) {
        double a[3], b[3];
        unit_diff(nb(p), c, a);
        unit_diff(nb(p + 1), c, b);
        double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3; ++k) f[k] *= n[k] / l;
      }
      const double s = f[0] + f[1] + f[2];
      if (printl > 4) std::printf("       Dot-product about %5d is %12.8f\n", c, s);
      if (std::fabs(s) > 0.95 && nbend > 0) {
        if (printl > 3) std::printf("       System near planar - making improper\n");
        int32_t fourth = 0;
        for (int32_t n = 1; n <= v; ++n)
          if (nb(n) != ibend(1, nbend) && nb(n) != ibend(3, nbend)) fourth = nb(n);
        if (fourth == 0) hdlc_errflag("Failed to contruct internals", "abort");
        // The last bend of this centre is turned into an improper rather than a new entry being
        // added, so nbend is unchanged. A positive row 4 is the number of the fourth atom.
        ibend(4, nbend) = fourth;
        double u1[3], u2[3];
        unit_diff(ibend(2, nbend), ibend(3, nbend), u1);
        unit_diff(ibend(3, nbend), fourth, u2);
        // The sum is minus the cosine of the angle at the third atom between the centre and the
        // fourth atom. Above 0.095, an angle over about 95 degrees, the other end takes the third
        // place.
        if (u1[0] * u2[0] + u1[1] * u2[1] + u1[2] * u2[2] > 0.095)
          std::swap(ibend(1, nbend), ibend(3, nbend));
      }
    }
  }
  deallocate_i1(ipple);

  // 6. First bend-list entry of each centre.
  allocate_i1(index, natom);
  // Because bends are grouped by centre, a change of centre marks the first entry. Atoms that are
  // not the centre of a bend keep -1, which the steps below read as terminal.
  auto build_index = [&] {
    index.fill(-1);
    int32_t previous = 0;
    for (int32_t i = 1; i <= nbend; ++i) {
      if (ibend(2, i) != previous && ibend(1, i) != 0) index(ibend(2, i)) = i;
      previous = ibend(2, i);
    }
  };
  build_index();

  // 7. A terminal end atom stands first.
  for (int32_t i = 1; i <= nbend; ++i)
    if (ibend(4, i) >= 0 && index(ibend(3, i)) == -1) std::swap(ibend(1, i), ibend(3, i));
  build_index();

  // 8-9. Dihedrals across the bends.
  int32_t maxrots = 3 * nbend;
  if (printl > 4) std::printf("       Guessing maxrots at %5d\n", maxrots);
  allocate_i2(irots, 4, std::max(1, maxrots));
  irots.fill(0);
  nrots = 0;
  for (int32_t i = 1; i <= nbend; ++i) {
    // Linear bends start no dihedral, but a walk begun at another bend may pass through them.
    if (ibend(4, i) < 0) continue;
    const int32_t a = ibend(1, i), c = ibend(2, i), e = ibend(3, i);
    // The walk looks at the bends around k that contain j. It does not start when e is terminal,
    // and after the swap above that means that a is terminal too.
    int32_t j = c, k = e, m = index(e);
    bool first = true;
    while (m != -1) {
      auto is_end = [&](int32_t atom, int32_t entry) {
        return ibend(1, entry) == atom || ibend(3, entry) == atom;
      };
      if (ibend(4, m) < 0) {
        if (first && (is_end(a, m) || is_end(e, m))) break;  // three-membered ring
        first = false;
        // Steps across a linear centre to the atom opposite j. In a chain a-c-e-f-g that is linear
        // at e, the walk moves on to f and takes g from the bend e-f-g, so the dihedral stored is
        // a-c-e-g.
        const int32_t newk = ibend(1, m) == j ? ibend(3, m) : ibend(1, m);
        j = ibend(2, m);
        k = newk;
        m = index(newk);
        continue;
      }
      bool stop = false;
      // Starts at the first bend around k and runs until the centre changes, which visits all its
      // bends without searching the whole list.
      for (int32_t mm = m; mm <= nbend && ibend(2, mm) == k; ++mm) {
        if (first && (is_end(a, mm) || is_end(e, mm))) { stop = true; break; }
        // Being back at the starting centre means that the walk has gone round a ring; going on
        // could repeat it without end.
        if (ibend(2, mm) == c) { stop = true; break; }
        // Entries with a fourth atom are passed over here, though they can start a walk of their
        // own.
        if (ibend(4, mm) == 0 && is_end(j, mm)) {
          const int32_t l = ibend(1, mm) == j ? ibend(3, mm) : ibend(1, mm);
          nrots += 1;
          if (nrots > maxrots) {
            rots_grow(irots, maxrots, maxrots + 9 * nbend, maxrots);
            maxrots += 9 * nbend;
          }
          irots(1, nrots) = a, irots(2, nrots) = c, irots(3, nrots) = e, irots(4, nrots) = l;
          // The same torsion is met again from its other centre in reverse order. The match uses
          // the first three atoms, and lowering nrots frees the column. In ethane the nine
          // dihedrals found from one carbon are dropped when the other is reached.
          for (int32_t r = 1; r < nrots; ++r) {
            if (irots(1, r) == l && irots(2, r) == e && irots(3, r) == c) {
              nrots -= 1;
              break;
            }
          }
        }
      }
      if (stop || k != e) break;
      j = c;
      k = a;
      m = index(a);
    }
  }

  deallocate_i1(ivale);
  deallocate_i1(ipvle);
  deallocate_i1(ipcvl);
  deallocate_i1(index);
}

}  // namespace rivevu

namespace rivevu {

// Recomputes the values from the coordinates and changes none of its arguments. The report depends
// on the print level, but the flush at the end is done regardless.
void valcoor_print(int32_t nconn, const Array<int32_t>& iconn, int32_t nbend,
                   const Array<int32_t>& ibend, int32_t nrots, const Array<int32_t>& irots,
                   const double* x, const double* y, const double* z, int32_t natom) {
  if (printl > 3) {
    auto ang = [&](int32_t a, int32_t b, int32_t c) {
      return vangled(x[a - 1], x[b - 1], x[c - 1], y[a - 1], y[b - 1], y[c - 1], z[a - 1], z[b - 1],
                     z[c - 1]);
    };
    auto dih = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
      return vdihedrald(x[a - 1], y[a - 1], z[a - 1], x[b - 1], y[b - 1], z[b - 1], x[c - 1],
                        y[c - 1], z[c - 1], x[d - 1], y[d - 1], z[d - 1]);
    };
    std::printf("\n   The Cartesian coordinates\n");
    for (int32_t i = 1; i <= natom; ++i)
      std::printf("     %5d %20.14f %20.14f %20.14f\n", i, x[i - 1], y[i - 1], z[i - 1]);
    std::printf("\n   The primitive internal coordinates\n\n\n");
    std::printf("     The system has %5d stretches\n", nconn);
    int32_t n = 0;
    for (int32_t i = 1; i <= nconn; ++i) {
      const int32_t a = iconn(1, i), b = iconn(2, i);
      const double dx = x[a - 1] - x[b - 1], dy = y[a - 1] - y[b - 1], dz = z[a - 1] - z[b - 1];
      std::printf("     %5d Stre %5d %5d " "            " " = %13.8f\n", ++n, a, b,
                  std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    std::printf("\n\n     The system has %5d bends and impropers\n", nbend);
    for (int32_t i = 1; i <= nbend; ++i) {
      const int32_t a = ibend(1, i), b = ibend(2, i), c = ibend(3, i), k = ibend(4, i);
      // n runs on from the stretches through the bends to the dihedrals, giving one common
      // numbering: with 3 stretches the first bend is number 4.
      ++n;
      if (k == 0) {
        const double deg = ang(a, b, c);
        std::printf("     %5d Bend %5d %5d %5d        = %13.8f deg = %13.8f\n", n, a, b, c, deg,
                    deg * pi / 180.0);
      } else if (k == -1 || k == -2) {
        std::printf("     %5d Line %5d %5d %5d  %s\n", n, a, b, c, k == -1 ? "wrt xy" : "wrt yz");
      } else {
        // An improper is evaluated as the dihedral through rows 1 to 4, although its third and
        // fourth atoms need not be bonded.
        const double deg = dih(a, b, c, k);
        std::printf("     %5d Impr %5d %5d %5d %5d  = %13.8f deg = %13.8f\n", n, a, b, c, k, deg,
                    deg * pi / 180.0);
      }
    }
    std::printf("\n\n     The system has %5d dihedrals\n", nrots);
    for (int32_t i = 1; i <= nrots; ++i) {
      const double deg = dih(irots(1, i), irots(2, i), irots(3, i), irots(4, i));
      std::printf("     %5d Dihe %5d %5d %5d %5d  = %13.8f deg = %13.8f\n", ++n, irots(1, i),
                  irots(2, i), irots(3, i), irots(4, i), deg, deg * pi / 180.0);
    }
    std::printf("\n\n");
  }
  rv_flushout();
}

}  // namespace rivevu
