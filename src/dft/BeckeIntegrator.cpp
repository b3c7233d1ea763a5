// Molecular grid: SG-1 and SG-3 atomic grids, radial rules, fuzzy-cell weights, threshold.
#include "dft/BeckeIntegrator.h"

#include <omp.h>

#include <cmath>
#include <string>

#include "dft/SphereLebedev.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

// SG-1 (P. M. W. Gill, B. G. Johnson, J. A. Pople, Chem. Phys. Lett. 209, 506 (1993)): the
// radius R (bohr), region boundaries in units of R, and the Lebedev order of each region from
// the nucleus outwards; 50 Euler-Maclaurin shells for every element.
struct SG1Record {
  double R;
  // With n boundaries there are n + 1 regions, so orders has one entry more than boundaries;
  // entries past those counts are not read.
  int num_boundaries;
  double boundaries[4];
  int orders[5];
};

// No boundaries means a single region: all 50 shells carry 194 points, 9700 per atom, without
// pruning.
const SG1Record SG1Default = {0.5, 0, {0, 0, 0, 0}, {194, 0, 0, 0, 0}};
const double SG1Row1[4] = {0.25, 0.5, 1.0, 4.5};
const double SG1Row2[4] = {0.1667, 0.5, 0.9, 3.5};
const double SG1Row3[4] = {0.1, 0.4, 0.8, 2.5};
// Indexed directly by Z. Entry 0 only fills the slot, since SG1 returns the default record before
// reading it.
const double SG1Radius[19] = {0.0,    1.0000, 0.5882, 3.0769, 2.0513, 1.5385, 1.2308,
                              1.0256, 0.8791, 0.7692, 0.6838, 4.0909, 3.1579, 2.5714,
                              2.1687, 1.8750, 1.6514, 1.4754, 1.3333};

SG1Record SG1(int Z) {
  if (Z < 1 || Z > 18) return SG1Default;
  SG1Record rec;
  rec.R = SG1Radius[Z];
  rec.num_boundaries = 4;
  // The boundaries depend only on the period: H and He, then Li to Ne, then Na to Ar.
  const double* b = Z <= 2 ? SG1Row1 : (Z <= 10 ? SG1Row2 : SG1Row3);
  for (int i = 0; i < 4; ++i) rec.boundaries[i] = b[i];
  const int orders[5] = {6, 38, 86, 194, 86};
  for (int i = 0; i < 5; ++i) rec.orders[i] = orders[i];
  return rec;
}

// SG-3: the parameter alpha of the radial mapping and regions of (shells, Lebedev order) from
// the nucleus outwards, 99 shells in all.
struct SG3Record {
  double alpha;
  std::vector<std::pair<int, int>> regions;
};

// The shell counts of each record must add up to 99, because GenerateSG3RootsWeights walks through
// fixed arrays of that length with no check; hydrogen has 45 + 16 + 21 + 10 + 7. Elements without
// a case, among them He, Ne, Ar and everything above Cl, use 590 points on all shells, 58410 per
// atom.
SG3Record SG3(int Z) {
  switch (Z) {
    case 1: return {2.7, {{45, 6}, {16, 110}, {21, 590}, {10, 194}, {7, 50}}};
    case 3: return {3.0, {{46, 6}, {16, 110}, {22, 590}, {9, 146}, {6, 50}}};
    case 4: return {2.4, {{42, 6}, {6, 86}, {14, 110}, {22, 590}, {3, 194}, {6, 146}, {6, 50}}};
    case 5: return {2.4, {{42, 6}, {6, 86}, {14, 110}, {22, 590}, {9, 194}, {6, 50}}};
    case 6:
      return {2.4, {{46, 6}, {16, 146}, {22, 590}, {1, 302}, {2, 194}, {6, 146}, {6, 86}}};
    case 7: return {2.4, {{40, 6}, {18, 110}, {24, 590}, {11, 146}, {6, 50}}};
    case 8:
      return {2.6,
              {{40, 6}, {14, 110}, {2, 194}, {2, 302}, {24, 590}, {1, 302}, {1, 194}, {8, 146},
               {7, 50}}};
    case 9:
      return {2.1, {{35, 6}, {17, 110}, {4, 194}, {25, 590}, {2, 194}, {8, 110}, {8, 50}}};
    case 11: return {3.2, {{46, 6}, {16, 110}, {22, 590}, {9, 146}, {6, 50}}};
    case 12: return {2.6, {{48, 6}, {15, 110}, {20, 590}, {7, 146}, {9, 50}}};
    case 13: return {2.6, {{42, 6}, {6, 86}, {14, 110}, {22, 590}, {3, 194}, {6, 146}, {6, 50}}};
    case 14: return {2.8, {{42, 6}, {6, 86}, {14, 110}, {22, 590}, {9, 194}, {6, 50}}};
    case 15:
    case 16:
      return {2.4,
              {{35, 6}, {1, 86}, {18, 110}, {4, 194}, {25, 590}, {2, 194}, {8, 146}, {6, 50}}};
    case 17:
      return {2.6, {{35, 6}, {17, 110}, {4, 194}, {25, 590}, {2, 194}, {8, 110}, {8, 50}}};
    default: return {2.5, {{99, 590}}};
  }
}

