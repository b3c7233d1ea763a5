// Point groups of molecules built exactly symmetric, and their fate under distortions.
#include "geom/SYVAWrapper.h"

#include <gtest/gtest.h>

#include <cmath>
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
