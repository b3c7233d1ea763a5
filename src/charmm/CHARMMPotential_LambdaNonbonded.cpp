// The CHARMM force field, alchemical evaluation: the two drivers (energy and gradient of the
// current lambda vector; block-coupled energy alone for another lambda vector), the soft-core
// Coulomb and Lennard-Jones pair terms with their block rules, and the reciprocal-space part of
// particle-mesh Ewald interpolated in the charges or in the energies of the two end states.
#include <omp.h>

#include <cmath>

#include "charmm/CHARMMPotential.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

// Evaluates the nonbonded energy, and optionally the gradient, with each atom assigned to block 1,
// block 2 or the environment. SetFepSettings stores the settings and marks the blocks; a driver
// then zeroes the components and runs the 1-4 and excluded pairs, the remaining pairs and, under
// Ewald, the mesh sum. Each pair gets weights and softening from BlockFactors, passes through a
// plain or soft-core kernel, and lands in per-thread sums that Publish adds to the members.
// Gradients of pairs collect in per-thread buffers, reduced at the end, while the mesh part writes
// to the caller's array. GetBlockCoupledEnergy finally reads the components, so it must come last.
enum class Kernel { Cutoff, EwaldShort, EwaldAllRange };

// Private sums of one thread: totals, and the components per block (0 block 1, 1 block 2,
// 2 environment) and per mixture with the environment (0 block 1, 1 block 2).
struct Sums {
  double coulomb = 0.0, lj = 0.0;
  double block_c[3] = {0.0, 0.0, 0.0}, block_lj[3] = {0.0, 0.0, 0.0};
  double cross_c[2] = {0.0, 0.0}, cross_lj[2] = {0.0, 0.0};

  // Books one weighted pair in the totals and in exactly one component. Pairs of block 1 with
  // block 2 must not arrive here, since there is no slot for them; BlockFactors rejects them
  // beforehand.
  void Add(int bi, int bj, double ec, double el) {
    coulomb += ec;
    lj += el;
    if (bi == bj) {
      block_c[bi] += ec;
      block_lj[bi] += el;
    } else {
      // One of the two atoms is in the environment here, so the other one names the slot: blocks
      // (2, 1) and (1, 2) both give b = 1.
      const int b = bi == 2 ? bj : bi;
      cross_c[b] += ec;
      cross_lj[b] += el;
    }
  }
};

// Adds a thread's sums to the shared members, one thread at a time. It accumulates rather than
// assigns, so several passes can contribute to one evaluation, provided the members were zeroed
// before the first.
void Publish(CHARMMPotential& ff, const Sums& s) {
#pragma omp critical(charmm_nonbonded_sum)
  {
    ff.coulomb_energy += s.coulomb;
    ff.lj_energy += s.lj;
    for (int k = 0; k < 3; ++k) {
      ff.block_coulomb_energy[k] += s.block_c[k];
      ff.block_lj_energy[k] += s.block_lj[k];
    }
    for (int k = 0; k < 2; ++k) {
      ff.cross_coulomb_energy[k] += s.cross_c[k];
      ff.cross_lj_energy[k] += s.cross_lj[k];
    }
  }
}

// Equal and opposite contributions keep the total gradient of a pair at zero. Both atoms are
// written, which is why each thread needs a buffer of its own: two threads may handle pairs
// sharing an atom.
inline void AddPair(std::vector<Vec3D>& g, int i, int j, double f, const Vec3D& d) {
  g[i].x += f * d.x;
  g[i].y += f * d.y;
  g[i].z += f * d.z;
  g[j].x -= f * d.x;
  g[j].y -= f * d.y;
  g[j].z -= f * d.z;
}

// Callers fill this by position as {C1, C2, LJ1, LJ2}, the order of entries 1 to 4 of the lambda
// vector. All four are doubles, so a changed member order would still compile and silently swap
// values.
struct Lambdas {
  double C1, C2, LJ1, LJ2;
};

// Here g is the combined Coulomb and Lennard-Jones gradient factor, (dE/dr)/r, so multiplying it
// by the difference vector gives the gradient without another square root.
void PlainKernel(const CHARMMPotential& ff, Kernel k, double C, double A, double B, double r2,
                 double& ec, double& el, double& g) {
  switch (k) {
    case Kernel::Cutoff:
      ff.CalcCutoffNonbondedEnergyGradWithCAB(C, A, B, r2, ec, el, g);
      break;
    case Kernel::EwaldShort:
      ff.CalcEwaldShortNonbondedEnergyGradWithCAB(C, A, B, r2, ec, el, g);
      break;
    case Kernel::EwaldAllRange:
      ff.CalcEwaldAllRangeNonbondedEnergyGradWithCAB(C, A, B, r2, ec, el, g);
      break;
  }
}

