// Matrix elements between non-orthogonal configurations by the corresponding-orbital rules: per
// pair and spin the occupied-orbital overlap is made diagonal by a singular-value decomposition,
// and the number of vanishing singular values decides which formula applies.
#include <cmath>

#include "model/ComputationalData.h"
#include "nosi/NOSI.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

double Determinant(const Eigen::MatrixXd& m) {
  // A matrix without columns counts as 1, the neutral factor of a product. For the orthogonal SVD
  // factors passed in here the result is +1 or -1 up to rounding.
  return m.cols() == 0 ? 1.0 : m.partialPivLu().determinant();
}

// One spin of a pair: rotates both orbital sets to corresponding orbitals, records the
// vanishing singular values and multiplies `overlap` by the others and by the rotations' signs.
void Corresponding(const Eigen::MatrixXd& ci, const Eigen::MatrixXd& cj, const Eigen::MatrixXd& s,
                   double threshold, Eigen::VectorXd& sigma, std::vector<int>& zeros,
                   std::vector<int>* also, Eigen::MatrixXd& ai, Eigen::MatrixXd& aj,
                   double& overlap) {
  // Without electrons of this spin the incoming overlap stays as it is and no vanishing value is
  // recorded, so the other spin alone decides the formula.
  if (ci.cols() == 0) {
    sigma.resize(0);
    ai = ci;
    aj = cj;
    return;
  }
  // Square, because all configurations of a run share the same electron counts; the thin U and V
  // below are therefore full orthogonal matrices.
  const Eigen::MatrixXd m = ci.transpose() * s * cj;
  Eigen::JacobiSVD<Eigen::MatrixXd, Eigen::ColPivHouseholderQRPreconditioner> svd(
      m, Eigen::ComputeThinU | Eigen::ComputeThinV);
  sigma = svd.singularValues();
  for (int k = 0; k < sigma.size(); ++k) {
    // Vanishing values are left out of the product instead of making it zero, because the formulas
    // for differing orbitals need this reduced overlap as their prefactor.
    if (sigma(k) < threshold) {
      zeros.push_back(k);
      if (also) also->push_back(k);
    } else {
      overlap *= sigma(k);
    }
  }
  ai = ci * svd.matrixU();
  aj = cj * svd.matrixV();
  // Singular values are never negative, so the sign of det(m) survives only in the two rotations.
  // For a 1x1 overlap of -0.5, sigma is 0.5 and the determinants multiply to -1, giving -0.5
  // again. The incoming overlap stays a factor, which lets the beta call continue the alpha
  // product.
  overlap = Determinant(svd.matrixU()) * overlap * Determinant(svd.matrixV().transpose());
}

Eigen::MatrixXd Outer(const Eigen::MatrixXd& x, const Eigen::MatrixXd& y, int k) {
  return x.col(k) * y.col(k).transpose();
}

}  // namespace

Eigen::MatrixXd NOSI::CalcTransitionDensityMatrix(const Eigen::MatrixXd& a,
                                                  const Eigen::MatrixXd& b,
                                                  const Eigen::VectorXd& sigma) const {
  Eigen::VectorXd w(sigma.size());
  // The cut must match the one in Corresponding: a value left out of the pair overlap gets weight
  // 0 here. Multiplied by the overlap, a weight gives the product of the other values: for sigma
  // 0.8 and 0.5 the overlap is 0.4, and 0.4 / 0.8 = 0.5.
  for (int k = 0; k < sigma.size(); ++k) w(k) = sigma(k) >= zero_threshold ? 1.0 / sigma(k) : 0.0;
  return a * w.asDiagonal() * b.transpose();
}

