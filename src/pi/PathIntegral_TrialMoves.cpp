// Staging, Chin staging, bisection and whole-atom trial moves of ring polymers, the mass
// scaling of isotope-substituted rings and the closed ring arrays.
#include <cmath>

#include "pi/PathIntegral.h"
#include "system/PRNG.h"

namespace vexalo {

namespace {

// The three draws are separate statements to fix their order. As constructor arguments they could
// be evaluated in any order, and one seed could then give different moves.
Vec3D Gauss(PRNG& rng, int& seed) {
  const double x = rng.GetGaussDev(seed);
  const double y = rng.GetGaussDev(seed);
  const double z = rng.GetGaussDev(seed);
  return Vec3D(x, y, z);
}

// The atom a staging move works on: any atom, or one of the listed quantum atoms.
int DrawAtom(const PathIntegral::PIArgs& args, PathIntegral::PISnapshot& snap, PRNG& rng) {
  // Truncation turns the draw into an index: 0.7 with 5 atoms gives 3.5, hence atom 3. The draw
  // has to stay below 1, since 1 would give an index one past the end.
  const double r = rng.GetRandReal01(snap.seed);
  if (args.all_atoms_quantised) return static_cast<int>(r * snap.num_atoms);
  const int q = static_cast<int>(snap.quantised_atoms.size());
  return snap.quantised_atoms[static_cast<int>(r * q)];
}

// Centres every ring on zero and hands the removed centroids back in c, whose earlier content is
// overwritten.
void SubtractCentroids(const PathIntegral::PISnapshot& snap, std::vector<Vec3D>& coords, std::vector<Vec3D>& c) {
  const int N = snap.num_atoms, P = snap.num_beads;
  c.assign(N, Vec3D());
  PathIntegral::PIModule::CalcCentroidGeneric(snap, coords.data(), c.data());
  for (int i = 0; i < N; ++i)
    for (int k = 0; k < P; ++k) {
      Vec3D& x = coords[i * P + k];
      x.x -= c[i].x;
      x.y -= c[i].y;
      x.z -= c[i].z;
    }
}

}  // namespace

void PathIntegral::Staging_move(const PIArgs& args, PISnapshot& snap, PIBeads& beads, int& first, int& last) const {
  PRNG rng;
  const int P = snap.num_beads, n = args.num_bead_disp_per_step;
  // The atom is drawn before the start bead, while Staging_move_ca draws them the other way round.
  // Changing either order changes the moves a given seed produces.
  const int a = DrawAtom(args, snap, rng);
  const int j = static_cast<int>(rng.GetRandReal01(snap.seed) * P);
  StagingSegment(args, snap, beads, a, j, n);
  // The range is not wrapped at P. With P = 8, j = 6 and n = 3, beads 7, 0 and 1 move, first is 7
  // and last is 10, which stands for bead 2, the fixed right end.
  first = j + 1;
  last = j + n + 1;
}

// Redraws beads j + 1 to j + n of one atom as a free-particle path between the fixed beads j and j
// + n + 1. n can be at most P - 1, where both ends are the same bead; a larger n would move bead j
// itself while it still serves as the anchor.
void PathIntegral::StagingSegment(const PIArgs&, PISnapshot& snap, PIBeads& beads, int a, int j, int n) const {
  PRNG rng;
  const int P = snap.num_beads;
  const double m = snap.masses[a];
  Vec3D* x = &beads.coords[a * P];
  // Runs from the far end back towards j, because each bead is drawn from bead j and its right
  // neighbour, which must already have its new position.
  for (int k = n; k >= 1; --k) {
    const int b = (j + k) % P, e = (j + k + 1) % P;
    // Bead j + k lies k springs from bead j and one from its right neighbour, hence the weights
    // 1/(k+1) and k/(k+1). For k = 3 these are 1/4 and 3/4, with variance 3/4 of beta/(P m); for k
    // = 1 the mean is the midpoint and the variance half of it.
    const double sigma = std::sqrt(k * snap.beta / ((k + 1.0) * P * m));
    const Vec3D g = Gauss(rng, snap.seed);
    const Vec3D xs = x[j], xe = x[e];
    x[b].x = xs.x / (k + 1) + k * xe.x / (k + 1) + sigma * g.x;
    x[b].y = xs.y / (k + 1) + k * xe.y / (k + 1) + sigma * g.y;
    x[b].z = xs.z / (k + 1) + k * xe.z / (k + 1) + sigma * g.z;
  }
}

void PathIntegral::Staging_move_ca(const PIArgs& args, PISnapshot& snap, PIBeads& beads, int& first,
                                   int& last) const {
  PRNG rng;
  const int P = snap.num_beads, n = args.num_bead_disp_per_step;
  const int j = static_cast<int>(rng.GetRandReal01(snap.seed) * P);
  const int a = DrawAtom(args, snap, rng);
  StagingSegmentCa(args, snap, beads, a, j, n);
  first = j + 1;
  last = j + n + 1;
}

// Does the work of StagingSegment for springs of unequal strength, where no closed formula in k
// applies. The first loop eliminates the beads from left to right and keeps the coefficients of
// each conditional Gaussian; the second draws the beads from right to left.
void PathIntegral::StagingSegmentCa(const PIArgs& args, PISnapshot& snap, PIBeads& beads, int a, int j,
                                    int n) const {
  PRNG rng;
  const int P = snap.num_beads;
  const double X = 0.5 * snap.masses[a] * args.num_beads * snap.kT;
  // Weight of the spring between beads b - 1 and b: the outer spring of a time slice is the
  // weaker one.
  auto w = [&](int b) { return b % 3 == 0 ? 0.5 * X * snap.ca_inv_t0 : X / (0.5 - snap.ca_t0); };
  std::vector<double> D(P), B(P), E(P);
  double Dp = 0.0, Bp = 0.0, Ep = 0.0;
  for (int c = 1; c <= n; ++c) {
    const int i = (j + c) % P;
    // The weights take the unwrapped index, so the pattern of three continues across the ring
    // closure only if P is a multiple of 3.
    const double wl = w(j + c), wr = w(j + c + 1);
    // Eliminating the previous bead lowers the stiffness felt by this one and passes on its
    // coupling to bead j. With equal weights w, the first bead gets D = 2w and B = E = 1/2; the
    // second gets D = 2w - w/2 = 1.5w, B = 2/3 and E = 1/3, the same weights as plain staging.
    const double d = c == 1 ? wl + wr : wl + wr - Bp * Bp * Dp;
    const double e = c == 1 ? w(j + 1) / d : Bp * Dp * Ep / d;
    D[i] = d;
    B[i] = wr / d;
    E[i] = e;
    Dp = d;
    Bp = B[i];
    Ep = e;
  }
  Vec3D* x = &beads.coords[a * P];
  for (int c = n; c >= 1; --c) {
    const int i = (j + c) % P, r = (i + 1) % P;
    // The exponent is D times the squared deviation, without a factor 1/2, so the variance is
    // 1/(2D).
    const double s = std::sqrt(1.0 / (2.0 * D[i]));
    const Vec3D g = Gauss(rng, snap.seed);
    const Vec3D xr = x[r], xj = x[j];
    x[i].x = B[i] * xr.x + E[i] * xj.x + s * g.x;
    x[i].y = B[i] * xr.y + E[i] * xj.y + s * g.y;
    x[i].z = B[i] * xr.z + E[i] * xj.z + s * g.z;
  }
}

// Builds new rings from scratch, ignoring the positions in coords, and leaves them centred on
// zero; the caller has to put the centroids back. Atoms that are not quantised get all their beads
// at zero, so they end up collapsed on their centroid. The span 2^L must not exceed P, and has to
// equal it for the path to close over the whole ring.
void PathIntegral::Bisection_move(const PIArgs& args, PISnapshot& snap, std::vector<Vec3D>& coords) const {
  PRNG rng;
  const int N = snap.num_atoms, P = snap.num_beads, L = args.bisection_level;
  const int span = 1 << L;
  std::vector<Vec3D> T(static_cast<size_t>(N) * (P + 1));
  std::vector<int> atoms;
  if (args.all_atoms_quantised) {
    for (int i = 0; i < N; ++i) atoms.push_back(i);
  } else {
    atoms = snap.quantised_atoms;
  }
  // Goes from coarse to fine, as each midpoint needs both its ends. For L = 3 bead 4 is set from 0
  // and 8, then 2 and 6, then the odd beads.
  for (int l = L; l >= 1; --l) {
    const int S = 1 << l, h = S / 2;
    const double level = std::pow(2.0, (l - 1) / 2.0);
    for (int b = 0; b < span; b += S) {
      for (int a : atoms) {
        // A midpoint with h = 2^(l-1) springs on either side has variance h beta/(2 P m). At l =
        // 3, h is 4 and the width is twice that of the finest level.
        const double s = std::sqrt(0.5 * snap.beta / (P * snap.masses[a])) * level;
        const Vec3D g = Gauss(rng, snap.seed);
        const Vec3D& t0 = T[a * (P + 1) + b];
        const Vec3D& t1 = T[a * (P + 1) + b + S];
        T[a * (P + 1) + b + h] =
            Vec3D(0.5 * (t0.x + t1.x) + s * g.x, 0.5 * (t0.y + t1.y) + s * g.y, 0.5 * (t0.z + t1.z) + s * g.z);
      }
    }
  }
  for (int i = 0; i < N; ++i)
    for (int k = 0; k < P; ++k) coords[i * P + k] = T[i * (P + 1) + k];
  std::vector<Vec3D> c;
  SubtractCentroids(snap, coords, c);
}

void PathIntegral::Move_atoms(const PIArgs& args, PISnapshot& snap, PIBeads& beads) const {
  PRNG rng;
  const int N = snap.num_atoms, P = snap.num_beads;
  for (int i = 0; i < N; ++i) {
    const double s = std::sqrt(args.atom_disp / snap.masses[i]);
    // One displacement is drawn per atom and shared by its beads, so the ring keeps its shape and
    // spring lengths. Drawing inside the bead loop would distort it.
    const Vec3D g = Gauss(rng, snap.seed);
    for (int k = 0; k < P; ++k) {
      Vec3D& x = beads.coords[i * P + k];
      x.x += s * g.x;
      x.y += s * g.y;
      x.z += s * g.z;
    }
  }
}

// Dividing by sqrt(m_iso / m) keeps m x^2 the same for both isotopes, so the spring energy does
// not change. Doubling the mass shrinks the ring to about 0.71 of its size. The rings must be
// centred on zero here, otherwise their centroids would be scaled too.
void PathIntegral::MassPerturbation(PISnapshot& snap, PIBeads& beads) const {
  const int N = snap.num_atoms, P = snap.num_beads;
  beads.coords_iso.resize(static_cast<size_t>(N) * P);
  for (int i = 0; i < N; ++i) {
    const double f = 1.0 / snap.mass_scale[i];
    for (int k = 0; k < P; ++k) {
      const Vec3D& x = beads.coords[i * P + k];
      beads.coords_iso[i * P + k] = Vec3D(x.x * f, x.y * f, x.z * f);
    }
  }
}

// Repeats bead 0 as entry P, so neighbours k and k + 1 can be read without wrapping. These are
// copies, so this has to follow the last change to the bead positions.
void PathIntegral::Update_ring_coords(const PIArgs& args, const PISnapshot& snap, PIBeads& beads) const {
  const int N = snap.num_atoms, P = snap.num_beads;
  auto close = [&](const std::vector<Vec3D>& x, std::vector<Vec3D>& R) {
    R.resize(static_cast<size_t>(N) * (P + 1));
    for (int i = 0; i < N; ++i) {
      for (int k = 0; k < P; ++k) R[i * (P + 1) + k] = x[i * P + k];
      R[i * (P + 1) + P] = x[i * P];
    }
  };
  close(beads.coords, beads.ring_coords);
  if (args.pifep) close(beads.coords_iso, beads.ring_coords_iso);
}

void PathIntegral::Staging_trial_move(const PIArgs& args, PISnapshot& snap, PIBeads& beads, bool move_atoms,
                                      int& first, int& last) const {
  if (!args.pifep) {
    // A whole-atom move leaves first and last as the caller set them.
    if (move_atoms) Move_atoms(args, snap, beads);
    else if (args.action == 3) Staging_move_ca(args, snap, beads, first, last);
    else Staging_move(args, snap, beads, first, last);
    Update_ring_coords(args, snap, beads);
    return;
  }
  if (args.action == 3) Staging_move_ca(args, snap, beads, first, last);
  else Staging_move(args, snap, beads, first, last);
  // Staging shifts the centroid of the moved ring. It is removed before the mass scaling, and the
  // classical position then takes its place.
  SubtractCentroids(snap, beads.coords, beads.centroid);
  if (args.isotope_indices_given) MassPerturbation(snap, beads);
  PIModule().ApplyCentroidConstaint(args, snap, beads);
  // Recentring also shifts beads outside the staged segment, so the reported range becomes the
  // whole ring.
  first = 0;
  last = snap.num_beads;
  Update_ring_coords(args, snap, beads);
}

// Without pifep, beads.centroid must hold the current centroids on entry, because Bisection_move
// discards them. It is recomputed at the end for the next move, so a caller that restores coords
// has to restore it too.
void PathIntegral::Bisection_trial_move(const PIArgs& args, PISnapshot& snap, PIBeads& beads, bool move_atoms) const {
  const int N = snap.num_atoms, P = snap.num_beads;
  if (!args.pifep) {
    if (move_atoms) {
      Move_atoms(args, snap, beads);
    } else {
      Bisection_move(args, snap, beads.coords);
      // Keep each ring's centroid: only its shape changes.
      for (int i = 0; i < N; ++i)
        for (int k = 0; k < P; ++k) {
          Vec3D& x = beads.coords[i * P + k];
          x.x += beads.centroid[i].x;
          x.y += beads.centroid[i].y;
          x.z += beads.centroid[i].z;
        }
    }
    beads.centroid.assign(N, Vec3D());
    PIModule::CalcCentroidGeneric(snap, beads.coords.data(), beads.centroid.data());
    Update_ring_coords(args, snap, beads);
    return;
  }
  // Unlike staging, this already leaves the rings centred on zero, so the scaling can follow
  // directly.
  Bisection_move(args, snap, beads.coords);
  if (args.isotope_indices_given) MassPerturbation(snap, beads);
  PIModule().ApplyCentroidConstaint(args, snap, beads);
  Update_ring_coords(args, snap, beads);
}

}  // namespace vexalo
