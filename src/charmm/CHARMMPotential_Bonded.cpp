// The CHARMM force field: bond, angle with Urey-Bradley, dihedral and improper terms.
#include <omp.h>

#include <cmath>

#include "charmm/CHARMMBondedGeometry.h"
#include "charmm/CHARMMPotential.h"

namespace vexalo {

namespace {

using namespace charmm_bonded;

// The virial of a torsion term with derivative dE (per radian): the four points at 0, b1,
// b1 + b2 and b1 + b2 + b3 relative to the first. Formed from the angle's own derivatives and
// scaled by dE at the end, so that the gradient's products dE t.d stay as they are.
void TorsionVirial(double* w, const Vec3D& b1, const Vec3D& b2, const Vec3D& b3, const Torsion& t,
                   double dE) {
  // The first point is the origin, so t.di needs no term here: its outer product with a zero
  // position vanishes. The positions are sums of the same bond vectors that gave the angle, not
  // coordinates read again.
  const V rj{b1.x, b1.y, b1.z};
  const V rk{rj.x + b2.x, rj.y + b2.y, rj.z + b2.z};
  const V rl{rk.x + b3.x, rk.y + b3.y, rk.z + b3.z};
  double u[9] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  CHARMMPotential::SubtractOuter(u, rj, t.dj);
  CHARMMPotential::SubtractOuter(u, rk, t.dk);
  CHARMMPotential::SubtractOuter(u, rl, t.dl);
  for (int k = 0; k < 9; ++k) w[k] += dE * u[k];
}

}  // namespace

// AddBondTerms writes to a thread's own sums and not to this object, so carrying them into
// bond_energy and grad falls to RunTerms. The angle, dihedral and improper versions follow the
// same pattern.
double CHARMMPotential::CalcBondEnergyGrad(const Vec3D* x, Vec3D* grad) {
  bond_energy = 0.0;
  RunTerms(x, grad, &CHARMMPotential::AddBondTerms);
  return bond_energy;
}

// The loop directive shares the terms among the team of the caller's parallel region, so every
// thread of that team has to reach it. With nowait a thread leaves as soon as its share is done;
// its sums may be merged only once all threads have finished.
void CHARMMPotential::AddBondTerms(const Vec3D* x, ThreadSums& s) const {
  const int m = static_cast<int>(bonds.size());
  Vec3D* g = s.g;
  double& e = s.bond;
  double* w = s.w;
#pragma omp for schedule(static) nowait
  for (int k = 0; k < m; ++k) {
    const int i = bonds[k][0], j = bonds[k][1];
    const Vec3D d = BondVector(x, j, i);
    const double r = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const double kb = bond_params[k].kb, dr = r - bond_params[k].b0;
    // The constant carries no factor 1/2, hence the 2 in the gradient. With kb = 300, b0 = 1.5 and
    // r = 1.6 the energy is 3.0 and f is 60 / 1.6 = 37.5; dividing by r makes d a unit vector.
    e += kb * dr * dr;
    const double f = 2.0 * kb * dr / r;
    const V v{f * d.x, f * d.y, f * d.z};
    Add(g[i], v);
    Subtract(g[j], v);
    // d points from j to i, so with j as the origin only atom i contributes.
    SubtractOuter(w, d, v);
  }
}

double CHARMMPotential::CalcAngleEnergyGrad(const Vec3D* x, Vec3D* grad) {
  angle_energy = 0.0;
  RunTerms(x, grad, &CHARMMPotential::AddAngleTerms);
  return angle_energy;
}

void CHARMMPotential::AddAngleTerms(const Vec3D* x, ThreadSums& s) const {
  const int m = static_cast<int>(angles.size());
  Vec3D* g = s.g;
  double& e = s.angle;
  double* w = s.w;
#pragma omp for schedule(static) nowait
  for (int k = 0; k < m; ++k) {
    const int i = angles[k][0], j = angles[k][1], l = angles[k][2];
    const auto& p = angle_params[k];
    const Vec3D u = BondVector(x, j, i), v = BondVector(x, j, l), ww = BondVector(x, l, i);
    // Urey-Bradley 1-3 term.
    const double s = std::sqrt(ww.x * ww.x + ww.y * ww.y + ww.z * ww.z);
    // This term acts along the line from l to i, and the apex j gets no share of its gradient.
    e += p.kUB * (s - p.S0) * (s - p.S0);
    const double h = 2.0 * p.kUB * (s - p.S0) / s;
    const V hw{h * ww.x, h * ww.y, h * ww.z};
    Add(g[i], hw);
    Subtract(g[l], hw);
    SubtractOuter(w, ww, hw);
    // Harmonic angle.
    const V U{u.x, u.y, u.z}, W{v.x, v.y, v.z};
    const double lu = std::sqrt(Dot(U, U)), lv = std::sqrt(Dot(W, W));
    const V eu = Scale(U, 1.0 / lu), ev = Scale(W, 1.0 / lv);
    const double c = Dot(eu, ev);
    const double theta0 = p.theta0 * Degree2Radian;
    // Near 0 or 180 degrees the cross product below tends to zero and cannot be normalised. Within
    // about 0.008 degrees of either end the energy is taken at exactly 0 or pi, and the harmonic
    // part adds no gradient or virial.
    if (c > 0.99999999) {
      e += p.ktheta * theta0 * theta0;
    } else if (c < -0.99999999) {
      e += p.ktheta * (3.141592653589793 - theta0) * (3.141592653589793 - theta0);
    } else {
      const double theta = std::acos(c);
      e += p.ktheta * (theta - theta0) * (theta - theta0);
      const double D = 2.0 * p.ktheta * (theta - theta0);
      V nrm = Cross(eu, ev);
      nrm = Scale(nrm, 1.0 / std::sqrt(Dot(nrm, nrm)));
      // Each end atom is pushed at right angles to its own arm, in the plane of the angle. With u
      // = (2, 0, 0) and v along +y, nrm is +z and Fi is (0, -D/2, 0): for D > 0 the energy rises
      // as i moves away from l.
      const V Fi = Scale(Cross(eu, nrm), D / lu);
      const V Fk = Scale(Cross(nrm, ev), D / lv);
      Add(g[i], Fi);
      Add(g[l], Fk);
      // The apex takes the negative sum, so the three gradients cancel and the angle exerts no net
      // force.
      Subtract(g[j], V{Fi.x + Fk.x, Fi.y + Fk.y, Fi.z + Fk.z});
      // Positions relative to the apex j: i at u, l at v.
      SubtractOuter(w, u, Fi);
      SubtractOuter(w, v, Fk);
    }
  }
}

double CHARMMPotential::CalcDihedralEnergyGrad(const Vec3D* x, Vec3D* grad) {
  dihedral_energy = 0.0;
  RunTerms(x, grad, &CHARMMPotential::AddDihedralTerms);
  return dihedral_energy;
}

void CHARMMPotential::AddDihedralTerms(const Vec3D* x, ThreadSums& s) const {
  const int m = static_cast<int>(dihedrals.size());
  Vec3D* g = s.g;
  double& e = s.dihedral;
  double* w = s.w;
#pragma omp for schedule(static) nowait
  for (int k = 0; k < m; ++k) {
    const int i = dihedrals[k][0], j = dihedrals[k][1], l2 = dihedrals[k][2],
              l = dihedrals[k][3];
    const Vec3D b1 = BondVector(x, i, j), b2 = BondVector(x, j, l2), b3 = BondVector(x, l2, l);
    const Torsion t = TorsionOf({b1.x, b1.y, b1.z}, {b2.x, b2.y, b2.z}, {b3.x, b3.y, b3.z});
    double dE_sum = 0.0;
    // All the cosine terms of one dihedral share a single phi. With n = 3, delta = 0 and kchi =
    // 0.2, phi = 0 gives 0.4 and phi = 60 degrees gives 0.
    for (const auto& term : dihedral_params[k]) {
      const double arg = term.n * t.phi - term.delta * Degree2Radian;
      e += term.kchi * (1.0 + std::cos(arg));
      const double dE = -term.n * term.kchi * std::sin(arg);
      dE_sum += dE;
      Add(g[i], Scale(t.di, dE));
      Add(g[j], Scale(t.dj, dE));
      Add(g[l2], Scale(t.dk, dE));
      Add(g[l], Scale(t.dl, dE));
    }
    // The virial is linear in the derivative, so one call with the summed dE covers all the terms.
    TorsionVirial(w, b1, b2, b3, t, dE_sum);
  }
}

double CHARMMPotential::CalcImproperEnergyGrad(const Vec3D* x, Vec3D* grad) {
  improper_energy = 0.0;
  RunTerms(x, grad, &CHARMMPotential::AddImproperTerms);
  return improper_energy;
}

void CHARMMPotential::AddImproperTerms(const Vec3D* x, ThreadSums& s) const {
  const int m = static_cast<int>(impropers.size());
  Vec3D* g = s.g;
  double& e = s.improper;
  double* w = s.w;
#pragma omp for schedule(static) nowait
  for (int k = 0; k < m; ++k) {
    const int i = impropers[k][0], j = impropers[k][1], l2 = impropers[k][2],
              l = impropers[k][3];
    const Vec3D b1 = BondVector(x, i, j), b2 = BondVector(x, j, l2), b3 = BondVector(x, l2, l);
    const Torsion t = TorsionOf({b1.x, b1.y, b1.z}, {b2.x, b2.y, b2.z}, {b3.x, b3.y, b3.z});
    // The difference is brought into (-pi, pi], so an improper near +-180 degrees (or with
    // psi0 = 180) does not jump by a full turn.
    double diff = t.phi - improper_params[k].psi0 * Degree2Radian;
    // For phi = -179 and psi0 = 180 degrees the raw difference is -359; the floor is -1, which
    // gives +1. For 170 and -170 it is 340, which the second step turns into -20.
    const double two_pi = 6.283185307179586;
    diff -= two_pi * std::floor(diff / two_pi);      // [0, 2 pi)
    if (diff > 3.141592653589793) diff -= two_pi;    // (-pi, pi]
    const double kpsi = improper_params[k].kpsi;
    e += kpsi * diff * diff;
    // The wrapped difference keeps its sign, so the gradient drives the improper back along the
    // shorter way round.
    const double dE = 2.0 * kpsi * diff;
    Add(g[i], Scale(t.di, dE));
    Add(g[j], Scale(t.dj, dE));
    Add(g[l2], Scale(t.dk, dE));
    Add(g[l], Scale(t.dl, dE));
    TorsionVirial(w, b1, b2, b3, t, dE);
  }
}

}  // namespace vexalo