// Fills the lower triangle pair by pair and mirrors it. CalcTransformedMO leaves the pair's
// overlap, singular values and vanishing indices in members, and the one- and two-electron
// routines read them from there, so it has to run first for each pair.
void NOSI::CalcNonorthHamiltonMatrix(const ComputationalData& data) {
  lmprintf(true,
           " ----------- Non-orthogonal Configurations Interactions(NOCI) Begun ----------\n");
  lmprintf(true,
           " =============================================================================\n");
  lmprintf(true, "\n");
  // Orthonormal orbitals and settled phases have to precede the loop, since flipping the sign of
  // one configuration flips its off-diagonal elements with all others.
  OrthoNormalizeMOs();
  AlignSpinFlipPartners();
  AlignSpinGroupMembers();
  Eigen::MatrixXd ai, aj, bi, bj;
  for (int I = 0; I < num_configurations; ++I)
    for (int J = 0; J <= I; ++J) {
      hamiltonian(I, J) = 0.0;
      lmprintf(true, "Hamiltonian Matrix Elements: %d, %d\n", I + 1, J + 1);
      pair_overlap = 1.0;
      // Corresponding only appends to these lists; indices left from the previous pair would
      // select the wrong formula.
      alpha_zero_indices.clear();
      beta_zero_indices.clear();
      CalcTransformedMO(I, J, ai, aj, bi, bj);
      // A restricted run lists each vanishing spatial value for both spins, so z is then even: one
      // such value gives 2.
      const std::size_t z = alpha_zero_indices.size() + beta_zero_indices.size();
      // With a vanishing value the true overlap is zero, while pair_overlap keeps the reduced
      // product for the matrix elements below.
      overlap(I, J) = overlap(J, I) = z > 0 ? 0.0 : pair_overlap;
      if (z == 0 && I != J && pair_overlap > 0.5)
        lmprintf(true,
                 "The overlap between configurations \"%d\" and \"%d\" is \"%f\",which means "
                 "they are optimized to the same place \n",
                 I + 1, J + 1, pair_overlap);
      const double e1 = CalcOneElecOperator(I, J, ai, aj, bi, bj, core_hamiltonian);
      const double e2 = CalcTwoElecEnergy(I, J, ai, aj, bi, bj, data);
      // The repulsion is a constant, so it enters multiplied by the configurations' overlap and
      // drops out when that vanishes.
      const double en = z == 0 ? pair_overlap * nuclear_repulsion : 0.0;
      hamiltonian(I, J) = hamiltonian(J, I) = e1 + e2 + en;
      for (int k = 0; k < 3; ++k)
        dipole_matrices[k](I, J) = dipole_matrices[k](J, I) =
            CalcOneElecOperator(I, J, ai, aj, bi, bj, data.multipole_matrices[1 + k]);
      lmprintf(true, " One-electron energy:      %15.8f Hartree\n", e1);
      lmprintf(true, " Two-electron energy:      %15.8f Hartree\n", e2);
      lmprintf(true, " Nuclear repulsion energy: %15.8f Hartree\n", en);
    }
  // Configurations read from data files have no stored energy: their computed diagonal stands.
  if (energies_from_diagonal_)
    for (int k = 0; k < num_configurations; ++k) configurations[k].second = hamiltonian(k, k);
}

void NOSI::CalcTransformedMO(int I, int J, Eigen::MatrixXd& ai, Eigen::MatrixXd& aj,
                             Eigen::MatrixXd& bi, Eigen::MatrixXd& bj) {
  pair_overlap = 1.0;
  const bool restricted = spin_alignment == 0;
  Corresponding(alpha_occupied_mos[I], alpha_occupied_mos[J], ao_overlap, zero_threshold,
                alpha_singular_values, alpha_zero_indices,
                restricted ? &beta_zero_indices : nullptr, ai, aj, pair_overlap);
  if (restricted) {
    // Both spins have the same orbitals, so the beta factor equals the alpha one and the sign
    // cancels: -0.5 becomes 0.25. The beta singular values are not set on this path, so restricted
    // formulas must use the alpha ones.
    pair_overlap *= pair_overlap;
    return;
  }
  Corresponding(beta_occupied_mos[I], beta_occupied_mos[J], ao_overlap, zero_threshold,
                beta_singular_values, beta_zero_indices, nullptr, bi, bj, pair_overlap);
}

