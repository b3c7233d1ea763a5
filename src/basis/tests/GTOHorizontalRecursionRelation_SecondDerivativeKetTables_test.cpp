// The ket tables of the nuclear-attraction second-derivative path that hold first-derivative and
// older-signature transfer members, by the pair type p = lb + la(la+1)/2 of the pair (la, lb):
//   EAND2A2KetHRRFunctions[p]   = DoHRRD1_X_<la>_<lb+1>;
//   EAND2B2KetHRRFunctions[p]   = DoHRRD1_X_<la-1>_<lb+2>, and the plain DoHRR_X_0_1 for (s, s);
//   EAND2A2B2KetHRRFunctions[p] = DoHRR_X_<la+1>_<lb+1>, empty for (h, h), whose (6,6) ket
//   member is not built.
// Each table has one slot per pair type up to (h, h). The expected slots are written out here
// member by member; the members themselves are checked against the recursion elsewhere.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <ostream>
#include <string>

#include "basis/GTOHorizontalRecursionRelation.h"
#include "support/CaseName.h"

namespace vexalo {
namespace {

typedef GTOHorizontalRecursionRelation HRR;
typedef std::array<HRR::HRRListFunction, 21> Slots;

struct KetTable {
  std::string name;
  HRR::HRRListFunction const* table;
  std::size_t length;
  Slots want;
};

std::ostream& operator<<(std::ostream& os, KetTable const& t) { return os << t.name; }

#define TARNU_TABLE(T) #T, HRR::T, sizeof(HRR::T) / sizeof(HRR::T[0])

const KetTable Tables[] = {
    {TARNU_TABLE(EAND2A2KetHRRFunctions),
     {HRR::DoHRRD1_X_0_1, HRR::DoHRRD1_X_1_1, HRR::DoHRRD1_X_1_2, HRR::DoHRRD1_X_2_1, HRR::DoHRRD1_X_2_2,
      HRR::DoHRRD1_X_2_3, HRR::DoHRRD1_X_3_1, HRR::DoHRRD1_X_3_2, HRR::DoHRRD1_X_3_3, HRR::DoHRRD1_X_3_4,
      HRR::DoHRRD1_X_4_1, HRR::DoHRRD1_X_4_2, HRR::DoHRRD1_X_4_3, HRR::DoHRRD1_X_4_4, HRR::DoHRRD1_X_4_5,
      HRR::DoHRRD1_X_5_1, HRR::DoHRRD1_X_5_2, HRR::DoHRRD1_X_5_3, HRR::DoHRRD1_X_5_4, HRR::DoHRRD1_X_5_5,
      HRR::DoHRRD1_X_5_6}},
    {TARNU_TABLE(EAND2B2KetHRRFunctions),
     {HRR::DoHRR_X_0_1, HRR::DoHRRD1_X_0_2, HRR::DoHRRD1_X_0_3, HRR::DoHRRD1_X_1_2, HRR::DoHRRD1_X_1_3,
      HRR::DoHRRD1_X_1_4, HRR::DoHRRD1_X_2_2, HRR::DoHRRD1_X_2_3, HRR::DoHRRD1_X_2_4, HRR::DoHRRD1_X_2_5,
      HRR::DoHRRD1_X_3_2, HRR::DoHRRD1_X_3_3, HRR::DoHRRD1_X_3_4, HRR::DoHRRD1_X_3_5, HRR::DoHRRD1_X_3_6,
      HRR::DoHRRD1_X_4_2, HRR::DoHRRD1_X_4_3, HRR::DoHRRD1_X_4_4, HRR::DoHRRD1_X_4_5, HRR::DoHRRD1_X_4_6,
      HRR::DoHRRD1_X_4_7}},
    {TARNU_TABLE(EAND2A2B2KetHRRFunctions),
     {HRR::DoHRR_X_1_1, HRR::DoHRR_X_2_1, HRR::DoHRR_X_2_2, HRR::DoHRR_X_3_1, HRR::DoHRR_X_3_2, HRR::DoHRR_X_3_3,
      HRR::DoHRR_X_4_1, HRR::DoHRR_X_4_2, HRR::DoHRR_X_4_3, HRR::DoHRR_X_4_4, HRR::DoHRR_X_5_1, HRR::DoHRR_X_5_2,
      HRR::DoHRR_X_5_3, HRR::DoHRR_X_5_4, HRR::DoHRR_X_5_5, HRR::DoHRR_X_6_1, HRR::DoHRR_X_6_2, HRR::DoHRR_X_6_3,
      HRR::DoHRR_X_6_4, HRR::DoHRR_X_6_5, nullptr}},
};

#undef TARNU_TABLE

class SecondDerivativeKetTable : public ::testing::TestWithParam<KetTable> {};

TEST_P(SecondDerivativeKetTable, EverySlotHoldsItsMember) {
  const KetTable& t = GetParam();
  ASSERT_EQ(t.length, 21u) << "one slot per pair type up to (h, h)";
  for (std::size_t p = 0; p < t.length; ++p) EXPECT_EQ(t.table[p], t.want[p]) << t.name << " slot " << p;
}

INSTANTIATE_TEST_SUITE_P(GTOHorizontalRecursionRelation, SecondDerivativeKetTable, ::testing::ValuesIn(Tables),
                         [](::testing::TestParamInfo<KetTable> const& info) {
                           return tarnu_test::CaseName(info.index, info.param.name);
                         });

}  // namespace
}  // namespace vexalo
