// Continuum model set-up: atomic radii, the cavity, the surface matrices S and DA of point or
// Gaussian surface charges, and K and R of the chosen model with the factors of K; the charge
// solutions used by every Fock build.
#include "pcm/PolarizedContinuumModel.h"

#include <cmath>

#include "system/Constants.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

// 1.104 sqrt(pi) for coincident points' DA.
constexpr double CoincidentDAFactor = 1.9567890513996897;
constexpr double CoincidentBound = 1.0000000000000001e-16;
constexpr double TwoPi = 6.283185307179586;
constexpr double OneOverTwoPi = 0.15915494309189535;
constexpr double TwoOverSqrtPi = 1.1283791670955126;
// Gaussian pair kernels: series below zeta d = 0.5, point charges above zeta d = 6, where
// erfc(6) = 2e-17 and exp(-36) = 2e-16 no longer count.
constexpr double GaussianSeriesLimit = 0.5;
constexpr double GaussianFarLimit = 6.0;

}  // namespace

void PolarizedContinuumModel::Initialize(const PCMArgs& args, const Molecule& molecule) {
  Args = args;
  const auto& elements = molecule.GetElementInformation();
  std::vector<double> radii;
  radii.reserve(elements.size());
  for (size_t a = 0; a < elements.size(); ++a) {
    double r = 0.0;
    if (args.TSS.RadiusType == 0)
      r = elements[a].uffRadius;
    else if (args.TSS.RadiusType == 1)
      r = elements[a].bondiRadius;
    else
      RunStatus::ErrorTerminate("Unknown type: %d. (in %s at line %d, %s)", args.TSS.RadiusType,
                                VEXALO_WHERE);
    // The tables hold 0 where an element has no radius of the set; such a sphere has no
    // surface and an infinite self-potential, so the cavity cannot be built.
    if (!(r > 0.0))
      RunStatus::ErrorTerminate(
          "No %s radius is known for atom %d (%s); choose the other radius set in \"pcm\". (in %s "
          "at line %d, %s)",
          args.TSS.RadiusType == 0 ? "UFF" : "Bondi", static_cast<int>(a) + 1,
          elements[a].symbol.c_str(), VEXALO_WHERE);
    radii.push_back(r * Constants::AngstromToBohr);
  }
  Tesselator.Initialize(args.TSS, radii);
}

void PolarizedContinuumModel::Tesselate(const std::vector<Vec3D>& coords) {
  Surface = Tesselation::TSSResults();
  Coordinates = coords;
  Tesselator.Do(coords, Surface);
  NumSurfacePoints = Surface.NumSurfacePoints;
  CalcFIXPVASandDA();
  switch (Args.Model) {
    case 0:
      CalcIEFPCMKandR();
      break;
    case 1:
      CalcCOSMOKandR();
      break;
    case 2:
      CalcCPCMKandR();
      break;
    default:
      RunStatus::ErrorTerminate("Unknown PCM model: %d. (in %s at line %d, %s)", Args.Model,
                                VEXALO_WHERE);
  }
}

PolarizedContinuumModel::PairKernel PolarizedContinuumModel::CalcPairKernel(double zeta, double d) {
  const double x = zeta * d;
  if (zeta <= 0.0 || x > GaussianFarLimit) {
    const double d2 = d * d, d3 = d2 * d;
    return {1.0 / d, 1.0 / d3, -3.0 / (d3 * d2)};
  }
  const double z2 = zeta * zeta, c = TwoOverSqrtPi * zeta;
  if (x < GaussianSeriesLimit) {
    // Sums over t_m = (-x^2)^m/m!: S = c sum t_m/(2m + 1), h = c zeta^2 sum 2 t_m/(2m + 3) and
    // k = -c zeta^4 sum 4 t_m/(2m + 5); the closed forms below lose digits to cancellation here.
    double t = 1.0, sS = 0.0, sh = 0.0, sk = 0.0;
    for (int m = 0; m < 16; ++m) {
      sS += t / (2 * m + 1);
      sh += 2.0 * t / (2 * m + 3);
      sk += 4.0 * t / (2 * m + 5);
      t *= -x * x / (m + 1);
    }
    return {c * sS, c * z2 * sh, -c * z2 * z2 * sk};
  }
  const double e = std::exp(-x * x), erf = std::erf(x), d2 = d * d;
  const double h = (erf - c * d * e) / (d2 * d);
  return {erf / d, h, (2.0 * c * z2 * e - 3.0 * h) / d2};
}

