// Coulomb and exchange matrices from repulsion integrals over block quartets, with Schwarz
// screening weighted by density-block norms, one engine, buffer set and integral cache per
// thread.
#pragma once

#include <Eigen/Dense>
#include <cstddef>
#include <vector>

#include "basis/BasisSetData.h"
#include "basis/GTOPairData.h"
#include "scf/IntegralCache.h"

namespace vexalo {

class GTOElectronRepulsionIntegral;

class ElectronRepulsionMatrix {
 public:
  ElectronRepulsionMatrix(int maxL, int maxB, std::size_t memory, std::size_t disk);
  ~ElectronRepulsionMatrix();
  ElectronRepulsionMatrix(const ElectronRepulsionMatrix&) = delete;
  ElectronRepulsionMatrix& operator=(const ElectronRepulsionMatrix&) = delete;

  void CalcSchwarzEstimates(const BasisSetData& basis, int angular_type,
                            std::vector<GTOPairData>& pairs);
  void CalcBlockLINFNormDensityMatrix(const BasisSetData& basis, int angular_type,
                                      const Eigen::MatrixXd& P1, const Eigen::MatrixXd& P2,
                                      Eigen::MatrixXd& D) const;
  // type 0 restricted (only P1 contracted), otherwise unrestricted. Adds the Coulomb matrix to
  // Ja and the exchange matrices (sign and spin factor included) to Ka and Kb; Jb becomes a copy
  // of the new Ja.
  void CalcJK(const BasisSetData& basis, int angular_type, int type, double threshold,
              const std::vector<GTOPairData>& pairs, const Eigen::MatrixXd& P1,
              const Eigen::MatrixXd& P2, bool exchange, Eigen::MatrixXd& Ja, Eigen::MatrixXd& Jb,
              Eigen::MatrixXd& Ka, Eigen::MatrixXd& Kb);
  void Forget();
  void Reset();
  std::size_t GetUsedMemorySize() const;
  std::size_t GetUsedDiskSize() const;

  int MaxL;
  int MaxB;
  long long BufferLength;
  std::vector<double*> Buffers;
  std::vector<double*> ScratchBuffers;
  std::vector<double*> SphBuffers;
  std::vector<GTOElectronRepulsionIntegral*> Integrals;
  std::vector<IntegralCache*> Caches;
};

}  // namespace vexalo
