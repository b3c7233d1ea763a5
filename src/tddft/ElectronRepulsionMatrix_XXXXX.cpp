// Coulomb and exchange builds of the response code: the uncached build of the second SCF engine
// and the one-pass build of Coulomb and exchange matrices for a whole batch of trial densities.
#include <omp.h>

#include <algorithm>
#include <cmath>

#include "basis/CartesianSphericalTransformation.h"
#include "basis/GTOElectronRepulsionIntegral.h"
#include "basis/GTOQuartetData.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "system/ComputationalResource.h"

namespace vexalo {

namespace {

// out[x] += s in[x] over one run of interleaved density elements (the accumulators and the
// densities are distinct arrays).
inline void AddScaled(double* __restrict out, double s, const double* __restrict in, int count) {
  for (int x = 0; x < count; ++x) out[x] += s * in[x];
}

}  // namespace

// With type 0, Db is not read and Kb comes back exactly as it went in. Caches is replaced during
// the call, so no other build may run on this object meanwhile.
void ElectronRepulsionMatrix::CalcJK2(const BasisSetData& basis, int angular_type, int type,
                                      double threshold, const std::vector<GTOPairData>& pairs,
                                      const Eigen::MatrixXd& Da, const Eigen::MatrixXd& Db,
                                      bool calcK, Eigen::MatrixXd& Ja, Eigen::MatrixXd& Jb,
                                      Eigen::MatrixXd& Ka, Eigen::MatrixXd& Kb) {
  // The ordinary build with the caches set aside: every quartet is computed afresh and the
  // caches are left as they were.
  std::vector<IntegralCache*> saved(Caches.size(), nullptr);
  // The temporary list has the same length, one null per slot, so an index into Caches stays in
  // range.
  saved.swap(Caches);
  const Eigen::MatrixXd Kb0 = Kb;
  Eigen::MatrixXd zero;
  const Eigen::MatrixXd& D2 = type == 0 ? (zero = Eigen::MatrixXd::Zero(Da.rows(), Da.cols())) : Db;
  CalcJK(basis, angular_type, type, threshold, pairs, Da, D2, calcK, Ja, Jb, Ka, Kb);
  if (type == 0) Kb = Kb0;
  Caches.swap(saved);
}

// out(a, b) becomes the largest absolute element that any density of the batch has in block (a,
// b): block maxima of 0.02, 0.3 and 0.001 in three densities give 0.3.
void ElectronRepulsionMatrix::CalcTDBlockMaxABSDensityMatrix(
    const BasisSetData& basis, int angular_type, int count,
    const std::vector<Eigen::MatrixXd>& densities, Eigen::MatrixXd& out) const {
  const int nblk = basis.GetNumContractedGaussianBlocks();
  const auto type = angular_type == 1 ? BasisSetData::Spherical : BasisSetData::Cartesian;
  out.setZero(nblk, nblk);
  for (int a = 0; a < nblk; ++a) {
    const std::vector<int>& ia = basis.GetOneBlockIndexTable(a, type);
    if (ia.empty()) continue;
    for (int b = 0; b < nblk; ++b) {
      const std::vector<int>& ib = basis.GetOneBlockIndexTable(b, type);
      if (ib.empty()) continue;
      // Only the first index and the length are used, so the functions of a block must be numbered
      // consecutively. Empty blocks were passed over above and keep the zero from setZero.
      const int ra = ia.front(), na = static_cast<int>(ia.size());
      const int rb = ib.front(), nb = static_cast<int>(ib.size());
      double m = 0.0;
      for (int d = 0; d < count; ++d)
        m = std::max(m, densities[d].block(ra, rb, na, nb).cwiseAbs().maxCoeff());
      out(a, b) = m;
    }
  }
}

// Each quartet of pairs is computed once and applied to all densities together, so the batch
// shares the costly integrals. The matrices in densJ have to be symmetric, because the weights
// count both orders of a pair while only one is read; those in densK may be general. outJ and outK
// must already have nJ and nK entries, and a count of zero or less switches that part off.
void ElectronRepulsionMatrix::CalcTDJK(const BasisSetData& basis, int angular_type,
                                       const std::vector<GTOPairData>& pairs, double threshold,
                                       int nJ, int nK, int n,
                                       const std::vector<Eigen::MatrixXd>& densJ,
                                       const std::vector<Eigen::MatrixXd>& densK,
                                       std::vector<Eigen::MatrixXd>& outJ,
                                       std::vector<Eigen::MatrixXd>& outK) {
  nJ = std::max(nJ, 0);
  nK = std::max(nK, 0);
  Eigen::MatrixXd MJ, MK;
  if (nJ > 0) CalcTDBlockMaxABSDensityMatrix(basis, angular_type, nJ, densJ, MJ);
  if (nK > 0) {
    CalcTDBlockMaxABSDensityMatrix(basis, angular_type, nK, densK, MK);
    // The exchange densities have no symmetry and a quartet reads both (a, c) and (c, a):
    // screening by one order alone would drop quartets whose other order is large.
    MK = MK.cwiseMax(MK.transpose()).eval();
  }
  const int npairs = static_cast<int>(pairs.size());
  const bool spherical = angular_type == 1;
  const size_t nn = static_cast<size_t>(n) * n;
  // The densities interleaved, element (r, c) of all densities side by side, so that each
  // integral updates one short contiguous run per matrix element.
  std::vector<double> PJ(nn * nJ), PK(nn * nK);
  // With n = 10 and nJ = 3, element (2, 4) of density 1 is at (2 * 10 + 4) * 3 + 1 = 73; the
  // accumulators use the same layout.
  for (int d = 0; d < nJ; ++d)
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < n; ++r) PJ[(static_cast<size_t>(r) * n + c) * nJ + d] = densJ[d](r, c);
  for (int d = 0; d < nK; ++d)
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < n; ++r) PK[(static_cast<size_t>(r) * n + c) * nK + d] = densK[d](r, c);
  const int threads = static_cast<int>(Integrals.size());
  std::vector<std::vector<double>> accJ(threads), accK(threads);

