// Nuclear derivatives of the Coulomb and exchange terms from first-derivative repulsion
// integrals. The engine gives the derivatives with respect to three centres of a quartet; the
// fourth follows from translational invariance. Quartets whose four centres sit on one atom
// contribute nothing and are not computed.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "basis/CartesianSphericalTransformation.h"
#include "basis/GTOElectronRepulsionIntegral.h"
#include "basis/GTOQuartetData.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "system/ComputationalResource.h"
#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

// A parallel driver walks the unique combinations of two pair records, screens them, has the
// thread's engine compute nine derivative sets and hands each surviving quartet to a visitor. Two
// methods supply visitors: one contracts the sets straight into a gradient, the other spreads them
// over Coulomb and exchange matrices, one per nuclear coordinate. Visitors run concurrently, so
// they write only to slots picked by the quartet's thread number, which the two methods sum once
// the driver returns. The sets lie in a per-thread buffer that the next quartet overwrites, so a
// visitor must finish with them before it returns. With schwarz set, the pairs' Schwarz estimates
// must already be filled in.
template <class Visit>
void ElectronRepulsionMatrix::ForEachD1Quartet(const BasisSetData& basis, int angular_type,
                                               double threshold, bool schwarz,
                                               const std::vector<GTOPairData>& pairs,
                                               const Eigen::MatrixXd& P1,
                                               const Eigen::MatrixXd& P2, Visit&& visit) {
  const int npairs = static_cast<int>(pairs.size());
  const bool spherical = angular_type == 1;
  Eigen::MatrixXd D;
  CalcBlockLINFNormDensityMatrix(basis, angular_type, P1, P2, D);
  // The largest Cartesian integral set of any quartet of this basis.
  long long largest_pair = 1;
  // Neither half of a quartet exceeds the largest pair, so the square bounds every quartet. A
  // largest pair of 2 function pairs with 9 components each gives 18, a set of 324 values and 2916
  // doubles for the nine sets.
  for (const GTOPairData& p : pairs)
    largest_pair = std::max(largest_pair, static_cast<long long>(p.numFuncPairs) * p.numCRTPair);
  const long long set_length = largest_pair * largest_pair;
  const long long d1_length = 9 * set_length;
  const int threads = static_cast<int>(Integrals.size());
  std::vector<double*> d1(threads, nullptr), d1_scratch(threads, nullptr), d1_sph(threads, nullptr);
  bool failed = false;
  // Buffers are allocated before the parallel region, and nothrow turns a failure into a null
  // pointer, so a single check after the loop covers every thread.
  for (int t = 0; t < threads; ++t) {
    d1[t] = new (std::nothrow) double[static_cast<size_t>(d1_length)];
    if (spherical) {
      d1_scratch[t] = new (std::nothrow) double[static_cast<size_t>(d1_length)];
      // The Cartesian length is enough here too, since a shell has no more spherical functions
      // than Cartesian ones (5 against 6 for d).
      d1_sph[t] = new (std::nothrow) double[static_cast<size_t>(d1_length)];
    }
    if (!d1[t] || (spherical && (!d1_scratch[t] || !d1_sph[t]))) failed = true;
  }
  if (failed) {
    // The size reported is that of one buffer, not the sum over the threads.
    const unsigned long long bytes = 8ULL * static_cast<unsigned long long>(d1_length);
    RunStatus::ErrorTerminate(
        "Fail to allocate memory of %llu bytes = %s for \"ElectronRepulsionMatrix\". (in %s at "
        "line %d, %s)",
        bytes, ByteToHuman(bytes).c_str(), VEXALO_WHERE);
  }

#pragma omp parallel
  {
    // The rank selects the engine and buffers, so the region must not run on more threads than
    // there are engines.
    const int t = ComputationalResource::GetOpenMPRank();
    GTOQuartetData q;
    // The bra pairs with the most ket pairs go first, so that the dynamic schedule ends on
    // small items.
#pragma omp for schedule(dynamic, 1) nowait
    for (int ii = 0; ii < npairs; ++ii) {
      const int i = npairs - 1 - ii;
      const GTOPairData& bra = pairs[i];
      for (int j = 0; j <= i; ++j) {
        const GTOPairData& ket = pairs[j];
        // All twelve derivatives would land on the same atom, where they cancel direction by
        // direction, so the skip is exact and needs no threshold.
        if (bra.centerIdxA == bra.centerIdxB && ket.centerIdxA == ket.centerIdxB &&
            bra.centerIdxA == ket.centerIdxA)
          continue;
        const int a = bra.blockIdxA, b = bra.blockIdxB, c = ket.blockIdxA, d = ket.blockIdxB;
        // D(a, b) and D(c, d) bound the Coulomb contraction, the other four blocks the exchange.
        // Each block is read in one orientation only, which relies on symmetric densities.
        const double dmax = std::max({D(a, b), D(c, d), D(a, d), D(a, c), D(b, c), D(b, d)});
        // Estimates of 1e-3 and 1e-4 with a density norm of 0.5 give 5e-8: kept at a threshold of
        // 1e-10, dropped at 1e-7. Without schwarz the density norm alone decides. A threshold of
        // zero drops nothing.
        const double bound = schwarz ? bra.schwarz * ket.schwarz * dmax : dmax;
        if (threshold > bound) continue;
        // The engine wants the pair of larger type first. From here on the index tables, centres
        // and loop order must follow first and second, not bra and ket.
        const bool swapped = bra.pairType < ket.pairType;
        const GTOPairData& first = swapped ? ket : bra;
        const GTOPairData& second = swapped ? bra : ket;
        q.Build(first, second);
        Integrals[t]->CalcFirstDeriv(q, Buffers[t], d1[t]);
        const double* sets = d1[t];
        long long count = static_cast<long long>(q.numFuncQuartets) * q.numCRTQuartet;
        if (spherical) {
          // The nine sets lie one behind the other, so passing nine times the function quartets
          // transforms them all in one call. The stride between sets then shrinks to the spherical
          // count.
          CartesianSphericalTransformation::TransformFourIndex(
              q.la, q.lb, q.lc, q.ld, 9 * q.numFuncQuartets, d1[t], d1_scratch[t], d1_sph[t]);
          sets = d1_sph[t];
          count = static_cast<long long>(q.numFuncQuartets) * q.numSphQuartet;
        }
        // The degeneracy stands for the permutations the loop leaves out: pairs of degeneracy 2
        // and 1 with i != j give 4. The atoms are listed in engine order, so sets 0 to 2 belong to
        // atoms[0], 3 to 5 to atoms[1] and 6 to 8 to atoms[2].
        D1Quartet quartet{t,
                          &first,
                          &second,
                          double(bra.degeneracy * ket.degeneracy * (i == j ? 1 : 2)),
                          {first.centerIdxA, first.centerIdxB, second.centerIdxA, second.centerIdxB},
                          sets,
                          count};
        visit(quartet);
      }
    }
  }
  // The region's closing barrier has passed, so no visitor still reads these buffers. In the
  // Cartesian case the last two pointers are null, which delete[] accepts.
  for (int t = 0; t < threads; ++t) {
    delete[] d1[t];
    delete[] d1_scratch[t];
    delete[] d1_sph[t];
  }
}

