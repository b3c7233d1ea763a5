// The block-localised (targeted state orbitals) SCF: an unrestricted SCF whose orbitals stay,
// block by block, linear combinations of their block's expansion vectors, each block holding a
// fixed number of alpha and beta electrons. The block orbitals are not orthogonal to each other:
// the density is that of the non-orthogonal determinant, and every block is diagonalised in the
// Fock matrix projected away from the occupied space of the other blocks.
#include <algorithm>
#include <cmath>

#include "model/ComputationalData.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SCFLoopSummary.h"
#include "scf/SelfConsistentField.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

void RefuseRestricted(SelfConsistentField::Type type) {
  if (type == SelfConsistentField::R)
    RunStatus::ErrorTerminate(
        "TSO cannot be performed in restricted SCF calculations. (in %s at line %d, %s)",
        VEXALO_WHERE);
}

}  // namespace

// P = C W C^T with W = (C^T S C)^-1, P_b = C W_b X_b^T, where X_b are the block's columns of C
// and W_b the matching columns of W. A singular occupied overlap (linearly dependent block
// orbitals) stops the run.
void SelfConsistentField::CalcDeterminantDensities(const Eigen::MatrixXd& c, const Eigen::MatrixXd& s,
                                                   const std::vector<int>& counts, Eigen::MatrixXd& p,
                                                   std::vector<Eigen::MatrixXd>& blocks,
                                                   const char* spin) {
  const int n = static_cast<int>(s.rows());
  const int total = static_cast<int>(c.cols());
  Eigen::MatrixXd w;
  if (total > 0) {
    const Eigen::MatrixXd m = c.transpose() * s * c;
    Eigen::LLT<Eigen::MatrixXd> llt(m);
    // The occupied overlap is symmetric positive definite unless the occupied block orbitals
    // are linearly dependent; its smallest eigenvalue tells how far from singular it is.
    const double smallest = Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(m, Eigen::EigenvaluesOnly)
                                .eigenvalues()(0);
    if (llt.info() != Eigen::Success || !(smallest > 1e-12 * m.diagonal().maxCoeff()))
      RunStatus::ErrorTerminate(
          "The overlap matrix of the occupied %s block orbitals is singular: the occupied "
          "orbitals of the blocks are linearly dependent. (in %s at line %d, %s)",
          spin, VEXALO_WHERE);
    w = llt.solve(Eigen::MatrixXd::Identity(total, total));
  }
  const Eigen::MatrixXd cw = total > 0 ? Eigen::MatrixXd(c * w) : Eigen::MatrixXd::Zero(n, 0);
  p = total > 0 ? Eigen::MatrixXd(cw * c.transpose()) : Eigen::MatrixXd::Zero(n, n);
  int first = 0;
  for (size_t b = 0; b < counts.size(); ++b) {
    const int k = counts[b];
    if (k > 0)
      blocks[b].noalias() = cw.middleCols(first, k) * c.middleCols(first, k).transpose();
    else
      blocks[b].setZero(n, n);
    first += k;
  }
}

void SelfConsistentField::CalcBlockOverlapMatrices() {
  BlockOverlapAlpha.clear();
  BlockOverlapBeta.clear();
  for (int b = 0; b < NumBlocks; ++b) {
    BlockOverlapAlpha.push_back(BlockSpaceAlpha[b].transpose() * OverlapMatrix * BlockSpaceAlpha[b]);
    BlockOverlapBeta.push_back(BlockSpaceBeta[b].transpose() * OverlapMatrix * BlockSpaceBeta[b]);
  }
}

void SelfConsistentField::CalcBlockDensityMatrices() {
  const int n = NumBasisFunctions;
  OccupanciesAlpha = Eigen::VectorXd::Zero(n);
  OccupanciesBeta = Eigen::VectorXd::Zero(n);
  RefuseRestricted(SCFType);
  Eigen::MatrixXd occ_alpha(n, BlockNumAlphaElectronsTotal), occ_beta(n, BlockNumBetaElectronsTotal);
  int ka = 0, kb = 0;
  for (int b = 0; b < NumBlocks; ++b) {
    const int o = BlockOrbitalOffsets[b];
    const int na = BlockNumAlphaElectrons[b], nb = BlockNumBetaElectrons[b];
    OccupanciesAlpha.segment(o, na).setConstant(1.0);
    OccupanciesBeta.segment(o, nb).setConstant(1.0);
    occ_alpha.middleCols(ka, na) = MOCoefficientsAlpha.middleCols(o, na);
    occ_beta.middleCols(kb, nb) = MOCoefficientsBeta.middleCols(o, nb);
    ka += na;
    kb += nb;
  }
  FermiLevel = 0.0;
  CalcDeterminantDensities(occ_alpha, OverlapMatrix, BlockNumAlphaElectrons, DensityMatrixAlpha,
                       BlockDensityAlpha, "alpha");
  CalcDeterminantDensities(occ_beta, OverlapMatrix, BlockNumBetaElectrons, DensityMatrixBeta,
                       BlockDensityBeta, "beta");
  BuildDensityAlpha = DensityMatrixAlpha;
  BuildDensityBeta = DensityMatrixBeta;
  for (int b = 0; b < NumBlocks; ++b) {
    const Eigen::MatrixXd ya = BlockMOCoefficientsAlpha[b].leftCols(BlockNumAlphaElectrons[b]);
    const Eigen::MatrixXd yb = BlockMOCoefficientsBeta[b].leftCols(BlockNumBetaElectrons[b]);
    BlockLocalDensityAlpha[b] = ya * ya.transpose();
    BlockLocalDensityBeta[b] = yb * yb.transpose();
  }
}

