// Density guess and density updates of the fragment SCF.
#include "xpol/XPolDensity.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "xpol/XPolAtom.h"
#include "xpol/XPolUtil.h"

void XPolGuessDensityUHF(XPolAtom* atoms, int num_atoms, int num_orbs, const int* atom_first_orb,
                         double* pa, double* pb, int, int) {
  const int ntri = num_orbs * (num_orbs + 1) / 2;
  for (int k = 0; k < ntri; ++k) pa[k] = pb[k] = 5e-7;
  for (int a = 0; a < num_atoms; ++a) {
    const int norb = atoms[a].num_orbs;
    if (norb < 1) continue;
    const int f = atom_first_orb[a];
    if (norb == 1) {
      pa[f * (f + 1) / 2 + f] = pb[f * (f + 1) / 2 + f] = 0.5;
      continue;
    }
    pa[f * (f + 1) / 2 + f] = pb[f * (f + 1) / 2 + f] = 1.0;
    const double p = (atoms[a].core_charge - 2) / 6.0;
    for (int k = 1; k < norb; ++k) {
      const int i = f + k;
      pa[i * (i + 1) / 2 + i] = pb[i * (i + 1) / 2 + i] = p;
    }
  }
}

void XPolCreateDensityUHF(double* p, double* pa, double* pb, const double* ca, const double* cb,
                          int n, int nocc_beta, int nocc_alpha, double* work) {
  // P = C_occ C_occ^T for each spin; C is column-major, column k being orbital k. The lower
  // triangle of the symmetric product is all the packed matrices need.
  if (n <= 0) return;
  const int nt = n * (n + 1) / 2;
  std::vector<double> own;
  if (!work) {
    own.resize(static_cast<size_t>(n) * n);
    work = own.data();
  }
  XPolPackedOuterProduct(ca, n, nocc_alpha, work, pa);
  // A closed shell has the alpha orbitals in both spins: its beta density is the alpha one.
  // Only the occupied columns enter.
  if (nocc_beta == nocc_alpha &&
      (ca == cb || std::equal(ca, ca + static_cast<size_t>(n) * std::max(nocc_alpha, 0), cb)))
    std::copy(pa, pa + nt, pb);
  else
    XPolPackedOuterProduct(cb, n, nocc_beta, work, pb);
  for (int k = 0; k < nt; ++k) p[k] = pa[k] + pb[k];
}

double XPolDensityEpsilon(const double* p_old, const double* p_new, int n) {
  const int ntri = n * (n + 1) / 2;
  double m = -std::numeric_limits<double>::infinity();
  for (int k = 0; k < ntri; ++k) {
    const double d = std::fabs(p_old[k] - p_new[k]);
    if (d > m || std::isnan(d)) m = d;
    if (std::isnan(m)) break;
  }
  return m;
}

void XPolDampDensity(double* p, const double* p_old, int n, double x) {
  const int ntri = n * (n + 1) / 2;
  for (int k = 0; k < ntri; ++k) p[k] = (1.0 - x) * p[k] + x * p_old[k];
}
