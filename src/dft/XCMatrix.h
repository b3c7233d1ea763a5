// The exchange-correlation quadrature of Kohn-Sham DFT: densities on the molecular grid, the
// exchange-correlation energy and the alpha and beta exchange-correlation matrices.
//
// The grid is processed in batches of nearby points. For each batch only the basis-function
// blocks that are not negligible anywhere in it are evaluated, on the fly, into small
// points-by-functions matrices; the batches are spread over OpenMP threads, each with its own
// scratch and partial matrices, which are summed after the parallel region. Memory stays of
// the order of one batch per thread whatever the size of the grid.
#pragma once

#include <Eigen/Dense>
#include <vector>

#include "basis/BasisSetData.h"
#include "basis/ContractedGaussianBasisBlock.h"
#include "chem/Vec3D.h"
#include "dft/XCFunctional.h"

namespace vexalo {

class GTOValue;

class XCMatrix {
 public:
  // At most this many points form one batch.
  static constexpr int BatchSize = 128;
  // Edge of the cubes that group the points into batches, bohr.
  static constexpr double BatchCellSize = 2.0;
  // A block is skipped on a batch where its values and gradients stay below this.
  static constexpr double BasisThreshold = 1e-12;

  int MaxL = 0;
  int MaxB = 0;
  int NumThreads = 1;
  // Per thread: Cartesian and spherical values, first and second derivatives of one block at
  // one point (MaxB (MaxL+1)(MaxL+2)/2 doubles, times 3 and 6 for the derivatives).
  std::vector<double*> CRTValueBuffers;
  std::vector<double*> CRTFirstDerivBuffers;
  std::vector<double*> CRTSecondDerivBuffers;
  std::vector<double*> SphValueBuffers;
  std::vector<double*> SphFirstDerivBuffers;
  std::vector<double*> SphSecondDerivBuffers;
  std::vector<GTOValue*> GTOValues;

  int NumPoints = 0;
  int NumAtoms = 0;
  int NumBasisFunctions = 0;
  std::vector<Vec3D> Points;  // bohr, grouped by batch
  Eigen::VectorXd Weights;
  std::vector<int> BasisFunctionAtoms;  // atom of each basis function

  // The basis, by blocks: the block, its global function numbers, its reach.
  BasisSetData::AngularType Angular = BasisSetData::Spherical;
  std::vector<ContractedGaussianBasisBlock> Blocks;
  std::vector<std::vector<int>> BlockIndexTables;
  std::vector<double> BlockExtents;  // bohr beyond which a block is negligible

  struct Batch {
    int begin = 0;                // first point
    int end = 0;                  // one past the last point
    std::vector<int> blocks;      // blocks that matter on the batch
    std::vector<int> functions;   // their basis functions, in column order of the batch
  };
  std::vector<Batch> Batches;

  XCMatrix(int maxL, int maxB);
  ~XCMatrix();
  XCMatrix(const XCMatrix&) = delete;
  XCMatrix& operator=(const XCMatrix&) = delete;

  // Copies the grid (points in bohr) and prepares the batches; may be called again.
  void Initialize(const BasisSetData& basis, BasisSetData::AngularType angular, int natoms,
                  const std::vector<Vec3D>& points, const std::vector<double>& weights);

  // Density and its gradient (3 x np) from a density matrix, or from orbitals (one per column)
  // and occupations.
  void CalcRhoSigma(const Eigen::MatrixXd& D, Eigen::VectorXd& rho, Eigen::MatrixXd& grad) const;
  void CalcRhoSigma(const Eigen::MatrixXd& C, const Eigen::VectorXd& occ, Eigen::VectorXd& rho,
                    Eigen::MatrixXd& grad) const;
  // Kinetic-energy density (half the summed squared orbital gradients) and a zero Laplacian.
  void CalcLaplTau(const Eigen::MatrixXd& D, Eigen::VectorXd& lapl, Eigen::VectorXd& tau) const;
  void CalcLaplTau(const Eigen::MatrixXd& C, const Eigen::VectorXd& occ, Eigen::VectorXd& lapl,
                   Eigen::VectorXd& tau) const;

