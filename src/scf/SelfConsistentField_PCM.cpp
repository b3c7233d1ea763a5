// The reaction field of the continuum in the Fock build, and its part of the nuclear gradient.
// The potential of the solute at every cavity point comes from the nuclei and the current
// density; the apparent charges follow from the model's kept factors; the reaction-field matrix
// is the attraction matrix of those charges. One pass over the block pairs per quantity.
#include <cmath>
#include <vector>

#include "basis/GTOElectronNuclearAttractionIntegral.h"
#include "job/ComputationalData.h"
#include "pcm/PolarizedContinuumModel.h"
#include "scf/ElectronNuclearAttractionMatrix.h"
#include "scf/SelfConsistentField.h"
#include "scf/ThreeCentreDerivatives.h"
#include "system/ComputationalResource.h"

namespace vexalo {

namespace {

// The potential of the nuclei (charges -(Z - core electrons)) at every surface point.
Eigen::VectorXd NuclearPotentials(const ComputationalData& data, const std::vector<Vec3D>& points) {
  const int n = static_cast<int>(points.size());
  Eigen::VectorXd V = Eigen::VectorXd::Zero(n);
#pragma omp parallel for schedule(static)
  for (int i = 0; i < n; ++i) {
    double v = 0.0;
    for (const auto& c : data.nuclear_charges) {
      const Vec3D& r = std::get<1>(c);
      const double dx = r.x - points[i].x, dy = r.y - points[i].y, dz = r.z - points[i].z;
      v -= std::get<0>(c) / std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    V(i) = v;
  }
  return V;
}

// sum over mu nu of P_mu,nu <mu| 1/|r - s_i| |nu> for every surface point s_i.
Eigen::VectorXd ElectronicPotentials(const ComputationalData& data, const Eigen::MatrixXd& P,
                                     const std::vector<Vec3D>& points) {
  const int n = static_cast<int>(points.size());
  ElectronNuclearAttractionMatrix builder(data.basis.GetMaxL(), data.basis.GetMaxB());
  const int threads = ComputationalResource::GetNumOpenMPThreads();
  std::vector<Eigen::VectorXd> parts(threads, Eigen::VectorXd::Zero(n));
  const bool spherical = data.angular_type == 1;
  const int npairs = static_cast<int>(data.pair_data.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (int p = 0; p < npairs; ++p) {
    const int t = ComputationalResource::GetOpenMPRank();
    const GTOPairData& pair = data.pair_data[p];
    const auto& table = spherical ? pair.sphIdxPairs : pair.crtIdxPairs;
    const size_t m = table.size();
    // A pair of two blocks lists each element once and stands for its mirror too.
    const double weight = pair.blockIdxA != pair.blockIdxB ? 2.0 : 1.0;
    std::vector<double> pblock(m);
    for (size_t e = 0; e < m; ++e) pblock[e] = weight * P(table[e].first, table[e].second);
    GTOElectronNuclearAttractionIntegral::PointCharges one(1);
    Eigen::VectorXd& part = parts[t];
    for (int i = 0; i < n; ++i) {
      one[0] = std::make_tuple(1.0, points[i]);
      builder.Integrals[t]->Calc(pair, one, builder.Buffers[t]);
      const double* values = builder.Buffers[t];
      if (spherical) {
        CartesianSphericalTransformation::TransformKetTwoIndex(pair.la, pair.lb, pair.numFuncPairs,
                                                               builder.Buffers[t],
                                                               builder.SphBuffers[t]);
        values = builder.SphBuffers[t];
      }
      double sum = 0.0;
      for (size_t e = 0; e < m; ++e) sum += pblock[e] * values[e];
      part(i) += sum;
    }
  }
  Eigen::VectorXd V = Eigen::VectorXd::Zero(n);
  for (const auto& part : parts) V += part;
  return V;
}

}  // namespace

void SelfConsistentField::CalcPCMMatrix(const ComputationalData& data) {
  PCMEnergy = 0.0;
  const PolarizedContinuumModel& pcm = data.pcm;
  if (pcm.GetSolventInfo().name.empty()) return;
  const std::vector<Vec3D>& points = pcm.GetTesselationResults().Points;
  const Eigen::MatrixXd P = DensityMatrixAlpha + DensityMatrixBeta;
  Eigen::VectorXd V = NuclearPotentials(data, points) - ElectronicPotentials(data, P, points);
  Eigen::VectorXd q, qs;
  pcm.SolveCharge(V, q);
  // The reaction field takes the charges of the symmetric response, which makes it the exact
  // derivative of the energy with respect to the density also for the non-symmetric IEF-PCM
  // operator; the energy V.q/2 is the same with either set.
  pcm.SolveSymmetricCharge(V, qs);
  PointChargeList charges(points.size());
  for (size_t i = 0; i < points.size(); ++i) charges[i] = std::make_tuple(-qs(i), points[i]);
  PCMMatrix.setZero(NumBasisFunctions, NumBasisFunctions);
  if (!points.empty()) {
    ElectronNuclearAttractionMatrix builder(data.basis.GetMaxL(), data.basis.GetMaxB());
    builder.CalcPointElectricField(data.basis, data.pair_data, data.angular_type, charges,
                                   PCMMatrix);
  }
  PCMEnergy = 0.5 * q.dot(V);
}

void SelfConsistentField::CalcPCMGrad(const ComputationalData& data, std::vector<Vec3D>& gradient) {
  const PolarizedContinuumModel& pcm = data.pcm;
  if (pcm.GetSolventInfo().name.empty()) return;
  const std::vector<Vec3D>& points = pcm.GetTesselationResults().Points;
  const int n = static_cast<int>(points.size());
  if (n == 0) return;
  const int natom = static_cast<int>(gradient.size());
  const Eigen::MatrixXd P = DensityMatrixAlpha + DensityMatrixBeta;
  Eigen::VectorXd V = NuclearPotentials(data, points) - ElectronicPotentials(data, P, points);
  Eigen::VectorXd qs;
  pcm.SolveSymmetricCharge(V, qs);

  // dE = qs.dV at fixed cavity response + (V.dQ V)/2 through the cavity. First qs.dV: the
  // nuclei's potential, then the electrons' through the basis-function centres and the points.
  std::vector<Vec3D> dPoints(n);
  for (int i = 0; i < n; ++i) {
    for (int a = 0; a < static_cast<int>(data.nuclear_charges.size()); ++a) {
      const double Z = -std::get<0>(data.nuclear_charges[a]);
      const Vec3D& r = std::get<1>(data.nuclear_charges[a]);
      const double dx = r.x - points[i].x, dy = r.y - points[i].y, dz = r.z - points[i].z;
      const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
      const double c = qs(i) * Z / (d * d * d);
      gradient[a].x -= c * dx;
      gradient[a].y -= c * dy;
      gradient[a].z -= c * dz;
      dPoints[i].x += c * dx;
      dPoints[i].y += c * dy;
      dPoints[i].z += c * dz;
    }
  }

  ElectronNuclearAttractionMatrix builder(data.basis.GetMaxL(), data.basis.GetMaxB());
  const int threads = ComputationalResource::GetNumOpenMPThreads();
  std::vector<std::vector<Vec3D>> partAtoms(threads, std::vector<Vec3D>(natom));
  std::vector<std::vector<Vec3D>> partPoints(threads, std::vector<Vec3D>(n));
  const bool spherical = data.angular_type == 1;
  const int npairs = static_cast<int>(data.pair_data.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (int p = 0; p < npairs; ++p) {
    const int t = ComputationalResource::GetOpenMPRank();
    const GTOPairData& pair = data.pair_data[p];
    const int a = pair.centerIdxA, b = pair.centerIdxB;
    const auto& table = spherical ? pair.sphIdxPairs : pair.crtIdxPairs;
    const size_t m = table.size();
    const double weight = pair.blockIdxA != pair.blockIdxB ? 2.0 : 1.0;
    std::vector<double> pblock(m);
    for (size_t e = 0; e < m; ++e) pblock[e] = weight * P(table[e].first, table[e].second);
    GTOElectronNuclearAttractionIntegral::PointCharges one(1);
    for (int i = 0; i < n; ++i) {
      one[0] = std::make_tuple(1.0, points[i]);
      builder.Integrals[t]->CalcFirstDeriv(pair, one, builder.Buffers[t], builder.D1Buffers[t]);
      const double* values = builder.Buffers[t];
      const double* d1 = builder.D1Buffers[t];
      ThreeCentreBlockToSpherical(pair, spherical, values, d1, builder.SphBuffers[t],
                                  builder.SphD1Buffers[t]);
      double gA[3] = {0.0, 0.0, 0.0}, gB[3] = {0.0, 0.0, 0.0};
      for (int k = 0; k < 3; ++k)
        for (size_t e = 0; e < m; ++e) {
          gA[k] += pblock[e] * d1[k * m + e];
          gB[k] += pblock[e] * d1[(3 + k) * m + e];
        }
      // V_i holds minus the electrons' integrals; the point's own derivative follows from
      // translational invariance.
      const double c = -qs(i);
      partAtoms[t][a].x += c * gA[0];
      partAtoms[t][a].y += c * gA[1];
      partAtoms[t][a].z += c * gA[2];
      partAtoms[t][b].x += c * gB[0];
      partAtoms[t][b].y += c * gB[1];
      partAtoms[t][b].z += c * gB[2];
      partPoints[t][i].x -= c * (gA[0] + gB[0]);
      partPoints[t][i].y -= c * (gA[1] + gB[1]);
      partPoints[t][i].z -= c * (gA[2] + gB[2]);
    }
  }
  for (int t = 0; t < threads; ++t) {
    for (int a = 0; a < natom; ++a) {
      gradient[a].x += partAtoms[t][a].x;
      gradient[a].y += partAtoms[t][a].y;
      gradient[a].z += partAtoms[t][a].z;
    }
    for (int i = 0; i < n; ++i) {
      dPoints[i].x += partPoints[t][i].x;
      dPoints[i].y += partPoints[t][i].y;
      dPoints[i].z += partPoints[t][i].z;
    }
  }
  pcm.AddCavityGradient(V, dPoints, gradient);
}

}  // namespace vexalo
