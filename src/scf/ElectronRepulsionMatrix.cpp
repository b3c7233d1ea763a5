// The Coulomb and exchange builder: per-thread buffers, engines and caches, density-block
// norms, and the cache controls.
#include "scf/ElectronRepulsionMatrix.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "basis/CartesianSphericalTransformation.h"
#include "basis/GTOElectronRepulsionIntegral.h"
#include "basis/GTOQuartetData.h"
#include "system/ComputationalResource.h"
#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

namespace {

// Uninitialised storage: every buffer is written by the engine or transform before it is read.
double* AllocateBuffer(long long length) {
  // Returns null instead of throwing, so the constructor can report the size that failed.
  return new (std::nothrow) double[static_cast<size_t>(length)];
}

}  // namespace

ElectronRepulsionMatrix::ElectronRepulsionMatrix(int maxL, int maxB, std::size_t memory,
                                                 std::size_t disk)
    : MaxL(maxL), MaxB(maxB) {
  const long long ncart = static_cast<long long>(maxL + 1) * (maxL + 2) / 2;
  // Room for the largest Cartesian quartet: maxL = 2 and maxB = 1 give 6^4 = 1296 doubles. ncart
  // is long long, which keeps the whole product in 64 bits.
  BufferLength = ncart * ncart * ncart * ncart * maxB * maxB * maxB * maxB;
  const int threads = ComputationalResource::GetNumOpenMPThreads();
  for (int t = 0; t < threads; ++t) {
    Buffers.push_back(AllocateBuffer(BufferLength));
    ScratchBuffers.push_back(AllocateBuffer(BufferLength));
    SphBuffers.push_back(AllocateBuffer(BufferLength));
    if (!Buffers.back() || !ScratchBuffers.back() || !SphBuffers.back()) {
      unsigned long long bytes = 8ULL * static_cast<unsigned long long>(BufferLength);
      RunStatus::ErrorTerminate(
          "Fail to allocate memory of %llu bytes = %s for \"ElectronRepulsionMatrix\". (in %s at "
          "line %d, %s)",
          bytes, ByteToHuman(bytes).c_str(), VEXALO_WHERE);
    }
  }
  for (int t = 0; t < threads; ++t) {
    Integrals.push_back(new GTOElectronRepulsionIntegral(MaxL, MaxB));
    Caches.push_back(new IntegralCache());
    // The memory and disk limits are totals, split evenly between the threads' caches; the integer
    // division drops any remainder.
    Caches.back()->Initialize(memory / threads, disk / threads);
  }
}

ElectronRepulsionMatrix::~ElectronRepulsionMatrix() {
  for (double* p : Buffers) delete[] p;
  for (double* p : ScratchBuffers) delete[] p;
  for (double* p : SphBuffers) delete[] p;
  for (GTOElectronRepulsionIntegral* e : Integrals) delete e;
  // Forget skips null entries, so destruction also works after the caches were already released.
  Forget();
}

// D(a, b) becomes the largest absolute element of either density in that block pair. P2 is read
// whatever the calculation type, so it must have the shape of P1. Both orders of a pair are
// computed, so the densities need not be symmetric.
void ElectronRepulsionMatrix::CalcBlockLINFNormDensityMatrix(const BasisSetData& basis,
                                                             int angular_type,
                                                             const Eigen::MatrixXd& P1,
                                                             const Eigen::MatrixXd& P2,
                                                             Eigen::MatrixXd& D) const {
  const int nblk = basis.GetNumContractedGaussianBlocks();
  const auto type = angular_type == 1 ? BasisSetData::Spherical : BasisSetData::Cartesian;
  D.setZero(nblk, nblk);
  for (int a = 0; a < nblk; ++a) {
    const std::vector<int>& ia = basis.GetOneBlockIndexTable(a, type);
    // Eigen cannot take the maximum of an empty block, so a block without functions is skipped and
    // its entries stay zero.
    if (ia.empty()) continue;
    for (int b = 0; b < nblk; ++b) {
      const std::vector<int>& ib = basis.GetOneBlockIndexTable(b, type);
      if (ib.empty()) continue;
      // A block's functions are consecutive.
      const int ra = ia.front(), na = static_cast<int>(ia.size());
      const int rb = ib.front(), nb = static_cast<int>(ib.size());
      double m = P1.block(ra, rb, na, nb).cwiseAbs().maxCoeff();
      m = std::max(m, P2.block(ra, rb, na, nb).cwiseAbs().maxCoeff());
      D(a, b) = m;
    }
  }
}

// Deletes the caches but keeps their slots as null, so the vector still has one entry per thread
// and a second call does nothing. The loop variable is a reference so that the null reaches the
// vector.
void ElectronRepulsionMatrix::Forget() {
  for (IntegralCache*& c : Caches) {
    if (!c) continue;
    c->Clear();
    delete c;
    c = nullptr;
  }
}

// Unlike Forget, keeps the cache objects for further use.
void ElectronRepulsionMatrix::Reset() {
  for (IntegralCache* c : Caches)
    if (c) c->Reset();
}

std::size_t ElectronRepulsionMatrix::GetUsedMemorySize() const {
  if (Caches.empty() || !Caches[0]) return 0;
  // Takes the first thread's figure for every thread, so this is an estimate: 100 in the first of
  // 8 caches reports 800.
  return Caches[0]->GetUsedMemorySize() * Caches.size();
}

std::size_t ElectronRepulsionMatrix::GetUsedDiskSize() const {
  // After Forget the first slot is null and the size is reported as zero.
  if (Caches.empty() || !Caches[0]) return 0;
  return Caches[0]->GetUsedDiskSize() * Caches.size();
}

}  // namespace vexalo
