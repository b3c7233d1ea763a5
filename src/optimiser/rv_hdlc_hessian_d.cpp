// A Cartesian Hessian in the optimisation vector of the HDLC residues. The vector holds each
// residue's HDLC (constrained ones split off) and the Cartesians of the atoms outside residues,
// laid out as rv_hdlc_xtoi lays out the gradient; with T that gradient map the Hessian is
// T H T^T. A residue's own block is its HDLC Hessian (hess_cart_to_hdlc); the blocks between
// a residue and the other variables apply the residue's gradient transform to the columns and
// rows of H.
#include <cstdio>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_hdlc_hdlclib_d.h"
#include "optimiser/rv_hdlc_interface_d.h"
#include "optimiser/rv_hdlc_matrixlib_d.h"

namespace rivevu {

namespace {

// One block of the vector: a residue (index in hdlc.res) or a Cartesian atom (residue 0).
struct Block {
  int32_t residue = 0;
  int32_t atom = 0;   // the Cartesian atom (1-based)
  int32_t first = 0;  // its first position in the vector (0-based)
  int32_t size = 0;   // its number of variables
};

std::vector<Block> Layout(int32_t nat, int32_t nicore, const int32_t* micspec) {
  std::vector<Block> blocks;
  int32_t ipinner = 1, ipouter = nicore + 1;
  for (int32_t ir = 1; ir <= hdlc.nres; ++ir) {
    const residue_type& r = hdlc.res[static_cast<size_t>(ir)];
    const int32_t m = hdlc_ncoords(r) - r.ncons;
    blocks.push_back({ir, 0, r.start - 1, m});
    (r.start <= nicore ? ipinner : ipouter) += m;
  }
  for (int32_t j = 1; j <= nat; ++j) {
    if (hdlc.resn(j) != 0) continue;
    int32_t& p = micspec[j - 1] == 1 ? ipinner : ipouter;
    blocks.push_back({0, j, p - 1, 3});
    p += 3;
  }
  return blocks;
}

// Cartesian component k (0-based) of residue member i (0-based).
int32_t Component(const residue_type& r, int32_t i) {
  return 3 * (r.at(i / 3 + 1) - 1) + i % 3;
}

// The residue's gradient map applied to a Cartesian vector v (all nvar components): the
// residue's part of v through grad_cart_to_hdlc, constrained components split off.
std::vector<double> ResidueMap(int32_t ir, const matrix& cxyz, const std::vector<double>& v) {
  residue_type r = hdlc.res[static_cast<size_t>(ir)];
  const int32_t n3 = 3 * r.natom, nq = hdlc_ncoords(r);
  matrix g = matrix_create(n3, 1, "GXYZ"), gq = matrix_create(nq, 1, "GHDLC");
  for (int32_t i = 0; i < n3; ++i) g.data.data()[i] = v[static_cast<size_t>(Component(r, i))];
  grad_cart_to_hdlc(r, cxyz, g, gq);
  if (r.ncons != 0) hdlc_split_cons(hdlc.res[static_cast<size_t>(ir)], gq, false);
  std::vector<double> out(gq.data.data(), gq.data.data() + (nq - r.ncons));
  matrix_destroy(g);
  matrix_destroy(gq);
  return out;
}

}  // namespace

void rv_hdlc_hessian_xtoi(int32_t nat, int32_t nivar, int32_t nicore, const int32_t* micspec,
                          const double* xcoords, const double* xhessian, double* ihessian) {
  if (!hdlc.tinit) rv_fail("HDLC not initialised in rv_hdlc_hessian_xtoi");
  if (hdlc.nres <= 0) rv_fail("Number of fragements in HDLC must be >0");
  const int32_t nvar = 3 * nat;
  const std::vector<Block> blocks = Layout(nat, nicore, micspec);
  std::vector<matrix> cxyz(blocks.size());
  for (size_t b = 0; b < blocks.size(); ++b) {
    if (blocks[b].residue == 0) continue;
    const residue_type& r = hdlc.res[static_cast<size_t>(blocks[b].residue)];
    cxyz[b] = matrix_create(3 * r.natom, 1, "CXYZ");
    for (int32_t i = 0; i < 3 * r.natom; ++i) cxyz[b].data.data()[i] = xcoords[Component(r, i)];
  }
  // rows[b] = T_b H (size x nvar): the block's map applied to each column of H.
  std::vector<std::vector<std::vector<double>>> rows(blocks.size());
  std::vector<double> column(static_cast<size_t>(nvar));
  for (size_t b = 0; b < blocks.size(); ++b) {
    rows[b].assign(static_cast<size_t>(blocks[b].size), std::vector<double>(nvar));
    for (int32_t c = 0; c < nvar; ++c) {
      for (int32_t k = 0; k < nvar; ++k) column[k] = xhessian[k + static_cast<size_t>(c) * nvar];
      std::vector<double> t;
      if (blocks[b].residue != 0)
        t = ResidueMap(blocks[b].residue, cxyz[b], column);
      else
        t.assign(column.begin() + 3 * (blocks[b].atom - 1), column.begin() + 3 * blocks[b].atom);
      for (int32_t i = 0; i < blocks[b].size; ++i) rows[b][i][c] = t[static_cast<size_t>(i)];
    }
  }
  // Block (a, b) = T_a H T_b^T: the map of b applied to each row of T_a H; a residue's own
  // block is its HDLC Hessian.
  for (size_t a = 0; a < blocks.size(); ++a)
    for (size_t b = 0; b < blocks.size(); ++b) {
      const Block& ba = blocks[a];
      const Block& bb = blocks[b];
      std::vector<std::vector<double>> part(static_cast<size_t>(ba.size));
      if (a == b && ba.residue != 0) {
        residue_type r = hdlc.res[static_cast<size_t>(ba.residue)];
        const int32_t n3 = 3 * r.natom, nq = hdlc_ncoords(r);
        matrix hx = matrix_create(n3, n3, "Cartesian Hessian");
        matrix hq = matrix_create(nq, nq, "HDLC Hessian");
        for (int32_t i = 0; i < n3; ++i)
          for (int32_t j = 0; j < n3; ++j)
            hx.data(i + 1, j + 1) =
                xhessian[Component(r, i) + static_cast<size_t>(Component(r, j)) * nvar];
        hess_cart_to_hdlc(r, cxyz[a], hx, hq);
        // The constrained rows and columns are split off as in the gradient.
        std::vector<std::vector<double>> cols(static_cast<size_t>(nq));
        for (int32_t j = 0; j < nq; ++j) {
          matrix v = matrix_create(nq, 1, "HDLC column");
          for (int32_t i = 0; i < nq; ++i) v.data(i + 1, 1) = hq.data(i + 1, j + 1);
          if (r.ncons != 0) hdlc_split_cons(hdlc.res[static_cast<size_t>(ba.residue)], v, false);
          cols[j].assign(v.data.data(), v.data.data() + ba.size);
          matrix_destroy(v);
        }
        for (int32_t i = 0; i < ba.size; ++i) {
          matrix v = matrix_create(nq, 1, "HDLC row");
          for (int32_t j = 0; j < nq; ++j) v.data(j + 1, 1) = cols[j][static_cast<size_t>(i)];
          if (r.ncons != 0) hdlc_split_cons(hdlc.res[static_cast<size_t>(ba.residue)], v, false);
          part[i].assign(v.data.data(), v.data.data() + ba.size);
          matrix_destroy(v);
        }
        matrix_destroy(hx);
        matrix_destroy(hq);
      } else {
        for (int32_t i = 0; i < ba.size; ++i) {
          const std::vector<double>& row = rows[a][static_cast<size_t>(i)];
          if (bb.residue != 0)
            part[i] = ResidueMap(bb.residue, cxyz[b], row);
          else
            part[i].assign(row.begin() + 3 * (bb.atom - 1), row.begin() + 3 * bb.atom);
        }
      }
      for (int32_t i = 0; i < ba.size; ++i)
        for (int32_t j = 0; j < bb.size; ++j)
          ihessian[(ba.first + i) + static_cast<size_t>(bb.first + j) * nivar] =
              part[i][static_cast<size_t>(j)];
    }
  for (matrix& m : cxyz)
    if (m.data.allocated()) matrix_destroy(m);
}

}  // namespace rivevu
