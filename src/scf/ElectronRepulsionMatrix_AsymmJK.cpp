// Coulomb and exchange matrices of densities that need not be symmetric (transition densities).
// The quartet loop and screening are those of the symmetric build; each unique quartet's
// exchange contributions are accumulated twice, from P and from its transpose, since the
// four bra-ket-swapped permutations of a quartet read P transposed. No integral is cached.
#include <omp.h>

#include <algorithm>
#include <cmath>

#include "basis/CartesianSphericalTransformation.h"
#include "basis/GTOElectronRepulsionIntegral.h"
#include "basis/GTOQuartetData.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "system/ComputationalResource.h"

namespace vexalo {

void ElectronRepulsionMatrix::CalcJKWithAsymmDensity(
    const BasisSetData& basis, int angular_type, int type, double threshold,
    const std::vector<GTOPairData>& pairs, const Eigen::MatrixXd& P1, const Eigen::MatrixXd& P2,
    bool exchange, Eigen::MatrixXd& Ja, Eigen::MatrixXd& Jb, Eigen::MatrixXd& Ka,
    Eigen::MatrixXd& Kb) {
  const int npairs = static_cast<int>(pairs.size());
  const int n = static_cast<int>(P1.rows());
  const bool restricted = type == 0;
  const bool spherical = angular_type == 1;
  Eigen::MatrixXd D;
  CalcBlockLINFNormDensityMatrix(basis, angular_type, P1, P2, D);
  // Both orientations of a block pair bound the contraction of a non-symmetric density.
  D = D.cwiseMax(D.transpose()).eval();
  // Coulomb reads only the symmetric part of the (total) density.
  const Eigen::MatrixXd Pt = restricted ? P1 : Eigen::MatrixXd(P1 + P2);
  const Eigen::MatrixXd Ps = 0.5 * (Pt + Pt.transpose());
  const Eigen::MatrixXd P1t = P1.transpose(), P2t = P2.transpose();
  const int threads = static_cast<int>(Integrals.size());
  // Per thread: Coulomb, and exchange from P (A, B) and from P transposed (C, E).
  std::vector<Eigen::MatrixXd> partJ(threads), partA(threads), partB(threads), partC(threads),
      partE(threads);

#pragma omp parallel
  {
    const int t = ComputationalResource::GetOpenMPRank();
    Eigen::MatrixXd& J = partJ[t];
    Eigen::MatrixXd& A = partA[t];
    Eigen::MatrixXd& B = partB[t];
    Eigen::MatrixXd& C = partC[t];
    Eigen::MatrixXd& E = partE[t];
    J.setZero(n, n);
    if (exchange) {
      A.setZero(n, n);
      C.setZero(n, n);
      if (!restricted) {
        B.setZero(n, n);
        E.setZero(n, n);
      }
    }
    GTOQuartetData q;
    // The four exchange updates of one integral from density P into K.
    auto exchange_update = [](Eigen::MatrixXd& K, const Eigen::MatrixXd& P, double e, int mu,
                              int nu, int lam, int sig) {
      K(mu, sig) -= e * P(nu, lam);
      K(mu, lam) -= e * P(nu, sig);
      K(nu, sig) -= e * P(mu, lam);
      K(nu, lam) -= e * P(mu, sig);
    };
#pragma omp for schedule(dynamic, 1) nowait
    for (int i = 0; i < npairs; ++i) {
      const GTOPairData& bra = pairs[i];
      for (int j = 0; j <= i; ++j) {
        const GTOPairData& ket = pairs[j];
        const int a = bra.blockIdxA, b = bra.blockIdxB, c = ket.blockIdxA, d = ket.blockIdxB;
        const double dmax = std::max({D(a, b), D(c, d), D(a, d), D(a, c), D(b, c), D(b, d)});
        if (threshold > bra.schwarz * ket.schwarz * dmax) continue;
        const double g = double(bra.degeneracy * ket.degeneracy * (i == j ? 1 : 2));
        const bool swapped = bra.pairType < ket.pairType;
        const GTOPairData& first = swapped ? ket : bra;
        const GTOPairData& second = swapped ? bra : ket;
        q.Build(first, second);
        Integrals[t]->Calc(q, Buffers[t]);
        const double* values = Buffers[t];
        if (spherical) {
          CartesianSphericalTransformation::TransformFourIndex(
              q.la, q.lb, q.lc, q.ld, q.numFuncQuartets, Buffers[t], ScratchBuffers[t],
              SphBuffers[t]);
          values = SphBuffers[t];
        }
        const auto& tb = spherical ? first.sphIdxPairsPerFunc : first.crtIdxPairsPerFunc;
        const auto& tk = spherical ? second.sphIdxPairsPerFunc : second.crtIdxPairsPerFunc;
        const int nfb = first.numFuncPairs, nfk = second.numFuncPairs;
        const int ncb = spherical ? first.numSphPair : first.numCRTPair;
        const int nck = spherical ? second.numSphPair : second.numCRTPair;
        const double ex = restricted ? 0.25 : 0.5;
        long long pos = 0;
        for (int fb = 0; fb < nfb; ++fb)
          for (int fk = 0; fk < nfk; ++fk)
            for (int cb = 0; cb < ncb; ++cb) {
              const int mu = tb[fb][cb].first, nu = tb[fb][cb].second;
              for (int ck = 0; ck < nck; ++ck, ++pos) {
                const double u = g * values[pos];
                const int lam = tk[fk][ck].first, sig = tk[fk][ck].second;
                J(mu, nu) += u * Ps(lam, sig);
                J(lam, sig) += u * Ps(mu, nu);
                if (!exchange) continue;
                const double e = ex * u;
                exchange_update(A, P1, e, mu, nu, lam, sig);
                exchange_update(C, P1t, e, mu, nu, lam, sig);
                if (!restricted) {
                  exchange_update(B, P2, e, mu, nu, lam, sig);
                  exchange_update(E, P2t, e, mu, nu, lam, sig);
                }
              }
            }
      }
    }
  }
  Eigen::MatrixXd J = Eigen::MatrixXd::Zero(n, n);
  for (int t = 0; t < threads; ++t) J += partJ[t];
  Ja += 0.25 * (J + J.transpose());
  Jb = Ja;
  if (exchange) {
    // The bra-ket-swapped permutations: K(lam, mu) -= e P(sig, nu) and so on, which is the
    // transpose of the updates made from P transposed.
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(n, n), C = Eigen::MatrixXd::Zero(n, n);
    for (int t = 0; t < threads; ++t) {
      A += partA[t];
      C += partC[t];
    }
    Ka += 0.25 * (A + C.transpose());
    if (!restricted) {
      Eigen::MatrixXd B = Eigen::MatrixXd::Zero(n, n), E = Eigen::MatrixXd::Zero(n, n);
      for (int t = 0; t < threads; ++t) {
        B += partB[t];
        E += partE[t];
      }
      Kb += 0.25 * (B + E.transpose());
    }
  }
}

}  // namespace vexalo