void PolarizedContinuumModel::CalcFIXPVASandDA() {
  const int n = NumSurfacePoints;
  const std::vector<Vec3D>& s = Surface.Points;
  const std::vector<Vec3D>& nrm = Surface.Normals;
  const std::vector<double>& a = Surface.Areas;
  const std::vector<double>& R = Surface.PointRadii;
  const bool gaussian = UsesGaussianCharges();
  Exponents.clear();
  if (gaussian) {
    Exponents.resize(n);
    for (int i = 0; i < n; ++i) Exponents[i] = GaussianExponent / std::sqrt(Surface.SphereAreas[i]);
  }
  SMatrix.setZero(n, n);
  DAMatrix.setZero(n, n);
#pragma omp parallel for schedule(static)
  for (int i = 0; i < n; ++i)
    SMatrix(i, i) = gaussian ? GaussianSelfPotential(Surface.SphereAreas[i], a[i])
                             : SelfPotentialFactor / std::sqrt(a[i]);
#pragma omp parallel for schedule(dynamic, 1)
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < i; ++j) {
      const double dx = s[i].x - s[j].x, dy = s[i].y - s[j].y, dz = s[i].z - s[j].z;
      const double d2 = dx * dx + dy * dy + dz * dz;
      if (gaussian || d2 > CoincidentBound) {
        const PairKernel K = CalcPairKernel(gaussian ? PairExponent(Exponents[i], Exponents[j]) : 0.0,
                                            std::sqrt(d2));
        SMatrix(i, j) = SMatrix(j, i) = K.S;
        DAMatrix(i, j) = a[j] * (dx * nrm[j].x + dy * nrm[j].y + dz * nrm[j].z) * K.h;
        DAMatrix(j, i) = -a[i] * (dx * nrm[i].x + dy * nrm[i].y + dz * nrm[i].z) * K.h;
      } else {
        SMatrix(i, j) = SMatrix(j, i) = (SMatrix(i, i) + SMatrix(j, j)) * 0.5;
        DAMatrix(i, j) = -CoincidentDAFactor * a[j] * std::sqrt(a[i]) / R[i];
        DAMatrix(j, i) = -CoincidentDAFactor * a[i] * std::sqrt(a[j]) / R[j];
      }
    }
  }
  // Point charges take the diagonal of DA from the row sums, which hold the solid angle of the
  // rest of the surface seen from the point: 2 pi on a closed surface. Gaussians take the
  // sphere's own term instead: a point that another sphere partly covers sees between 2 pi and
  // 4 pi, a sum that changes within a fraction of the point spacing as the spheres move.
  if (gaussian) {
    for (int i = 0; i < n; ++i) DAMatrix(i, i) = GaussianSelfDA(Surface.SphereAreas[i], R[i]);
    return;
  }
  Eigen::VectorXd rows = DAMatrix.rowwise().sum();
#pragma omp parallel for schedule(static)
  for (int i = 0; i < n; ++i) DAMatrix(i, i) = -(TwoPi + rows(i));
}

void PolarizedContinuumModel::CalcIEFPCMKandR() {
  const double eps = Args.Solvent.dielectricConstant;
  const double f = (eps - 1.0) / (eps + 1.0);
  // T = f DA/(2 pi), K = S - T S = (I - T) S and R = T - f I.
  RMatrix = (f * OneOverTwoPi) * DAMatrix;
  Eigen::MatrixXd IT = -RMatrix;
  IT.diagonal().array() += 1.0;
  RMatrix.diagonal().array() -= f;
  KMatrix.resize(0, 0);
  // The two factorisations are independent: one thread each.
#pragma omp parallel sections num_threads(2)
  {
#pragma omp section
    ITFactors.compute(IT);
#pragma omp section
    SFactors.compute(SMatrix);
  }
}

void PolarizedContinuumModel::CalcCOSMOKandR() {
  const double eps = Args.Solvent.dielectricConstant;
  KMatrix = SMatrix;
  RMatrix = Eigen::MatrixXd::Identity(NumSurfacePoints, NumSurfacePoints) *
            ((1.0 - eps) / (eps + 0.5));
  SFactors.compute(SMatrix);
}

void PolarizedContinuumModel::CalcCPCMKandR() {
  const double eps = Args.Solvent.dielectricConstant;
  KMatrix = SMatrix;
  RMatrix = Eigen::MatrixXd::Identity(NumSurfacePoints, NumSurfacePoints) * ((1.0 - eps) / eps);
  SFactors.compute(SMatrix);
}

Eigen::VectorXd PolarizedContinuumModel::SolveK(const Eigen::VectorXd& x) const {
  if (Args.Model == 0) return SFactors.solve(ITFactors.solve(x));
  return SFactors.solve(x);
}

Eigen::VectorXd PolarizedContinuumModel::SolveKTransposed(const Eigen::VectorXd& x) const {
  if (Args.Model == 0) return ITFactors.transpose().solve(SFactors.transpose().solve(x));
  return SFactors.transpose().solve(x);
}

void PolarizedContinuumModel::SolveCharge(const Eigen::VectorXd& V, Eigen::VectorXd& q) const {
  q.resize(NumSurfacePoints);
  if (NumSurfacePoints == 0) return;
  q = SolveK(RMatrix * V);
}

void PolarizedContinuumModel::SolveSymmetricCharge(const Eigen::VectorXd& V,
                                                   Eigen::VectorXd& q) const {
  q.resize(NumSurfacePoints);
  if (NumSurfacePoints == 0) return;
  Eigen::VectorXd forward = SolveK(RMatrix * V);
  Eigen::VectorXd y = SolveKTransposed(V);
  q = 0.5 * (forward + RMatrix.transpose() * y);
}

}  // namespace vexalo
