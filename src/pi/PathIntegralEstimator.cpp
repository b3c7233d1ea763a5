/*
 * Turns one sampled ring polymer into instantaneous kinetic, potential and total energies stored
 * in the snapshot. EnergyEstimator picks the routine of the action in use. That routine refreshes
 * the centroids, sums the springs and the virial, and adds the action's gradient correction; the
 * totals are formed last. Bead energies, gradients, kT and beta must already belong to the current
 * geometry. The closed-ring copy of the coordinates must match the bead coordinates too, because
 * only the centroids are recomputed here.
 */
#include "pi/PathIntegralEstimator.h"

#include "pi/PathIntegralAction.h"

namespace vexalo {

using PathIntegralEnergyEstimator::PIMCEnergyEstimator;

namespace {

inline double Norm2(const Vec3D& g) { return g.x * g.x + g.y * g.y + g.z * g.z; }
inline double Dist2(const Vec3D& a, const Vec3D& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}
// (x - c) . g
inline double Virial(const Vec3D& x, const Vec3D& c, const Vec3D& g) {
  return (x.x - c.x) * g.x + (x.y - c.y) * g.y + (x.z - c.z) * g.z;
}

// Resizes the centroid array to one entry per atom before its raw pointer is handed on. The virial
// sums read these centroids, so each energy routine calls this before forming G.
void Centroids(const PathIntegral::PISnapshot& snap, PathIntegral::PIBeads& beads) {
  beads.centroid.assign(snap.num_atoms, Vec3D());
  PathIntegral::PIModule::CalcCentroidGeneric(snap, beads.coords.data(), beads.centroid.data());
}

// Sum over beads and atoms of m |r_k - r_k+1|^2 along the closed ring.
double SpringSum(const PathIntegral::PISnapshot& snap, const PathIntegral::PIBeads& beads) {
  const int N = snap.num_atoms, P = snap.num_beads;
  double s = 0.0;
  for (int k = 0; k < P; ++k) {
    double t = 0.0;
    // Each atom owns P + 1 consecutive entries, the last one closing the ring, so k + 1 needs no
    // wrap-around: for P = 4, bead 3 of atom 0 pairs with entry 4.
    for (int i = 0; i < N; ++i)
      t += snap.masses[i] * Dist2(beads.ring_coords[i * (P + 1) + k], beads.ring_coords[i * (P + 1) + k + 1]);
    s += t;
  }
  return s;
}

// Atom sum of |g|^2 / m over bead set k of gradients `g` and masses `m`.
double GradSum(const std::vector<Vec3D>& g, const std::vector<double>& m, int N, int k) {
  double s = 0.0;
  for (int i = 0; i < N; ++i) s += Norm2(g[k * N + i]) / m[i];
  return s;
}

// Potential part and gradient correction C of each action over bead energies V and gradients g.
double TIACorrection(const PathIntegral::PISnapshot& snap, const std::vector<Vec3D>& g,
                     const std::vector<double>& m) {
  const int N = snap.num_atoms, P = snap.num_beads;
  double c = 0.0;
  for (int k = 0; k < P; ++k) c += GradSum(g, m, N, k);
  // The cast comes first so that the cube is formed in double: P = 2048 gives 2^33, beyond a
  // 32-bit int. One factor 1/P averages over the beads, the other two belong to (beta/P)^2.
  return c / (static_cast<double>(P) * P * P) * snap.beta * snap.beta / 24.0;
}

// Even beads carry alpha and odd beads 1 - alpha, so alpha shifts the gradient term between the
// two kinds. The gradients and masses passed in must be of the same isotope.
double SCACorrection(const PathIntegral::PISnapshot& snap, const PathIntegral::PIArgs& args,
                     const std::vector<Vec3D>& g, const std::vector<double>& m) {
  const int N = snap.num_atoms, P = snap.num_beads;
  const double a = args.alpha;
  double c = 0.0;
  for (int j = 0; 2 * j + 2 <= P; ++j) {
    double s = 0.0;
    for (int i = 0; i < N; ++i)
      s += (a * Norm2(g[2 * j * N + i]) + (1.0 - a) * Norm2(g[(2 * j + 1) * N + i])) / m[i];
    c += s;
  }
  return c / (static_cast<double>(P) * P * P) * snap.beta * snap.beta / 9.0;
}

double SCAPotential(const PathIntegral::PISnapshot& snap, const std::vector<double>& V) {
  const int P = snap.num_beads;
  double v = 0.0;
  // Beads are taken in even-odd pairs whose weights add up to 2, so dividing by P gives a true
  // average only for an even P. With P = 4 the weights are 1/6, 1/3, 1/6, 1/3.
  for (int j = 0; 2 * j + 2 <= P; ++j) v += 2.0 / 3.0 * V[2 * j] + 4.0 / 3.0 * V[2 * j + 1];
  return v / P;
}

// Slice weights a1, 1 - 2 a1, a1 add up to 1, and the cube is of the slice count n, not of the 3n
// beads. The ca_ constants are set while the rings are initialised, and only for the Chin action.
double CACorrection(const PathIntegral::PISnapshot& snap, int n, const std::vector<Vec3D>& g,
                    const std::vector<double>& m) {
  const int N = snap.num_atoms;
  const double a1 = snap.ca_a1;
  double c = 0.0;
  for (int j = 0; j < n; ++j) {
    double s = 0.0;
    for (int i = 0; i < N; ++i)
      s += (a1 * Norm2(g[3 * j * N + i]) + (1.0 - 2.0 * a1) * Norm2(g[(3 * j + 1) * N + i]) +
            a1 * Norm2(g[(3 * j + 2) * N + i])) /
           m[i];
    c += s;
  }
  return snap.ca_u0 * snap.beta * snap.beta * c / (static_cast<double>(n) * n * n);
}

// Since ca_v2 is 1 - 2 ca_v1, the weights of a slice add up to 1 and the sum is divided by n:
// equal bead energies E return E.
double CAPotential(const PathIntegral::PISnapshot& snap, int n, const std::vector<double>& V) {
  double v = 0.0;
  for (int j = 0; j < n; ++j) v += snap.ca_v1 * V[3 * j] + snap.ca_v2 * V[3 * j + 1] + snap.ca_v1 * V[3 * j + 2];
  return v / n;
}

double MeanPotential(const PathIntegral::PISnapshot& snap, const std::vector<double>& V) {
  double v = 0.0;
  for (int k = 0; k < snap.num_beads; ++k) v += V[k];
  return v / snap.num_beads;
}

}  // namespace

// Gives the mean that CalcPAEnergy stores as the potential, but leaves the snapshot unchanged and
// needs only the bead energies. num_beads divides the sum, so it must be at least 1.
double PIMCEnergyEstimator::CalcPAPotential(PathIntegral::PISnapshot& snap, PathIntegral::PIBeads& beads) const {
  double v = 0.0;
  for (int k = 0; k < snap.num_beads; ++k) v += beads.bead_pot[k];
  return v / snap.num_beads;
}

void PIMCEnergyEstimator::CalcPAEnergy(PathIntegral::PISnapshot& snap, const PathIntegral::PIArgs& args,
                                       PathIntegral::PIBeads& beads) const {
  Centroids(snap, beads);
  const int N = snap.num_atoms, P = snap.num_beads;
  const double kT = snap.kT;
  const double s2 = SpringSum(snap, beads);
  double G = 0.0;
  // The two arrays are laid out differently: coordinates run over the beads of one atom, gradients
  // over the atoms of one bead. With N = 2 and P = 4, bead 2 of atom 1 is coords[6] but grads[5].
  for (int i = 0; i < N; ++i)
    for (int k = 0; k < P; ++k) G += Virial(beads.coords[i * P + k], beads.centroid[i], beads.grads[k * N + i]);
  // Primitive estimator: the thermal energy of all N P beads less the spring energy. No hbar
  // appears, so masses, lengths and kT must be in atomic units.
  snap.kinetic = 1.5 * N * P * kT - P * kT * kT / 2.0 * s2;
  // Centroid-virial estimator: only the centroid's thermal energy plus half the bead-averaged
  // virial, which avoids the difference of two terms growing with P. One atom with P = 2, beads at
  // x = 1 and -1 and gradients equal to x has G = 2, adding 0.5 Hartree.
  snap.kinetic_cv = 1.5 * N * kT + G / (2.0 * P);
  snap.potential = MeanPotential(snap, beads.bead_pot);
  if (args.pifep)
    snap.potential_iso = args.isotope_indices_given ? MeanPotential(snap, beads.bead_pot_iso) : snap.potential;
}

void PIMCEnergyEstimator::CalcTIAEnergy(PathIntegral::PISnapshot& snap, const PathIntegral::PIArgs& args,
                                        PathIntegral::PIBeads& beads) const {
  Centroids(snap, beads);
  const int N = snap.num_atoms, P = snap.num_beads;
  const double kT = snap.kT;
  const double s2 = SpringSum(snap, beads);
  double G = 0.0;
  for (int k = 0; k < P; ++k) {
    double t = 0.0;
    for (int i = 0; i < N; ++i) t += Virial(beads.coords[i * P + k], beads.centroid[i], beads.grads[k * N + i]);
    G += t;
  }
  const double C = TIACorrection(snap, beads.grads, snap.masses);
  snap.kinetic = 1.5 * N * P * kT - P * kT * kT / 2.0 * s2 + C;
  snap.kinetic_cv = 1.5 * N * kT + G / (2.0 * P) + C;
  // C grows as beta^2 / m, so the beta derivative of beta (V + C) is V + 3C. One C is kinetic,
  // from the mass dependence, and the other two belong here.
  snap.potential = MeanPotential(snap, beads.bead_pot) + 2.0 * C;
  if (args.pifep) {
    if (!args.isotope_indices_given) {
      snap.potential_iso = snap.potential;
    } else {
      // The heavy correction needs the heavy gradients together with the heavy masses, since C
      // contains |g|^2 / m.
      snap.potential_iso = MeanPotential(snap, beads.bead_pot_iso) +
                           2.0 * TIACorrection(snap, beads.grads_iso, snap.masses_iso);
      snap.kinetic = P * kT * kT / 2.0 * s2;
    }
  }
}

void PIMCEnergyEstimator::CalcSCAEnergy(PathIntegral::PISnapshot& snap, const PathIntegral::PIArgs& args,
                                        PathIntegral::PIBeads& beads) const {
  Centroids(snap, beads);
  const int N = snap.num_atoms, P = snap.num_beads;
  const double kT = snap.kT;
  const double s2 = SpringSum(snap, beads);
  double G = 0.0;
  for (int j = 0; 2 * j + 2 <= P; ++j) {
    double t = 0.0;
    for (int i = 0; i < N; ++i)
      t += 2.0 / 3.0 * Virial(beads.coords[i * P + 2 * j], beads.centroid[i], beads.grads[2 * j * N + i]) +
           4.0 / 3.0 * Virial(beads.coords[i * P + 2 * j + 1], beads.centroid[i], beads.grads[(2 * j + 1) * N + i]);
    G += t;
  }
  const double C = SCACorrection(snap, args, beads.grads, snap.masses);
  snap.kinetic = 1.5 * N * P * kT - P * kT * kT / 2.0 * s2 + C;
  snap.kinetic_cv = 1.5 * N * kT + G / (2.0 * P) + C;
  snap.potential = SCAPotential(snap, beads.bead_pot) + 2.0 * C;
  if (args.pifep) {
    if (!args.isotope_indices_given) {
      snap.potential_iso = snap.potential;
    } else {
      snap.potential_iso = SCAPotential(snap, beads.bead_pot_iso) +
                           2.0 * SCACorrection(snap, args, beads.grads_iso, snap.masses_iso);
      snap.kinetic = P * kT * kT / 2.0 * s2;
    }
  }
}

void PIMCEnergyEstimator::CalcCAEnergy(PathIntegral::PISnapshot& snap, const PathIntegral::PIArgs& args,
                                       PathIntegral::PIBeads& beads) const {
  const int N = snap.num_atoms, P = snap.num_beads;
  // Runs before any bead is read, because it stops the run when the slices do not cover the beads
  // three by three, and the loops below index by 3 j.
  const int n = PathIntegralAction::ChinSlices(args, P);
  Centroids(snap, beads);
  const double kT = snap.kT;
  // Springs of the slices: two inner springs of weight 1/t1, the outer one of weight 1/(2 t0).
  double s3 = 0.0;
  for (int j = 0; j < n; ++j) {
    double t = 0.0;
    for (int i = 0; i < N; ++i) {
      // r[3] is the first bead of the next slice; for the last slice it is entry P, the closing
      // one. With P = 6 and j = 1, r starts at entry 3 and r[3] is entry 6.
      const Vec3D* r = &beads.ring_coords[i * (P + 1) + 3 * j];
      // The weights are inverse time fractions of a slice, which add up to 1. For t0 = 0.1 the
      // fractions are 0.4, 0.4 and 0.2, giving weights 2.5, 2.5 and 5.
      t += snap.masses[i] * ((Dist2(r[0], r[1]) + Dist2(r[1], r[2])) * snap.ca_inv_t1 +
                             Dist2(r[2], r[3]) * 0.5 * snap.ca_inv_t0);
    }
    s3 += t;
  }
  double G = 0.0;
  for (int j = 0; j < n; ++j) {
    double t = 0.0;
    for (int i = 0; i < N; ++i)
      t += snap.ca_v1 * Virial(beads.coords[i * P + 3 * j], beads.centroid[i], beads.grads[3 * j * N + i]) +
           snap.ca_v2 * Virial(beads.coords[i * P + 3 * j + 1], beads.centroid[i], beads.grads[(3 * j + 1) * N + i]) +
           snap.ca_v1 * Virial(beads.coords[i * P + 3 * j + 2], beads.centroid[i], beads.grads[(3 * j + 2) * N + i]);
    G += t;
  }
  const double C = CACorrection(snap, n, beads.grads, snap.masses);
  // With P = 3 n, 4.5 N n kT is the same 1.5 N P kT as in the other actions. The spring factor
  // takes n because s3 already holds the fractions within a slice.
  snap.kinetic = 4.5 * N * n * kT - n * kT * kT / 2.0 * s3 + C;
  snap.kinetic_cv = 1.5 * N * kT + G / (2.0 * n) + C;
  snap.potential = CAPotential(snap, n, beads.bead_pot) + 2.0 * C;
  if (args.pifep) {
    if (!args.isotope_indices_given) {
      snap.potential_iso = snap.potential;
    } else {
      snap.potential_iso =
          CAPotential(snap, n, beads.bead_pot_iso) + 2.0 * CACorrection(snap, n, beads.grads_iso, snap.masses_iso);
      snap.kinetic = n * kT * kT / 2.0 * s3;
    }
  }
}

void PathIntegral::EnergyEstimator(PISnapshot& snap, PIBeads& beads, const PIArgs& args) const {
  const PIMCEnergyEstimator est;
  switch (args.action) {
    case 0: est.CalcPAEnergy(snap, args, beads); break;
    case 1: est.CalcTIAEnergy(snap, args, beads); break;
    case 2: est.CalcSCAEnergy(snap, args, beads); break;
    case 3: est.CalcCAEnergy(snap, args, beads); break;
    default: break;
  }
  // Formed after the switch from what the snapshot then holds, so an unknown action code adds up
  // the values already there.
  snap.total_energy = snap.kinetic + snap.potential;
  snap.total_energy_kecv = snap.kinetic_cv + snap.potential;
}

}  // namespace vexalo
