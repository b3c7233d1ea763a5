// Constraints of HDLC residues. A Cartesian-component constraint is encoded in row 1 of its
// column as 3 (position - 1) + component (1 x, 2 y, 3 z): the index of the component among
// the residue's Cartesian primitives.
#include "optimiser/rv_hdlc_constraint_d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hdlc_primitive_d.h"

namespace rivevu {

namespace {

// The noreturn promise rests on hdlc_errflag not coming back. Callers depend on it: after a bad
// kind or atom in get_cons_regions the code goes straight on to use the value it just refused.
[[noreturn]] void ConstraintsError() { hdlc_errflag("Constraints error", "stop"); }

void PrintRecord(const Array<int32_t>& iconstr, int32_t m) {
  std::printf("iconstr=");
  for (int r = 1; r <= 5; ++r) std::printf("%5d", iconstr(r, m));
  std::printf("\n");
}

}  // namespace

// Picks the records that belong to this residue and turns their global atom numbers into positions
// within at. In a column of cns, rows 1 to 4 hold the positions, row 5 the kind and row 7 the
// target value; row 6 stays 0 until ci_cons or ck_angle_cons puts the primitive's index there.
void assign_cons(matrix& cns, const Array<int32_t>& iconstr, int32_t nconstr,
                 const double* vconstr, int32_t use_vconstr, int32_t natom, const int32_t* at,
                 bool internal, int32_t& nconsres) {
  if (printl > 4) std::printf("   Looking for constraints\n\n");
  nconsres = 0;
  Array<double> icns_tmp;
  // A record fills at most one column, so this width is ample. The columns are gathered here first
  // because the number that match is not known until the loop ends.
  allocate_r2(icns_tmp, 7, 3 * nconstr);
  icns_tmp.fill(0.0);
  for (int32_t m = 1; m <= nconstr; ++m) {
    bool found[4] = {false, false, false, false};
    int32_t pos[4] = {0, 0, 0, 0};
    // For at = {10, 11, 12} and a bond record (1, 12, 10, 0, 0) this gives pos = {3, 1, 0, 0}: the
    // order of the record is kept, not the order of the residue.
    for (int32_t i = 1; i <= natom; ++i)
      for (int a = 0; a < 4; ++a)
        if (at[i - 1] == iconstr(a + 2, m)) found[a] = true, pos[a] = i;
    // None of the atoms is here, so the record concerns another residue and is passed over without
    // a message.
    if (!found[0] && !found[1] && !found[2] && !found[3]) continue;
    const int32_t kind = iconstr(1, m);
    // A kind is accepted when all the atoms it needs are in the residue. A record with some atoms
    // inside and some outside matches none of these flags and stops the run below.
    const bool torsion = kind == 3 && found[0] && found[1] && found[2] && found[3];
    const bool angle = kind == 2 && found[0] && found[1] && found[2];
    const bool bond = kind == 1 && found[0] && found[1];
    // A Cartesian record has a single atom; its component sits negated in row 4, so the rows after
    // the atom must not be positive, or they would read as further atoms.
    const bool cartesian = kind == 4 && iconstr(3, m) <= 0 && iconstr(4, m) <= 0 &&
                           iconstr(5, m) <= 0 && found[0];
    const bool diffbond = kind == 5 && found[0] && found[1] && found[2];
    if (!(torsion || angle || bond || cartesian || diffbond)) {
      std::printf("Constraint %5d - %5d - %5d - %5d crosses residue boundary!\n", iconstr(2, m),
                  iconstr(3, m), iconstr(4, m), iconstr(5, m));
      ConstraintsError();
    }
    // vconstr is not read unless use_vconstr is positive, and the target is then 0.
    const double value = use_vconstr > 0 ? vconstr[m - 1] : 0.0;
    if (cartesian) {
      // In internal mode hdlc_make_bprim writes no Cartesian rows, so there would be no primitive
      // to tie this constraint to.
      if (internal) {
        std::printf("Constraint %5d: no Cartesian components can be constrained with DLC\n",
                    iconstr(2, m));
        ConstraintsError();
      }
      ++nconsres;
      const int32_t component = -iconstr(4, m);
      if (printl > 1)
        std::printf("   Found constrained Cartesian, atom %5d, component %5d\n\n", iconstr(2, m),
                    component);
      // Position 3 with component 2 (y) gives 3 * 2 + 2 = 8, which ck_angle_cons later offsets by
      // the primitives that precede the Cartesians.
      icns_tmp(1, nconsres) = 3 * (pos[0] - 1) + component;
      icns_tmp(5, nconsres) = 4;
      icns_tmp(7, nconsres) = value;
      continue;
    }
    ++nconsres;
    if (printl > 1) {
      std::printf("   Found constraint between atoms ");
      // Number of atoms to print: 2, 3 and 4 for kinds 1, 2 and 3, while a bond difference has 3
      // atoms and breaks the kind + 1 pattern.
      const int32_t shown = kind == 5 ? 3 : kind + 1;
      for (int32_t r = 2; r <= shown + 1; ++r) std::printf("%7d", iconstr(r, m));
      std::printf("\n\n");
    }
    for (int a = 0; a < 4; ++a) icns_tmp(a + 1, nconsres) = pos[a];
    // Row 4 of a bond difference is not an atom: ci_cons stores the index of the second bond
    // there, so a chance match of the record's last entry must not remain.
    if (kind == 5) icns_tmp(4, nconsres) = 0;
    icns_tmp(5, nconsres) = kind;
    icns_tmp(7, nconsres) = value;
  }
  // The matrix is made even if nothing matched, with zero columns, which is why hdlc_create tests
  // the column count as well as the allocation before it refuses constraints.
  cns = matrix_create(7, nconsres, "constraints");
  for (int32_t k = 1; k <= nconsres; ++k) {
    double column[7];
    for (int r = 1; r <= 7; ++r) column[r - 1] = icns_tmp(r, k);
    matrix_set_column(cns, 7, column, k);
  }
  deallocate_r2(icns_tmp);
}

// Counts the constraints of the inner region (micspec 1) and the outer one (micspec 0). A
// constraint has to lie wholly in one region and touch no frozen atom; any record that breaks this
// stops the run, so the two counts add up to nconstr on return.
void get_cons_regions(int32_t nconstr, const Array<int32_t>& iconstr, int32_t nat,
                      const int32_t* atom_spec, const int32_t* micspec, int32_t& nconstr_inner,
                      int32_t& nconstr_outer) {
  nconstr_inner = 0;
  nconstr_outer = 0;
  for (int32_t m = 1; m <= nconstr; ++m) {
    const int32_t kind = iconstr(1, m);
    int32_t natoms = 0;
    // Sets how many rows after the kind are atom numbers. For kind 4 it must be 1, since the
    // remaining rows carry the negated component and would fail the range check below.
    switch (kind) {
      case 1: natoms = 2; break;
      case 2: case 5: natoms = 3; break;
      case 3: natoms = 4; break;
      case 4: natoms = 1; break;
      default:
        std::printf("Constraint %5d type %5d not recognised!\n", m, kind);
        ConstraintsError();
    }
    // -1 means that no region has been taken yet; the first atom sets it and the others are
    // compared with it. A final value other than 0 or 1 ends in the error branch.
    int32_t iregion = -1;
    for (int32_t a = 2; a <= natoms + 1; ++a) {
      const int32_t atom = iconstr(a, m);
      if (atom < 1 || atom > nat) {
        // An atom number the library does not have cannot be looked up.
        std::printf("Constraint %5d includes atom %5d outside the system!\n", m, atom);
        PrintRecord(iconstr, m);
        ConstraintsError();
      }
      if (atom_spec[atom - 1] == -1) {
        std::printf("Constraint %5d includes frozen atom %5d\n", m, atom);
        PrintRecord(iconstr, m);
        ConstraintsError();
      }
      if (iregion == -1) {
        iregion = micspec[atom - 1];
      } else if (micspec[atom - 1] != iregion) {
        std::printf("Constraint %5d crosses inner/outer boundary!\n", m);
        PrintRecord(iconstr, m);
        ConstraintsError();
      }
    }
    if (iregion == 1) {
      ++nconstr_inner;
    } else if (iregion == 0) {
      ++nconstr_outer;
    } else {
      std::printf("Constraint %5d iregion=%5d\n", m, iregion);
      PrintRecord(iconstr, m);
      ConstraintsError();
    }
  }
}

// Copies the residue's constraints into icons and vcons and makes sure the bonds they span are in
// the connection list. Bonds and bond differences get their primitive index here; angles, torsions
// and Cartesians wait for ck_angle_cons. It may replace iconn and raise nconn, so it has to run
// before valcoor and before any index that counts past the stretches.
void ci_cons(const matrix& cns, int32_t ncons, Array<int32_t>& icons, Array<double>& vcons,
             int32_t& nconn, Array<int32_t>& iconn) {
  Array<int32_t> iconn_tmp;
  // A torsion is the largest case with three pairs, so 3 * ncons columns hold all additions.
  allocate_i2(iconn_tmp, 2, 3 * ncons);
  // The search covers the connections present on entry; pairs added during this call are not
  // looked up.
  const int32_t nconn_entry = nconn;
  int32_t running = nconn;
  int32_t ncollected = 0;
  for (int32_t i = 1; i <= ncons; ++i) {
    for (int r = 1; r <= 6; ++r) icons(r, i) = static_cast<int32_t>(cns.data(r, i));
    vcons(i) = cns.data(7, i);
    const int32_t code = icons(5, i);
    if (printl > 3) {
      std::printf("     Considering constraint (type %1d): ", code);
      const int32_t shown = code == 5 ? 3 : (code <= 3 ? code + 1 : 1);
      for (int32_t r = 1; r <= shown; ++r) std::printf("%5d", icons(r, i));
      std::printf("\n");
    }
    // Neighbouring atoms form the pairs: an angle 1-2-3 needs 1-2 and 2-3, and a bond difference
    // shares its middle atom in the same way. Cartesians need no connection.
    const int32_t npairs = code == 1 ? 1 : (code == 2 || code == 5) ? 2 : code == 3 ? 3 : 0;
    for (int32_t j = 1; j <= npairs; ++j) {
      const int32_t a = icons(j, i), b = icons(j + 1, i);
      int32_t k_found = 0;
      for (int32_t k = 1; k <= nconn_entry; ++k) {
        // A connection has no direction, so a-b also matches an entry stored as b-a.
        if ((iconn(1, k) == a || iconn(1, k) == b) && (iconn(2, k) == a || iconn(2, k) == b)) {
          k_found = k;
          break;
        }
      }
      if (k_found > 0) {
        if (code == 1) {
          icons(6, i) = k_found;
          if (printl > 3) std::printf("       ... constraining bond %4d\n", k_found);
        } else if (code == 5) {
          (j == 1 ? icons(6, i) : icons(4, i)) = k_found;
          if (printl > 3)
            std::printf("       ... %s part of diffbond: %4d\n", j == 1 ? "positive" : "negative",
                        k_found);
        }
        continue;
      }
      // running is the place the pair will have once it is appended: with 5 connections on entry
      // the first addition becomes stretch 6. The index can therefore be stored before iconn is
      // rebuilt.
      ++running;
      ++ncollected;
      iconn_tmp(1, ncollected) = a;
      iconn_tmp(2, ncollected) = b;
      if (code == 1) {
        icons(6, i) = running;
        if (printl > 3)
          std::printf("         ... adding stretch %4d - %4d to constrain it as bond %4d\n\n", a, b,
                      running);
      } else {
        // For a bond difference the first pair goes to row 6 and enters with a plus sign in
        // gen_cons, the second goes to row 4 and enters with a minus.
        if (code == 5) (j == 1 ? icons(6, i) : icons(4, i)) = running;
        if (printl > 3) std::printf("         ... adding stretch %4d - %4d\n\n", a, b);
      }
    }
  }
  if (running > nconn) {
    Array<int32_t> iconn_new;
    allocate_i2(iconn_new, 2, running);
    // The old connections keep their places at the front, so the indices already written to icons
    // remain valid.
    for (int32_t k = 1; k <= nconn; ++k) iconn_new(1, k) = iconn(1, k), iconn_new(2, k) = iconn(2, k);
    for (int32_t k = 1; k <= ncollected; ++k)
      iconn_new(1, nconn + k) = iconn_tmp(1, k), iconn_new(2, nconn + k) = iconn_tmp(2, k);
    if (iconn.allocated()) deallocate_i2(iconn);
    iconn = std::move(iconn_new);
  }
  deallocate_i2(iconn_tmp);
  nconn = running;
}

// Finds the primitive of each angle, torsion and Cartesian constraint, appending a missing angle
// or torsion to its list, and stores the index in row 6. The index counts stretches, then bends,
// then torsions, then Cartesians, the order in which hdlc_make_bprim writes its rows. nconn must
// already include the additions of ci_cons.
void ck_angle_cons(int32_t ncons, Array<int32_t>& icons, int32_t nconn, Array<int32_t>& ibend,
                   int32_t& nbend, Array<int32_t>& irots, int32_t& nrots) {
  // A linear bend, marked by a negative row 4, takes two primitives instead of one, so anything
  // after it moves up by one. If bend 1 is linear and bend 2 is ordinary, bend 2 is value 2 + 1 =
  // 3 of the bend block.
  auto linear_up_to = [&](int32_t last) {
    int32_t n = 0;
    for (int32_t m = 1; m <= last; ++m)
      if (ibend(1, m) != 0 && ibend(4, m) < 0) ++n;
    return n;
  };
  for (int32_t i = 1; i <= ncons; ++i) {
    const int32_t code = icons(5, i);
    if (code == 2) {
      int32_t k = 0;
      for (int32_t m = 1; m <= nbend; ++m) {
        // Row 4 equal to 0 marks an ordinary bend; linear bends and impropers cannot stand for a
        // constrained angle. The centre must agree, while the two ends may be swapped.
        if (ibend(4, m) != 0 || ibend(2, m) != icons(2, i)) continue;
        if ((ibend(1, m) == icons(1, i) && ibend(3, m) == icons(3, i)) ||
            (ibend(1, m) == icons(3, i) && ibend(3, m) == icons(1, i))) {
          k = m;
          break;
        }
      }
      if (k == 0) {
        if (printl > 3)
          std::printf("Constrained angle %5d - %5d - %5d not found - adding to primitive list\n",
                      icons(1, i), icons(2, i), icons(3, i));
        // The list grows by one column when it is full; otherwise the free column after nbend is
        // used.
        if (nbend == ibend.extent(2)) rots_grow(ibend, nbend, nbend + 1, nbend);
        nbend += 1;
        k = nbend;
        for (int r = 1; r <= 3; ++r) ibend(r, k) = icons(r, i);
        ibend(4, k) = 0;
      }
      const int32_t l = k + linear_up_to(k);
      if (printl > 3)
        std::printf("     Constraining angle %3d: %5d%5d%5d\n", l, icons(1, i), icons(2, i),
                    icons(3, i));
      icons(6, i) = nconn + l;
    } else if (code == 3) {
      int32_t k = 0;
      for (int32_t m = 1; m <= nrots; ++m) {
        const bool same = irots(2, m) == icons(2, i) && irots(1, m) == icons(1, i) &&
                          irots(3, m) == icons(3, i) && irots(4, m) == icons(4, i);
        // Reading the four atoms backwards gives the same dihedral, so 4-3-2-1 counts as 1-2-3-4.
        const bool opposite = irots(2, m) != icons(2, i) && irots(2, m) == icons(3, i) &&
                              irots(1, m) == icons(4, i) && irots(3, m) == icons(2, i) &&
                              irots(4, m) == icons(1, i);
        if (same || opposite) {
          k = m;
          break;
        }
      }
      if (k == 0) {
        if (printl > 3)
          std::printf(
              "Constrained torsion %5d - %5d - %5d - %5d not found - adding to primitive list\n",
              icons(1, i), icons(2, i), icons(3, i), icons(4, i));
        if (nrots == irots.extent(2)) rots_grow(irots, nrots, nrots + 1, nrots);
        nrots += 1;
        k = nrots;
        for (int r = 1; r <= 4; ++r) irots(r, k) = icons(r, i);
      }
      // Torsions follow the whole bend block, so all linear bends count. With nconn 5, nbend 4,
      // one linear bend and torsion 2 the index is 5 + 4 + 2 + 1 = 12.
      const int32_t l = k + linear_up_to(nbend);
      if (printl > 3)
        std::printf("     Constraining torsion %3d: %5d%5d%5d%5d\n", k, icons(1, i), icons(2, i),
                    icons(3, i), icons(4, i));
      icons(6, i) = nconn + nbend + l;
    } else if (code == 4) {
      // icons(1, i) is already the index among the Cartesians. Continuing that example with 3
      // torsions, Cartesian 8 becomes 5 + 4 + 3 + 8 + 1 = 21.
      const int32_t l = icons(1, i) + linear_up_to(nbend);
      if (printl > 3) std::printf("     Constraining Cartesian %3d\n", icons(1, i));
      icons(6, i) = nconn + nbend + nrots + l;
    }
  }
}

}  // namespace rivevu

