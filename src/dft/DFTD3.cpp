// DFT-D3 calculator: set-up, functional parameters, coordination numbers, C6 interpolation,
// energy with its analytic gradient, and the numerical gradient.
#include "dft/DFTD3.h"

#include <cmath>
#include <vector>

#include "system/RunStatus.h"

namespace vexalo {

namespace {

// Steepness of the counting function of the coordination number.
constexpr double K1 = 16.0;
// Exponent of the Gaussian weights of the C6 interpolation.
constexpr double K3 = -4.0;
// Scale of the cutoff radii in the three-body damping, and its exponent.
constexpr double ThreeBodyRadiusScale = 4.0 / 3.0;
constexpr double ThreeBodyAlpha = 16.0;

// The squared distance lets callers test against squared cutoffs and take a root only for pairs
// that pass.
inline double Dist2(const double* xyz, int i, int j) {
  double dx = xyz[3 * i] - xyz[3 * j];
  double dy = xyz[3 * i + 1] - xyz[3 * j + 1];
  double dz = xyz[3 * i + 2] - xyz[3 * j + 2];
  return dx * dx + dy * dy + dz * dz;
}

// Adds dE/dr times the unit vector of the pair (i, j) to the gradients of both atoms.
inline void AddPairGradient(const double* xyz, int i, int j, double r, double dedr,
                            double* grad) {
  for (int k = 0; k < 3; ++k) {
    // Equal and opposite contributions keep the total gradient at zero when the whole molecule is
    // shifted. The distance r must not be zero.
    double g = dedr * (xyz[3 * i + k] - xyz[3 * j + k]) / r;
    grad[3 * i + k] += g;
    grad[3 * j + k] -= g;
  }
}

// Damped 1/r^p of zero damping and its derivative: damp / r^p with
// damp = 1 / (1 + 6 (rs R0 / r)^a).
inline double ZeroDamped(double r, double rs_r0, double a, int p, double& deriv) {
  double q = std::pow(rs_r0 / r, a);
  double damp = 1.0 / (1.0 + 6.0 * q);
  double rp = std::pow(r, p);
  // The product rule gives both terms: the slope of the damping, 6 a q damp, and -p from the
  // power. At r = rs_r0, q is 1 and damp is 1/7.
  deriv = damp * (6.0 * a * q * damp - p) / (rp * r);
  return damp / rp;
}

// Becke-Johnson 1 / (r^p + R^p) and its derivative.
inline double BJDamped(double r, double rp_cut, int p, double& deriv) {
  // rp_cut is already raised to the power p by the caller. It keeps the value finite as r goes to
  // zero, where the result tends to 1 / rp_cut.
  double rp = std::pow(r, p);
  double f = 1.0 / (rp + rp_cut);
  deriv = -p * (rp / r) * f * f;
  return f;
}

}  // namespace

void dftd3_init(dftd3_calc& calc, const dftd3_input& input) {
  // The whole record is reset, so functional parameters set earlier are lost; dftd3_set_functional
  // has to be called after this.
  calc = dftd3_calc();
  calc.threebody = input.threebody;
  calc.numgrad = input.numgrad;
  // Cutoffs are stored squared to match Dist2.
  calc.rthr = input.cutoff * input.cutoff;
  calc.cn_thr = input.cutoff_cn * input.cutoff_cn;
}

void dftd3_set_functional(dftd3_calc& calc, const std::string& name, int version, bool tz) {
  if (version != 3 && version != 4) {
    RunStatus::ErrorTerminate(
        "DFT-D3 damping version %d is not available; it should be 3 (zero) or 4 (BJ). (in %s at "
        "line %d, %s)",
        version, VEXALO_WHERE);
  }
  if (tz && version != 3) {
    RunStatus::ErrorTerminate(
        "The triple-zeta DFT-D3 parameters exist for zero damping only. (in %s at line %d, %s)",
        VEXALO_WHERE);
  }
  for (const DFTD3::Functional& f : DFTD3::GetTables().functionals) {
    // The name must match exactly, including case, together with version and basis flag. The
    // record is written only on a match.
    if (f.version == version && f.tz == tz && f.name == name) {
      calc.version = version;
      calc.s6 = f.s6;
      calc.rs6 = f.rs6;
      calc.s18 = f.s18;
      calc.rs18 = f.rs18;
      calc.alp = f.alp;
      return;
    }
  }
  RunStatus::ErrorTerminate(
      "No DFT-D3 parameters of \"%s\" for damping version %d%s. (in %s at line %d, %s)",
      name.c_str(), version, tz ? " with the triple-zeta set" : "", VEXALO_WHERE);
}

void DFTD3::CheckAtomicNumbers(int n, const int* z) {
  for (int i = 0; i < n; ++i) {
    // The tables are indexed with z - 1, so the range is checked before they are read. Zero
    // passes, because atoms with number 0 are skipped in the loops over pairs and triples.
    if (z[i] < 0 || z[i] > MaxElement) {
      RunStatus::ErrorTerminate(
          "DFT-D3 has no parameters for atomic number %d (atom %d); it covers 1 to %d. (in %s at "
          "line %d, %s)",
          z[i], i + 1, MaxElement, VEXALO_WHERE);
    }
  }
}

void DFTD3::CoordinationNumbers(const dftd3_calc& calc, int n, const double* xyz, const int* z,
                                double* cn) {
  const Tables& t = GetTables();
  for (int i = 0; i < n; ++i) cn[i] = 0.0;
  for (int i = 0; i < n; ++i) {
    if (z[i] == 0) continue;
    for (int j = 0; j < i; ++j) {
      if (z[j] == 0) continue;
      double r2 = Dist2(xyz, i, j);
      if (r2 > calc.cn_thr) continue;
      double r = std::sqrt(r2);
      double rco = t.rcov[z[i] - 1] + t.rcov[z[j] - 1];
      // The count falls smoothly from 1 to 0 around the sum of the covalent radii: r = 0.8 rco
      // gives 1 / (1 + exp(-4)) = 0.982, r = rco gives 0.5 and r = 2 rco about 0.0003.
      double count = 1.0 / (1.0 + std::exp(-K1 * (rco / r - 1.0)));
      cn[i] += count;
      cn[j] += count;
    }
  }
}

double DFTD3::C6(int zi, int zj, double cni, double cnj, double& dcni, double& dcnj) {
  const Tables& t = GetTables();
  // Each ordered element pair owns a block of 25 references, 5 for the first atom times 5 for the
  // second. The order of zi and zj therefore decides which coordination number a reference
  // compares with cni.
  const Reference* refs = &t.references[((zi - 1) * MaxElement + (zj - 1)) * 25];
  double rsum = 0.0, csum = 0.0;
  double drsum_i = 0.0, drsum_j = 0.0, dcsum_i = 0.0, dcsum_j = 0.0;
  double closest = 1e99, c6_closest = 0.0;
  for (int a = 0; a < t.num_references[zi]; ++a) {
    for (int b = 0; b < t.num_references[zj]; ++b) {
      const Reference& ref = refs[5 * a + b];
      // Slots without a positive coefficient are skipped and add nothing to the average.
      if (ref.c6 <= 0.0) continue;
      double di = cni - ref.cn_i;
      double dj = cnj - ref.cn_j;
      double d2 = di * di + dj * dj;
      if (d2 < closest) {
        closest = d2;
        c6_closest = ref.c6;
      }
      // The result is an average of the reference coefficients, weighted by closeness in
      // coordination numbers. The nearest reference is tracked alongside for the case where these
      // weights vanish.
      double w = std::exp(K3 * d2);
      rsum += w;
      csum += w * ref.c6;
      double wi = 2.0 * K3 * di * w;
      double wj = 2.0 * K3 * dj * w;
      drsum_i += wi;
      drsum_j += wj;
      dcsum_i += wi * ref.c6;
      dcsum_j += wj * ref.c6;
    }
  }
  // A single weight exp(-4 d2) drops below 1e-99 once d2 exceeds about 57; dividing by such a sum
  // would be meaningless.
  if (rsum > 1e-99) {
    double c6 = csum / rsum;
    // Quotient rule for csum / rsum, with c6 already standing for the quotient.
    dcni = (dcsum_i - c6 * drsum_i) / rsum;
    dcnj = (dcsum_j - c6 * drsum_j) / rsum;
    return c6;
  }
  // Every weight underflowed: the reference nearest in coordination numbers, held constant.
  dcni = 0.0;
  // A constant coefficient has no slope, so both derivatives are zero and the gradient agrees with
  // the energy.
  dcnj = 0.0;
  return c6_closest;
}

double DFTD3::EnergyGradient(const dftd3_calc& calc, int n, const double* xyz, const int* z,
                             double* grad) {
  const Tables& t = GetTables();
  CheckAtomicNumbers(n, z);
  // dedcn collects dE/dCN per atom from the pair and triple loops. It is turned into forces only
  // at the end, because each coordination number depends on many neighbours.
  std::vector<double> cn(n), dedcn(n, 0.0);
  CoordinationNumbers(calc, n, xyz, z, cn.data());
  if (grad)
    for (int k = 0; k < 3 * n; ++k) grad[k] = 0.0;

  // Pair C6 coefficients and their derivatives, kept for the three-body term.
  std::vector<double> c6(calc.threebody ? n * n : 0), dc6i, dc6j;
  if (calc.threebody) {
    dc6i.assign(n * n, 0.0);
    dc6j.assign(n * n, 0.0);
  }

  const bool bj = calc.version == 4;
  double e6 = 0.0, e8 = 0.0;
  for (int i = 0; i < n; ++i) {
    if (z[i] == 0) continue;
    for (int j = 0; j < i; ++j) {
      if (z[j] == 0) continue;
      double r2 = Dist2(xyz, i, j);
      // Skipped pairs leave zeros in the c6 matrix. The triple loop applies the same cutoff to all
      // three sides, so it does not use those entries.
      if (r2 > calc.rthr) continue;
      double r = std::sqrt(r2);
      double dci = 0.0, dcj = 0.0;
      double c = C6(z[i], z[j], cn[i], cn[j], dci, dcj);
      if (calc.threebody) {
        c6[i * n + j] = c6[j * n + i] = c;
        // Only the half with i > j is filled for the derivatives; the triple loop keeps i > j > k
        // and so reads that half alone.
        dc6i[i * n + j] = dci;  // d C6(i,j) / d CN(i)
        dc6j[i * n + j] = dcj;  // d C6(i,j) / d CN(j)
      }
      // The product links the two orders: C8 = 3 C6 q, which is where the factor 3 q in the terms
      // below comes from.
      double q = t.r2r4[z[i] - 1] * t.r2r4[z[j] - 1];
      double f6, f8, df6, df8;
      if (bj) {
        // Here rs6 scales the radius sqrt(C8 / C6) = sqrt(3 q) and rs18 is a length added to it.
        // In the zero-damping branch the same two fields are both factors of r0.
        double rcut = calc.rs6 * std::sqrt(3.0 * q) + calc.rs18;
        f6 = BJDamped(r, std::pow(rcut, 6), 6, df6);
        f8 = BJDamped(r, std::pow(rcut, 8), 8, df8);
      } else {
        double r0 = t.r0ab[z[i] - 1][z[j] - 1];
        f6 = ZeroDamped(r, calc.rs6 * r0, calc.alp, 6, df6);
        // The eighth-order term is damped more steeply, by two in the exponent: an alp of 14
        // becomes 16.
        f8 = ZeroDamped(r, calc.rs18 * r0, calc.alp + 2.0, 8, df8);
      }
      e6 += c * f6;
      e8 += 3.0 * c * q * f8;
      // E_pair = -C6 g(r)
      double g = calc.s6 * f6 + calc.s18 * 3.0 * q * f8;
      if (grad) {
        double dg = calc.s6 * df6 + calc.s18 * 3.0 * q * df8;
        AddPairGradient(xyz, i, j, r, -c * dg, grad);
        // The minus sign comes from E_pair = -C6 g; g is the part that stays fixed when only the
        // coefficient changes.
        dedcn[i] -= g * dci;
        dedcn[j] -= g * dcj;
      }
    }
  }
  double energy = -calc.s6 * e6 - calc.s18 * e8;

  if (calc.threebody) {
    // Axilrod-Teller-Muto term over triples whose three sides lie within the pair cutoff:
    // E = s6 sqrt(C6ij C6ik C6jk) damp (3 cos a cos b cos c + 1) / (rij rjk rik)^3.
    double e3 = 0.0;
    for (int i = 0; i < n; ++i) {
      if (z[i] == 0) continue;
      for (int j = 0; j < i; ++j) {
        if (z[j] == 0) continue;
        double rij2 = Dist2(xyz, i, j);
        if (rij2 > calc.rthr) continue;
        // The order i > j > k visits each triple once, so no factor for double counting is needed.
        for (int k = 0; k < j; ++k) {
          if (z[k] == 0) continue;
          double rik2 = Dist2(xyz, i, k);
          double rjk2 = Dist2(xyz, j, k);
          if (rik2 > calc.rthr || rjk2 > calc.rthr) continue;
          double a = std::sqrt(rij2), b = std::sqrt(rjk2), cc = std::sqrt(rik2);
          double cij = c6[i * n + j], cik = c6[i * n + k], cjk = c6[j * n + k];
          double c9 = std::sqrt(cij * cik * cjk);
          double r0 = t.r0ab[z[i] - 1][z[j] - 1] * t.r0ab[z[j] - 1][z[k] - 1] *
                      t.r0ab[z[i] - 1][z[k] - 1];
          double p = a * b * cc;
          // The cube root makes u a ratio of geometric means over the three sides. When the mean
          // distance equals the mean radius, u = 4/3, u16 is about 99.8 and damp about 0.0017.
          double u = ThreeBodyRadiusScale * std::cbrt(r0 / p);
          double u16 = std::pow(u, ThreeBodyAlpha);
          double damp = 1.0 / (1.0 + 6.0 * u16);
          double f1 = rij2 + rjk2 - rik2;  // 2 a b cos(angle at j)
          double f2 = rij2 - rjk2 + rik2;  // 2 a c cos(angle at i)
          double f3 = -rij2 + rjk2 + rik2; // 2 b c cos(angle at k)
          double s2 = rij2 * rjk2 * rik2;
          // Each f is twice a product of two sides and a cosine, so the product of all three holds
          // a factor 8 and 0.375 = 3 / 8. An equilateral triangle gives 0.375 + 1 = 1.375; three
          // evenly spaced atoms in a line give -2.
          double ang = 0.375 * f1 * f2 * f3 / s2 + 1.0;
          double p3 = p * p * p;
          double term = damp * ang / p3;
          e3 += c9 * term;
          if (grad) {
            // d/dx for x in (a, b, c): damp' = damp^2 6 alpha u^16 / (3 x), (1/p^3)' = -3/(x p^3),
            // ang' = 0.375 (dN/dx / s2 - 2 N / (x s2)).
            double nprod = f1 * f2 * f3;
            auto dterm = [&](double x, double dn) {
              double ddamp = damp * damp * 6.0 * ThreeBodyAlpha * u16 / (3.0 * x);
              double dang = 0.375 * (dn / s2 - 2.0 * nprod / (x * s2));
              return (ddamp * ang + damp * dang) / p3 - 3.0 * term / x;
            };
            // The square of a side enters two of the f factors with a plus and one with a minus.
            // For a the minus is in f3, so the product f1 f2 is subtracted; b and cc follow the
            // same pattern with f2 and f1.
            double dna = 2.0 * a * (f2 * f3 + f1 * f3 - f1 * f2);
            double dnb = 2.0 * b * (f2 * f3 - f1 * f3 + f1 * f2);
            double dnc = 2.0 * cc * (f1 * f2 + f1 * f3 - f2 * f3);
            double s = calc.s6 * c9;
            AddPairGradient(xyz, i, j, a, s * dterm(a, dna), grad);
            AddPairGradient(xyz, j, k, b, s * dterm(b, dnb), grad);
            AddPairGradient(xyz, i, k, cc, s * dterm(cc, dnc), grad);
            // dE/dC6(x,y) = E_triple / (2 C6(x,y)), then through the coordination numbers.
            double et = calc.s6 * c9 * term;
            // The square root in c9 has a slope containing 1 / C6, so a zero coefficient must be
            // skipped to avoid dividing by zero.
            if (cij > 0.0) {
              dedcn[i] += et / (2.0 * cij) * dc6i[i * n + j];
              dedcn[j] += et / (2.0 * cij) * dc6j[i * n + j];
            }
            if (cik > 0.0) {
              dedcn[i] += et / (2.0 * cik) * dc6i[i * n + k];
              dedcn[k] += et / (2.0 * cik) * dc6j[i * n + k];
            }
            if (cjk > 0.0) {
              dedcn[j] += et / (2.0 * cjk) * dc6i[j * n + k];
              dedcn[k] += et / (2.0 * cjk) * dc6j[j * n + k];
            }
          }
        }
      }
    }
    energy += calc.s6 * e3;
  }

  if (grad) {
    // Chain through the coordination numbers: both atoms of a pair count each other.
    for (int i = 0; i < n; ++i) {
      if (z[i] == 0) continue;
      for (int j = 0; j < i; ++j) {
        if (z[j] == 0) continue;
        double r2 = Dist2(xyz, i, j);
        // This has to be the cutoff used in CoordinationNumbers; otherwise the gradient would
        // include pairs the energy never counted, or miss some.
        if (r2 > calc.cn_thr) continue;
        double r = std::sqrt(r2);
        double rco = t.rcov[z[i] - 1] + t.rcov[z[j] - 1];
        double e = std::exp(-K1 * (rco / r - 1.0));
        // Derivative of 1 / (1 + e) with respect to r. The exponent stays below K1 at long range,
        // so e cannot overflow.
        double dcount = -K1 * rco * e / ((1.0 + e) * (1.0 + e) * r2);
        // One pair count enters the coordination numbers of both atoms, so their energy slopes are
        // added before the shared derivative is applied.
        AddPairGradient(xyz, i, j, r, (dedcn[i] + dedcn[j]) * dcount, grad);
      }
    }
  }
  return energy;
}

void dftd3_dispersion(const dftd3_calc& calc, int natoms, const double* coords,
                      const int* atnum, double& energy) {
  // Without a valid version the damping parameters have not been chosen, so the run stops before
  // any energy is formed.
  if (calc.version != 3 && calc.version != 4) {
    RunStatus::ErrorTerminate("No DFT-D3 functional parameters have been set. (in %s at line %d, %s)",
                              VEXALO_WHERE);
  }
  energy = DFTD3::EnergyGradient(calc, natoms, coords, atnum, nullptr);
}

void dftd3_dispersion(const dftd3_calc& calc, int natoms, const double* coords,
                      const int* atnum, double& energy, double* grad) {
  if (!calc.numgrad) {
    if (calc.version != 3 && calc.version != 4) {
      RunStatus::ErrorTerminate(
          "No DFT-D3 functional parameters have been set. (in %s at line %d, %s)", VEXALO_WHERE);
    }
    energy = DFTD3::EnergyGradient(calc, natoms, coords, atnum, grad);
    return;
  }
  // The energy comes from the undisplaced geometry, and this call also performs the version check
  // for the numerical path.
  dftd3_dispersion(calc, natoms, coords, atnum, energy);
  std::vector<double> x(coords, coords + 3 * natoms);
  const double h = DFTD3::NumericalStep;
  // Central differences cost two energies per coordinate, 60 for ten atoms on top of the one
  // above. Coordination numbers are recomputed in each, so their effect is included.
  for (int k = 0; k < 3 * natoms; ++k) {
    double plus = 0.0, minus = 0.0;
    x[k] = coords[k] + h;
    plus = DFTD3::EnergyGradient(calc, natoms, x.data(), atnum, nullptr);
    x[k] = coords[k] - h;
    minus = DFTD3::EnergyGradient(calc, natoms, x.data(), atnum, nullptr);
    // Restored from the input instead of adding h back, so that rounding does not build up and
    // only one coordinate is displaced at a time.
    x[k] = coords[k];
    grad[k] = (plus - minus) / (2.0 * h);
  }
}

}  // namespace vexalo
