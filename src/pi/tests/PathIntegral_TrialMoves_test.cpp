// Trial moves under a fixed seed against bead arrays computed step by step from an independent
// Park-Miller stream, the wrap-around of staging segments, and free-ring statistics: the mean
// squared bead distance from the centroid of a free ring is beta (P^2 - 1) / (4 m P^2) per atom.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "pi/PathIntegral.h"
#include "system/PRNG.h"

namespace vexalo {
namespace {

using PI = PathIntegral;

// Park-Miller minimal standard (16807 mod 2^31 - 1) with polar-method normal deviates, written
// out here as the reference stream.
struct RefStream {
  // Held in 64 bits because 16807 times a state just below 2^31 needs about 46 bits. The seed must
  // not be 0, which the recurrence would never leave.
  int64_t s;
  bool has = false;
  double spare = 0.0;
  explicit RefStream(int seed) : s(seed) {}
  void Next() { s = (s * 16807) % 2147483647; }
  double Uniform() {
    Next();
    // The divisor is 2^31, one more than the modulus, so the result stays strictly between 0 and 1
    // and the cast of Uniform() * n to int is at most n - 1.
    return s / 2147483648.0;
  }
  double Gauss() {
    if (has) {
      has = false;
      return spare;
    }
    double x, y, r;
    // Points outside the unit circle are redrawn, so the number of states used per pair varies. r
    // = 0 is refused too, as the logarithm and the division below need r > 0.
    do {
      Next();
      x = 2.0 * (s / 2147483648.0) - 1.0;
      Next();
      y = 2.0 * (s / 2147483648.0) - 1.0;
      r = x * x + y * y;
    } while (r <= 0.0 || r >= 1.0);
    const double f = std::sqrt(-2.0 * std::log(r) / r);
    spare = y * f;
    has = true;
    return x * f;
  }
  // Separate declarations fix the draw order x, y, z; as constructor arguments the three calls
  // could run in any order. Three deviates are an odd number, so the spare left by one vector's z
  // becomes the x of the next.
  Vec3D G() {
    const double x = Gauss(), y = Gauss(), z = Gauss();
    return Vec3D(x, y, z);
  }
};

// The generator keeps one normal deviate between calls; start every test without it.
void ClearCachedDeviate() {
  // An unchanged s means the call handed out a stored deviate, and the store is now empty. A
  // changed s means a new pair was drawn, so a second call takes its spare.
  int s = 1;
  PRNG rng;
  rng.GetGaussDev(s);
  if (s != 1) rng.GetGaussDev(s);
}

// A small system with the state the moves need. Bead k of atom i sits at coords[i * P + k];
// ring_coords has P + 1 slots per atom, the last repeating bead 0. The start positions differ from
// bead to bead, so a mixed-up index shows in the comparisons.
struct Ring {
  PI::PIArgs args;
  PI::PISnapshot snap;
  PI::PIBeads beads;
  Ring(int N, int P, std::vector<double> m, double beta, int seed) {
    snap.num_atoms = N;
    snap.num_beads = P;
    snap.masses = m;
    snap.beta = beta;
    snap.kT = 1.0 / beta;
    snap.seed = seed;
    beads.coords.assign(N * P, Vec3D());
    for (int i = 0; i < N * P; ++i) beads.coords[i] = Vec3D(0.1 * i, -0.05 * i, 0.02 * i * i);
    beads.centroid.assign(N, Vec3D());
    PI().Update_ring_coords(args, snap, beads);
    ClearCachedDeviate();
  }
};

void ExpectVec(const Vec3D& a, const Vec3D& b, const char* what, int index) {
  EXPECT_NEAR(a.x, b.x, 1e-13) << what << " " << index;
  EXPECT_NEAR(a.y, b.y, 1e-13) << what << " " << index;
  EXPECT_NEAR(a.z, b.z, 1e-13) << what << " " << index;
}

// Checks that ring_coords was refreshed after a move: each atom's beads in order, then bead 0
// again in the closing slot.
void ExpectRingClosed(const Ring& r) {
  const int N = r.snap.num_atoms, P = r.snap.num_beads;
  for (int i = 0; i < N; ++i) {
    for (int k = 0; k < P; ++k) ExpectVec(r.beads.ring_coords[i * (P + 1) + k], r.beads.coords[i * P + k], "ring", k);
    ExpectVec(r.beads.ring_coords[i * (P + 1) + P], r.beads.coords[i * P], "closing slot", i);
  }
}

TEST(StagingMove, AtomThenStartBeadThenBeadsFromTheFarEnd) {
  Ring r(2, 5, {1.0, 4.0}, 2.0, 987654321);
  r.args.num_bead_disp_per_step = 3;
  const std::vector<Vec3D> x0 = r.beads.coords;
  RefStream ref(987654321);
  const int a = static_cast<int>(ref.Uniform() * 2);
  const int j = static_cast<int>(ref.Uniform() * 5);
  std::vector<Vec3D> x(x0.begin() + a * 5, x0.begin() + a * 5 + 5);
  const double m = a == 0 ? 1.0 : 4.0;
  // Beads are placed from the far end back towards j. For k = 3 the neighbour e = j + 4 is the
  // fixed end; for smaller k it is the bead placed just before, so the loop cannot run upwards.
  for (int k = 3; k >= 1; --k) {
    const int b = (j + k) % 5, e = (j + k + 1) % 5;
    // Width of a free-particle bridge with one link to the far neighbour and k links back to j:
    // variance k beta / ((k + 1) P m). For k = 3 and m = 1 this is 3 * 2 / (4 * 5) = 0.3.
    const double s = std::sqrt(k * 2.0 / ((k + 1.0) * 5 * m));
    const Vec3D g = ref.G();
    x[b] = Vec3D((x[j].x + k * x[e].x) / (k + 1) + s * g.x, (x[j].y + k * x[e].y) / (k + 1) + s * g.y,
                 (x[j].z + k * x[e].z) / (k + 1) + s * g.z);
  }
  int first = -1, last = -1;
  PI().Staging_trial_move(r.args, r.snap, r.beads, false, first, last);
  // The reported range is half-open and not wrapped: three moved beads j + 1 to j + 3 give last =
  // j + 4.
  EXPECT_EQ(first, j + 1);
  EXPECT_EQ(last, j + 4);
  for (int k = 0; k < 5; ++k) ExpectVec(r.beads.coords[a * 5 + k], x[k], "bead", k);
  for (int k = 0; k < 5; ++k) ExpectVec(r.beads.coords[(1 - a) * 5 + k], x0[(1 - a) * 5 + k], "other atom", k);
  // Equal end states show that the move used exactly as many draws as the reference, rejected
  // pairs included.
  EXPECT_EQ(r.snap.seed, ref.s);
  ExpectRingClosed(r);
}

TEST(StagingMove, WrapsAroundTheRing) {
  // A seed whose start bead is 6 of 8 (one atom: the atom draw is the first uniform).
  int seed = 1;
  for (;; ++seed) {
    RefStream ref(seed);
    ref.Uniform();
    if (static_cast<int>(ref.Uniform() * 8) == 6) break;
  }
  Ring r(1, 8, {1.0}, 1.0, seed);
  r.args.num_bead_disp_per_step = 3;
  const std::vector<Vec3D> x0 = r.beads.coords;
  int first = 0, last = 0;
  PI().Staging_move(r.args, r.snap, r.beads, first, last);
  // Beads 7, 8 and 9 are moved, which are 7, 0 and 1 modulo 8. The fixed ends are beads 6 and 10
  // modulo 8 = 2.
  EXPECT_EQ(first, 7);
  EXPECT_EQ(last, 10);
  for (int k : {2, 3, 4, 5, 6}) ExpectVec(r.beads.coords[k], x0[k], "fixed bead", k);
  for (int k : {7, 0, 1}) EXPECT_NE(r.beads.coords[k].x, x0[k].x) << "bead " << k;
}

TEST(StagingMove, NoDisplacementDrawsAtomAndBeadOnly) {
  Ring r(2, 4, {1.0, 1.0}, 1.0, 4242);
  r.args.num_bead_disp_per_step = 0;
  const std::vector<Vec3D> x0 = r.beads.coords;
  RefStream ref(4242);
  ref.Uniform();
  const int j = static_cast<int>(ref.Uniform() * 4);
  int first = 0, last = 0;
  PI().Staging_move(r.args, r.snap, r.beads, first, last);
  // An empty segment gives first == last, yet both uniforms are still consumed, so the seed
  // advances by two states.
  EXPECT_EQ(first, j + 1);
  EXPECT_EQ(last, j + 1);
  EXPECT_EQ(r.snap.seed, ref.s);
  for (int k = 0; k < 8; ++k) ExpectVec(r.beads.coords[k], x0[k], "bead", k);
}

TEST(StagingMove, ChinStartBeadFirstThenAtom) {
  Ring r(2, 6, {3.0, 1.0}, 4.0, 55555);
  r.args.num_beads = 2;  // time slices
  r.args.num_bead_disp_per_step = 4;
  r.snap.ca_t0 = 0.1;
  r.snap.ca_inv_t0 = 10.0;
  const std::vector<Vec3D> x0 = r.beads.coords;
  RefStream ref(55555);
  const int j = static_cast<int>(ref.Uniform() * 6);
  const int a = static_cast<int>(ref.Uniform() * 2);
  const double m = a == 0 ? 3.0 : 1.0;
  // X is m n_s kT / 2 with two slices and kT = 1/4: 0.75 for the atom of mass 3 and 0.25 for the
  // one of mass 1.
  const double X = 0.5 * m * 2 * 0.25;
  // Weight of the spring joining bead b - 1 to bead b; 0.4 is 1/2 - t0. For X = 0.25 the weights
  // are 1.25 and 0.625. Unwrapped indices are fine, since the ring length 6 is a multiple of 3.
  auto w = [&](int b) { return b % 3 == 0 ? X / (2 * 0.1) : X / 0.4; };
  double D[5], B[5], E[5];
  // Forward elimination of the segment's chain of springs. D is the stiffness left on bead c once
  // the beads before it are integrated out, B the pull of the next bead and E that of the start
  // bead j. B[c] + E[c] = 1 for each c, so the mean used below is a weighted average. Slot 0 is
  // unused.
  for (int c = 1; c <= 4; ++c) {
    D[c] = w(j + c) + w(j + c + 1) - (c > 1 ? B[c - 1] * B[c - 1] * D[c - 1] : 0.0);
    B[c] = w(j + c + 1) / D[c];
    E[c] = c == 1 ? w(j + 1) / D[c] : B[c - 1] * D[c - 1] * E[c - 1] / D[c];
  }
  std::vector<Vec3D> x(x0.begin() + a * 6, x0.begin() + a * 6 + 6);
  // Back substitution: bead c needs its right neighbour placed already, and for c = 4 that is the
  // fixed end j + 5. The density is exp(-D d^2) in the deviation d, hence the variance 1 / (2 D).
  for (int c = 4; c >= 1; --c) {
    const int i = (j + c) % 6, rr = (i + 1) % 6;
    const double s = std::sqrt(1.0 / (2.0 * D[c]));
    const Vec3D g = ref.G();
    x[i] = Vec3D(B[c] * x[rr].x + E[c] * x[j].x + s * g.x, B[c] * x[rr].y + E[c] * x[j].y + s * g.y,
                 B[c] * x[rr].z + E[c] * x[j].z + s * g.z);
  }
  r.args.action = 3;
  int first = 0, last = 0;
  PI().Staging_trial_move(r.args, r.snap, r.beads, false, first, last);
  EXPECT_EQ(first, j + 1);
  EXPECT_EQ(last, j + 5);
  for (int k = 0; k < 6; ++k) ExpectVec(r.beads.coords[a * 6 + k], x[k], "bead", k);
  ExpectRingClosed(r);
}

TEST(BisectionMove, LevelThenSegmentThenAtom) {
  Ring r(2, 4, {1.0, 2.0}, 3.0, 777);
  r.args.bisection_level = 2;
  RefStream ref(777);
  // T per atom: slots 0..4, ends at the origin.
  std::vector<std::vector<Vec3D>> T(2, std::vector<Vec3D>(5));
  // Places the midpoint of a span of S links at the mean of its ends plus noise. The bridge
  // variance is S beta / (4 P m), so lvl is sqrt(2) for S = 4 and 1 for S = 2; for mass 1 the
  // variances are 0.75 and 0.375.
  auto draw = [&](int a, int b, int S, double lvl) {
    const double s = std::sqrt(0.5 * 3.0 / (4 * r.snap.masses[a])) * lvl;
    const Vec3D g = ref.G();
    const Vec3D &t0 = T[a][b], &t1 = T[a][b + S];
    T[a][b + S / 2] = Vec3D(0.5 * (t0.x + t1.x) + s * g.x, 0.5 * (t0.y + t1.y) + s * g.y, 0.5 * (t0.z + t1.z) + s * g.z);
  };
  // Slot 2 of both atoms must exist before the spans of two links, which use it as an end. Within
  // a level the atom index runs fastest, and swapping any two calls would hand out different
  // deviates.
  draw(0, 0, 4, std::sqrt(2.0));
  draw(1, 0, 4, std::sqrt(2.0));
  draw(0, 0, 2, 1.0);
  draw(1, 0, 2, 1.0);
  draw(0, 2, 2, 1.0);
  draw(1, 2, 2, 1.0);
  std::vector<Vec3D> coords(8);
  PI().Bisection_move(r.args, r.snap, coords);
  // The move returns rings centred on zero. Slot 4 is left out of the mean because it is bead 0
  // again.
  for (int a = 0; a < 2; ++a) {
    Vec3D c;
    for (int k = 0; k < 4; ++k) {
      c.x += T[a][k].x / 4;
      c.y += T[a][k].y / 4;
      c.z += T[a][k].z / 4;
    }
    for (int k = 0; k < 4; ++k)
      ExpectVec(coords[a * 4 + k], Vec3D(T[a][k].x - c.x, T[a][k].y - c.y, T[a][k].z - c.z), "bead", a * 4 + k);
  }
  EXPECT_EQ(r.snap.seed, ref.s);
}

// Mean over rings of (1/P) sum_k |x_k - c|^2 against beta (P^2 - 1)/(4 m P^2), within 4 sigma.
void ExpectFreeRingSpread(const std::vector<double>& samples, double beta, double m, int P) {
  double mean = 0.0, sq = 0.0;
  for (double s : samples) mean += s;
  mean /= samples.size();
  for (double s : samples) sq += (s - mean) * (s - mean);
  // Standard error of the mean, from the sample variance divided by the number of samples.
  const double err = std::sqrt(sq / (samples.size() - 1) / samples.size());
  const double exact = beta * (P * P - 1.0) / (4.0 * m * P * P);
  EXPECT_NEAR(mean, exact, 4 * err) << "exact " << exact << " err " << err;
  // Keeps the comparison above meaningful: a large scatter would widen its tolerance until nearly
  // any mean passed.
  EXPECT_LT(err, 0.02 * exact);
}

// Measured from the ring's own centroid, so shifting a whole ring does not change the result.
double Spread(const Ring& r, int atom) {
  const int P = r.snap.num_beads;
  Vec3D c;
  for (int k = 0; k < P; ++k) {
    c.x += r.beads.coords[atom * P + k].x / P;
    c.y += r.beads.coords[atom * P + k].y / P;
    c.z += r.beads.coords[atom * P + k].z / P;
  }
  double s = 0.0;
  for (int k = 0; k < P; ++k) {
    const Vec3D& x = r.beads.coords[atom * P + k];
    s += ((x.x - c.x) * (x.x - c.x) + (x.y - c.y) * (x.y - c.y) + (x.z - c.z) * (x.z - c.z)) / P;
  }
  return s;
}

TEST(FreeRing, BisectionRingsHaveTheFreeRingSpreadAndKeepTheirCentroids) {
  Ring r(1, 8, {1836.15}, 1052.58, 558085479);  // a proton at 300 K
  r.args.bisection_level = 3;
  // Filled from the start beads before c0 is taken, because the moves are expected to keep this
  // centroid.
  PI::PIModule::CalcCentroidGeneric(r.snap, r.beads.coords.data(), r.beads.centroid.data());
  const Vec3D c0 = r.beads.centroid[0];
  std::vector<double> samples;
  for (int t = 0; t < 20000; ++t) {
    PI().Bisection_trial_move(r.args, r.snap, r.beads, false);
    samples.push_back(Spread(r, 0));
  }
  ExpectVec(r.beads.centroid[0], c0, "centroid", 0);
  ExpectRingClosed(r);
  ExpectFreeRingSpread(samples, 1052.58, 1836.15, 8);
}

TEST(FreeRing, StagingMovesKeepTheFreeRingDistribution) {
  for (int action : {0, 3}) {
    Ring r(1, 9, {2.0}, 5.0, 12345);
    r.args.sampling = 1;
    r.args.action = action;
    // Three slices of three beads make up the nine beads of the ring.
    r.args.num_beads = 3;  // Chin slices
    r.args.num_bead_disp_per_step = 5;
    // Equal Chin springs need 1/(2 t0) = 1/(1/2 - t0), that is t0 = 1/6.
    r.snap.ca_t0 = 1.0 / 6.0;
    r.snap.ca_inv_t0 = 6.0;
    std::vector<double> samples;
    for (int t = 0; t < 40000; ++t) {
      int first, last;
      PI().Staging_trial_move(r.args, r.snap, r.beads, false, first, last);
      // A staging move redraws only five of nine beads, so the arbitrary start fades gradually:
      // the first 2000 moves are dropped and every second one is kept, leaving 19000 samples. No
      // accept step is needed, since each segment is drawn from its exact free-ring distribution.
      if (t >= 2000 && t % 2 == 0) samples.push_back(Spread(r, 0));
    }
    ExpectRingClosed(r);
    // With t0 = 1/6 every Chin spring weighs 3 X = m n_s kT (3/2) = m P kT / 2, the primitive spring.
    ExpectFreeRingSpread(samples, 5.0, 2.0, 9);
  }
}

TEST(MoveAtoms, TranslatesEveryRingWholeListedOrNot) {
  Ring r(2, 3, {1.0, 4.0}, 1.0, 31337);
  r.args.atom_disp = 0.5;
  r.args.all_atoms_quantised = false;
  r.snap.quantised_atoms = {1};
  const std::vector<Vec3D> x0 = r.beads.coords;
  RefStream ref(31337);
  const Vec3D g0 = ref.G(), g1 = ref.G();
  // One Gaussian vector per atom shifts all its beads alike, with variance atom_disp / m: 0.5 for
  // atom 0 and 0.125 for atom 1. Atom 0 moves although only atom 1 is listed.
  const double s0 = std::sqrt(0.5), s1 = std::sqrt(0.5 / 4.0);
  PI().Bisection_trial_move(r.args, r.snap, r.beads, true);
  for (int k = 0; k < 3; ++k) {
    ExpectVec(r.beads.coords[k], Vec3D(x0[k].x + s0 * g0.x, x0[k].y + s0 * g0.y, x0[k].z + s0 * g0.z), "atom 0", k);
    ExpectVec(r.beads.coords[3 + k],
              Vec3D(x0[3 + k].x + s1 * g1.x, x0[3 + k].y + s1 * g1.y, x0[3 + k].z + s1 * g1.z), "atom 1", k);
  }
  ExpectRingClosed(r);
  int first = -5, last = -5;
  PI().Staging_trial_move(r.args, r.snap, r.beads, true, first, last);
  EXPECT_EQ(first, -5);  // untouched by a whole-atom move
  EXPECT_EQ(last, -5);
}

TEST(MassPerturbation, ScalesRingsByInverseMassScale) {
  Ring r(2, 2, {1.0, 1.0}, 1.0, 1);
  // Atom 1 has its coordinates halved about the origin, not about its centroid; its first bead
  // goes from x = 0.2 to 0.1.
  r.snap.mass_scale = {1.0, 2.0};
  PI().MassPerturbation(r.snap, r.beads);
  for (int k = 0; k < 2; ++k) {
    ExpectVec(r.beads.coords_iso[k], r.beads.coords[k], "unscaled", k);
    const Vec3D& x = r.beads.coords[2 + k];
    ExpectVec(r.beads.coords_iso[2 + k], Vec3D(x.x / 2, x.y / 2, x.z / 2), "scaled", k);
  }
}

TEST(PifepBisection, UnlistedAtomsStayOnTheirClassicalPositions) {
  Ring r(2, 4, {1.0, 1.0}, 1.0, 2024);
  r.args.pifep = true;
  r.args.bisection_level = 2;
  r.args.all_atoms_quantised = false;
  r.snap.quantised_atoms = {1};
  r.snap.classical_coords = {Vec3D(1, 2, 3), Vec3D(-1, 0, 1)};
  r.beads.coords_iso = r.beads.coords;  // sized as the initialisation sizes it
  PI().Bisection_trial_move(r.args, r.snap, r.beads, false);
  for (int k = 0; k < 4; ++k) ExpectVec(r.beads.coords[k], Vec3D(1, 2, 3), "classical atom", k);
  // Recomputed from the beads, so the check does not rest on a stored centroid.
  std::vector<Vec3D> c(2);
  PI::PIModule::CalcCentroidGeneric(r.snap, r.beads.coords.data(), c.data());
  ExpectVec(c[1], Vec3D(-1, 0, 1), "centroid", 1);
  // The listed atom must have a spread-out ring, not beads collapsed onto its classical position.
  EXPECT_GT(Spread(r, 1), 0.0);
  ExpectRingClosed(r);
}

TEST(PifepStaging, RingPinnedToTheClassicalPositionAndAllBeadsReported) {
  Ring r(1, 6, {1.0}, 1.0, 99);
  r.args.pifep = true;
  r.args.num_bead_disp_per_step = 2;
  r.args.isotope_indices_given = true;
  r.snap.mass_scale = {std::sqrt(2.0)};
  r.snap.classical_coords = {Vec3D(0.5, 0.5, 0.5)};
  int first = -1, last = -1;
  PI().Staging_trial_move(r.args, r.snap, r.beads, false, first, last);
  // Only two beads are staged, but pinning the centroid shifts the whole ring, so the range covers
  // all six beads.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 6);
  std::vector<Vec3D> c(1), ci(1);
  PI::PIModule::CalcCentroidGeneric(r.snap, r.beads.coords.data(), c.data());
  PI::PIModule::CalcCentroidGeneric(r.snap, r.beads.coords_iso.data(), ci.data());
  ExpectVec(c[0], Vec3D(0.5, 0.5, 0.5), "centroid", 0);
  ExpectVec(ci[0], Vec3D(0.5, 0.5, 0.5), "substituted centroid", 0);
  // The substituted ring is the sampled one shrunk about the centroid by 1/sqrt(2).
  for (int k = 0; k < 6; ++k)
    EXPECT_NEAR(r.beads.coords_iso[k].x - 0.5, (r.beads.coords[k].x - 0.5) / std::sqrt(2.0), 1e-14);
  // One atom with six beads and a closing slot. The assertion ends the test before slot 6 is read
  // from a shorter array.
  ASSERT_EQ(r.beads.ring_coords_iso.size(), 7u);
  ExpectVec(r.beads.ring_coords_iso[6], r.beads.coords_iso[0], "closing slot", 0);
}

}  // namespace
}  // namespace vexalo