void SelfConsistentField::DiagonalizeBlockLocalizedFockMatrices() {
  const int n = NumBasisFunctions;
  const Eigen::MatrixXd identity = Eigen::MatrixXd::Identity(n, n);
  const Eigen::MatrixXd q_alpha = identity - DensityMatrixAlpha * OverlapMatrix;
  const Eigen::MatrixXd q_beta = identity - DensityMatrixBeta * OverlapMatrix;
  BlockOrbitalGradient = 0.0;
  for (int b = 0; b < NumBlocks; ++b) {
    const int m = BlockNumBasisFunctions[b];
    const int o = BlockOrbitalOffsets[b];
    // The block's expansion vectors with the occupied space of the other blocks projected out.
    const Eigen::MatrixXd t_alpha =
        (q_alpha + BlockDensityAlpha[b] * OverlapMatrix) * BlockSpaceAlpha[b];
    const Eigen::MatrixXd t_beta = (q_beta + BlockDensityBeta[b] * OverlapMatrix) * BlockSpaceBeta[b];
    RefuseRestricted(SCFType);
    Eigen::MatrixXd f_alpha = t_alpha.transpose() * FockMatrixAlpha * t_alpha;
    Eigen::MatrixXd f_beta = t_beta.transpose() * FockMatrixBeta * t_beta;
    // The block's orbital gradient: the commutator of the projected Fock matrix with the
    // occupied projector, E_b = S_b D_b F'_b - F'_b D_b S_b, formed as X_b - X_b^T with
    // X_b = S_b D_b F'_b (I - D_b S_b). It vanishes exactly when the occupied block orbitals are
    // eigenvectors of F'_b, that is at a stationary point of the constrained problem, and it is
    // the DIIS error.
    const Eigen::MatrixXd im = Eigen::MatrixXd::Identity(m, m);
    const Eigen::MatrixXd& sa = BlockOverlapAlpha[b];
    const Eigen::MatrixXd& sb = BlockOverlapBeta[b];
    const Eigen::MatrixXd& da = BlockLocalDensityAlpha[b];
    const Eigen::MatrixXd& db = BlockLocalDensityBeta[b];
    const Eigen::MatrixXd xa = sa * da * f_alpha * (im - da * sa);
    const Eigen::MatrixXd xb = sb * db * f_beta * (im - db * sb);
    const Eigen::MatrixXd ea = xa - xa.transpose();
    const Eigen::MatrixXd eb = xb - xb.transpose();
    if (m > 0)
      BlockOrbitalGradient =
          std::max({BlockOrbitalGradient, ea.cwiseAbs().maxCoeff(), eb.cwiseAbs().maxCoeff()});
    if (UseDIIS) {
      // Column by column, alpha then beta: one joint error for both histories of the block.
      Eigen::VectorXd error(2 * m * m);
      error.head(m * m) = Eigen::Map<const Eigen::VectorXd>(ea.data(), m * m);
      error.tail(m * m) = Eigen::Map<const Eigen::VectorXd>(eb.data(), m * m);
      // An error larger than the last one means the extrapolation has left the region where
      // the history describes the problem: with the old pairs kept, the extrapolated matrices
      // can stall at a point that is not stationary (a core hole in formaldehyde does). The
      // history then starts again from this pair, so this step is a plain diagonalisation.
      // Errors that grow for kRestartRun iterations in a row mean a steady descent away from
      // the start, which plain steps follow only slowly: from then on this SCF extrapolates
      // from the whole history again and no longer restarts it.
      constexpr int kRestartRun = 8;
      DIIS& history_alpha = BlockDIISAlpha[b];
      DIIS& history_beta = BlockDIISBeta[b];
      const double norm = error.norm();
      if (BlockDIISRestartRun[b] < kRestartRun && norm > 0.0) {
        if (!history_alpha.Errors.empty() && norm > history_alpha.Errors.back().norm()) {
          history_alpha.Reset();
          history_beta.Reset();
          ++BlockDIISRestartRun[b];
        } else {
          BlockDIISRestartRun[b] = 0;
        }
      }
      history_alpha.ExtrapolateSolution(error, f_alpha, f_alpha);
      history_beta.ExtrapolateSolution(error, f_beta, f_beta);
    }
    auto solve = [&](const Eigen::MatrixXd& f, const Eigen::MatrixXd& s, const Eigen::MatrixXd& space,
                     Eigen::MatrixXd& mo, Eigen::VectorXd& energies, Eigen::MatrixXd& u,
                     const char* spin) {
      // F u = e S u through the Cholesky factor of the block overlap, read from the lower
      // triangle of F.
      // Rounding can leave a tiny positive pivot for exactly dependent vectors: a pivot below
      // 1e-8 of the largest norm counts as failed.
      Eigen::LLT<Eigen::MatrixXd> llt(s);
      if (llt.info() != Eigen::Success ||
          !(llt.matrixLLT().diagonal().minCoeff() > 1e-8 * std::sqrt(s.diagonal().maxCoeff())))
        RunStatus::ErrorTerminate(
            "The overlap matrix of the %s expansion vectors of block %d is not positive definite: "
            "the vectors are linearly dependent. (in %s at line %d, %s)",
            spin, b + 1, VEXALO_WHERE);
      const Eigen::MatrixXd l = llt.matrixL();
      const Eigen::MatrixXd full = f.selfadjointView<Eigen::Lower>();
      Eigen::MatrixXd a = l.triangularView<Eigen::Lower>().solve(full);
      a = l.triangularView<Eigen::Lower>().solve(a.transpose()).transpose();
      Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(a);
      u = l.transpose().triangularView<Eigen::Upper>().solve(eig.eigenvectors());
      mo.middleCols(o, m) = space * u;
      energies.segment(o, m) = eig.eigenvalues();
    };
    solve(f_alpha, BlockOverlapAlpha[b], BlockSpaceAlpha[b], MOCoefficientsAlpha, MOEnergiesAlpha,
          BlockMOCoefficientsAlpha[b], "alpha");
    solve(f_beta, BlockOverlapBeta[b], BlockSpaceBeta[b], MOCoefficientsBeta, MOEnergiesBeta,
          BlockMOCoefficientsBeta[b], "beta");
  }
}

