// Coefficients in GAMESS's function order: every function of s, p, d, f and g shells lands on
// the system function of the same Cartesian label (labels of both orders spelled out here), and
// spherical shells are read as in the .mwfn order.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "basis/BasisSetData.h"
#include "chem/Molecule.h"
#include "wfn/MWFN.h"

namespace vexalo {
namespace {

const char* kBasis =
    "Ne 0\nS 1 1.0\n 5.0 1.0\nP 1 1.0\n 3.0 1.0\nD 1 1.0\n 2.0 1.0\nF 1 1.0\n 1.5 1.0\n"
    "G 1 1.0\n 1.2 1.0\n****\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The system's Cartesian labels of one shell: lx descending, then lz ascending.
std::vector<std::string> SystemLabels(int l) {
  std::vector<std::string> labels;
  for (int lx = l; lx >= 0; --lx)
    for (int lz = 0; lz <= l - lx; ++lz) {
      const int ly = l - lx - lz;
      labels.push_back(std::string(lx, 'x') + std::string(ly, 'y') + std::string(lz, 'z'));
    }
  return labels;
}

// GAMESS's labels of one shell.
std::vector<std::string> GamessLabels(int l) {
  switch (l) {
    case 0: return {""};
    case 1: return {"x", "y", "z"};
    case 2: return {"xx", "yy", "zz", "xy", "xz", "yz"};
    case 3: return {"xxx", "yyy", "zzz", "xxy", "xxz", "xyy", "yyz", "xzz", "yzz", "xyz"};
    default: {
      // Beyond f the systematic order: lx ascending, then ly ascending.
      std::vector<std::string> labels;
      for (int lx = 0; lx <= l; ++lx)
        for (int ly = 0; ly <= l - lx; ++ly)
          labels.push_back(std::string(lx, 'x') + std::string(ly, 'y') + std::string(l - lx - ly, 'z'));
      return labels;
    }
  }
}

struct Model {
  BasisSetData basis;
  int angular_type;
  explicit Model(int angular) : angular_type(angular) {
    Molecule mol;
    mol.Load({"Ne 0 0 0"});
    basis.Build(mol, Lines(kBasis));
  }
};

TEST(MWFNGamess, CartesianFunctionsKeepTheirLabels) {
  Model m(0);
  // Each GAMESS position holds the system index of its label, shell offset included.
  std::vector<double> gamess;
  int start = 0;
  for (int l = 0; l <= 4; ++l) {
    const std::vector<std::string> sys = SystemLabels(l), gms = GamessLabels(l);
    ASSERT_EQ(sys.size(), gms.size());
    for (const std::string& label : gms) {
      const int s = static_cast<int>(std::find(sys.begin(), sys.end(), label) - sys.begin());
      ASSERT_LT(s, static_cast<int>(sys.size())) << label;
      gamess.push_back(start + s);
    }
    start += static_cast<int>(sys.size());
  }
  Eigen::VectorXd v = Eigen::Map<Eigen::VectorXd>(gamess.data(), gamess.size());
  MWFN::ReorderGAMESSCoefficientsToCode(m.basis, m.angular_type, v);
  for (int i = 0; i < v.size(); ++i) EXPECT_EQ(v(i), i) << i;
}

TEST(MWFNGamess, SphericalShellsFollowTheWavefunctionFileOrder) {
  Model m(1);
  Wavefunction w;
  w.BasisSet = m.basis;
  w.AngularType = 1;
  const int n = m.basis.GetNumContractedSphGTOs();
  Eigen::VectorXd a(n);
  for (int i = 0; i < n; ++i) a(i) = 0.5 + i;
  Eigen::VectorXd b = a;
  MWFN::ReorderGAMESSCoefficientsToCode(m.basis, m.angular_type, a);
  MWFN::ReorderCoefficientsToCode(w, b);
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace vexalo
