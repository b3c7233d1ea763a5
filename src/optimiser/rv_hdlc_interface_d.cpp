// The interface between the coordinate layer and the HDLC residues: per-atom codes become
// residues (atoms sharing a positive code), the residues are built for a geometry, counted and
// weighted, rebuilt after a back-transformation breakdown and released; and one structure is
// converted between Cartesians and the optimisation vector (residue blocks in residue order,
// each without its constrained coordinates, then x, y, z of every Cartesian atom; frozen atoms
// have no positions).
#include "optimiser/rv_hdlc_interface_d.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hdlc_constraint_d.h"
#include "optimiser/rv_hdlc_hdlclib_d.h"
#include "optimiser/rv_hdlc_primitive_d.h"

namespace rivevu {

namespace {

// Number of residues: residues are numbered in order of first appearance over the atoms, so
// each new largest residue number counts one.
int32_t CountResidues(int32_t nat) {
  // Starting from 0 keeps frozen atoms (negative) and Cartesian atoms (0) out of the count.
  int32_t k = 0;
  for (int32_t i = 1; i <= nat; ++i)
    if (hdlc.resn(i) > k) k = hdlc.resn(i);
  return k;
}

// Packs the coordinates or gradient of the residue's atoms into residue order; out must hold 3 *
// natom values. If at(2) is 7, x[18] to x[20] go to out[3] to out[5].
void Gather(const residue_type& r, const double* x, double* out) {
  for (int32_t j = 1; j <= r.natom; ++j)
    for (int k = 0; k < 3; ++k)
      out[3 * (j - 1) + k] = x[3 * static_cast<size_t>(r.at(j) - 1) + k];
}

// Both counters point at the next free position of their part of the vector, so after a full pass
// they must stand one past its end. With nicore 6 and nivar 15 that is 7 and 16; any other value
// means the layout disagrees with the counts, and the run stops.
void CheckTotals(int32_t ipinner, int32_t ipouter, int32_t nicore, int32_t nivar,
                 const char* direction) {
  if (ipinner != nicore + 1) {
    std::printf(" ipinner, nicore= %d %d\n", ipinner, nicore);
    rv_fail(std::string("Error in the transformation hdlc_") + direction + " (inner)");
  }
  if (ipouter != nivar + 1) {
    std::printf(" ipouter, nivar= %d %d\n", ipouter, nivar);
    rv_fail(std::string("Error in the transformation hdlc_") + direction + " (outer)");
  }
}

}  // namespace

// Numbers the groups of equal positive codes by first appearance, then turns one-atom groups into
// Cartesian atoms and closes the gaps. Codes 5 5 9 7 7 0 -1 first give 1 1 2 3 3 0 -1; group 2 has
// one atom, so the result is 1 1 0 2 2 0 -1 with two residues. At least one residue must remain.
void rv_hdlc_init(int32_t nat, const int32_t* atom_spec, int32_t icoord, int32_t ncons,
                  const int32_t* icons, int32_t nconn, const int32_t* iconn) {
  // tinit lets the other routines run, while tbuilt stays 0 until rv_hdlc_create, so
  // rv_hdlc_destroy knows whether there are built residues to release.
  hdlc.tinit = 1;
  hdlc.tbuilt = 0;
  if (nat < 1) rv_fail("Number of atoms in HDLC must be >0!");
  allocate_i1(hdlc.resn, nat);
  hdlc.resn.fill(0);
  hdlc.nfrozen = 0;
  int32_t groups = 0;
  for (int32_t i = 1; i <= nat; ++i) {
    const int32_t code = atom_spec[i - 1];
    if (code > 0) {
      // Searches backwards for the nearest earlier atom with the same code; j ends at 0 if there
      // is none, and the atom then opens a new group.
      int32_t j = i - 1;
      while (j >= 1 && atom_spec[j - 1] != code) --j;
      hdlc.resn(i) = j >= 1 ? hdlc.resn(j) : ++groups;
    } else if (code < 0) {
      hdlc.nfrozen += 1;
      // A frozen atom keeps its negative code, so the loops that pick out Cartesian atoms by resn
      // equal to 0 pass over it.
      hdlc.resn(i) = code;
    }
  }
  Array<int32_t> rlength;
  allocate_i1(rlength, std::max(groups, 1));
  rlength.fill(0);
  for (int32_t i = 1; i <= nat; ++i) {
    if (hdlc.resn(i) > groups) rv_fail("Inconsistent residue list");
    if (hdlc.resn(i) >= 1) rlength(hdlc.resn(i)) += 1;
  }
  int32_t single = 0;
  for (int32_t g = 1; g <= groups; ++g) {
    if (rlength(g) == 0) rv_fail("Inconsistent residue size");
    if (rlength(g) == 1) ++single;
  }
  const int32_t nres = groups - single;
  if (nres == 0) rv_fail("No residues present in dfl_hdlc_init");

  allocate_i1(hdlc.err_cnt, nres);
  hdlc.err_cnt.fill(0);
  hdlc.first = 1;
  // Element 0 is a spare, so that residue numbers starting at 1 index the list directly.
  hdlc.res.assign(static_cast<size_t>(nres) + 1, residue_type{});
  for (int32_t k = 1; k <= nres; ++k) hdlc.res[static_cast<size_t>(k)].number = k;
  int32_t k = 0;
  for (int32_t g = 1; g <= groups; ++g) {
    if (rlength(g) == 1) {
      // A residue needs at least two atoms, so the lone atom becomes a Cartesian one.
      for (int32_t i = 1; i <= nat; ++i)
        if (hdlc.resn(i) == g) hdlc.resn(i) = 0;
      continue;
    }
    // Renumbering in place works because k never exceeds g: a later search looks for a larger
    // group number and cannot pick up an atom that already has its new one.
    ++k;
    residue_type& r = hdlc.res[static_cast<size_t>(k)];
    r.natom = rlength(g);
    allocate_i1(r.at, r.natom);
    allocate_r1(r.xweight, r.natom);
    r.xweight.fill(0.0);
    int32_t m = 0;
    for (int32_t i = 1; i <= nat; ++i)
      if (hdlc.resn(i) == g) {
        hdlc.resn(i) = k;
        r.at(++m) = i;
      }
  }

  hdlc.nconstr = ncons;
  allocate_i2(hdlc.iconstr, 5, std::max(ncons, 1));
  hdlc.iconstr.fill(0);
  // Each constraint is five consecutive integers and fills one column of iconstr; the connections
  // below are stored the same way, in pairs.
  for (int32_t c = 0; c < 5 * ncons; ++c) hdlc.iconstr.data()[c] = icons[c];
  hdlc.nincon = nconn;
  allocate_i2(hdlc.incon, 2, std::max(nconn, 1));
  hdlc.incon.fill(0);
  for (int32_t c = 0; c < 2 * nconn; ++c) hdlc.incon.data()[c] = iconn[c];

  if (icoord < 1 || icoord > 4) rv_fail("Wrong icoord setting in HDLC");
  // The four settings combine two switches. Values 2 and 4 make rv_hdlc_create skip the bond
  // search; values 3 and 4 select the internal form, which drops six coordinates and needs one
  // code shared by the whole structure.
  hdlc.ttotconn = (icoord == 2 || icoord == 4) ? 1 : 0;
  hdlc.internal = icoord > 2 ? 1 : 0;
  if (hdlc.internal) {
    const auto range = std::minmax_element(atom_spec, atom_spec + nat);
    if (*range.first != *range.second)
      rv_fail("All atoms have to belong to the same residue if icoord > 2");
    hdlc.ndrop = 6;
  } else {
    hdlc.ndrop = 0;
  }
  deallocate_i1(rlength);
}

// Counts the free coordinates of the whole system (region 0), the inner part (1) or the outer part
// (2). The total and the two parts are counted separately and must agree. Ten atoms with two
// frozen, one constraint and ndrop 0 give 30 - 1 - 0 - 6 = 23.
void rv_hdlc_get_nivar(int32_t region, int32_t& nivar) {
  if (!hdlc.tinit) rv_fail("HDLC not initialised in rv_hdlc_get_nivar");
  const int32_t nfull = 3 * glob.nat - hdlc.nconstr - hdlc.ndrop - 3 * hdlc.nfrozen;
  int32_t ninner = 0, nouter = 0;
  for (int32_t i = 1; i <= glob.nat; ++i) {
    if (glob.atom_spec(i) < 0) continue;
    if (glob.micspec(i) == 1)
      ninner += 3;
    else
      nouter += 3;
  }
  int32_t cin = 0, cout = 0;
  get_cons_regions(hdlc.nconstr, hdlc.iconstr, glob.nat, glob.atom_spec.data(),
                   glob.micspec.data(), cin, cout);
  // The dropped coordinates are charged to the inner part alone.
  ninner -= cin + hdlc.ndrop;
  nouter -= cout;
  if (ninner + nouter != nfull) {
    std::printf(" nfull, ninner, nouter = %12d%12d%12d\n", nfull, ninner, nouter);
    rv_fail("Inconsistent nivar values in rv_hdlc_get_nivar");
  }
  switch (region) {
    case 0: nivar = nfull; break;
    case 1: nivar = ninner; break;
    case 2: nivar = nouter; break;
    default: rv_fail("Unknown region number in rv_hdlc_get_nivar");
  }
}

// Builds each residue from the geometry and gives it its block in the vector. It needs the atom
// lists of rv_hdlc_init, and it sets the start positions on which rv_hdlc_getweight and both
// transforms rely.
void rv_hdlc_create(int32_t nat, int32_t nicore, const int32_t*, const int32_t* micspec,
                    const int32_t* znuc, int32_t nframe, const double* xcoords,
                    const double* weight) {
  if (!hdlc.tinit) rv_fail("HDLC not initialised in rv_hdlc_create");
  hdlc.tbuilt = 1;
  const int32_t nres = CountResidues(nat);
  Array<double> vconstr;
  allocate_r1(vconstr, std::max(hdlc.nconstr, 1));
  vconstr.fill(0.0);
  // Inner blocks fill the vector from position 1 and outer ones from nicore + 1, each with its own
  // running position.
  int32_t pinner = 1, pouter = nicore + 1, total = 0;
  hdlc.first = 1;
  for (int32_t ir = 1; ir <= nres; ++ir) {
    residue_type& r = hdlc.res[static_cast<size_t>(ir)];
    // A block lies wholly in the inner or the outer range, so the first atom decides the region
    // and the others must match it.
    const int32_t region = micspec[r.at(1) - 1];
    for (int32_t k = 1; k <= r.natom; ++k)
      if (micspec[r.at(k) - 1] != region) rv_fail("HDLC residue crosses inner/outer boundary");
    const int32_t p = region == 1 ? pinner : pouter;
    if (r.natom < 2) hdlc_errflag("No residue can contain less than two atoms", "stop");
    const int32_t n3 = 3 * r.natom;
    matrix xyz = matrix_create(n3, 1, "XYZ");
    for (int32_t k = 1; k <= r.natom; ++k) r.xweight(k) = weight[r.at(k) - 1];
    Array<double> atmp;
    allocate_r1(atmp, n3);
    int_matrix con;
    if (hdlc.ttotconn) {
      Gather(r, xcoords, atmp.data());
      matrix_set(xyz, n3, atmp.data());
    } else {
      Array<int32_t> bonds, attypes;
      int32_t capacity = r.natom, nbonds = 0;
      allocate_i2(bonds, 2, capacity);
      bonds.fill(0);
      allocate_i1(attypes, r.natom);
      // The frames run from last to first, so xyz is left holding frame 1, the geometry handed to
      // hdlc_create. The bond list and its count are declared outside the loop and passed on from
      // frame to frame.
      for (int32_t f = nframe; f >= 1; --f) {
        Gather(r, xcoords + 3 * static_cast<size_t>(f - 1) * nat, atmp.data());
        matrix_set(xyz, n3, atmp.data());
        for (int32_t k = 1; k <= r.natom; ++k) attypes(k) = znuc[r.at(k) - 1];
        connect_prim(r.natom, capacity, attypes.data(), nbonds, bonds, xyz);
      }
      ci_conn(con, nbonds, bonds, hdlc.nincon, hdlc.incon, r.natom, r.at.data());
      deallocate_i2(bonds);
      deallocate_i1(attypes);
    }
    deallocate_r1(atmp);
    matrix cns;
    int32_t found = 0;
    assign_cons(cns, hdlc.iconstr, hdlc.nconstr, vconstr.data(), 0, r.natom, r.at.data(),
                hdlc.internal != 0, found);
    hdlc_create(r, xyz, con, cns, ir);
    // con is filled only on the path with the bond search, so only then is there something to
    // release.
    if (!hdlc.ttotconn) int_matrix_destroy(con);
    matrix_destroy(cns);
    r.start = p;
    // The residue takes over the stored failure count, which rv_hdlc_init zeroes and rv_hdlc_reset
    // passes to hdlc_destroy_all.
    r.err_cnt = hdlc.err_cnt(ir);
    matrix_destroy(xyz);
    // Constrained coordinates take no room in the vector: a residue of 4 atoms with 1 constraint
    // that starts at 1 uses 11 positions, and the next one in its region starts at 12.
    total += found;
    (region == 1 ? pinner : pouter) = p + n3 - found;
  }
  hdlc.nconstr = total;
  deallocate_r1(vconstr);
}

// Lays the weights out like the vector itself: first the residue blocks at their start positions,
// then three equal weights for each Cartesian atom. The residues must have been built, as their
// weights come from the residue records.
void rv_hdlc_getweight(int32_t nat, int32_t nivar, int32_t nicore, const int32_t* micspec,
                       const double* weight, double* iweight) {
  if (!hdlc.tinit) rv_fail("HDLC not initialised in rv_hdlc_getweight");
  std::fill(iweight, iweight + nivar, 0.0);
  int32_t pinner = 1, pouter = nicore + 1;
  for (size_t ir = 1; ir < hdlc.res.size() && static_cast<int32_t>(ir) <= hdlc.nres; ++ir) {
    const residue_type& r = hdlc.res[ir];
    if (r.number == -1) continue;
    if (!r.iweight.data.allocated()) rv_fail("No weights present in rv_hdlc_getweight");
    const int32_t n = r.iweight.np[0];
    // Both start and k count from 1 while iweight counts from 0, hence the 2: start 7 and k 1
    // write iweight[6].
    for (int32_t k = 1; k <= n; ++k) iweight[r.start + k - 2] = r.iweight.data(k, 1);
    if (nicore < r.start)
      pouter += n - hdlc.ndrop;
    else
      pinner += n - hdlc.ndrop;
  }
  for (int32_t i = 1; i <= nat; ++i) {
    if (hdlc.resn(i) != 0) continue;
    int32_t& p = micspec[i - 1] == 1 ? pinner : pouter;
    for (int k = 0; k < 3; ++k) iweight[p - 1 + k] = weight[i - 1];
    p += 3;
  }
}

// Releases the built residues but leaves tinit, the atom codes and the constraint and connection
// tables in place, so rv_hdlc_create can build again without another rv_hdlc_init.
void rv_hdlc_reset() {
  if (!hdlc.tinit) rv_fail("HDLC not initialised in rv_hdlc_reset");
  hdlc_destroy_all(true, hdlc.err_cnt.extent(1), hdlc.err_cnt.data());
}

void rv_hdlc_destroy() {
  // Without a preceding rv_hdlc_init there is nothing to do; clearing tinit makes a second call
  // end here too.
  if (!hdlc.tinit) return;
  hdlc.tinit = 0;
  if (hdlc.tbuilt) hdlc_destroy_all(true, hdlc.err_cnt.extent(1), hdlc.err_cnt.data());
  // The atom lists and weight arrays were allocated by rv_hdlc_init rather than by the build, so
  // they are released even if no residue was ever built.
  for (residue_type& r : hdlc.res) {
    if (r.at.allocated()) deallocate_i1(r.at);
    if (r.xweight.allocated()) deallocate_r1(r.xweight);
  }
  if (hdlc.resn.allocated()) deallocate_i1(hdlc.resn);
  if (hdlc.err_cnt.allocated()) deallocate_i1(hdlc.err_cnt);
  if (hdlc.iconstr.allocated()) deallocate_i2(hdlc.iconstr);
  if (hdlc.incon.allocated()) deallocate_i2(hdlc.incon);
  hdlc.res.clear();
}

// Converts the Cartesian coordinates and gradient of one structure together, so both end up in the
// same layout. The residues must have been built, since the block positions come from their
// records.
void rv_hdlc_xtoi(int32_t nat, int32_t nivar, int32_t nicore, const int32_t* micspec,
                  const double* xcoords, const double* xgradient, double* icoords,
                  double* igradient) {
  if (!hdlc.tinit) rv_fail("HDLC not initialised in rv_hdlc_xtoi");
  if (hdlc.nres <= 0) rv_fail("Number of fragements in HDLC must be >0");
  int32_t ipinner = 1, ipouter = nicore + 1;
  for (int32_t ir = 1; ir <= hdlc.nres; ++ir) {
    residue_type& master = hdlc.res[static_cast<size_t>(ir)];
    // The copy keeps this pass from changing the record; only the constrained values, which
    // the next back-transformation aims at, go into the record itself.
    residue_type r = master;
    const int32_t n3 = 3 * r.natom, nq = hdlc_ncoords(r);
    matrix cxyz = matrix_create(n3, 1, "CXYZ"), chdlc = matrix_create(nq, 1, "CHDLC");
    Array<double> atmp;
    allocate_r1(atmp, n3);
    Gather(r, xcoords, atmp.data());
    matrix_set(cxyz, n3, atmp.data());
    Array<double> prim;
    coord_cart_to_hdlc(r, cxyz, chdlc, prim, false);
    matrix gxyz = matrix_create(n3, 1, "GXYZ"), ghdlc = matrix_create(nq, 1, "GHDLC");
    Gather(r, xgradient, atmp.data());
    matrix_set(gxyz, n3, atmp.data());
    deallocate_r1(atmp);
    grad_cart_to_hdlc(r, cxyz, gxyz, ghdlc);
    if (r.ncons != 0) {
      // The constrained entries leave both vectors, but the flag is true for the coordinates only:
      // their values are the ones kept as targets, not the gradient's.
      hdlc_split_cons(master, chdlc, true);
      hdlc_split_cons(master, ghdlc, false);
    }
    // After the split the free coordinates stand first, so with 12 coordinates and 2 constraints
    // the first 10 are copied.
    const int32_t m = nq - r.ncons;
    for (int32_t k = 0; k < m; ++k) {
      icoords[r.start - 1 + k] = chdlc.data.data()[k];
      igradient[r.start - 1 + k] = ghdlc.data.data()[k];
    }
    for (matrix* a : {&cxyz, &chdlc, &gxyz, &ghdlc}) matrix_destroy(*a);
    (r.start <= nicore ? ipinner : ipouter) += m;
  }
  for (int32_t j = 1; j <= nat; ++j) {
    if (hdlc.resn(j) != 0) continue;
    // The reference makes the advance below move the counter of the atom's own region, which at
    // this point stands just behind the residue blocks.
    int32_t& p = micspec[j - 1] == 1 ? ipinner : ipouter;
    for (int k = 0; k < 3; ++k) {
      icoords[p - 1 + k] = xcoords[3 * static_cast<size_t>(j - 1) + k];
      igradient[p - 1 + k] = xgradient[3 * static_cast<size_t>(j - 1) + k];
    }
    p += 3;
  }
  CheckTotals(ipinner, ipouter, nicore, nivar, "xtoi");
}

// Turns the vector back into Cartesians. xcoords is both input and output: it supplies the
// starting geometry of each residue and receives the result. tback_ok turns false if any residue
// fails, but the remaining residues and the Cartesian atoms are still converted.
void rv_hdlc_itox(int32_t nat, int32_t nivar, int32_t nicore, const int32_t* micspec,
                  const double* icoords, double* xcoords, bool& tback_ok) {
  if (!hdlc.tinit) rv_fail("HDLC not initialised in rv_hdlc_itox");
  if (hdlc.nres <= 0) rv_fail("Number of fragemnts in HDLC must be >0");
  tback_ok = true;
  int32_t ipinner = 1, ipouter = nicore + 1;
  for (int32_t ir = 1; ir <= hdlc.nres; ++ir) {
    residue_type& r = hdlc.res[static_cast<size_t>(ir)];
    const int32_t n3 = 3 * r.natom, m = hdlc_ncoords(r) - r.ncons;
    matrix chdlc = matrix_create(m, 1, "CHDLC"), cxyz = matrix_create(n3, 1, "CXYZ");
    matrix_set(chdlc, m, icoords + (r.start - 1));
    Array<double> atmp;
    allocate_r1(atmp, n3);
    Gather(r, xcoords, atmp.data());
    matrix_set(cxyz, n3, atmp.data());
    // Constrained coordinates are never in the vector: they are aimed at the values of the
    // last forward transform.
    if (r.ncons != 0) hdlc_rest_cons(r, chdlc);
    coord_hdlc_to_cart(r, cxyz, chdlc);
    if (r.valid) {
      // A success halves the failure count, so old failures fade instead of being forgotten at
      // once.
      r.err_cnt /= 2;
      matrix_get(cxyz, n3, atmp.data());
      for (int32_t j = 1; j <= r.natom; ++j)
        for (int k = 0; k < 3; ++k)
          xcoords[3 * static_cast<size_t>(r.at(j) - 1) + k] = atmp(3 * (j - 1) + k + 1);
    } else {
      // The atoms of a failed residue keep the Cartesians they came in with.
      tback_ok = false;
      r.err_cnt += 1000;
      // Two failures in a row reach 2000 and stop the run. If failures and successes alternate on
      // a carried count, it goes 1000, 1500, 1750, 1875, 1937, 1968, 1984 and 1992, so the eighth
      // failure stops it.
      if (r.err_cnt > 1989) {
        std::printf("Cyclic failure at residue %4d, stopping\n", r.number);
        rv_fail("Residue conversion error");
      }
    }
    (r.start <= nicore ? ipinner : ipouter) += m;
    matrix_destroy(chdlc);
    matrix_destroy(cxyz);
    deallocate_r1(atmp);
  }
  for (int32_t j = 1; j <= nat; ++j) {
    if (hdlc.resn(j) != 0) continue;
    int32_t& p = micspec[j - 1] == 1 ? ipinner : ipouter;
    for (int k = 0; k < 3; ++k) xcoords[3 * static_cast<size_t>(j - 1) + k] = icoords[p - 1 + k];
    p += 3;
  }
  CheckTotals(ipinner, ipouter, nicore, nivar, "itox");
}

}  // namespace rivevu
