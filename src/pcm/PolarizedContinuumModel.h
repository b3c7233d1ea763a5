// The polarizable continuum around a quantum-chemical molecule: apparent surface charges q on
// the cavity points solve K q = R V for the solute's electrostatic potential V at the points,
// with K and R of the IEF-PCM, COSMO or C-PCM model. The cavity and the matrices are built once
// per geometry and K is factorised then, so every Fock build solves with the kept factors. For
// IEF-PCM, K = (I - T) S is kept as the factors of I - T and of S, which costs half of forming
// the product and factorising it.
#pragma once

#include <Eigen/Dense>
#include <cmath>
#include <string>
#include <vector>

#include "chem/Molecule.h"
#include "chem/Solvents.h"
#include "chem/Vec3D.h"
#include "pcm/Tesselation.h"

namespace vexalo {

class PolarizedContinuumModel {
 public:
  struct PCMArgs {
    int Model = 0;  // 0 IEF-PCM, 1 COSMO, 2 C-PCM
    Solvents::SolventInformation Solvent{"", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    Tesselation::TSSArgs TSS;
    PCMArgs() {}
    // The "pcm" block.
    void Set(const std::vector<std::string>& lines);
  };

  PolarizedContinuumModel() {}
  ~PolarizedContinuumModel() {}

  // Copies the options and takes each atom's UFF or Bondi radius (Angstrom, converted to bohr).
  void Initialize(const PCMArgs& args, const Molecule& molecule);
  // Builds the cavity for the atom positions (bohr) and the model's matrices and factors.
  void Tesselate(const std::vector<Vec3D>& coords);
  bool IsActive() const { return !Args.Solvent.name.empty(); }

  const Solvents::SolventInformation& GetSolventInfo() const { return Args.Solvent; }
  const Tesselation::TSSResults& GetTesselationResults() const { return Surface; }

  // q with K q = R V.
  void SolveCharge(const Eigen::VectorXd& V, Eigen::VectorXd& q) const;
  // The charges of the symmetric part of the response, (K^-1 R + (K^-1 R)^T) V / 2: the
  // derivative of the energy V.q/2 with respect to V. Equal to SolveCharge's for COSMO and
  // C-PCM, whose response is symmetric.
  void SolveSymmetricCharge(const Eigen::VectorXd& V, Eigen::VectorXd& q) const;
  // The derivative of V.q/2 with respect to the atom positions through the cavity at fixed V
  // (the points' positions and areas enter S, DA, K and R); added to grad, one entry per atom
  // of the last Tesselate. dPoints and dAreas may carry further partial derivatives of the
  // caller's with respect to the point positions (bohr) and areas; they are added too.
  void AddCavityGradient(const Eigen::VectorXd& V, std::vector<Vec3D> dPoints,
                         std::vector<Vec3D>& grad) const;

  // "swig" puts a Gaussian charge on every point ("switching" and "sphere" put point charges).
  // Point i of unswitched area E_i = R^2 w_i and switching factor F_i (switched area
  // a_i = E_i F_i) has the exponent zeta_i = GaussianExponent/sqrt(E_i) and the self-potential
  // S_ii = zeta_i sqrt(2/pi)/F_i; two points interact through S_ij = erf(zeta_ij d)/d with
  // zeta_ij = zeta_i zeta_j/sqrt(zeta_i^2 + zeta_j^2), and DA_ij is the normal derivative of
  // that; the diagonal of DA is the sphere's own term -S_ii a_i/(2 R_i). A point that another
  // sphere covers fades out smoothly (its charge goes to 0 with F_i), and neighbouring points
  // of two spheres never see a singular 1/d, so the energy is smooth in the atom positions.
  bool UsesGaussianCharges() const { return Args.TSS.Method == 0; }
  // The interaction of two surface charges at distance d: S = 1/d for point charges (zeta = 0),
  // erf(zeta d)/d for Gaussians of pair exponent zeta. The normal derivative that enters DA is
  // (d.n) h with h = -(dS/dd)/d, and k = (dh/dd)/d serves the gradient.
  struct PairKernel {
    double S, h, k;
  };
  static PairKernel CalcPairKernel(double zeta, double d);
  // 1.104 sqrt(4 pi): the self-potential of a point charge of area a is this / sqrt(a).
  static constexpr double SelfPotentialFactor = 3.9135781027993795;
  // 1.104 pi sqrt(2): a Gaussian of exponent this/sqrt(E) has the self-potential of a point
  // charge of area E.
  static constexpr double GaussianExponent = 4.904942763726836;
  static double PairExponent(double zi, double zj) { return zi * zj / std::sqrt(zi * zi + zj * zj); }
  // S_ii and DA_ii of a Gaussian point of unswitched area E, switched area a, sphere radius R.
  static double GaussianSelfPotential(double E, double a) { return SelfPotentialFactor * std::sqrt(E) / a; }
  static double GaussianSelfDA(double E, double R) { return -SelfPotentialFactor * std::sqrt(E) / (2.0 * R); }

  void CalcFIXPVASandDA();
  void CalcIEFPCMKandR();
  void CalcCOSMOKandR();
  void CalcCPCMKandR();

  PCMArgs Args;
  Tesselation::TSSResults Surface;
  Tesselation Tesselator;
  int NumSurfacePoints = 0;
  // K is formed for COSMO and C-PCM (it is S); for IEF-PCM only its two factors are kept.
  Eigen::MatrixXd SMatrix, DAMatrix, KMatrix, RMatrix;
  // The atom positions of the last Tesselate and the LU factors of S and, for IEF-PCM, I - T.
  std::vector<Vec3D> Coordinates;
  // The Gaussian exponent of every point (empty for point charges).
  std::vector<double> Exponents;
  Eigen::PartialPivLU<Eigen::MatrixXd> SFactors, ITFactors;

 private:
  // K^-1 x and K^-T x with the kept factors.
  Eigen::VectorXd SolveK(const Eigen::VectorXd& x) const;
  Eigen::VectorXd SolveKTransposed(const Eigen::VectorXd& x) const;
};

}  // namespace vexalo
