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
  // Incremental builds. A build from a density change dP drops every quartet whose Schwarz
  // product lies below threshold / max|dP|; what it drops is never restored by a later build,
  // so an SCF that sums such increments carries an error that grows by up to the threshold per
  // dropped quartet and iteration. Once that cut exceeds FullBuildSchwarzCut (the change is
  // below threshold / FullBuildSchwarzCut) the increment would drop quartets of real weight, and
  // the caller builds from the whole density instead: then the screening, and so the energy,
  // depend on the density alone. Never true without screening (threshold <= 0).
  static constexpr double FullBuildSchwarzCut = 1e-5;
  // Under screening, CalcJK builds its quartets without the primitive pairs whose weight times
  // the largest weight (coefficient product times K_ab / zeta) stays below this factor times
  // the threshold.
  static constexpr double PrimitiveCutFactor = 1e-7;
  static bool NeedsFullBuild(double threshold, const Eigen::MatrixXd& dPa,
                             const Eigen::MatrixXd& dPb);
  // The same outputs for densities that need not be symmetric: J[P1] (U: J[P1 + P2]) added to
  // Ja, -X[P1]/2 (U: -X[P1] and -X[P2]) added to Ka and Kb, with X[P](mu, lam) =
  // sum (mu nu|lam sig) P(nu, sig) not symmetric when P is not; Jb becomes a copy of the new Ja.
  // Uses no integral cache, so it may follow Forget.
  void CalcJKWithAsymmDensity(const BasisSetData& basis, int angular_type, int type,
                              double threshold, const std::vector<GTOPairData>& pairs,
                              const Eigen::MatrixXd& P1, const Eigen::MatrixXd& P2, bool exchange,
                              Eigen::MatrixXd& Ja, Eigen::MatrixXd& Jb, Eigen::MatrixXd& Ka,
                              Eigen::MatrixXd& Kb);
  // Derivatives of the Coulomb and exchange matrices with respect to the nuclear coordinates,
  // entry 3 x atom + direction: adds J^x[P1] (U: J^x[P1 + P2]) to JDa[x] and the exchange
  // derivatives (R: -X^x[P1]/2, U: -X^x[P1] and -X^x[P2]) to KDa[x] and KDb[x]; JDb[x] becomes
  // a copy of the new JDa[x]. A quartet is skipped when threshold exceeds the product of the
  // pair Schwarz estimates and the largest density-block norm (with schwarz false, the norm
  // alone).
  void CalcJKD1(const BasisSetData& basis, int angular_type, int type, double threshold,
                const std::vector<GTOPairData>& pairs, const Eigen::MatrixXd& P1,
                const Eigen::MatrixXd& P2, bool exchange, std::vector<Eigen::MatrixXd>& JDa,
                std::vector<Eigen::MatrixXd>& JDb, std::vector<Eigen::MatrixXd>& KDa,
                std::vector<Eigen::MatrixXd>& KDb, bool schwarz = true);
  // The same derivatives contracted with the densities at once: grad[x] receives
  // Tr(Pa JDa[x] + Pb JDb[x] + exx (Pa KDa[x] + Pb KDb[x])) / 2, the derivative of the
  // two-electron energy (R: Pa = P1, Pb = 0). grad holds 3 x atoms entries and is overwritten.
  // Each quartet's derivative integrals are dotted with one weight per integral, so no
  // derivative matrix is formed.
  void CalcJKD1Energy(const BasisSetData& basis, int angular_type, int type, double threshold,
                      const std::vector<GTOPairData>& pairs, const Eigen::MatrixXd& P1,
                      const Eigen::MatrixXd& P2, bool exchange, double exx,
                      std::vector<double>& grad, bool schwarz = true);
  // Response builds (defined with the response code). CalcJK2: the increments of CalcJK for
  // symmetric densities, every quartet computed afresh (the cache is neither read nor written).
  void CalcJK2(const BasisSetData& basis, int angular_type, int type, double threshold,
               const std::vector<GTOPairData>& pairs, const Eigen::MatrixXd& Da,
               const Eigen::MatrixXd& Db, bool calcK, Eigen::MatrixXd& Ja, Eigen::MatrixXd& Jb,
               Eigen::MatrixXd& Ka, Eigen::MatrixXd& Kb);
  // outJ[j] = 2 J[densJ[j]] (symmetric densities, j < nJ) and outK[k] = 2 K[densK[k]] (any
  // densities, k < nK), J[P](m,n) = sum (mn|ls) P(l,s), K[P](m,n) = sum (ml|ns) P(l,s), from
  // one pass over the quartets.
  void CalcTDJK(const BasisSetData& basis, int angular_type,
                const std::vector<GTOPairData>& pairs, double threshold, int nJ, int nK, int n,
                const std::vector<Eigen::MatrixXd>& densJ,
                const std::vector<Eigen::MatrixXd>& densK, std::vector<Eigen::MatrixXd>& outJ,
                std::vector<Eigen::MatrixXd>& outK);
  // Block-pair maxima of |P| over the first count densities.
  void CalcTDBlockMaxABSDensityMatrix(const BasisSetData& basis, int angular_type, int count,
                                      const std::vector<Eigen::MatrixXd>& densities,
                                      Eigen::MatrixXd& out) const;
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

 private:
  // One surviving derivative quartet: the thread, the quartet's first and second pair (engine
  // order), its degeneracy, the atoms of its four centres and the 9 derivative sets (A, B, C;
  // x, y, z each) of count values each, over the basis functions of the angular type.
  struct D1Quartet {
    int thread;
    const GTOPairData* first;
    const GTOPairData* second;
    double degeneracy;
    int atoms[4];
    const double* sets;
    long long count;
  };
  template <class Visit>
  void ForEachD1Quartet(const BasisSetData& basis, int angular_type, double threshold,
                        bool schwarz, const std::vector<GTOPairData>& pairs,
                        const Eigen::MatrixXd& P1, const Eigen::MatrixXd& P2, Visit&& visit);
};

}  // namespace vexalo
