// Block "opt": defaults, case handling, repeated keywords and the atom ranges as read.
#include <gtest/gtest.h>

#include "md/GeometryOptimization.h"

namespace vexalo {
namespace {

TEST(GeoOptArgs, DefaultsWithoutABlock) {
  GeometryOptimization::GeoOptArgs args;
  EXPECT_EQ(args.type, 0);
  EXPECT_EQ(args.max_step, 1000);
  EXPECT_EQ(args.energy_cov, 1e-4);
  EXPECT_EQ(args.grad_cov, 1e-3);
  EXPECT_EQ(args.max_dr, 0.5);
  EXPECT_EQ(args.num_images, 10);
  EXPECT_EQ(args.neb_k, 0.01);
  EXPECT_TRUE(args.fix_atoms.empty());
}

TEST(GeoOptArgs, KeywordsAndTypesInAnyCaseLaterLinesOverride) {
  GeometryOptimization::GeoOptArgs args;
  args.fix_bond = {7, 8};  // emptied by Set
  args.Set({"TYPE Dimer", "Max_Step 12", "max_step 3", "grad_cov 2e-5", "fix_atoms 4-6 2-5",
            "fix_bond 1 2", "fix_bond 3 4", "fix_angle 1 2 3", "fix_torsion 4 3 2 1"});
  EXPECT_EQ(args.type, 2);
  EXPECT_EQ(args.max_step, 3);
  EXPECT_EQ(args.grad_cov, 2e-5);
  // Ranges stay ranges (0-based) until the driver has checked them against the molecule.
  EXPECT_EQ(args.fix_atom_ranges, (std::vector<std::pair<int, int>>{{3, 5}, {1, 4}}));
  EXPECT_TRUE(args.fix_atoms.empty());
  EXPECT_EQ(args.fix_bond, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(args.fix_angle, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(args.fix_torsion, (std::vector<int>{3, 2, 1, 0}));
  args.Set({"type ts"});
  EXPECT_EQ(args.type, 4);
  EXPECT_EQ(args.max_step, 3);  // scalars keep their values
  EXPECT_TRUE(args.fix_atom_ranges.empty());
}

TEST(GeoOptArgs, HugeFixedRangeIsNotExpandedWhileRead) {
  GeometryOptimization::GeoOptArgs args;
  args.Set({"fix_atoms 1-2000000000"});
  EXPECT_EQ(args.fix_atom_ranges, (std::vector<std::pair<int, int>>{{0, 1999999999}}));
  EXPECT_TRUE(args.fix_atoms.empty());
}

}  // namespace
}  // namespace vexalo