// Folds the densities into one weight per integral, then takes the dot product of the weights with
// each of the nine sets, so no derivative matrix is stored. The length of grad sets the number of
// coordinates and must cover three per atom. Both densities must be symmetric.
void ElectronRepulsionMatrix::CalcJKD1Energy(const BasisSetData& basis, int angular_type,
                                             int type, double threshold,
                                             const std::vector<GTOPairData>& pairs,
                                             const Eigen::MatrixXd& P1, const Eigen::MatrixXd& P2,
                                             bool exchange, double exx, std::vector<double>& grad,
                                             bool schwarz) {
  const int n = static_cast<int>(P1.rows());
  const bool restricted = type == 0;
  const bool spherical = angular_type == 1;
  const int ncoord = static_cast<int>(grad.size());
  const int threads = static_cast<int>(Integrals.size());
  // E2 = 1/2 sum (mn|ls) Pt_mn Pt_ls - k exx sum (mn|ls) (Pa_ml Pa_ns + Pb_ml Pb_ns), with
  // k = 1/4 for a restricted total density and 1/2 per spin; the exchange product is averaged
  // over the two orientations so that the weight is symmetric under the eight permutations,
  // which the degeneracy factor stands for.
  const double kx = exchange ? exx * (restricted ? 0.125 : 0.25) : 0.0;
  const Eigen::MatrixXd Pt = restricted ? P1 : Eigen::MatrixXd(P1 + P2);
  std::vector<std::vector<double>> part(threads, std::vector<double>(ncoord, 0.0));
  std::vector<std::vector<double>> weights(threads);
  ForEachD1Quartet(basis, angular_type, threshold, schwarz, pairs, P1, P2, [&](const D1Quartet& q) {
    std::vector<double>& w = weights[q.thread];
    // The thread's weight array only grows. Values left beyond q.count by a larger quartet are
    // harmless, because the sums below stop at q.count.
    if (static_cast<long long>(w.size()) < q.count) w.resize(static_cast<size_t>(q.count));
    const GTOPairData& first = *q.first;
    const GTOPairData& second = *q.second;
    const auto& tb = spherical ? first.sphIdxPairsPerFunc : first.crtIdxPairsPerFunc;
    const auto& tk = spherical ? second.sphIdxPairsPerFunc : second.crtIdxPairsPerFunc;
    const int nfb = first.numFuncPairs, nfk = second.numFuncPairs;
    const int ncb = spherical ? first.numSphPair : first.numCRTPair;
    const int nck = spherical ? second.numSphPair : second.numCRTPair;
    const double* pt = Pt.data();
    const double* p1 = P1.data();
    const double* p2 = P2.data();
    const double g = q.degeneracy;
    long long pos = 0;
    for (int fb = 0; fb < nfb; ++fb) {
      const auto& lb_ = tb[fb];
      for (int fk = 0; fk < nfk; ++fk) {
        const auto& lk = tk[fk];
        for (int cb = 0; cb < ncb; ++cb) {
          const int mu = lb_[cb].first, nu = lb_[cb].second;
          // The offset mu * n + nu addresses P(nu, mu) in column-major storage, which equals P(mu,
          // nu) by symmetry and keeps the reads for a fixed mu contiguous.
          const double ptmunu = 0.5 * g * pt[static_cast<size_t>(mu) * n + nu];
          const double* p1mu = p1 + static_cast<size_t>(mu) * n;
          const double* p1nu = p1 + static_cast<size_t>(nu) * n;
          const double* p2mu = p2 + static_cast<size_t>(mu) * n;
          const double* p2nu = p2 + static_cast<size_t>(nu) * n;
          const double gk = g * kx;
          // pos must advance in the engine's order (fb, fk, cb, ck), since weight k is later
          // multiplied by element k of each set.
          for (int ck = 0; ck < nck; ++ck, ++pos) {
            const int lam = lk[ck].first, sig = lk[ck].second;
            double v = ptmunu * pt[static_cast<size_t>(sig) * n + lam];
            if (kx != 0.0) {
              double x = p1mu[lam] * p1nu[sig] + p1mu[sig] * p1nu[lam];
              if (!restricted) x += p2mu[lam] * p2nu[sig] + p2mu[sig] * p2nu[lam];
              v -= gk * x;
            }
            w[static_cast<size_t>(pos)] = v;
          }
        }
      }
    }
    double s[9];
    for (int l = 0; l < 9; ++l) {
      const double* d = q.sets + l * q.count;
      double acc = 0.0;
#pragma omp simd reduction(+ : acc)
      // The reduction lets the compiler reorder the additions, so the last digits may depend on
      // the vector width.
      for (long long k = 0; k < q.count; ++k) acc += w[static_cast<size_t>(k)] * d[k];
      s[l] = acc;
    }
    std::vector<double>& out = part[q.thread];
    // The fourth centre takes minus the sum of the other three: x derivatives of 0.3, -0.1 and
    // 0.05 give it -0.25. Centres sharing an atom simply add up in the same entry.
    for (int c = 0; c < 3; ++c) {
      out[3 * q.atoms[0] + c] += s[c];
      out[3 * q.atoms[1] + c] += s[3 + c];
      out[3 * q.atoms[2] + c] += s[6 + c];
      out[3 * q.atoms[3] + c] -= s[c] + s[3 + c] + s[6 + c];
    }
  });
  // The gradient is replaced, not added to, unlike the matrices of CalcJKD1.
  std::fill(grad.begin(), grad.end(), 0.0);
  for (int t = 0; t < threads; ++t)
    for (int x = 0; x < ncoord; ++x) grad[x] += part[t][x];
}