// Chooses the formula by the number of vanishing values: none uses the full transition density,
// one only the orbital pair that vanishes, more give zero. The configuration indices are not
// needed, as the pair's data are in the members.
double NOSI::CalcOneElecOperator(int, int, const Eigen::MatrixXd& ai, const Eigen::MatrixXd& aj,
                                 const Eigen::MatrixXd& bi, const Eigen::MatrixXd& bj,
                                 const Eigen::MatrixXd& op) {
  const std::size_t za = alpha_zero_indices.size(), zb = beta_zero_indices.size();
  const double s = pair_overlap;
  auto trace = [&op](const Eigen::MatrixXd& p) {
    // The elementwise sum equals the trace of p times op without forming the product.
    return (p.transpose().array() * op.array()).sum();
  };
  if (za + zb == 0) {
    if (spin_alignment == 0)
      return s * trace(2.0 * CalcTransitionDensityMatrix(ai, aj, alpha_singular_values));
    return s * trace(CalcTransitionDensityMatrix(ai, aj, alpha_singular_values) +
                     CalcTransitionDensityMatrix(bi, bj, beta_singular_values));
  }
  if (za + zb == 1 && spin_alignment != 0) {
    if (za == 1) return s * trace(Outer(ai, aj, alpha_zero_indices[0]));
    return s * trace(Outer(bi, bj, beta_zero_indices[0]));
  }
  // A one-electron operator cannot connect determinants that differ in two or more orbitals. One
  // vanishing spatial value of a restricted pair already means two.
  return 0.0;
}

// Splits the energy into a source density (pa, pb), from which the Coulomb and exchange matrices
// are built, and a density (ta, tb) contracted with them. The source has J's orbitals on the left
// and the other I's, so the contraction can be a plain elementwise sum.
double NOSI::CalcTwoElecEnergy(int I, int J, const Eigen::MatrixXd& ai, const Eigen::MatrixXd& aj,
                               const Eigen::MatrixXd& bi, const Eigen::MatrixXd& bj,
                               const ComputationalData& data) {
  const int nb = num_basis_functions;
  const std::size_t za = alpha_zero_indices.size(), zb = beta_zero_indices.size();
  const bool restricted = spin_alignment == 0;
  const Eigen::MatrixXd zero = Eigen::MatrixXd::Zero(nb, nb);
  Eigen::MatrixXd pa = zero, pb = zero, ta = zero, tb = zero;
  auto w = [this](const Eigen::MatrixXd& x, const Eigen::MatrixXd& y, const Eigen::VectorXd& s) {
    return CalcTransitionDensityMatrix(x, y, s);
  };
  if (za + zb == 0 && !restricted) {
    pa = w(aj, ai, alpha_singular_values);
    pb = w(bj, bi, beta_singular_values);
    // The half keeps each electron pair from being counted twice, as source and contracted density
    // both run over all electrons.
    ta = 0.5 * w(ai, aj, alpha_singular_values);
    tb = 0.5 * w(bi, bj, beta_singular_values);
  } else if (za + zb == 0) {
    pa = 2.0 * w(aj, ai, alpha_singular_values);
    // No half here: two equal spins times one half give 1.
    ta = w(ai, aj, alpha_singular_values);
  } else if (za + zb == 1 && !restricted) {
    pa = w(aj, ai, alpha_singular_values);
    pb = w(bj, bi, beta_singular_values);
    // The vanishing orbital has weight 0 in pa or pb and interacts once with all the others, so no
    // half is needed.
    if (za == 1)
      ta = Outer(ai, aj, alpha_zero_indices[0]);
    else
      tb = Outer(bi, bj, beta_zero_indices[0]);
  } else if (za + zb == 2 && !restricted) {
    // With two differing orbitals only their mutual interaction remains: one is the source, the
    // other is contracted with its field.
    if (za == 2) {
      pa = Outer(aj, ai, alpha_zero_indices[0]);
      ta = Outer(ai, aj, alpha_zero_indices[1]);
    } else if (zb == 2) {
      pb = Outer(bj, bi, beta_zero_indices[0]);
      tb = Outer(bi, bj, beta_zero_indices[1]);
    } else {
      pa = Outer(aj, ai, alpha_zero_indices[0]);
      tb = Outer(bi, bj, beta_zero_indices[0]);
    }
  } else if (za + zb == 2) {
    // Restricted: one vanishing spatial value, listed for both spins.
    pa = 2.0 * Outer(aj, ai, alpha_zero_indices[0]);
    // The same index serves twice because the two differing electrons are the alpha and beta
    // electron of one spatial orbital.
    ta = Outer(ai, aj, alpha_zero_indices[0]);
  } else {
    // A two-electron operator cannot connect determinants that differ in more than two orbitals.
    return 0.0;
  }
  // The overlap factor is split between the density and the result, keeping its sign: for s =
  // -0.04, c is 0.2 and s / c is -0.2, which multiply to -0.04. The builds, which take the Schwarz
  // threshold, thus receive a density already scaled by the size of the overlap.
  const double s = pair_overlap, c = std::sqrt(std::fabs(s));
  CalcTwoElecEnergycore(c * pa, c * pb, data, I != J);
  auto trace = [](const Eigen::MatrixXd& t, const Eigen::MatrixXd& g) {
    return (t.array() * g.array()).sum();
  };
  // The exchange matrices are added as they come, so their sign and prefactor must already be in
  // them.
  return s / c * (trace(ta, j_alpha + k_alpha) + trace(tb, j_beta + k_beta));
}