void SelfConsistentField::DoTSOSCFIterations(const SCFArgs&, const ComputationalData& data) {
  if (NumPHOBoundaryAtoms > 0)
    RunStatus::ErrorTerminate(
        "Currently, TSO cannot work together with PHO. (in %s at line %d, %s)", VEXALO_WHERE);
  RunBlockLocalizedIterations(data, false);
}

void SelfConsistentField::RunBlockLocalizedIterations(const ComputationalData& data,
                                                      bool excitation) {
  Converged = false;
  std::string label = "guess";
  const std::string dashes(93, '-');
  if (ProgressPrint) {
    mprintf("%s\n", dashes.c_str());
    mprintf(excitation ? " Under Block-Localized Excitation (BLE) constraint\n"
                       : " Under targeted state orbitals (TSO) constraint\n");
    mprintf("%s\n", dashes.c_str());
    mprintf("%5s %20s %20s %11s %11s %7s %12s\n", "#it", "SCF energy", "2e energy", "|deltaE|",
            "|deltaP|", "Orbital", "Time/second");
    mprintf("%s\n", dashes.c_str());
  }
  timeval loop_start{}, row_start{}, now{};
  RunStatus::GetTime(loop_start);
  RunStatus::GetTime(row_start);
  CalcBlockOverlapMatrices();
  if (excitation) CalcBLEinitialDensityMatrices(BLEEntriesInUse);
  int iterations = 0;
  for (int k = 1; k <= MaxIterations; ++k) {
    iterations = k;
    if (!excitation) CalcBlockDensityMatrices();
    CalcFockMatrix(data);
    CalcEnergies();
    const double d = BuildDensityAlpha.size() ? BuildDensityAlpha.cwiseAbs().maxCoeff() : 0.0;
    DeltaEnergy = std::fabs(SCFEnergy - LastSCFEnergy);
    DeltaDensity = std::fabs(d - LastMaxDensity);
    LastSCFEnergy = SCFEnergy;
    LastMaxDensity = d;
    RunStatus::GetTime(now);
    double row_seconds = 0.0;
    RunStatus::GetDuration(now, row_start, row_seconds);
    if (ProgressPrint)
      mprintf("%5d %20.8f %20.8f %11.3E %11.3E %7s %12.3f\n", k, SCFEnergy, TwoElectronEnergy,
              DeltaEnergy, DeltaDensity, label.c_str(), row_seconds);
    RunStatus::GetTime(row_start);
    DiagonalizeBlockLocalizedFockMatrices();
    label = UseDIIS ? "diis" : "diag";
    NormalizeMOs();
    if (excitation) CalcBLEDensityMatrices(BLEEntriesInUse);
    ExportWavefunction(data);
    // Small changes of the energy and of the density also occur on a sequence that oscillates
    // or stalls away from the solution: the block orbital gradient of this row's density must
    // be below the density threshold as well.
    if (EnergyCov > DeltaEnergy && DensityCov > DeltaDensity && DensityCov > BlockOrbitalGradient) {
      Converged = true;
      break;
    }
  }
  RunStatus::GetTime(now);
  double total = 0.0;
  RunStatus::GetDuration(now, loop_start, total);
  if (ProgressPrint)
    PrintSCFLoopSummary(dashes, Converged, iterations, total, data.eri_matrix);
  if (!Converged && !data.not_strict)
    RunStatus::ErrorTerminate(kSCFNotConvergedMessage, VEXALO_WHERE);
}

}  // namespace vexalo
