// Heats of formation, gradients, dipole moments and Mulliken charges of fixed-geometry
// molecules against MOPAC 22.0.6 (see XPolMopacReferences.h for the settings).
//
// The overlaps of this engine come from six-Gaussian expansions of the Slater functions,
// MOPAC's from the exact Slater overlaps; that alone moves heats of formation by up to about
// 0.08 kcal/mol and gradients by up to about 0.16 kcal/mol/Angstrom. Excluded from the
// comparison, because MOPAC's PM6 differs there by design: acetylene (MOPAC adds a
// triple-bond term for short C-C bonds between two-coordinate carbons) and formamide (MOPAC
// applies the planar-nitrogen term only to nitrogens with at most one hydrogen neighbour).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "XPolTestSupport.h"
#include "XPolMopacReferences.h"

namespace {

using xpol_test::MopacReference;

int CodeOf(const std::string& h) {
  if (h == "MNDO") return XPOL_MNDO;
  if (h == "AM1") return XPOL_AM1;
  if (h == "RM1") return XPOL_RM1;
  if (h == "PM3") return XPOL_PM3;
  return XPOL_PM6;
}

std::vector<MopacReference> Compared() {
  std::vector<MopacReference> v;
  for (const MopacReference& r : xpol_test::MopacReferences()) {
    const std::string h = r.ham, m = r.molecule;
    if (h == "PM6" && (m == "acetylene" || m == "formamide")) continue;
    v.push_back(r);
  }
  return v;
}

class AgainstMopac : public ::testing::TestWithParam<MopacReference> {};

TEST_P(AgainstMopac, HeatGradientDipoleCharges) {
  const MopacReference& ref = GetParam();
  const xpol_test::MopacMolecule* mol = nullptr;
  for (const auto& m : xpol_test::MopacMolecules())
    if (std::string(m.name) == ref.molecule) mol = &m;
  ASSERT_NE(mol, nullptr);
  // MOPAC gives the dipole of an ion about its centre of mass; the engine about the origin,
  // which is put there.
  std::vector<xpol_test::Site> sites = mol->atoms;
  if (mol->charge != 0) {
    const std::map<std::string, double> mass = {
        {"H", 1.00794}, {"C", 12.0107}, {"N", 14.0067}, {"O", 15.9994}, {"F", 18.9984}};
    double c[3] = {0, 0, 0}, m = 0;
    for (const auto& s : sites) {
      const double w = mass.at(s.sym);
      c[0] += w * s.x, c[1] += w * s.y, c[2] += w * s.z, m += w;
    }
    for (auto& s : sites) s.x -= c[0] / m, s.y -= c[1] / m, s.z -= c[2] / m;
  }
  // The methyl radical starts from the core-Hamiltonian guess: from the atomic-occupation
  // guess it converges to an excited state under PM3 and RM1 (about 110 kcal/mol up), while
  // the triplet O2 needs the atomic guess under PM3 and PM6.
  const auto res = xpol_test::Run(xpol_test::Atoms(sites, CodeOf(ref.ham)), true, mol->charge,
                                  mol->mult, 1e-10, 1,
                                  std::string(mol->name) == "methyl");
  ASSERT_TRUE(res.converged);
  const std::string name = ref.molecule, ham = ref.ham;
  // H3O+ under PM3 and PM6 differs by 0.13 kcal/mol (three short O-H bonds, where the
  // six-Gaussian O 2s - H 1s overlap errs most; CP2K differs from MOPAC by the same 0.13); it
  // is held to 0.15.
  EXPECT_NEAR(res.energy, ref.heat, name == "hydronium" ? 0.15 : 0.1);
  // The six-Gaussian overlaps move the gradients of the O-O and F-F bonds and of PM6 ethylene
  // further from MOPAC's (observed up to 0.32 kcal/mol/Angstrom; CP2K, with the same overlaps
  // as this engine, agrees with it to 0.02 there); those are held to 0.35, as is PM6
  // trimethylamine, whose planar-nitrogen term MOPAC treats differently.
  const bool wide = name == "f2" || name == "oxygen" || name == "peroxide" ||
                    (ham == "PM6" && (name == "ethylene" || name == "trimethylamine"));
  for (size_t k = 0; k < ref.grad.size(); ++k)
    EXPECT_NEAR(res.grad[k], ref.grad[k], wide ? 0.35 : 0.2) << k;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(res.dipole[k], ref.dipole[k], 5e-3) << k;
  for (size_t k = 0; k < ref.charges.size(); ++k)
    EXPECT_NEAR(res.charges[k], ref.charges[k], 1e-3) << k;
}

INSTANTIATE_TEST_SUITE_P(Molecules, AgainstMopac, ::testing::ValuesIn(Compared()),
                         [](const ::testing::TestParamInfo<MopacReference>& info) {
                           return std::string(info.param.ham) + "_" + info.param.molecule;
                         });

// The two exclusions above, pinned at the differences the two definitions predict: acetylene
// sits about 12 kcal/mol below MOPAC's PM6 and formamide lower by the planar-nitrogen term
// (at most 0.02168 eV = 0.5 kcal/mol).
TEST(AgainstMopacExclusions, PM6AcetyleneAndFormamide) {
  for (const MopacReference& ref : xpol_test::MopacReferences()) {
    const std::string h = ref.ham, m = ref.molecule;
    if (h != "PM6" || (m != "acetylene" && m != "formamide")) continue;
    for (const auto& mol : xpol_test::MopacMolecules()) {
      if (m != mol.name) continue;
      const auto res = xpol_test::Run(xpol_test::Atoms(mol.atoms, XPOL_PM6), false, 0, 0);
      const double diff = res.energy - ref.heat;
      if (m == "acetylene") {
        EXPECT_GT(diff, -12.5);
        EXPECT_LT(diff, -11.0);
      } else {
        EXPECT_GT(diff, -0.6);
        EXPECT_LT(diff, -0.05);
      }
    }
  }
}

}  // namespace

