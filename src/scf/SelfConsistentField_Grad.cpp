// The analytic nuclear gradient of a converged SCF: energy-weighted density against the overlap
// derivatives, density against the core-Hamiltonian derivatives, the two-electron derivative,
// the exchange-correlation gradient and the nuclear-repulsion and dispersion gradients.
#include <vector>

#include "dft/XCMatrix.h"
#include "model/ComputationalData.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SelfConsistentField.h"
#include "scf/TraceOfProduct.h"
#include "system/ElapsedSeconds.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

void SelfConsistentField::CalcGrad(const SCFArgs& args, ComputationalData& data) {
  SetPrintLevel(args);
  lmprintf(VerbosePrint, " ---- Self Consistent Field Gradient Begun -----------------\n");
  lmprintf(VerbosePrint, " ===========================================================\n");
  lmprintf(VerbosePrint, "\n");

  const int natom = static_cast<int>(data.nuclear_repulsion_gradient.size());
  std::vector<Vec3D>& gradient = data.scf_results.gradient;
  gradient.assign(natom, Vec3D());

  // The two-electron derivative is contracted with the build densities quartet by quartet.
  lmprintf(VerbosePrint, "Calculate Coulomb and exchange energy derivatives ...");
  timeval start{};
  RunStatus::GetTime(start);
  std::vector<double> two_electron(3 * natom, 0.0);
  data.eri_matrix->CalcJKD1Energy(data.basis, data.angular_type, SCFType, SchwarzTolerance,
                                  data.pair_data, BuildDensityAlpha, BuildDensityBeta,
                                  UseExactExchange, ExxCoeff, two_electron);
  lmprintf(VerbosePrint, " done (%.3f seconds)\n", ElapsedSeconds(start));

  std::vector<Vec3D> xc(natom, Vec3D());
  if (IsKohnSham) {
    lmprintf(VerbosePrint, "Calculate exchange-correlation energy derivatives ...");
    RunStatus::GetTime(start);
    data.xc_matrix->CalcEnergyFirstDeriv(*Functional, DensityMatrixAlpha, DensityMatrixBeta,
                                         xc.data());
    lmprintf(VerbosePrint, " done (%.3f seconds)\n", ElapsedSeconds(start));
  }

  lmprintf(VerbosePrint, "Calculate the energy-weighted matrix ...");
  const Eigen::MatrixXd P = DensityMatrixAlpha + DensityMatrixBeta;
  Eigen::MatrixXd W;
  if (args.UseTSO || args.UseBLE) {
    // The block-localised determinant is no eigenvector set of the full Fock matrix; with
    // P = T (T^T S T)^-1 T^T per spin, the overlap enters the energy through dP = -P dS P, so
    // the energy-weighted matrix is P F P.
    W = DensityMatrixAlpha * FockMatrixAlpha * DensityMatrixAlpha +
        DensityMatrixBeta * FockMatrixBeta * DensityMatrixBeta;
  } else {
    W = MOCoefficientsAlpha *
            MOEnergiesAlpha.cwiseProduct(OccupanciesAlpha).asDiagonal() *
            MOCoefficientsAlpha.transpose() +
        MOCoefficientsBeta * MOEnergiesBeta.cwiseProduct(OccupanciesBeta).asDiagonal() *
            MOCoefficientsBeta.transpose();
  }
  lmprintf(VerbosePrint, " done\n");

  // With PHO boundary atoms the overlap term comes from the PHO transformation, and the MM
  // neighbours of the boundary atoms get gradient entries after the QM atoms.
  const bool pho = NumPHOBoundaryAtoms > 0;
  if (pho) {
    lmprintf(VerbosePrint, "Calculate PHO transformation derivatives ...");
    CalcPHOOrthTransMatrixGrad(data);
    CalcPHOTotalTransMatrixGrad(data);
    ClacPHOModifiedGrad(data);
    lmprintf(VerbosePrint, " done\n");
  }

  lmprintf(VerbosePrint, "Calculate the total SCF derivatives ...");
  RunStatus::GetTime(start);
  const bool dispersion = static_cast<int>(data.dispersion_gradient.size()) == natom;
  for (int a = 0; a < natom; ++a) {
    double g[3];
    for (int c = 0; c < 3; ++c) {
      const int x = 3 * a + c;
      const double ts = pho ? (c == 0 ? PHOModifiedGrad[a].x : c == 1 ? PHOModifiedGrad[a].y : PHOModifiedGrad[a].z)
                            : -TraceOfProduct(data.overlap_matrix_derivatives[x], W);
      const double th = TraceOfProduct(data.core_matrix_derivatives[x], P);
      g[c] = (ts + th) + two_electron[x];
    }
    Vec3D v(g[0], g[1], g[2]);
    const Vec3D& nr = data.nuclear_repulsion_gradient[a];
    v.x += nr.x;
    v.y += nr.y;
    v.z += nr.z;
    if (dispersion) {
      const Vec3D& d = data.dispersion_gradient[a];
      v.x += d.x;
      v.y += d.y;
      v.z += d.z;
    }
    v.x += xc[a].x;
    v.y += xc[a].y;
    v.z += xc[a].z;
    gradient[a] = v;
  }
  CalcPCMGrad(data, gradient);
  if (pho)
    for (size_t i = natom; i < PHOModifiedGrad.size(); ++i) gradient.push_back(PHOModifiedGrad[i]);
  lmprintf(VerbosePrint, "done (%.3f seconds)\n", ElapsedSeconds(start));
  lmprintf(VerbosePrint, "\n");
  lmprintf(VerbosePrint, " ---- Self Consistent Field Gradient Done ------------------\n");
  lmprintf(VerbosePrint, "\n");
}

}  // namespace vexalo
