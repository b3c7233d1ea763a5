// Invariants of the response problem, one table: RPA roots below TDA roots (also spin-adapted),
// the full-space sum rule of the static polarisability, unrestricted roots of a closed shell as
// the union of the restricted singlets and triplets, the algebra of the matrix-vector products
// (also spin-adapted, with the stationarity of the restricted open-shell Fock matrices and the
// sign of their open-shell exchange), and the Coulomb/exchange products against sums over
// single integrals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "TDDFTRun.h"
#include "support/CaseName.h"

namespace vexalo {
namespace {

using tddft_test::RunAll;
using tddft_test::JobSetup;
using Eigen::MatrixXd;
using Eigen::VectorXd;

JobSetup HF(const std::string& td, const std::string& scf = "") {
  return JobSetup{"hf", "sto-3g", "spherical", scf, "", td};
}
JobSetup PBE(const std::string& td, const std::string& scf = "") {
  return JobSetup{"pbe", "6-31g*", "cartesian", scf, "", td};
}

VectorXd Roots(const JobSetup& s) { return RunAll(s)->td->exci_energies; }

void RPABelowTDA(const JobSetup& rpa, const JobSetup& tda) {
  const VectorXd a = Roots(rpa), b = Roots(tda);
  for (int i = 0; i < a.size(); ++i) EXPECT_LE(a(i), b(i) + 1e-10) << "root " << i + 1;
}

// Unrestricted roots of a closed shell: the lowest of the restricted singlets and triplets.
void UnionOfSingletsAndTriplets(JobSetup s, int n) {
  const std::string states = "  num_states " + std::to_string(n) + "\n";
  JobSetup singlets = s, triplets = s, unrestricted = s;
  singlets.tddft += states;
  triplets.tddft += states + "  spin_flip up\n";
  unrestricted.tddft += states;
  unrestricted.scf += "  type u\n";
  const VectorXd a = Roots(singlets), b = Roots(triplets), u = Roots(unrestricted);
  std::vector<double> all(a.data(), a.data() + a.size());
  all.insert(all.end(), b.data(), b.data() + b.size());
  std::sort(all.begin(), all.end());
  for (int i = 0; i < n; ++i) EXPECT_NEAR(u(i), all[i], 1e-7) << "root " << i + 1;
}

// The products on the unit vectors of the excitation space give the response matrices.
struct Matrices {
  MatrixXd A, AmB, ApB;
  VectorXd diag;
};
Matrices ProductMatrices(const JobSetup& s) {
  tddft_test::Run run(s);
  run.Ground(s);
  Matrices m;
  run.log += tarnu_test::CaptureStdout([&] {
    TimeDependentDFT td;
    td.Initialize(run.args, *run.data);
    const int n = td.num_exci;
    const MatrixXd I = MatrixXd::Identity(n, n);
    // The TDA products belong to the TDA code of the same reference.
    td.td_method = 4;
    td.CalcAVMatrix(m.A, I, n, *run.data);
    td.td_method = 0;
    td.CalcABVMatrix(m.AmB, m.ApB, I, n, *run.data);
    m.diag = td.orb_ediff;
  });
  return m;
}

// The same on a restricted open-shell reference with the spin-adapted codes (7 for A, 3 for
// A - B and A + B), with the leading term alone.
struct SpinAdapted {
  Matrices m;
  MatrixXd L;
  double stationarity = 0.0;  // largest ROHF/ROKS condition violated by the Fock matrices
  VectorXd open_exchange;     // eigenvalues of (G_b - G_a) - (F_b - F_a) = (1 - c_x) K[P_open]
};
SpinAdapted SpinAdaptedMatrices(JobSetup s) {
  s.scf += "  charge 1\n  type ro\n";
  s.guess += "  type hcore\n";
  s.tddft += "  type tda\n";
  tddft_test::Run run(s);
  run.Ground(s);
  SpinAdapted r;
  run.log += tarnu_test::CaptureStdout([&] {
    TimeDependentDFT td;
    td.Initialize(run.args, *run.data);
    const int n = td.num_exci;
    const MatrixXd I = MatrixXd::Identity(n, n);
    td.CalcAVMatrix(r.m.A, I, n, *run.data);
    td.TDDFTLeadingTerm(r.L, I, n);
    td.td_method = 3;
    td.CalcABVMatrix(r.m.AmB, r.m.ApB, I, n, *run.data);
    r.m.diag = td.orb_ediff;
    // At a converged restricted open-shell reference (Fa + Fb)(C, V), Fb(C, O) and Fa(O, V)
    // vanish in the orbital basis: the Fock matrices belong to the orbitals.
    const MatrixXd &Fa = td.xtd_fock_mo[0], &Fb = td.xtd_fock_mo[1];
    for (int p = 0; p < td.num_mo; ++p)
      for (int q = 0; q < td.num_mo; ++q) {
        const int tp = td.mo_type(p), tq = td.mo_type(q);
        double v = 0.0;
        if (tp == 0 && tq == 1) v = Fa(p, q) + Fb(p, q);
        else if (tp == 0 && tq == 2) v = Fb(p, q);
        else if (tp == 2 && tq == 1) v = Fa(p, q);
        r.stationarity = std::max(r.stationarity, std::fabs(v));
      }
    const MatrixXd X = (td.xtd_fullx_fock_mo[1] - td.xtd_fullx_fock_mo[0]) - (Fb - Fa);
    r.open_exchange = Eigen::SelfAdjointEigenSolver<MatrixXd>(0.5 * (X + X.transpose())).eigenvalues();
  });
  return r;
}

void SpinAdaptedProductsHold(const JobSetup& s) {
  const SpinAdapted r = SpinAdaptedMatrices(s);
  // The coupled orbital-energy term is symmetric and its diagonal is the corrected diagonal
  // that orders the start vectors.
  EXPECT_LT((r.L - r.L.transpose()).cwiseAbs().maxCoeff(), 1e-12);
  EXPECT_LT((r.L.diagonal() - r.m.diag).cwiseAbs().maxCoeff(), 1e-12);
  EXPECT_LT((r.m.A - r.m.A.transpose()).cwiseAbs().maxCoeff(), 1e-10);
  EXPECT_LT((r.m.A - 0.5 * (r.m.ApB + r.m.AmB)).cwiseAbs().maxCoeff(), 1e-10);
  EXPECT_LT(r.stationarity, 1e-6);
}

// The full-exchange Fock matrices differ from the ordinary ones by (1 - c_x) K of the open-shell
// density, an exchange matrix of occupied orbitals and so positive semidefinite.
void OpenShellExchange(const JobSetup& s, bool zero) {
  const VectorXd e = SpinAdaptedMatrices(s).open_exchange;
  EXPECT_GT(e.minCoeff(), -1e-10);
  if (zero) EXPECT_LT(e.cwiseAbs().maxCoeff(), 1e-10);
  else EXPECT_GT(e.maxCoeff(), 0.1);
}

JobSetup RO(JobSetup s) {
  s.scf += "  charge 1\n  type ro\n";
  s.guess += "  type hcore\n";
  return s;
}

struct Case {
  const char* name;
  std::function<void()> check;
};

const Case kCases[] = {
    {"RPA_below_TDA_HF_singlets",
     [] { RPABelowTDA(HF("  num_states 8\n"), HF("  type tda\n  num_states 8\n")); }},
    {"RPA_below_TDA_HF_triplets",
     [] {
       RPABelowTDA(HF("  num_states 8\n  spin_flip up\n"),
                   HF("  type tda\n  num_states 8\n  spin_flip up\n"));
     }},
    {"RPA_below_TDA_PBE_singlets",
     [] { RPABelowTDA(PBE("  num_states 6\n"), PBE("  type tda\n  num_states 6\n")); }},
    // Psi4 1.3.2 CPHF isotropic static polarisability of HF/STO-3G water: 2.4608146 au.
    {"Sum_rule_full_space_RPA",
     [] {
       auto run = RunAll(HF("  num_states 10\n"));
       const TimeDependentDFT& td = *run->td;
       ASSERT_EQ(td.num_exci, 10);
       double alpha = 0.0;
       for (int s = 0; s < 10; ++s)
         alpha += td.osc_strengths(s) / (td.exci_energies(s) * td.exci_energies(s));
       EXPECT_NEAR(alpha, 2.4608146, 2e-6);
     }},
    {"RPA_below_TDA_HF_spin_adapted",
     [] { RPABelowTDA(RO(HF("  num_states 8\n")), RO(HF("  type tda\n  num_states 8\n"))); }},
    {"RPA_below_TDA_PBE_spin_adapted",
     [] { RPABelowTDA(RO(PBE("  num_states 6\n")), RO(PBE("  type tda\n  num_states 6\n"))); }},
    {"Products_spin_adapted_HF", [] { SpinAdaptedProductsHold(HF("")); }},
    {"Products_spin_adapted_B3LYP",
     [] { SpinAdaptedProductsHold(JobSetup{"b3lyp", "sto-3g", "spherical", "", "", ""}); }},
    {"Open_shell_exchange_HF", [] { OpenShellExchange(HF(""), true); }},
    {"Open_shell_exchange_B3LYP",
     [] { OpenShellExchange(JobSetup{"b3lyp", "sto-3g", "spherical", "", "", ""}, false); }},
    {"Open_shell_exchange_PBE",
     [] { OpenShellExchange(JobSetup{"pbe", "sto-3g", "spherical", "", "", ""}, false); }},
    {"Products_spin_adapted_PBE",
     [] { SpinAdaptedProductsHold(JobSetup{"pbe", "sto-3g", "spherical", "", "", ""}); }},
    {"Unrestricted_is_singlets_and_triplets_HF", [] { UnionOfSingletsAndTriplets(HF(""), 10); }},
    {"Unrestricted_is_singlets_and_triplets_PBE", [] { UnionOfSingletsAndTriplets(PBE(""), 6); }},
    {"Products_HF_closed_shell",
     [] {
       const Matrices m = ProductMatrices(HF(""));
       EXPECT_LT((m.A - m.A.transpose()).cwiseAbs().maxCoeff(), 1e-10);
       EXPECT_LT((m.ApB - m.ApB.transpose()).cwiseAbs().maxCoeff(), 1e-10);
       // A is the mean of A + B and A - B: the TDA and RPA paths agree.
       EXPECT_LT((m.A - 0.5 * (m.ApB + m.AmB)).cwiseAbs().maxCoeff(), 1e-10);
     }},
    {"Products_pure_functional",
     [] {
       const Matrices m = ProductMatrices(JobSetup{"pbe", "sto-3g", "spherical", "", "", ""});
       // Without exact exchange A - B is the diagonal of orbital-energy differences.
       EXPECT_LT((m.AmB - MatrixXd(m.diag.asDiagonal())).cwiseAbs().maxCoeff(), 1e-14);
       EXPECT_LT((m.A - m.A.transpose()).cwiseAbs().maxCoeff(), 1e-10);
       EXPECT_LT((m.A - 0.5 * (m.ApB + m.AmB)).cwiseAbs().maxCoeff(), 1e-10);
     }},
    // 2 K[P] of a density without symmetry, element by element, against (ml|ns) taken from
    // the Coulomb product of symmetric unit densities: J[E_ls + E_sl](m, n) = 2 (mn|ls).
    {"Exchange_of_non_symmetric_density",
     [] {
       tddft_test::Run run(HF(""));
       run.Ground(HF(""));
       ComputationalData& d = *run.data;
       const int n = d.num_basis;
       std::vector<MatrixXd> unit, none, J(n * n), K;
       for (int l = 0; l < n; ++l)
         for (int s = 0; s < n; ++s) {
           MatrixXd E = MatrixXd::Zero(n, n);
           E(l, s) += 0.5;
           E(s, l) += 0.5;
           unit.push_back(E);
         }
       d.eri_matrix->CalcTDJK(d.basis, d.angular_type, d.pair_data, 0.0, n * n, 0, n, unit, none,
                              J, K);
       auto eri = [&](int m, int nn, int l, int s) { return 0.5 * J[l * n + s](m, nn); };
       MatrixXd P = MatrixXd::Random(n, n);
       std::vector<MatrixXd> Q{P}, Jq, Kq(1);
       d.eri_matrix->CalcTDJK(d.basis, d.angular_type, d.pair_data, 0.0, 0, 1, n, none, Q, Jq, Kq);
       MatrixXd ref = MatrixXd::Zero(n, n);
       for (int m = 0; m < n; ++m)
         for (int nn = 0; nn < n; ++nn)
           for (int l = 0; l < n; ++l)
             for (int s = 0; s < n; ++s) ref(m, nn) += 2.0 * eri(m, l, nn, s) * P(l, s);
       EXPECT_LT((Kq[0] - ref).cwiseAbs().maxCoeff(), 1e-10);
     }},
};

class Invariants : public tddft_test::ScratchDirectory,
                   public ::testing::WithParamInterface<Case> {};

TEST_P(Invariants, Hold) { GetParam().check(); }

INSTANTIATE_TEST_SUITE_P(Water, Invariants, ::testing::ValuesIn(kCases), tarnu_test::NameField<Case>);

}  // namespace
}  // namespace vexalo
