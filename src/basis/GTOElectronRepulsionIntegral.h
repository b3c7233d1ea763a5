// The electron-repulsion integral engine: one object per thread with the work buffers of every
// path; contracted, normalised Cartesian (ab|cd) and their first derivatives for one quartet.
#pragma once

#include <cmath>
#include <cstdint>

#include "chem/Vec3D.h"

namespace vexalo {

class GTOQuartetData;

class GTOElectronRepulsionIntegral {
 public:
  // Highest angular momentum with generated kernels; pair types 0 .. 20, quartet types 0 .. 230.
  static constexpr int MaxGeneratedL = 5;
  static constexpr int MaxGeneratedPairType = MaxGeneratedL * (MaxGeneratedL + 3) / 2;
  static constexpr int MaxGeneratedQuartetType =
      MaxGeneratedPairType * (MaxGeneratedPairType + 3) / 2;

  // Per primitive quartet: the 21 doubles every vertical-recursion kernel reads by position.
  struct VRRArgs {
    double T;                // rho |P - Q|^2
    double twoT;             // 2T
    double prefactorExpT;    // prefactor * exp(-T)
    double oneOver2Zeta;     // 1 / (2 zeta)
    double rhoOverZeta;      // rho / zeta
    double oneOver2Eta;      // 1 / (2 eta)
    double rhoOverEta;       // rho / eta
    double oneOver2ZetaEta;  // 1 / (2 (zeta + eta))
    double prefactor;        // 2 pi^(5/2) Kab Kcd / (zeta eta sqrt(zeta + eta))
    Vec3D PA;                // P - A
    Vec3D QC;                // Q - C
    Vec3D rhoOverZetaPQ;     // (rho / zeta)(P - Q)
    Vec3D rhoOverEtaPQ;      // (rho / eta)(P - Q)
  };

  // A vertical-recursion kernel: (record, Boys values in descending order, scratch, output).
  typedef void (*VRRFunction)(VRRArgs const&, double const*, double*, double*);

  // Primitive quartets of a run taken on vector lanes together.
  static constexpr int RunLanes = 16;
  // The record values of up to RunLanes primitive quartets, lane t of each array (the same
  // doubles as the records' fields).
  struct VRRRunArgs {
    double PA[3][RunLanes];
    double QC[3][RunLanes];
    double rhoOverZetaPQ[3][RunLanes];
    double rhoOverEtaPQ[3][RunLanes];
    double rhoOverZeta[RunLanes];
    double rhoOverEta[RunLanes];
    double oneOver2Zeta[RunLanes];
    double oneOver2Eta[RunLanes];
    double oneOver2ZetaEta[RunLanes];
  };
  // A vertical-recursion kernel over a run: (count, values, Boys values boys[k * RunLanes + t]
  // with k as in VRRFunction, output out[i * RunLanes + t]); lane t gives the values of the
  // VRRFunction of the class on record t, bit for bit.
  typedef void (*VRRRunFunction)(int, VRRRunArgs const&, double const*, double*);

  int MaxL;
  int MaxB;
  double* WorkBuffer;
  double* BoysBuffer;
  double* VRRBuffer;
  double* KetHRRBuffer;
  double* BraHRRBuffer;
  double* ContractionBuffer;
  double* ScratchBuffer;
  // The component factors of the last quartet that had any (N(MaxL)^4 doubles), then the pair
  // factors they were formed from (2 N(MaxL)^2 doubles).
  double* FactorBuffer;

  static constexpr long long BoysBufferSize = 21;
  static constexpr long long VRRBufferSize = 63001;
  static constexpr long long KetHRRBufferSize = 110691;
  static constexpr long long BraHRRBufferSize = 194481;
  static constexpr long long ScratchBufferSize = 30000;

 private:
  mutable int factorRows = 0, factorCols = 0;  // shape of the table in FactorBuffer

 public:

  GTOElectronRepulsionIntegral(int maxL, int maxB);
  ~GTOElectronRepulsionIntegral();
  GTOElectronRepulsionIntegral(GTOElectronRepulsionIntegral const&) = delete;
  GTOElectronRepulsionIntegral& operator=(GTOElectronRepulsionIntegral const&) = delete;

