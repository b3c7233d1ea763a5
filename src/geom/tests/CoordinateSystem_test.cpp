// Primitive and delocalised internal coordinates: generation, B matrix against finite
// differences, unions, differences, units, model Hessian, and steps back to Cartesians.
#include "geom/CoordinateSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/CaptureStdout.h"
#include "support/FatalTest.h"

using vexalo::ComputationalGeometry;
using vexalo::CoordinateSystem;
using vexalo::DLC;
using vexalo::Molecule;
using vexalo::PIC;
using vexalo::TopoGraph;
using vexalo::Vec3D;

namespace {

const double kPi = 3.141592653589793;
const double kAngstromToBohr = 1.88972612546;

Molecule Mol(const std::vector<std::string>& lines) {
  Molecule m;
  m.Load(lines);
  return m;
}

TopoGraph Graph(const Molecule& m) {
  Eigen::VectorXd r(m.GetNumAtoms());
  for (int i = 0; i < m.GetNumAtoms(); ++i) r(i) = m.GetElementInformation()[i].covalentRadiusI;
  return ComputationalGeometry::MakeTopo(m.GetCRTcoordsAngstrom(), r, false);
}

int Count(const CoordinateSystem& c, int type) {
  int n = 0;
  for (const auto& k : c.definition) n += k.type == type;
  return n;
}

std::vector<Vec3D> Flat(const Eigen::VectorXd& x) {
  std::vector<Vec3D> p(x.size() / 3);
  for (size_t i = 0; i < p.size(); ++i) p[i] = Vec3D(x(3 * i), x(3 * i + 1), x(3 * i + 2));
  return p;
}

const std::vector<std::string> kWater = {"O 0 0 0.1173", "H 0 0.7572 -0.4692",
                                         "H 0 -0.7572 -0.4692"};
const std::vector<std::string> kFormaldehyde = {"C 0 0 0", "O 0 0 1.2", "H 0 0.94 -0.54",
                                                "H 0 -0.94 -0.54"};
const std::vector<std::string> kPeroxide = {"O 0 0.73 0", "O 0 -0.73 0", "H 0.9 0.9 0.1",
                                            "H -0.3 -0.9 0.85"};

}  // namespace

TEST(CoordinateSystem, WaterHasTwoBondsAndOneAngle) {
  Molecule m = Mol(kWater);
  TopoGraph g = Graph(m);
  PIC pic(g, m.GetCRTcoordsAngstrom());
  ASSERT_EQ(pic.definition.size(), 3u);
  EXPECT_EQ(pic.definition[0].type, CoordinateSystem::BondStretch);
  EXPECT_EQ(pic.definition[1].type, CoordinateSystem::BondStretch);
  EXPECT_EQ(pic.definition[2].type, CoordinateSystem::BondAngle);
  EXPECT_EQ(pic.definition[2].atoms, (std::vector<int>{1, 0, 2}));
  EXPECT_NEAR(pic.q(0), std::sqrt(0.7572 * 0.7572 + 0.5865 * 0.5865), 1e-12);
  EXPECT_NEAR(pic.q(2), 2 * std::atan2(0.7572, 0.5865), 1e-12);
  EXPECT_EQ(pic.unit, "Angstrom, rad");
}

TEST(CoordinateSystem, PlanarCentreGetsOneOutOfPlane) {
  Molecule m = Mol(kFormaldehyde);
  TopoGraph g = Graph(m);
  PIC pic(g, m.GetCRTcoordsAngstrom());
  EXPECT_EQ(Count(pic, CoordinateSystem::BondStretch), 3);
  EXPECT_EQ(Count(pic, CoordinateSystem::OutOfPlane), 1);
  EXPECT_EQ(Count(pic, CoordinateSystem::BondAngle), 2);
  EXPECT_EQ(Count(pic, CoordinateSystem::Dihedral), 0);
  EXPECT_EQ(pic.definition.back().atoms, (std::vector<int>{0, 1, 2, 3}));
  for (const auto& k : pic.definition) EXPECT_NE(k.atoms, (std::vector<int>{1, 0, 2}));

  // A pyramidal centre gets none and keeps its three angles.
  Molecule nh3 = Mol({"N 0 0 0.12", "H 0.94 0 -0.27", "H -0.47 0.814 -0.27", "H -0.47 -0.814 -0.27"});
  TopoGraph g2 = Graph(nh3);
  PIC pyramid(g2, nh3.GetCRTcoordsAngstrom());
  EXPECT_EQ(Count(pyramid, CoordinateSystem::OutOfPlane), 0);
  EXPECT_EQ(Count(pyramid, CoordinateSystem::BondAngle), 3);
}

