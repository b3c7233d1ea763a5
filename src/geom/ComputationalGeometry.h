// Geometry of a few atoms with Cartesian derivatives, the orthonormal complement of a set of
// vectors, the bond graph, and the delocalised-coordinate basis of a Wilson B matrix.
#pragma once

#include <Eigen/Dense>
#include <boost/graph/adjacency_list.hpp>
#include <vector>

#include "chem/Vec3D.h"

namespace vexalo {

// The bond graph: vertex i is atom i; each vertex keeps its incident edges in insertion order
// and the graph keeps one list of all edges in insertion order.
typedef boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                              boost::no_property, boost::no_property, boost::listS>
    TopoGraph;

class ComputationalGeometry {
 public:
  ComputationalGeometry() {}
  ~ComputationalGeometry() {}

  // The plain mean of the n points (a weight array scales each point, still divided by n).
  static Vec3D CalcCenter(int n, const Vec3D* points, const double* weights);
  static double CalcLength(const Vec3D& a, const Vec3D& b);
  // Distance with its gradients with respect to a and b in d[0], d[1].
  static double CalcLengthD1(const Vec3D& a, const Vec3D& b, Vec3D* d);
  // Angle a-b-c at b in [0, pi]; 0 or pi (with zero gradients) within 1e-6 of a straight cosine.
  static double CalcAngle(const Vec3D& a, const Vec3D& b, const Vec3D& c);
  static double CalcAngleD1(const Vec3D& a, const Vec3D& b, const Vec3D& c, Vec3D* d);
  // Torsion a-b-c-d about b-c in (-pi, pi] with its gradients in g[0..3]; value and gradients are
  // zero when either half (a, b, c) or (b, c, d) is straight within the bond-angle bound.
  static double CalcDihedralD1(const Vec3D& a, const Vec3D& b, const Vec3D& c, const Vec3D& d,
                               Vec3D* g);
  static double CalcOutOfPlane(const Vec3D& a, const Vec3D& b, const Vec3D& c, const Vec3D& d);
  static double CalcOutOfPlaneD1(const Vec3D& a, const Vec3D& b, const Vec3D& c, const Vec3D& d,
                                 Vec3D* g);
  // Fills `complement` with orthonormal columns spanning the orthogonal complement of the span of
  // `vectors` (grown from random start vectors); untouched when the vectors already fill space.
  static void DoSchmidtOrthogonalization(const std::vector<Eigen::VectorXd>& vectors,
                                         Eigen::MatrixXd& complement);

  // Bond graph from covalent-radius contacts; fragments are joined unless keepFragments.
  static TopoGraph MakeTopo(std::vector<Vec3D> coords, const Eigen::VectorXd& radii,
                            bool keepFragments);
  // Adds the edges of a minimum spanning tree of all distances that the graph lacks.
  static void ConnectFragments(const Eigen::MatrixXd& distances, TopoGraph& graph);
  // Adds the edges of `other` that `graph` lacks in either orientation.
  static void AddEdgesbyTopo(TopoGraph& graph, const TopoGraph& other);

  // Eigenvectors of B B^T with |eigenvalue| > 1e-6, ascending, as columns of `vectors`.
  static void CalcDLC(const Eigen::MatrixXd& B, Eigen::VectorXd& values, Eigen::MatrixXd& vectors);
};

}  // namespace vexalo
