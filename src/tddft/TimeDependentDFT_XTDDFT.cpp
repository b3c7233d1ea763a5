// Spin-adapted open-shell response on a restricted open-shell reference. The alpha and beta
// pairs of one closed-to-virtual excitation are combined into the configuration whose
// excitation is coupled to a singlet and the one whose excitation is coupled to a triplet and
// then to the spin of the reference, so that every state keeps the spin of the reference. The
// orbitals are not eigenfunctions of the alpha and beta Fock matrices, so the orbital-energy
// term couples pairs that share an orbital; the closed-to-virtual pairs of both spins are
// corrected by the exchange with the open shells.
#include <omp.h>

#include <cmath>
#include <vector>

#include "model/ComputationalData.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "system/mprintf.h"
#include "tddft/TimeDependentDFT.h"

namespace vexalo {

namespace {

using Eigen::MatrixXd;

// The submatrix M(rows, cols) over orbital indices.
MatrixXd Sub(const MatrixXd& M, const std::vector<int>& rows, const std::vector<int>& cols) {
  MatrixXd out(rows.size(), cols.size());
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < cols.size(); ++c) out(r, c) = M(rows[r], cols[c]);
  return out;
}

std::vector<int> Indices(const Eigen::VectorXi& idx) {
  return std::vector<int>(idx.data(), idx.data() + idx.size());
}

// Trial row t, pairs offset .. offset + no nv, as an occupied x virtual matrix.
MatrixXd Block(const MatrixXd& V, int t, int offset, int no, int nv) {
  MatrixXd T(no, nv);
  for (int i = 0; i < no; ++i)
    for (int a = 0; a < nv; ++a) T(i, a) = V(t, offset + i * nv + a);
  return T;
}

void AddBlock(MatrixXd& out, int t, int offset, const MatrixXd& B) {
  const int no = static_cast<int>(B.rows()), nv = static_cast<int>(B.cols());
  for (int i = 0; i < no; ++i)
    for (int a = 0; a < nv; ++a) out(t, offset + i * nv + a) += B(i, a);
}

}  // namespace

void TimeDependentDFT::XTDDFT_setup(const ComputationalData& data) {
  mprintf(" Setup");
  mprintf(" %s", td_method == 3 ? "X-TDDFT" : td_method == 7 ? "X-TDA" : "Spin-Adaptive Spin-Flip TDA");
  mprintf(" method initial informations. \n");
  const auto& r = data.scf_results;
  const int n = num_mo;
  xtd_fock_mo.assign(2, MatrixXd::Zero(n, n));
  xtd_fullx_fock_mo.assign(2, MatrixXd::Zero(n, n));

  // Coulomb matrix of the whole density and the unscaled exchange matrices -K[P_s].
  MatrixXd J, Kneg[2];
  if (need_exact_exchange) {
    J = r.coulomb_alpha;
    Kneg[0] = r.exchange_alpha / exx_coeff;
    Kneg[1] = r.exchange_beta / exx_coeff;
  } else {
    MatrixXd Ja = MatrixXd::Zero(n, n), Jb = Ja, Ka = Ja, Kb = Ja;
    data.eri_matrix->CalcJK2(data.basis, data.angular_type, 1, schwarz, data.pair_data,
                             r.density_alpha, r.density_beta, true, Ja, Jb, Ka, Kb);
    J = Ja;
    Kneg[0] = Ka;
    Kneg[1] = Kb;
  }
  const MatrixXd* vxc[2] = {&r.vxc_alpha, &r.vxc_beta};
  const MatrixXd* C[2] = {&r.mo_coefficients_alpha, &r.mo_coefficients_beta};
  for (int s = 0; s < 2; ++s) {
    MatrixXd base = data.core_matrix + J;
    if (has_xc && vxc[s]->size() == base.size()) base += *vxc[s];
    const MatrixXd F = base + exx_coeff * Kneg[s];
    const MatrixXd G = base + Kneg[s];
    xtd_fock_mo[s] = C[s]->transpose() * F * *C[s];
    xtd_fullx_fock_mo[s] = C[s]->transpose() * G * *C[s];
  }

  const double S = spin_s;
  const double root = std::sqrt((S + 1.0) / S);
  xtd_c1 = (0.5 / S - 1.0 + root) / 2.0;
  xtd_c2 = (0.5 / S + 1.0 - root) / 2.0;

  exci_table.setZero(4, num_exci);
  orb_ediff.setZero(num_exci);
  const MatrixXd &Fa = xtd_fock_mo[0], &Fb = xtd_fock_mo[1];
  const MatrixXd &Ga = xtd_fullx_fock_mo[0], &Gb = xtd_fullx_fock_mo[1];
  int p = 0;
  auto put = [&](int i, int a, int spin, int cls, double d) { SetExcitation(p++, i, a, spin, cls, d); };
  if (td_method == 6 && spin_flip == 1) {
    for (int k = 0; k < num_occ_beta; ++k)
      for (int l = 0; l < num_vir_alpha; ++l) {
        const int i = idx_occ_beta(k), a = idx_vir_alpha(l);
        put(i, a, 3, 0, Fa(a, a) - Fb(i, i));
      }
  } else if (td_method == 6) {
    for (int k = 0; k < num_occ_alpha; ++k)
      for (int l = 0; l < num_vir_beta; ++l) {
        const int i = idx_occ_alpha(k), a = idx_vir_beta(l);
        const int ti = mo_type(i), ta = mo_type(a);
        const int cls = ti == 0 && ta == 1 ? 0 : ti == 0 && ta == 2 ? 2 : ti == 2 && ta == 1 ? 1 : 3;
        put(i, a, 2, cls, Fb(a, a) - Fa(i, i));
      }
  } else {
    for (int k = 0; k < num_occ_alpha; ++k)
      for (int l = 0; l < num_vir_alpha; ++l) {
        const int i = idx_occ_alpha(k), a = idx_vir_alpha(l);
        double d = Fa(a, a) - Fa(i, i);
        const bool cv = mo_type(i) == 0 && mo_type(a) == 1;
        if (cv) d += xtd_c1 * (Gb(i, i) - Ga(i, i)) + xtd_c2 * (Gb(a, a) - Ga(a, a));
        put(i, a, 0, cv ? 0 : 1, d);
      }
    for (int k = 0; k < num_occ_beta; ++k)
      for (int l = 0; l < num_vir_beta; ++l) {
        const int i = idx_occ_beta(k), a = idx_vir_beta(l);
        double d = Fb(a, a) - Fb(i, i);
        const bool cv = mo_type(i) == 0 && mo_type(a) == 1;
        if (cv) d += xtd_c2 * (Gb(i, i) - Ga(i, i)) + xtd_c1 * (Gb(a, a) - Ga(a, a));
        put(i, a, 1, cv ? 0 : 2, d);
      }
  }
  mprintf("\n");
}