TEST(CoordinateSystem, FourNeighboursAndRings) {
  Molecule ch4 = Mol({"C 0 0 0", "H 0.629 0.629 0.629", "H -0.629 -0.629 0.629",
                      "H -0.629 0.629 -0.629", "H 0.629 -0.629 -0.629"});
  TopoGraph g = Graph(ch4);
  PIC pic(g, ch4.GetCRTcoordsAngstrom());
  EXPECT_EQ(Count(pic, CoordinateSystem::BondAngle), 6);
  EXPECT_EQ(Count(pic, CoordinateSystem::OutOfPlane), 0);

  // A three-membered ring: no dihedral whose end atoms coincide (here, none at all).
  Molecule ring = Mol({"C 0 0 0", "C 1.5 0 0", "C 0.75 1.3 0"});
  TopoGraph r = Graph(ring);
  PIC tri(r, ring.GetCRTcoordsAngstrom());
  EXPECT_EQ(Count(tri, CoordinateSystem::Dihedral), 0);
  EXPECT_EQ(Count(tri, CoordinateSystem::BondAngle), 3);
}

TEST(CoordinateSystem, LinearTripleKeepsAngleWithZeroRow) {
  Molecule co2 = Mol({"C 0 0 0", "O 0 0 1.16", "O 0 0 -1.16"});
  TopoGraph g = Graph(co2);
  PIC pic(g, co2.GetCRTcoordsAngstrom());
  ASSERT_EQ(Count(pic, CoordinateSystem::BondAngle), 1);
  EXPECT_EQ(pic.q(2), kPi);
  EXPECT_EQ(pic.B.row(2).norm(), 0.0);
}

// Dihedrals over a straight triple (here H-C-C-H of acetylene) have a zero value and a zero B
// row instead of non-numbers.
TEST(CoordinateSystem, DihedralOverStraightTripleIsZero) {
  Molecule c2h2 = Mol({"C 0 0 0.6", "C 0 0 -0.6", "H 0 0 1.66", "H 0 0 -1.66"});
  TopoGraph g = Graph(c2h2);
  PIC pic(g, c2h2.GetCRTcoordsAngstrom());
  ASSERT_EQ(Count(pic, CoordinateSystem::Dihedral), 1);
  EXPECT_TRUE(pic.B.allFinite());
  EXPECT_TRUE(pic.q.allFinite());
  for (size_t k = 0; k < pic.definition.size(); ++k)
    if (pic.definition[k].type == CoordinateSystem::Dihedral) {
      EXPECT_EQ(pic.q(k), 0.0);
      EXPECT_EQ(pic.B.row(k).norm(), 0.0);
    }
}

TEST(CoordinateSystem, WilsonBMatchesFiniteDifferences) {
  Molecule m = Mol(kPeroxide);
  TopoGraph g = Graph(m);
  PIC pic(g, m.GetCRTcoordsAngstrom());
  // Add one of each kind the generators do not make here, plus a Cartesian component.
  pic.definition.push_back({CoordinateSystem::OutOfPlane, {0, 1, 2, 3}});
  pic.definition.push_back({CoordinateSystem::CartesianY, {2}});
  pic.AddCoord(m.GetCRTcoordsAngstrom());
  ASSERT_EQ(Count(pic, CoordinateSystem::Dihedral), 1);
  const int n = 4, p = static_cast<int>(pic.definition.size());
  ASSERT_EQ(pic.B.rows(), p);
  ASSERT_EQ(pic.B.cols(), 3 * n);
  EXPECT_EQ(pic.q(p - 1), 0.9);
  const double h = 1e-5;
  for (int c = 0; c < 3 * n; ++c) {
    Eigen::VectorXd xp = pic.X, xm = pic.X;
    xp(c) += h;
    xm(c) -= h;
    std::vector<double> vp, vm;
    Eigen::MatrixXd dummy;
    pic.CalcCoordsD1(Flat(xp), vp, dummy);
    pic.CalcCoordsD1(Flat(xm), vm, dummy);
    for (int i = 0; i < p; ++i) EXPECT_NEAR(pic.B(i, c), (vp[i] - vm[i]) / (2 * h), 1e-8) << i << "," << c;
  }
  CoordinateSystem empty;
  std::vector<double> v;
  Eigen::MatrixXd B;
  empty.CalcCoordsD1(m.GetCRTcoordsAngstrom(), v, B);
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(B.rows(), 0);
  EXPECT_EQ(B.cols(), 12);
}