struct Sphere {
  std::vector<double> x, y, z, w;
};

// The order is the number of points on the sphere, so it also sets the array sizes. It has to be
// an existing Lebedev order, or the run stops in GenerateAngularRootsWeights.
Sphere MakeSphere(const BeckeIntegrator& grid, int order) {
  Sphere s;
  s.x.resize(order);
  s.y.resize(order);
  s.z.resize(order);
  s.w.resize(order);
  grid.GenerateAngularRootsWeights(order, s.x.data(), s.y.data(), s.z.data(), s.w.data());
  return s;
}

void AppendShell(double r, double wr, const Sphere& s, std::vector<Vec3D>& points,
                 std::vector<double>& weights) {
  // Points are added behind those already present; the callers clear both vectors once before
  // their first shell. The weight of a point is the product of its radial and angular weights.
  for (size_t k = 0; k < s.w.size(); ++k) {
    points.emplace_back(r * s.x[k], r * s.y[k], r * s.z[k]);
    weights.push_back(wr * s.w[k]);
  }
}

}  // namespace

void BeckeIntegrator::GenerateEulerMaclaurinRadialRootsWeights(double R, int n, double* r,
                                                               double* w) const {
  // With r = R k^2 / (n + 1 - k)^2, the weight is r^2 dr/dk. Since k runs from 1 to n, the
  // denominator never reaches zero, and the radii ascend from R / n^2 to R n^2: for R = 1 and n =
  // 50, from 0.0004 to 2500.
  for (int k = 1; k <= n; ++k) {
    double kk = k, m = n + 1 - k;
    r[k - 1] = R * kk * kk / (m * m);
    w[k - 1] = 2.0 * (n + 1) * R * R * R * std::pow(kk, 5) / std::pow(m, 7);
  }
}

void BeckeIntegrator::GenerateMultiExpRadialRootsWeights(double alpha, int n, double* r,
                                                         double* w) const {
  const double h = 0.05;
  // Integer division centres the range: n = 99 gives -49 steps, so t runs from -2.45 to 2.45 and
  // the middle shell, t = 0, lies at r = exp(-1), about 0.368. An even n would put the range off
  // centre.
  double t = h * ((1 - n) / 2);
  for (int k = 0; k < n; ++k, t += h) {
    double e = std::exp(-t);
    double rk = std::exp(alpha * t - e);
    r[k] = rk;
    // This is h r^2 dr/dt, where dr/dt = r (alpha + exp(-t)) follows from r = exp(alpha t -
    // exp(-t)).
    w[k] = h * rk * rk * rk * (alpha + e);
  }
}

