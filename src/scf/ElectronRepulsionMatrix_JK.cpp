// Schwarz estimates and the Coulomb/exchange build. Each unordered block pair is stored once;
// the ket pair runs up to the bra pair and every quartet carries its degeneracy. Threads take
// bra pairs dynamically and accumulate into their own partial matrices, summed in thread order.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

// Copies pair into out without its primitive pairs of weight below cut and returns true;
// returns false, leaving out alone, when no primitive pair falls below it (or all do: the pair
// is then left to the quartet screening, which sees its full Schwarz estimate).
bool TrimPrimitivePairs(const GTOPairData& pair, double cut, GTOPairData& out) {
  std::vector<int> keep;
  for (int k = 0; k < pair.numPrimPairs; ++k)
    if (pair.PrimitivePairWeight(k) >= cut) keep.push_back(k);
  if (keep.empty() || static_cast<int>(keep.size()) == pair.numPrimPairs) return false;
  out = pair;
  out.KeepPrimitivePairs(keep);
  return true;
}

// The digestion of one function quadruple (xy|zw), x and y running over the functions of the
// bra pair's two shells (from rows oa and ob), z and w over those of the ket's (from oc and od).
// The Coulomb density and sums are held pair by pair (each pair's functions side by side), so
// a quadruple reads and writes two short runs: pxy and pzw, jxy and jzw. The exchange goes to
// the partial matrix km (scaled by kscale) in the rows of the bra's functions, which stay in
// cache while the kets go by: the densities are symmetric, so P(r, c) is read from row r of
// the column-major storage, and the partial matrices are symmetrised at the end, so K(r, c)
// may be added along row r too.
struct QuadrupleDigest {
  int n = 0;
  int nx = 0, ny = 0, nz = 0, nw = 0;
  int oa = 0, ob = 0, oc = 0, od = 0;

  // v holds the quadruple's integrals, bra first (x slowest, w fastest) or, with ketFirst, in
  // the engine's order for a quartet it took ket first (z slowest, y fastest); the Coulomb
  // sums are scaled by g, the quartet's degeneracy; pk is the exchange density. The ket's
  // shell sizes are fixed at compile time for the common shells (the inner loops then unroll),
  // any when NZ and NW are 0.
  template <bool Coulomb, bool Exchange>
  void Digest(bool ketFirst, const double* v, const double* pxy, const double* pzw, double g,
              double* jxy, double* jzw, const double* pk, double kscale, double* km) const {
    switch (nz * 8 + nw) {
#define VEXALO_DIGEST_CASE(NZ, NW) \
  case NZ * 8 + NW:                \
    return Ordered<NZ, NW, Coulomb, Exchange>(ketFirst, v, pxy, pzw, g, jxy, jzw, pk, kscale, km);
      VEXALO_DIGEST_CASE(1, 1)
      VEXALO_DIGEST_CASE(3, 1)
      VEXALO_DIGEST_CASE(3, 3)
      VEXALO_DIGEST_CASE(5, 1)
      VEXALO_DIGEST_CASE(5, 3)
      VEXALO_DIGEST_CASE(5, 5)
      VEXALO_DIGEST_CASE(6, 1)
      VEXALO_DIGEST_CASE(6, 3)
      VEXALO_DIGEST_CASE(6, 6)
#undef VEXALO_DIGEST_CASE
      default:
        return Ordered<0, 0, Coulomb, Exchange>(ketFirst, v, pxy, pzw, g, jxy, jzw, pk, kscale,
                                                km);
    }
  }

  template <int NZ, int NW, bool Coulomb, bool Exchange>
  void Ordered(bool ketFirst, const double* v, const double* pxy, const double* pzw, double g,
               double* jxy, double* jzw, const double* pk, double kscale, double* km) const {
    if (ketFirst)
      Run<NZ, NW, Coulomb, Exchange, true>(v, pxy, pzw, g, jxy, jzw, pk, kscale, km);
    else
      Run<NZ, NW, Coulomb, Exchange, false>(v, pxy, pzw, g, jxy, jzw, pk, kscale, km);
  }