TEST(CoordinateSystem, EqualityIgnoresDirection) {
  using C = CoordinateSystem::Coordinate;
  EXPECT_TRUE((C{3, {1, 2}} == C{3, {2, 1}}));
  EXPECT_TRUE((C{4, {1, 0, 2}} == C{4, {2, 0, 1}}));
  EXPECT_FALSE((C{4, {1, 0, 2}} == C{4, {0, 1, 2}}));
  EXPECT_TRUE((C{6, {1, 2, 3, 4}} == C{6, {4, 3, 2, 1}}));
  EXPECT_FALSE((C{6, {1, 2, 3, 4}} == C{6, {1, 3, 2, 4}}));
  EXPECT_TRUE((C{5, {0, 1, 2, 3}} == C{5, {3, 2, 1, 0}}));
  EXPECT_FALSE((C{3, {1, 2}} == C{4, {1, 2, 3}}));
  EXPECT_FALSE((C{0, {1}} == C{0, {1}}));
}

TEST(PIC, UnionDifferenceAndUnits) {
  Molecule m = Mol(kPeroxide);
  TopoGraph g = Graph(m);
  PIC a(g, m.GetCRTcoordsAngstrom());
  PIC same(g, m.GetCRTcoordsAngstrom());
  const size_t n = a.definition.size();
  for (auto& k : same.definition) std::reverse(k.atoms.begin(), k.atoms.end());
  a.UnionPIC(same);
  EXPECT_EQ(a.definition.size(), n);
  PIC other;
  other.definition = {{4, {2, 1, 3}}, {4, {2, 1, 3}}, {3, {0, 1}}};
  a.UnionPIC(other);
  // Only against the entries present before the call: the duplicate comes in twice.
  EXPECT_EQ(a.definition.size(), n + 2);

  // Folding of angular differences; bonds are never folded.
  PIC p, q;
  p.definition = q.definition = {{3, {0, 1}}, {6, {0, 1, 2, 3}}, {6, {0, 1, 2, 3}}};
  p.q.resize(3);
  q.q.resize(3);
  p.q << 1.0, 179.0 * kPi / 180, kPi / 2;
  q.q << 9.0, -179.0 * kPi / 180, -kPi / 2;
  Eigen::VectorXd d = PIC::GetDiff(p, q);
  EXPECT_EQ(d(0), 8.0);
  EXPECT_NEAR(d(1), 2.0 * kPi / 180, 1e-12);
  EXPECT_EQ(d(2), kPi);

  // Converting to Bohr equals evaluating at the converted geometry.
  PIC bohr(g, m.GetCRTcoordsAngstrom());
  bohr.ToAtomicUnit();
  EXPECT_EQ(bohr.unit, "Bohr, rad");
  std::vector<Vec3D> xb = m.GetCRTcoordsBohr();
  std::vector<double> v;
  Eigen::MatrixXd B;
  bohr.CalcCoordsD1(xb, v, B);
  for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(bohr.q(i), v[i], 1e-12);
  EXPECT_LT((bohr.B - B).norm(), 1e-12);
  EXPECT_EQ(bohr.X(6), 0.9 * kAngstromToBohr);

  // A flat vector with one component too many uses the first 3N.
  Eigen::VectorXd x(13);
  x.head(12) = bohr.X;
  x(12) = 99.0;
  PIC copy = bohr;
  copy.UpdateX(x);
  EXPECT_EQ(copy.X.size(), 12);
  EXPECT_LT((copy.q - bohr.q).norm(), 1e-12);
}

