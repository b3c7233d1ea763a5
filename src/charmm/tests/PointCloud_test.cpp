// Linked-cell pair lists: brute-force agreement, the skin criterion, periodic seams.
#include <random>

#include "CharmmTestSupport.h"
#include "charmm/PointCloud.h"

using namespace vexalo;

namespace {

std::vector<std::vector<int>> BruteForce(const std::vector<Vec3D>& x, double rl, bool pbc,
                                         const double* box) {
  std::vector<std::vector<int>> out(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    for (size_t j = 0; j < x.size(); ++j) {
      if (i == j) continue;
      double d[3] = {x[i].x - x[j].x, x[i].y - x[j].y, x[i].z - x[j].z};
      if (pbc)
        for (int a = 0; a < 3; ++a) d[a] -= box[a] * std::round(d[a] / box[a]);
      if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= rl * rl) out[i].push_back(static_cast<int>(j));
    }
  return out;
}

std::vector<Vec3D> Random(int n, double L, unsigned seed, double shift = 0.0) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(shift, L + shift);
  std::vector<Vec3D> x(n);
  for (auto& p : x) p = Vec3D(u(gen), u(gen), u(gen));
  return x;
}

}  // namespace

TEST(PointCloud, MatchesBruteForceOpenAndPeriodic) {
  struct Case {
    double L[3];
    double rcut;
    bool pbc;
    double shift;
  } cases[] = {{{30, 30, 30}, 6.0, false, 0.0},
               {{22.0, 25.0, 31.0}, 6.0, true, 0.0},
               {{18.0, 18.0, 18.0}, 6.5, true, -9.0},  // atoms outside the box, 2 cells per axis
               {{12.0, 40.0, 12.0}, 3.5, true, 0.0}};  // one cell along x and z
  for (const Case& c : cases) {
    std::vector<Vec3D> x = Random(300, c.L[0], 3, c.shift);
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (auto& p : x) {
      p.y = c.shift + u(gen) * c.L[1];
      p.z = c.shift + u(gen) * c.L[2];
    }
    PointCloud cloud;
    std::vector<std::vector<int>> pairs;
    EXPECT_TRUE(cloud.UpdatePairLists(300, x.data(), c.rcut, 2.5, c.pbc, c.L, pairs));
    EXPECT_EQ(pairs, BruteForce(x, c.rcut + 2.5, c.pbc, c.L)) << c.L[0] << " " << c.pbc;
  }
}

// Fine cells with many neighbour cells each, in a box of unequal edges, and sparse clouds whose
// cells hold few candidates (a long list of points against a handful of partners each).
TEST(PointCloud, MatchesBruteForceDenseAndSparse) {
  struct Case {
    const char* name;
    int n;
    double L[3];
    double rcut;
    bool pbc;
  } cases[] = {{"dense periodic, unequal edges", 1500, {24.0, 27.5, 31.0}, 9.0, true},
               {"dense open", 1500, {24.0, 27.5, 31.0}, 9.0, false},
               {"sparse periodic", 3000, {200.0, 200.0, 200.0}, 4.0, true},
               {"sparse open", 3000, {200.0, 200.0, 200.0}, 4.0, false}};
  for (const Case& c : cases) {
    std::mt19937 gen(11);
    std::vector<Vec3D> x(c.n);
    for (auto& p : x)
      p = Vec3D(std::uniform_real_distribution<double>(0.0, c.L[0])(gen),
                std::uniform_real_distribution<double>(0.0, c.L[1])(gen),
                std::uniform_real_distribution<double>(0.0, c.L[2])(gen));
    PointCloud cloud;
    std::vector<std::vector<int>> pairs;
    cloud.UpdatePairLists(c.n, x.data(), c.rcut, 2.5, c.pbc, c.L, pairs);
    EXPECT_EQ(pairs, BruteForce(x, c.rcut + 2.5, c.pbc, c.L)) << c.name;
  }
}

TEST(PointCloud, SkinDecidesTheRebuild) {
  std::vector<Vec3D> x = Random(50, 20.0, 9);
  PointCloud cloud;
  std::vector<std::vector<int>> pairs;
  cloud.UpdatePairLists(50, x.data(), 5.0, 2.5, false, nullptr, pairs);
  auto before = pairs;
  x[7].x += 1.2;
  EXPECT_FALSE(cloud.UpdatePairLists(50, x.data(), 5.0, 2.5, false, nullptr, pairs));
  EXPECT_EQ(pairs, before);
  x[7].x += 0.1;  // now 1.3 from the reference position
  EXPECT_TRUE(cloud.UpdatePairLists(50, x.data(), 5.0, 2.5, false, nullptr, pairs));
  EXPECT_EQ(pairs, BruteForce(x, 7.5, false, nullptr));
}

