// RATTLE: the X-H pairs and groups of a topology, and the position and velocity stages.
#include "md/Rattle.h"

#include <algorithm>
#include <cmath>

#include "charmm/CHARMMParameterFiles.h"
#include "charmm/MolecularMechanicsTopology.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

double Dot(const Vec3D& a, const Vec3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3D Sub(const Vec3D& a, const Vec3D& b) { return Vec3D(a.x - b.x, a.y - b.y, a.z - b.z); }

// Solves the k x k system m x = b in place of b (k <= 3) with the cofactor inverses.
void Solve(int k, double* m, double* b) {
  if (k == 1) {
    b[0] /= m[0];
    return;
  }
  // Either call overwrites m with its inverse, so the caller's matrix is lost.
  if (k == 2) Rattle::CalcInvMatrix2(m);
  else Rattle::CalcInvMatrix3(m);
  // The product is gathered in x because every row still needs the original b.
  double x[3] = {0, 0, 0};
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) x[i] += m[i * k + j] * b[j];
  for (int i = 0; i < k; ++i) b[i] = x[i];
}

}  // namespace

void Rattle::CalcInvMatrix2(double* m) {
  const double det = m[0] * m[3] - m[1] * m[2];
  // The entries are copied first since the assignments overwrite them. For {2, 1, 1, 1} the
  // determinant is 1 and the result {1, -1, -1, 2}. The determinant must not be zero.
  const double a = m[0], b = m[1], c = m[2], d = m[3];
  m[0] = d / det;
  m[1] = -b / det;
  m[2] = -c / det;
  m[3] = a / det;
}

void Rattle::CalcInvMatrix3(double* m) {
  // The cofactors already carry their signs, so the determinant is a plain sum along the first
  // row.
  const double c00 = m[4] * m[8] - m[5] * m[7], c01 = m[5] * m[6] - m[3] * m[8],
               c02 = m[3] * m[7] - m[4] * m[6];
  const double c10 = m[2] * m[7] - m[1] * m[8], c11 = m[0] * m[8] - m[2] * m[6],
               c12 = m[1] * m[6] - m[0] * m[7];
  const double c20 = m[1] * m[5] - m[2] * m[4], c21 = m[2] * m[3] - m[0] * m[5],
               c22 = m[0] * m[4] - m[1] * m[3];
  const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  // The cofactors are listed transposed, c10 before c01, as the inverse requires.
  const double inv[9] = {c00, c10, c20, c01, c11, c21, c02, c12, c22};
  for (int i = 0; i < 9; ++i) m[i] = inv[i] / det;
}

void Rattle::Initialize(const CHARMMParameterFiles& files, const MolecularMechanicsTopology& topology) {
  const std::vector<MolecularMechanicsTopology::Atom>& atoms = topology.GetAtoms();
  num_atoms = static_cast<int>(atoms.size());
  // Clearing the lists lets Initialize be called again for another topology.
  pairs.clear();
  pair_lengths.clear();
  std::vector<std::pair<std::pair<int, int>, double>> found;
  for (const MolecularMechanicsTopology::Pair& bond : topology.GetBonds()) {
    const int i = bond[0], j = bond[1];
    CHARMMParameterFiles::BondParam param;
    files.GetBondParam(atoms[j].type, atoms[i].type, param);
    mprintf("Bond: %d %d\n", j, i);
    const bool hi = !atoms[i].type.empty() && atoms[i].type[0] == 'H';
    const bool hj = !atoms[j].type.empty() && atoms[j].type[0] == 'H';
    // Skips bonds with no hydrogen as well as bonds between two hydrogens; only mixed pairs are
    // constrained, stored with the heavy atom first.
    if (hi == hj) continue;
    // The squared length can be compared with a squared distance, which spares the position stage
    // a square root.
    found.push_back({hi ? std::make_pair(j, i) : std::make_pair(i, j), param.b0 * param.b0});
  }
  // Sorting by heavy atom puts the hydrogens of one atom next to each other, which the grouping
  // loop relies on; stability keeps them in bond order.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first.first < b.first.first; });
  for (const auto& f : found) {
    pairs.push_back(f.first);
    pair_lengths.push_back(f.second);
    mprintf("Bond:ix %d %d\n", f.first.first, f.first.second);
  }
  num_pairs = static_cast<int>(pairs.size());
  xh1_groups.clear();
  xh2_groups.clear();
  xh3_groups.clear();
  // Takes the longest run first. For the pairs (0,1), (0,2), (4,5), the test for three fails at p
  // = 0, atoms 1 and 2 form a two-hydrogen group, and p = 2 leaves a single one for atom 4.
  for (int p = 0; p < num_pairs;) {
    const int x = pairs[p].first;
    const double inv_mass = 1.0 / atoms[x].mass;
    if (p + 2 < num_pairs && pairs[p + 1].first == x && pairs[p + 2].first == x) {
      xh3_groups.emplace_back(x, pairs[p].second, pairs[p + 1].second, pairs[p + 2].second,
                              pair_lengths[p], inv_mass);
      p += 3;
    } else if (p + 1 < num_pairs && pairs[p + 1].first == x) {
      xh2_groups.emplace_back(x, pairs[p].second, pairs[p + 1].second, -1, pair_lengths[p], inv_mass);
      p += 2;
    } else {
      xh1_groups.emplace_back(x, pairs[p].second, -1, -1, pair_lengths[p], inv_mass);
      p += 1;
    }
  }
  num_xh1 = static_cast<int>(xh1_groups.size());
  num_xh2 = static_cast<int>(xh2_groups.size());
  num_xh3 = static_cast<int>(xh3_groups.size());
}