#pragma omp parallel
  {
    const int t = ComputationalResource::GetOpenMPRank();
    std::vector<double>& AJ = accJ[t];
    std::vector<double>& AK = accK[t];
    AJ.assign(nn * nJ, 0.0);
    AK.assign(nn * nK, 0.0);
    GTOQuartetData q;
#pragma omp for schedule(dynamic, 1) nowait
    // Row i has up to i + 1 quartets, so rows are handed out one at a time to even the load.
    // Despite nowait, the barrier ending the parallel region completes all slots before they are
    // summed.
    for (int i = 0; i < npairs; ++i) {
      const GTOPairData& bra = pairs[i];
      for (int k = 0; k <= i; ++k) {
        const GTOPairData& ket = pairs[k];
        const int a = bra.blockIdxA, b = bra.blockIdxB, c = ket.blockIdxA, d = ket.blockIdxB;
        double v = 0.0;
        // Coulomb updates read the density only at the bra and ket pairs, exchange updates only at
        // the four mixed pairs, so v bounds every density element the quartet meets.
        if (nJ > 0) v = std::max(MJ(a, b), MJ(c, d));
        if (nK > 0) v = std::max({v, MK(a, c), MK(a, d), MK(b, c), MK(b, d)});
        // With a threshold of 1e-10, Schwarz factors of 1e-4 and 1e-5 and v = 0.05, the estimate
        // is 5e-11 and the quartet is skipped; v = 0.2 gives 2e-10 and it is computed.
        if (threshold > bra.schwarz * ket.schwarz * v) continue;
        // k stops at i, so the factor 2 accounts for the quartet with bra and ket exchanged.
        // Degeneracies of 2 and 2 give w = 8 for k < i and 4 for k = i.
        const double w = double(ket.degeneracy * (k == i ? bra.degeneracy : 2 * bra.degeneracy));
        // The pair with the larger pairType goes first, which changes neither bound nor weight.
        // From here on the index tables must follow first and second, not bra and ket.
        const bool swapped = bra.pairType < ket.pairType;
        const GTOPairData& first = swapped ? ket : bra;
        const GTOPairData& second = swapped ? bra : ket;
        q.Build(first, second);
        const double* values;
        if (spherical) {
          Integrals[t]->Calc(q, Buffers[t]);
          CartesianSphericalTransformation::TransformFourIndex(q.la, q.lb, q.lc, q.ld,
                                                               q.numFuncQuartets, Buffers[t],
                                                               ScratchBuffers[t], SphBuffers[t]);
          values = SphBuffers[t];
        } else {
          Integrals[t]->Calc(q, Buffers[t]);
          values = Buffers[t];
        }
        const auto& tb = spherical ? first.sphIdxPairsPerFunc : first.crtIdxPairsPerFunc;
        const auto& tk = spherical ? second.sphIdxPairsPerFunc : second.crtIdxPairsPerFunc;
        const int nfb = first.numFuncPairs, nfk = second.numFuncPairs;
        const int ncb = spherical ? first.numSphPair : first.numCRTPair;
        const int nck = spherical ? second.numSphPair : second.numCRTPair;
        // values is read in sequence: function pairs of first, then of second, components of
        // first, then of second. With nfk = 2, ncb = 3 and nck = 4, the entry fb = 1, fk = 0, cb =
        // 2, ck = 1 is at ((1 * 2 + 0) * 3 + 2) * 4 + 1 = 33.
        long long pos = 0;
        for (int fb = 0; fb < nfb; ++fb) {
          const auto& lb_ = tb[fb];
          for (int fk = 0; fk < nfk; ++fk) {
            const auto& lk = tk[fk];
            for (int cb = 0; cb < ncb; ++cb) {
              const size_t mu = lb_[cb].first, nu = lb_[cb].second;
              for (int ck = 0; ck < nck; ++ck, ++pos) {
                const double s = w * values[pos];
                // pos advances in the loop header, so this skip does not lose the place in values.
                if (s == 0.0) continue;
                const size_t lam = lk[ck].first, sig = lk[ck].second;
                if (nJ > 0) {
                  AddScaled(&AJ[(nu * n + mu) * nJ], s, &PJ[(lam * n + sig) * nJ], nJ);
                  AddScaled(&AJ[(sig * n + lam) * nJ], s, &PJ[(mu * n + nu) * nJ], nJ);
                }
                if (nK > 0) {
                  // The eight permutations of the quartet, for densities without symmetry.
                  AddScaled(&AK[(nu * n + lam) * nK], s, &PK[(mu * n + sig) * nK], nK);
                  AddScaled(&AK[(mu * n + lam) * nK], s, &PK[(nu * n + sig) * nK], nK);
                  AddScaled(&AK[(nu * n + sig) * nK], s, &PK[(mu * n + lam) * nK], nK);
                  AddScaled(&AK[(mu * n + sig) * nK], s, &PK[(nu * n + lam) * nK], nK);
                  AddScaled(&AK[(lam * n + nu) * nK], s, &PK[(sig * n + mu) * nK], nK);
                  AddScaled(&AK[(lam * n + mu) * nK], s, &PK[(sig * n + nu) * nK], nK);
                  AddScaled(&AK[(sig * n + nu) * nK], s, &PK[(lam * n + mu) * nK], nK);
                  AddScaled(&AK[(sig * n + mu) * nK], s, &PK[(lam * n + nu) * nK], nK);
                }
              }
            }
          }
        }
      }
    }
  }
  // Sums over the thread slots in slot order, then the symmetrisation and scale.
  for (int d = 0; d < nJ; ++d) {
    Eigen::MatrixXd J = Eigen::MatrixXd::Zero(n, n);
    for (int t = 0; t < threads; ++t)
      for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r) J(r, c) += accJ[t][(static_cast<size_t>(r) * n + c) * nJ + d];
    // The updates fill only one order of each pair, (nu, mu) and (sig, lam); averaging with the
    // transpose spreads them over both.
    outJ[d] = 0.5 * (J + J.transpose());
  }
  for (int d = 0; d < nK; ++d) {
    Eigen::MatrixXd K = Eigen::MatrixXd::Zero(n, n);
    for (int t = 0; t < threads; ++t)
      for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r) K(r, c) += accK[t][(static_cast<size_t>(r) * n + c) * nK + d];
    // No averaging here: the eight updates already reach both orders, and the exchange matrix of a
    // general density need not be symmetric. Four distinct functions at w = 8 add 0.25 * 8 = 2
    // times integral times density per update; four equal ones at w = 1 get eight updates on one
    // element, again 2.
    outK[d] = 0.25 * K;
  }
}

}  // namespace vexalo
