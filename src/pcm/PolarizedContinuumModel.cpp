// Continuum model set-up: atomic radii, the cavity, the surface matrices S and DA, and K and R of
// the chosen model with the factors of K; the charge solutions used by every Fock build.
#include "pcm/PolarizedContinuumModel.h"

#include <cmath>

#include "system/Constants.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

// 1.104 sqrt(4 pi): S_ii = this / sqrt(a_i); 1.104 sqrt(pi) for coincident points' DA.
constexpr double SelfPotentialFactor = 3.9135781027993795;
constexpr double CoincidentDAFactor = 1.9567890513996897;
constexpr double CoincidentBound = 1.0000000000000001e-16;
constexpr double TwoPi = 6.283185307179586;
constexpr double OneOverTwoPi = 0.15915494309189535;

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

void PolarizedContinuumModel::CalcFIXPVASandDA() {
  const int n = NumSurfacePoints;
  const std::vector<Vec3D>& s = Surface.Points;
  const std::vector<Vec3D>& nrm = Surface.Normals;
  const std::vector<double>& a = Surface.Areas;
  const std::vector<double>& R = Surface.PointRadii;
  SMatrix.setZero(n, n);
  DAMatrix.setZero(n, n);
#pragma omp parallel for schedule(static)
  for (int i = 0; i < n; ++i) SMatrix(i, i) = SelfPotentialFactor / std::sqrt(a[i]);
#pragma omp parallel for schedule(dynamic, 1)
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < i; ++j) {
      const double dx = s[i].x - s[j].x, dy = s[i].y - s[j].y, dz = s[i].z - s[j].z;
      const double d2 = dx * dx + dy * dy + dz * dz;
      if (d2 > CoincidentBound) {
        const double d = std::sqrt(d2);
        const double d3 = d2 * d;
        SMatrix(i, j) = SMatrix(j, i) = 1.0 / d;
        DAMatrix(i, j) = a[j] * (dx * nrm[j].x + dy * nrm[j].y + dz * nrm[j].z) / d3;
        DAMatrix(j, i) = -a[i] * (dx * nrm[i].x + dy * nrm[i].y + dz * nrm[i].z) / d3;
      } else {
        SMatrix(i, j) = SMatrix(j, i) = (SMatrix(i, i) + SMatrix(j, j)) * 0.5;
        DAMatrix(i, j) = -CoincidentDAFactor * a[j] * std::sqrt(a[i]) / R[i];
        DAMatrix(j, i) = -CoincidentDAFactor * a[i] * std::sqrt(a[j]) / R[j];
      }
    }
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
