// Point groups of molecules built exactly symmetric, and their fate under distortions.
#include "geom/SYVAWrapper.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "geom/SYVA/syva.h"

using vexalo::Molecule;
using vexalo::SYVAWrapper;
using vexalo::Vec3D;

namespace {

const double kPi = 3.141592653589793;

struct Atom {
  std::string symbol;
  double x, y, z;
};

Molecule Build(const std::vector<Atom>& atoms) {
  std::vector<std::string> lines;
  std::vector<Vec3D> r;
  for (const Atom& a : atoms) {
    lines.push_back(a.symbol + " 0 0 0");
    r.push_back(Vec3D(a.x, a.y, a.z));
  }
  Molecule m;
  m.LoadFromXYZStrings(lines);
  m.SetCRTcoordsAngstrom(r);
  return m;
}

std::string Group(const std::vector<Atom>& atoms, double tol = 0.01) {
  std::string g = "unset";
  SYVAWrapper::CallSYVA(Build(atoms), tol, g);
  return g;
}

// Atoms on a ring of radius r at height z, the first at angle `start`.
void Ring(std::vector<Atom>& out, const std::string& s, int n, double r, double z, double start) {
  for (int k = 0; k < n; ++k) {
    double t = start + 2 * kPi * k / n;
    out.push_back({s, r * std::cos(t), r * std::sin(t), z});
  }
}

std::vector<Atom> Water() { return {{"O", 0, 0, 0.1173}, {"H", 0, 0.7572, -0.4692}, {"H", 0, -0.7572, -0.4692}}; }

std::vector<Atom> Methane() {
  const double a = 0.629;
  return {{"C", 0, 0, 0}, {"H", a, a, a}, {"H", -a, -a, a}, {"H", -a, a, -a}, {"H", a, -a, -a}};
}

std::vector<Atom> Benzene() {
  std::vector<Atom> m;
  Ring(m, "C", 6, 1.39, 0, 0);
  Ring(m, "H", 6, 2.47, 0, 0);
  return m;
}

std::vector<Atom> Ethane(bool staggered) {
  std::vector<Atom> m = {{"C", 0, 0, 0.765}, {"C", 0, 0, -0.765}};
  Ring(m, "H", 3, 1.02, 1.16, 0);
  Ring(m, "H", 3, 1.02, -1.16, staggered ? kPi / 3 : 0);
  return m;
}

std::vector<Atom> Fullerene() {
  const double phi = (1 + std::sqrt(5.0)) / 2, s = 0.7;
  const double base[3][3] = {{0, 1, 3 * phi}, {1, 2 + phi, 2 * phi}, {phi, 2, 2 * phi + 1}};
  std::vector<Atom> m;
  for (const auto& b : base)
    for (int signs = 0; signs < 8; ++signs) {
      double v[3];
      bool skip = false;
      for (int k = 0; k < 3; ++k) {
        v[k] = (signs >> k & 1) ? -b[k] : b[k];
        if (b[k] == 0 && (signs >> k & 1)) skip = true;  // no -0 copies
      }
      if (skip) continue;
      for (int c = 0; c < 3; ++c)  // cyclic permutations
        m.push_back({"C", s * v[c % 3], s * v[(c + 1) % 3], s * v[(c + 2) % 3]});
    }
  return m;
}

}  // namespace

TEST(SYVA, CuratedGroups) {
  const double sf = 1.56;
  struct Case {
    const char* label;
    std::vector<Atom> atoms;
    const char* group;
  };
  std::vector<Atom> nh3 = {{"N", 0, 0, 0.38}};
  Ring(nh3, "H", 3, 0.94, 0, 0);
  std::vector<Case> cases = {
      {"He", {{"He", 1, 2, 3}}, "Kh"},
      {"H2", {{"H", 0, 0, 0}, {"H", 0, 0, 0.74}}, "Dih"},
      {"CO", {{"C", 0, 0, 0}, {"O", 0, 0, 1.128}}, "Civ"},
      {"CO2", {{"C", 0, 0, 0}, {"O", 0, 0, 1.16}, {"O", 0, 0, -1.16}}, "Dih"},
      {"HCN", {{"H", 0, 0, -1.06}, {"C", 0, 0, 0}, {"N", 0, 0, 1.15}}, "Civ"},
      {"water", Water(), "C2v"},
      {"ammonia", nh3, "C3v"},
      {"methane", Methane(), "Td"},
      {"SF6",
       {{"S", 0, 0, 0}, {"F", sf, 0, 0}, {"F", -sf, 0, 0}, {"F", 0, sf, 0}, {"F", 0, -sf, 0},
        {"F", 0, 0, sf}, {"F", 0, 0, -sf}},
       "Oh"},
      {"C60", Fullerene(), "Ih"},
      {"benzene", Benzene(), "D6h"},
      {"ethylene",
       {{"C", 0.667, 0, 0}, {"C", -0.667, 0, 0}, {"H", 1.23, 0.92, 0}, {"H", 1.23, -0.92, 0},
        {"H", -1.23, 0.92, 0}, {"H", -1.23, -0.92, 0}},
       "D2h"},
      {"staggered ethane", Ethane(true), "D3d"},
      {"eclipsed ethane", Ethane(false), "D3h"},
      {"trans-dichloroethylene",
       {{"C", 0.665, 0, 0}, {"C", -0.665, 0, 0}, {"Cl", 1.5, 1.45, 0}, {"Cl", -1.5, -1.45, 0},
        {"H", 1.2, -0.95, 0}, {"H", -1.2, 0.95, 0}},
       "C2h"},
      {"allene",
       {{"C", 0, 0, 0}, {"C", 0, 0, 1.31}, {"C", 0, 0, -1.31}, {"H", 0.93, 0, 1.87},
        {"H", -0.93, 0, 1.87}, {"H", 0, 0.93, -1.87}, {"H", 0, -0.93, -1.87}},
       "D2d"},
      {"CHFClBr",
       {{"C", 0, 0, 0}, {"H", 0.63, 0.63, 0.63}, {"F", -0.78, -0.78, 0.78},
        {"Cl", -1.02, 1.02, -1.02}, {"Br", 1.12, -1.12, -1.12}},
       "C1"},
  };
  ASSERT_EQ(Fullerene().size(), 60u);
  for (const Case& c : cases) EXPECT_EQ(Group(c.atoms), c.group) << c.label;
}

