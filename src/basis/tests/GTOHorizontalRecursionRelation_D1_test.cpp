// The derivative transfer kernels of the input, work and output form, every member against a
// plain recursive evaluation of the transfer step along its direction rule (bit for bit: both
// are one fused multiply-add per value), with the product property of the closed form, work
// and output guards, and calls with no index.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "CartesianComponents.h"
#include "basis/GTOHorizontalRecursionRelation.h"
#include "support/CaseName.h"

namespace vexalo {
namespace {

using cartesian_components::Axis;
using cartesian_components::Comp;
using cartesian_components::Comps;
using cartesian_components::Idx;
using cartesian_components::NC;
typedef GTOHorizontalRecursionRelation HRR;
typedef void (*BraKernel)(Vec3D const&, int, double const*, double*, double*, double*, double*, double*);
typedef void (*KetKernel)(Vec3D const&, int, double const*, double*, double*, double*, double*);


// The direction lowered for a second-index component: x when 0 < qx <= qy + qz or q is a pure
// power of x; otherwise y when 0 < qy <= qz or qz = 0; otherwise z.
int Direction(Comp const& q) {
  if (q[0] > 0 && (q[0] <= q[1] + q[2] || q[1] + q[2] == 0)) return 0;
  if (q[1] > 0 && (q[1] <= q[2] || q[2] == 0)) return 1;
  return 2;
}

struct Case {
  std::string name;
  bool bra;
  int a, b;
  int work;  // doubles of the work area the member uses
  BraKernel braKernel;
  KetKernel ketKernel;
};

std::vector<Case> Cases() {
  // Work sizes as the member tables give them.
  return {
      {"DoHRRD1_1_0_X", true, 1, 0, 0, HRR::DoHRRD1_1_0_X, nullptr},
      {"DoHRRD1_1_1_X", true, 1, 1, 3, HRR::DoHRRD1_1_1_X, nullptr},
      {"DoHRRD1_2_0_X", true, 2, 0, 0, HRR::DoHRRD1_2_0_X, nullptr},
      {"DoHRRD1_2_1_X", true, 2, 1, 3, HRR::DoHRRD1_2_1_X, nullptr},
      {"DoHRRD1_2_2_X", true, 2, 2, 44, HRR::DoHRRD1_2_2_X, nullptr},
      {"DoHRRD1_3_0_X", true, 3, 0, 0, HRR::DoHRRD1_3_0_X, nullptr},
      {"DoHRRD1_3_1_X", true, 3, 1, 3, HRR::DoHRRD1_3_1_X, nullptr},
      {"DoHRRD1_3_2_X", true, 3, 2, 64, HRR::DoHRRD1_3_2_X, nullptr},
      {"DoHRRD1_3_3_X", true, 3, 3, 154, HRR::DoHRRD1_3_3_X, nullptr},
      {"DoHRRD1_4_0_X", true, 4, 0, 0, HRR::DoHRRD1_4_0_X, nullptr},
      {"DoHRRD1_4_1_X", true, 4, 1, 3, HRR::DoHRRD1_4_1_X, nullptr},
      {"DoHRRD1_4_2_X", true, 4, 2, 88, HRR::DoHRRD1_4_2_X, nullptr},
      {"DoHRRD1_4_3_X", true, 4, 3, 200, HRR::DoHRRD1_4_3_X, nullptr},
      {"DoHRRD1_4_4_X", true, 4, 4, 571, HRR::DoHRRD1_4_4_X, nullptr},
      {"DoHRRD1_5_0_X", true, 5, 0, 0, HRR::DoHRRD1_5_0_X, nullptr},
      {"DoHRRD1_5_1_X", true, 5, 1, 3, HRR::DoHRRD1_5_1_X, nullptr},
      {"DoHRRD1_5_2_X", true, 5, 2, 116, HRR::DoHRRD1_5_2_X, nullptr},
      {"DoHRRD1_5_3_X", true, 5, 3, 251, HRR::DoHRRD1_5_3_X, nullptr},
      {"DoHRRD1_5_4_X", true, 5, 4, 723, HRR::DoHRRD1_5_4_X, nullptr},
      {"DoHRRD1_5_5_X", true, 5, 5, 1026, HRR::DoHRRD1_5_5_X, nullptr},
      {"DoHRRD1_X_1_0", false, 1, 0, 0, nullptr, HRR::DoHRRD1_X_1_0},
      {"DoHRRD1_X_1_1", false, 1, 1, 0, nullptr, HRR::DoHRRD1_X_1_1},
      {"DoHRRD1_X_2_0", false, 2, 0, 0, nullptr, HRR::DoHRRD1_X_2_0},
      {"DoHRRD1_X_2_1", false, 2, 1, 0, nullptr, HRR::DoHRRD1_X_2_1},
      {"DoHRRD1_X_2_2", false, 2, 2, 26, nullptr, HRR::DoHRRD1_X_2_2},
      {"DoHRRD1_X_3_0", false, 3, 0, 0, nullptr, HRR::DoHRRD1_X_3_0},
      {"DoHRRD1_X_3_1", false, 3, 1, 0, nullptr, HRR::DoHRRD1_X_3_1},
      {"DoHRRD1_X_3_2", false, 3, 2, 40, nullptr, HRR::DoHRRD1_X_3_2},
      {"DoHRRD1_X_3_3", false, 3, 3, 156, nullptr, HRR::DoHRRD1_X_3_3},
      {"DoHRRD1_X_4_0", false, 4, 0, 0, nullptr, HRR::DoHRRD1_X_4_0},
      {"DoHRRD1_X_4_1", false, 4, 1, 0, nullptr, HRR::DoHRRD1_X_4_1},
      {"DoHRRD1_X_4_2", false, 4, 2, 57, nullptr, HRR::DoHRRD1_X_4_2},
      {"DoHRRD1_X_4_3", false, 4, 3, 216, nullptr, HRR::DoHRRD1_X_4_3},
      {"DoHRRD1_X_4_4", false, 4, 4, 542, nullptr, HRR::DoHRRD1_X_4_4},
      {"DoHRRD1_X_5_0", false, 5, 0, 0, nullptr, HRR::DoHRRD1_X_5_0},
      {"DoHRRD1_X_5_1", false, 5, 1, 0, nullptr, HRR::DoHRRD1_X_5_1},
      {"DoHRRD1_X_5_2", false, 5, 2, 77, nullptr, HRR::DoHRRD1_X_5_2},
      {"DoHRRD1_X_5_3", false, 5, 3, 286, nullptr, HRR::DoHRRD1_X_5_3},
      {"DoHRRD1_X_5_4", false, 5, 4, 718, nullptr, HRR::DoHRRD1_X_5_4},
      {"DoHRRD1_X_5_5", false, 5, 5, 1352, nullptr, HRR::DoHRRD1_X_5_5},
  };
}

// One call of a member on n indices: the input classes e = a-1 .. a+b+1, the output classes
// (bra: (a-1,b), (a+1,b), (a,b-1), (a,b+1); ket: (c-1,d), (c,d), (c+1,d)), each output and the
// work area one double longer than the member may use, filled with NaN.
struct Call {
  Case c;
  int n;
  std::vector<double> in;
  std::vector<double> work;
  std::vector<std::vector<double>> out;
  std::vector<std::pair<int, int>> outClass;
  int perIndex = 0;
  Call(Case const& cs, int n, std::function<double(int e, Comp const& p)> value, std::mt19937* gen) : c(cs), n(n) {
    for (int e = c.a - 1; e <= c.a + c.b + 1; ++e) perIndex += NC(e);
    in.assign(static_cast<std::size_t>(perIndex * n), 0.0);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < n; ++i)
      for (int e = c.a - 1; e <= c.a + c.b + 1; ++e)
        for (auto const& p : Comps(e)) In(e, p, i) = gen ? u(*gen) : value(e, p);
    if (c.bra)
      outClass = {{c.a - 1, c.b}, {c.a + 1, c.b}, {c.a, c.b - 1}, {c.a, c.b + 1}};
    else
      outClass = {{c.a - 1, c.b}, {c.a, c.b}, {c.a + 1, c.b}};
    for (auto const& oc : outClass)
      out.emplace_back(static_cast<std::size_t>(NC(oc.first) * NC(oc.second) * n + 1), std::nan(""));
    work.assign(static_cast<std::size_t>(c.work + 1), std::nan(""));
  }
  int Offset(int e) const {
    int o = 0;
    for (int f = c.a - 1; f < e; ++f) o += NC(f);
    return o;
  }
  double& In(int e, Comp const& p, int i) {
    int k = Offset(e) + Idx(p);
    return in[static_cast<std::size_t>(c.bra ? k * n + i : i * perIndex + k)];
  }
  double Out(int k, Comp const& p, Comp const& q, int i) const {
    const int l2 = outClass[static_cast<std::size_t>(k)].second;
    const int size = NC(outClass[static_cast<std::size_t>(k)].first) * NC(l2);
    const int el = Idx(p) * NC(l2) + Idx(q);
    return out[static_cast<std::size_t>(k)][static_cast<std::size_t>(c.bra ? el * n + i : i * size + el)];
  }
  void Run(Vec3D const& V) {
    double* o[4] = {nullptr, nullptr, nullptr, nullptr};
    for (std::size_t k = 0; k < out.size(); ++k) o[k] = out[k].data();
    if (c.bra)
      c.braKernel(V, n, in.data(), work.data(), o[0], o[1], o[2], o[3]);
    else
      c.ketKernel(V, n, in.data(), work.data(), o[0], o[1], o[2]);
  }
};

// The transfer step evaluated recursively from the input, with a memo per value and index.
struct Reference {
  Call* call;
  Vec3D V;
  std::map<std::tuple<int, int, int, int, int>, double> memo;
  double Value(int l1, int l2, Comp p, Comp q, int i) {
    if (l2 == 0) return call->In(l1, p, i);
    auto key = std::make_tuple(l1, l2, Idx(p), Idx(q), i);
    auto it = memo.find(key);
    if (it != memo.end()) return it->second;
    const int d = Direction(q);
    q[d] -= 1;
    const double lower = Value(l1, l2 - 1, p, q, i);
    p[d] += 1;
    const double v = std::fma(Axis(V, d), lower, Value(l1 + 1, l2 - 1, p, q, i));
    memo[key] = v;
    return v;
  }
};

class NewerDerivativeTransfer : public ::testing::TestWithParam<Case> {};

// Every output value bit for bit against the recursion, for three indices with random input;
// NaN in the work area and the outputs on entry reaches no result; the member writes every
// output double once, nothing after the outputs, the last work double of its table and none
// beyond; the input is left as it was.
TEST_P(NewerDerivativeTransfer, MatchesTheRecursionAndKeepsToItsBuffers) {
  Case const& c = GetParam();
  std::mt19937 gen(1000 + 100 * c.a + 10 * c.b + c.bra);
  const int n = 3;
  Call call(c, n, nullptr, &gen);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const Vec3D V(u(gen), u(gen), u(gen));
  const std::vector<double> input = call.in;
  call.Run(V);
  EXPECT_EQ(call.in, input);
  const bool empty = !c.bra && c.b == 0;
  Reference ref{&call, V, {}};
  for (std::size_t k = 0; k < call.outClass.size(); ++k) {
    const int l1 = call.outClass[k].first, l2 = call.outClass[k].second;
    auto const& area = call.out[k];
    if (empty || l2 < 0) {  // the ket members with d = 0 and outBm1 of the bra members with b = 0
      for (double x : area) EXPECT_TRUE(std::isnan(x)) << c.name << " output " << k << " touched";
      continue;
    }
    for (int i = 0; i < n; ++i)
      for (auto const& p : Comps(l1))
        for (auto const& q : Comps(l2)) {
          const double want = ref.Value(l1, l2, p, q, i);
          ASSERT_EQ(call.Out(static_cast<int>(k), p, q, i), want)
              << c.name << " output " << k << " (" << l1 << "," << l2 << ") p " << Idx(p) << " q " << Idx(q)
              << " index " << i;
        }
    EXPECT_TRUE(std::isnan(area.back())) << c.name << " output " << k << " written past its end";
  }
  EXPECT_TRUE(std::isnan(call.work[static_cast<std::size_t>(c.work)])) << c.name << " work beyond its size";
  if (c.work > 0) EXPECT_FALSE(std::isnan(call.work[static_cast<std::size_t>(c.work - 1)])) << c.name;
}

// The closed form: with every input class filled as (e,0)[g] = u^g, every output value
// (p, q) is u^p (u + V)^q, axis by axis.
TEST_P(NewerDerivativeTransfer, ProductInputGivesTheClosedForm) {
  Case const& c = GetParam();
  if (!c.bra && c.b == 0) GTEST_SKIP() << "the member forms nothing";
  const std::array<double, 3> u = {0.9, 1.2, 0.7};
  const Vec3D V(0.3, -0.4, 0.5);
  auto power = [](std::array<double, 3> const& w, Comp const& g) {
    return std::pow(w[0], g[0]) * std::pow(w[1], g[1]) * std::pow(w[2], g[2]);
  };
  Call call(c, 2, [&](int, Comp const& g) { return power(u, g); }, nullptr);
  call.Run(V);
  const std::array<double, 3> uv = {u[0] + V.x, u[1] + V.y, u[2] + V.z};
  for (std::size_t k = 0; k < call.outClass.size(); ++k) {
    const int l1 = call.outClass[k].first, l2 = call.outClass[k].second;
    if (l2 < 0) continue;
    for (int i = 0; i < 2; ++i)
      for (auto const& p : Comps(l1))
        for (auto const& q : Comps(l2)) {
          const double want = power(u, p) * power(uv, q);
          EXPECT_NEAR(call.Out(static_cast<int>(k), p, q, i), want, 1e-13 * std::fabs(want))
              << c.name << " output " << k << " p " << Idx(p) << " q " << Idx(q);
        }
  }
}

// No index: nothing is read or written (every buffer is null).
TEST_P(NewerDerivativeTransfer, NoIndexTouchesNothing) {
  Case const& c = GetParam();
  const Vec3D V(0.1, 0.2, 0.3);
  for (int n : {0, -1}) {
    if (c.bra)
      c.braKernel(V, n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    else
      c.ketKernel(V, n, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  SUCCEED();
}

INSTANTIATE_TEST_SUITE_P(Members, NewerDerivativeTransfer, ::testing::ValuesIn(Cases()),
                         [](::testing::TestParamInfo<Case> const& info) {
                           return tarnu_test::CaseName(info.index, info.param.name);
                         });

// One transfer step rounds once: V_x = 1 + 2^-30, (p|x = 1 + 2^-30 and (d|xx = -1 give
// (1,1)[x,x] = 2^-29 + 2^-60; a separate multiplication and addition would give 2^-29.
TEST(NewerDerivativeTransferRounding, OneStepIsOneFusedMultiplyAdd) {
  const double e = std::ldexp(1.0, -30);
  std::vector<double> in(10, 0.0), am1(1), ap1(6), bp1(9);
  in[1] = 1.0 + e;  // (1,0)[x]
  in[4] = -1.0;     // (2,0)[xx]
  HRR::DoHRRD1_1_0_X(Vec3D(1.0 + e, 0.0, 0.0), 1, in.data(), nullptr, am1.data(), ap1.data(), nullptr, bp1.data());
  EXPECT_EQ(bp1[0], std::ldexp(1.0, -29) + std::ldexp(1.0, -60));
}

}  // namespace
}  // namespace vexalo