namespace {

struct DispersionCase {
  const char* name;
  int code;
  const char* molecule;
  double heat;
};

// AM1-D and PM3-D exist in neither MOPAC nor CP2K. Reference: MOPAC 22.0.6 AM1 or PM3 (1SCF
// NOMM PRECISE) with EXTERNAL= files replacing beta_s, beta_p, u_ss, u_pp and alpha of H, C and
// O by the AM1-D or PM3-D values, plus the pair dispersion term evaluated by hand (Python) on
// the same geometry.
class DispersionVariants : public ::testing::TestWithParam<DispersionCase> {};

TEST_P(DispersionVariants, AgainstEmulatedMopac) {
  const DispersionCase& c = GetParam();
  for (const auto& m : xpol_test::MopacMolecules()) {
    if (std::string(m.name) != c.molecule) continue;
    const auto res = xpol_test::Run(xpol_test::Atoms(m.atoms, c.code), false);
    ASSERT_TRUE(res.converged);
    EXPECT_NEAR(res.energy, c.heat, 0.1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Molecules, DispersionVariants,
    ::testing::Values(DispersionCase{"AM1D_water", XPOL_AM1D, "water", -169.185431},
                      DispersionCase{"AM1D_methane", XPOL_AM1D, "methane", -90.457060},
                      DispersionCase{"AM1D_methanol", XPOL_AM1D, "methanol", -178.233990},
                      DispersionCase{"PM3D_water", XPOL_PM3D, "water", -81.150989},
                      DispersionCase{"PM3D_methane", XPOL_PM3D, "methane", -21.767800},
                      DispersionCase{"PM3D_methanol", XPOL_PM3D, "methanol", -87.958671}),
    [](const ::testing::TestParamInfo<DispersionCase>& info) { return std::string(info.param.name); });

}  // namespace

#include "XPolCp2kReferences.h"

namespace {

using xpol_test::Cp2kReference;

// CP2K shares the six-Gaussian overlaps, so it agrees more closely than MOPAC. Excluded: the
// PM6 molecules with a nitrogen bonded to heavy atoms, formamide and trimethylamine, since
// CP2K has no planar-nitrogen term (for the pyramidal trimethylamine the term is only
// -0.02 kcal/mol, but its gradient reaches 0.2 kcal/mol/Angstrom).
std::vector<Cp2kReference> Cp2kCompared() {
  std::vector<Cp2kReference> v;
  for (const Cp2kReference& r : xpol_test::Cp2kReferences()) {
    const std::string h = r.ham, m = r.molecule;
    if (h == "PM6" && (m == "formamide" || m == "trimethylamine")) continue;
    v.push_back(r);
  }
  return v;
}

class AgainstCp2k : public ::testing::TestWithParam<Cp2kReference> {};

TEST_P(AgainstCp2k, HeatAndGradient) {
  const Cp2kReference& ref = GetParam();
  for (const auto& m : xpol_test::MopacMolecules()) {
    if (std::string(m.name) != ref.molecule) continue;
    const auto res = xpol_test::Run(xpol_test::Atoms(m.atoms, CodeOf(ref.ham)), true, m.charge,
                                    m.mult, 1e-10, 1, std::string(m.name) == "methyl");
    ASSERT_TRUE(res.converged);
    EXPECT_NEAR(res.energy, ref.heat, 0.02);
    for (size_t k = 0; k < ref.grad.size(); ++k) EXPECT_NEAR(res.grad[k], ref.grad[k], 0.02) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Molecules, AgainstCp2k, ::testing::ValuesIn(Cp2kCompared()),
                         [](const ::testing::TestParamInfo<Cp2kReference>& info) {
                           return std::string(info.param.ham) + "_" + info.param.molecule;
                         });

}  // namespace
