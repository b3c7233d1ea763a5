// Fock build from the current densities (incremental Coulomb and exchange), energy terms, DIIS
// extrapolation and the generalised eigenproblem F C = S C e.
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SelfConsistentField.h"
#include "scf/TraceOfProduct.h"
#include "model/ComputationalData.h"
#include "system/RunStatus.h"

namespace vexalo {

// Carries one SCF cycle from densities to new orbitals. The one-electron matrices are copied in
// first; CalcFockMatrix then adds the Coulomb, exchange, exchange-correlation and PCM parts, and
// CalcEnergies traces the same matrices with the densities. ExtrapolateFockMatrices replaces the
// Fock matrices in place, so it has to run before DiagonalizeFockMatrices and while the densities
// they were built from are still current. The Coulomb and exchange sums persist between cycles and
// belong to the build densities of the last call.
void SelfConsistentField::TransformOneElectronMatrixToKSpace(const ComputationalData& data) {
  // Only the Gamma point exists: the matrices are taken over unchanged.
  OverlapMatrix = data.overlap_matrix;
  KineticMatrix = data.kinetic_matrix;
  NuclearAttractionMatrix = data.attraction_matrix;
  ECPMatrix = data.pseudopotential_matrix;
  CoreHamiltonian = data.core_matrix;
}

// Coulomb and exchange are linear in the density, so only the change since the last call is
// contracted and added to the running sums. An element going from 0.80 to 0.81 enters as 0.01,
// which lets screening drop more integrals.
void SelfConsistentField::CalcJKMatrix(const ComputationalData& data) {
  const int n = NumBasisFunctions;
  CoulombIncrementAlpha.setZero(n, n);
  CoulombIncrementBeta.setZero(n, n);
  ExchangeIncrementAlpha.setZero(n, n);
  ExchangeIncrementBeta.setZero(n, n);
  DeltaDensityAlpha = BuildDensityAlpha - PrevBuildDensityAlpha;
  DeltaDensityBeta = BuildDensityBeta - PrevBuildDensityBeta;
  // Near convergence a build from the change would be screened too coarsely (see
  // NeedsFullBuild): the totals restart from the whole build density.
  if (ElectronRepulsionMatrix::NeedsFullBuild(SchwarzTolerance, DeltaDensityAlpha,
                                              DeltaDensityBeta)) {
    // Increment and sums must switch together: adding a whole-density build to sums that were not
    // cleared would count the earlier density twice.
    DeltaDensityAlpha = BuildDensityAlpha;
    DeltaDensityBeta = BuildDensityBeta;
    for (Eigen::MatrixXd* m :
         {&CoulombSumAlpha, &CoulombSumBeta, &ExchangeSumAlpha, &ExchangeSumBeta})
      m->setZero(n, n);
  }
  data.eri_matrix->CalcJK(data.basis, data.angular_type, SCFType, SchwarzTolerance, data.pair_data,
                          DeltaDensityAlpha, DeltaDensityBeta, UseExactExchange,
                          CoulombIncrementAlpha, CoulombIncrementBeta, ExchangeIncrementAlpha,
                          ExchangeIncrementBeta);
  // Stored after a full build as well as an incremental one, so the sums and the previous density
  // keep describing the same state.
  PrevBuildDensityAlpha = BuildDensityAlpha;
  PrevBuildDensityBeta = BuildDensityBeta;
  CoulombNewAlpha = CoulombSumAlpha + CoulombIncrementAlpha;
  CoulombNewBeta = CoulombSumBeta + CoulombIncrementBeta;
  ExchangeNewAlpha = ExchangeSumAlpha + ExchangeIncrementAlpha;
  ExchangeNewBeta = ExchangeSumBeta + ExchangeIncrementBeta;
  CoulombSumAlpha = CoulombMatrixAlpha = CoulombNewAlpha;
  CoulombSumBeta = CoulombMatrixBeta = CoulombNewBeta;
  // The sum needs its own copy because CalcFockMatrix scales ExchangeMatrixAlpha in place. With
  // ExxCoeff 0.2, an element of -1.0 becomes -0.2 there while the sum keeps -1.0 for the next
  // increment.
  ExchangeSumAlpha = ExchangeMatrixAlpha = ExchangeNewAlpha;
  ExchangeSumBeta = ExchangeMatrixBeta = ExchangeNewBeta;
}

void SelfConsistentField::CalcXCMatrix(const ComputationalData& data) {
  // This exit leaves the XC matrices as they are, yet CalcFockMatrix adds them regardless, so
  // without a functional they must already be zero and of full size.
  if (!IsKohnSham) {
    XCEnergy = 0.0;
    return;
  }
  if (!data.xc_matrix || data.xc_matrix->NumBasisFunctions != NumBasisFunctions)
    RunStatus::ErrorTerminate(
        "No exchange-correlation grid has been built for this basis set. (in %s at line %d, %s)",
        VEXALO_WHERE);
  XCEnergy = data.xc_matrix->CalcMatrixAndEnergy(*Functional, DensityMatrixAlpha,
                                                 DensityMatrixBeta, XCWorkMatrixAlpha,
                                                 XCWorkMatrixBeta);
  XCMatrixAlpha = XCWorkMatrixAlpha;
  XCMatrixBeta = XCWorkMatrixBeta;
}

void SelfConsistentField::CalcFockMatrix(const ComputationalData& data) {
  CalcJKMatrix(data);
  CalcXCMatrix(data);
  CalcPCMMatrix(data);
  // Scaling follows CalcJKMatrix and precedes CalcEnergies, whose exchange terms therefore carry
  // the coefficient already.
  ExchangeMatrixAlpha *= ExxCoeff;
  ExchangeMatrixBeta *= ExxCoeff;
  // Exchange is added, not subtracted, so its matrices must bring their own negative sign.
  FockMatrixAlpha = CoreHamiltonian + XCMatrixAlpha + CoulombMatrixAlpha + ExchangeMatrixAlpha + PCMMatrix;
  FockMatrixBeta = CoreHamiltonian + XCMatrixBeta + CoulombMatrixBeta + ExchangeMatrixBeta + PCMMatrix;
}

// Needs the matrices built from the present densities. The factor 0.5 corrects for each electron
// pair being counted twice in the trace; one-electron terms take the total density without it.
// XCEnergy is used as stored, because the functional is not linear in the density and a trace
// would not give it.
void SelfConsistentField::CalcEnergies() {
  const Eigen::MatrixXd& pa = DensityMatrixAlpha;
  const Eigen::MatrixXd& pb = DensityMatrixBeta;
  Eigen::MatrixXd p = pa + pb;
  CoulombEnergyAlpha = 0.5 * TraceOfProduct(pa, CoulombMatrixAlpha);
  CoulombEnergyBeta = 0.5 * TraceOfProduct(pb, CoulombMatrixBeta);
  CoulombEnergy = CoulombEnergyAlpha + CoulombEnergyBeta;
  ExchangeEnergyAlpha = 0.5 * TraceOfProduct(pa, ExchangeMatrixAlpha);
  ExchangeEnergyBeta = 0.5 * TraceOfProduct(pb, ExchangeMatrixBeta);
  ExchangeEnergy = ExchangeEnergyAlpha + ExchangeEnergyBeta;
  TwoElectronEnergy = CoulombEnergy + ExchangeEnergy;
  KineticEnergy = TraceOfProduct(p, KineticMatrix);
  ElectronNuclearEnergy = TraceOfProduct(p, NuclearAttractionMatrix);
  PseudoPotentialEnergy = TraceOfProduct(p, ECPMatrix);
  SCFEnergy = XCEnergy + NuclearRepulsionEnergy + DispersionEnergy + PCMEnergy + KineticEnergy +
              TwoElectronEnergy + ElectronNuclearEnergy + PseudoPotentialEnergy;
}

// Uses F P S - S P F as the error, which vanishes once the Fock matrix and density are consistent.
// The returned label tells whether the matrices were extrapolated or left for plain
// diagonalisation.
std::string SelfConsistentField::ExtrapolateFockMatrices() {
  std::string label = "diag";
  if (!UseDIIS) return label;
  const int n = NumBasisFunctions;
  const Eigen::MatrixXd& S = OverlapMatrix;
  Eigen::MatrixXd fps = FockMatrixAlpha * DensityMatrixAlpha * S;
  Eigen::MatrixXd ea = fps - fps.transpose();  // S P F = (F P S)^T for symmetric F, P, S
  bool done = false;
  if (SCFType == R) {
    Eigen::VectorXd error = Eigen::Map<const Eigen::VectorXd>(ea.data(), Eigen::Index(n) * n);
    done = DIISAlpha.ExtrapolateSolution(error, FockMatrixAlpha, FockMatrixAlpha);
  } else {
    Eigen::MatrixXd fpsb = FockMatrixBeta * DensityMatrixBeta * S;
    Eigen::MatrixXd eb = fpsb - fpsb.transpose();
    // Both spins share one error vector, so the two extrapolators see the same history. For n = 2,
    // alpha fills entries 0-3 and beta 4-7. Eigen::Index keeps the product from overflowing int,
    // as 2 * n * n would at n = 40000.
    Eigen::VectorXd error(Eigen::Index(2) * n * n);
    error.head(Eigen::Index(n) * n) = Eigen::Map<const Eigen::VectorXd>(ea.data(), Eigen::Index(n) * n);
    error.tail(Eigen::Index(n) * n) = Eigen::Map<const Eigen::VectorXd>(eb.data(), Eigen::Index(n) * n);
    DIISAlpha.ExtrapolateSolution(error, FockMatrixAlpha, FockMatrixAlpha);
    done = DIISBeta.ExtrapolateSolution(error, FockMatrixBeta, FockMatrixBeta);
  }
  if (done) label = "diis";
  return label;
}

// Factors S = L L^T to turn F C = S C e into an ordinary symmetric eigenproblem. The overlap must
// be positive definite, which a linearly dependent basis violates.
void SelfConsistentField::DiagonalizeFockMatrices() {
  auto solve = [&](const Eigen::MatrixXd& f, Eigen::MatrixXd& c, Eigen::VectorXd& e) {
    Eigen::LLT<Eigen::MatrixXd> llt(OverlapMatrix);
    const auto l = llt.matrixL();
    // Only the lower triangle of the Fock matrix is read; the upper one is mirrored from it.
    Eigen::MatrixXd a = f.selfadjointView<Eigen::Lower>();
    l.solveInPlace(a);                                     // L^-1 F
    Eigen::MatrixXd at = a.transpose();
    l.solveInPlace(at);                                    // L^-1 (L^-1 F)^T = L^-1 F L^-T
    // Eigenvalues come out in increasing order, so the first columns of C are the lowest orbitals.
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(at);
    c = es.eigenvectors();
    // V has orthonormal columns, so after this step C^T S C is the identity.
    llt.matrixU().solveInPlace(c);                         // C = L^-T V
    e = es.eigenvalues();
  };
  solve(FockMatrixAlpha, MOCoefficientsAlpha, MOEnergiesAlpha);
  if (SCFType == U) solve(FockMatrixBeta, MOCoefficientsBeta, MOEnergiesBeta);
}

}  // namespace vexalo
