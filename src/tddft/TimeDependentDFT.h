// Linear-response TDDFT (time-dependent Hartree-Fock for "hf"): the Tamm-Dancoff and full
// (RPA) response problems solved by Davidson iteration on products with batches of trial
// vectors, for closed-shell (singlets or triplets), unrestricted and restricted open-shell
// (spin-adapted) references and spin-flip Tamm-Dancoff; oscillator strengths, the list of
// excitations and the spectrum file.
#pragma once

#include <Eigen/Dense>
#include <memory>
#include <string>
#include <vector>

#include "dft/XCFunctional.h"

namespace vexalo {

class ComputationalData;

class TimeDependentDFT {
 public:
  struct TDDFTArgs {
    int print_level = 1;
    int type = 8;  // requested method, then the final method code
    int spin_flip = 0;  // 0 none, 1 up, 2 down
    int num_states = 5;
    int dim_trials = 50;
    int max_it = 100;
    bool open_shell = false;
    bool ro_reference = false;
    bool alda0 = false;
    double energy_cov = 1e-7;
    double vec_cov = 1e-5;
    double precondition_threshold = 1e-8;
    double schwarz = 1e-10;
    double print_coeff_threshold = 0.01;
    std::string method = " ";
    bool transxtdvec = false;
    void Set(const std::vector<std::string>& lines);
    void Check(const ComputationalData& data);
  };

  TimeDependentDFT();
  ~TimeDependentDFT() = default;
  TimeDependentDFT(const TimeDependentDFT&) = delete;
  TimeDependentDFT& operator=(const TimeDependentDFT&) = delete;

  // The one entry: set-up, Davidson solver, oscillator strengths, list and spectrum file.
  void CalcExcitStates(const TDDFTArgs& args, ComputationalData& data);

  void Initialize(const TDDFTArgs& args, const ComputationalData& data);
  void GetMOCEOV(const Eigen::VectorXd& occ, const Eigen::MatrixXd& C, const Eigen::VectorXd& e,
                 int& nocc, int& nvir, Eigen::MatrixXd& c_occ, Eigen::VectorXd& e_occ,
                 Eigen::VectorXi& idx_occ, Eigen::MatrixXd& c_vir, Eigen::VectorXd& e_vir,
                 Eigen::VectorXi& idx_vir) const;
  void SetMolecularOrbitalType();
  void SetDiagOrbEdiff();
  // Column p of the excitation table (occupied i, virtual a, spin, class) and its orbital
  // energy difference d.
  void SetExcitation(int p, int i, int a, int spin, int cls, double d);
  // Spin-adapted open-shell methods on a restricted open-shell reference: the Fock matrices of
  // both spins in the orbital basis, the coupling constants and the corrected diagonal.
  void XTDDFT_setup(const ComputationalData& data);
  static void sort_vec(const Eigen::VectorXd& values, Eigen::VectorXd& sorted,
                       Eigen::VectorXi& order, bool ascending);
  static void MatDebugPrint(const Eigen::MatrixXd& m, int rows, int cols, int per_line,
                            const char* format, bool by_columns);

  // Davidson solvers.
  void DvdsonTDASolver(const ComputationalData& data);
  void TDASolverEigen(const Eigen::MatrixXd& S, int k, Eigen::VectorXd& w, Eigen::MatrixXd& c) const;
  void TDAGetResiduals(int k, const Eigen::VectorXd& w, const Eigen::MatrixXd& c,
                       const Eigen::MatrixXd& AV, const Eigen::MatrixXd& V, Eigen::MatrixXd& R,
                       Eigen::MatrixXd& X) const;
  void DvdsonPreConditionCalc(int n, const Eigen::VectorXd& w, const Eigen::VectorXd& r,
                              Eigen::MatrixXd& R) const;
  void DvdsonNewDirection(Eigen::MatrixXd& V, Eigen::MatrixXd& R, const Eigen::VectorXd& r,
                          int ns, int& k) const;
  // Preconditioner of type `type` (only 0, DvdsonPreConditionCalc on the num_states rows, is
  // known) on the TDA residuals, and on both RPA residuals.
  void DvdsonPreConditionTDA(int type, const Eigen::VectorXd& w, Eigen::MatrixXd& R,
                             const Eigen::VectorXd& r) const;
  void DvdsonPreConditionRPA(int type, const Eigen::VectorXd& w, Eigen::MatrixXd& R1,
                             const Eigen::VectorXd& r1, Eigen::MatrixXd& R2,
                             const Eigen::VectorXd& r2) const;
  void DvdsonRPASolver(const ComputationalData& data);
  void RPASolverEigen(const Eigen::MatrixXd& S1, const Eigen::MatrixXd& S2, int k,
                      Eigen::VectorXd& w, Eigen::MatrixXd& c) const;
  void RPAGetResiduals(int k, const Eigen::VectorXd& w, const Eigen::MatrixXd& c,
                       const Eigen::MatrixXd& AmBV, const Eigen::MatrixXd& ApBV,
                       const Eigen::MatrixXd& V, const Eigen::MatrixXd& S2, Eigen::MatrixXd& R1,
                       Eigen::MatrixXd& R2, Eigen::MatrixXd& L, Eigen::MatrixXd& R) const;
  void TDDFTXYNormalize();
  static void RPASVDSolver(const Eigen::MatrixXd& O, Eigen::MatrixXd& U, Eigen::MatrixXd& W,
                           Eigen::VectorXd& s);

