// The correction of the NOSI Hamiltonian on hand-set matrices (correlation weighting, the
// configuration energies, the spin-flip couplings of groups of two to five) and the generalised
// eigenproblem of the corrected matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "nosi/NOSI.h"

namespace vexalo {
namespace {

NOSI Configurations(const Eigen::MatrixXd& h, const Eigen::MatrixXd& s,
                    const std::vector<double>& energies) {
  NOSI nosi;
  nosi.num_configurations = static_cast<int>(energies.size());
  nosi.hamiltonian = h;
  nosi.overlap = s;
  for (std::size_t k = 0; k < energies.size(); ++k)
    nosi.configurations.emplace_back("c" + std::to_string(k), energies[k]);
  return nosi;
}

TEST(NOSITDF, CorrelationWeightingOfTwoConfigurations) {
  Eigen::MatrixXd h(2, 2), s(2, 2);
  h << -1.0, 0.1, 0.1, -0.8;
  s << 1.0, 0.2, 0.2, 1.0;
  // m = E_0 + E_1 - (H_00 + H_11) = -1.95 + 1.8 = -0.15.
  const struct {
    const char* name;
    int mode;
    double coupling;
  } cases[] = {{"overlap_weighted", 0, 0.1 + 0.5 * -0.15 * 0.2},
               {"energy_weighted", 1, 0.1 + 0.1 * -0.15 / -1.8}};
  for (const auto& c : cases) {
    NOSI nosi = Configurations(h, s, {-1.1, -0.85});
    nosi.offdiag_correlation = c.mode;
    nosi.TDF();
    EXPECT_NEAR(nosi.hamiltonian(0, 1), c.coupling, 1e-15) << c.name;
    EXPECT_EQ(nosi.hamiltonian(1, 0), nosi.hamiltonian(0, 1)) << c.name;
    EXPECT_EQ(nosi.hamiltonian(0, 0), -1.1) << c.name;
    EXPECT_EQ(nosi.hamiltonian(1, 1), -0.85) << c.name;
  }
}

TEST(NOSITDF, EveryPairIsWeightedWithTheComputedDiagonal) {
  Eigen::MatrixXd h(3, 3), s = Eigen::MatrixXd::Identity(3, 3);
  h << -1.0, 0.1, 0.2, 0.1, -0.8, 0.3, 0.2, 0.3, -0.6;
  s(1, 2) = s(2, 1) = 0.5;
  NOSI nosi = Configurations(h, s, {-1.1, -0.9, -0.5});
  nosi.TDF();
  // Pair (1, 2): m = -0.9 - 0.5 - (-0.8 - 0.6) = 0, so its element stays.
  EXPECT_NEAR(nosi.hamiltonian(1, 2), 0.3, 1e-15);
  // Pair (0, 2): m = -1.6 + 1.6 = 0 as well; pair (0, 1) has m = -0.2 and S = 0.
  EXPECT_NEAR(nosi.hamiltonian(0, 2), 0.2, 1e-15);
  EXPECT_NEAR(nosi.hamiltonian(0, 1), 0.1, 1e-15);
}

// Spin groups of m configurations with zero couplings and overlaps between them: the couplings
// of the group's pairs are set from the high-spin energy E_HS and the configuration energies.
struct GroupCase {
  const char* name;
  int m;
};

class NOSIGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(NOSIGroups, CouplingsReproduceTheHighSpinEnergy) {
  const int m = GetParam().m;
  const int n = m + 1;  // one configuration outside the group
  Eigen::MatrixXd h = Eigen::MatrixXd::Zero(n, n), s = Eigen::MatrixXd::Identity(n, n);
  std::vector<double> e;
  for (int k = 0; k < n; ++k) {
    e.push_back(-1.0 + 0.05 * k * k);
    h(k, k) = e.back();
  }
  const double ehs = -1.3;
  NOSI nosi = Configurations(h, s, e);
  std::vector<int> members;
  for (int k = 1; k <= m; ++k) members.push_back(k);
  nosi.spin_groups.emplace_back(members, ehs);
  nosi.TDF();
  const Eigen::MatrixXd& H = nosi.hamiltonian;
  EXPECT_TRUE(H.isApprox(H.transpose(), 0.0));
  for (int k = 0; k < n; ++k) EXPECT_EQ(H(k, k), e[k]);
  for (int k = 1; k < n; ++k) EXPECT_EQ(H(0, k), 0.0);  // outside the group
  auto x = [&](int k) { return ehs - e[members[k]]; };
  if (m == 2) {
    EXPECT_NEAR(H(1, 2), (e[1] + e[2]) / 2 - ehs / (1.0 + 0.0), 1e-14);
  } else if (m == 3) {
    // K_0 = (-x0 + x1 + x2)/2 couples (1,2) with a minus sign, K_1 (0,2) with a minus sign,
    // K_2 = (x0 + x1 - x2)/2 couples (0,1).
    EXPECT_NEAR(H(1, 2), (x(0) + x(1) - x(2)) / 2, 1e-14);
    EXPECT_NEAR(H(1, 3), -(x(0) - x(1) + x(2)) / 2, 1e-14);
    EXPECT_NEAR(H(2, 3), -(-x(0) + x(1) + x(2)) / 2, 1e-14);
  } else if (m == 4 || m == 5) {
    // Each member's couplings to the other members sum to x_k, and the couplings are the
    // smallest such set: J = A^T (A A^T)^-1 x with the member-pair incidence matrix A.
    const int pairs = m * (m - 1) / 2;
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(m, pairs);
    Eigen::VectorXd J(pairs), xs(m);
    for (int p = 0, col = 0; p < m; ++p)
      for (int q = p + 1; q < m; ++q, ++col) {
        A(p, col) = A(q, col) = 1.0;
        J(col) = H(members[p], members[q]);
      }
    for (int k = 0; k < m; ++k) xs(k) = x(k);
    const Eigen::VectorXd smallest = A.transpose() * (A * A.transpose()).ldlt().solve(xs);
    EXPECT_LT((A * J - xs).cwiseAbs().maxCoeff(), 1e-13);
    EXPECT_LT((J - smallest).cwiseAbs().maxCoeff(), 1e-13);
  } else {
    for (int i = 1; i < n; ++i)
      for (int j = 1; j < i; ++j) EXPECT_EQ(H(i, j), 0.0);  // skipped
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, NOSIGroups,
                         ::testing::Values(GroupCase{"one", 1}, GroupCase{"two", 2},
                                           GroupCase{"three", 3}, GroupCase{"four", 4},
                                           GroupCase{"five", 5}, GroupCase{"six", 6}),
                         [](const ::testing::TestParamInfo<GroupCase>& info) {
                           return std::string(info.param.name);
                         });

// Two spin-flip partners of equal energy e with overlap S and the high-spin reference E_HS (the
// magnitudes of an NH3 run): the difference of the partners, whose energy is (e - H12) / (1 - S),
// is a state at E_HS exactly, whatever S.
struct PartnerOverlapCase {
  const char* name;
  double s;
};

class NOSITwoMemberGroup : public ::testing::TestWithParam<PartnerOverlapCase> {};

TEST_P(NOSITwoMemberGroup, DifferenceOfThePartnersTakesTheHighSpinEnergy) {
  const double s = GetParam().s, e = -55.6612, ehs = -55.66669;
  Eigen::MatrixXd h(2, 2), o(2, 2);
  h << e, 0.0, 0.0, e;
  o << 1.0, s, s, 1.0;
  NOSI nosi = Configurations(h, o, {e, e});
  nosi.excitation_energies = Eigen::VectorXd::Zero(2);
  nosi.spin_groups.emplace_back(std::vector<int>{0, 1}, ehs);
  nosi.DiagonalizeNonorthHamiltonMatrix();
  const Eigen::VectorXd& E = nosi.state_energies;
  const int k = std::fabs(E(0) - ehs) < std::fabs(E(1) - ehs) ? 0 : 1;
  EXPECT_NEAR(E(k), ehs, 1e-12);
  // That state is the difference of the two configurations.
  EXPECT_NEAR(nosi.state_coefficients(0, k) + nosi.state_coefficients(1, k), 0.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Overlaps, NOSITwoMemberGroup,
                         ::testing::Values(PartnerOverlapCase{"orthogonal", 0.0},
                                           PartnerOverlapCase{"nh3_run", 0.00393},
                                           PartnerOverlapCase{"co_run", 0.025},
                                           PartnerOverlapCase{"five_percent", 0.05},
                                           PartnerOverlapCase{"ten_percent", 0.1}),
                         [](const ::testing::TestParamInfo<PartnerOverlapCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(NOSIStates, GeneralisedEigenproblemOfTheCorrectedMatrix) {
  Eigen::MatrixXd h(3, 3), s(3, 3);
  h << -1.0, 0.05, 0.02, 0.05, -0.7, 0.03, 0.02, 0.03, -0.4;
  s << 1.0, 0.1, 0.05, 0.1, 1.0, 0.2, 0.05, 0.2, 1.0;
  NOSI nosi = Configurations(h, s, {-1.0, -0.7, -0.4});
  nosi.excitation_energies = Eigen::VectorXd::Zero(3);
  nosi.DiagonalizeNonorthHamiltonMatrix();
  const Eigen::MatrixXd& C = nosi.state_coefficients;
  const Eigen::MatrixXd& H = nosi.hamiltonian;
  // The corrected matrix (m = 0 for every pair here leaves it unchanged).
  EXPECT_LT((H - h).cwiseAbs().maxCoeff(), 1e-15);
  EXPECT_LT((C.transpose() * s * C - Eigen::MatrixXd::Identity(3, 3)).cwiseAbs().maxCoeff(), 1e-13);
  EXPECT_LT((H * C - s * C * nosi.state_energies.asDiagonal()).cwiseAbs().maxCoeff(), 1e-13);
  EXPECT_LT(nosi.state_energies(0), nosi.state_energies(1));
  EXPECT_LT(nosi.state_energies(1), nosi.state_energies(2));
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(nosi.excitation_energies(k), nosi.state_energies(k) - nosi.state_energies(0),
                1e-15);
  // The characteristic polynomial det(H - E S) vanishes at each state energy.
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR((h - nosi.state_energies(k) * s).determinant(), 0.0, 1e-13);
}

}  // namespace
}  // namespace vexalo
