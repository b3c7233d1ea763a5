// The bond graph: radius criterion, joined fragments, merging.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "geom/ComputationalGeometry.h"

using vexalo::ComputationalGeometry;
using vexalo::TopoGraph;
using vexalo::Vec3D;

namespace {
std::set<std::pair<int, int>> Edges(const TopoGraph& g) {
  std::set<std::pair<int, int>> out;
  for (auto e : boost::make_iterator_range(boost::edges(g))) {
    int s = static_cast<int>(boost::source(e, g)), t = static_cast<int>(boost::target(e, g));
    out.insert({std::min(s, t), std::max(s, t)});
  }
  return out;
}
}  // namespace

TEST(TopoGraph, HydrogenPair) {
  Eigen::VectorXd r(2);
  r << 0.32, 0.32;
  // 1.3 x 0.64 = 0.832 is the inclusive bound.
  const double bound = 1.3 * (0.32 + 0.32);
  EXPECT_EQ(boost::num_edges(ComputationalGeometry::MakeTopo({Vec3D(), Vec3D(bound, 0, 0)}, r, true)), 1u);
  EXPECT_EQ(boost::num_edges(ComputationalGeometry::MakeTopo({Vec3D(), Vec3D(0.5, 0, 0)}, r, true)), 1u);
  EXPECT_EQ(boost::num_edges(ComputationalGeometry::MakeTopo({Vec3D(), Vec3D(0.84, 0, 0)}, r, true)), 0u);
  EXPECT_EQ(boost::num_edges(ComputationalGeometry::MakeTopo({Vec3D(), Vec3D(5, 0, 0)}, r, false)), 1u);
  Eigen::VectorXd one(1);
  one << 0.32;
  TopoGraph single = ComputationalGeometry::MakeTopo({Vec3D()}, one, false);
  EXPECT_EQ(boost::num_vertices(single), 1u);
  EXPECT_EQ(boost::num_edges(single), 0u);
}

TEST(TopoGraph, TwoWatersJoinedAtClosestPair) {
  // Water 1 around O0 at the origin, water 2 around O3 at 3 Angstrom along x; H2 of water 1
  // points towards water 2, so H2-O3 is the closest pair between them.
  std::vector<Vec3D> x = {Vec3D(0, 0, 0),      Vec3D(-0.24, 0.93, 0), Vec3D(0.96, 0, 0),
                          Vec3D(3.0, 0, 0),    Vec3D(3.3, 0.9, 0.1),  Vec3D(3.3, -0.5, 0.8)};
  Eigen::VectorXd r(6);
  r << 0.63, 0.32, 0.32, 0.63, 0.32, 0.32;
  TopoGraph plain = ComputationalGeometry::MakeTopo(x, r, true);
  EXPECT_EQ(Edges(plain), (std::set<std::pair<int, int>>{{0, 1}, {0, 2}, {3, 4}, {3, 5}}));
  TopoGraph joined = ComputationalGeometry::MakeTopo(x, r, false);
  EXPECT_EQ(Edges(joined),
            (std::set<std::pair<int, int>>{{0, 1}, {0, 2}, {3, 4}, {3, 5}, {2, 3}}));
  // Edges of the radius criterion come first, in the order a < b.
  auto e = boost::edges(joined).first;
  EXPECT_EQ(boost::source(*e, joined), 0u);
  EXPECT_EQ(boost::target(*e, joined), 1u);
}

TEST(TopoGraph, MergeAddsOnlyMissingEdges) {
  TopoGraph g(6), h(6);
  boost::add_edge(5, 2, g);
  boost::add_edge(0, 1, g);
  boost::add_edge(2, 5, h);
  boost::add_edge(3, 4, h);
  ComputationalGeometry::AddEdgesbyTopo(g, h);
  EXPECT_EQ(boost::num_edges(g), 3u);
  EXPECT_EQ(Edges(g), (std::set<std::pair<int, int>>{{2, 5}, {0, 1}, {3, 4}}));
  ComputationalGeometry::AddEdgesbyTopo(g, g);
  EXPECT_EQ(boost::num_edges(g), 3u);
}