void TimeDependentDFT::XTDDFTCoupledTerm(MatrixXd& AV, const MatrixXd& V, int k) const {
  // In blocks of one spin, sum_p L(p, q) V_p = T F_vv - F_oo T for the occupied x virtual
  // matrix T of the trial; the closed-to-virtual sub-blocks add the open-shell exchange
  // Delta = G_beta - G_alpha, within a spin with the constants c1, c2 and between the spins
  // with -1/(4S).
  const MatrixXd &Fa = xtd_fock_mo[0], &Fb = xtd_fock_mo[1];
  const std::vector<int> oa = Indices(idx_occ_alpha), va = Indices(idx_vir_alpha);
  const std::vector<int> ob = Indices(idx_occ_beta), vb = Indices(idx_vir_beta);
  AV.setZero(k, num_exci);
  if (td_method == 6) {
    const bool up = spin_flip == 1;
    const MatrixXd Foo = up ? Sub(Fb, ob, ob) : Sub(Fa, oa, oa);
    const MatrixXd Fvv = up ? Sub(Fa, va, va) : Sub(Fb, vb, vb);
    const int no = static_cast<int>(Foo.rows()), nv = static_cast<int>(Fvv.rows());
#pragma omp parallel for schedule(dynamic, 1)
    for (int t = 0; t < k; ++t) {
      const MatrixXd T = Block(V, t, 0, no, nv);
      AddBlock(AV, t, 0, T * Fvv - Foo * T);
    }
    return;
  }
  const MatrixXd Delta = xtd_fullx_fock_mo[1] - xtd_fullx_fock_mo[0];
  // Positions of the closed occupied and the virtual orbitals within each block; the closed
  // and the virtual orbitals are the same for both spins.
  std::vector<int> ca, cb, vva, vvb, cidx, vidx;
  for (int i = 0; i < num_occ_alpha; ++i)
    if (mo_type(oa[i]) == 0) ca.push_back(i), cidx.push_back(oa[i]);
  for (int i = 0; i < num_occ_beta; ++i)
    if (mo_type(ob[i]) == 0) cb.push_back(i);
  for (int a = 0; a < num_vir_alpha; ++a)
    if (mo_type(va[a]) == 1) vva.push_back(a), vidx.push_back(va[a]);
  for (int a = 0; a < num_vir_beta; ++a)
    if (mo_type(vb[a]) == 1) vvb.push_back(a);
  const MatrixXd Faoo = Sub(Fa, oa, oa), Favv = Sub(Fa, va, va);
  const MatrixXd Fboo = Sub(Fb, ob, ob), Fbvv = Sub(Fb, vb, vb);
  const MatrixXd Dcc = Sub(Delta, cidx, cidx), Dvv = Sub(Delta, vidx, vidx);
  const double cross = -0.25 / spin_s;
  const int na = num_occ_alpha * num_vir_alpha;
#pragma omp parallel for schedule(dynamic, 1)
  for (int t = 0; t < k; ++t) {
    const MatrixXd Ta = Block(V, t, 0, num_occ_alpha, num_vir_alpha);
    const MatrixXd Tb = Block(V, t, na, num_occ_beta, num_vir_beta);
    MatrixXd Ra = Ta * Favv - Faoo * Ta;
    MatrixXd Rb = Tb * Fbvv - Fboo * Tb;
    if (!ca.empty() && !vva.empty()) {
      const MatrixXd Xa = Sub(Ta, ca, vva), Xb = Sub(Tb, cb, vvb);
      const MatrixXd Ya = xtd_c2 * Xa * Dvv + xtd_c1 * Dcc * Xa + cross * (Xb * Dvv + Dcc * Xb);
      const MatrixXd Yb = xtd_c1 * Xb * Dvv + xtd_c2 * Dcc * Xb + cross * (Xa * Dvv + Dcc * Xa);
      for (size_t i = 0; i < ca.size(); ++i)
        for (size_t a = 0; a < vva.size(); ++a) {
          Ra(ca[i], vva[a]) += Ya(i, a);
          Rb(cb[i], vvb[a]) += Yb(i, a);
        }
    }
    AddBlock(AV, t, 0, Ra);
    AddBlock(AV, t, na, Rb);
  }
}

}  // namespace vexalo
