// Point-charge attraction: the closed form of two s functions and one charge, and nuclear
// derivatives against central differences.
#include "scf/ElectronNuclearAttractionMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "chem/Molecule.h"

namespace vexalo {
namespace {

// Checks the point-charge matrix in two ways: one s-s element against its analytic value, and the
// nuclear derivatives against rebuilt, displaced molecules. A shared fixture turns atom lines and
// basis text into the block pairs, index tables and charge list that the builder takes. Matrices
// start at zero and are filled by the builder, whose size limits come from the fixture's basis.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

struct Fixture {
  Molecule mol;
  BasisSetData basis;
  std::vector<GTOPairData> pairs;
  PointChargeList nuclei;
  int n = 0;
  Fixture(const std::vector<std::string>& atoms, const std::string& text, int type) {
    mol.Load(atoms);
    basis.Build(mol, Lines(text));
    const int b = basis.GetNumContractedGaussianBlocks();
    const auto& blocks = basis.GetContractedGaussianBlocks();
    // Only pairs with j <= i are listed, so the builder has to fill the other triangle itself.
    for (int i = 0; i < b; ++i)
      for (int j = 0; j <= i; ++j) {
        pairs.emplace_back(blocks[i], blocks[j]);
        basis.BuildTwoIndexTables(i, j, pairs.back());
      }
    n = type == 1 ? basis.GetNumContractedSphGTOs() : basis.GetNumContractedCRTGTOs();
    // Charges enter negated, since the matrix is for electrons: an O nucleus gives -8 and an
    // attractive, negative potential.
    for (int i = 0; i < mol.GetNumAtoms(); ++i)
      nuclei.emplace_back(-double(mol.GetCharges()[i]), mol.GetCRTcoordsBohr()[i]);
  }
};

TEST(ElectronNuclearAttractionMatrix, TwoSFunctionsAndOneChargeAgainstTheBoysFormula) {
  Fixture f({"H 0 0 0", "He 0 0 0.8"}, "H 0\nS 1 1.0\n 1.3 1.0\n****\nHe 0\nS 1 1.0\n 0.4 1.0\n****\n", 1);
  ElectronNuclearAttractionMatrix builder(f.basis.GetMaxL(), f.basis.GetMaxB());
  const Vec3D C(0.3, -0.2, 0.5);
  Eigen::MatrixXd V = Eigen::MatrixXd::Zero(2, 2);
  builder.CalcPointElectricField(f.basis, f.pairs, 1, {{-2.0, C}}, V);
  const double a = 1.3, b = 0.4, p = a + b, r = 0.8 * 1.88972612546;
  // The first Gaussian sits at the origin, so the product centre lies on z at b * r / p, about
  // 0.356 bohr. The charge position C is already in bohr, while the atoms are given in angstrom.
  const double pz = b * r / p;
  const double t = p * (C.x * C.x + C.y * C.y + (pz - C.z) * (pz - C.z));
  const double f0 = 0.5 * std::sqrt(M_PI / t) * std::erf(std::sqrt(t));
  const double norm = std::pow(2 * a / M_PI, 0.75) * std::pow(2 * b / M_PI, 0.75);
  const double expected = -2.0 * norm * 2 * M_PI / p * std::exp(-a * b / p * r * r) * f0;
  EXPECT_NEAR(V(0, 1), expected, 1e-12);
  EXPECT_EQ(V(0, 1), V(1, 0));
}

TEST(ElectronNuclearAttractionMatrix, NuclearDerivativesMatchFiniteDifferences) {
  const std::string text =
      "O 0\nS 2 1.0\n 5.0 0.6\n 1.0 0.5\nP 1 1.0\n 0.9 1.0\nD 1 1.0\n 0.8 1.0\n****\n"
      "H 0\nS 1 1.0\n 0.5 1.0\nP 1 1.0\n 0.7 1.0\n****\n";
  const double xyz[3][3] = {{0, 0, 0}, {0.1, 0.7, 0.5}, {-0.2, -0.6, 0.45}};
  const char* sym[3] = {"O", "H", "H"};
  auto atoms = [&](int a, int k, double h) {
    std::vector<std::string> out;
    for (int i = 0; i < 3; ++i) {
      std::ostringstream s;
      // Seventeen digits carry a double through text unchanged, so the displacement is not
      // rounded.
      s.precision(17);
      s << sym[i];
      for (int j = 0; j < 3; ++j) s << " " << xyz[i][j] + (i == a && j == k ? h : 0.0);
      out.push_back(s.str());
    }
    return out;
  };
  for (int type : {0, 1}) {
    Fixture f(atoms(0, 0, 0.0), text, type);
    ElectronNuclearAttractionMatrix builder(f.basis.GetMaxL(), f.basis.GetMaxB());
    Eigen::MatrixXd V = Eigen::MatrixXd::Zero(f.n, f.n), V1 = V;
    // One matrix per atom and direction, at 3 * atom + direction: y of the third atom is dV[7].
    std::vector<Eigen::MatrixXd> dV(9, V);
    builder.CalcPointElectricField(f.basis, f.pairs, type, f.nuclei, V);
    builder.CalcPointElectricFieldD1(f.basis, f.pairs, type, f.nuclei, V1, dV);
    EXPECT_LT((V - V1).cwiseAbs().maxCoeff(), 1e-13);
    const double h = 1e-4;
    for (int a = 0; a < 3; ++a)
      for (int k = 0; k < 3; ++k) {
        // Rebuilding the whole fixture moves the atom's basis functions and its charge together,
        // so the difference is the total derivative, operator term included.
        Fixture p(atoms(a, k, h), text, type), m(atoms(a, k, -h), text, type);
        Eigen::MatrixXd Vp = Eigen::MatrixXd::Zero(f.n, f.n), Vm = Vp;
        builder.CalcPointElectricField(p.basis, p.pairs, type, p.nuclei, Vp);
        builder.CalcPointElectricField(m.basis, m.pairs, type, m.nuclei, Vm);
        // The step is in angstrom and the derivatives are per bohr, hence the conversion factor in
        // the divisor.
        Eigen::MatrixXd fd = (Vp - Vm) / (2 * h * 1.88972612546);
        EXPECT_LT((fd - dV[3 * a + k]).cwiseAbs().maxCoeff(), 1e-6) << type << " " << a << " " << k;
      }
    // Shifting all three atoms along x leaves the matrix unchanged, so their x derivatives must
    // cancel.
    Eigen::MatrixXd total = dV[0] + dV[3] + dV[6];
    EXPECT_LT(total.cwiseAbs().maxCoeff(), 1e-10);
  }
}

}  // namespace
}  // namespace vexalo
