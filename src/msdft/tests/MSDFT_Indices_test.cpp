// The orbital blocks of the excited configurations for ten orbitals and five alpha electrons
// (the cases are written 1-based as a chemist counts orbitals), the shift into a dimer's
// numbering, and the re-ordering of stored orbitals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "msdft/MSDFT.h"
#include "support/CaseName.h"
#include "support/FatalTest.h"
#include "wfn/MWFN.h"

namespace vexalo {
namespace {

using Ints = std::vector<int>;

// 1-based orbital numbers to 0-based ones.
Ints Zero(const Ints& one) {
  Ints z;
  for (int i : one) z.push_back(i - 1);
  return z;
}

Ints Span(int first, int last) {
  Ints l;
  for (int i = first; i <= last; ++i) l.push_back(i);
  return l;
}

struct SingleCase {
  const char* name;
  int from, to;  // 1-based
  Ints mixed_alpha1, mixed_alpha2, mixed_beta1, mixed_beta2;
  Ints triplet_alpha1, triplet_alpha2, triplet_beta1, triplet_beta2;
};

const SingleCase kSingles[] = {
    {"HomoToLumoPairsWithTheHighSpinState", 5, 6, {1, 2, 3, 4, 6, 7, 8, 9, 10}, {5}, Span(1, 9),
     {10}, Span(1, 10), {}, Span(1, 10), {}},
    {"HomoToLumoPlusOne", 5, 7, {1, 2, 3, 4, 7, 8, 9, 10}, {5, 6}, Span(1, 8), {9, 10},
     {1, 2, 3, 4, 5, 7, 8, 9, 10}, {6}, Span(1, 9), {10}},
    {"HomoMinusOneToLumo", 4, 6, {1, 2, 3, 5, 6, 7, 8, 9, 10}, {4}, Span(1, 9), {10}, Span(1, 9),
     {10}, {1, 2, 3, 5, 6, 7, 8, 9, 10}, {4}},
    {"DeepToHighVirtual", 3, 8, {1, 2, 4, 5, 8, 9, 10}, {3, 6, 7}, Span(1, 7), {8, 9, 10},
     {1, 2, 3, 4, 5, 8, 9, 10}, {6, 7}, {1, 2, 4, 5, 6, 7, 8, 9}, {3, 10}},
};

class SingleExcitationBlocks : public ::testing::TestWithParam<SingleCase> {};

TEST_P(SingleExcitationBlocks, FollowTheExcitation) {
  const SingleCase& c = GetParam();
  // The excitation is the second entry of each list: the builders index the lists.
  const Ints from = {0, c.from - 1}, to = {9, c.to - 1};
  Ints ma1{42}, ma2{42}, ta1{42}, ta2{42}, mb1{42}, mb2{42}, tb1{42}, tb2{42};
  MSDFT().SingleExcitationIndices(5, 10, 1, 1, ma1, ma2, ta1, ta2, mb1, mb2, tb1, tb2, from, to);
  EXPECT_EQ(ma1, Zero(c.mixed_alpha1));
  EXPECT_EQ(ma2, Zero(c.mixed_alpha2));
  EXPECT_EQ(mb1, Zero(c.mixed_beta1));
  EXPECT_EQ(mb2, Zero(c.mixed_beta2));
  EXPECT_EQ(ta1, Zero(c.triplet_alpha1));
  EXPECT_EQ(ta2, Zero(c.triplet_alpha2));
  EXPECT_EQ(tb1, Zero(c.triplet_beta1));
  EXPECT_EQ(tb2, Zero(c.triplet_beta2));
}

INSTANTIATE_TEST_SUITE_P(TenOrbitals, SingleExcitationBlocks, ::testing::ValuesIn(kSingles),
                         tarnu_test::NameField<SingleCase>);

TEST(DoubleExcitationBlocks, AreTheSameForBothSpins) {
  Ints a1{42}, a2, b1, b2;
  MSDFT().DoubleExcitationIndices(5, 10, 0, 0, a1, a2, b1, b2, {3}, {6});
  EXPECT_EQ(a1, Zero({1, 2, 3, 5, 7, 8, 9, 10}));
  EXPECT_EQ(a2, Zero({4, 6}));
  EXPECT_EQ(b1, a1);
  EXPECT_EQ(b2, a2);
}

// Active-space blocks (0-based here): the mapped occupied positions and the core orbitals make
// block 1, the orbitals below and between them block 2, and the highest orbitals even out the
// two block-2 lists.
struct NeNoCase {
  const char* name;
  int nOrb;
  Ints core, map, alpha_occ, beta_occ, alpha_empty, beta_empty;
  Ints alpha1, alpha2, beta1, beta2;
};

const NeNoCase kNeNoCases[] = {
    {"HighSpinFillsEveryOrbital", 8, {0, 1, 2, 3}, {4, 5}, {0, 1}, {}, {}, {}, Span(0, 7), {},
     Span(0, 7), {}},
    {"AlphaHoleInTheFirstActiveOrbital", 8, {0, 1, 2, 3}, {4, 5}, {1}, {0}, {0}, {1},
     {0, 1, 2, 3, 5, 6, 7}, {4}, {0, 1, 2, 3, 4, 6, 7}, {5}},
    {"BetaHoleInTheFirstActiveOrbital", 8, {0, 1, 2, 3}, {4, 5}, {0}, {1}, {1}, {0},
     {0, 1, 2, 3, 4, 6, 7}, {5}, {0, 1, 2, 3, 5, 6, 7}, {4}},
    {"LongerAlphaBlock2TakesTheTopBetaOrbital", 6, {0, 1}, {2, 3}, {1}, {0, 1}, {0}, {},
     {0, 1, 3, 4, 5}, {2}, {0, 1, 2, 3, 4}, {5}},
    {"LongerBetaBlock2TakesTheTopAlphaOrbital", 6, {0, 1}, {2, 3}, {0, 1}, {1}, {}, {0},
     {0, 1, 2, 3, 4}, {5}, {0, 1, 3, 4, 5}, {2}},
    {"GapsBetweenOccupiedOrbitalsStayEmpty", 6, {0}, {2, 4}, {1}, {0, 1}, {}, {}, {0, 4, 5},
     {1, 2, 3}, {0, 2, 4}, {1, 3, 5}},
    // Active orbitals 7 and 5: the alpha block 2 takes orbital 7 and the top orbital, the beta
    // block 2 orbital 5 and the gap 6 below its occupied 7.
    {"DescendingActiveOrbitals", 8, {0, 1, 2, 3}, {6, 4}, {1}, {0}, {0}, {1},
     {0, 1, 2, 3, 4, 5}, {6, 7}, {0, 1, 2, 3, 6, 7}, {4, 5}},
    // The last orbital is active: the alpha block 2 fills up from below it.
    {"LastOrbitalActive", 6, {0, 1}, {2, 5}, {0}, {1}, {1}, {0}, {0, 1, 2}, {3, 4, 5},
     {0, 1, 5}, {2, 3, 4}},
    {"HighSpinOfFourActiveOrbitals", 10, {0, 1, 2}, {3, 4, 5, 6}, {0, 1, 2, 3}, {}, {}, {},
     Span(0, 9), {}, Span(0, 9), {}},
    {"OneBetaInFourActiveOrbitals", 10, {0, 1, 2}, {3, 4, 5, 6}, {1, 2, 3}, {0}, {0}, {1, 2, 3},
     {0, 1, 2, 4, 5, 6, 7}, {3, 8, 9}, {0, 1, 2, 3, 7, 8, 9}, {4, 5, 6}},
};

class NeNoBlocks : public ::testing::TestWithParam<NeNoCase> {};

TEST_P(NeNoBlocks, CoverEveryOrbitalOnce) {
  const NeNoCase& c = GetParam();
  Ints a1{42}, a2{42}, b1{42}, b2{42};
  MSDFT().NeNoExcitationIndices(c.nOrb, a1, a2, b1, b2, c.core, c.map, c.alpha_occ, c.beta_occ,
                                c.alpha_empty, c.beta_empty);
  EXPECT_EQ(a1, c.alpha1);
  EXPECT_EQ(a2, c.alpha2);
  EXPECT_EQ(b1, c.beta1);
  EXPECT_EQ(b2, c.beta2);
}

INSTANTIATE_TEST_SUITE_P(Sets, NeNoBlocks, ::testing::ValuesIn(kNeNoCases),
                         tarnu_test::NameField<NeNoCase>);

TEST(ExcitationIndicesShift, MovesEveryList) {
  std::vector<Ints> l = {{0, 1}, {}, {2}, {3}, {4}, {5}, {6}, {7, 8}};
  MSDFT().ExcitationIndicesShift(7, l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7]);
  EXPECT_EQ(l, (std::vector<Ints>{{7, 8}, {}, {9}, {10}, {11}, {12}, {13}, {14, 15}}));
}

std::string Text(const std::string& path) {
  std::ostringstream s;
  s << std::ifstream(path).rdbuf();
  return s.str();
}

class ReorderMO : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "msdft-reorder-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::create_directories(dir_);
    file_ = dir_ + "w-gs.mwfn";
    std::filesystem::copy_file(std::string(TARNU_WFN_TEST_DATA_DIR) + "/water_631gs_rhf.mwfn",
                               file_, std::filesystem::copy_options::overwrite_existing);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_, file_;
};