TEST(SYVA, RigidMotionKeepsGroup) {
  // Benzene turned about an oblique axis and moved: still D6h.
  std::vector<Atom> b = Benzene();
  const double t = 0.7, ax = 1 / std::sqrt(3.0);
  for (Atom& a : b) {
    double x = a.x, y = a.y, z = a.z;
    // Rodrigues' formula with k = (1, 1, 1)/sqrt(3).
    double c = std::cos(t), s = std::sin(t), d = ax * (x + y + z) * (1 - c);
    double kx = ax, ky = ax, kz = ax;
    a.x = x * c + s * (ky * z - kz * y) + kx * d + 5.0;
    a.y = y * c + s * (kz * x - kx * z) + ky * d - 2.0;
    a.z = z * c + s * (kx * y - ky * x) + kz * d + 1.0;
  }
  EXPECT_EQ(Group(b), "D6h");
}

TEST(SYVA, DistortionsWithinAndBeyondTolerance) {
  std::vector<Atom> w = Water();
  w[1].y += 0.002;
  EXPECT_EQ(Group(w), "C2v");
  w[1].y += 0.1;
  EXPECT_EQ(Group(w), "Cs");
  w[1].x += 0.1;  // three atoms always lie in a plane
  EXPECT_EQ(Group(w), "Cs");

  std::vector<Atom> m = Methane();
  m[1].x *= 1.001;
  m[1].y *= 1.001;
  m[1].z *= 1.001;
  EXPECT_EQ(Group(m), "Td");
  m[1].x *= 1.1;
  m[1].y *= 1.1;
  m[1].z *= 1.1;
  EXPECT_EQ(Group(m), "C3v");

  std::vector<Atom> b = Benzene();
  b[6].x += 0.2;  // one hydrogen pulled out along its C-H bond
  EXPECT_EQ(Group(b), "C2v");
  b[6].z += 0.2;  // and out of the plane
  EXPECT_EQ(Group(b), "Cs");
}

TEST(SYVA, CountsAndNames) {
  // A ninefold axis matches no row of the table: blank name.
  std::vector<Atom> ring;
  Ring(ring, "C", 9, 1.5, 0.3, 0);
  Ring(ring, "H", 9, 2.1, 0.9, 0.2);
  EXPECT_EQ(Group(ring), "");
  vexalo::syva::Counts c;
  c.ng = 1;
  c.np = 0;
  EXPECT_EQ(vexalo::syva::syva_point_group(c), "C1 ");
  c.ng = 7;
  EXPECT_EQ(vexalo::syva::syva_point_group(c), "   ");
}