void BeckeIntegrator::GenerateAngularRootsWeights(int n, double* x, double* y, double* z,
                                                  double* w) const {
  bool known = false;
  // The order is checked before Rule is called, so that an unsupported number ends in a message
  // listing the accepted ones.
  for (int order : SphereLebedev::Orders) known = known || order == n;
  if (!known) {
    std::string list;
    for (int i = 0; i < SphereLebedev::NumRules; ++i) {
      if (i > 0) list += ", ";
      if (i == SphereLebedev::NumRules - 1) list += "and ";
      list += std::to_string(SphereLebedev::Orders[i]);
    }
    RunStatus::ErrorTerminate(
        "The number of Lebedev points (%d) is invalid. The accepted values are: %s. (in %s at "
        "line %d, %s)",
        n, list.c_str(), VEXALO_WHERE);
  }
  SphereLebedev::Rule(n, x, y, z, w);
  // The factor is 4 pi, the area of the unit sphere; it turns an average over the sphere into a
  // surface integral.
  for (int i = 0; i < n; ++i) w[i] *= 12.566370614359172;
}

void BeckeIntegrator::GenerateSG1RootsWeights(int Z, std::vector<Vec3D>& points,
                                              std::vector<double>& weights) const {
  const SG1Record rec = SG1(Z);
  const int n = 50;
  double r[n], wr[n];
  GenerateEulerMaclaurinRadialRootsWeights(rec.R, n, r, wr);
  std::vector<Sphere> spheres;
  // One sphere per region is built up front and reused by all shells in it. The inclusive bound
  // accounts for the region beyond the last boundary.
  for (int i = 0; i <= rec.num_boundaries; ++i) spheres.push_back(MakeSphere(*this, rec.orders[i]));
  points.clear();
  weights.clear();
  for (int k = 0; k < n; ++k) {
    // A shell past the last boundary finds no match in the loop and keeps this outermost region.
    int region = rec.num_boundaries;
    for (int i = 0; i < rec.num_boundaries; ++i) {
      // A shell exactly on a boundary belongs to the outer region. For hydrogen, shell 17 has 17^2
      // / 34^2 = 0.25, which is not below the boundary 0.25, so it gets 38 points instead of 6.
      if (rec.boundaries[i] > r[k] / rec.R) {
        region = i;
        break;
      }
    }
    AppendShell(r[k], wr[k], spheres[region], points, weights);
  }
}

void BeckeIntegrator::GenerateSG3RootsWeights(int Z, std::vector<Vec3D>& points,
                                              std::vector<double>& weights) const {
  const SG3Record rec = SG3(Z);
  const int n = 99;
  double r[n], wr[n];
  GenerateMultiExpRadialRootsWeights(rec.alpha, n, r, wr);
  points.clear();
  weights.clear();
  // The shell index runs on across the regions, so each region takes up the radii where the
  // previous one stopped.
  int shell = 0;
  for (const auto& region : rec.regions) {
    Sphere s = MakeSphere(*this, region.second);
    for (int k = 0; k < region.first; ++k, ++shell) AppendShell(r[shell], wr[shell], s, points, weights);
  }
}

double BeckeIntegrator::StepF(double mu) const {
  if (mu < -0.64) return 1.0;
  if (mu > 0.64) return 0.0;
  double t = mu * 1.5625;
  double t2 = t * t;
  // 1.5625 is 1 / 0.64, so t runs from -1 to 1. The odd polynomial g reaches 16 * 0.0625 = 1 at t
  // = 1, which joins the constant branches without a jump and makes s(mu) + s(-mu) = 1. For mu =
  // 0.32, t = 0.5, g is about 0.859 and s about 0.071.
  double g = (35.0 - t2 * (35.0 - t2 * (21.0 - 5.0 * t2))) * t * 0.0625;
  return 0.5 * (1.0 - g);
}