// Soft-core terms: Coulomb at r2 + beta t_C, Lennard-Jones at r2 + alpha t_LJ, each through the
// plain kernel, so that every cutoff, shift and switch acts at the soft-core distance.
void SoftKernel(const CHARMMPotential& ff, Kernel k, double C, double A, double B, double r2,
                double& ec, double& el, double& gc, double& gl, double t_LJ, double t_C) {
  double unused_l = 0.0, unused_c = 0.0;
  // The plain kernel returns one joint gradient factor. Zeroing A and B here, and C in the next
  // call, separates the two parts, which need different distances and later different weights.
  PlainKernel(ff, k, C, 0.0, 0.0, r2 + ff.soft_beta * t_C, ec, unused_l, gc);
  PlainKernel(ff, k, 0.0, A, B, r2 + ff.soft_alpha * t_LJ, unused_c, el, gl);
}

// One pair under the block rules; false when the pair is left out. `g` is the pair's
// gradient factor, to be applied to the true difference vector.
inline bool PairTerm(const CHARMMPotential& ff, Kernel k, const Lambdas& L, double C, double A,
                     double B, double r2, int bi, int bj, double& ec, double& el, double& g) {
  double fC = 1.0, fLJ = 1.0, tC = 0.0, tLJ = 0.0;
  if (!ff.BlockFactors(bi, bj, L.C1, L.C2, L.LJ1, L.LJ2, fC, fLJ, tC, tLJ)) return false;
  // With no softening and one common weight, both terms share the true distance, so a single
  // kernel call suffices. This covers environment pairs and blocks at full strength. With C1 =
  // 0.25 and LJ1 = 0, a block-1 pair has fC = 0.75 and fLJ = 1 and takes the soft-core path
  // instead.
  if (tC == 0.0 && tLJ == 0.0 && fC == fLJ) {
    PlainKernel(ff, k, C, A, B, r2, ec, el, g);
    ec *= fC;
    el *= fC;
    g *= fC;
    return true;
  }
  double gc = 0.0, gl = 0.0;
  SoftKernel(ff, k, C, A, B, r2, ec, el, gc, gl, tLJ, tC);
  ec *= fC;
  el *= fLJ;
  // The softened r2 differs from the true one by an amount independent of the coordinates, so
  // dE/d(r2) is the same for both. The factor found at the soft-core distance therefore applies to
  // the true difference vector without correction.
  g = fC * gc + fLJ * gl;
  return true;
}

