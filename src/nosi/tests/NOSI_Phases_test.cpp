// The phase of spin-flip partners, checked on the two constrained-SCF configurations of water
// (HF/6-31G*, the alpha and the beta 5 -> 6 configuration over the core 1-4) against the
// transition dipoles computed directly from the determinants: with the second configuration in
// the phase that the alignment gives it, the difference of the two configurations has no dipole
// transition to the closed-shell ground state (the triplet-like combination) and the sum has,
// whatever the overall sign of the stored orbitals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nosi/NOSI.h"
#include "scf/PolynomialMatrix.h"
#include "wfn/DeterminantOperator.h"
#include "wfn/MWFN.h"

namespace vexalo {
namespace {

Wavefunction Read(const std::string& name) {
  Wavefunction w;
  MWFN::Read(std::string(TARNU_TEST_DATA_DIR) + "/" + name, w);
  return w;
}

// Overlap and the x, y, z dipole matrices over the basis of the wave function.
std::vector<Eigen::MatrixXd> Multipoles(const Wavefunction& w) {
  const int n = w.AngularType == 1 ? w.BasisSet.GetNumContractedSphGTOs()
                                   : w.BasisSet.GetNumContractedCRTGTOs();
  std::vector<Eigen::MatrixXd> m(4, Eigen::MatrixXd::Zero(n, n));
  PolynomialMatrix(w.BasisSet.GetMaxL(), w.BasisSet.GetMaxB(), 1)
      .CalcMultipoleBasisAB(w.BasisSet, w.BasisSet,
                            w.AngularType == 1 ? BasisSetData::Spherical : BasisSetData::Cartesian,
                            Vec3D(), 1, m);
  return m;
}

// <g|r|c> from the transition density of the two determinants.
Eigen::Vector3d TransitionDipole(const Wavefunction& g, const Wavefunction& c,
                                 const std::vector<Eigen::MatrixXd>& m) {
  Eigen::MatrixXd t;
  DeterminantOperator::CalcTransitionDensity(g, c, m[0], t);
  return {t.cwiseProduct(m[1]).sum(), t.cwiseProduct(m[2]).sum(), t.cwiseProduct(m[3]).sum()};
}

struct PhaseCase {
  const char* name;
  bool negate_second;  // the second configuration's first occupied alpha orbital negated
};

class NOSISpinFlipPartners : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(NOSISpinFlipPartners, DifferenceIsDarkAndSumIsBright) {
  const Wavefunction g = Read("water-ground.mwfn"), a = Read("water-5-6-alpha.mwfn");
  Wavefunction b = Read("water-5-6-beta.mwfn");
  if (GetParam().negate_second) b.AlphaCoefficients.col(0) *= -1.0;
  const std::vector<Eigen::MatrixXd> m = Multipoles(g);

  NOSI nosi;
  nosi.spin_alignment = 1;
  nosi.num_configurations = 2;
  nosi.num_alpha_electrons = a.NumAlphaElectrons;
  nosi.num_beta_electrons = a.NumBetaElectrons;
  nosi.ao_overlap = m[0];
  for (const Wavefunction* w : {&a, static_cast<const Wavefunction*>(&b)}) {
    Eigen::MatrixXd ca, cb;
    double norm = 0.0;
    DeterminantOperator::Regularize(*w, m[0], ca, cb, norm);
    nosi.alpha_occupied_mos.push_back(ca);
    nosi.beta_occupied_mos.push_back(cb);
  }
  nosi.spin_groups.emplace_back(std::vector<int>{0, 1}, 0.0);
  const Eigen::VectorXd before = nosi.alpha_occupied_mos[1].col(0);
  nosi.AlignSpinFlipPartners();
  const double phase = nosi.alpha_occupied_mos[1].col(0).dot(before) > 0.0 ? 1.0 : -1.0;
  // The alignment acts only through the overall sign of the second configuration.
  EXPECT_NEAR((nosi.alpha_occupied_mos[1].col(0) - phase * before).norm(), 0.0, 1e-15);

  const Eigen::Vector3d da = TransitionDipole(g, a, m), db = phase * TransitionDipole(g, b, m);
  EXPECT_GT((da + db).norm(), 0.1);
  EXPECT_LT((da - db).norm(), 1e-5 * (da + db).norm());
}

INSTANTIATE_TEST_SUITE_P(Phases, NOSISpinFlipPartners,
                         ::testing::Values(PhaseCase{"AsStored", false},
                                           PhaseCase{"SecondNegated", true}),
                         [](const ::testing::TestParamInfo<PhaseCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vexalo
