// The reactant side of the instanton rate: its energy, the log of its rotational factor and
// the log of its partition function on the same discretised closed path as the instanton (2N
// images with the instanton's intervals), from the reactant data file or, failing that, from
// the reactant's Hessian file. A reactant with fewer variables than the path gains the free
// motion of the missing ones and, with the incoming particle's mass, its translation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_linalg_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_qts_text_d.h"
#include "optimiser/rv_util_d.h"

namespace rivevu {

namespace {

// The reactant from "qts_hessian_rs.txt" (one image), diagonalised; false when unreadable.
bool FromHessianFile(int32_t n, double& energy, std::vector<double>& xcoords,
                     std::vector<double>& eigvals, bool& one_image) {
  if (printl >= 6) std::printf(" Attempting to read from file qts_hessian_rs.txt\n");
  const size_t nn = static_cast<size_t>(n);
  std::vector<double> hessian(nn * nn), vectors(nn * nn), mass(static_cast<size_t>(glob.nat));
  int32_t nimage = 1;
  double etunnel = 0.0, dist[2] = {0.0, 0.0};
  bool ok = false;
  read_qts_hessian(glob.nat, nimage, n, 0.0, &energy, xcoords.data(), hessian.data(), etunnel,
                   dist, mass.data(), "rs", ok);
  one_image = nimage == 1;
  if (!ok || !one_image) return false;
  if (std::all_of(mass.begin(), mass.end(), [](double m) { return m > 0.0; })) {
    double amu = 0.0;
    rv_constants_get("AMU", amu);
    bool differ = false;
    for (int32_t i = 1; i <= glob.nat; ++i) {
      const double m = mass[static_cast<size_t>(i - 1)];
      if (std::fabs(m - glob.mass(i)) <= 1e-7) continue;
      differ = true;
      if (printl >= 6)
        std::printf(" Mass of atom %s differs from Hessian file. File:%s input%s\n",
                    qts_format_int(i).c_str(), qts_format_real(m / amu).c_str(),
                    qts_format_real(glob.mass(i) / amu).c_str());
    }
    // The Hessian is weighted with the file's masses: weight it with the input's.
    if (differ) {
      std::vector<double> from(mass), to(static_cast<size_t>(glob.nat));
      for (int32_t a = 1; a <= glob.nat; ++a)
        from[static_cast<size_t>(a - 1)] /= amu, to[static_cast<size_t>(a - 1)] = glob.mass(a) / amu;
      rv_re_mass_weight_hessian(glob.nat, n, from.data(), to.data(), hessian.data());
    }
  }
  rv_matrix_diagonalise(n, hessian.data(), eigvals.data(), vectors.data());
  return true;
}

// One molecule of a two-molecule reactant from its one-image Hessian file: energy, the
// eigenvalues (ascending), the sum of the file's masses and the molecule's rotational factor
// with nzero zero modes. The factor takes the molecule's own masses from its file when the
// file holds them.
struct Molecule {
  int32_t nat = 0, nvar = 0;
  double energy = 0.0, mass = 0.0, qrot = 1.0;
  std::vector<double> eigvals;
};

bool ReadMolecule(const std::string& label, int32_t nzero, Molecule& m) {
  const size_t n = static_cast<size_t>(m.nvar);
  std::vector<double> hessian(n * n), vectors(n * n), mass(static_cast<size_t>(m.nat)),
      xcoords(3 * static_cast<size_t>(m.nat));
  int32_t nimage = 1;
  double etunnel = 0.0, dist[2] = {0.0, 0.0};
  bool ok = false;
  read_qts_hessian(m.nat, nimage, m.nvar, 0.0, &m.energy, xcoords.data(), hessian.data(), etunnel,
                   dist, mass.data(), label, ok);
  m.mass = 0.0;
  for (double v : mass) m.mass += v;
  m.eigvals.assign(n, 0.0);
  rv_matrix_diagonalise(m.nvar, hessian.data(), m.eigvals.data(), vectors.data());
  const bool own = std::all_of(mass.begin(), mass.end(), [](double v) { return v > 0.0; });
  if (m.nat <= glob.nat) {
    if (own && m.nat >= 1)
      rotational_partition_function(m.nat, nzero, xcoords.data(), mass.data(), m.qrot);
    else
      rotational_partition_function(m.nat, nzero, xcoords.data(), m.qrot);
  }
  return ok && nimage == 1;
}

// A reactant of two molecules, each in its own Hessian file ("qts_hessian_rs.txt" and
// "qts_hessian_rs2.txt"): the eigenvalues of the first and those of the second without its
// zero modes, their reduced mass (amu) and rotational factor. False when either file is
// missing or unusable.
bool TwoMolecules(int32_t v, double& energy, std::vector<double>& eigvals, int32_t& n,
                  double& mass_incoming, double& qrot) {
  Molecule m1, m2;
  int32_t images1 = 0, images2 = 0;
  bool ok = false;
  head_qts_hessian(m1.nat, images1, m1.nvar, "rs", ok);
  if (ok) head_qts_hessian(m2.nat, images2, m2.nvar, "rs2", ok);
  if (!ok || images1 != 1 || images2 != 1) return false;
  if (printl >= 4) std::printf(" Bimolecular case with more than one atom in each molecule.\n");
  const int32_t nz2 = m2.nat == 2 ? 5 : 6;
  // A molecule with more variables than the path is refused before its eigenvalues are kept.
  if (m1.nvar + m2.nvar - nz2 > v || m1.nvar > v) {
    if (printl >= 4) std::printf(" Variables per image in bimolecular rates not consistent\n");
    return false;
  }
  const bool ok1 = ReadMolecule("rs", glob.nzero, m1), ok2 = ReadMolecule("rs2", nz2, m2);
  double amu = 0.0;
  rv_constants_get("AMU", amu);
  mass_incoming = m1.mass * m2.mass / (m1.mass + m2.mass) / amu;
  if (printl >= 4)
    std::printf(" Using a reduced mass of %20.10f amu calculated from the two fragments\n", mass_incoming);
  n = m1.nvar + m2.nvar - nz2;
  std::copy(m1.eigvals.begin(), m1.eigvals.end(), eigvals.begin());
  std::copy(m2.eigvals.begin() + nz2, m2.eigvals.end(), eigvals.begin() + m1.nvar);
  if (printl >= 4) std::printf("Number of vibrational modes from reactants %5d\n", n - glob.nzero);
  qrot = m1.qrot * m2.qrot;
  if (m2.nat == 2) qrot *= 2.0 / beta_hbar;
  if (m2.nat > 2) qrot *= std::sqrt(8.0 * pi) / std::sqrt(beta_hbar * beta_hbar * beta_hbar);
  energy = m1.energy + m2.energy;
  return ok1 && ok2;
}

}  // namespace

void qts_reactant(double& lnq_rs, double& energy_rs, double& lnqrot_rs, bool& bimol, bool& ok) {
  ok = false;
  bimol = false;
  lnqrot_rs = 0.0;
  const int32_t nimage = neb.nimage, p = 2 * nimage, v = neb.varperimage, nz = glob.nzero;
  const double delta = beta_hbar / static_cast<double>(p);
  const double tmax = *std::max_element(qts.dtau.data(), qts.dtau.data() + nimage + 1);
  const double tmin = *std::min_element(qts.dtau.data(), qts.dtau.data() + nimage + 1);
  const bool equal = 1e-14 * std::fabs(tmin) > std::fabs(tmax - tmin);

  std::vector<double> eigvals(static_cast<size_t>(v), 0.0);
  std::vector<double> xcoords(3 * static_cast<size_t>(glob.nat), 0.0), mass(static_cast<size_t>(glob.nat));
  int32_t n = 0;
  double mass_incoming = -1.0;
  read_qts_reactant(glob.nat, v, energy_rs, n, xcoords.data(), eigvals.data(), mass_incoming, "",
                    mass.data(), ok);
  double qrot = 1.0;
  bool one_molecule = true;
  if (!ok) {
    n = v;
    bool one_image = true;
    ok = FromHessianFile(n, energy_rs, xcoords, eigvals, one_image);
    if (!ok && !one_image) return;
    if (!ok) {
      one_molecule = false;
      ok = TwoMolecules(v, energy_rs, eigvals, n, mass_incoming, qrot);
      if (!ok) return;
    }
  }
  if (one_molecule) rotational_partition_function(glob.nat, nz, xcoords.data(), qrot);
  lnqrot_rs = std::log(qrot);

  const auto lambda = [&](int32_t i) { return eigvals[static_cast<size_t>(i - 1)]; };
  double lnq_inf = 0.0;
  for (int32_t i = nz + 1; i <= n; ++i)
    lnq_inf -= std::log(2.0 * std::sinh(0.5 * beta_hbar * std::sqrt(std::fabs(lambda(i)))));
  lnq_inf += p * n * std::log(delta);
  if (printl >= 4)
    std::printf("Ln Vibrational part of the RS partition function (infinite images)                  %18.9E\n",
                lnq_inf);
  double s = 0.0;
  for (int32_t k = 1; k <= p; ++k) {
    const double sk = std::sin(pi * k / p);
    for (int32_t i = nz + 1; i <= n; ++i) s += std::log(4.0 * sk * sk / delta + lambda(i) * delta);
  }
  const double lnq_eq = -0.5 * s - nz * std::log(static_cast<double>(p)) +
                        0.5 * (p - 1) * nz * std::log(delta) + 0.5 * (p * n - nz) * std::log(delta);
  if (printl >= 4)
    std::printf("Ln Vibrational part of the RS partition function (nimage images, equi-spaced tau)   %18.9E\n",
                lnq_eq);
  if (equal) {
    std::printf(" The latter is used\n");
    lnq_rs = lnq_eq;
  } else {
    // The kinetic ring of one coordinate with the instanton's intervals, weighted like the
    // instanton's action Hessian.
    std::vector<double> ring(static_cast<size_t>(p) * p, 0.0), vectors(ring.size()), mu(static_cast<size_t>(p));
    const int32_t one = 1, mode = 2;
    qts_hessian_etos(mode, nimage, one, qts.dtau.data(), ring.data());
    rv_matrix_diagonalise(p, ring.data(), mu.data(), vectors.data());
    double sum = 0.0;
    for (int32_t k = 1; k <= p; ++k)
      for (int32_t i = (k == 1 ? nz + 1 : 1); i <= n; ++i)
        sum += std::log(std::fabs(lambda(i) + mu[static_cast<size_t>(k - 1)]));
    lnq_rs = -0.5 * sum;
  }
  if (n != v) {
    if (printl >= 4) std::printf(" Calculating a bimolecular rate.\n");
    double l = std::log(qts.dtau(1)) + std::log(qts.dtau(nimage + 1));
    for (int32_t i = 2; i <= nimage; ++i) l += 2.0 * std::log(qts.dtau(i));
    lnq_rs += (v - n) * l;
    if (mass_incoming > 0.0) {
      double amu = 0.0;
      rv_constants_get("AMU", amu);
      const double x = mass_incoming * amu / 2.0 / pi / beta_hbar, q_trans = std::sqrt(x) * x;
      if (printl >= 4)
        std::printf(" ln(translational partition function of incoming atom)%s\n",
                    qts_format_real(std::log(q_trans)).c_str());
      lnq_rs += std::log(q_trans);
      bimol = true;
    } else if (printl >= 2) {
      std::printf(" Less DOF in the reactant than in the TS indicates a bimolecular reaction.\n");
      std::printf(" However, no mass for the incoming particle is given, thus the translational "
                  "partition function is ignored.\n");
    }
  }
  if (printl >= 4)
    std::printf("Ln Vibrational part of the RS partition function (nimage images)                    %18.9E\n",
                lnq_rs);
  ok = true;
}

}  // namespace rivevu