// The 1-4 pairs (cutoff or all-range kernel) and, under Ewald, the excluded pairs, whose
// reciprocal-space part erf(beta r)/r is taken off at the Coulomb soft-core distance with the
// pair's Coulomb factor. In the cutoff scheme the pair loops skip excluded pairs, so nothing is
// left to subtract for them.
template <bool Grad>
double OneFourAndExcluded(CHARMMPotential& ff, const Vec3D* x, const Lambdas& L, bool ewald) {
  const int n14 = static_cast<int>(ff.pairs14.size());
  const int nex = ewald ? static_cast<int>(ff.excluded_pairs.size()) : 0;
  const Kernel kernel = ewald ? Kernel::EwaldAllRange : Kernel::Cutoff;
  // This total is only the return value. The drivers ignore it and read coulomb_energy and
  // lj_energy, which Publish has updated.
  double total = 0.0;
#pragma omp parallel num_threads(ff.num_grad_buffers) reduction(+ : total)
  {
    // The team size is tied to the number of buffers, so the thread number is a valid index. The
    // reference is taken even without gradients, so the buffers must exist for energy-only runs
    // too.
    std::vector<Vec3D>& g = ff.grad_buffers[omp_get_thread_num()];
    Sums s;
#pragma omp for schedule(static)
    for (int k = 0; k < n14; ++k) {
      const int i = ff.pairs14[k][0], j = ff.pairs14[k][1];
      Vec3D d(x[i].x - x[j].x, x[i].y - x[j].y, x[i].z - x[j].z);
      if (ewald || ff.use_pbc) ff.CalcMinimumImage(d);
      const double r2 = d.x * d.x + d.y * d.y + d.z * d.z;
      // The test uses the true distance, so which pairs are considered does not depend on lambda.
      // A softened distance beyond the cutoff is left to the kernel.
      if ((ewald || ff.use_cutoff) && r2 > ff.rcutoff2) continue;
      // In energy-only evaluations for another lambda vector, environment pairs are dropped: their
      // terms do not depend on lambda and are not part of the block-coupled energy.
      if (ff.fep_block_pairs_only && ff.atom_blocks[i] == 2 && ff.atom_blocks[j] == 2) continue;
      double ec = 0.0, el = 0.0, f = 0.0;
      if (!PairTerm(ff, kernel, L, ff.pair14_charge_products[k], ff.pair14_lj_ab[k].A,
                    ff.pair14_lj_ab[k].B, r2, ff.atom_blocks[i], ff.atom_blocks[j], ec, el, f))
        continue;
      s.Add(ff.atom_blocks[i], ff.atom_blocks[j], ec, el);
      if (Grad) AddPair(g, i, j, f, d);
    }
#pragma omp for schedule(static)
    for (int k = 0; k < nex; ++k) {
      const int i = ff.excluded_pairs[k][0], j = ff.excluded_pairs[k][1];
      Vec3D d(x[i].x - x[j].x, x[i].y - x[j].y, x[i].z - x[j].z);
      ff.CalcMinimumImage(d);
      const double r2 = d.x * d.x + d.y * d.y + d.z * d.z;
      if (r2 > ff.rcutoff2) continue;
      const int bi = ff.atom_blocks[i], bj = ff.atom_blocks[j];
      if (ff.fep_block_pairs_only && bi == 2 && bj == 2) continue;
      double fC = 1.0, fLJ = 1.0, tC = 0.0, tLJ = 0.0;
      if (!ff.BlockFactors(bi, bj, L.C1, L.C2, L.LJ1, L.LJ2, fC, fLJ, tC, tLJ)) continue;
      // The unscaled charge product is weighted once here, so the energy and gradient below both
      // carry fC and need no further factor.
      const double C = fC * ff.atom_nonbonded_params[i].scaled_charge *
                       ff.atom_nonbonded_params[j].scaled_charge;
      const double rc2 = r2 + ff.soft_beta * tC;
      const double r = std::sqrt(rc2), br = ff.ewald_beta * r;
      const double e = std::erf(br) / r;
      s.Add(bi, bj, -C * e, 0.0);
      // This is (dE/dr)/r for E = -C erf(beta r)/r: the derivative of erf gives the exponential
      // term and that of 1/r gives -e. Dividing by the softened rc2 keeps it consistent with the
      // energy above.
      if (Grad) AddPair(g, i, j, -C * (ff.ewald_beta_2_sqrt_pi * std::exp(-br * br) - e) / rc2, d);
    }
    total += s.coulomb + s.lj;
    Publish(ff, s);
  }
  return total;
}