TEST(PIC, ModelHessian) {
  const double hh = 1.4 / kAngstromToBohr;
  Molecule h2 = Mol({"H 0 0 0", "H 0 0 " + std::to_string(hh)});
  h2.SetCRTcoordsAngstrom({Vec3D(), Vec3D(0, 0, hh)});
  TopoGraph g = Graph(h2);
  PIC pic(g, h2.GetCRTcoordsAngstrom());
  EXPECT_FATAL(pic.GuessHessianSchlegel(h2.GetCRTcoordsAngstrom(), h2), "Unit not supported.");
  pic.ToAtomicUnit();
  Eigen::MatrixXd H = pic.GuessHessianSchlegel(h2.GetCRTcoordsAngstrom(), h2);
  ASSERT_EQ(H.rows(), 1);
  EXPECT_NEAR(H(0, 0), 1.734 / std::pow(1.4 + 0.244, 3), 1e-12);

  // Stretch constants by row pair: B from Schlegel's table, or fixed values beyond row 3.
  struct Case {
    const char* a;
    const char* b;
    double r;  // Angstrom
    double B;  // 0 for a fixed constant
    double fixed;
  };
  const Case cases[] = {{"C", "H", 1.09, 0.352, 0},  {"C", "C", 1.54, 1.085, 0},
                        {"C", "Si", 1.87, 1.522, 0}, {"H", "Cl", 1.27, 0.660, 0},
                        {"S", "Cl", 2.05, 2.068, 0}, {"Fe", "C", 1.8, 0, 0.35}};
  for (const Case& c : cases) {
    Molecule m = Mol({std::string(c.a) + " 0 0 0", std::string(c.b) + " 0 0 " + std::to_string(c.r)});
    TopoGraph gg = Graph(m);
    PIC s(gg, m.GetCRTcoordsAngstrom());
    s.ToAtomicUnit();
    double h = s.GuessHessianSchlegel(m.GetCRTcoordsAngstrom(), m)(0, 0);
    double r = c.r * kAngstromToBohr;
    EXPECT_NEAR(h, c.B != 0 ? 1.734 / std::pow(r - c.B, 3) : c.fixed, 1e-10) << c.a << c.b;
  }

  // Angles: 0.16 with a hydrogen anywhere, 0.25 without; dihedrals from the central bond.
  for (double y2 : {1.25, 1.45}) {
    Molecule chain = Mol({"C 0 0 0", "C 1.54 0 0", "C 2.0 " + std::to_string(y2) + " 0",
                          "C 3.5 1.6 0.9"});
    TopoGraph gc = Graph(chain);
    PIC c4(gc, chain.GetCRTcoordsAngstrom());
    c4.ToAtomicUnit();
    Eigen::MatrixXd Hc = c4.GuessHessianSchlegel(chain.GetCRTcoordsAngstrom(), chain);
    int dihedrals = 0;
    for (size_t k = 0; k < c4.definition.size(); ++k) {
      if (c4.definition[k].type == CoordinateSystem::BondAngle) {
        EXPECT_EQ(Hc(k, k), 0.25);
      }
      if (c4.definition[k].type == CoordinateSystem::Dihedral) {
        ++dihedrals;
        double dbc = ComputationalGeometry::CalcLength(chain.GetCRTcoordsBohr()[1],
                                                       chain.GetCRTcoordsBohr()[2]);
        double R = 2 * 0.75 * kAngstromToBohr;
        if (y2 == 1.25) {
          ASSERT_LT(dbc, R);  // a short central bond stiffens the torsion
          EXPECT_NEAR(Hc(k, k), 0.0023 + 0.07 * (R - dbc), 1e-12);
        } else {
          ASSERT_GT(dbc, R + 0.0023 / 0.07);
          EXPECT_EQ(Hc(k, k), 0.0023);
        }
      }
    }
    EXPECT_EQ(dihedrals, 1);
    EXPECT_EQ((Hc - Eigen::MatrixXd(Hc.diagonal().asDiagonal())).norm(), 0.0);
  }

  Molecule fa = Mol(kFormaldehyde);
  TopoGraph gf = Graph(fa);
  PIC f(gf, fa.GetCRTcoordsAngstrom());
  f.ToAtomicUnit();
  Eigen::MatrixXd Hf = f.GuessHessianSchlegel(fa.GetCRTcoordsAngstrom(), fa);
  for (size_t k = 0; k < f.definition.size(); ++k) {
    if (f.definition[k].type == CoordinateSystem::BondAngle) {
      EXPECT_EQ(Hf(k, k), 0.16);
    }
    if (f.definition[k].type == CoordinateSystem::OutOfPlane) {
      EXPECT_NEAR(Hf(k, k), 0.045, 1e-12);
    }
  }
  // A bond stretched beyond 1.35 times the radius sum falls to 0.1; its angles too.
  std::vector<Vec3D> far = fa.GetCRTcoordsAngstrom();
  far[1].z = 3.0;
  Eigen::MatrixXd Hs = f.GuessHessianSchlegel(far, fa);
  EXPECT_EQ(Hs(0, 0), 0.1);

  // Positive definite on test molecules.
  for (const auto& lines : {kWater, kFormaldehyde, kPeroxide}) {
    Molecule t = Mol(lines);
    TopoGraph gt = Graph(t);
    PIC s(gt, t.GetCRTcoordsAngstrom());
    s.ToAtomicUnit();
    Eigen::MatrixXd Ht = s.GuessHessianSchlegel(t.GetCRTcoordsAngstrom(), t);
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(Ht);
    EXPECT_GT(es.eigenvalues().minCoeff(), 0.0);
  }
}

