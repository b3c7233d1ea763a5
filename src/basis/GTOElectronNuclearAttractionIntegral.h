// Nuclear-attraction integrals sum_C q_C <a| 1/|r - C| |b> over one contracted shell pair and a
// list of point charges, and the first derivatives with respect to both shell centres for one
// charge. Obara-Saika: vertical recursion per primitive pair and charge, contraction, then the
// horizontal transfer to the second centre. Pair types up to 20 run through tables of generated
// kernels, larger ones through generic code of the same structure.
#pragma once

#include <tuple>
#include <vector>

#include "basis/GTOPairData.h"
#include "chem/Vec3D.h"

namespace vexalo {

class GTOElectronNuclearAttractionIntegral {
 public:
  static constexpr int MaxGeneratedL = 5;

  // Per primitive pair and point charge at C: the 11 doubles the kernels read by position.
  struct VRRArgs {
    double T;              // zeta |P - C|^2
    double twoT;           // 2T
    double oneOver2Zeta;   // 1/(2 zeta)
    double prefactor;      // 2 pi Kab/zeta
    double prefactorExpT;  // prefactor * exp(-T)
    Vec3D PA;              // P - A
    Vec3D PC;              // P - C
  };
  typedef void (*VRRFunction)(VRRArgs const&, double**);
  typedef std::vector<std::tuple<double, Vec3D>> PointCharges;

  GTOElectronNuclearAttractionIntegral(int maxL, int maxB);
  ~GTOElectronNuclearAttractionIntegral();
  GTOElectronNuclearAttractionIntegral(const GTOElectronNuclearAttractionIntegral&) = delete;
  GTOElectronNuclearAttractionIntegral& operator=(const GTOElectronNuclearAttractionIntegral&) =
      delete;

  // out[k][x][y]: integrals summed over all charges (k = u*Bb + v, y fastest).
  void Calc(GTOPairData const& pair, PointCharges const& charges, double* out) const;
  // For the first charge only: the integrals (out) and six derivative arrays of the same layout
  // (dout): d/dAx, d/dAy, d/dAz, d/dBx, d/dBy, d/dBz.
  void CalcFirstDeriv(GTOPairData const& pair, PointCharges const& charges, double* out,
                      double* dout) const;
  // The two paths, callable directly (the tests compare them).
  void Calc_X_X(GTOPairData const& pair, PointCharges const& charges, double* out) const;
  void Calc_Generic(GTOPairData const& pair, PointCharges const& charges, double* out) const;
  void CalcFirstDeriv_X_X(GTOPairData const& pair, PointCharges const& charges, double* out,
                          double* dout) const;
  void CalcFirstDeriv_Generic(GTOPairData const& pair, PointCharges const& charges, double* out,
                              double* dout) const;

  long long CalcBufferSize(int x, int y, int p, int q) const;
  long long CalcVRRBufferSize(int a, int b) const;
  long long CalcHRRBufferSize(int s, int c) const;

  // Generic vertical recursion over the block list of total L (every block written).
  static void DoVRR_Generic(int la, int lb, int L, VRRArgs const& args, double** blocks);

#if __has_include("basis/GTOElectronNuclearAttractionIntegral_012345.inc")
#include "basis/GTOElectronNuclearAttractionIntegral_012345.inc"
#endif

 private:
  int maxL;
  int maxB;
  double* work;
};

}  // namespace vexalo
