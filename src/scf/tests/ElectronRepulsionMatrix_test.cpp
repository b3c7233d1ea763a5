// The Coulomb/exchange builder against contractions of the full integral tensor, for both spin
// treatments and representations, with and without screening; the cache and its controls.
#include "scf/ElectronRepulsionMatrix.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "basis/CartesianSphericalTransformation.h"
#include "basis/GTOElectronRepulsionIntegral.h"
#include "basis/GTOQuartetData.h"
#include "chem/Molecule.h"

namespace vexalo {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A general contraction (two s functions sharing exponents), s, p and d shells.
const char* kBasis =
    "O 0\nS 2 1.0\n 5.0 0.6\n 1.1 0.5\nS 2 1.0\n 5.0 -0.2\n 1.1 0.9\nP 1 1.0\n 0.9 1.0\n"
    "D 1 1.0\n 0.8 1.0\n****\nH 0\nS 2 1.0\n 1.2 0.5\n 0.3 0.6\nP 1 1.0\n 0.7 1.0\n****\n";

struct Fixture {
  Molecule mol;
  BasisSetData basis;
  std::vector<GTOPairData> pairs;
  int n = 0;
  explicit Fixture(int type,
                   const std::vector<std::string>& atoms = {"O 0 0 0", "H 0 0.76 0.59",
                                                            "H 0 -0.76 0.59"},
                   const char* basisText = kBasis) {
    mol.Load(atoms);
    basis.Build(mol, Lines(basisText));
    const int b = basis.GetNumContractedGaussianBlocks();
    const auto& blocks = basis.GetContractedGaussianBlocks();
    for (int i = 0; i < b; ++i)
      for (int j = 0; j <= i; ++j) {
        pairs.emplace_back(blocks[i], blocks[j]);
        basis.BuildTwoIndexTables(i, j, pairs.back());
      }
    n = type == 1 ? basis.GetNumContractedSphGTOs() : basis.GetNumContractedCRTGTOs();
  }
  // (mu nu|lambda sigma) of every function quadruple, from one engine call per pair of pairs.
  std::vector<double> Tensor(int type) const {
    std::vector<double> t(static_cast<size_t>(n) * n * n * n, 0.0);
    GTOElectronRepulsionIntegral engine(basis.GetMaxL(), basis.GetMaxB());
    const long long size = engine.CalcBufferSize(basis.GetMaxL(), basis.GetMaxL(), basis.GetMaxL(),
                                                 basis.GetMaxL(), basis.GetMaxB(), basis.GetMaxB(),
                                                 basis.GetMaxB(), basis.GetMaxB());
    std::vector<double> cart(size), work(size), sph(size);
    for (const GTOPairData& x : pairs)
      for (const GTOPairData& y : pairs) {
        // The engine takes the pair of larger type first.
        const GTOPairData& bra = x.pairType < y.pairType ? y : x;
        const GTOPairData& ket = x.pairType < y.pairType ? x : y;
        GTOQuartetData q;
        q.Build(bra, ket);
        engine.Calc(q, cart.data());
        const double* v = cart.data();
        if (type == 1) {
          CartesianSphericalTransformation::TransformFourIndex(q.la, q.lb, q.lc, q.ld, q.numFuncQuartets,
                                                               cart.data(), work.data(), sph.data());
          v = sph.data();
        }
        const auto& tb = type == 1 ? bra.sphIdxPairsPerFunc : bra.crtIdxPairsPerFunc;
        const auto& tk = type == 1 ? ket.sphIdxPairsPerFunc : ket.crtIdxPairsPerFunc;
        size_t pos = 0;
        for (const auto& fb : tb)
          for (const auto& fk : tk)
            for (const auto& x : fb)
              for (const auto& y : fk) {
                const double value = v[pos++];
                for (int s = 0; s < 2; ++s) {
                  int m = s ? x.second : x.first, u = s ? x.first : x.second;
                  for (int r = 0; r < 2; ++r) {
                    int l = r ? y.second : y.first, g = r ? y.first : y.second;
                    t[((size_t(m) * n + u) * n + l) * n + g] = value;
                    t[((size_t(l) * n + g) * n + m) * n + u] = value;
                  }
                }
              }
      }
    return t;
  }
};

Eigen::MatrixXd RandomSymmetric(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-0.5, 0.5);
  Eigen::MatrixXd m(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) m(i, j) = m(j, i) = d(gen);
  return m;
}

