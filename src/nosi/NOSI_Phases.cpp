// The relative phase of spin-flip partners. A configuration read from a file has the arbitrary
// overall sign of its stored orbitals, while the coupling of a two-member spin group assumes
// that the second member is the spin-flipped image of the first with a positive overlap: then
// their difference is the triplet-like combination that takes the high-spin energy and the sum
// the singlet-like one. The second member's phase is set here so that this holds whatever the
// signs of the stored orbitals are.
#include "nosi/NOSI.h"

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

}  // namespace vexalo