  // Products with batches of trial vectors (one vector per row).
  void CalcAVMatrix(Eigen::MatrixXd& AV, const Eigen::MatrixXd& V, int k,
                    const ComputationalData& data) const;
  void CalcABVMatrix(Eigen::MatrixXd& AmB, Eigen::MatrixXd& ApB, const Eigen::MatrixXd& V, int k,
                     const ComputationalData& data) const;
  // The Coulomb (with the exchange-correlation kernel) and exchange responses J, K to the k
  // trial vectors of V, shared by the A*V and (A-B)*V, (A+B)*V products; nJ, nK the counts of
  // J and K to contract.
  void CalcInducedJKxc(const Eigen::MatrixXd& V, int k, const ComputationalData& data,
                       std::vector<Eigen::MatrixXd>& J, std::vector<Eigen::MatrixXd>& K, int& nL,
                       int& nK) const;
  void ConstructInducedDenMatrix(std::vector<Eigen::MatrixXd>& D, const Eigen::MatrixXd& V,
                                 int k) const;
  void CalcJKmatrices(const std::vector<Eigen::MatrixXd>& D, std::vector<Eigen::MatrixXd>& J,
                      int nJ, std::vector<Eigen::MatrixXd>& K, int nK,
                      const ComputationalData& data) const;
  void TDDFTLeadingTerm(Eigen::MatrixXd& AV, const Eigen::MatrixXd& V, int k) const;
  // The orbital-energy term of the spin-adapted methods, which couples the pairs that share an
  // orbital through the Fock matrices and the alpha and beta closed-to-virtual pairs through
  // the open-shell exchange.
  void XTDDFTCoupledTerm(Eigen::MatrixXd& AV, const Eigen::MatrixXd& V, int k) const;
  void TDAJKxcMatrixContraction(const std::vector<Eigen::MatrixXd>& J, int nL,
                                const std::vector<Eigen::MatrixXd>& K, int nK,
                                Eigen::MatrixXd& AV) const;
  void RPAJKxcMatrixContraction(const std::vector<Eigen::MatrixXd>& J, int nL,
                                const std::vector<Eigen::MatrixXd>& K, int nK,
                                Eigen::MatrixXd& AmB, Eigen::MatrixXd& ApB) const;

  void CalcOsilatorStrength(const ComputationalData& data);
  void ExciVectPostWork();

  Eigen::MatrixXd exci_vect_xmy, exci_vect;
  Eigen::VectorXd exci_energies, osc_strengths;
  Eigen::MatrixXd trans_dipoles;
  std::string method;
  bool has_xc = false, need_exact_exchange = true, need_gradients = false;
  double exx_coeff = 1.0;
  std::unique_ptr<XCFunctional> xc_functional;
  int td_method = 0, spin_flip = 0, num_states = 0, max_dim_trials = 0, max_it = 0;
  bool open_shell = false, ro_reference = false, spin_conserving_open = false, alda0 = false;
  double energy_cov = 0.0, vec_cov = 0.0, precondition_threshold = 0.0, schwarz = 0.0,
         print_coeff_threshold = 0.0;
  bool print_details = false, print_warnings = true, transxtdvec = false;
  double kernel_threshold = 1e-8;
  int num_mo = 0, num_occ_alpha = 0, num_vir_alpha = 0, num_occ_beta = 0, num_vir_beta = 0;
  int num_exci = 0;
  double hartree_to_ev = 27.211384;
  double wavelength_factor = 45.56335252750007;
  const char* labels[14];
  Eigen::VectorXd occ_alpha, occ_beta;
  Eigen::VectorXd e_occ_alpha, e_vir_alpha, e_occ_beta, e_vir_beta;
  Eigen::MatrixXd c_occ_alpha, c_vir_alpha, c_occ_beta, c_vir_beta;
  Eigen::VectorXi idx_occ_alpha, idx_vir_alpha, idx_occ_beta, idx_vir_beta;
  Eigen::VectorXi mo_type;
  Eigen::MatrixXi exci_table;
  std::vector<Eigen::VectorXd> xc_kernel;
  Eigen::VectorXd orb_ediff;
  Eigen::VectorXi ediff_order;
  double spin_s = 0.0;
  double xtd_c1 = 0.0, xtd_c2 = 0.0;
  std::vector<Eigen::MatrixXd> xtd_fock_mo, xtd_fullx_fock_mo;  // alpha, beta
  Eigen::MatrixXd exci_weights;
  // Whether the Davidson solver met its convergence test (the full space counts as converged).
  bool davidson_converged = true;
};

}  // namespace vexalo
