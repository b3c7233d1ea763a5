// The relative phase of spin-flip partners. A configuration read from a file has the arbitrary
// overall sign of its stored orbitals, while the coupling of a two-member spin group assumes
// that the second member is the spin-flipped image of the first with a positive overlap: then
// their difference is the triplet-like combination that takes the high-spin energy and the sum
// the singlet-like one. The second member's phase is set here so that this holds whatever the
// signs of the stored orbitals are. Larger groups take their phases from their high-spin
// reference (below).
#include <cmath>

#include "nosi/NOSI.h"
#include "wfn/Wavefunction.h"

namespace vexalo {

void NOSI::AlignSpinFlipPartners() {
  if (spin_alignment != 1 || num_alpha_electrons != num_beta_electrons ||
      num_alpha_electrons == 0)
    return;
  for (const auto& [c, ehs] : spin_groups) {
    if (c.size() != 2) continue;
    const Eigen::MatrixXd &ca = alpha_occupied_mos[c[0]], &cb = beta_occupied_mos[c[0]];
    Eigen::MatrixXd& da = alpha_occupied_mos[c[1]];
    const Eigen::MatrixXd& db = beta_occupied_mos[c[1]];
    // The overlap of the first member with its alpha and beta orbitals exchanged and the
    // second member.
    const double flipped = (cb.transpose() * ao_overlap * da).determinant() *
                           (ca.transpose() * ao_overlap * db).determinant();
    if (flipped < 0.0) da.col(0) = -da.col(0);
  }
}

void NOSI::AddSpinGroupReference(const Wavefunction& w) {
  const int nb = static_cast<int>(w.AlphaCoefficients.rows());
  const int n = static_cast<int>(w.AlphaOccupations.size());
  std::vector<Eigen::VectorXd> alpha, beta;
  for (int i = 0; i < n; ++i) {
    const double oa = w.AlphaOccupations(i), ob = w.BetaOccupations(i);
    if (oa == 1.0 || oa == 2.0) alpha.push_back(w.AlphaCoefficients.col(i));
    if (ob == 1.0) beta.push_back(w.BetaCoefficients.col(i));
    if (oa == 2.0) beta.push_back(w.AlphaCoefficients.col(i));
  }
  Eigen::MatrixXd a(nb, static_cast<int>(alpha.size())), b(nb, static_cast<int>(beta.size()));
  for (std::size_t k = 0; k < alpha.size(); ++k) a.col(static_cast<int>(k)) = alpha[k];
  for (std::size_t k = 0; k < beta.size(); ++k) b.col(static_cast<int>(k)) = beta[k];
  spin_group_references.emplace_back(a, b);
}

// The members of a group differ from the high-spin reference H by one alpha electron lowered to
// beta. The lowered reference, sum over the alpha orbitals i of H of (-1)^i times H without
// alpha orbital i and with it added to the beta orbitals, is the high-spin state with Ms one
// lower; its overlap with a member gives the sign with which the member enters it. Aligning every
// member to a positive overlap makes the high-spin combination the sum of the members, whatever
// the signs of the stored orbitals; the three-member couplings take the third member negated.
void NOSI::AlignSpinGroupMembers() {
  if (spin_alignment != 1) return;
  for (std::size_t g = 0; g < spin_groups.size() && g < spin_group_references.size(); ++g) {
    const std::vector<int>& c = spin_groups[g].first;
    const int m = static_cast<int>(c.size());
    if (m < 3 || m > 5) continue;
    const Eigen::MatrixXd& ha = spin_group_references[g].first;
    const Eigen::MatrixXd& hb = spin_group_references[g].second;
    const int na = static_cast<int>(ha.cols()), nbt = static_cast<int>(hb.cols());
    if (na != num_alpha_electrons + 1 || nbt + 1 != num_beta_electrons ||
        ha.rows() != ao_overlap.rows())
      continue;
    for (int k = 0; k < m; ++k) {
      Eigen::MatrixXd& da = alpha_occupied_mos[c[k]];
      const Eigen::MatrixXd& db = beta_occupied_mos[c[k]];
      const Eigen::MatrixXd sa = ha.transpose() * ao_overlap * da;  // (na) x (na - 1)
      const Eigen::MatrixXd sb = hb.transpose() * ao_overlap * db;  // (nbt) x (nbt + 1)
      const Eigen::MatrixXd sab = ha.transpose() * ao_overlap * db;  // (na) x (nbt + 1)
      double overlap = 0.0;
      for (int i = 0; i < na; ++i) {
        Eigen::MatrixXd a(na - 1, na - 1), b(nbt + 1, nbt + 1);
        for (int r = 0, row = 0; r < na; ++r)
          if (r != i) a.row(row++) = sa.row(r);
        b.topRows(nbt) = sb;
        b.row(nbt) = sab.row(i);
        const double ta = a.rows() == 0 ? 1.0 : a.partialPivLu().determinant();
        const double tb = b.partialPivLu().determinant();
        overlap += (i % 2 == 0 ? 1.0 : -1.0) * ta * tb;
      }
      const double wanted = (m == 3 && k == 2) ? -1.0 : 1.0;
      if (overlap * wanted < 0.0 && da.cols() > 0) da.col(0) = -da.col(0);
    }
  }
}

}  // namespace vexalo