TEST(PointCloud, SmallCases) {
  PointCloud cloud;
  std::vector<std::vector<int>> pairs;
  std::vector<Vec3D> one = {Vec3D(1, 2, 3)};
  cloud.UpdatePairLists(1, one.data(), 5.0, 2.5, false, nullptr, pairs);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_TRUE(pairs[0].empty());
  std::vector<Vec3D> far = {Vec3D(0, 0, 0), Vec3D(10, 0, 0)};
  pairs.clear();
  cloud.UpdatePairLists(2, far.data(), 5.0, 2.5, false, nullptr, pairs);
  EXPECT_TRUE(pairs[0].empty());
  EXPECT_TRUE(pairs[1].empty());
  // Across the periodic seam: listed once in each other's list.
  const double box[3] = {20, 20, 20};
  std::vector<Vec3D> seam = {Vec3D(0.2, 5, 5), Vec3D(19.7, 5, 5), Vec3D(10, 10, 10)};
  pairs.clear();
  cloud.UpdatePairLists(3, seam.data(), 3.0, 1.0, true, box, pairs);
  EXPECT_EQ(pairs[0], (std::vector<int>{1}));
  EXPECT_EQ(pairs[1], (std::vector<int>{0}));
  EXPECT_TRUE(pairs[2].empty());
}

TEST(PointCloud, SparsePointsOverAHugeExtent) {
  // Two clusters 1e5 Angstrom apart: the cell grid stays small and the lists stay exact.
  std::vector<Vec3D> x = Random(40, 10.0, 21);
  for (int i = 20; i < 40; ++i) x[i].x += 1e5;
  PointCloud cloud;
  std::vector<std::vector<int>> pairs;
  cloud.UpdatePairLists(40, x.data(), 4.0, 2.5, false, nullptr, pairs);
  EXPECT_EQ(pairs, BruteForce(x, 6.5, false, nullptr));
  const double box[3] = {1e5, 1e5, 1e5};
  pairs.clear();
  cloud.UpdatePairLists(40, x.data(), 4.0, 2.5, true, box, pairs);
  EXPECT_EQ(pairs, BruteForce(x, 6.5, true, box));
}

// A list radius whose square overflows to infinity takes in every pair, and no more: the
// padding of the distance blocks (set beyond reach as infinity) stays out of the lists.
TEST(PointCloud, RadiusWhoseSquareOverflowsListsEveryPair) {
  std::vector<Vec3D> x = Random(5, 10.0, 4);
  PointCloud cloud;
  std::vector<std::vector<int>> pairs;
  cloud.UpdatePairLists(5, x.data(), 1.5e154, 2.5, false, nullptr, pairs);
  ASSERT_EQ(pairs.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    std::vector<int> others;
    for (int j = 0; j < 5; ++j)
      if (j != i) others.push_back(j);
    EXPECT_EQ(pairs[i], others) << i;
  }
}

// Two points just beyond the list radius (11.6 Angstrom apart through the boundary of a
// 30 Angstrom box, list radius 9 + 2.5): each moves 1 Angstrom, less than half the skin, but
// the box shrinks by 1 Angstrom as well, which brings the image within the cutoff (8.6).
TEST(PointCloud, ListsFollowAShrinkingBox) {
  PointCloud cloud;
  std::vector<std::vector<int>> pairs;
  std::vector<Vec3D> x = {Vec3D(0.5, 1.0, 1.0), Vec3D(18.9, 1.0, 1.0)};
  const double box0[3] = {30.0, 30.0, 30.0}, box1[3] = {29.0, 29.0, 29.0};
  cloud.UpdatePairLists(2, x.data(), 9.0, 2.5, true, box0, pairs);
  EXPECT_TRUE(pairs[1].empty());
  x[0].x -= 1.0;
  x[1].x += 1.0;
  EXPECT_TRUE(cloud.UpdatePairLists(2, x.data(), 9.0, 2.5, true, box1, pairs));
  EXPECT_EQ(pairs[1], std::vector<int>{0});
}