// Leaves its result in the four members, which the next call overwrites. A diagonal pair has a
// symmetric density and needs a single build.
void NOSI::CalcTwoElecEnergycore(const Eigen::MatrixXd& pa, const Eigen::MatrixXd& pb,
                                 const ComputationalData& data, bool off_diagonal) {
  const int nb = num_basis_functions;
  j_alpha = j_beta = k_alpha = k_beta = Eigen::MatrixXd::Zero(nb, nb);
  ElectronRepulsionMatrix& eri = *data.eri_matrix;
  if (!off_diagonal) {
    eri.CalcJK(data.basis, data.angular_type, spin_alignment, schwarz_threshold, data.pair_data, pa,
               pb, true, j_alpha, j_beta, k_alpha, k_beta);
    return;
  }
  // Non-symmetric densities: the mean of the builds from the densities and their transposes.
  Eigen::MatrixXd g1[4], g2[4];
  for (int k = 0; k < 4; ++k) g1[k] = g2[k] = Eigen::MatrixXd::Zero(nb, nb);
  eri.CalcJKWithAsymmDensity(data.basis, data.angular_type, spin_alignment, schwarz_threshold,
                             data.pair_data, pa, pb, true, g1[0], g1[1], g1[2], g1[3]);
  const Eigen::MatrixXd pat = pa.transpose(), pbt = pb.transpose();
  eri.CalcJKWithAsymmDensity(data.basis, data.angular_type, spin_alignment, schwarz_threshold,
                             data.pair_data, pat, pbt, true, g2[0], g2[1], g2[2], g2[3]);
  // Transposing the density transposes the exact matrix for real orbitals, so the second build is
  // turned back before averaging. Without that the antisymmetric part of the exchange would
  // cancel.
  j_alpha = 0.5 * (g1[0] + g2[0].transpose());
  j_beta = 0.5 * (g1[1] + g2[1].transpose());
  k_alpha = 0.5 * (g1[2] + g2[2].transpose());
  k_beta = 0.5 * (g1[3] + g2[3].transpose());
}

}  // namespace vexalo