// Every pair j < i that is not excluded: from the pair list within the cutoff (`listed`), or
// all of them without minimum image or distance test.
template <bool Grad>
double AllPairs(CHARMMPotential& ff, const Vec3D* x, const Lambdas& L, Kernel kernel,
                bool listed) {
  // The list is refreshed for the current coordinates before the threads start, since all of them
  // read it. It may hold pairs beyond the cutoff; the loop tests the distance again.
  if (listed)
    ff.point_cloud.UpdatePairLists(ff.num_atoms, x, ff.rcutoff, 2.5, ff.use_pbc, ff.box,
                                   ff.pair_list);
  const bool image = kernel == Kernel::EwaldShort || ff.use_pbc;
  double total = 0.0;
#pragma omp parallel num_threads(ff.num_grad_buffers) reduction(+ : total)
  {
    std::vector<Vec3D>& g = ff.grad_buffers[omp_get_thread_num()];
    Sums s;
#pragma omp for schedule(dynamic, 1)
    // Rows differ in length, and without a list they grow with i, so they are handed out one at a
    // time to balance the threads.
    for (int i = 1; i < ff.num_atoms; ++i) {
      const double qi = ff.atom_nonbonded_params[i].scaled_charge;
      const int ti = ff.atom_type_indices[i] * ff.num_atom_types;
      const int bi = ff.atom_blocks[i];
      const std::vector<int>& skip = ff.excluded_below[i];
      // A cursor into the exclusions of atom i that only moves forward, so both those exclusions
      // and the partners offered must ascend. With exclusions 3 and 7 and partners 1, 5, 7, it
      // stays at 3, moves on to 7, then matches and drops partner 7.
      size_t next = 0;
      const bool env_only = ff.fep_block_pairs_only && bi == 2;
      auto pair = [&](int j) {
        // Leaving before the cursor moves does no harm: the loop below catches up over all smaller
        // exclusions at the next partner that is examined.
        if (env_only && ff.atom_blocks[j] == 2) return;
        while (next < skip.size() && skip[next] < j) ++next;
        if (next < skip.size() && skip[next] == j) return;
        Vec3D d(x[i].x - x[j].x, x[i].y - x[j].y, x[i].z - x[j].z);
        if (listed && image) ff.CalcMinimumImage(d);
        const double r2 = d.x * d.x + d.y * d.y + d.z * d.z;
        if (listed && r2 > ff.rcutoff2) return;
        const auto& ab = ff.type_lj_ab_table[ti + ff.atom_type_indices[j]];
        double ec = 0.0, el = 0.0, f = 0.0;
        if (!PairTerm(ff, kernel, L, qi * ff.atom_nonbonded_params[j].scaled_charge, ab.A, ab.B,
                      r2, bi, ff.atom_blocks[j], ec, el, f))
          return;
        s.Add(bi, ff.atom_blocks[j], ec, el);
        if (Grad) AddPair(g, i, j, f, d);
      };
      if (listed) {
        for (int j : ff.pair_list[i]) {
          // Only partners below i count, so that each pair is taken once. Stopping at the first
          // larger one, instead of skipping it, relies on ascending list entries.
          if (j >= i) break;
          pair(j);
        }
      } else {
        for (int j = 0; j < i; ++j) pair(j);
      }
    }
    total += s.coulomb + s.lj;
    Publish(ff, s);
  }
  return total;
}

std::vector<double> FullCharges(const CHARMMPotential& ff) {
  std::vector<double> q(ff.num_atoms);
  for (int i = 0; i < ff.num_atoms; ++i) q[i] = ff.atom_nonbonded_params[i].scaled_charge;
  return q;
}

// Has to run before the pair passes of every evaluation, because Publish and the mesh term add to
// these members; otherwise the energies of the previous lambda vector would carry over.
void ZeroNonbondedComponents(CHARMMPotential& ff) {
  ff.coulomb_energy = ff.lj_energy = ff.pme_lambda_energy = 0.0;
  for (int k = 0; k < 3; ++k) ff.block_coulomb_energy[k] = ff.block_lj_energy[k] = 0.0;
  for (int k = 0; k < 2; ++k) ff.cross_coulomb_energy[k] = ff.cross_lj_energy[k] = 0.0;
}

}  // namespace

// Gives the weights f and the softening t of a pair; false means the pair does not interact. Block
// 1 fades as its lambdas go from 0 to 1 and block 2 grows. At lambda_C1 = 0.3 a block-1 pair gets
// f_C = 0.7 and t_C = 0.3; at lambda_C2 = 0.3 a block-2 pair gets f_C = 0.3 and t_C = 0.7. A pair
// at full strength thus has no softening.
bool CHARMMPotential::BlockFactors(int bi, int bj, double lambda_C1, double lambda_C2,
                                   double lambda_LJ1, double lambda_LJ2, double& f_C,
                                   double& f_LJ, double& t_C, double& t_LJ) const {
  f_C = f_LJ = 1.0;
  t_C = t_LJ = 0.0;
  if (bi == 2 && bj == 2) return true;
  // Must precede the weighting below: with this setting, pairs inside one block keep full strength
  // and only their coupling to the environment is scaled.
  if (bi == bj && fep_nointradecouple) return true;
  if ((bi == 0 && bj == 1) || (bi == 1 && bj == 0)) return false;
  if (bi == 0 || bj == 0) {  // inside block 1, or block 1 with the environment
    f_C = 1.0 - lambda_C1;
    f_LJ = 1.0 - lambda_LJ1;
    t_C = lambda_C1;
    t_LJ = lambda_LJ1;
  } else {  // inside block 2, or block 2 with the environment
    f_C = lambda_C2;
    f_LJ = lambda_LJ2;
    t_C = 1.0 - lambda_C2;
    t_LJ = 1.0 - lambda_LJ2;
  }
  return true;
}