namespace {

Eigen::Matrix3d Rotation(Eigen::Vector3d axis, double angle) {
  return Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
}

Eigen::Matrix3d Mirror(Eigen::Vector3d normal) {
  normal.normalize();
  return Eigen::Matrix3d::Identity() - 2.0 * normal * normal.transpose();
}

// Every product of the generators: the operations of the group as 3 x 3 matrices.
std::vector<Eigen::Matrix3d> Closure(const std::vector<Eigen::Matrix3d>& generators) {
  std::vector<Eigen::Matrix3d> group = {Eigen::Matrix3d::Identity()};
  for (size_t i = 0; i < group.size(); ++i)
    for (const Eigen::Matrix3d& g : generators) {
      Eigen::Matrix3d m = g * group[i];
      bool known = false;
      for (const Eigen::Matrix3d& h : group) known |= (m - h).norm() < 1e-9;
      if (!known) group.push_back(m);
    }
  return group;
}

// Generators of the named groups, principal axis along z.
std::map<std::string, std::vector<Eigen::Matrix3d>> NamedGroups() {
  const Eigen::Vector3d x = Eigen::Vector3d::UnitX(), y = Eigen::Vector3d::UnitY(),
                        z = Eigen::Vector3d::UnitZ();
  std::map<std::string, std::vector<Eigen::Matrix3d>> g;
  g["Cs"] = {Mirror(z)};
  g["Ci"] = {-Eigen::Matrix3d::Identity()};
  for (int n = 2; n <= 8; ++n) {
    const std::string k = std::to_string(n);
    const Eigen::Matrix3d cn = Rotation(z, 2 * kPi / n), c2 = Rotation(x, kPi);
    const double d = kPi / 2 + kPi / (2 * n);  // normal of a plane between two C2 axes
    g["C" + k] = {cn};
    g["C" + k + "v"] = {cn, Mirror(y)};
    g["C" + k + "h"] = {cn, Mirror(z)};
    g["D" + k] = {cn, c2};
    g["D" + k + "h"] = {cn, c2, Mirror(z)};
    g["D" + k + "d"] = {cn, c2, Mirror(Eigen::Vector3d(std::cos(d), std::sin(d), 0))};
  }
  for (int n : {4, 6, 8}) g["S" + std::to_string(n)] = {Mirror(z) * Rotation(z, 2 * kPi / n)};
  const Eigen::Matrix3d c3 = Rotation(Eigen::Vector3d(1, 1, 1), 2 * kPi / 3);
  const Eigen::Matrix3d inv = -Eigen::Matrix3d::Identity();
  g["T"] = {Rotation(z, kPi), c3};
  g["Td"] = {Rotation(z, kPi), c3, Mirror(Eigen::Vector3d(1, -1, 0))};
  g["Th"] = {Rotation(z, kPi), c3, inv};
  g["O"] = {Rotation(z, kPi / 2), c3};
  g["Oh"] = {Rotation(z, kPi / 2), c3, inv};
  const double phi = (1 + std::sqrt(5.0)) / 2;
  const Eigen::Matrix3d c5 = Rotation(Eigen::Vector3d(0, 1, phi), 2 * kPi / 5);
  g["I"] = {c5, c3};
  g["Ih"] = {c5, c3, inv};
  return g;
}

// Orbits of general points (C, O and H at 2, 3 and 4 Angstrom from the centre): a set whose
// symmetry is exactly the group. One orbit alone can have more symmetry (the n points of a Cn
// orbit form a regular polygon with its mirror planes), three cannot; the icosahedral groups
// are the exception, since a general orbit of I or Ih has no further symmetry and three of
// them would make a slow search. Each orbit starts from the direction of a fixed list that
// keeps its atoms farthest from all others.
std::vector<Atom> GeneralOrbits(const std::vector<Eigen::Matrix3d>& group, int orbits) {
  std::vector<Atom> atoms;
  const char* symbols[3] = {"C", "O", "H"};
  for (int e = 0; e < orbits; ++e) {
    std::vector<Atom> best;
    double bestGap = -1.0;
    for (int c = 0; c < 40; ++c) {
      // Directions spread over the sphere (golden-angle spiral).
      const double h = 1.0 - (2.0 * c + 1.0) / 40.0, t = 2.399963229728653 * c;
      const Eigen::Vector3d seed =
          (2.0 + e) * Eigen::Vector3d(std::sqrt(1 - h * h) * std::cos(t),
                                      std::sqrt(1 - h * h) * std::sin(t), h);
      std::vector<Atom> trial = atoms;
      for (const Eigen::Matrix3d& g : group) {
        const Eigen::Vector3d r = g * seed;
        trial.push_back({symbols[e], r.x(), r.y(), r.z()});
      }
      double gap = 1e9;
      for (size_t i = atoms.size(); i < trial.size(); ++i)
        for (size_t j = 0; j < i; ++j)
          gap = std::min(gap, std::hypot(trial[i].x - trial[j].x, trial[i].y - trial[j].y,
                                         trial[i].z - trial[j].z));
      if (gap > bestGap) {
        bestGap = gap;
        best = trial;
      }
    }
    atoms = best;
  }
  return atoms;
}

}  // namespace

// Every group of the name table, built from its generators and realised by general orbits,
// is named back, also after a rigid turn of the whole set.
TEST(SYVA, GeneralOrbitsOfEveryNamedGroup) {
  const auto groups = NamedGroups();
  ASSERT_EQ(groups.size(), 54u);  // the table without C1
  const Eigen::Matrix3d turn = Rotation(Eigen::Vector3d(0.3, -0.8, 0.5), 1.1);
  for (const auto& entry : groups) {
    const std::vector<Eigen::Matrix3d> group = Closure(entry.second);
    const int orbits = group.size() >= 60 ? 1 : 3;
    std::vector<Atom> atoms = GeneralOrbits(group, orbits);
    ASSERT_EQ(atoms.size(), orbits * group.size()) << entry.first;
    EXPECT_EQ(Group(atoms), entry.first) << entry.first << " of order " << group.size();
    for (Atom& a : atoms) {
      const Eigen::Vector3d r = turn * Eigen::Vector3d(a.x, a.y, a.z);
      a.x = r.x() + 1.5;
      a.y = r.y() - 0.5;
      a.z = r.z() + 2.0;
    }
    EXPECT_EQ(Group(atoms), entry.first) << entry.first << " turned";
  }
}
