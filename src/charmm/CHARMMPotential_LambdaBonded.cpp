// The CHARMM force field, alchemical bonded terms: bonds, angles with Urey-Bradley, dihedrals and
// impropers weighted by the global lambda according to the blocks of their atoms. A term that
// joins block 1 to block 2 is left out; with annihilation off every other term keeps its full
// weight. Each weighted energy is also recorded per block (block 1, block 2, environment) or per
// mixture (block 1 with the environment, block 2 with the environment).
#include <omp.h>

#include <cmath>

#include "charmm/CHARMMBondedGeometry.h"
#include "charmm/CHARMMPotential.h"

namespace vexalo {

namespace {

using namespace charmm_bonded;

// Slots of the recorded energy: 0 block 1, 1 block 2, 2 environment, 3 block 1 with the
// environment, 4 block 2 with the environment.
struct Sums {
  // The energies here are already weighted. Each term goes into total and into exactly one slot,
  // so total equals the sum of the five slots up to rounding.
  double total = 0.0;
  double slot[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
};

// The weight of a term over `n` atoms and its slot; false when the term joins the two blocks.
bool Weigh(const std::vector<int>& blocks, const int* atom, int n, double L, bool annihilation,
           double& w, int& slot) {
  // Block numbers are stored from 0: value 0 is block 1, 1 is block 2 and 2 is the environment. On
  // a false return w and slot are left untouched, so the caller must skip the term.
  bool in1 = false, in2 = false, env = false;
  for (int k = 0; k < n; ++k) {
    const int b = blocks[atom[k]];
    in1 |= b == 0;
    in2 |= b == 1;
    env |= b == 2;
  }
  if (in1 && in2) return false;
  if (in1) {
    slot = env ? 3 : 0;
    // Environment atoms change the slot but not the weight. With annihilation on and L = 0.3, a
    // term touching block 1 gets 0.7 and one touching block 2 gets 0.3, whether or not it also
    // reaches into the environment.
    w = annihilation ? 1.0 - L : 1.0;
  } else if (in2) {
    slot = env ? 4 : 1;
    w = annihilation ? L : 1.0;
  } else {
    slot = 2;
    w = 1.0;
  }
  return true;
}

// Called once by each thread after its loop. The critical section lets one thread at a time add to
// the shared totals, and since it adds rather than assigns, Clear must have run before the
// parallel region. `block` needs three elements and `cross` two.
void Publish(const Sums& s, double& total, double* block, double* cross) {
#pragma omp critical(charmm_lambda_bonded_sum)
  {
    total += s.total;
    for (int k = 0; k < 3; ++k) block[k] += s.slot[k];
    cross[0] += s.slot[3];
    cross[1] += s.slot[4];
  }
}

void Clear(double& total, double* block, double* cross) {
  total = 0.0;
  block[0] = block[1] = block[2] = 0.0;
  cross[0] = cross[1] = 0.0;
}

}  // namespace

// The order matters: buffers and energies are reset, the threads fill them, and the buffers are
// reduced into grad only after the parallel region has closed. Unlike AddBondTerms, this path
// gathers no virial. The other three weighted terms are built the same way.
double CHARMMPotential::CalcBondEnergyGrad_Lambda(const Vec3D* x, Vec3D* grad) {
  ResetGradBuffer();
  Clear(bond_energy, block_bond_energy, cross_bond_energy);
  const int m = static_cast<int>(bonds.size());
  // Only the first lambda is used. An empty list counts as 0, which with annihilation on leaves
  // block 1 at full weight and block 2 at zero.
  const double L = fep_lambdas.empty() ? 0.0 : fep_lambdas[0];
#pragma omp parallel num_threads(num_grad_buffers)
  {
    // The team is limited to num_grad_buffers threads, so the thread number is a valid index and
    // no two threads write to the same buffer.
    std::vector<Vec3D>& g = grad_buffers[omp_get_thread_num()];
    Sums s;
#pragma omp for schedule(static)
    for (int k = 0; k < m; ++k) {
      const int atom[2] = {bonds[k][0], bonds[k][1]};
      double w = 0.0;
      int slot = 0;
      // A skipped term leaves no trace in the gradient, the total or the slots.
      if (!Weigh(atom_blocks, atom, 2, L, fep_annihilation, w, slot)) continue;
      const int i = atom[0], j = atom[1];
      const Vec3D d = BondVector(x, j, i);
      const double r = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      // Weighting the force constant scales energy and gradient together, so they stay consistent.
      // With annihilation on, L = 0.25 and kb = 400, a block 1 bond acts with 300, and a stretch
      // of 0.1 records 3.0.
      const double kb = w * bond_params[k].kb, dr = r - bond_params[k].b0;
      const double e = kb * dr * dr;
      s.total += e;
      s.slot[slot] += e;
      const double f = 2.0 * kb * dr / r;
      const V v{f * d.x, f * d.y, f * d.z};
      Add(g[i], v);
      Subtract(g[j], v);
    }
    Publish(s, bond_energy, block_bond_energy, cross_bond_energy);
  }
  ReduceGradBuffer(grad);
  return bond_energy;
}

double CHARMMPotential::CalcAngleEnergyGrad_Lambda(const Vec3D* x, Vec3D* grad) {
  ResetGradBuffer();
  Clear(angle_energy, block_angle_energy, cross_angle_energy);
  const int m = static_cast<int>(angles.size());
  const double L = fep_lambdas.empty() ? 0.0 : fep_lambdas[0];
#pragma omp parallel num_threads(num_grad_buffers)
  {
    std::vector<Vec3D>& g = grad_buffers[omp_get_thread_num()];
    Sums s;
#pragma omp for schedule(static)
    for (int k = 0; k < m; ++k) {
      const int atom[3] = {angles[k][0], angles[k][1], angles[k][2]};
      double w = 0.0;
      int slot = 0;
      // One weight and one slot serve both the Urey-Bradley and the harmonic part, chosen from all
      // three atoms. If i and l are in block 1 and the apex is in the environment, the 1-3 energy
      // also goes to slot 3, although it involves only i and l.
      if (!Weigh(atom_blocks, atom, 3, L, fep_annihilation, w, slot)) continue;
      const int i = atom[0], j = atom[1], l = atom[2];
      const auto& p = angle_params[k];
      const Vec3D u = BondVector(x, j, i), v = BondVector(x, j, l), wv = BondVector(x, l, i);
      double e = 0.0;
      const double kUB = w * p.kUB, ktheta = w * p.ktheta;
      const double sd = std::sqrt(wv.x * wv.x + wv.y * wv.y + wv.z * wv.z);
      e += kUB * (sd - p.S0) * (sd - p.S0);
      const double h = 2.0 * kUB * (sd - p.S0) / sd;
      const V hw{h * wv.x, h * wv.y, h * wv.z};
      Add(g[i], hw);
      Subtract(g[l], hw);
      const V U{u.x, u.y, u.z}, W{v.x, v.y, v.z};
      const double lu = std::sqrt(Dot(U, U)), lv = std::sqrt(Dot(W, W));
      const V eu = Scale(U, 1.0 / lu), ev = Scale(W, 1.0 / lv);
      const double c = Dot(eu, ev);
      const double theta0 = p.theta0 * Degree2Radian;
      // As in AddAngleTerms, a nearly straight or folded angle adds its energy but no harmonic
      // gradient, because the normal of its plane is undefined there. The Urey-Bradley gradient
      // has already been added by then.
      if (c > 0.99999999) {
        e += ktheta * theta0 * theta0;
      } else if (c < -0.99999999) {
        e += ktheta * (3.141592653589793 - theta0) * (3.141592653589793 - theta0);
      } else {
        const double theta = std::acos(c);
        e += ktheta * (theta - theta0) * (theta - theta0);
        const double D = 2.0 * ktheta * (theta - theta0);
        V nrm = Cross(eu, ev);
        nrm = Scale(nrm, 1.0 / std::sqrt(Dot(nrm, nrm)));
        const V Fi = Scale(Cross(eu, nrm), D / lu);
        const V Fk = Scale(Cross(nrm, ev), D / lv);
        Add(g[i], Fi);
        Add(g[l], Fk);
        Subtract(g[j], V{Fi.x + Fk.x, Fi.y + Fk.y, Fi.z + Fk.z});
      }
      // Recorded after both parts are summed, so the slots hold the whole angle energy and not its
      // two parts separately.
      s.total += e;
      s.slot[slot] += e;
    }
    Publish(s, angle_energy, block_angle_energy, cross_angle_energy);
  }
  ReduceGradBuffer(grad);
  return angle_energy;
}

double CHARMMPotential::CalcDihedralEnergyGrad_Lambda(const Vec3D* x, Vec3D* grad) {
  ResetGradBuffer();
  Clear(dihedral_energy, block_dihedral_energy, cross_dihedral_energy);
  const int m = static_cast<int>(dihedrals.size());
  const double L = fep_lambdas.empty() ? 0.0 : fep_lambdas[0];
#pragma omp parallel num_threads(num_grad_buffers)
  {
    std::vector<Vec3D>& g = grad_buffers[omp_get_thread_num()];
    Sums s;
#pragma omp for schedule(static)
    for (int k = 0; k < m; ++k) {
      const int atom[4] = {dihedrals[k][0], dihedrals[k][1], dihedrals[k][2], dihedrals[k][3]};
      double w = 0.0;
      int slot = 0;
      // The weight depends on the four atoms alone, so it is found once and applied to every
      // cosine term of this dihedral.
      if (!Weigh(atom_blocks, atom, 4, L, fep_annihilation, w, slot)) continue;
      const int i = atom[0], j = atom[1], l2 = atom[2], l = atom[3];
      const Vec3D b1 = BondVector(x, i, j), b2 = BondVector(x, j, l2), b3 = BondVector(x, l2, l);
      const Torsion t = TorsionOf({b1.x, b1.y, b1.z}, {b2.x, b2.y, b2.z}, {b3.x, b3.y, b3.z});
      double e = 0.0;
      for (const auto& term : dihedral_params[k]) {
        const double kchi = w * term.kchi;
        const double arg = term.n * t.phi - term.delta * Degree2Radian;
        e += kchi * (1.0 + std::cos(arg));
        const double dE = -term.n * kchi * std::sin(arg);
        Add(g[i], Scale(t.di, dE));
        Add(g[j], Scale(t.dj, dE));
        Add(g[l2], Scale(t.dk, dE));
        Add(g[l], Scale(t.dl, dE));
      }
      // e gathers all the cosine terms first, so the dihedral enters its slot as a single sum.
      s.total += e;
      s.slot[slot] += e;
    }
    Publish(s, dihedral_energy, block_dihedral_energy, cross_dihedral_energy);
  }
  ReduceGradBuffer(grad);
  return dihedral_energy;
}

double CHARMMPotential::CalcImproperEnergyGrad_Lambda(const Vec3D* x, Vec3D* grad) {
  ResetGradBuffer();
  Clear(improper_energy, block_improper_energy, cross_improper_energy);
  const int m = static_cast<int>(impropers.size());
  const double L = fep_lambdas.empty() ? 0.0 : fep_lambdas[0];
#pragma omp parallel num_threads(num_grad_buffers)
  {
    std::vector<Vec3D>& g = grad_buffers[omp_get_thread_num()];
    Sums s;
#pragma omp for schedule(static)
    for (int k = 0; k < m; ++k) {
      const int atom[4] = {impropers[k][0], impropers[k][1], impropers[k][2], impropers[k][3]};
      double w = 0.0;
      int slot = 0;
      if (!Weigh(atom_blocks, atom, 4, L, fep_annihilation, w, slot)) continue;
      const int i = atom[0], j = atom[1], l2 = atom[2], l = atom[3];
      const Vec3D b1 = BondVector(x, i, j), b2 = BondVector(x, j, l2), b3 = BondVector(x, l2, l);
      const Torsion t = TorsionOf({b1.x, b1.y, b1.z}, {b2.x, b2.y, b2.z}, {b3.x, b3.y, b3.z});
      // The difference is brought into (-pi, pi], as in the plain improper term.
      double diff = t.phi - improper_params[k].psi0 * Degree2Radian;
      const double two_pi = 6.283185307179586;
      diff -= two_pi * std::floor(diff / two_pi);
      if (diff > 3.141592653589793) diff -= two_pi;
      // The weight is applied after the wrapping, so lambda scales the well but does not move its
      // minimum or the point where the difference changes sign. For phi = -175 and psi0 = 175
      // degrees the difference is +10 at any lambda.
      const double kpsi = w * improper_params[k].kpsi;
      const double e = kpsi * diff * diff;
      const double dE = 2.0 * kpsi * diff;
      Add(g[i], Scale(t.di, dE));
      Add(g[j], Scale(t.dj, dE));
      Add(g[l2], Scale(t.dk, dE));
      Add(g[l], Scale(t.dl, dE));
      s.total += e;
      s.slot[slot] += e;
    }
    Publish(s, improper_energy, block_improper_energy, cross_improper_energy);
  }
  // The parallel region ends with a barrier, so every thread has finished writing its buffer and
  // has published its energies before this runs.
  ReduceGradBuffer(grad);
  return improper_energy;
}

}  // namespace vexalo