// The results are softened but not weighted; f_C and f_LJ remain for the caller to apply. Note the
// argument order: t_LJ comes before t_C, the reverse of BlockFactors.
void CHARMMPotential::CalcCutoffNonbondedEnergyGradWithCAB_Lambda(double C, double A, double B,
                                                                  double r2, double& ecoul,
                                                                  double& elj, double& gcoul,
                                                                  double& glj, double t_LJ,
                                                                  double t_C) const {
  SoftKernel(*this, Kernel::Cutoff, C, A, B, r2, ecoul, elj, gcoul, glj, t_LJ, t_C);
}

void CHARMMPotential::CalcEwaldShortNonbondedEnergyGradWithCAB_Lambda(
    double C, double A, double B, double r2, double& ecoul, double& elj, double& gcoul,
    double& glj, double t_LJ, double t_C) const {
  SoftKernel(*this, Kernel::EwaldShort, C, A, B, r2, ecoul, elj, gcoul, glj, t_LJ, t_C);
}

void CHARMMPotential::CalcEwaldAllRangeNonbondedEnergyGradWithCAB_Lambda(
    double C, double A, double B, double r2, double& ecoul, double& elj, double& gcoul,
    double& glj, double t_LJ, double t_C) const {
  SoftKernel(*this, Kernel::EwaldAllRange, C, A, B, r2, ecoul, elj, gcoul, glj, t_LJ, t_C);
}

// The gradient argument is unused, here and in the other pair functions below: gradients go to the
// thread buffers. A caller must reset those beforehand and reduce them afterwards, and zero the
// energy components first, as CalcNonbondedEnergyGrad_Lambda does.
double CHARMMPotential::CalcCutoffNonbondedEnergyGradFor14AndBondedPairs_Lambda(
    const Vec3D* x, Vec3D*, double C1, double C2, double LJ1, double LJ2) {
  return OneFourAndExcluded<true>(*this, x, {C1, C2, LJ1, LJ2}, false);
}
double CHARMMPotential::CalcCutoffNonbondedEnergyFor14AndBondedPairs_Lambda(
    const Vec3D* x, double C1, double C2, double LJ1, double LJ2) {
  return OneFourAndExcluded<false>(*this, x, {C1, C2, LJ1, LJ2}, false);
}
double CHARMMPotential::CalcCutoffNonbondedEnergyGradForAllPairsWithCutoff_Lambda(
    const Vec3D* x, Vec3D*, double C1, double C2, double LJ1, double LJ2) {
  return AllPairs<true>(*this, x, {C1, C2, LJ1, LJ2}, Kernel::Cutoff, true);
}
double CHARMMPotential::CalcCutoffNonbondedEnergyForAllPairsWithCutoff_Lambda(
    const Vec3D* x, double C1, double C2, double LJ1, double LJ2) {
  return AllPairs<false>(*this, x, {C1, C2, LJ1, LJ2}, Kernel::Cutoff, true);
}
double CHARMMPotential::CalcCutoffNonbondedEnergyGradForAllPairsWithoutCutoff_Lambda(
    const Vec3D* x, Vec3D*, double C1, double C2, double LJ1, double LJ2) {
  return AllPairs<true>(*this, x, {C1, C2, LJ1, LJ2}, Kernel::Cutoff, false);
}
double CHARMMPotential::CalcCutoffNonbondedEnergyForAllPairsWithoutCutoff_Lambda(
    const Vec3D* x, double C1, double C2, double LJ1, double LJ2) {
  return AllPairs<false>(*this, x, {C1, C2, LJ1, LJ2}, Kernel::Cutoff, false);
}
double CHARMMPotential::CalcEwaldNonbondedEnergyGradFor14AndBondedPairs_Lambda(
    const Vec3D* x, Vec3D*, double C1, double C2, double LJ1, double LJ2) {
  return OneFourAndExcluded<true>(*this, x, {C1, C2, LJ1, LJ2}, true);
}
double CHARMMPotential::CalcEwaldNonbondedEnergyFor14AndBondedPairs_Lambda(
    const Vec3D* x, double C1, double C2, double LJ1, double LJ2) {
  return OneFourAndExcluded<false>(*this, x, {C1, C2, LJ1, LJ2}, true);
}
double CHARMMPotential::CalcEwaldShortNonbondedEnergyGradForAllPairs_Lambda(
    const Vec3D* x, Vec3D*, double C1, double C2, double LJ1, double LJ2) {
  return AllPairs<true>(*this, x, {C1, C2, LJ1, LJ2}, Kernel::EwaldShort, true);
}
double CHARMMPotential::CalcEwaldShortNonbondedEnergyForAllPairs_Lambda(
    const Vec3D* x, double C1, double C2, double LJ1, double LJ2) {
  return AllPairs<false>(*this, x, {C1, C2, LJ1, LJ2}, Kernel::EwaldShort, true);
}

