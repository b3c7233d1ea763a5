// The parameter exchange with the host: presets, defaults, every argument position and the size
// checks with their diagnostic lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestHost.h"
#include "optimiser/ri-vevu_d.h"
#include "optimiser/ri_vevu.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_util_d.h"
#include "support/CaptureStdout.h"

namespace {

using namespace rivevu;
using rivevu_test::Host;
using rivevu_test::ParamArgs;
using rivevu_test::RvError;
using ::testing::HasSubstr;

// Runs the parameter exchange alone and releases what it built; returns the fatal message, if
// any. The state of `glob` stays for inspection.
std::string ReadIn(int32_t nvarin, int32_t nvarin2, int32_t natom_spec) {
  glob.nfail = 0;
  try {
    rv_read_in(nvarin, nvarin2, natom_spec, 1);
  } catch (const RvError& e) {
    return e.what();
  }
  return "";
}

void Release() {
  rv_deallocate_glob();
  store_delete_all();
}

TEST(ParameterExchange, PresetsSeenByAHostThatWritesOnlyTheTaskFarmCount) {
  Host().Reset();
  std::vector<int32_t> presets;
  Host().params = [&](const ParamArgs& a) {
    presets = {a.I(23), a.I(37), a.I(74), a.I(54), a.I(82), a.I(12), a.I(78), a.I(73)};
    for (int i = 0; i < a.I(3); ++i) EXPECT_EQ(a.atom_spec()[i], 0) << "atom_spec entry " << i;
    a.I(72) = 1;
  };
  ASSERT_EQ(ReadIn(3, 0, 2), "");
  // nz, nweight, n_po_scaling, mass weighting, correction flag 0; atoms flag, coupling request
  // and task-farm size 1.
  EXPECT_EQ(presets, (std::vector<int32_t>{0, 0, 0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(glob.icoord, 0);
  EXPECT_EQ(glob.nimage, 1);
  EXPECT_EQ(glob.iopt, 3);
  EXPECT_EQ(glob.iline, 1);  // the unset coordinate code reads as -1 when iline is chosen
  EXPECT_EQ(glob.maxcycle, 100);
  EXPECT_EQ(glob.maxeval, 100000);
  EXPECT_DOUBLE_EQ(glob.tolerance, 0.00045);
  EXPECT_DOUBLE_EQ(glob.etolerance, 0.00045 / 450.0);
  EXPECT_DOUBLE_EQ(glob.maxstep, 0.5);
  EXPECT_DOUBLE_EQ(glob.delta, 0.01);
  EXPECT_DOUBLE_EQ(glob.soft, 0.005);
  EXPECT_DOUBLE_EQ(glob.neb_climb, 3.0);
  EXPECT_DOUBLE_EQ(glob.neb_freeze, 1.0);
  EXPECT_EQ(glob.maxrot, 10);
  EXPECT_DOUBLE_EQ(glob.tolrot, 5.0);
  EXPECT_EQ(printl, 2);
  EXPECT_EQ(printf_level, 2);
  EXPECT_EQ(glob.imicroiter, 0);
  EXPECT_TRUE(glob.atoms_input);
  EXPECT_FALSE(glob.massweight);
  EXPECT_EQ(rivevu::stat.nenergy, 0);
  Release();
}

TEST(ParameterExchange, EnergyToleranceFollowsTheHostsGradientTolerance) {
  Host().Reset();
  Host().params = [](const ParamArgs& a) {
    a.I(72) = 1;
    a.D(8) = 0.0009;
  };
  ASSERT_EQ(ReadIn(3, 0, 2), "");
  EXPECT_DOUBLE_EQ(glob.etolerance, 0.000002);
  Release();
}

struct MemoryCase {
  const char* name;
  int32_t nvarin;
  int32_t memory;
};

class LbfgsMemoryDefault : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(LbfgsMemoryDefault, IsTheVariableCountClampedToFiveToFifty) {
  Host().Reset();
  Host().params = [](const ParamArgs& a) { a.I(72) = 1; };
  const int32_t n = GetParam().nvarin;
  ASSERT_EQ(ReadIn(n, 0, 2 * (n / 3)), "");
  EXPECT_EQ(glob.lbfgs_memory, GetParam().memory);
  Release();
}

INSTANTIATE_TEST_SUITE_P(Cases, LbfgsMemoryDefault,
                         ::testing::Values(MemoryCase{"one_atom", 3, 5},
                                           MemoryCase{"ten_atoms", 30, 30},
                                           MemoryCase{"hundred_atoms", 300, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every position the host can fill: a distinct sentinel goes in, and the library's field must
// hold exactly that value afterwards. Sizes are chosen to pass the size checks: 2 atoms, 3
// constraint records, 4 connections, one further frame, weights and masses.
struct PositionCase {
  int pos;
  const char* name;
  bool is_int;
  std::function<double()> field;
};

double SentinelOf(int pos, bool is_int) { return is_int ? 1000 + pos : 1000.25 + pos; }

const glob_type& SentinelRun() {
  static glob_type snapshot;
  static bool done = false;
  if (done) return snapshot;
  done = true;
  // Integer positions whose value is a size, a flag or a count the checks depend on.
  constexpr int32_t nat = 2, nz = 2, ncons = 3, nconn = 4, nframe = 1, nmass = 2, nweight = 2;
  constexpr int32_t natom_spec = nat + nz + 5 * ncons + 2 * nconn + nat;
  constexpr int32_t nvarin2 = nframe * 3 * nat + nweight + nmass;
  Host().Reset();
  Host().params = [](const ParamArgs& a) {
    for (int pos = 7; pos <= 82; ++pos) {
      const bool is_double =
          pos == 8 || pos == 16 || pos == 17 || pos == 20 || pos == 28 || pos == 29 ||
          pos == 34 || (pos >= 38 && pos <= 41) || (pos >= 45 && pos <= 50) || pos == 52 ||
          pos == 53 || pos == 55 || pos == 58 || (pos >= 60 && pos <= 63) ||
          (pos >= 68 && pos <= 70) || pos == 75 || pos == 76;
      if (is_double)
        a.D(pos) = SentinelOf(pos, false);
      else
        a.I(pos) = static_cast<int32_t>(SentinelOf(pos, true));
    }
    a.I(7) = 0;  // error flag
    a.I(12) = 1;
    a.I(23) = nz;
    a.I(24) = ncons;
    a.I(25) = nconn;
    a.I(32) = 1;  // relative flag
    a.I(35) = nframe;
    a.I(36) = nmass;
    a.I(37) = nweight;
    a.I(54) = 1;  // mass weighting
    a.I(74) = 0;
    a.I(78) = 1;  // coupling request, with imultistate 1042 > 1
    a.I(82) = 1;  // correction flag
    for (int i = 0; i < 3 * nat; ++i) a.coords()[i] = 0.5 + i;
    for (int i = 0; i < nvarin2; ++i) a.coords2()[i] = 10.5 + i;
    for (int i = 0; i < natom_spec; ++i) a.atom_spec()[i] = 100 + i;
    a.atom_spec()[0] = 0;
    a.atom_spec()[1] = -1;
    // region block: both atoms inner, since imicroiter receives a positive sentinel
    a.atom_spec()[natom_spec - 2] = 1;
    a.atom_spec()[natom_spec - 1] = 1;
  };
  const std::string message = ReadIn(3 * nat, nvarin2, natom_spec);
  EXPECT_EQ(message, "");
  snapshot = glob;
  Release();
  // imicroiter keeps whatever a host wrote; later runs of this process expect it off.
  glob.imicroiter = 0;
  printl = 0;
  printf_level = 0;
  return snapshot;
}

class ParameterPosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(ParameterPosition, ArrivesInItsField) {
  const glob_type& g = SentinelRun();
  (void)g;
  EXPECT_EQ(GetParam().field(), SentinelOf(GetParam().pos, GetParam().is_int))
      << "position " << GetParam().pos;
}

#define FIELD(pos, type, expr) \
  PositionCase { pos, #expr, type, [] { return static_cast<double>(SentinelRun().expr); } }
constexpr bool I = true, D = false;

INSTANTIATE_TEST_SUITE_P(
    Sentinels, ParameterPosition,
    ::testing::Values(
        FIELD(8, D, tolerance), FIELD(10, I, maxcycle), FIELD(11, I, maxeval),
        FIELD(13, I, icoord), FIELD(14, I, iopt), FIELD(15, I, iline), FIELD(16, D, maxstep),
        FIELD(17, D, scalestep), FIELD(18, I, lbfgs_memory), FIELD(19, I, nimage),
        FIELD(20, D, neb_spring), FIELD(21, I, dump), FIELD(22, I, restart),
        FIELD(26, I, update), FIELD(27, I, maxupdate), FIELD(28, D, delta), FIELD(29, D, soft),
        FIELD(30, I, inithessian), FIELD(31, I, carthessian), FIELD(33, I, maxrot),
        FIELD(34, D, tolrot), FIELD(38, D, timestep), FIELD(39, D, friction_start),
        FIELD(40, D, friction_factor), FIELD(41, D, friction_increase),
        FIELD(42, I, imultistate), FIELD(43, I, state_lower), FIELD(44, I, state_upper),
        FIELD(45, D, penalty_c1), FIELD(46, D, penalty_c2), FIELD(47, D, projection_c3),
        FIELD(48, D, projection_c4), FIELD(49, D, ln_t1), FIELD(50, D, ln_t2),
        FIELD(52, D, etolerance), FIELD(53, D, distort), FIELD(55, D, minstep),
        FIELD(56, I, dump_limit), FIELD(57, I, task), FIELD(58, D, temperature),
        FIELD(59, I, pop_size), FIELD(60, D, pop_radius), FIELD(61, D, pop_contraction),
        FIELD(62, D, pop_rtol), FIELD(63, D, pop_gtol), FIELD(64, I, pop_strategy),
        FIELD(65, I, pop_maxcycle), FIELD(66, I, pop_initsize), FIELD(67, I, pop_reset),
        FIELD(68, D, pop_mutation), FIELD(69, D, pop_death), FIELD(70, D, pop_gscale),
        FIELD(71, I, pop_nsave), FIELD(72, I, ntasks), FIELD(75, D, neb_climb),
        FIELD(76, D, neb_freeze), FIELD(77, I, nzero), FIELD(79, I, iqts),
        FIELD(80, I, imicroiter), FIELD(81, I, max_micro)),
    [](const auto& info) {
      return "pos" + std::to_string(info.param.pos) + "_" + std::string(info.param.name);
    });
#undef FIELD

// The positions whose value becomes a flag, a size or an array content.
TEST(ParameterPosition, FlagsSizesAndArraysArrive) {
  const glob_type& g = SentinelRun();
  EXPECT_TRUE(g.atoms_input);
  EXPECT_TRUE(g.relative_coords2);   // position 32
  EXPECT_TRUE(g.massweight);         // position 54
  EXPECT_TRUE(g.corr_fit);           // position 82
  EXPECT_TRUE(g.needcoupling);       // position 78 with imultistate > 1
  EXPECT_EQ(g.ncons, 3);             // position 24
  EXPECT_EQ(g.nconn, 4);             // position 25
  EXPECT_EQ(g.nat, 2);
  EXPECT_TRUE(g.has_coords2);        // position 35
  // Nuclear charges (position 23 = nat) follow the per-atom codes; records follow the charges.
  EXPECT_EQ(g.atom_spec(1), 0);
  EXPECT_EQ(g.atom_spec(2), -1);
  EXPECT_EQ(g.znuc(1), 102);
  EXPECT_EQ(g.znuc(2), 103);
  EXPECT_EQ(g.icons(1, 1), 104);
  EXPECT_EQ(g.icons(5, 3), 118);
  EXPECT_EQ(g.iconn(1, 1), 119);
  EXPECT_EQ(g.iconn(2, 4), 126);
  EXPECT_EQ(g.micspec(1), 1);
  // coords, then coords2: one frame, two weights (position 37), two masses (position 36).
  EXPECT_EQ(g.xcoords(3, 2), 5.5);
  EXPECT_EQ(g.xcoords2(1, 1, 1), 10.5);
  EXPECT_EQ(g.weight(1), 16.5);
  EXPECT_EQ(g.weight(2), 17.5);
  EXPECT_EQ(g.mass(1), 18.5);
  EXPECT_EQ(g.mass(2), 19.5);
}

TEST(ParameterPosition, PrintLevelsArrive) {
  // The print levels live beside glob; checked on their own run with small sentinel values.
  Host().Reset();
  Host().params = [](const ParamArgs& a) {
    a.I(72) = 1;
    a.I(9) = 1;
    a.I(51) = 1;
  };
  ASSERT_EQ(ReadIn(3, 0, 2), "");
  EXPECT_EQ(printl, 1);
  EXPECT_EQ(printf_level, 1);
  Release();
}

TEST(SizeChecks, NoVariablesFailsBeforeTheHostIsAsked) {
  Host().Reset();
  EXPECT_EQ(ReadIn(0, 0, 0), "A positive number of variables is needed");
  EXPECT_EQ(Host().get_params_calls, 0);
}

TEST(SizeChecks, UnsetTaskFarmCountFails) {
  Host().Reset();
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] { message = ReadIn(3, 0, 2); });
  EXPECT_EQ(message, "Number of task farms must be positive");
  EXPECT_EQ(out, " glob%ntasks =     -1\n");
}

TEST(SizeChecks, SpecShortByOneConstraintRecord) {
  Host().Reset();
  Host().params = [](const ParamArgs& a) {
    a.I(72) = 1;
    a.I(23) = 3;
    a.I(24) = 1;
  };
  std::string message;
  // 3 atoms with charges and one constraint need 3 + 3 + 5 + 3 = 14 integers; the host gave 9.
  const std::string out = tarnu_test::CaptureStdout([&] { message = ReadIn(9, 0, 9); });
  EXPECT_EQ(message, "Inconsistent size of array spec - interface error");
  EXPECT_EQ(out,
            " natom_spec      9\n nat        3\n nz         3\n ncons      1\n nconn      0\n"
            " natom_spec should be: nat + nz + 5*ncons + 2*nconn + nat\n");
}

TEST(SizeChecks, TwoWeightsForThreeAtomsPrintsAllNineLines) {
  Host().Reset();
  Host().params = [](const ParamArgs& a) {
    a.I(72) = 1;
    a.I(35) = 1;
    a.I(37) = 2;
  };
  std::string message;
  // nvarin2 = 9 + 2 matches the formula; only the weight count is wrong.
  const std::string out = tarnu_test::CaptureStdout([&] { message = ReadIn(9, 11, 6); });
  EXPECT_EQ(message, "Inconsistent size of array coords2 - interface error");
  EXPECT_EQ(out,
            " nvarin2          11\n nframe            1\n nat               3\n"
            " nweight           2\n nmass             0\n n_po_scaling      0\n"
            " varin2 should be: nframe*nat*3 + nweight + nmass + n_po_scaling\n"
            " nweight should be either 0 or nat\n nmass should be either 0 or nat\n");
}

TEST(SizeChecks, HostErrorFlagFails) {
  Host().Reset();
  Host().params = [](const ParamArgs& a) { a.I(7) = 1; };
  EXPECT_EQ(ReadIn(3, 0, 2), "Failed to read parameters");
}

}  // namespace