// Finds one multiplier gamma per bond by Newton iteration so that all bonds of the group reach
// their length together. The corrections act along the old bond vectors and are weighted by
// inverse mass with opposite signs, so the group's total momentum is unchanged.
void Rattle::UpdateGroupR(const RatXH& g, int k, const Vec3D* old_coords, Vec3D* new_coords,
                          Vec3D* velocities, double dt) const {
  const int h[3] = {g.h1, g.h2, g.h3};
  const double wx = g.inv_mass, wh = re_mh;
  Vec3D r[3];
  for (int a = 0; a < k; ++a) r[a] = Sub(old_coords[g.heavy], old_coords[h[a]]);
  double gamma[3] = {0, 0, 0};
  Vec3D dx, dh[3];
  for (int iter = 1;; ++iter) {
    // dx and dh are rebuilt from the full gamma on each pass, not accumulated; new_coords stays at
    // the unconstrained positions until the loop ends.
    dx = Vec3D();
    for (int a = 0; a < k; ++a) {
      dx.x -= wx * 2.0 * gamma[a] * r[a].x;
      dx.y -= wx * 2.0 * gamma[a] * r[a].y;
      dx.z -= wx * 2.0 * gamma[a] * r[a].z;
      dh[a] = Vec3D(wh * 2.0 * gamma[a] * r[a].x, wh * 2.0 * gamma[a] * r[a].y, wh * 2.0 * gamma[a] * r[a].z);
    }
    const Vec3D X(new_coords[g.heavy].x + dx.x, new_coords[g.heavy].y + dx.y, new_coords[g.heavy].z + dx.z);
    Vec3D d[3];
    double s[3];
    bool converged = true;
    for (int a = 0; a < k; ++a) {
      const Vec3D H(new_coords[h[a]].x + dh[a].x, new_coords[h[a]].y + dh[a].y, new_coords[h[a]].z + dh[a].z);
      d[a] = Sub(X, H);
      // A bond of length 1 stretched to 1.1 along its old direction gives s = 0.21; the first
      // Newton step shortens it by 0.21 / 2.2, to about 1.0045.
      s[a] = Dot(d[a], d[a]) - g.length2;
      converged = converged && std::fabs(s[a]) < convgc;
    }
    // Testing before solving means a group that already fits gets zero corrections. With max_iter
    // = 10 there are at most nine solves.
    if (converged || iter >= max_iter) break;
    double J[9];
    // Derivative of s[a] with respect to gamma[b]. A bond's own multiplier moves both of its
    // atoms, hence wx + wh; another bond's multiplier acts only through the shared heavy atom,
    // hence wx alone.
    for (int a = 0; a < k; ++a)
      for (int b = 0; b < k; ++b)
        J[a * k + b] = a == b ? 2.0 * Dot(d[a], r[a]) * (-2.0 * (wx + wh))
                              : 2.0 * Dot(d[a], r[b]) * (-2.0 * wx);
    Solve(k, J, s);
    // Solve has replaced s by the Newton increment.
    for (int a = 0; a < k; ++a) gamma[a] -= s[a];
  }
  new_coords[g.heavy].x += dx.x;
  new_coords[g.heavy].y += dx.y;
  new_coords[g.heavy].z += dx.z;
  // The velocities receive the same displacement divided by dt, so they agree with the corrected
  // positions; dt must not be zero.
  velocities[g.heavy].x += dx.x / dt;
  velocities[g.heavy].y += dx.y / dt;
  velocities[g.heavy].z += dx.z / dt;
  for (int a = 0; a < k; ++a) {
    new_coords[h[a]].x += dh[a].x;
    new_coords[h[a]].y += dh[a].y;
    new_coords[h[a]].z += dh[a].z;
    velocities[h[a]].x += dh[a].x / dt;
    velocities[h[a]].y += dh[a].y / dt;
    velocities[h[a]].z += dh[a].z / dt;
  }
}