// The mesh sum sees every pair of scaled charges: block-1/block-2 products keep the factor
// sqrt((1 - lambda_C1) lambda_C2) here although the real-space terms leave those pairs out.
double CHARMMPotential::CalcPME_ParamInterpolation(const Vec3D* x, Vec3D* grad, double C1,
                                                   double C2) {
  std::vector<double> q(num_atoms);
  // Charges enter the energy as products, so scaling by the root gives a product within one block
  // the weight itself: C1 = 0.75 halves the block-1 charges and leaves 0.25 of their products. C1
  // must not exceed 1, nor C2 be negative.
  const double s1 = std::sqrt(1.0 - C1), s2 = std::sqrt(C2);
  for (int i = 0; i < num_atoms; ++i) {
    q[i] = atom_nonbonded_params[i].scaled_charge;
    if (atom_blocks[i] == 0) q[i] *= s1;
    if (atom_blocks[i] == 1) q[i] *= s2;
  }
  pme.Update(q);
  const double E = pme.CalcEwaldLongEnergyGrad(x, grad);
  // The solver keeps the full charges between alchemical evaluations, so that a plain
  // evaluation of the same force field is not affected by the last lambda vector.
  pme.Update(FullCharges(*this));
  pme_lambda_energy = E;
  return E;
}

// The reciprocal energy (with the self and background terms) is a quadratic form of the charges:
// E(state A) - E(environment) holds the block-1 terms, E(state B) - E(environment) the block-2
// terms. Each block's terms take its own weight and the environment's keep full strength:
// E = (1 - C1) E_A + C2 E_B + (C1 - C2) E_env, whose weights sum to one for any pair of lambdas.
// The environment alone is needed only when the two Coulomb lambdas differ.
double CHARMMPotential::CalcPME_EnergyInterpolation(const Vec3D* x, Vec3D* grad, double C1,
                                                    double C2) {
  // Three charge sets over the same atoms: qa silences block 2, qb silences block 1, and qe keeps
  // the environment alone. Blocks 1 and 2 are never charged together, so no mesh term couples
  // them.
  std::vector<double> qa(num_atoms), qb(num_atoms), qe(num_atoms);
  for (int i = 0; i < num_atoms; ++i) {
    const double q = atom_nonbonded_params[i].scaled_charge;
    qa[i] = atom_blocks[i] == 1 ? 0.0 : q;
    qb[i] = atom_blocks[i] == 0 ? 0.0 : q;
    qe[i] = atom_blocks[i] == 2 ? q : 0.0;
  }
  // With C1 = 0.3 and C2 = 0.6 the weights are 0.7, 0.6 and -0.3. Block-1 terms occur only in E_A
  // and get 0.7, block-2 terms get 0.6, and environment terms occur in all three and get 1.0.
  const double wa = 1.0 - C1, wb = C2, we = C1 - C2;
  // Each state's gradient needs its own array because the weights are applied only after the
  // solves.
  std::vector<Vec3D> ga(num_atoms), gb(num_atoms), ge(num_atoms);
  // The solver works with the charges of its latest update, so each update has to stay directly
  // ahead of its own solve.
  pme.Update(qa);
  const double EA = pme.CalcEwaldLongEnergyGrad(x, ga.data());
  pme.Update(qb);
  const double EB = pme.CalcEwaldLongEnergyGrad(x, gb.data());
  double EE = 0.0;
  if (we != 0.0) {
    pme.Update(qe);
    EE = pme.CalcEwaldLongEnergyGrad(x, ge.data());
  }
  pme.Update(FullCharges(*this));
#pragma omp parallel for schedule(static)
  // Each iteration writes only its own atom, so no thread buffers are needed. The sum is added
  // because grad may already hold the bonded terms.
  for (int i = 0; i < num_atoms; ++i) {
    grad[i].x += wa * ga[i].x + wb * gb[i].x + we * ge[i].x;
    grad[i].y += wa * ga[i].y + wb * gb[i].y + we * ge[i].y;
    grad[i].z += wa * ga[i].z + wb * gb[i].z + we * ge[i].z;
  }
  pme_lambda_energy = wa * EA + wb * EB + we * EE;
  return pme_lambda_energy;
}