  // Contracted, normalised Cartesian integrals of the quartet, in the quartet's own shell order:
  // blocks (jbra * Bket + jket) of N(la)N(lb)N(lc)N(ld) values, components a, b, c, d (d fastest).
  void Calc(GTOQuartetData const& quartet, double* out) const;
  // The integrals as Calc, and nine sets of derivatives (A x, y, z, B x, y, z, C x, y, z) of the
  // same layout one after the other; the D derivative is minus the sum of the three.
  void CalcFirstDeriv(GTOQuartetData const& quartet, double* integrals,
                      double* derivatives) const;

  // The factor of every component of the quartet (X*numCRTPairKet + Y) in FactorBuffer, or
  // null when it has none. The table is formed again only when the pair factors differ from
  // those of the last table (they depend on the shells' angular momenta alone in the usual
  // basis sets, so a run of quartets of one class forms it once).
  const double* ComponentFactors(GTOQuartetData const& quartet) const;

  // Buffer sizes in doubles.
  long long CalcBufferSize(int la, int lb, int lc, int ld, int ka, int kb, int kc,
                           int kd) const;
  long long CalcVRRBufferSize(int la, int lb, int lc, int ld) const;
  long long CalcHRRBufferSize(int la, int lb, int lc, int ld) const;

  // The paths behind Calc and CalcFirstDeriv.
  void Calc_X_X_X_X(GTOQuartetData const& quartet, double* out) const;
  void Calc_Generic(GTOQuartetData const& quartet, double* out) const;
  void CalcFirstDeriv_X_X_X_X(GTOQuartetData const& quartet, double* integrals,
                              double* derivatives) const;
  void CalcFirstDeriv_Generic(GTOQuartetData const& quartet, double* integrals,
                              double* derivatives) const;
  // Whether CalcFirstDeriv takes the table-driven path for a quartet type, and the doubles of
  // WorkBuffer that path uses for it with the given numbers of contracted pairs.
  static bool HasFirstDerivTable(int quartetType);
  static long long CalcFirstDerivTableSize(int quartetType, int numFuncPairsBra,
                                           int numFuncPairsKet);

  // Obara-Saika vertical recursion for any angular momentum: fills the blocks [e0|f0]^(m),
  // e <= maxBra, f <= maxKet, e + f <= L - m, of a table indexed (e (L+1) + f)(L+1) + m.
  static void DoVRR_Generic(int maxBra, int maxKet, int L, VRRArgs const& args, double** table);

  // The generated vertical-recursion family (Obara-Saika and Rys forms) and its table.
#if __has_include("basis/GTOElectronRepulsionIntegral_012345_OS.inc")
#define TARNU_HAVE_GENERATED_VRR 1
#include "basis/GTOElectronRepulsionIntegral_012345_OS.inc"
#endif

  // The generated Rys first-derivative family and its table D1VRRFunctions.
#if __has_include("basis/GTOElectronRepulsionIntegral_012345_DRK_D1.inc")
#define TARNU_HAVE_GENERATED_D1VRR 1
#include "basis/GTOElectronRepulsionIntegral_012345_DRK_D1.inc"
#endif

  // The generated Rys-quadrature energy kernels DoDRKVRR_* (a second vertical-recursion stage for
  // every class up to h functions, driven by no path of the program) and their table
  // VRRFunctions.
  // The generated Obara-Saika first-derivative vertical kernels DoOSVRRD1_* of the s, p and d
  // classes (types 0 .. 20, driven by no path of the program) and their table VRRD1Funs.
#if __has_include("basis/GTOElectronRepulsionIntegral_012345_OS_D1.inc")
#define TARNU_HAVE_GENERATED_OSD1VRR 1
#include "basis/GTOElectronRepulsionIntegral_012345_OS_D1.inc"
#endif

#if __has_include("basis/GTOElectronRepulsionIntegral_012345_DRK.inc")
#define TARNU_HAVE_GENERATED_DRKVRR 1
#include "basis/GTOElectronRepulsionIntegral_012345_DRK.inc"
#endif
};

}  // namespace vexalo