  // Exchange-correlation energy and matrices. Unpolarized: Da is the total density, Db is not
  // read and Vb is returned as zeros.
  double CalcMatrixAndEnergy(const XCFunctional& func, const Eigen::MatrixXd& Da,
                             const Eigen::MatrixXd& Db, Eigen::MatrixXd& Va,
                             Eigen::MatrixXd& Vb) const;
  double CalcMatrixAndEnergy(const XCFunctional& func, const Eigen::MatrixXd& Ca,
                             const Eigen::MatrixXd& Cb, const Eigen::VectorXd& na,
                             const Eigen::VectorXd& nb, Eigen::MatrixXd& Va,
                             Eigen::MatrixXd& Vb) const;
  // The common second half: from densities on the grid (grad_a is scaled in place in the
  // unpolarized path; callers pass scratch arrays).
  double CalcMatrixAndEnergyCore(const XCFunctional& func, Eigen::VectorXd& rho_a,
                                 Eigen::VectorXd& rho_b, Eigen::MatrixXd& grad_a,
                                 Eigen::MatrixXd& grad_b, Eigen::VectorXd& lapl_a,
                                 Eigen::VectorXd& lapl_b, Eigen::VectorXd& tau_a,
                                 Eigen::VectorXd& tau_b, Eigen::MatrixXd& Va,
                                 Eigen::MatrixXd& Vb) const;

  // Exchange-correlation part of the nuclear gradient (hartree/bohr, one vector per atom,
  // overwritten) for fixed grid weights, shifted so that it sums to zero over the atoms.
  void CalcEnergyFirstDeriv(const XCFunctional& func, const Eigen::MatrixXd& Da,
                            const Eigen::MatrixXd& Db, Vec3D* grad) const;
  // The same before the shift: the derivative with respect to the centres of the basis
  // functions with the grid points held in place.
  void CalcBasisCentreDeriv(const XCFunctional& func, const Eigen::MatrixXd& Da,
                            const Eigen::MatrixXd& Db, std::vector<Vec3D>& grad) const;

  // Response kernel of linear-response TDDFT (defined with the response code): per-point
  // vectors built from the ground-state spin densities Da and Db (open_shell false: Da is the
  // total closed-shell density, whose spin density is half of it), for closed-shell singlets or
  // triplets (spin_flip), open-shell spin-conserving or spin-flip excitations, in the LDA form
  // (also for alda0) or the GGA form.
  void CalcTDKernel(const XCFunctional& func, const Eigen::MatrixXd& Da,
                    const Eigen::MatrixXd& Db, bool open_shell, bool spin_flip, bool alda0,
                    double threshold, std::vector<Eigen::VectorXd>& kernel) const;
  void CalcTDKernelCore(const XCFunctional& func, bool open_shell, bool spin_flip, bool alda0,
                        double threshold, const Eigen::VectorXd& rho1,
                        const Eigen::VectorXd& rho2, const Eigen::MatrixXd& grad1,
                        const Eigen::MatrixXd& grad2,
                        std::vector<Eigen::VectorXd>& kernel) const;
  // The GGA-form kernel from the ground-state density gradients (3 x np; grad2 only for open
  // shell) and the per-point derivatives vsigma[0..2], v2rho2[0..2], v2rhosigma[0..5] and
  // v2sigma2[0..5]: 7 vectors for closed shell (singlet, or triplet with spin_flip), 24 for
  // open-shell spin-conserving excitations; weights folded into all but the gradient entries.
  // An open-shell spin-flip GGA kernel does not exist (such kernels take the LDA form).
  void TDKernelGGA(bool open_shell, bool spin_flip, const Eigen::MatrixXd& grad1,
                   const Eigen::MatrixXd& grad2, const std::vector<Eigen::VectorXd>& vsigma,
                   const std::vector<Eigen::VectorXd>& v2rho2,
                   const std::vector<Eigen::VectorXd>& v2rhosigma,
                   const std::vector<Eigen::VectorXd>& v2sigma2,
                   std::vector<Eigen::VectorXd>& kernel) const;
  // Adds the kernel contraction of each trial density (n trials; with pairs, alpha at 2t and
  // beta at 2t + 1) to out. One pass over the grid batches serves all trials.
  void CalcTDKxcMatrix(bool gga, bool pairs, bool alda0, int n,
                       const std::vector<Eigen::VectorXd>& kernel,
                       const std::vector<Eigen::MatrixXd>& densities,
                       std::vector<Eigen::MatrixXd>& out) const;
  // The contraction on the points first .. first + m - 1 of one grid batch, phi (m x nf) the
  // values and grad_phi[0..2] the x, y, z derivatives of the batch's nf functions there: out
  // (nf x nf, overwritten) for one closed-shell or spin-flip trial of density rho and gradient
  // grad (3 x m) on the batch; the GGA form when gga, alda0 off and the kernel has 7 entries.
  void CalcTDKxcMatrixCoreR(bool gga, bool alda0, const std::vector<Eigen::VectorXd>& kernel,
                            int first, const Eigen::MatrixXd& phi, const Eigen::MatrixXd* grad_phi,
                            const Eigen::VectorXd& rho, const Eigen::MatrixXd& grad,
                            Eigen::MatrixXd& out) const;
  // The same for the alpha and beta densities of one open-shell spin-conserving trial, out_a
  // and out_b overwritten; the 24-entry GGA form when gga, else the 3-entry LDA form.
  void CalcTDKxcMatrixCoreU(bool gga, const Eigen::VectorXd& rho_a, const Eigen::VectorXd& rho_b,
                            const Eigen::MatrixXd& grad_a, const Eigen::MatrixXd& grad_b,
                            const std::vector<Eigen::VectorXd>& kernel, int first,
                            const Eigen::MatrixXd& phi, const Eigen::MatrixXd* grad_phi,
                            Eigen::MatrixXd& out_a, Eigen::MatrixXd& out_b) const;