double CHARMMPotential::CalcNonbondedEnergyGrad_Lambda(const Vec3D* x, Vec3D* grad, double C1,
                                                       double C2, double LJ1, double LJ2) {
  // Buffers and components are cleared before any pair pass, since all passes accumulate. For a
  // value of electrostatics other than 0 or 1, no terms are formed and the energy is zero.
  ResetGradBuffer();
  ZeroNonbondedComponents(*this);
  if (electrostatics == 0) {
    CalcCutoffNonbondedEnergyGradFor14AndBondedPairs_Lambda(x, grad, C1, C2, LJ1, LJ2);
    if (use_cutoff)
      CalcCutoffNonbondedEnergyGradForAllPairsWithCutoff_Lambda(x, grad, C1, C2, LJ1, LJ2);
    else
      CalcCutoffNonbondedEnergyGradForAllPairsWithoutCutoff_Lambda(x, grad, C1, C2, LJ1, LJ2);
  } else if (electrostatics == 1) {
    CalcEwaldNonbondedEnergyGradFor14AndBondedPairs_Lambda(x, grad, C1, C2, LJ1, LJ2);
    CalcEwaldShortNonbondedEnergyGradForAllPairs_Lambda(x, grad, C1, C2, LJ1, LJ2);
    // The pair passes have published only their own terms, so the mesh energy is added to the
    // Coulomb total here. It is not split by block and is kept separately in pme_lambda_energy.
    // Any scheme other than "ei" selects charge interpolation.
    coulomb_energy += fep_pme_scheme == "ei" ? CalcPME_EnergyInterpolation(x, grad, C1, C2)
                                             : CalcPME_ParamInterpolation(x, grad, C1, C2);
  }
  // Brings the pair gradients from the thread buffers into grad, so it must follow the last pair
  // pass. The mesh gradient is already there.
  ReduceGradBuffer(grad);
  return coulomb_energy + lj_energy;
}

// The buffers are neither reset nor reduced, because the passes instantiated without gradients
// never write to them.
double CHARMMPotential::CalcNonbondedEnergy_Lambda(const Vec3D* x, double C1, double C2,
                                                   double LJ1, double LJ2) {
  ZeroNonbondedComponents(*this);
  if (electrostatics == 0) {
    CalcCutoffNonbondedEnergyFor14AndBondedPairs_Lambda(x, C1, C2, LJ1, LJ2);
    if (use_cutoff)
      CalcCutoffNonbondedEnergyForAllPairsWithCutoff_Lambda(x, C1, C2, LJ1, LJ2);
    else
      CalcCutoffNonbondedEnergyForAllPairsWithoutCutoff_Lambda(x, C1, C2, LJ1, LJ2);
  } else if (electrostatics == 1) {
    CalcEwaldNonbondedEnergyFor14AndBondedPairs_Lambda(x, C1, C2, LJ1, LJ2);
    CalcEwaldShortNonbondedEnergyForAllPairs_Lambda(x, C1, C2, LJ1, LJ2);
    // The mesh routines form a gradient in any case; it goes to a temporary array and is
    // discarded, so the caller's gradient stays untouched.
    std::vector<Vec3D> scratch(num_atoms);
    coulomb_energy += fep_pme_scheme == "ei"
                          ? CalcPME_EnergyInterpolation(x, scratch.data(), C1, C2)
                          : CalcPME_ParamInterpolation(x, scratch.data(), C1, C2);
  }
  return coulomb_energy + lj_energy;
}

