// The model Hessian in primitive coordinates after Schlegel's published model
// (H. B. Schlegel, Theor. Chim. Acta 66, 333 (1984)).
#include <algorithm>
#include <cmath>

#include "geom/CoordinateSystem.h"
#include "system/Constants.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

// Returns the row of the periodic table from the charge, with the noble gases as inclusive upper
// bounds: 10 gives 2 and 11 gives 3. Charges outside 1 to 118 give -1.
int PeriodOf(int z) {
  if (z <= 0) return -1;
  if (z <= 2) return 1;
  if (z <= 10) return 2;
  if (z <= 18) return 3;
  if (z <= 36) return 4;
  if (z <= 54) return 5;
  if (z <= 86) return 6;
  if (z <= 118) return 7;
  return -1;
}

// Bond-stretch constants of the model: H = A / (r - B)^3 with A = 1.734 and B by the product
// of the two rows; the row-1/row-3 value 0.660 and A are those of the published model.
const double kStretchA = 1.734;

// The caller uses this for rows up to 3. The products of rows 1 to 3 are 1, 2, 3, 4, 6 and 9, so 9
// is the one that takes the default, and 4 can only mean two row-2 atoms.
double StretchB(int product) {
  switch (product) {
    case 1:
      return -0.244;
    case 2:
      return 0.352;
    case 3:
      return 0.660;
    case 4:
      return 1.085;
    case 6:
      return 1.522;
    default:
      return 2.068;
  }
}

}  // namespace

Eigen::MatrixXd PIC::GuessHessianSchlegel(const std::vector<Vec3D>& coords,
                                          const Molecule& molecule) const {
  // The stretch term reads q directly, so ToAtomicUnit must have run first. The coords argument is
  // nevertheless in Angstrom and is converted separately below.
  if (unit != "Bohr, rad")
    RunStatus::ErrorTerminate("Unit not supported. (in %s at line %d, %s)", VEXALO_WHERE);
  const auto& info = molecule.GetElementInformation();
  const int n = static_cast<int>(coords.size());
  std::vector<double> radius(n);
  std::vector<int> z(n), period(n);
  std::vector<Vec3D> x(n);
  for (int i = 0; i < n; ++i) {
    radius[i] = info[i].covalentRadiusI * Constants::AngstromToBohr;
    z[i] = info[i].charge;
    period[i] = PeriodOf(z[i]);
    x[i] = Vec3D(coords[i].x * Constants::AngstromToBohr, coords[i].y * Constants::AngstromToBohr,
                 coords[i].z * Constants::AngstromToBohr);
  }
  auto distance = [&](int i, int j) { return ComputationalGeometry::CalcLength(x[i], x[j]); };
  // The ratio has no unit, and its limit of 1.35 is slightly wider than the 1.3 in MakeTopo. Edges
  // added only to join fragments can fail this test and then receive the weak constants.
  auto bonded = [&](int i, int j) { return distance(i, j) / (radius[i] + radius[j]) < 1.35; };

  const Eigen::Index m = static_cast<Eigen::Index>(definition.size());
  Eigen::MatrixXd H = Eigen::MatrixXd::Zero(m, m);
  for (Eigen::Index k = 0; k < m; ++k) {
    const std::vector<int>& at = definition[k].atoms;
    double h = 0.0;
    switch (definition[k].type) {
      case BondStretch: {
        const int a = at[0], b = at[1];
        if (!bonded(a, b)) {
          h = 0.1;
        } else if (period[a] <= 3 && period[b] <= 3) {
          const double r = q(k);
          // Shorter bonds come out stiffer. For two row-2 atoms at r = 2.9 Bohr, B is 1.085 and h
          // = 1.734 / 1.815^3, about 0.29. The result is positive only while r exceeds B.
          h = kStretchA / std::pow(r - StretchB(period[a] * period[b]), 3);
        } else {
          h = 0.35;
        }
        break;
      }
      case BondAngle: {
        const int a = at[0], b = at[1], c = at[2];
        // Both legs of the angle must be bonded. The smallest of the three charges then decides:
        // above 2 means no hydrogen or helium takes part and gives 0.25, otherwise 0.16.
        if (bonded(a, b) && bonded(b, c))
          h = std::min(z[a], std::min(z[b], z[c])) > 2 ? 0.25 : 0.16;
        else
          h = 0.1;
        break;
      }
      case Dihedral: {
        const int b = at[1], c = at[2];
        const double dbc = distance(b, c), R = radius[b] + radius[c];
        // The linear form falls to zero at dbc = R + 0.0023 / 0.07, about 0.033 Bohr beyond the
        // radius sum; from there the constant 0.0023 keeps the diagonal positive. A central bond
        // 0.1 Bohr shorter than R gives 0.0023 + 0.007 = 0.0093.
        h = dbc < R + 0.0023 / 0.07 ? 0.0023 - 0.07 * (dbc - R) : 0.0023;
        break;
      }
      case OutOfPlane: {
        const int c = at[0], a = at[1], b = at[2], d = at[3];
        // This value stands when a leg is not bonded or when a leg is too short for the division
        // below.
        h = 0.023;
        if (bonded(c, a) && bonded(c, b) && bonded(c, d)) {
          const Vec3D u(x[a].x - x[c].x, x[a].y - x[c].y, x[a].z - x[c].z);
          const Vec3D v(x[b].x - x[c].x, x[b].y - x[c].y, x[b].z - x[c].z);
          const Vec3D w(x[d].x - x[c].x, x[d].y - x[c].y, x[d].z - x[c].z);
          const double uu = u.x * u.x + u.y * u.y + u.z * u.z;
          const double vv = v.x * v.x + v.y * v.y + v.z * v.z;
          const double ww = w.x * w.x + w.y * w.y + w.z * w.z;
          const double P = uu * vv * ww;
          if (P > 1e-16) {
            const Vec3D vw(v.y * w.z - v.z * w.y, v.z * w.x - v.x * w.z, v.x * w.y - v.y * w.x);
            // P holds squared lengths, so its root is the product of the three lengths and t is
            // the triple product of unit vectors. A planar centre has t = 0 and h = 0.045; t = 0.1
            // gives 0.045 * 0.9^4, about 0.030.
            const double t = (u.x * vw.x + u.y * vw.y + u.z * vw.z) / std::sqrt(P);
            h = 0.045 * std::pow(1.0 - t, 4);
          }
        }
        break;
      }
      default:
        h = 0.0;
    }
    H(k, k) = h;
  }
  return H;
}

}  // namespace vexalo