namespace rivevu {

namespace {

// Builds the constraints as vectors in primitive space: column i is zero except at the constrained
// primitive.
void gen_cons(matrix& c, const Array<int32_t>& icons, int32_t ncons, int32_t p) {
  for (int32_t i = 1; i <= ncons; ++i) {
    for (int32_t k = 1; k <= p; ++k) c.data(k, i) = 0.0;
    c.data(icons(6, i), i) = 1.0;
    // A bond difference replaces the single 1 by two opposite entries, so its coordinate is 1.4142
    // times (first bond - second bond); lengths 1.5 and 1.2 give about 0.424.
    if (icons(5, i) == 5) {
      c.data(icons(4, i), i) = -1.4142135623730951;
      c.data(icons(6, i), i) = 1.4142135623730951;
    }
  }
}

}  // namespace

// Applies ut and then its transpose, so no P x P projector is formed. This is a projection because
// the rows of ut are orthonormal.
void proj_cons(Array<double>& cdat, const Array<double>& utdat, Array<double>& work, int32_t d,
               int32_t ncons, int32_t p) {
  for (int32_t i = 1; i <= ncons; ++i) {
    for (int32_t j = 1; j <= d; ++j) {
      double s = 0.0;
      for (int32_t k = 1; k <= p; ++k) s += cdat(k, i) * utdat(j, k);
      work(j) = s;
    }
    // work already holds all of ut c, so the column can be cleared and rebuilt in place.
    for (int32_t l = 1; l <= p; ++l) cdat(l, i) = 0.0;
    for (int32_t k = 1; k <= d; ++k)
      for (int32_t l = 1; l <= p; ++l) cdat(l, i) += utdat(k, l) * work(k);
  }
}

// The constraints have to come first: ortho_mat strips the earlier columns from the later ones,
// and so it is the rows of ut that lose their constrained part.
void merge_cons(matrix& v, const matrix& c, const matrix& ut, Array<double>&, int32_t d,
                int32_t ncons, int32_t p) {
  for (int32_t i = 1; i <= ncons; ++i)
    for (int32_t k = 1; k <= p; ++k) v.data(k, i) = c.data(k, i);
  for (int32_t i = 1; i <= d; ++i)
    for (int32_t k = 1; k <= p; ++k) v.data(k, ncons + i) = ut.data(i, k);
}

// The D + ncons columns span at most D dimensions once the constraints are projected, so at least
// ncons of them must cancel apart from rounding.
void ortho_mat(Array<double>& v_dat, Array<double>& work, int32_t d, int32_t ncons, int32_t p) {
  // Classical Gram-Schmidt: all projections of a column from its value before subtraction.
  const int32_t n = d + ncons;
  for (int32_t i = 1; i <= n; ++i) {
    for (int32_t k = 1; k <= p; ++k) work(k) = 0.0;
    for (int32_t j = 1; j < i; ++j) {
      double s = 0.0;
      for (int32_t k = 1; k <= p; ++k) s += v_dat(k, j) * v_dat(k, i);
      for (int32_t k = 1; k <= p; ++k) work(k) += s * v_dat(k, j);
    }
    double t = 0.0;
    for (int32_t k = 1; k <= p; ++k) {
      v_dat(k, i) -= work(k);
      t += v_dat(k, i) * v_dat(k, i);
    }
    // t is a squared length. A factor of 0 wipes out the rounding noise of a dependent column,
    // which would otherwise be blown up to unit length and look like a real direction.
    const double f = std::fabs(t) < 1e-10 ? 0.0 : 1.0 / std::sqrt(t);
    for (int32_t k = 1; k <= p; ++k) v_dat(k, i) *= f;
  }
}

// Collects the surviving active directions. Dependent constraints show up here: with D = 6 and the
// same bond constrained twice, the second constraint column cancels, five active columns survive
// where four fit, and the run stops.
void move_cons(const matrix& v, matrix& ut, Array<double>&, int32_t d, int32_t ncons, int32_t p) {
  int32_t count = 0;
  for (int32_t j = ncons + 1; j <= ncons + d; ++j) {
    double t = 0.0;
    for (int32_t k = 1; k <= p; ++k) t += v.data(k, j) * v.data(k, j);
    // Written as a negated test so that a NaN length is skipped too.
    if (!(t > 1e-10)) continue;
    ++count;
    // Checked before the copy, because the last ncons rows are reserved for the constraints.
    if (count > d - ncons) {
      std::printf("Too many active vectors, required: %5d\n", d - ncons);
      hdlc_errflag("Constraints error", "abort");
    }
    for (int32_t k = 1; k <= p; ++k) ut.data(count, k) = v.data(k, j);
  }
}

// The raw vectors go in, not their projections, so that the last coordinates of the residue are
// the constrained quantities themselves.
void unproj_cons(matrix& ut, const matrix& c, Array<double>&, int32_t d, int32_t ncons,
                 int32_t p) {
  for (int32_t i = 1; i <= ncons; ++i)
    for (int32_t k = 1; k <= p; ++k) ut.data(d - ncons + i, k) = c.data(k, i);
}

void copy_coords(double* target, const double* source, int32_t n) {
  for (int32_t k = 0; k < n; ++k) target[k] = source[k];
}

// Splits the delocalised space into active and constrained directions. C is projected into the row
// space of ut, placed ahead of the rows of ut and orthogonalised; what survives of ut becomes the
// active rows and the constraints close the matrix.
void ortho_cons(matrix& ut, int32_t ncons, const Array<int32_t>& icons) {
  const int32_t d = ut.np[0], p = ut.np[1];
  if (ncons > d) {
    // Every constraint needs a delocalised coordinate of its own.
    std::printf("Too many active vectors, required: %5d\n", d - ncons);
    hdlc_errflag("Constraints error", "abort");
  }
  matrix c = matrix_create(p, ncons, "C matrix");
  matrix v = matrix_create(p, d + ncons, "V matrix");
  Array<double> work;
  // p + d covers both uses of work: proj_cons needs d entries and ortho_mat needs p.
  allocate_r1(work, p + d);
  gen_cons(c, icons, ncons, p);
  proj_cons(c.data, ut.data, work, d, ncons, p);
  merge_cons(v, c, ut, work, d, ncons, p);
  ortho_mat(v.data, work, d, ncons, p);
  move_cons(v, ut, work, d, ncons, p);
  // proj_cons has overwritten C with the projections, so the raw vectors are generated a second
  // time.
  gen_cons(c, icons, ncons, p);
  unproj_cons(ut, c, work, d, ncons, p);
  matrix_destroy(c);
  matrix_destroy(v);
  deallocate_r1(work);
}

// Relies on ortho_cons having put the constrained coordinates last. With 4 atoms, Cartesians
// included and 2 constraints, n = 12 and a = 10: entries 1 to 10 stay and 11 and 12 go to vcons.
void split_cons(matrix& dhdlc, bool store, bool internal, int32_t natom, int32_t ncons,
                double* vcons) {
  const int32_t n = 3 * natom - (internal ? 6 : 0), a = n - ncons;
  std::vector<double> work(static_cast<size_t>(std::max(n, 0)), 0.0);
  // Limits the copy to what the matrix holds; entries it lacks stay 0.
  const int32_t have = std::min(n, dhdlc.np[0] * dhdlc.np[1]);
  for (int32_t k = 0; k < have; ++k) work[static_cast<size_t>(k)] = dhdlc.data.data()[k];
  matrix_destroy(dhdlc);
  dhdlc = matrix_create(a, 1, "HDLC active");
  matrix_set(dhdlc, a, work.data());
  // Without store vcons is left untouched and the cut values are dropped.
  if (store && ncons > 0) copy_coords(vcons, work.data() + a, ncons);
}

// The reverse of split_cons: the active entries stay in front and the last ncons places are filled
// from vcons, whatever dhdlc held there.
void rest_cons(matrix& dhdlc, bool internal, int32_t natom, int32_t ncons, const double* vcons) {
  const int32_t n = 3 * natom - (internal ? 6 : 0), a = n - ncons;
  std::vector<double> work(static_cast<size_t>(std::max(n, 0)), 0.0);
  const int32_t have = std::min(n, dhdlc.np[0] * dhdlc.np[1]);
  for (int32_t k = 0; k < have; ++k) work[static_cast<size_t>(k)] = dhdlc.data.data()[k];
  matrix_destroy(dhdlc);
  if (ncons > 0) copy_coords(work.data() + a, vcons, ncons);
  dhdlc = matrix_create(n, 1, "HDLC all");
  matrix_set(dhdlc, n, work.data());
}

}  // namespace rivevu
