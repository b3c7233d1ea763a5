// Products of the response matrices with batches of trial vectors: each trial becomes an
// induced density, one Coulomb/exchange pass and one kernel contraction serve the whole batch,
// and the basis-function matrices are taken back into the space of orbital pairs.
#include "model/ComputationalData.h"
#include "system/RunStatus.h"
#include "tddft/TimeDependentDFT.h"

namespace vexalo {

namespace {

using Eigen::MatrixXd;

// Trial row t, pairs offset .. offset + no nv, as an occupied x virtual matrix.
MatrixXd PairBlock(const MatrixXd& V, int t, int offset, int no, int nv) {
  // The virtual index runs fastest: with nv = 3, pair i = 1, a = 2 is read from column offset + 5.
  // AddImage writes with the same formula, so the two must change together.
  MatrixXd T(no, nv);
  for (int i = 0; i < no; ++i)
    for (int a = 0; a < nv; ++a) T(i, a) = V(t, offset + i * nv + a);
  return T;
}

// Adds factor x (Co^T M Cv) to trial row t of out at pairs offset ..
void AddImage(MatrixXd& out, int t, int offset, const MatrixXd& Co, const MatrixXd& Cv,
              const MatrixXd& M, double factor) {
  // The image is added to what the row already holds, so out must have its full size and its
  // starting values before the first call.
  const MatrixXd I = Co.transpose() * M * Cv;
  const int no = static_cast<int>(I.rows()), nv = static_cast<int>(I.cols());
  for (int i = 0; i < no; ++i)
    for (int a = 0; a < nv; ++a) out(t, offset + i * nv + a) += factor * I(i, a);
}

}  // namespace

// Each density is Co T Cv^T, with the occupied orbital on the row side, so it is generally not
// symmetric. Methods with two spin blocks fill D[2t] with alpha and D[2t+1] with beta; D must
// already hold 2k matrices for them and k for the others.
void TimeDependentDFT::ConstructInducedDenMatrix(std::vector<MatrixXd>& D, const MatrixXd& V,
                                                 int k) const {
  // Beta pairs follow all alpha pairs in a trial row: with 3 occupied and 4 virtual alpha orbitals
  // they start at column 12.
  const int na = num_occ_alpha * num_vir_alpha;
  for (int t = 0; t < k; ++t) {
    if (td_method == 0 || td_method == 4) {
      D[t] = c_occ_alpha * PairBlock(V, t, 0, num_occ_alpha, num_vir_alpha) * c_vir_alpha.transpose();
    } else if (td_method == 1 || td_method == 3 || td_method == 5 || td_method == 7) {
      D[2 * t] = c_occ_alpha * PairBlock(V, t, 0, num_occ_alpha, num_vir_alpha) *
                 c_vir_alpha.transpose();
      D[2 * t + 1] = c_occ_beta * PairBlock(V, t, na, num_occ_beta, num_vir_beta) *
                     c_vir_beta.transpose();
    } else if (td_method == 6 && spin_flip == 1) {
      D[t] = c_occ_beta * PairBlock(V, t, 0, num_occ_beta, num_vir_alpha) * c_vir_alpha.transpose();
    } else if (td_method == 6 && spin_flip == 2) {
      D[t] = c_occ_alpha * PairBlock(V, t, 0, num_occ_alpha, num_vir_beta) * c_vir_beta.transpose();
    } else {
      RunStatus::ErrorTerminate("Un-supported TDDFT/TDA method Yet!!  (in %s at line %d, %s)",
                                VEXALO_WHERE);
    }
  }
}

void TimeDependentDFT::CalcJKmatrices(const std::vector<MatrixXd>& D, std::vector<MatrixXd>& J,
                                      int nJ, std::vector<MatrixXd>& K, int nK,
                                      const ComputationalData& data) const {
  if (nJ == 0 && nK == 0) return;
  std::vector<MatrixXd> P(nJ);
  // A Coulomb matrix depends only on the symmetric part of its density, so P is enough for J.
  // Exchange needs the unsymmetrised D, whose antisymmetric part separates A-B from A+B.
  for (int i = 0; i < nJ; ++i) P[i] = 0.5 * (D[i] + D[i].transpose());
  data.eri_matrix->CalcTDJK(data.basis, data.angular_type, data.pair_data, schwarz, nJ, nK, num_mo,
                            P, D, J, K);
  // The exact-exchange fraction enters here once; the contractions use K without scaling it again.
  for (int i = 0; i < nK; ++i) K[i] *= 0.5 * exx_coeff;
  // Both spins feel the same Coulomb response, so the pair is averaged and shared: elements 4 and
  // 2 both become 3. This has to come before the kernel contraction, whose result can differ
  // between the spins.
  if (spin_conserving_open && nJ >= 2) {
    for (int t = 0; t < nJ / 2; ++t) {
      J[2 * t] = 0.5 * (J[2 * t] + J[2 * t + 1]);
      J[2 * t + 1] = J[2 * t];
    }
  }
}

void TimeDependentDFT::TDDFTLeadingTerm(MatrixXd& AV, const MatrixXd& V, int k) const {
  if (td_method == 3 || td_method == 7 || (td_method == 6 && ro_reference)) {
    XTDDFTCoupledTerm(AV, V, k);
    return;
  }
  // Sizes and clears the result, which the contractions then add to.
  AV.setZero(k, num_exci);
  for (int t = 0; t < k; ++t) AV.row(t) = V.row(t).cwiseProduct(orb_ediff.transpose());
}

void TimeDependentDFT::TDAJKxcMatrixContraction(const std::vector<MatrixXd>& J, int nL,
                                                const std::vector<MatrixXd>& K, int nK,
                                                MatrixXd& AV) const {
  // J is empty for a spin flip without a functional, so the batch size then comes from K. With
  // both empty, no trial is visited and the leading term stands alone.
  const int count = nL > 0 ? nL : nK;
  const bool pairs = td_method == 5 || td_method == 7;
  const int trials = pairs ? count / 2 : count;
  const int na = num_occ_alpha * num_vir_alpha;
  auto matrix = [&](int e) {
    MatrixXd M = MatrixXd::Zero(num_mo, num_mo);
    if (nL > 0) M += J[e];
    if (nK > 0) M -= K[e];
    return M;
  };
  for (int t = 0; t < trials; ++t) {
    if (td_method == 4) {
      AddImage(AV, t, 0, c_occ_alpha, c_vir_alpha, matrix(t), 1.0);
    } else if (pairs) {
      AddImage(AV, t, 0, c_occ_alpha, c_vir_alpha, matrix(2 * t), 1.0);
      AddImage(AV, t, na, c_occ_beta, c_vir_beta, matrix(2 * t + 1), 1.0);
    } else if (td_method == 6 && spin_flip == 1) {
      AddImage(AV, t, 0, c_occ_beta, c_vir_alpha, matrix(t), 1.0);
    } else if (td_method == 6 && spin_flip == 2) {
      AddImage(AV, t, 0, c_occ_alpha, c_vir_beta, matrix(t), 1.0);
    } else {
      RunStatus::ErrorTerminate("Un-supported TDDFT method!!  (in %s at line %d, %s)", VEXALO_WHERE);
    }
  }
}

void TimeDependentDFT::RPAJKxcMatrixContraction(const std::vector<MatrixXd>& J, int nL,
                                                const std::vector<MatrixXd>& K, int nK,
                                                MatrixXd& AmB, MatrixXd& ApB) const {
  const int count = nL > 0 ? nL : nK;
  const bool pairs = td_method == 1 || td_method == 3;
  if (td_method != 0 && !pairs)
    RunStatus::ErrorTerminate("Un-supported TDDFT method!!  (in %s at line %d, %s)", VEXALO_WHERE);
  const int trials = pairs ? count / 2 : count;
  const int na = num_occ_alpha * num_vir_alpha;
  auto image = [&](int t, int e, bool beta) {
    MatrixXd Mp = MatrixXd::Zero(num_mo, num_mo), Mm = Mp;
    if (nL > 0) Mp += J[e];
    if (nK > 0) {
      Mp -= K[e] + K[e].transpose();
      Mm = K[e] - K[e].transpose();
    }
    const MatrixXd& Co = beta ? c_occ_beta : c_occ_alpha;
    const MatrixXd& Cv = beta ? c_vir_beta : c_vir_alpha;
    const int offset = beta ? na : 0;
    AddImage(ApB, t, offset, Co, Cv, Mp, 1.0);
    // Without exact exchange A-B keeps just its leading term.
    if (nK > 0) AddImage(AmB, t, offset, Co, Cv, Mm, -1.0);
  };
  for (int t = 0; t < trials; ++t) {
    if (!pairs) {
      image(t, t, false);
    } else {
      image(t, 2 * t, false);
      image(t, 2 * t + 1, true);
    }
  }
}

void TimeDependentDFT::CalcInducedJKxc(const MatrixXd& V, int k, const ComputationalData& data,
                                       std::vector<MatrixXd>& J, std::vector<MatrixXd>& K,
                                       int& nL, int& nK) const {
  // Three trials need six matrices when both spins are carried. The flag must agree with the
  // methods for which ConstructInducedDenMatrix writes two densities per trial.
  const int b = spin_conserving_open ? 2 * k : k;
  std::vector<MatrixXd> D(b, MatrixXd::Zero(num_mo, num_mo));
  const bool has_J = spin_flip == 0 || has_xc;
  J.assign(has_J ? b : 0, MatrixXd::Zero(num_mo, num_mo));
  K.assign(need_exact_exchange ? b : 0, MatrixXd::Zero(num_mo, num_mo));
  // A spin-flip density has no Coulomb response, so nJ is zero even when J is allocated to receive
  // the kernel. That is why nL, taken from the size of J, can differ from nJ.
  const int nJ = spin_flip == 0 ? b : 0;
  nK = need_exact_exchange ? b : 0;
  nL = static_cast<int>(J.size());
  ConstructInducedDenMatrix(D, V, k);
  CalcJKmatrices(D, J, nJ, K, nK, data);
  if (has_xc)
    data.xc_matrix->CalcTDKxcMatrix(need_gradients, spin_conserving_open, alda0, k, xc_kernel, D, J);
}

void TimeDependentDFT::CalcAVMatrix(MatrixXd& AV, const MatrixXd& V, int k,
                                    const ComputationalData& data) const {
  std::vector<MatrixXd> J, K;
  int nL = 0, nK = 0;
  CalcInducedJKxc(V, k, data, J, K, nL, nK);
  // Must precede the contraction, because it resets AV.
  TDDFTLeadingTerm(AV, V, k);
  TDAJKxcMatrixContraction(J, nL, K, nK, AV);
}

void TimeDependentDFT::CalcABVMatrix(MatrixXd& AmB, MatrixXd& ApB, const MatrixXd& V, int k,
                                     const ComputationalData& data) const {
  std::vector<MatrixXd> J, K;
  int nL = 0, nK = 0;
  CalcInducedJKxc(V, k, data, J, K, nL, nK);
  // A and B contribute the same Coulomb and kernel term, so their sum holds it twice. K is left
  // alone, since the contraction forms both of its parts explicitly.
  for (MatrixXd& m : J) m *= 2.0;
  TDDFTLeadingTerm(AmB, V, k);
  // Both products share the leading term, so the copy is made before the contraction adds
  // different terms to each.
  ApB = AmB;
  RPAJKxcMatrixContraction(J, nL, K, nK, AmB, ApB);
}

}  // namespace vexalo