void Contract(const std::vector<double>& t, int n, const Eigen::MatrixXd& P, Eigen::MatrixXd& J,
              Eigen::MatrixXd& X) {
  J.setZero(n, n);
  X.setZero(n, n);
  for (int m = 0; m < n; ++m)
    for (int u = 0; u < n; ++u)
      for (int l = 0; l < n; ++l)
        for (int g = 0; g < n; ++g) {
          const double v = t[((size_t(m) * n + u) * n + l) * n + g];
          J(m, u) += v * P(l, g);
          X(m, l) += v * P(u, g);
        }
}

// The full tensor's J and X of P1, of P2 and of their sum: the references of the builds.
struct TensorContractions {
  Eigen::MatrixXd J1, X1, J2, X2, Jt, Xt;
};

TensorContractions ContractAll(const std::vector<double>& t, int n, const Eigen::MatrixXd& P1,
                               const Eigen::MatrixXd& P2) {
  TensorContractions c;
  Contract(t, n, P1, c.J1, c.X1);
  Contract(t, n, P2, c.J2, c.X2);
  Contract(t, n, P1 + P2, c.Jt, c.Xt);
  return c;
}

// kBasis with an f shell on O, whose functions outnumber those of any shell above.
const char* kBasisWithF =
    "O 0\nS 2 1.0\n 5.0 0.6\n 1.1 0.5\nS 2 1.0\n 5.0 -0.2\n 1.1 0.9\nP 1 1.0\n 0.9 1.0\n"
    "D 1 1.0\n 0.8 1.0\nF 1 1.0\n 0.7 1.0\n****\nH 0\nS 2 1.0\n 1.2 0.5\n 0.3 0.6\nP 1 1.0\n"
    " 0.7 1.0\n****\n";