// Everything set here persists in the object until the next call, so the drivers call it first,
// before any term reads the blocks, soft-core constants or scheme.
void CHARMMPotential::SetFepSettings(const std::vector<double>& lambdas,
                                     const FepDualtop& settings) {
  if (lambdas.size() != 5)
    RunStatus::ErrorTerminate(
        "The lambda vector of an alchemical evaluation should hold 5 values, not %d. (in %s at "
        "line %d, %s)",
        static_cast<int>(lambdas.size()), VEXALO_WHERE);
  fep_dualtop = settings;
  fep_lambdas = lambdas;
  soft_alpha = settings.alpha_soft;
  soft_beta = settings.beta_soft;
  // Single topology implies annihilation, so the bonded components then count in the block-coupled
  // energy even if annihilation itself was not requested.
  fep_annihilation = settings.annihilation || settings.singletopology;
  fep_nointradecouple = settings.nointradecouple;
  fep_pme_scheme = settings.fep_scheme;
  // An atom named in both lists counts as block 1: block 2 is marked first.
  atom_blocks.assign(num_atoms, 2);
  // Atom numbers in the lists start at 1 while the array starts at 0. With 10 atoms, entries 1 to
  // 10 map to 0 to 9, and entries such as 0 or 11 are ignored without a message.
  for (int n : settings.block2)
    if (n >= 1 && n <= num_atoms) atom_blocks[n - 1] = 1;
  for (int n : settings.block1)
    if (n >= 1 && n <= num_atoms) atom_blocks[n - 1] = 0;
}

// Sums the components of the latest evaluation without computing anything, so the terms must be up
// to date. Index 2, the environment with itself, is left out of the pair terms because it does not
// depend on lambda.
double CHARMMPotential::GetBlockCoupledEnergy() const {
  // The mesh energy enters whole, environment included. Both interpolation schemes keep the
  // environment's own part at full strength, so it cancels in differences between lambda vectors
  // at the same coordinates.
  double e = pme_lambda_energy;
  for (int b = 0; b < 2; ++b)
    e += block_coulomb_energy[b] + block_lj_energy[b] + cross_coulomb_energy[b] + cross_lj_energy[b];
  if (fep_annihilation)
    for (int b = 0; b < 2; ++b)
      e += block_bond_energy[b] + block_angle_energy[b] + block_dihedral_energy[b] +
           block_improper_energy[b] + cross_bond_energy[b] + cross_angle_energy[b] +
           cross_dihedral_energy[b] + cross_improper_energy[b];
  return e;
}

double CHARMMPotential::CalcEnergyGrad_Lambda(const Vec3D* x, Vec3D* grad,
                                              std::vector<double> lambdas,
                                              const FepDualtop& settings, double& block_energy) {
  SetFepSettings(lambdas, settings);
  // The terms below add to grad, so it is cleared once here and not between them.
  for (int i = 0; i < num_atoms; ++i) grad[i] = Vec3D();
  double E = CalcBondEnergyGrad_Lambda(x, grad);
  E += CalcAngleEnergyGrad_Lambda(x, grad);
  E += CalcDihedralEnergyGrad_Lambda(x, grad);
  E += CalcImproperEnergyGrad_Lambda(x, grad);
  // Entry 0 of the vector is not passed on; entries 1 and 2 are the Coulomb lambdas and 3 and 4
  // the Lennard-Jones ones, each for block 1 and then block 2.
  E += CalcNonbondedEnergyGrad_Lambda(x, grad, lambdas[1], lambdas[2], lambdas[3], lambdas[4]);
  block_energy = GetBlockCoupledEnergy();
  return E;
}

// Returns a value comparable with block_energy of CalcEnergyGrad_Lambda, not the total energy.
// Afterwards the stored settings are those of this lambda vector, and coulomb_energy and lj_energy
// lack the real-space environment pairs.
double CHARMMPotential::CalcEnergy_Lambda(const Vec3D* x, std::vector<double> lambdas,
                                          const FepDualtop& settings) {
  SetFepSettings(lambdas, settings);
  // Raised only around the nonbonded call; if it stayed set, later gradient evaluations would lose
  // their environment pairs. The returned energy is ignored since the components hold what is
  // needed.
  fep_block_pairs_only = true;
  CalcNonbondedEnergy_Lambda(x, lambdas[1], lambdas[2], lambdas[3], lambdas[4]);
  fep_block_pairs_only = false;
  // Tested on the same flag as in GetBlockCoupledEnergy, so bonded components are refreshed
  // exactly when they are summed. Their gradients go to the temporary array and are dropped.
  if (fep_annihilation) {
    std::vector<Vec3D> scratch(num_atoms);
    CalcBondEnergyGrad_Lambda(x, scratch.data());
    CalcAngleEnergyGrad_Lambda(x, scratch.data());
    CalcDihedralEnergyGrad_Lambda(x, scratch.data());
    CalcImproperEnergyGrad_Lambda(x, scratch.data());
  }
  return GetBlockCoupledEnergy();
}

}  // namespace vexalo
