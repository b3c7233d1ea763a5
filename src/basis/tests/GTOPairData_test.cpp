// Shell-pair data and quartet data: Gaussian products and kernel argument records.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "basis/ContractedGaussianBasisBlock.h"
#include "basis/GTOPairData.h"
#include "basis/GTOQuartetData.h"

namespace vexalo {
namespace {

// Checks shell-pair and shell-quartet data against values that can be worked out by hand. Block
// makes input with plain, unnormalised numbers: coefficient 1 + b + 0.1k for contraction b and
// primitive k, stored contraction by contraction, and factor 1 + 0.5c for Cartesian component c.
// The tests turn two blocks into a GTOPairData and two pairs into a GTOQuartetData, whose Record
// gives the kernel arguments of one primitive quartet. Both steps may reorder their inputs, so the
// expected values follow the stored order, not the argument order.
ContractedGaussianBasisBlock Block(int l, std::vector<double> exps, int B, Vec3D centre,
                                   int atom = 0) {
  std::vector<double> coef;
  for (int b = 0; b < B; ++b)
    for (size_t k = 0; k < exps.size(); ++k) coef.push_back(1.0 + b + 0.1 * k);
  std::vector<double> f((l + 1) * (l + 2) / 2);
  for (size_t c = 0; c < f.size(); ++c) f[c] = 1.0 + 0.5 * c;
  return ContractedGaussianBasisBlock(centre, l, static_cast<int>(exps.size()), B, exps, coef, f,
                                      atom);
}

// With coinciding centres the Gaussian product keeps its full weight, exp(0) = 1, and P falls on
// the centre. PA and PB must be exactly zero, with no rounding residue.
TEST(GTOPairData, SameCentreSPrimitives) {
  GTOPairData p(Block(0, {0.7}, 1, Vec3D(1, 2, 3)), Block(0, {0.4}, 1, Vec3D(1, 2, 3)));
  EXPECT_EQ(p.numPrimPairs, 1);
  EXPECT_EQ(p.kab[0], 1.0);
  EXPECT_DOUBLE_EQ(p.kabOverZeta[0], 1.0 / 1.1);
  EXPECT_DOUBLE_EQ(p.P[0].z, 3.0);
  EXPECT_EQ(p.PA[0].x, 0.0);
  EXPECT_EQ(p.PB[0].y, 0.0);
  // A newly built pair carries this large bound, not a computed one.
  EXPECT_EQ(p.schwarz, 1e10);
}

// Both argument orders must give the same pair, with the d shell as A, so the loop runs one set of
// checks on each.
TEST(GTOPairData, HigherLFirstAndProducts) {
  const Vec3D A(0.1, -0.3, 0.9), B(-1.0, 0.5, 0.2);
  ContractedGaussianBasisBlock p = Block(1, {1.5, 0.3}, 1, B, 1);
  ContractedGaussianBasisBlock d = Block(2, {2.0}, 1, A, 0);
  for (const GTOPairData& pr : {GTOPairData(p, d), GTOPairData(d, p)}) {
    EXPECT_EQ(pr.la, 2);
    EXPECT_EQ(pr.lb, 1);
    // Pair types count la >= lb triangularly: la(la+1)/2 + lb, here 3 + 1 = 4.
    EXPECT_EQ(pr.pairType, 4);
    EXPECT_EQ(pr.centerA.x, A.x);
    EXPECT_EQ(pr.centerIdxA, 0);
    EXPECT_EQ(pr.centerIdxB, 1);
    EXPECT_DOUBLE_EQ(pr.AB.x, A.x - B.x);
    const double ab2 = std::pow(A.x - B.x, 2) + std::pow(A.y - B.y, 2) + std::pow(A.z - B.z, 2);
    // primitive pair (0, 1): a = 2.0, b = 0.3
    EXPECT_NEAR(pr.kab[1], std::exp(-2.0 * 0.3 / 2.3 * ab2), 1e-15);
    EXPECT_NEAR(pr.P[1].y, (2.0 * A.y + 0.3 * B.y) / 2.3, 1e-15);
    EXPECT_NEAR(pr.PB[1].z, (2.0 * A.z + 0.3 * B.z) / 2.3 - B.z, 1e-15);
    EXPECT_EQ(pr.twoBeta[1], 0.6);
    EXPECT_EQ(pr.oneOver2Zeta[1], 0.5 * (1.0 / 2.3));
    ASSERT_EQ(pr.mLFactors.size(), 18u);
    // Component products are stored with B's component running fastest: d component 2 and p
    // component 1 land at 2 * 3 + 1 = 7, giving 2.0 * 1.5 = 3.0.
    EXPECT_EQ(pr.mLFactors[2 * 3 + 1], d.GetmLFactors()[2] * p.GetmLFactors()[1]);
  }
  // Equal l: the first argument is A and AB points from the second centre to the first.
  GTOPairData ss(Block(0, {1.0}, 1, B), Block(0, {1.0}, 1, A));
  EXPECT_EQ(ss.centerA.x, B.x);
  EXPECT_DOUBLE_EQ(ss.AB.z, B.z - A.z);
  // d with s: six factors fA(x) fB(0)
  GTOPairData ds(Block(2, {1.0}, 1, A), Block(0, {1.0}, 1, B));
  ASSERT_EQ(ds.mLFactors.size(), 6u);
  EXPECT_EQ(ds.mLFactors[5], 3.5);
}

// Two contractions on a and one on b give two products per primitive pair, kept next to each
// other, so the array holds 6 * 2 = 12 entries.
TEST(GTOPairData, GeneralContractionCoefficients) {
  ContractedGaussianBasisBlock a = Block(1, {3.0, 1.0, 0.2}, 2, Vec3D());
  ContractedGaussianBasisBlock b = Block(0, {2.0, 0.5}, 1, Vec3D(0, 0, 1));
  GTOPairData p(a, b);
  EXPECT_EQ(p.numPrimPairs, 6);
  ASSERT_EQ(p.coefficients.size(), 12u);
  // primitive pair (1, 0) is number 2; its products are at 4 and 5
  EXPECT_EQ(p.coefficients[4], a.GetCoefficients()[1] * b.GetCoefficients()[0]);
  EXPECT_EQ(p.coefficients[5], a.GetCoefficients()[3 + 1] * b.GetCoefficients()[0]);
  // Rebuilding keeps nothing of the old arrays.
  p.Build(b, b);
  EXPECT_EQ(p.numPrimPairs, 4);
  EXPECT_EQ(p.coefficients.size(), 4u);
  EXPECT_EQ(p.zeta.size(), 4u);
}

TEST(GTOQuartetData, FourUnitSOnOneCentre) {
  ContractedGaussianBasisBlock s = Block(0, {1.0}, 1, Vec3D(0.3, 0.2, 0.1));
  GTOPairData p(s, s);
  GTOQuartetData q(p, p);
  ASSERT_EQ(q.NumPrimQuartets(), 1);
  const GTOQuartetData::VRRArgs r = q.Record(0, 0);
  EXPECT_EQ(r.T, 0.0);
  // With zeta = eta = 2 this is 2 pi^2.5 / (zeta eta sqrt(zeta + eta)) = 2 pi^2.5 / 8.
  EXPECT_NEAR(r.prefactor, 4.373354581906216, 1e-15);
  EXPECT_EQ(r.prefactorExpT, r.prefactor);
  EXPECT_EQ(r.PA.x, 0.0);
  EXPECT_EQ(r.QC.z, 0.0);
  EXPECT_EQ(r.rhoOverZetaPQ.x, 0.0);
  EXPECT_EQ(r.rhoOverEta, 0.5);
  EXPECT_EQ(r.oneOver2ZetaEta, 0.125);
  EXPECT_EQ(q.quartetType, 0);
  double factor = -1.0;
  // False means that no factors were written; the sentinel -1 must survive the call.
  EXPECT_FALSE(q.FormComponentFactors(&factor));
  EXPECT_EQ(factor, -1.0);
}

TEST(GTOQuartetData, TypesOrderAndRecords) {
  const Vec3D A(0, 0, 0), B(0.5, 0, 0), C(0, 1.1, 0), D(0.2, 0.3, -0.4);
  GTOPairData pp(Block(1, {1.0, 0.7}, 1, A), Block(1, {0.6}, 1, B));
  GTOPairData ds(Block(2, {0.9, 0.4, 0.2}, 1, C), Block(0, {1.2}, 1, D));
  GTOQuartetData q(pp, ds);
  EXPECT_EQ(q.pairTypeBra, 3);
  EXPECT_EQ(q.pairTypeKet, 2);
  // The pair with the higher type becomes the bra, so ds moves in front of pp. Quartet types are
  // triangular again: 3 * 4 / 2 + 2 = 8.
  EXPECT_EQ(q.quartetType, 8);
  EXPECT_EQ(q.la, 2);
  EXPECT_EQ(q.ld, 1);
  EXPECT_EQ(q.l, 4);
  ASSERT_EQ(q.NumPrimQuartets(), 6);
  std::vector<double> factors(6 * 9, 0.0);
  ASSERT_TRUE(q.FormComponentFactors(factors.data()));
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 9; ++y) EXPECT_EQ(factors[x * 9 + y], ds.mLFactors[x] * pp.mLFactors[y]);
  EXPECT_EQ(q.centerIdx[0], 0);
  EXPECT_EQ(q.AB.x, ds.AB.x);
  // Record for bra pair 1 and ket pair 0 is number 2, from first principles.
  const double zeta = 0.4 + 1.2, eta = 1.0 + 0.6;
  // Record takes the bra pair first, after the swap: index 1 selects d exponent 0.4 in ds, index 0
  // selects exponents 1.0 and 0.6 in pp.
  const GTOQuartetData::VRRArgs r = q.Record(1, 0);
  const Vec3D P = ds.P[1], Q = pp.P[0];
  const double rho = zeta * eta / (zeta + eta);
  const double pq2 = std::pow(P.x - Q.x, 2) + std::pow(P.y - Q.y, 2) + std::pow(P.z - Q.z, 2);
  EXPECT_NEAR(r.T, rho * pq2, 1e-15);
  EXPECT_NEAR(r.twoT, 2 * rho * pq2, 1e-15);
  const double pref = 2 * std::pow(M_PI, 2.5) * ds.kab[1] / zeta * pp.kab[0] / eta /
                      std::sqrt(zeta + eta);
  EXPECT_NEAR(r.prefactor, pref, 1e-15 * pref);
  EXPECT_NEAR(r.prefactorExpT, pref * std::exp(-rho * pq2), 1e-15 * pref);
  EXPECT_NEAR(r.rhoOverZetaPQ.y, rho / zeta * (P.y - Q.y), 1e-15);
  EXPECT_NEAR(r.rhoOverEtaPQ.z, rho / eta * (P.z - Q.z), 1e-15);
  // The ket is pp after the swap, so QC is the PA vector of that pair.
  EXPECT_EQ(r.QC.x, pp.PA[0].x);
  // Equal types keep the given order.
  GTOQuartetData same(pp, pp);
  EXPECT_EQ(same.quartetType, 5);
  EXPECT_FALSE(same.FormComponentFactors(factors.data()));
}

}  // namespace
}  // namespace vexalo
