// The response builds of the Coulomb/exchange builder: the uncached build against the ordinary
// one, its accumulation and untouched outputs, and the batch build against single-density
// builds and exact sums, and the screening of single densities without symmetry.
#include <gtest/gtest.h>

#include <vector>

#include "TDDFTRun.h"

namespace vexalo {
namespace {

using Eigen::MatrixXd;

class ResponseJK : public tddft_test::ScratchDirectory {
 protected:
  void SetUp() override {
    tddft_test::ScratchDirectory::SetUp();
    tddft_test::JobSetup s{"hf", "6-31g*", "spherical", "", "", ""};
    run_ = std::make_unique<tddft_test::Run>(s);
    run_->Ground(s, false);
  }
  ComputationalData& Data() { return *run_->data; }
  std::unique_ptr<tddft_test::Run> run_;
};

TEST_F(ResponseJK, UncachedBuildAccumulatesTheOrdinaryIncrements) {
  ComputationalData& d = Data();
  const int n = d.num_basis;
  const MatrixXd& Pa = d.scf_results.density_alpha;
  const MatrixXd Pb = 0.3 * Pa;
  MatrixXd Ja = MatrixXd::Zero(n, n), Jb = Ja, Ka = Ja, Kb = Ja;
  MatrixXd Ja2 = Ja, Jb2 = Ja, Ka2 = Ja, Kb2 = Ja;
  d.eri_matrix->CalcJK(d.basis, d.angular_type, 1, 0.0, d.pair_data, Pa, Pb, true, Ja, Jb, Ka, Kb);
  d.eri_matrix->CalcJK2(d.basis, d.angular_type, 1, 0.0, d.pair_data, Pa, Pb, true, Ja2, Jb2, Ka2, Kb2);
  EXPECT_LT((Ja - Ja2).cwiseAbs().maxCoeff(), 1e-12);
  EXPECT_LT((Ka - Ka2).cwiseAbs().maxCoeff(), 1e-12);
  EXPECT_LT((Kb - Kb2).cwiseAbs().maxCoeff(), 1e-12);
  EXPECT_EQ(Jb2, Ja2);
  // A second call adds the increments again.
  d.eri_matrix->CalcJK2(d.basis, d.angular_type, 1, 0.0, d.pair_data, Pa, Pb, true, Ja2, Jb2, Ka2, Kb2);
  EXPECT_LT((2.0 * Ka - Ka2).cwiseAbs().maxCoeff(), 1e-12);
  // Restricted: the beta exchange stays as it was; without exchange neither changes.
  MatrixXd J = MatrixXd::Zero(n, n), Jr = J, K = J, Kr = MatrixXd::Constant(n, n, 7.0);
  d.eri_matrix->CalcJK2(d.basis, d.angular_type, 0, 0.0, d.pair_data, Pa, Pb, true, J, Jr, K, Kr);
  EXPECT_EQ(Kr, MatrixXd::Constant(n, n, 7.0));
  MatrixXd K0 = MatrixXd::Constant(n, n, 3.0);
  d.eri_matrix->CalcJK2(d.basis, d.angular_type, 1, 0.0, d.pair_data, Pa, Pb, false, J, Jr, K0, Kr);
  EXPECT_EQ(K0, MatrixXd::Constant(n, n, 3.0));
}

TEST_F(ResponseJK, BatchBuildMatchesSingleDensities) {
  ComputationalData& d = Data();
  const int n = d.num_basis;
  const MatrixXd& P = d.scf_results.density_alpha;
  MatrixXd Ja = MatrixXd::Zero(n, n), Jb = Ja, Ka = Ja, Kb = Ja;
  // Unrestricted increments of (P, 0): J[P] and -K[P].
  MatrixXd zero = MatrixXd::Zero(n, n);
  d.eri_matrix->CalcJK(d.basis, d.angular_type, 1, 0.0, d.pair_data, P, zero, true, Ja, Jb, Ka, Kb);
  std::vector<MatrixXd> dens{P, 0.5 * P, MatrixXd::Zero(n, n)}, J(3), K(3);
  d.eri_matrix->CalcTDJK(d.basis, d.angular_type, d.pair_data, 0.0, 3, 3, n, dens, dens, J, K);
  EXPECT_LT((J[0] - 2.0 * Ja).cwiseAbs().maxCoeff(), 1e-12);
  EXPECT_LT((K[0] + 2.0 * Ka).cwiseAbs().maxCoeff(), 1e-12);
  EXPECT_LT((J[1] - Ja).cwiseAbs().maxCoeff(), 1e-12);
  EXPECT_LT((K[1] + Ka).cwiseAbs().maxCoeff(), 1e-12);
  EXPECT_EQ(J[2].cwiseAbs().maxCoeff(), 0.0);
  // Nothing asked: the outputs stay untouched.
  std::vector<MatrixXd> none, Jn(1, MatrixXd::Constant(2, 2, 5.0)), Kn;
  d.eri_matrix->CalcTDJK(d.basis, d.angular_type, d.pair_data, 1e-10, 0, 0, n, none, none, Jn, Kn);
  EXPECT_EQ(Jn[0], MatrixXd::Constant(2, 2, 5.0));
}

// Each response density of one occupied-virtual pair, C(:, i) C(:, a)^T, has whole blocks of
// zeros (the orbitals of water belong to its symmetry species) where its transpose has none:
// built alone with the screening of the response task, its exchange matrix is the unscreened
// one.
TEST_F(ResponseJK, ScreeningKeepsTheExchangeOfSingleOrbitalPairs) {
  ComputationalData& d = Data();
  const int n = d.num_basis;
  const MatrixXd& C = d.scf_results.mo_coefficients_alpha;
  const int nocc = d.scf_results.num_alpha_electrons;
  std::vector<MatrixXd> none, J;
  for (int i = 0; i < nocc; ++i)
    for (int a = nocc; a < C.cols(); ++a) {
      const std::vector<MatrixXd> D{C.col(i) * C.col(a).transpose()};
      std::vector<MatrixXd> screened(1), exact(1);
      d.eri_matrix->CalcTDJK(d.basis, d.angular_type, d.pair_data, 1e-14, 0, 1, n, none, D, J,
                             screened);
      d.eri_matrix->CalcTDJK(d.basis, d.angular_type, d.pair_data, 0.0, 0, 1, n, none, D, J, exact);
      EXPECT_LT((screened[0] - exact[0]).cwiseAbs().maxCoeff(), 1e-12)
          << "orbitals " << i + 1 << " -> " << a + 1;
    }
}

}  // namespace
}  // namespace vexalo