  template <int NZ, int NW, bool Coulomb, bool Exchange, bool KetFirst>
  void Run(const double* v, const double* pxy, const double* pzw, double g, double* jxy,
           double* jzw, const double* pk, double kscale, double* km) const {
    const size_t m = static_cast<size_t>(n);
    const int nz = NZ ? NZ : this->nz, nw = NW ? NW : this->nw;
    // The distances between neighbouring integrals in bra functions and in ket functions.
    const int sb = KetFirst ? 1 : nz * nw, sk = KetFirst ? nx * ny : 1;
    for (int x = 0; x < nx; ++x)
      for (int y = 0; y < ny; ++y) {
        const double* vxy = v + (x * ny + y) * sb;
        const size_t rx = (oa + x) * m, ry = (ob + y) * m;
        const double gpxy = Coulomb ? g * pxy[x * ny + y] : 0.0;
        double sxy = 0.0;
        const double* pyw = Exchange ? pk + ry + od : nullptr;
        const double* pxw = Exchange ? pk + rx + od : nullptr;
        double* rxw = Exchange ? km + rx + od : nullptr;
        double* ryw = Exchange ? km + ry + od : nullptr;
        for (int z = 0; z < nz; ++z) {
          const double* vz = vxy + z * nw * sk;
          const double* dzw = Coulomb ? pzw + z * nw : nullptr;
          double* rzw = Coulomb ? jzw + z * nw : nullptr;
          const double kpyz = Exchange ? kscale * pk[ry + oc + z] : 0.0;
          const double kpxz = Exchange ? kscale * pk[rx + oc + z] : 0.0;
          double sxz = 0.0, syz = 0.0;
          for (int w = 0; w < nw; ++w) {
            const double u = vz[w * sk];
            if (Coulomb) {
              sxy += u * dzw[w];
              rzw[w] += u * gpxy;
            }
            if (Exchange) {
              sxz += u * pyw[w];
              syz += u * pxw[w];
              rxw[w] += u * kpyz;
              ryw[w] += u * kpxz;
            }
          }
          if (Exchange) {
            km[rx + oc + z] += kscale * sxz;
            km[ry + oc + z] += kscale * syz;
          }
        }
        if (Coulomb) jxy[x * ny + y] += g * sxy;
      }
  }
};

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
  std::vector<Eigen::MatrixXd> partKa(threads), partKb(threads);
  const unsigned long long nblk2 = static_cast<unsigned long long>(nblk) * nblk;
  const bool caching = !Caches.empty() && Caches[0] && Caches[0]->StorageLength > 0;
  // The screening data of the pairs side by side (with each pair's own density-block norm), so
  // that the test of a quartet reads a few adjacent numbers instead of two pair records; a ket
  // whose Schwarz estimate times the bra's and the largest density-block norm stays below the
  // threshold is passed over at once.
  const double dmaxAll = D.size() ? D.maxCoeff() : 0.0;
  std::vector<double> schwarz(npairs);
  std::vector<int> blockA(npairs), blockB(npairs);
  std::vector<double> dpair(npairs);
  for (int p = 0; p < npairs; ++p) {
    schwarz[p] = pairs[p].schwarz;
    blockA[p] = pairs[p].blockIdxA;
    blockB[p] = pairs[p].blockIdxB;
    dpair[p] = D(blockA[p], blockB[p]);
  }
  // Under screening the quartets are built from pairs without their primitive pairs of
  // negligible weight: a dropped primitive pair k brings to any primitive quartet at most
  // w_k w_max 2 pi^(5/2) / sqrt(zeta + eta) times the Boys value and the recursion's
  // polynomial factors, with w the weights of GTOPairData::PrimitivePairWeight, so a cut of
  // w_k w_max at PrimitiveCutFactor times the threshold leaves every integral within far less
  // than the threshold. The pair records, their Schwarz estimates and the quartet screening
  // stay as they are.
  std::vector<const GTOPairData*> built(npairs);
  for (int p = 0; p < npairs; ++p) built[p] = &pairs[p];
  std::vector<GTOPairData> trimmed;
  if (threshold > 0.0) {
    double wmax = 0.0;
    for (const GTOPairData& pair : pairs)
      for (int k = 0; k < pair.numPrimPairs; ++k)
        wmax = std::max(wmax, pair.PrimitivePairWeight(k));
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

  // What the digestion needs of each pair, side by side: its type and degeneracy, the sizes of
  // its two shells, its function pairs with the first row and column of each, and the place of
  // its Coulomb density and sums, held pair by pair (function pair by function pair, and within
  // one row-major over the two shells' functions).
  struct PairShape {
    int type, degeneracy, nr, nc, nf, origin;
    size_t packed;
  };
  std::vector<PairShape> shapes(npairs);
  std::vector<std::pair<int, int>> origins;
  size_t packedSize = 0;
  for (int p = 0; p < npairs; ++p) {
    const GTOPairData& pair = pairs[p];
    const auto& table = spherical ? pair.sphIdxPairsPerFunc : pair.crtIdxPairsPerFunc;
    PairShape& shape = shapes[p];
    shape.type = pair.pairType;
    shape.degeneracy = pair.degeneracy;
    shape.nr = spherical ? pair.numSphShellA : pair.numCRTShellA;
    shape.nc = spherical ? pair.numSphShellB : pair.numCRTShellB;
    shape.nf = pair.numFuncPairs;
    shape.origin = static_cast<int>(origins.size());
    shape.packed = packedSize;
    for (int f = 0; f < shape.nf; ++f) origins.push_back(table[f][0]);
    packedSize += static_cast<size_t>(shape.nf) * shape.nr * shape.nc;
  }
  auto forEachPacked = [&](auto&& visit) {
    for (const PairShape& shape : shapes) {
      size_t k = shape.packed;
      for (int f = 0; f < shape.nf; ++f) {
        const auto& o = origins[shape.origin + f];
        for (int r = 0; r < shape.nr; ++r)
          for (int c = 0; c < shape.nc; ++c, ++k) visit(o.first + r, o.second + c, k);
      }
    }
  };
  std::vector<double> packedP(packedSize);
  forEachPacked([&](int r, int c, size_t k) { packedP[k] = Pt(r, c); });
  std::vector<std::vector<double>> partPackedJ(threads);

#pragma omp parallel
  {
    const int t = ComputationalResource::GetOpenMPRank();
    std::vector<double>& packedJ = partPackedJ[t];
    packedJ.assign(packedSize, 0.0);
    Eigen::MatrixXd& A = partKa[t];
    Eigen::MatrixXd& B = partKb[t];
    if (exchange) {
      A.setZero(n, n);
      if (!restricted) B.setZero(n, n);
    }
    GTOElectronRepulsionIntegral* engine = Integrals[t];
    IntegralCache* cache = caching ? Caches[t] : nullptr;
    double* buffer = Buffers[t];
    double* scratch = ScratchBuffers[t];
    double* sph = SphBuffers[t];
    GTOQuartetData q;
    QuadrupleDigest digest;
    digest.n = n;
    const double* p1 = P1.data();
    const double* p2 = P2.data();
    double* ad = exchange ? A.data() : nullptr;
    double* bd = exchange && !restricted ? B.data() : nullptr;
    auto process = [&](int i) {
      const PairShape bra = shapes[i];
      const double sbra = schwarz[i];
      const int a = blockA[i], b = blockB[i];
      // D is symmetric (so are the densities): D(a, c) is read from row a, which stays in cache.
      const double dab = dpair[i];
      const double* da = D.data() + static_cast<size_t>(a) * nblk;
      const double* db = D.data() + static_cast<size_t>(b) * nblk;
      digest.nx = bra.nr;
      digest.ny = bra.nc;
      const int ncb = bra.nr * bra.nc;
      for (int j = 0; j <= i; ++j) {
        const double sij = sbra * schwarz[j];
        if (threshold > sij * dmaxAll) continue;
        const int c = blockA[j], d = blockB[j];
        const double dmax = std::max({dab, dpair[j], da[d], da[c], db[c], db[d]});
        if (threshold > sij * dmax) continue;
        const PairShape& ket = shapes[j];
        const double g = double(bra.degeneracy * ket.degeneracy * (i == j ? 1 : 2));
        const unsigned long long key = static_cast<unsigned long long>(i) * nblk2 + j;
        const double* values = cache ? cache->Find(key) : nullptr;
        // The engine's quartet order: the pair of larger type first, the bra pair on a tie.
        const bool swapped = bra.type < ket.type;
        if (!values) {
          q.Build(*built[swapped ? j : i], *built[swapped ? i : j]);
          const long long count = static_cast<long long>(q.numFuncQuartets) *
                                  (spherical ? q.numSphQuartet : q.numCRTQuartet);
          double* region = cache ? cache->Save(key, 8ULL * count) : nullptr;
          if (spherical) {
            engine->Calc(q, buffer);
            double* out = region ? region : sph;
            CartesianSphericalTransformation::TransformFourIndex(q.la, q.lb, q.lc, q.ld,
                                                                 q.numFuncQuartets, buffer,
                                                                 scratch, out);
            values = out;
          } else {
            double* out = region ? region : buffer;
            engine->Calc(q, out);
            values = out;
          }
        }
        digest.nz = ket.nr;
        digest.nw = ket.nc;
        const int nck = ket.nr * ket.nc;
        // Function pair by function pair: the functions of a shell are consecutive, so a
        // quadruple is placed by the first row and column of its two index tables. The
        // engine's blocks run over its first pair's function pairs, then its second's.
        const double kscale = -(restricted ? 0.25 : 0.5) * g;
        const size_t size = static_cast<size_t>(ncb) * nck;
        for (int fb = 0; fb < bra.nf; ++fb) {
          digest.oa = origins[bra.origin + fb].first;
          digest.ob = origins[bra.origin + fb].second;
          const double* pxy = packedP.data() + bra.packed + static_cast<size_t>(fb) * ncb;
          double* jxy = packedJ.data() + bra.packed + static_cast<size_t>(fb) * ncb;
          for (int fk = 0; fk < ket.nf; ++fk) {
            digest.oc = origins[ket.origin + fk].first;
            digest.od = origins[ket.origin + fk].second;
            const double* v =
                values + (swapped ? static_cast<size_t>(fk) * bra.nf + fb
                                  : static_cast<size_t>(fb) * ket.nf + fk) * size;
            const double* pzw = packedP.data() + ket.packed + static_cast<size_t>(fk) * nck;
            double* jzw = packedJ.data() + ket.packed + static_cast<size_t>(fk) * nck;
            if (!exchange) {
              digest.Digest<true, false>(swapped, v, pxy, pzw, g, jxy, jzw, nullptr, 0.0,
                                         nullptr);
            } else {
              digest.Digest<true, true>(swapped, v, pxy, pzw, g, jxy, jzw, p1, kscale, ad);
              if (!restricted)
                digest.Digest<false, true>(swapped, v, pxy, pzw, g, jxy, jzw, p2, kscale, bd);
            }
          }
        }
      }
    };
    // With an integral cache a bra pair must come back to the thread that stored its quartets,
    // so the pairs are dealt round-robin; without one, threads take them as they free up, the
    // last pairs (with the most kets) first, so that the short tasks fill the end.
    if (caching) {
#pragma omp for schedule(static, 1) nowait
      for (int i = 0; i < npairs; ++i) process(i);
    } else {
#pragma omp for schedule(dynamic, 1) nowait
      for (int k = 0; k < npairs; ++k) process(npairs - 1 - k);
    }
  }
  // A region may run on fewer threads than there are engines (a caller that computes a small
  // system on one thread): the slots no thread took stay empty and add nothing.
  std::vector<double> packedJ(packedSize, 0.0);
  for (int t = 0; t < threads; ++t)
    for (size_t k = 0; k < partPackedJ[t].size(); ++k) packedJ[k] += partPackedJ[t][k];
  Eigen::MatrixXd J = Eigen::MatrixXd::Zero(n, n), A, B;
  forEachPacked([&](int r, int c, size_t k) { J(r, c) += packedJ[k]; });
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
