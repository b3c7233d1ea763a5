// The analytic SCF gradient: Hartree-Fock and Kohn-Sham gradients against another program's
// analytic gradients, restricted against unrestricted for a closed shell, the two-electron
// derivative with and without screening and through its derivative matrices, Kohn-Sham
// gradients against central differences of the program's own energies on a fixed grid, and the
// dispersion gradient.
#include <gtest/gtest.h>
#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dft/XCMatrix.h"
#include "model/ComputationalData.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SCFOptions.h"
#include "scf/SelfConsistentField.h"
#include "system/InputFile.h"
#include "support/ScratchDirectory.h"
#include "TestGeometry.h"

namespace vexalo {
namespace {

constexpr double kBohr = 1.88972612546;

using tarnu_test::Atom;
using tarnu_test::DataDir;
using tarnu_test::Geometry;
using tarnu_test::kWater;

const Geometry kNH2 = {{"N", 0.0, 0.01, 0.02}, {"H", 0.03, 0.8, 0.6}, {"H", -0.02, -0.78, 0.63}};
const Geometry kHI = {{"H", 0.0, 0.1, 0.0}, {"I", 0.2, 0.0, 1.609}};

// What one SCF run needs: the model lives as long as the data that points to it.
struct Calculation {
  ComputationalData::Model model;
  std::unique_ptr<InputFile> input;
  std::unique_ptr<ComputationalData> data;
  SCFArgs args;
  SelfConsistentField scf;
};

struct RunSetup {
  std::string method = "hf";
  std::string basis;
  std::string angular = "spherical";
  std::string scf_lines;  // extra lines of "scf" (type, spin2p1)
  std::string blocks;     // extra blocks (pseudopotential, grimmedisp)
};

std::string InputText(const Geometry& mol, const RunSetup& s) {
  std::ostringstream t;
  t.precision(12);
  t << "mol\n";
  for (const Atom& a : mol) t << " " << a.symbol << " " << a.x << " " << a.y << " " << a.z << "\n";
  t << "end\nbasis\n " << DataDir() << "basis/" << s.basis << "\nend\nbasinfo\n angular_type "
    << s.angular << "\nend\nscf\n energy_cov 1e-11\n density_cov 1e-9\n schwarz 1e-12\n"
    << s.scf_lines << "end\noutput\n not_strict\nend\n"
    << s.blocks;
  return t.str();
}

// Builds the model (with derivatives when asked) and converges its SCF, silently.
std::unique_ptr<Calculation> Converge(const Geometry& mol, const RunSetup& s, int derivative) {
  static int count = 0;
  auto c = std::make_unique<Calculation>();
  const std::string path = ::testing::TempDir() + "scf-grad-" + std::to_string(getpid()) + "-" +
                           std::to_string(count++) + ".inp";
  std::ofstream(path) << InputText(mol, s);
  c->input = std::make_unique<InputFile>(path);
  std::remove(path.c_str());
  c->model.kind = 0;
  c->model.derivative = derivative;
  c->model.scf_method = s.method;
  c->data = std::make_unique<ComputationalData>(c->model, *c->input, false);
  std::vector<std::string> lines;
  c->input->GetOption("scf", lines);
  c->args.Set(lines);
  c->args.MethodName = s.method;
  c->args.PrintLevel = 2;
  SCFGuess guess;
  c->scf.CalcEnergy(c->args, guess, *c->data);
  EXPECT_TRUE(c->data->scf_results.converged);
  return c;
}

std::vector<double> Gradient(Calculation& c) {
  c.data->eri_matrix->Forget();
  c.scf.CalcGrad(c.args, *c.data);
  std::vector<double> g;
  for (const Vec3D& v : c.data->scf_results.gradient) {
    g.push_back(v.x);
    g.push_back(v.y);
    g.push_back(v.z);
  }
  return g;
}

Geometry Displaced(const Geometry& mol, int coordinate, double angstrom) {
  Geometry m = mol;
  Atom& a = m[coordinate / 3];
  (coordinate % 3 == 0 ? a.x : coordinate % 3 == 1 ? a.y : a.z) += angstrom;
  return m;
}

// The SCF writes its wave-function file into the working directory: the tests run in a
// directory of their own.
class SCFGradient : public tarnu_test::InScratchDirectory<> {
 protected:
  SCFGradient() : InScratchDirectory("scf-grad-") {}
  void SetUp() override {
    omp_set_num_threads(4);
    InScratchDirectory::SetUp();
  }
};

// Reference gradients: Psi4 1.3.2 analytic gradients, scf_type pk, e_convergence and
// d_convergence 1e-10, ints_tolerance 1e-14, symmetry c1, no_com, no_reorient, puream as the
// angular type here (6-31G* and cc-pVTZ with puream false for Cartesian). Kohn-Sham runs used
// the libxc functionals on a (250, 974) grid; the program's SG-1 grid differs from it by grid
// error only.
struct Psi4Case {
  const char* name;
  const Geometry* mol;
  RunSetup setup;
  double tolerance;
  std::vector<double> gradient;
};

class AgainstPsi4 : public SCFGradient, public ::testing::WithParamInterface<Psi4Case> {};

TEST_P(AgainstPsi4, AnalyticGradient) {
  const Psi4Case& p = GetParam();
  auto c = Converge(*p.mol, p.setup, 1);
  std::vector<double> g = Gradient(*c);
  ASSERT_EQ(g.size(), p.gradient.size());
  for (size_t k = 0; k < g.size(); ++k) EXPECT_NEAR(g[k], p.gradient[k], p.tolerance) << k;
  const double sum_limit = p.setup.method == "hf" ? 1e-9 : 1e-10;
  for (int c3 = 0; c3 < 3; ++c3) {
    double sum = 0.0;
    for (size_t k = c3; k < g.size(); k += 3) sum += g[k];
    EXPECT_NEAR(sum, 0.0, sum_limit) << c3;
  }
}

RunSetup HF(const char* basis, const char* angular, const char* scf = "", const char* blocks = "") {
  RunSetup s;
  s.basis = basis;
  s.angular = angular;
  s.scf_lines = scf;
  s.blocks = blocks;
  return s;
}

RunSetup KS(const char* method, const char* basis, const char* scf = "", const char* blocks = "") {
  RunSetup s = HF(basis, "spherical", scf, blocks);
  s.method = method;
  return s;
}

const std::string kECP = "pseudopotential\n " + DataDir() + "pseudopotential/def2-ecp\nend\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, AgainstPsi4,
    ::testing::Values(
        Psi4Case{"RHF_ccpVTZ_spherical", &kWater, HF("cc-pvtz", "spherical"), 1e-7,
                 {0.000532865889, 0.011121204858, 0.018728549136, -0.000179999823,
                  -0.004123983034, -0.004845466185, -0.000352866066, -0.006997221825,
                  -0.013883082950}},
        Psi4Case{"RHF_ccpVTZ_Cartesian", &kWater, HF("cc-pvtz", "cartesian"), 1e-7,
                 {0.000533891807, 0.011124899863, 0.018836042388, -0.000178416742,
                  -0.004064391985, -0.004896884527, -0.000355475065, -0.007060507878,
                  -0.013939157860}},
        Psi4Case{"RHF_631Gs_Cartesian", &kWater, HF("6-31g*", "cartesian"), 1e-7,
                 {0.000470330843, 0.011514297987, 0.009683108249, -0.000344872838,
                  -0.010143631078, -0.000242700998, -0.000125458005, -0.001370666909,
                  -0.009440407251}},
        Psi4Case{"UHF_ccpVDZ_spherical", &kNH2, HF("cc-pvdz", "spherical", " spin2p1 2\n"), 1e-7,
                 {0.000814083682, 0.015693237241, 0.037480034959, -0.001087974430,
                  -0.027794764703, -0.024271050249, 0.000273890748, 0.012101527462,
                  -0.013208984709}},
        Psi4Case{"UHF_631Gs_Cartesian", &kNH2, HF("6-31g*", "cartesian", " spin2p1 2\n"), 1e-7,
                 {0.000727091784, 0.015335014103, 0.028483805678, -0.000931118100,
                  -0.024069287422, -0.019705371177, 0.000204026316, 0.008734273320,
                  -0.008778434501}},
        Psi4Case{"RHF_def2SVP_pseudopotential", &kHI, HF("def2-svp", "spherical", "", kECP.c_str()), 1e-7,
                 {-0.001146268160, 0.000573134002, -0.009221727137, 0.001146268147,
                  -0.000573134037, 0.009221727137}},
        Psi4Case{"RKS_B3LYP_631Gs", &kWater, KS("b3lyp", "6-31g*"), 2e-4,
                 {0.000219847836, 0.011508479445, -0.020176053265, -0.000740259269,
                  -0.025492416365, 0.014476281932, 0.000520406665, 0.013983820142,
                  0.005699673282}},
        Psi4Case{"RKS_TPSS_631Gs", &kWater, KS("tpss", "6-31g*"), 2e-4,
                 {0.000146423719, 0.011583503972, -0.029238060476, -0.000863865967,
                  -0.030264870759, 0.018973248534, 0.000717459612, 0.018681859229,
                  0.010264897826}},
        Psi4Case{"UKS_PBE_def2SVP", &kNH2, KS("pbe", "def2-svp", " spin2p1 2\n"), 2e-4,
                 {0.001036286212, 0.015711715204, 0.063852200426, -0.001654659335,
                  -0.042198579308, -0.037190850586, 0.000618371190, 0.026486837199,
                  -0.026661478014}},
        // Iodine lies beyond the elements SG-1 was made for: its grid error here is about 1e-3
        // (the fixed-grid differences below show the gradient exact on the program's grid).
        Psi4Case{"UKS_PBE_def2SVP_pseudopotential", &kHI,
                 KS("pbe", "def2-svp", " type u\n", kECP.c_str()), 2e-3,
                 {0.000378396436, -0.000189198081, 0.003044199022, -0.000378135968,
                  0.000189067832, -0.003042103398}}),
    [](const ::testing::TestParamInfo<Psi4Case>& info) { return std::string(info.param.name); });

// A closed shell run restricted and unrestricted has one gradient.
TEST_F(SCFGradient, RestrictedAndUnrestrictedClosedShellAgree) {
  for (const char* method : {"hf", "b3lyp"}) {
    RunSetup r = KS(method, "6-31g*", " type r\n"), u = KS(method, "6-31g*", " type u\n");
    auto cr = Converge(kWater, r, 1);
    auto cu = Converge(kWater, u, 1);
    std::vector<double> gr = Gradient(*cr), gu = Gradient(*cu);
    for (size_t k = 0; k < gr.size(); ++k) EXPECT_NEAR(gr[k], gu[k], 1e-9) << method << " " << k;
    // A second call on the same state replaces the gradient, it does not add to it.
    std::vector<double> again = Gradient(*cr);
    for (size_t k = 0; k < gr.size(); ++k) EXPECT_NEAR(again[k], gr[k], 1e-13) << method << " " << k;
  }
}

// One atom: every term vanishes by symmetry, with or without a pseudopotential.
TEST_F(SCFGradient, OneAtomHasNoGradient) {
  const Geometry ne = {{"Ne", 0.1, -0.2, 0.3}};
  const Geometry xe = {{"Xe", 0.1, -0.2, 0.3}};
  auto c1 = Converge(ne, KS("b3lyp", "def2-svp"), 1);
  auto c2 = Converge(xe, HF("def2-svp", "spherical", "", kECP.c_str()), 1);
  for (double v : Gradient(*c1)) EXPECT_NEAR(v, 0.0, 1e-10);
  for (double v : Gradient(*c2)) EXPECT_NEAR(v, 0.0, 1e-10);
}

// The screened two-electron derivative (Schwarz product and density norms) against the one
// with every quartet computed, and the contraction quartet by quartet against the traces of
// the derivative matrices.
TEST_F(SCFGradient, TwoElectronDerivativeScreeningAndMatrixForm) {
  for (const char* type : {" type r\n", " type u\n"}) {
    RunSetup s = HF("6-31g*", "spherical", type);
    Geometry mol = kWater;
    if (std::string(type) == " type u\n") {
      mol = kNH2;
      s.scf_lines += " spin2p1 2\n";
    }
    auto c = Converge(mol, s, 1);
    ComputationalData& d = *c->data;
    SelfConsistentField& scf = c->scf;
    const int ncoord = 3 * d.mol_qm.GetNumAtoms();
    const int n = d.num_basis;
    const double exx = 0.6;  // an arbitrary exchange fraction checks its scaling
    std::vector<double> screened(ncoord), full(ncoord);
    d.eri_matrix->CalcJKD1Energy(d.basis, d.angular_type, scf.SCFType, 1e-12, d.pair_data,
                                 scf.BuildDensityAlpha, scf.BuildDensityBeta, true, exx, screened);
    d.eri_matrix->CalcJKD1Energy(d.basis, d.angular_type, scf.SCFType, -1.0, d.pair_data,
                                 scf.BuildDensityAlpha, scf.BuildDensityBeta, true, exx, full,
                                 false);
    std::vector<Eigen::MatrixXd> JDa(ncoord, Eigen::MatrixXd::Zero(n, n)), JDb = JDa, KDa = JDa,
                                 KDb = JDa;
    d.eri_matrix->CalcJKD1(d.basis, d.angular_type, scf.SCFType, -1.0, d.pair_data,
                           scf.BuildDensityAlpha, scf.BuildDensityBeta, true, JDa, JDb, KDa, KDb,
                           false);
    const Eigen::MatrixXd& Pa = scf.BuildDensityAlpha;
    const Eigen::MatrixXd& Pb = scf.BuildDensityBeta;
    for (int x = 0; x < ncoord; ++x) {
      EXPECT_NEAR(screened[x], full[x], 1e-10) << type << x;
      const double t2 = 0.5 * ((Pa * JDa[x]).trace() + (Pb * JDb[x]).trace() +
                               exx * (Pa * KDa[x]).trace() + exx * (Pb * KDb[x]).trace());
      EXPECT_NEAR(t2, full[x], 1e-11) << type << x;
      EXPECT_EQ((JDa[x] - JDb[x]).cwiseAbs().maxCoeff(), 0.0);
      if (std::string(type) == " type r\n") {
        EXPECT_EQ(KDb[x].cwiseAbs().maxCoeff(), 0.0);
      }
    }
  }
}

// Kohn-Sham gradients are exact derivatives of the energy when the grid points and weights stay
// where they are: the models at displaced geometries are given the grid of the undisplaced
// model. The gradient sums to zero because the mean of the exchange-correlation part is
// removed; the derivative with respect to the basis centres alone is what the energies follow.
// (Meta-GGAs are left out: for TPSS the differences with steps of 1, 2 and 4 mAngstrom scatter
// by 1e-4 around the analytic value, so the energy is not smooth on that scale.)
struct FixedGridCase {
  const char* name;
  const Geometry* mol;
  RunSetup setup;
  std::vector<int> coordinates;  // the coordinates differentiated, 3 x atom + direction
};

class FixedGrid : public SCFGradient, public ::testing::WithParamInterface<FixedGridCase> {};

TEST_P(FixedGrid, GradientIsTheDerivativeOfTheEnergy) {
  const FixedGridCase& p = GetParam();
  auto c = Converge(*p.mol, p.setup, 1);
  const XCMatrix& grid = *c->data->xc_matrix;
  const int natom = c->data->mol_qm.GetNumAtoms();
  std::vector<Vec3D> centre;
  grid.CalcBasisCentreDeriv(*c->scf.Functional, c->scf.DensityMatrixAlpha,
                            c->scf.DensityMatrixBeta, centre);
  Vec3D mean;
  for (const Vec3D& v : centre) {
    mean.x += v.x / natom;
    mean.y += v.y / natom;
    mean.z += v.z / natom;
  }
  std::vector<double> g = Gradient(*c);
  for (int k = 0; k < 3; ++k) {
    double sum = 0.0;
    for (int a = 0; a < natom; ++a) sum += g[3 * a + k];
    EXPECT_NEAR(sum, 0.0, 1e-10) << k;
  }
  const std::vector<double> weights(grid.Weights.data(), grid.Weights.data() + grid.Weights.size());
  auto energy = [&](const Geometry& mol) {
    RunSetup s = p.setup;
    auto e = std::make_unique<Calculation>();
    const std::string path = ::testing::TempDir() + "scf-grad-fd-" + std::to_string(getpid()) + ".inp";
    std::ofstream(path) << InputText(mol, s);
    e->input = std::make_unique<InputFile>(path);
    std::remove(path.c_str());
    e->model.scf_method = s.method;
    e->data = std::make_unique<ComputationalData>(e->model, *e->input, false);
    ComputationalData& d = *e->data;
    d.xc_matrix->Initialize(d.basis, d.angular_type == 1 ? BasisSetData::Spherical
                                                        : BasisSetData::Cartesian,
                            natom, grid.Points, weights);
    std::vector<std::string> lines;
    e->input->GetOption("scf", lines);
    e->args.Set(lines);
    e->args.MethodName = s.method;
    e->args.PrintLevel = 2;
    SCFGuess guess;
    e->scf.CalcEnergy(e->args, guess, d);
    return d.scf_results.scf_energy;
  };
  const double h = 2e-3;  // Angstrom
  const double mean_of[3] = {mean.x, mean.y, mean.z};
  for (int x : p.coordinates) {
    const double e2 = energy(Displaced(*p.mol, x, 2 * h)), e1 = energy(Displaced(*p.mol, x, h));
    const double m1 = energy(Displaced(*p.mol, x, -h)), m2 = energy(Displaced(*p.mol, x, -2 * h));
    const double fd = (-e2 + 8.0 * e1 - 8.0 * m1 + m2) / (12.0 * h * kBohr);
    EXPECT_NEAR(g[x] + mean_of[x % 3], fd, 1e-6) << x;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixedGrid,
    ::testing::Values(FixedGridCase{"RKS_B3LYP", &kWater, KS("b3lyp", "6-31g*"), {0, 2, 4, 8}},
                      FixedGridCase{"UKS_PBE", &kNH2, KS("pbe", "6-31g*", " spin2p1 2\n"), {0, 2, 4, 8}},
                      FixedGridCase{"UKS_PBE_pseudopotential", &kHI,
                                    KS("pbe", "def2-svp", " type u\n", kECP.c_str()), {2}}),
    [](const ::testing::TestParamInfo<FixedGridCase>& info) { return std::string(info.param.name); });

// The D3 gradient against central differences of the D3 energy of models built without
// derivatives, and its share of the SCF gradient: the SCF does not depend on the dispersion,
// so the gradients with and without "grimmedisp" differ by the dispersion gradient alone.
TEST_F(SCFGradient, DispersionGradientIsIncluded) {
  for (const char* type : {"bj", "zero"}) {
    RunSetup with = KS("b3lyp", "6-31g*");
    with.blocks = std::string("grimmedisp\n type ") + type + "\nend\n";
    auto cd = Converge(kWater, with, 1);
    auto cn = Converge(kWater, KS("b3lyp", "6-31g*"), 1);
    ASSERT_TRUE(cd->data->dispersion_applied);
    const std::vector<Vec3D> disp = cd->data->dispersion_gradient;
    std::vector<double> gd = Gradient(*cd), gn = Gradient(*cn);
    for (int x = 0; x < 9; ++x) {
      const Vec3D& v = disp[x / 3];
      const double dx = x % 3 == 0 ? v.x : x % 3 == 1 ? v.y : v.z;
      EXPECT_NEAR(gd[x] - gn[x], dx, 1e-10) << type << x;
      const double h = 1e-4;
      auto energy = [&](double shift) {
        ComputationalData::Model model;
        model.scf_method = "b3lyp";
        const std::string path = ::testing::TempDir() + "scf-grad-d3-" + std::to_string(getpid()) + ".inp";
        std::ofstream(path) << InputText(Displaced(kWater, x, shift), with);
        InputFile input(path);
        std::remove(path.c_str());
        ComputationalData d(model, input, false);
        return d.dispersion_energy;
      };
      const double fd = (energy(h) - energy(-h)) / (2.0 * h * kBohr);
      EXPECT_NEAR(dx, fd, 1e-8) << type << x;
    }
  }
}

}  // namespace
}  // namespace vexalo