void BeckeIntegrator::Initialize(int type, const std::vector<Vec3D>& coords,
                                 const std::vector<int>& atomic_numbers) {
  const int natoms = static_cast<int>(coords.size());
  // Distances of the pairs of nuclei, lower triangle: pair (i > j) at i (i - 1) / 2 + j.
  std::vector<double> rij(natoms > 1 ? natoms * (natoms - 1) / 2 : 0);
  for (int i = 1; i < natoms; ++i) {
    for (int j = 0; j < i; ++j) {
      double dx = coords[i].x - coords[j].x, dy = coords[i].y - coords[j].y,
             dz = coords[i].z - coords[j].z;
      double d = std::sqrt(dx * dx + dy * dy + dz * dz);
      // The distance is a divisor in the cell function below, so coincident nuclei have to stop
      // the run here. The test is for exact equality only.
      if (d == 0.0) {
        RunStatus::ErrorTerminate(
            "Atoms %d and %d are at the same position; no integration grid can be built for "
            "them. (in %s at line %d, %s)",
            j + 1, i + 1, VEXALO_WHERE);
      }
      // Pair (3, 1) is stored at 3 * 2 / 2 + 1 = 4.
      rij[i * (i - 1) / 2 + j] = d;
    }
  }
  if (type != 1 && type != 3) {
    RunStatus::ErrorTerminate(
        "Becke quadrature only supports SG1 and SG3 but not SG%d. (in %s at line %d, %s)", type,
        VEXALO_WHERE);
  }
  num_points = 0;
  std::vector<Vec3D> all_points;
  std::vector<double> all_weights;
  std::vector<Vec3D> atom_points;
  std::vector<double> atom_weights;
  for (int a = 0; a < natoms; ++a) {
    if (type == 1)
      GenerateSG1RootsWeights(atomic_numbers[a], atom_points, atom_weights);
    else
      GenerateSG3RootsWeights(atomic_numbers[a], atom_points, atom_weights);
    // The new points are appended before the threads start, so the vectors do not reallocate while
    // the loop holds references into them.
    const int begin = num_points;
    const int count = static_cast<int>(atom_points.size());
    all_points.insert(all_points.end(), atom_points.begin(), atom_points.end());
    all_weights.insert(all_weights.end(), atom_weights.begin(), atom_weights.end());
#pragma omp parallel
    {
      // Declared inside the parallel region to give each thread its own scratch arrays. The shared
      // vectors need no lock, because each iteration writes only to its own index k.
      std::vector<double> r(natoms), p(natoms);
#pragma omp for schedule(static)
      for (int k = begin; k < begin + count; ++k) {
        Vec3D& pt = all_points[k];
        // The atomic grid is centred at the origin and must be moved to its nucleus before
        // distances to the other nuclei are taken.
        pt.x += coords[a].x;
        pt.y += coords[a].y;
        pt.z += coords[a].z;
        for (int i = 0; i < natoms; ++i) {
          double dx = coords[i].x - pt.x, dy = coords[i].y - pt.y, dz = coords[i].z - pt.z;
          r[i] = std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        double zsum = 0.0;
        for (int i = 0; i < natoms; ++i) {
          double prod = 1.0;
          for (int j = 0; j < natoms; ++j) {
            if (j == i) continue;
            double d = i > j ? rij[i * (i - 1) / 2 + j] : rij[j * (j - 1) / 2 + i];
            // By the triangle inequality the argument lies between -1 and 1, up to rounding. It is
            // negative when the point is nearer to i than to j, which pushes the factor towards 1.
            prod *= StepF((r[i] - r[j]) / d);
          }
          p[i] = prod;
          zsum += prod;
        }
        // Normalising makes the cell shares of a point add up to one: halfway between two atoms
        // both products are 0.5 and the weight is halved. A lone atom has an empty product of 1
        // and keeps its weights. All factors of the nearest nucleus are at least about 0.5, which
        // keeps the divisor above zero.
        all_weights[k] *= p[a] / zsum;
      }
    }
    num_points += count;
  }
  roots.clear();
  weights.clear();
  roots.reserve(num_points);
  weights.reserve(num_points);
  for (int k = 0; k < num_points; ++k) {
    // Filtering after the parallel loop keeps the points in atom order and the two vectors
    // aligned. num_points still counts the dropped points, so the length of the grid has to be
    // taken from roots.
    if (all_weights[k] > WeightThreshold) {
      roots.push_back(all_points[k]);
      weights.push_back(all_weights[k]);
    }
  }
}

}  // namespace vexalo
