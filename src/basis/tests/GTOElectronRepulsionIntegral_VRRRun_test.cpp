// The run form of the vertical-recursion members: every lane of a run the value of the member of
// its class on that record, bit for bit, lanes past the count untouched; and the run values of a
// quartet the fields of its records.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "basis/ContractedGaussianBasisBlock.h"
#include "basis/GTOElectronRepulsionIntegral.h"
#include "basis/GTOPairData.h"
#include "basis/GTOQuartetData.h"

#ifdef TARNU_HAVE_GENERATED_VRR

namespace vexalo {
namespace {

// Checks the batched recursion members against the one-record members, in two stages. The first
// test builds random records, spreads them over the lanes of a run, calls the run member, then
// gathers each lane's Boys values and repeats the work with the single-record member of the same
// table slot. The second test checks the step before that: the lanes filled from a quartet must
// equal the records the quartet gives one at a time. Both compare exactly, so the two paths have
// to round alike.
typedef GTOElectronRepulsionIntegral ERI;
// The lane stride of every run array: value k of lane t sits at k * R + t, even when fewer than R
// lanes are in use.
constexpr int R = ERI::RunLanes;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sums the Cartesian component counts of the shells la to la + lb. Rows(1, 1) is 3 + 6 = 9, and
// Rows(2, 2) is 6 + 10 + 15 = 31.
int Rows(int la, int lb) {
  int r = 0;
  for (int e = la; e <= la + lb; ++e) r += (e + 1) * (e + 2) / 2;
  return r;
}

// A record of plausible magnitudes (the members only multiply and add them).
ERI::VRRArgs RandomRecord(std::mt19937& g) {
  std::uniform_real_distribution<double> u(-1.0, 1.0), p(0.05, 1.0);
  ERI::VRRArgs r;
  r.T = r.twoT = r.prefactor = r.prefactorExpT = kNaN;  // read by no Obara-Saika member
  r.PA = Vec3D(u(g), u(g), u(g));
  r.QC = Vec3D(u(g), u(g), u(g));
  r.rhoOverZetaPQ = Vec3D(u(g), u(g), u(g));
  r.rhoOverEtaPQ = Vec3D(u(g), u(g), u(g));
  r.rhoOverZeta = p(g);
  r.rhoOverEta = p(g);
  r.oneOver2Zeta = p(g);
  r.oneOver2Eta = p(g);
  r.oneOver2ZetaEta = p(g);
  return r;
}

// Transposes one record into lane t and writes no other lane, so lanes that are not filled stay
// uninitialised.
void ToLane(ERI::VRRArgs const& r, int t, ERI::VRRRunArgs& a) {
  const Vec3D* v[4] = {&r.PA, &r.QC, &r.rhoOverZetaPQ, &r.rhoOverEtaPQ};
  double(*dst[4])[R] = {a.PA, a.QC, a.rhoOverZetaPQ, a.rhoOverEtaPQ};
  for (int k = 0; k < 4; ++k) {
    dst[k][0][t] = v[k]->x;
    dst[k][1][t] = v[k]->y;
    dst[k][2][t] = v[k]->z;
  }
  a.rhoOverZeta[t] = r.rhoOverZeta;
  a.rhoOverEta[t] = r.rhoOverEta;
  a.oneOver2Zeta[t] = r.oneOver2Zeta;
  a.oneOver2Eta[t] = r.oneOver2Eta;
  a.oneOver2ZetaEta[t] = r.oneOver2ZetaEta;
}

TEST(VRRRunMembers, EveryLaneIsTheMemberOfItsRecord) {
  std::vector<std::array<int, 2>> pairs;
  for (int a = 0; a <= 2; ++a)
    for (int b = 0; b <= a; ++b) pairs.push_back({a, b});
  std::mt19937 g(20261227);
  std::uniform_real_distribution<double> boysValue(0.01, 1.0);
  // Reused by all single-record calls without being cleared; static storage keeps it off the
  // stack.
  static double scratch[ERI::ScratchBufferSize];
  // Slot in both function tables, q = pb (pb + 1) / 2 + pk; (11|10) has pb = 2, pk = 1 and so q =
  // 4. It advances in the loop header, so the continue below does not shift later classes.
  int q = 0;
  for (size_t pb = 0; pb < pairs.size(); ++pb)
    for (size_t pk = 0; pk <= pb; ++pk, ++q) {
      const int la = pairs[pb][0], lb = pairs[pb][1], lc = pairs[pk][0], ld = pairs[pk][1];
      const int L = la + lb + lc + ld, V = Rows(la, lb) * Rows(lc, ld);
      const std::string name = "(" + std::to_string(la) + std::to_string(lb) + "|" +
                               std::to_string(lc) + std::to_string(ld) + ")";
      if (L == 0) {
        EXPECT_EQ(ERI::VRRRunFuns[q], nullptr) << name;
        continue;
      }
      ASSERT_NE(ERI::VRRRunFuns[q], nullptr) << name;
      // One lane, a partly filled run and a full one. The 5 requires RunLanes to be at least 5, or
      // ToLane would write past the lane arrays.
      for (int count : {1, 5, R}) {
        ERI::VRRRunArgs a;
        std::vector<ERI::VRRArgs> records;
        std::vector<double> boys((L + 1) * R, kNaN), out(static_cast<size_t>(V) * R, kNaN);
        for (int t = 0; t < count; ++t) {
          records.push_back(RandomRecord(g));
          ToLane(records.back(), t, a);
          // The values need not fit any T, since both members receive the same ones.
          for (int k = 0; k <= L; ++k) boys[k * R + t] = boysValue(g);
        }
        ERI::VRRRunFuns[q](count, a, boys.data(), out.data());
        for (int t = 0; t < R; ++t) {
          if (t >= count) {
            for (int k = 0; k < V; ++k)
              ASSERT_TRUE(std::isnan(out[k * R + t])) << name << " lane " << t << " written";
            continue;
          }
          std::vector<double> b(L + 1), one(V, kNaN);
          for (int k = 0; k <= L; ++k) b[k] = boys[k * R + t];
          ERI::VRRFuns[q](records[t], b.data(), scratch, one.data());
          // NaN equals nothing, so a value left unwritten by either member fails here too.
          for (int k = 0; k < V; ++k)
            ASSERT_EQ(out[k * R + t], one[k]) << name << " count " << count << " lane " << t
                                              << " value " << k;
        }
      }
    }
  // Six pairs with pk <= pb give 6 * 7 / 2 = 21 classes.
  EXPECT_EQ(q, 21);
}

ContractedGaussianBasisBlock Block(int l, std::vector<double> exps, Vec3D centre) {
  std::vector<double> coef(exps.size(), 0.7);
  std::vector<double> f((l + 1) * (l + 2) / 2, 1.0);
  return ContractedGaussianBasisBlock(centre, l, static_cast<int>(exps.size()), 1, exps, coef, f,
                                      0);
}

// Runs that start inside a bra primitive pair and cross to the next ones.
TEST(VRRRunMembers, RunValuesAreTheFieldsOfTheRecords) {
  // Three by two exponents make 6 bra pairs and two by one make 2 ket pairs, hence the 12 quartets
  // asserted below.
  GTOPairData bra(Block(1, {3.1, 0.8, 0.25}, Vec3D(0.0, 0.1, -0.2)),
                  Block(0, {5.0, 1.1}, Vec3D(1.3, -0.4, 0.6)));
  GTOPairData ket(Block(1, {2.2, 0.45}, Vec3D(-0.7, 0.9, 0.3)),
                  Block(1, {1.7}, Vec3D(0.2, -1.1, 1.4)));
  GTOQuartetData quartet(bra, ket);
  const int nKet = quartet.numPrimPairsKet;
  ASSERT_EQ(quartet.NumPrimQuartets(), 12);
  for (int first : {0, 1, 3, 7}) {
    // Shortens the run at the end of the quartet: from 7, at most 5 records remain.
    const int count = std::min(R, quartet.NumPrimQuartets() - first);
    ERI::VRRRunArgs a;
    quartet.FormRunRecords(first, count, a);
    for (int t = 0; t < count; ++t) {
      // The ket pair runs fastest: with nKet = 2, position 5 is bra pair 2, ket pair 1.
      const ERI::VRRArgs r = quartet.Record((first + t) / nKet, (first + t) % nKet);
      const Vec3D* v[4] = {&r.PA, &r.QC, &r.rhoOverZetaPQ, &r.rhoOverEtaPQ};
      const double(*lanes[4])[R] = {a.PA, a.QC, a.rhoOverZetaPQ, a.rhoOverEtaPQ};
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(lanes[k][0][t], v[k]->x) << first << " " << t << " " << k;
        EXPECT_EQ(lanes[k][1][t], v[k]->y) << first << " " << t << " " << k;
        EXPECT_EQ(lanes[k][2][t], v[k]->z) << first << " " << t << " " << k;
      }
      EXPECT_EQ(a.rhoOverZeta[t], r.rhoOverZeta);
      EXPECT_EQ(a.rhoOverEta[t], r.rhoOverEta);
      EXPECT_EQ(a.oneOver2Zeta[t], r.oneOver2Zeta);
      EXPECT_EQ(a.oneOver2Eta[t], r.oneOver2Eta);
      EXPECT_EQ(a.oneOver2ZetaEta[t], r.oneOver2ZetaEta);
    }
  }
}

}  // namespace
}  // namespace vexalo

#endif