// Adds the derivative matrices to JDa, KDa and KDb, while JDb is overwritten with a copy of JDa.
// The length of JDa sets the number of coordinates, and the other vectors in use must match it. No
// exx factor is applied to the exchange.
void ElectronRepulsionMatrix::CalcJKD1(const BasisSetData& basis, int angular_type, int type,
                                       double threshold, const std::vector<GTOPairData>& pairs,
                                       const Eigen::MatrixXd& P1, const Eigen::MatrixXd& P2,
                                       bool exchange, std::vector<Eigen::MatrixXd>& JDa,
                                       std::vector<Eigen::MatrixXd>& JDb,
                                       std::vector<Eigen::MatrixXd>& KDa,
                                       std::vector<Eigen::MatrixXd>& KDb, bool schwarz) {
  const int n = static_cast<int>(P1.rows());
  const bool restricted = type == 0;
  const bool spherical = angular_type == 1;
  const int ncoord = static_cast<int>(JDa.size());
  const int threads = static_cast<int>(Integrals.size());
  const Eigen::MatrixXd Pt = restricted ? P1 : Eigen::MatrixXd(P1 + P2);
  std::vector<std::vector<Eigen::MatrixXd>> partJ(threads), partKa(threads), partKb(threads);
  for (int t = 0; t < threads; ++t) {
    // Each thread holds a full matrix per coordinate, so memory grows quickly: 30 coordinates, 100
    // functions and 8 threads take 19.2 MB for the Coulomb part alone.
    partJ[t].assign(ncoord, Eigen::MatrixXd::Zero(n, n));
    if (exchange) {
      partKa[t].assign(ncoord, Eigen::MatrixXd::Zero(n, n));
      if (!restricted) partKb[t].assign(ncoord, Eigen::MatrixXd::Zero(n, n));
    }
  }
  // With the closing factor of 0.25, each exchange update carries 1/8 of the degeneracy for a spin
  // density and 1/16 for a restricted total density, which amounts to minus the spin density or
  // minus half the total one.
  const double ex = restricted ? 0.25 : 0.5;
  ForEachD1Quartet(basis, angular_type, threshold, schwarz, pairs, P1, P2, [&](const D1Quartet& q) {
    const GTOPairData& first = *q.first;
    const GTOPairData& second = *q.second;
    const auto& tb = spherical ? first.sphIdxPairsPerFunc : first.crtIdxPairsPerFunc;
    const auto& tk = spherical ? second.sphIdxPairsPerFunc : second.crtIdxPairsPerFunc;
    const int nfb = first.numFuncPairs, nfk = second.numFuncPairs;
    const int ncb = spherical ? first.numSphPair : first.numCRTPair;
    const int nck = spherical ? second.numSphPair : second.numCRTPair;
    int coords[12];
    // Maps the twelve derivatives to matrix slots: l = 7 is the y direction of the third centre,
    // so on atom 4 it goes to slot 13.
    for (int l = 0; l < 12; ++l) coords[l] = 3 * q.atoms[l / 3] + l % 3;
    long long pos = 0;
    for (int fb = 0; fb < nfb; ++fb) {
      const auto& lb_ = tb[fb];
      for (int fk = 0; fk < nfk; ++fk) {
        const auto& lk = tk[fk];
        for (int cb = 0; cb < ncb; ++cb) {
          const int mu = lb_[cb].first, nu = lb_[cb].second;
          for (int ck = 0; ck < nck; ++ck, ++pos) {
            const int lam = lk[ck].first, sig = lk[ck].second;
            double values[12];
            for (int l = 0; l < 9; ++l) values[l] = q.degeneracy * q.sets[l * q.count + pos];
            // The first nine values already carry the degeneracy, so the fourth centre must not be
            // scaled again.
            for (int c = 0; c < 3; ++c) values[9 + c] = -(values[c] + values[3 + c] + values[6 + c]);
            for (int l = 0; l < 12; ++l) {
              const double u = values[l];
              const int x = coords[l];
              Eigen::MatrixXd& J = partJ[q.thread][x];
              J(mu, nu) += u * Pt(sig, lam);
              J(lam, sig) += u * Pt(nu, mu);
              if (!exchange) continue;
              const double e = ex * u;
              Eigen::MatrixXd& A = partKa[q.thread][x];
              // These four updates swap the functions within the bra and within the ket. The four
              // with bra and ket exchanged are their transposes, added at the end, which holds
              // only for symmetric densities.
              A(mu, sig) -= e * P1(nu, lam);
              A(mu, lam) -= e * P1(nu, sig);
              A(nu, sig) -= e * P1(mu, lam);
              A(nu, lam) -= e * P1(mu, sig);
              if (restricted) continue;
              Eigen::MatrixXd& B = partKb[q.thread][x];
              B(mu, sig) -= e * P2(nu, lam);
              B(mu, lam) -= e * P2(nu, sig);
              B(nu, sig) -= e * P2(mu, lam);
              B(nu, lam) -= e * P2(mu, sig);
            }
          }
        }
      }
    }
  });
  for (int x = 0; x < ncoord; ++x) {
    Eigen::MatrixXd J = Eigen::MatrixXd::Zero(n, n);
    for (int t = 0; t < threads; ++t) J += partJ[t][x];
    // Adding the transpose supplies the index orders the visitor did not write and makes the
    // result symmetric.
    JDa[x] += 0.25 * (J + J.transpose());
    JDb[x] = JDa[x];
    // Without exchange the K vectors are never indexed, and in a restricted run KDb is not either.
    if (!exchange) continue;
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(n, n);
    for (int t = 0; t < threads; ++t) A += partKa[t][x];
    KDa[x] += 0.25 * (A + A.transpose());
    if (restricted) continue;
    Eigen::MatrixXd B = Eigen::MatrixXd::Zero(n, n);
    for (int t = 0; t < threads; ++t) B += partKb[t][x];
    KDb[x] += 0.25 * (B + B.transpose());
  }
}

}  // namespace vexalo
