// Occupations (aufbau or Fermi-Dirac) and density matrices from the orbitals; orbital
// normalisation, occupied-space orthonormalisation and the occupation entropy.
#include <algorithm>
#include <cmath>

#include "scf/SelfConsistentField.h"
#include "system/Constants.h"

namespace vexalo {

void SelfConsistentField::CalcDensityMatrices() {
  if (Temperature <= 1e-6) CalcDensityMatrices0K();
  else CalcDensityMatricesNon0K();
}

void SelfConsistentField::CalcDensityMatrices0K() {
  const int n = NumBasisFunctions;
  if (SCFType == U) {
    OccupanciesAlpha = Eigen::VectorXd::Zero(n);
    OccupanciesBeta = Eigen::VectorXd::Zero(n);
    OccupanciesAlpha.head(std::min(NumAlphaElectrons, n)).setConstant(1.0);
    OccupanciesBeta.head(std::min(NumBetaElectrons, n)).setConstant(1.0);
  } else {
    OccupanciesAlpha = Eigen::VectorXd::Zero(n);
    OccupanciesAlpha.head(std::min(NumAlphaElectrons, n)).setConstant(2.0);
  }
  // Without an occupied alpha orbital (a lone beta electron) the lowest orbital stands in for
  // the HOMO, so the level never reads before the first orbital.
  if (n > 0) {
    const int h = NumAlphaElectrons - 1;
    if (h < 0) FermiLevel = MOEnergiesAlpha(0);
    else if (NumAlphaElectrons >= n) FermiLevel = MOEnergiesAlpha(n - 1);
    else FermiLevel = 0.5 * (MOEnergiesAlpha(h) + MOEnergiesAlpha(h + 1));
  }
  CalcDensityMatricesCore();
}

void SelfConsistentField::CalcDensityMatricesNon0K() {
  const int n = NumBasisFunctions;
  const double beta = 1.0 / (Temperature * Constants::KelvinToHartree);
  const double target = NumElectrons;
  auto fill = [&](double mu) {
    FermiLevel = mu;
    if (SCFType == U) {
      for (int i = 0; i < n; ++i) {
        OccupanciesAlpha(i) = 1.0 / (std::exp((MOEnergiesAlpha(i) - mu) * beta) + 1.0);
        OccupanciesBeta(i) = 1.0 / (std::exp((MOEnergiesBeta(i) - mu) * beta) + 1.0);
      }
    } else {
      for (int i = 0; i < n; ++i)
        OccupanciesAlpha(i) = 2.0 / (std::exp((MOEnergiesAlpha(i) - mu) * beta) + 1.0);
    }
  };
  auto occupation_sum = [&](double mu) {
    fill(mu);
    return OccupanciesAlpha.sum() + (SCFType == U ? OccupanciesBeta.sum() : 0.0);
  };
  OccupanciesAlpha = Eigen::VectorXd::Zero(n);
  if (SCFType == U) OccupanciesBeta = Eigen::VectorXd::Zero(n);
  if (n == 0) return;

  // The search starts between the alpha HOMO and LUMO. When that bracket does not exist (no
  // alpha electron, or no empty alpha orbital) or cannot hold the electron count (the
  // frontier orbitals lie inside one degenerate shell, as in open-shell atoms), it is widened
  // to the whole orbital spectrum of both spins: the count is continuous and increasing in the
  // level, so bisection then meets it, and degenerate orbitals share their electrons equally.
  double lower = 0.0, upper = 0.0;
  bool frontier = NumAlphaElectrons >= 1 && NumAlphaElectrons < n;
  if (frontier) {
    lower = MOEnergiesAlpha(NumAlphaElectrons - 1);
    upper = MOEnergiesAlpha(NumAlphaElectrons);
    frontier = occupation_sum(lower) <= target + 1e-8 && occupation_sum(upper) >= target - 1e-8;
  }
  if (!frontier) {
    double lo = MOEnergiesAlpha.minCoeff(), hi = MOEnergiesAlpha.maxCoeff();
    if (SCFType == U) {
      lo = std::min(lo, MOEnergiesBeta.minCoeff());
      hi = std::max(hi, MOEnergiesBeta.maxCoeff());
    }
    lower = lo - 1.0;
    upper = hi + 1.0;
  }
  const Eigen::MatrixXd& S = OverlapMatrix;
  for (int step = 0; step < 100; ++step) {
    double mu = 0.5 * (lower + upper);
    fill(mu);
    CalcDensityMatricesCore();
    double count = DensityMatrixAlpha.cwiseProduct(S).sum();
    if (SCFType == U) count += DensityMatrixBeta.cwiseProduct(S).sum();
    if (std::fabs(count - target) < 1e-8) break;
    if (count < target) lower = mu;
    else upper = mu;
  }
}

namespace {

// Replaces the occupations of every run of orbitals whose energies agree within 1e-6 Hartree
// by their mean; the sum is unchanged.
void AverageOverDegenerateOrbitals(const Eigen::VectorXd& energies, Eigen::VectorXd& occupations) {
  const int n = static_cast<int>(energies.size());
  for (int first = 0; first < n;) {
    int last = first;
    while (last + 1 < n && energies(last + 1) - energies(first) < 1e-6) ++last;
    const int count = last - first + 1;
    if (count > 1) occupations.segment(first, count).setConstant(occupations.segment(first, count).mean());
    first = last + 1;
  }
}

}  // namespace

void SelfConsistentField::CalcDensityMatricesCore() {
  if (AverageDegenerateOccupations) {
    AverageOverDegenerateOrbitals(MOEnergiesAlpha, OccupanciesAlpha);
    if (SCFType == U) AverageOverDegenerateOrbitals(MOEnergiesBeta, OccupanciesBeta);
  }
  DensityMatrixAlpha.noalias() =
      MOCoefficientsAlpha * OccupanciesAlpha.asDiagonal() * MOCoefficientsAlpha.transpose();
  BuildDensityAlpha = DensityMatrixAlpha;
  if (SCFType == U) {
    DensityMatrixBeta.noalias() =
        MOCoefficientsBeta * OccupanciesBeta.asDiagonal() * MOCoefficientsBeta.transpose();
    BuildDensityBeta = DensityMatrixBeta;
  }
}

void SelfConsistentField::NormalizeMOs() {
  auto normalize = [&](Eigen::MatrixXd& c) {
    Eigen::MatrixXd sc = OverlapMatrix * c;
    for (int i = 0; i < c.cols(); ++i) c.col(i) /= std::sqrt(c.col(i).dot(sc.col(i)));
  };
  normalize(MOCoefficientsAlpha);
  if (SCFType == U) normalize(MOCoefficientsBeta);
}

void SelfConsistentField::OrthogonalizeMOs() {
  auto orthonormalize = [&](Eigen::MatrixXd& c, int occupied) {
    if (occupied <= 0) return;
    Eigen::MatrixXd co = c.leftCols(occupied);
    Eigen::MatrixXd m = co.transpose() * OverlapMatrix * co;
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(0.5 * (m + m.transpose()));
    Eigen::VectorXd root = es.eigenvalues().cwiseMax(0.0).cwiseSqrt();
    Eigen::MatrixXd x = es.eigenvectors() * root.asDiagonal() * es.eigenvectors().transpose();
    c.leftCols(occupied) = co * x.inverse();
  };
  orthonormalize(MOCoefficientsAlpha, NumAlphaElectrons);
  if (SCFType == U) orthonormalize(MOCoefficientsBeta, NumBetaElectrons);
  NormalizeMOs();
  const int n = NumBasisFunctions;
  if (NumAlphaElectrons < n) MOCoefficientsAlpha.rightCols(n - NumAlphaElectrons).setZero();
  if (SCFType == U && NumBetaElectrons < n)
    MOCoefficientsBeta.rightCols(n - NumBetaElectrons).setZero();
}

void SelfConsistentField::CalcOccupationEntropy() {
  double s = 0.0;
  auto term = [](double f) { return f * std::log(f) + (1.0 - f) * std::log(1.0 - f); };
  if (SCFType == U) {
    for (int i = 0; i < OccupanciesAlpha.size(); ++i) {
      double v = OccupanciesAlpha(i);
      if (v >= 1e-8 && v <= 0.99999999) s += term(v);
    }
    for (int i = 0; i < OccupanciesBeta.size(); ++i) {
      double v = OccupanciesBeta(i);
      if (v >= 1e-8 && v <= 0.99999999) s += term(v);
    }
  } else {
    for (int i = 0; i < OccupanciesAlpha.size(); ++i) {
      double v = OccupanciesAlpha(i);
      if (v >= 2e-8 && v <= 1.99999998) s += 2.0 * term(v / 2.0);
    }
  }
  OccupationEntropy = -s * Constants::KelvinToHartree;
}

}  // namespace vexalo