  // Occupied orbitals used by the orbital forms: up to the first step from above 1e-5 to at
  // most 1e-5, or all.
  static int CountOccupied(const Eigen::VectorXd& occ);

 private:
  // Values and electron-coordinate gradients of the batch's functions at its points
  // (points x functions).
  void EvaluateBatch(const Batch& batch, int thread, Eigen::MatrixXd& phi,
                     Eigen::MatrixXd* grad, Eigen::MatrixXd* hess = nullptr) const;
  // The density (and gradient, and tau when asked) of D on the batch's points, written into
  // the grid vectors; phi and g as EvaluateBatch gives them, sub, T and U scratch.
  void BatchDensity(const Batch& batch, const Eigen::MatrixXd& phi, const Eigen::MatrixXd* g,
                    const Eigen::MatrixXd& D, bool need_tau, Eigen::MatrixXd& sub,
                    Eigen::MatrixXd& T, Eigen::MatrixXd& U, Eigen::VectorXd& rho,
                    Eigen::MatrixXd& grad, Eigen::VectorXd* tau) const;
  // Scratch of BatchPotential, kept by each thread from batch to batch.
  struct PotentialWork {
    Eigen::VectorXd wv, c[3];
    Eigen::MatrixXd L, X, N, V;
  };
  // Adds the batch's part of the exchange-correlation matrix of spin s (0 alpha, 1 beta) to
  // out, from the functional's derivatives on the grid (libxc's layouts) and the spin density
  // gradients; phi and g as EvaluateBatch gives them (g read only for gradients or tau).
  void BatchPotential(const Batch& batch, int s, bool polarized, bool need_grad, bool need_tau,
                      const Eigen::MatrixXd& phi, const Eigen::MatrixXd* g,
                      const Eigen::MatrixXd& grad_a, const Eigen::MatrixXd& grad_b,
                      const std::vector<double>& vrho, const std::vector<double>& vsigma,
                      const std::vector<double>& vtau, PotentialWork& work,
                      Eigen::MatrixXd& out) const;
  // The quadrature of the energy from rho and exc (libxc's layouts), and Va and Vb (Vb zero
  // when unpolarized) summed from the per-thread partial matrices (alpha, beta per thread).
  double SumEnergyAndMatrices(bool polarized, const std::vector<double>& rho,
                              const std::vector<double>& exc,
                              const std::vector<Eigen::MatrixXd>& partial, Eigen::MatrixXd& Va,
                              Eigen::MatrixXd& Vb) const;
  // libxc's inputs at point g from the spin densities, gradients and tau.
  static void PackFunctionInput(int g, bool polarized, bool need_tau,
                                const Eigen::VectorXd& rho_a, const Eigen::VectorXd& rho_b,
                                const Eigen::MatrixXd& grad_a, const Eigen::MatrixXd& grad_b,
                                const Eigen::VectorXd& tau_a, const Eigen::VectorXd& tau_b,
                                std::vector<double>& rho, std::vector<double>& sigma,
                                std::vector<double>& tau);
  // libxc's inputs packed from the densities and one evaluation on the whole grid.
  void EvaluateFunctional(const XCFunctional& func, const Eigen::VectorXd& rho_a,
                          const Eigen::VectorXd& rho_b, const Eigen::MatrixXd& grad_a,
                          const Eigen::MatrixXd& grad_b, const Eigen::VectorXd& tau_a,
                          const Eigen::VectorXd& tau_b, std::vector<double>& rho,
                          std::vector<double>& exc, std::vector<double>& vrho,
                          std::vector<double>& vsigma, std::vector<double>& vtau) const;
  // Density (and gradient, and tau when asked) of one density matrix on every point.
  void Densities(const Eigen::MatrixXd& D, bool need_tau, Eigen::VectorXd& rho,
                 Eigen::MatrixXd& grad, Eigen::VectorXd* tau) const;
  // The same for count density matrices at once (one basis evaluation per batch).
  void Densities(int count, const Eigen::MatrixXd* const* D, bool need_tau,
                 Eigen::VectorXd* const* rho, Eigen::MatrixXd* const* grad,
                 Eigen::VectorXd* const* tau) const;
};

}  // namespace vexalo