namespace {
DLC MakeDLC(const std::vector<std::string>& lines) {
  Molecule m = Mol(lines);
  TopoGraph g = Graph(m);
  PIC pic(g, m.GetCRTcoordsAngstrom());
  pic.ToAtomicUnit();
  return DLC(pic);
}
}  // namespace

TEST(DLC, BasisAndGradient) {
  DLC dlc = MakeDLC(kPeroxide);
  EXPECT_EQ(dlc.U.cols(), 6);  // 3N - 6 for a non-linear molecule
  EXPECT_LT((dlc.U.transpose() * dlc.U - Eigen::MatrixXd::Identity(6, 6)).norm(), 1e-10);
  EXPECT_LT((dlc.s - dlc.U.transpose() * dlc.q).norm(), 1e-14);
  // For an energy linear in the delocalised coordinates, E = c . s, the Cartesian gradient is
  // B^T U c and its transformation gives back c.
  Eigen::VectorXd c(6);
  c << 0.3, -1.2, 0.5, 2.0, -0.7, 0.1;
  Eigen::VectorXd g = dlc.B.transpose() * dlc.U * c;
  EXPECT_LT((dlc.Trans1DCartToDLC(g) - c).norm(), 1e-10);
}

TEST(DLC, StepReproducesRequestedChange) {
  DLC dlc = MakeDLC(kPeroxide);
  EXPECT_EQ(dlc.GetNewCart(dlc.X, Eigen::VectorXd::Zero(6)), dlc.X);
  Eigen::VectorXd ds(6);
  ds << 0.02, -0.03, 0.01, 0.04, -0.02, 0.03;
  const Eigen::MatrixXd U0 = dlc.U;
  const Eigen::VectorXd s0 = dlc.s;
  Eigen::VectorXd x = dlc.GetNewCart(dlc.X, ds);
  PIC at(dlc);
  at.UpdateX(x);
  EXPECT_LT((U0.transpose() * PIC::GetDiff(dlc, at) - ds).norm(), 1e-6);
  dlc.UpdateCart(ds, false);
  EXPECT_EQ(dlc.U, U0);
  EXPECT_LT((dlc.s - dlc.U.transpose() * dlc.q).norm(), 1e-14);
  EXPECT_LT((dlc.X - x).norm(), 1e-14);
}

TEST(DLC, StepAcrossTransDihedral) {
  // Planar trans hydrogen peroxide, dihedral just below 180 degrees.
  DLC dlc = MakeDLC({"O 0 0.73 0", "O 0 -0.73 0", "H 0.9 0.95 0.01", "H -0.9 -0.95 0"});
  int k = -1;
  for (size_t i = 0; i < dlc.definition.size(); ++i)
    if (dlc.definition[i].type == CoordinateSystem::Dihedral) k = static_cast<int>(i);
  ASSERT_GE(k, 0);
  EXPECT_GT(std::fabs(dlc.q(k)), 3.1);
  // A change of the primitives that turns the dihedral through 180 degrees, in DLC terms.
  Eigen::VectorXd dq = Eigen::VectorXd::Zero(dlc.q.size());
  dq(k) = dlc.q(k) > 0 ? 0.05 : -0.05;
  Eigen::VectorXd ds = dlc.U.transpose() * dq;
  Eigen::VectorXd x = dlc.GetNewCart(dlc.X, ds);
  PIC at(dlc);
  at.UpdateX(x);
  EXPECT_LT((dlc.U.transpose() * PIC::GetDiff(dlc, at) - ds).norm(), 1e-6);
}

