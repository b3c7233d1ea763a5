// Schwarz estimates and the Coulomb/exchange build. Each unordered block pair is stored once;
// the ket pair runs up to the bra pair and every quartet carries its degeneracy. Threads take
// bra pairs dynamically and accumulate into their own partial matrices, summed in thread order.
#include <omp.h>

#include <algorithm>
#include <cmath>

#include "basis/CartesianSphericalTransformation.h"
#include "basis/GTOElectronRepulsionIntegral.h"
#include "basis/GTOQuartetData.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "system/ComputationalResource.h"

namespace vexalo {

void ElectronRepulsionMatrix::CalcSchwarzEstimates(const BasisSetData&, int angular_type,
                                                   std::vector<GTOPairData>& pairs) {
  const int npairs = static_cast<int>(pairs.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (int p = 0; p < npairs; ++p) {
    const int t = ComputationalResource::GetOpenMPRank();
    GTOQuartetData q(pairs[p], pairs[p]);
    Integrals[t]->Calc(q, Buffers[t]);
    const double* values = Buffers[t];
    long long count = static_cast<long long>(q.numFuncQuartets) * q.numCRTQuartet;
    if (angular_type == 1) {
      CartesianSphericalTransformation::TransformFourIndex(q.la, q.lb, q.lc, q.ld, q.numFuncQuartets,
                                                           Buffers[t], ScratchBuffers[t], SphBuffers[t]);
      values = SphBuffers[t];
      count = static_cast<long long>(q.numFuncQuartets) * q.numSphQuartet;
    }
    double estimate = 0.0;
    for (long long k = 0; k < count; ++k) estimate = std::max(estimate, std::sqrt(std::fabs(values[k])));
    pairs[p].schwarz = estimate;
  }
}

bool ElectronRepulsionMatrix::NeedsFullBuild(double threshold, const Eigen::MatrixXd& dPa,
                                             const Eigen::MatrixXd& dPb) {
  if (!(threshold > 0.0)) return false;
  const double change = std::max(dPa.size() ? dPa.cwiseAbs().maxCoeff() : 0.0,
                                 dPb.size() ? dPb.cwiseAbs().maxCoeff() : 0.0);
  return change * FullBuildSchwarzCut < threshold;
}

namespace {

// The weight of primitive pair k of a pair: its largest contraction coefficient product times
// K_ab / zeta, the factor it brings to the prefactor of every primitive quartet it is part of.
double PrimitivePairWeight(const GTOPairData& pair, int k) {
  double c = 0.0;
  const int nf = pair.numFuncPairs;
  for (int f = 0; f < nf; ++f)
    c = std::max(c, std::fabs(pair.coefficients[static_cast<size_t>(k) * nf + f]));
  return c * pair.kabOverZeta[k];
}

// Copies pair into out without its primitive pairs of weight below cut and returns true;
// returns false, leaving out alone, when no primitive pair falls below it (or all do: the pair
// is then left to the quartet screening, which sees its full Schwarz estimate).
bool TrimPrimitivePairs(const GTOPairData& pair, double cut, GTOPairData& out) {
  std::vector<int> keep;
  for (int k = 0; k < pair.numPrimPairs; ++k)
    if (PrimitivePairWeight(pair, k) >= cut) keep.push_back(k);
  if (keep.empty() || static_cast<int>(keep.size()) == pair.numPrimPairs) return false;
  out = pair;
  out.KeepPrimitivePairs(keep);
  return true;
}

}  // namespace

void ElectronRepulsionMatrix::CalcJK(const BasisSetData& basis, int angular_type, int type,
                                     double threshold, const std::vector<GTOPairData>& pairs,
                                     const Eigen::MatrixXd& P1, const Eigen::MatrixXd& P2,
                                     bool exchange, Eigen::MatrixXd& Ja, Eigen::MatrixXd& Jb,
                                     Eigen::MatrixXd& Ka, Eigen::MatrixXd& Kb) {
  const int nblk = basis.GetNumContractedGaussianBlocks();
  const int npairs = static_cast<int>(pairs.size());
  const int n = static_cast<int>(P1.rows());
  const bool restricted = type == 0;
  const bool spherical = angular_type == 1;
  Eigen::MatrixXd D;
  CalcBlockLINFNormDensityMatrix(basis, angular_type, P1, P2, D);
  // Under U the Coulomb contraction takes the total density; under R it reads P1 itself, so
  // the build touches one density matrix instead of two equal ones.
  Eigen::MatrixXd total;
  if (!restricted) total = P1 + P2;
  const Eigen::MatrixXd& Pt = restricted ? P1 : total;
  const int threads = static_cast<int>(Integrals.size());
  std::vector<Eigen::MatrixXd> partJ(threads), partKa(threads), partKb(threads);
  const unsigned long long nblk2 = static_cast<unsigned long long>(nblk) * nblk;
  const bool caching = !Caches.empty() && Caches[0] && Caches[0]->StorageLength > 0;
  // The screening data of the pairs side by side, so that the test of a quartet reads a few
  // adjacent numbers instead of two pair records; a ket whose Schwarz estimate times the bra's
  // and the largest density-block norm stays below the threshold is passed over at once.
  const double dmaxAll = D.size() ? D.maxCoeff() : 0.0;
  std::vector<double> schwarz(npairs);
  std::vector<int> blockA(npairs), blockB(npairs);
  for (int p = 0; p < npairs; ++p) {
    schwarz[p] = pairs[p].schwarz;
    blockA[p] = pairs[p].blockIdxA;
    blockB[p] = pairs[p].blockIdxB;
  }
  // Under screening the quartets are built from pairs without their primitive pairs of
  // negligible weight: a dropped primitive pair k brings to any primitive quartet at most
  // w_k w_max 2 pi^(5/2) / sqrt(zeta + eta) times the Boys value and the recursion's
  // polynomial factors, with w the weights of PrimitivePairWeight, so a cut of w_k w_max at
  // PrimitiveCutFactor times the threshold leaves every integral within far less than the
  // threshold. The pair records, their Schwarz estimates and the quartet screening stay as
  // they are.
  std::vector<const GTOPairData*> built(npairs);
  for (int p = 0; p < npairs; ++p) built[p] = &pairs[p];
  std::vector<GTOPairData> trimmed;
  if (threshold > 0.0) {
    double wmax = 0.0;
    for (const GTOPairData& pair : pairs)
      for (int k = 0; k < pair.numPrimPairs; ++k)
        wmax = std::max(wmax, PrimitivePairWeight(pair, k));
    if (wmax > 0.0) {
      const double cut = PrimitiveCutFactor * threshold / wmax;
      std::vector<int> owner;
      GTOPairData scratch;
      for (int p = 0; p < npairs; ++p)
        if (TrimPrimitivePairs(pairs[p], cut, scratch)) {
          trimmed.push_back(scratch);
          owner.push_back(p);
        }
      for (size_t k = 0; k < trimmed.size(); ++k) built[owner[k]] = &trimmed[k];
    }
  }

#pragma omp parallel
  {
    const int t = ComputationalResource::GetOpenMPRank();
    Eigen::MatrixXd& J = partJ[t];
    Eigen::MatrixXd& A = partKa[t];
    Eigen::MatrixXd& B = partKb[t];
    J.setZero(n, n);
    if (exchange) {
      A.setZero(n, n);
      if (!restricted) B.setZero(n, n);
    }
    GTOQuartetData q;
    auto process = [&](int i) {
      const GTOPairData& bra = pairs[i];
      const double sbra = schwarz[i];
      const int a = blockA[i], b = blockB[i];
      for (int j = 0; j <= i; ++j) {
        const double sij = sbra * schwarz[j];
        if (threshold > sij * dmaxAll) continue;
        const int c = blockA[j], d = blockB[j];
        const double dmax = std::max({D(a, b), D(c, d), D(a, d), D(a, c), D(b, c), D(b, d)});
        if (threshold > sij * dmax) continue;
        const GTOPairData& ket = pairs[j];
        const double g = double(bra.degeneracy * ket.degeneracy * (i == j ? 1 : 2));
        const unsigned long long key = static_cast<unsigned long long>(i) * nblk2 + j;
        const double* values = Caches[t] ? Caches[t]->Find(key) : nullptr;
        // The engine's quartet order: the pair of larger type first, the bra pair on a tie.
        const bool swapped = bra.pairType < ket.pairType;
        const GTOPairData& first = swapped ? ket : bra;
        const GTOPairData& second = swapped ? bra : ket;
        if (!values) {
          q.Build(*built[swapped ? j : i], *built[swapped ? i : j]);
          const long long count = static_cast<long long>(q.numFuncQuartets) *
                                  (spherical ? q.numSphQuartet : q.numCRTQuartet);
          double* region = Caches[t] ? Caches[t]->Save(key, 8ULL * count) : nullptr;
          if (spherical) {
            Integrals[t]->Calc(q, Buffers[t]);
            double* out = region ? region : SphBuffers[t];
            CartesianSphericalTransformation::TransformFourIndex(q.la, q.lb, q.lc, q.ld,
                                                                 q.numFuncQuartets, Buffers[t],
                                                                 ScratchBuffers[t], out);
            values = out;
          } else {
            double* out = region ? region : Buffers[t];
            Integrals[t]->Calc(q, out);
            values = out;
          }
        }
        const auto& tb = spherical ? first.sphIdxPairsPerFunc : first.crtIdxPairsPerFunc;
        const auto& tk = spherical ? second.sphIdxPairsPerFunc : second.crtIdxPairsPerFunc;
        const int nfb = first.numFuncPairs, nfk = second.numFuncPairs;
        const int ncb = spherical ? first.numSphPair : first.numCRTPair;
        const int nck = spherical ? second.numSphPair : second.numCRTPair;
        // The densities are symmetric and the partial matrices are symmetrised at the end, so
        // every update is written in the column of a bra function: P(nu, lam) is read as
        // P(lam, nu) and K(mu, sig) accumulated at K(sig, mu), which keeps the inner loop on
        // four columns instead of scattering over rows.
        long long pos = 0;
        const double* p1 = P1.data();
        const double* p2 = P2.data();
        const double* pt = Pt.data();
        double* jd = J.data();
        double* ad = exchange ? A.data() : nullptr;
        double* bd = exchange && !restricted ? B.data() : nullptr;
        const double ex = restricted ? 0.25 : 0.5;
        for (int fb = 0; fb < nfb; ++fb) {
          const auto& lb_ = tb[fb];
          for (int fk = 0; fk < nfk; ++fk) {
            const auto& lk = tk[fk];
            for (int cb = 0; cb < ncb; ++cb) {
              const int mu = lb_[cb].first, nu = lb_[cb].second;
              const double ptmunu = pt[static_cast<size_t>(mu) * n + nu];
              const double* p1mu = p1 + static_cast<size_t>(mu) * n;
              const double* p1nu = p1 + static_cast<size_t>(nu) * n;
              double* amu = ad ? ad + static_cast<size_t>(mu) * n : nullptr;
              double* anu = ad ? ad + static_cast<size_t>(nu) * n : nullptr;
              double jmunu = 0.0;
              for (int ck = 0; ck < nck; ++ck, ++pos) {
                const double u = g * values[pos];
                const int lam = lk[ck].first, sig = lk[ck].second;
                jmunu += u * pt[static_cast<size_t>(sig) * n + lam];
                jd[static_cast<size_t>(sig) * n + lam] += u * ptmunu;
                if (!ad) continue;
                const double e = ex * u;
                amu[sig] -= e * p1nu[lam];
                amu[lam] -= e * p1nu[sig];
                anu[sig] -= e * p1mu[lam];
                anu[lam] -= e * p1mu[sig];
                if (bd) {
                  const double* p2mu = p2 + static_cast<size_t>(mu) * n;
                  const double* p2nu = p2 + static_cast<size_t>(nu) * n;
                  double* bmu = bd + static_cast<size_t>(mu) * n;
                  double* bnu = bd + static_cast<size_t>(nu) * n;
                  bmu[sig] -= e * p2nu[lam];
                  bmu[lam] -= e * p2nu[sig];
                  bnu[sig] -= e * p2mu[lam];
                  bnu[lam] -= e * p2mu[sig];
                }
              }
              jd[static_cast<size_t>(nu) * n + mu] += jmunu;
            }
          }
        }
      }
    };
    // With an integral cache a bra pair must come back to the thread that stored its quartets,
    // so the pairs are dealt round-robin; without one, threads take them as they free up.
    if (caching) {
#pragma omp for schedule(static, 1) nowait
      for (int i = 0; i < npairs; ++i) process(i);
    } else {
#pragma omp for schedule(dynamic, 1) nowait
      for (int i = 0; i < npairs; ++i) process(i);
    }
  }
  // A region may run on fewer threads than there are engines (a caller that computes a small
  // system on one thread): the slots no thread took stay empty and add nothing.
  Eigen::MatrixXd J = Eigen::MatrixXd::Zero(n, n), A, B;
  for (int t = 0; t < threads; ++t)
    if (partJ[t].size()) J += partJ[t];
  Ja += 0.25 * (J + J.transpose());
  Jb = Ja;
  if (exchange) {
    A.setZero(n, n);
    for (int t = 0; t < threads; ++t)
      if (partKa[t].size()) A += partKa[t];
    Ka += 0.25 * (A + A.transpose());
    if (!restricted) {
      B.setZero(n, n);
      for (int t = 0; t < threads; ++t)
        if (partKb[t].size()) B += partKb[t];
      Kb += 0.25 * (B + B.transpose());
    }
  }
}

}  // namespace vexalo
