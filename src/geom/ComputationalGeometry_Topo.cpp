// The bond graph: covalent contacts, fragments joined by a minimum spanning tree, merging.
#include <boost/graph/kruskal_min_spanning_tree.hpp>
#include <iterator>
#include <vector>

#include "geom/ComputationalGeometry.h"

namespace vexalo {

namespace {

// The edge containers of this graph accept parallel edges, so callers ask here before each
// boost::add_edge. The cost is one pass over the neighbours of s and, if that finds nothing, one
// over those of t.
bool HasEdge(const TopoGraph& graph, int s, int t) {
  for (auto v : boost::make_iterator_range(boost::adjacent_vertices(s, graph)))
    if (static_cast<int>(v) == t) return true;
  for (auto v : boost::make_iterator_range(boost::adjacent_vertices(t, graph)))
    if (static_cast<int>(v) == s) return true;
  return false;
}

}  // namespace

TopoGraph ComputationalGeometry::MakeTopo(std::vector<Vec3D> coords, const Eigen::VectorXd& radii,
                                          bool keepFragments) {
  const int n = static_cast<int>(coords.size());
  TopoGraph graph(n);
  Eigen::MatrixXd distances = Eigen::MatrixXd::Zero(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) distances(i, j) = distances(j, i) = CalcLength(coords[i], coords[j]);
  // A contact is a bond up to and including 1.3 times the sum of the radii: two radii of 0.77 give
  // a limit of 2.002. Coordinates and radii must therefore share one length unit. Edges enter by
  // ascending a, then b, and this order carries over to the primitives generated from the graph.
  for (int a = 0; a + 1 < n; ++a)
    for (int b = a + 1; b < n; ++b)
      if (distances(a, b) <= 1.3 * (radii[a] + radii[b])) boost::add_edge(a, b, graph);
  if (!keepFragments) ConnectFragments(distances, graph);
  return graph;
}

// Kruskal's algorithm runs on the complete distance graph, and its tree reaches every atom, so
// adding the missing tree edges leaves no separate fragment. Selection goes by distance alone and
// ignores radii, so an added edge may also lie inside a fragment.
void ComputationalGeometry::ConnectFragments(const Eigen::MatrixXd& distances, TopoGraph& graph) {
  typedef boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                boost::property<boost::edge_weight_t, double>>
      WeightedGraph;
  const int n = static_cast<int>(distances.rows());
  WeightedGraph complete(n);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) boost::add_edge(i, j, distances(i, j), complete);
  std::vector<boost::graph_traits<WeightedGraph>::edge_descriptor> tree;
  boost::kruskal_minimum_spanning_tree(complete, std::back_inserter(tree));
  for (const auto& e : tree) {
    int s = static_cast<int>(boost::source(e, complete));
    int t = static_cast<int>(boost::target(e, complete));
    if (!HasEdge(graph, s, t)) boost::add_edge(s, t, graph);
  }
}

void ComputationalGeometry::AddEdgesbyTopo(TopoGraph& graph, const TopoGraph& other) {
  // The edges to add are collected first, so merging a graph into itself reads a fixed list.
  std::vector<std::pair<int, int>> edges;
  for (auto e : boost::make_iterator_range(boost::edges(other)))
    edges.emplace_back(static_cast<int>(boost::source(e, other)),
                       static_cast<int>(boost::target(e, other)));
  // The test reads the graph as it grows, so an edge listed twice in the other graph is added
  // once.
  for (const auto& st : edges)
    if (!HasEdge(graph, st.first, st.second)) boost::add_edge(st.first, st.second, graph);
}

}  // namespace vexalo