TEST(ElectronRepulsionMatrix, MatchesTheFullTensorForBothSpinTreatments) {
  struct Case {
    const char* name;
    const char* basis;
    int type;
  };
  const Case cases[] = {{"Cartesian s-d", kBasis, 0},
                        {"spherical s-d", kBasis, 1},
                        {"Cartesian with f", kBasisWithF, 0},
                        {"spherical with f", kBasisWithF, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int type = c.type;
    Fixture f(type, {"O 0 0 0", "H 0 0.76 0.59", "H 0 -0.76 0.59"}, c.basis);
    const int n = f.n;
    std::vector<double> tensor = f.Tensor(type);
    Eigen::MatrixXd P1 = RandomSymmetric(n, 1), P2 = RandomSymmetric(n, 2);
    const auto [J1, X1, J2, X2, Jt, Xt] = ContractAll(tensor, n, P1, P2);
    for (double threshold : {0.0, -1.0}) {
      ElectronRepulsionMatrix eri(f.basis.GetMaxL(), f.basis.GetMaxB(), 1, 0);
      eri.CalcSchwarzEstimates(f.basis, type, f.pairs);
      Eigen::MatrixXd Ja = Eigen::MatrixXd::Zero(n, n), Jb = Eigen::MatrixXd::Constant(n, n, 7.0),
                      Ka = Eigen::MatrixXd::Zero(n, n), Kb = Eigen::MatrixXd::Zero(n, n);
      eri.CalcJK(f.basis, type, 0, threshold, f.pairs, P1, P2, true, Ja, Jb, Ka, Kb);
      EXPECT_LT((Ja - J1).cwiseAbs().maxCoeff(), 1e-12) << type;
      EXPECT_EQ(Jb, Ja);
      EXPECT_LT((Ka + 0.5 * X1).cwiseAbs().maxCoeff(), 1e-12) << type;
      EXPECT_TRUE(Kb.isZero());
      Ja.setZero(); Ka.setZero(); Kb.setZero();
      eri.CalcJK(f.basis, type, 1, threshold, f.pairs, P1, P2, true, Ja, Jb, Ka, Kb);
      EXPECT_LT((Ja - Jt).cwiseAbs().maxCoeff(), 1e-12) << type;
      EXPECT_LT((Ka + X1).cwiseAbs().maxCoeff(), 1e-12) << type;
      EXPECT_LT((Kb + X2).cwiseAbs().maxCoeff(), 1e-12) << type;
      // Without exchange: the same Coulomb matrix, the exchange matrices as they were.
      Ja.setZero();
      Ka.setConstant(3.0);
      eri.CalcJK(f.basis, type, 1, threshold, f.pairs, P1, P2, false, Ja, Jb, Ka, Kb);
      EXPECT_LT((Ja - Jt).cwiseAbs().maxCoeff(), 1e-12) << type;
      EXPECT_EQ(Ka, Eigen::MatrixXd::Constant(n, n, 3.0));
    }
  }
}

// Contracted shells with tight primitives on atoms far enough apart that many primitive pairs
// between them carry no weight, which the screened build leaves out of its quartets.
const char* kTightBasis =
    "O 0\nS 4 1.0\n 900.0 0.02\n 90.0 0.15\n 9.0 0.5\n 0.9 0.4\nP 3 1.0\n 40.0 0.1\n"
    " 4.0 0.5\n 0.5 0.6\nD 1 1.0\n 0.8 1.0\n****\nH 0\nS 3 1.0\n 30.0 0.1\n 3.0 0.5\n"
    " 0.3 0.6\n****\n";

TEST(ElectronRepulsionMatrix, ScreenedBuildsMatchTheFullTensor) {
  // The screened builds drop quartets below the threshold and, within the kept quartets,
  // primitive pairs of negligible weight; against the full tensor they stay within a small
  // multiple of the threshold. Cases: both spin treatments in both representations.
  const double threshold = 1e-10;
  for (int type : {0, 1}) {
    Fixture f(type, {"O 0 0 0", "O 0 0 1.9", "H 0 1.6 -0.7", "H 0 -1.2 3.1"}, kTightBasis);
    const int n = f.n;
    std::vector<double> tensor = f.Tensor(type);
    Eigen::MatrixXd P1 = RandomSymmetric(n, 6), P2 = RandomSymmetric(n, 7);
    const auto [J1, X1, J2, X2, Jt, Xt] = ContractAll(tensor, n, P1, P2);
    ElectronRepulsionMatrix eri(f.basis.GetMaxL(), f.basis.GetMaxB(), 1, 0);
    eri.CalcSchwarzEstimates(f.basis, type, f.pairs);
    Eigen::MatrixXd Z = Eigen::MatrixXd::Zero(n, n), Ja = Z, Jb = Z, Ka = Z, Kb = Z;
    eri.CalcJK(f.basis, type, 0, threshold, f.pairs, P1, P2, true, Ja, Jb, Ka, Kb);
    EXPECT_LT((Ja - J1).cwiseAbs().maxCoeff(), 100 * threshold) << type;
    EXPECT_LT((Ka + 0.5 * X1).cwiseAbs().maxCoeff(), 100 * threshold) << type;
    Ja = Ka = Kb = Z;
    eri.CalcJK(f.basis, type, 1, threshold, f.pairs, P1, P2, true, Ja, Jb, Ka, Kb);
    EXPECT_LT((Ja - Jt).cwiseAbs().maxCoeff(), 100 * threshold) << type;
    EXPECT_LT((Ka + X1).cwiseAbs().maxCoeff(), 100 * threshold) << type;
    EXPECT_LT((Kb + X2).cwiseAbs().maxCoeff(), 100 * threshold) << type;
  }
}

Eigen::MatrixXd RandomGeneral(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-0.5, 0.5);
  Eigen::MatrixXd m(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m(i, j) = d(gen);
  return m;
}

TEST(ElectronRepulsionMatrix, NonSymmetricDensitiesMatchTheFullTensor) {
  // Transition-like densities: J[P] and the non-symmetric X[P] of the tensor contraction, for
  // both spin treatments and representations; the exchange is built even after Forget.
  for (int type : {0, 1}) {
    Fixture f(type);
    const int n = f.n;
    std::vector<double> tensor = f.Tensor(type);
    Eigen::MatrixXd P1 = RandomGeneral(n, 4), P2 = RandomGeneral(n, 5);
    const auto [J1, X1, J2, X2, Jt, Xt] = ContractAll(tensor, n, P1, P2);
    ASSERT_GT((X1 - X1.transpose()).cwiseAbs().maxCoeff(), 1e-3);  // the test can see a transpose
    ElectronRepulsionMatrix eri(f.basis.GetMaxL(), f.basis.GetMaxB(), 1, 0);
    eri.CalcSchwarzEstimates(f.basis, type, f.pairs);
    eri.Forget();
    Eigen::MatrixXd Ja = Eigen::MatrixXd::Zero(n, n), Jb = Eigen::MatrixXd::Constant(n, n, 7.0),
                    Ka = Eigen::MatrixXd::Zero(n, n), Kb = Eigen::MatrixXd::Zero(n, n);
    eri.CalcJKWithAsymmDensity(f.basis, type, 0, 0.0, f.pairs, P1, P2, true, Ja, Jb, Ka, Kb);
    EXPECT_LT((Ja - J1).cwiseAbs().maxCoeff(), 1e-12) << type;
    EXPECT_EQ(Jb, Ja);
    EXPECT_LT((Ka + 0.5 * X1).cwiseAbs().maxCoeff(), 1e-12) << type;
    EXPECT_TRUE(Kb.isZero());
    Ja.setZero(); Ka.setZero();
    eri.CalcJKWithAsymmDensity(f.basis, type, 1, 0.0, f.pairs, P1, P2, true, Ja, Jb, Ka, Kb);
    EXPECT_LT((Ja - Jt).cwiseAbs().maxCoeff(), 1e-12) << type;
    EXPECT_LT((Ka + X1).cwiseAbs().maxCoeff(), 1e-12) << type;
    EXPECT_LT((Kb + X2).cwiseAbs().maxCoeff(), 1e-12) << type;
    // Without exchange the exchange matrices keep what they held.
    Ka.setConstant(3.0);
    eri.CalcJKWithAsymmDensity(f.basis, type, 0, 0.0, f.pairs, P1, P2, false, Ja, Jb, Ka, Kb);
    EXPECT_EQ(Ka, Eigen::MatrixXd::Constant(n, n, 3.0));
  }
}

TEST(ElectronRepulsionMatrix, ZeroDensitySkipsEverythingAndCachesServeRepeats) {
  Fixture f(1);
  const int n = f.n;
  ElectronRepulsionMatrix eri(f.basis.GetMaxL(), f.basis.GetMaxB(), size_t(64) << 20, 0);
  eri.CalcSchwarzEstimates(f.basis, 1, f.pairs);
  for (const GTOPairData& p : f.pairs) EXPECT_GT(p.schwarz, 0.0);
  Eigen::MatrixXd Z = Eigen::MatrixXd::Zero(n, n), Ja = Eigen::MatrixXd::Constant(n, n, 1.0), Jb = Z,
                  Ka = Eigen::MatrixXd::Constant(n, n, 2.0), Kb = Ka;
  eri.CalcJK(f.basis, 1, 1, 1e-10, f.pairs, Z, Z, true, Ja, Jb, Ka, Kb);
  EXPECT_EQ(Ja, Eigen::MatrixXd::Constant(n, n, 1.0));
  EXPECT_EQ(Jb, Ja);
  EXPECT_EQ(Ka, Eigen::MatrixXd::Constant(n, n, 2.0));
  EXPECT_EQ(eri.GetUsedMemorySize(), 0u);
  // With a budget the second build takes the stored sets and gives the same matrices.
  Eigen::MatrixXd P = RandomSymmetric(n, 3);
  Eigen::MatrixXd J1 = Z, J2 = Z, K1 = Z, K2 = Z, B = Z;
  eri.CalcJK(f.basis, 1, 0, 0.0, f.pairs, P, P, true, J1, B, K1, B);
  size_t stored = 0;  // the report reads the first thread's cache only; every cache counts here
  for (const IntegralCache* c : eri.Caches) stored += c->GetUsedMemorySize();
  EXPECT_GT(stored, 0u);
  eri.CalcJK(f.basis, 1, 0, 0.0, f.pairs, P, P, true, J2, B, K2, B);
  EXPECT_LT((J1 - J2).cwiseAbs().maxCoeff(), 1e-14);
  EXPECT_LT((K1 - K2).cwiseAbs().maxCoeff(), 1e-14);
  eri.Reset();
  EXPECT_EQ(eri.GetUsedMemorySize(), 0u);
  eri.Forget();
  EXPECT_EQ(eri.GetUsedMemorySize(), 0u);
}

}  // namespace
}  // namespace vexalo