TEST(DLC, ShowPrintsCoordinatesAndEigenvalues) {
  DLC dlc = MakeDLC(kWater);
  const std::string out = tarnu_test::CaptureStdout([&] { dlc.ShowDLC(); });
  EXPECT_EQ(out.rfind("Show DLC (Delocalized Internal Coordinates) ...\nCartesian coordinates:\n"
                      "  0.0000,   0.0000,   0.2217\n",
                      0),
            0u)
      << out;
  EXPECT_NE(out.find("Eigen values:\n"), std::string::npos);
  // Three eigenvalues, each "%8.4f ", then the line end.
  std::string last = out.substr(out.find("Eigen values:\n") + 14);
  EXPECT_EQ(last.size(), 3 * 9 + 1u);
}

// A step that cannot be converted is not taken: the structure stays where it was, and the
// caller is told.
TEST(DLC, DivergingStepLeavesTheStructureUnchanged) {
  DLC dlc = MakeDLC(kWater);
  const Eigen::VectorXd x = dlc.X, q = dlc.q, s = dlc.s;
  bool moved = true;
  const std::string out = tarnu_test::CaptureStdout(
      [&] { moved = dlc.UpdateCart(Eigen::VectorXd::Constant(3, 2.0), false); });
  EXPECT_EQ(out, "IC convert failed, error increasing 5 times, stop!\n");
  EXPECT_FALSE(moved);
  EXPECT_EQ(dlc.X, x);
  EXPECT_EQ(dlc.q, q);
  EXPECT_EQ(dlc.s, s);
  // A small step converts and moves it.
  EXPECT_TRUE(dlc.UpdateCart(Eigen::VectorXd::Constant(3, 0.01), false));
  EXPECT_GT((dlc.X - x).norm(), 0.0);
}

// A basis whose delocalised B matrix is singular gives no usable step: the iteration runs out
// and the run stops.
TEST(DLC, SingularBasisStopsAfterFiftySteps) {
  DLC dlc = MakeDLC(kWater);
  dlc.U.col(1) = dlc.U.col(0);
  Eigen::VectorXd ds = Eigen::VectorXd::Constant(3, 0.01);
  EXPECT_FATAL(dlc.GetNewCart(dlc.X, ds), "IC convert failed after 50 steps!\n (in src/geom/CoordinateSystem");
}

// A step far too large for the linearised back-transformation: the error keeps growing, the
// warning line is printed and the full first-order step is returned; a later call starts afresh.
TEST(DLC, DivergingStepFallsBackToFirstOrderStep) {
  DLC dlc = MakeDLC(kWater);
  const Eigen::VectorXd ds = Eigen::VectorXd::Constant(3, 2.0);
  const Eigen::MatrixXd D = dlc.U.transpose() * dlc.B;
  const Eigen::VectorXd first = dlc.X + D.transpose() * (D * D.transpose()).inverse() * ds;
  Eigen::VectorXd x;
  const std::string out = tarnu_test::CaptureStdout([&] { x = dlc.GetNewCart(dlc.X, ds); });
  EXPECT_EQ(out, "IC convert failed, error increasing 5 times, stop!\n");
  EXPECT_LT((x - first).norm(), 1e-12);

  bool converged = true;
  tarnu_test::CaptureStdout([&] { dlc.GetNewCart(dlc.X, ds, &converged); });
  EXPECT_FALSE(converged);

  Eigen::VectorXd small = Eigen::VectorXd::Constant(3, 0.01);
  Eigen::VectorXd y = dlc.GetNewCart(dlc.X, small, &converged);
  EXPECT_TRUE(converged);
  PIC at(dlc);
  at.UpdateX(y);
  EXPECT_LT((dlc.U.transpose() * PIC::GetDiff(dlc, at) - small).norm(), 1e-6);
}