// Orbitals 4 and 5 change places; their energies and occupations stay where they were, and the
// stored ground state is left as it is.
TEST_F(ReorderMO, SwapsTwoColumnsIntoItsOwnFile) {
  Wavefunction before;
  MWFN::Read(file_, before);
  const std::string text = Text(file_);
  Ints order = Span(0, 17);
  std::swap(order[3], order[4]);
  const std::string out = MSDFT().ReorderMO(file_, dir_ + "w-gs-reordered.mwfn", order, Span(0, 17));
  EXPECT_EQ(out, dir_ + "w-gs-reordered.mwfn");
  EXPECT_EQ(Text(file_), text);
  Wavefunction after;
  MWFN::Read(out, after);
  for (int i = 0; i < 18; ++i) {
    const int from = i == 3 ? 4 : i == 4 ? 3 : i;
    EXPECT_TRUE(after.AlphaCoefficients.col(i).isApprox(before.AlphaCoefficients.col(from), 1e-12))
        << "column " << i + 1;
  }
  EXPECT_EQ(after.AlphaEnergies, before.AlphaEnergies);
  EXPECT_EQ(after.AlphaOccupations, before.AlphaOccupations);
}

TEST_F(ReorderMO, WithoutOrderLeavesEverythingAlone) {
  const std::string text = Text(file_);
  EXPECT_EQ(MSDFT().ReorderMO(file_, dir_ + "w-gs-reordered.mwfn", {}, {}), file_);
  EXPECT_EQ(Text(file_), text);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "w-gs-reordered.mwfn"));
}

TEST_F(ReorderMO, RefusesAnOrderThatLeavesAnOrbitalOut) {
  Ints order = Span(0, 17);
  order[5] = 4;
  EXPECT_FATAL_ERROR(MSDFT().ReorderMO(file_, dir_ + "r.mwfn", order, Span(0, 17)),
                     "Invalid orbital 5 for \"mo_reorder\" in block \"msdft\". Each list should "
                     "name every orbital 1 to 18 exactly once.");
}

}  // namespace
}  // namespace vexalo