// Removes the relative velocity along each bond. The condition is linear in the multipliers, so a
// single solve is enough and no iteration is needed.
void Rattle::UpdateGroupV(const RatXH& g, int k, const Vec3D* coords, Vec3D* velocities) const {
  const int h[3] = {g.h1, g.h2, g.h3};
  const double wx = g.inv_mass, wh = re_mh;
  Vec3D r[3];
  double p[3];
  bool done = true;
  for (int a = 0; a < k; ++a) {
    r[a] = Sub(coords[g.heavy], coords[h[a]]);
    p[a] = Dot(r[a], Sub(velocities[g.heavy], velocities[h[a]]));
    done = done && std::fabs(p[a]) <= convgc;
  }
  // Leaves the velocities untouched when every bond already meets the tolerance.
  if (done) return;
  double M[9];
  for (int a = 0; a < k; ++a)
    for (int b = 0; b < k; ++b) M[a * k + b] = a == b ? (wx + wh) * Dot(r[a], r[a]) : wx * Dot(r[a], r[b]);
  Solve(k, M, p);
  // After Solve, p holds the multipliers. The heavy atom collects a share from every bond, each
  // hydrogen only from its own.
  for (int a = 0; a < k; ++a) {
    velocities[g.heavy].x -= wx * p[a] * r[a].x;
    velocities[g.heavy].y -= wx * p[a] * r[a].y;
    velocities[g.heavy].z -= wx * p[a] * r[a].z;
    velocities[h[a]].x += wh * p[a] * r[a].x;
    velocities[h[a]].y += wh * p[a] * r[a].y;
    velocities[h[a]].z += wh * p[a] * r[a].z;
  }
}

// These wrappers fix the number of hydrogens to match the group list; the loops stop at that
// count, so the -1 of an absent hydrogen is never used as an index.
void Rattle::UpdateXH1R(const RatXH& g, const Vec3D* o, Vec3D* n, Vec3D* v, double dt) const { UpdateGroupR(g, 1, o, n, v, dt); }
void Rattle::UpdateXH2R(const RatXH& g, const Vec3D* o, Vec3D* n, Vec3D* v, double dt) const { UpdateGroupR(g, 2, o, n, v, dt); }
void Rattle::UpdateXH3R(const RatXH& g, const Vec3D* o, Vec3D* n, Vec3D* v, double dt) const { UpdateGroupR(g, 3, o, n, v, dt); }
void Rattle::UpdateXH1V(const RatXH& g, const Vec3D* c, Vec3D* v) const { UpdateGroupV(g, 1, c, v); }
void Rattle::UpdateXH2V(const RatXH& g, const Vec3D* c, Vec3D* v) const { UpdateGroupV(g, 2, c, v); }
void Rattle::UpdateXH3V(const RatXH& g, const Vec3D* c, Vec3D* v) const { UpdateGroupV(g, 3, c, v); }

void Rattle::UpdateR(const Vec3D* old_coords, Vec3D* new_coords, Vec3D* velocities, double dt) const {
  for (const RatXH& g : xh1_groups) UpdateXH1R(g, old_coords, new_coords, velocities, dt);
  for (const RatXH& g : xh2_groups) UpdateXH2R(g, old_coords, new_coords, velocities, dt);
  for (const RatXH& g : xh3_groups) UpdateXH3R(g, old_coords, new_coords, velocities, dt);
}

// The bond directions come from `coords`, so these should be the positions already corrected by
// UpdateR.
void Rattle::UpdateV(const Vec3D* coords, Vec3D* velocities) const {
  for (const RatXH& g : xh1_groups) UpdateXH1V(g, coords, velocities);
  for (const RatXH& g : xh2_groups) UpdateXH2V(g, coords, velocities);
  for (const RatXH& g : xh3_groups) UpdateXH3V(g, coords, velocities);
}

}  // namespace vexalo
