// The reaction field of the continuum in the Fock build, and its part of the nuclear gradient.
// The potential of the solute at every cavity point comes from the nuclei and the current
// density; the apparent charges follow from the model's kept factors; the reaction-field matrix
// is the attraction matrix of those charges. One pass over the block pairs per quantity.
#include <algorithm>
#include <cmath>
#include <vector>

#include "basis/GTOElectronNuclearAttractionIntegral.h"
#include "model/ComputationalData.h"
#include "pcm/PolarizedContinuumModel.h"
#include "scf/ElectronNuclearAttractionMatrix.h"
#include "scf/SelfConsistentField.h"
#include "scf/ThreeCentreDerivatives.h"
#include "system/ComputationalResource.h"

namespace vexalo {

namespace {

// Loops of fewer multiply-adds than this run on the calling thread: for the small cavities of
// single atoms (the atomic-density guess) waking the thread team costs more than the work.
constexpr long SerialWork = 1L << 20;

// The potential of the nuclei (charges -(Z - core electrons)) at every surface point.
Eigen::VectorXd NuclearPotentials(const ComputationalData& data, const std::vector<Vec3D>& points) {
  const int n = static_cast<int>(points.size());
  Eigen::VectorXd V = Eigen::VectorXd::Zero(n);
  const long work = static_cast<long>(n) * static_cast<long>(data.nuclear_charges.size());
#pragma omp parallel for schedule(static) if (work > SerialWork)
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

// The block pairs without their negligible primitive pairs: a primitive pair's integrals at any
// point are bounded by 2 pi K_ab/zeta times its contraction coefficients and a polynomial in
// the distances of the product centre, and pairs of distant or tight primitives fall far below
// what any surface charge can feel. Pairs left without primitives are dropped.
std::vector<GTOPairData> ScreenedPairs(const std::vector<GTOPairData>& pairs) {
  constexpr double Threshold = 1e-15;
  std::vector<GTOPairData> kept;
  kept.reserve(pairs.size());
  for (const GTOPairData& pair : pairs) {
    const double ab = std::sqrt(pair.AB.x * pair.AB.x + pair.AB.y * pair.AB.y + pair.AB.z * pair.AB.z);
    const double growth = std::pow(2.0 + ab, pair.la + pair.lb);
    std::vector<int> keep;
    for (int pp = 0; pp < pair.numPrimPairs; ++pp)
      if (6.283185307179586 * pair.PrimitivePairWeight(pp) * growth >= Threshold) keep.push_back(pp);
    if (keep.empty()) continue;
    if (static_cast<int>(keep.size()) == pair.numPrimPairs) {
      kept.push_back(pair);
      continue;
    }
    GTOPairData p = pair;
    p.KeepPrimitivePairs(keep);
    kept.push_back(std::move(p));
  }
  return kept;
}

// sum over mu nu of P_mu,nu <mu| 1/|r - s_i| |nu> for every surface point s_i.
Eigen::VectorXd ElectronicPotentials(const ComputationalData& data,
                                     const std::vector<GTOPairData>& pairs, const Eigen::MatrixXd& P,
                                     const std::vector<Vec3D>& points) {
  const int n = static_cast<int>(points.size());
  ElectronNuclearAttractionMatrix builder(data.basis.GetMaxL(), data.basis.GetMaxB());
  const int threads = ComputationalResource::GetNumOpenMPThreads();
  std::vector<Eigen::VectorXd> parts(threads, Eigen::VectorXd::Zero(n));
  const bool spherical = data.angular_type == 1;
  const int npairs = static_cast<int>(pairs.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (int p = 0; p < npairs; ++p) {
    const int t = ComputationalResource::GetOpenMPRank();
    const GTOPairData& pair = pairs[p];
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

bool SamePoints(const std::vector<Vec3D>& a, const std::vector<Vec3D>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
  return true;
}

}  // namespace

bool SelfConsistentField::StorePCMIntegrals(const ComputationalData& data) {
  const std::vector<Vec3D>& points = data.pcm.GetTesselationResults().Points;
  const bool spherical = data.angular_type == 1;
  if (PCMPointIntegrals.cols() > 0 && SamePoints(points, PCMIntegralPoints)) return true;
  PCMPointIntegrals.resize(0, 0);
  PCMIntegralPoints.clear();
  PCMIntegralPairs.clear();
  const std::vector<GTOPairData> all = ScreenedPairs(data.pair_data);
  // Map the kept pairs back to the model's list through their block indices.
  std::vector<long> offsets;
  long rows = 0;
  for (size_t p = 0, q = 0; p < data.pair_data.size() && q < all.size(); ++p) {
    const GTOPairData& pair = data.pair_data[p];
    if (pair.blockIdxA != all[q].blockIdxA || pair.blockIdxB != all[q].blockIdxB) continue;
    PCMIntegralPairs.push_back(static_cast<int>(p));
    offsets.push_back(rows);
    rows += static_cast<long>((spherical ? pair.sphIdxPairs : pair.crtIdxPairs).size());
    ++q;
  }
  const long n = static_cast<long>(points.size());
  if (static_cast<long>(PCMIntegralPairs.size()) != static_cast<long>(all.size()) ||
      8.0 * rows * n > PCMIntegralMemoryLimit) {
    PCMIntegralPairs.clear();
    return false;
  }
  PCMPointIntegrals.resize(rows, n);
  ElectronNuclearAttractionMatrix builder(data.basis.GetMaxL(), data.basis.GetMaxB());
  const int npairs = static_cast<int>(all.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (int p = 0; p < npairs; ++p) {
    const int t = ComputationalResource::GetOpenMPRank();
    const GTOPairData& pair = all[p];
    const size_t m = (spherical ? pair.sphIdxPairs : pair.crtIdxPairs).size();
    GTOElectronNuclearAttractionIntegral::PointCharges one(1);
    for (long i = 0; i < n; ++i) {
      one[0] = std::make_tuple(1.0, points[i]);
      builder.Integrals[t]->Calc(pair, one, builder.Buffers[t]);
      const double* values = builder.Buffers[t];
      if (spherical) {
        CartesianSphericalTransformation::TransformKetTwoIndex(pair.la, pair.lb, pair.numFuncPairs,
                                                               builder.Buffers[t],
                                                               builder.SphBuffers[t]);
        values = builder.SphBuffers[t];
      }
      double* column = PCMPointIntegrals.data() + i * rows + offsets[p];
      for (size_t e = 0; e < m; ++e) column[e] = values[e];
    }
  }
  PCMIntegralPoints = points;
  return true;
}

void SelfConsistentField::CalcPCMMatrix(const ComputationalData& data) {
  PCMEnergy = 0.0;
  const PolarizedContinuumModel& pcm = data.pcm;
  if (pcm.GetSolventInfo().name.empty()) return;
  const std::vector<Vec3D>& points = pcm.GetTesselationResults().Points;
  const Eigen::MatrixXd P = DensityMatrixAlpha + DensityMatrixBeta;
  const bool spherical = data.angular_type == 1;
  const bool stored = StorePCMIntegrals(data);
  const long n = static_cast<long>(points.size());
  const long rows = PCMPointIntegrals.rows();
  // The density in the layout of the kept integrals, each element of a pair of two blocks
  // counted for its mirror too.
  Eigen::VectorXd density;
  if (stored) {
    density.resize(rows);
    long at = 0;
    for (int p : PCMIntegralPairs) {
      const GTOPairData& pair = data.pair_data[p];
      const double weight = pair.blockIdxA != pair.blockIdxB ? 2.0 : 1.0;
      for (const auto& e : spherical ? pair.sphIdxPairs : pair.crtIdxPairs)
        density(at++) = weight * P(e.first, e.second);
    }
  }
  std::vector<GTOPairData> pairs;
  Eigen::VectorXd V = NuclearPotentials(data, points);
  if (stored) {
#pragma omp parallel for schedule(static) if (rows * n > SerialWork)
    for (long i = 0; i < n; ++i) V(i) -= PCMPointIntegrals.col(i).dot(density);
  } else {
    pairs = ScreenedPairs(data.pair_data);
    V -= ElectronicPotentials(data, pairs, P, points);
  }
  Eigen::VectorXd q, qs;
  pcm.SolveCharge(V, q);
  // The reaction field takes the charges of the symmetric response, which makes it the exact
  // derivative of the energy with respect to the density also for the non-symmetric IEF-PCM
  // operator; the energy V.q/2 is the same with either set.
  pcm.SolveSymmetricCharge(V, qs);
  PCMMatrix.setZero(NumBasisFunctions, NumBasisFunctions);
  if (stored && n > 0) {
    // Row blocks of the kept integrals times the charges, one block per thread at a time.
    Eigen::VectorXd field(rows);
    const Eigen::VectorXd minus = -qs;
    const long chunk = 4096;
    const long chunks = (rows + chunk - 1) / chunk;
#pragma omp parallel for schedule(dynamic, 1) if (rows * n > SerialWork)
    for (long c = 0; c < chunks; ++c) {
      const long r0 = c * chunk, len = std::min(chunk, rows - r0);
      field.segment(r0, len).noalias() = PCMPointIntegrals.middleRows(r0, len) * minus;
    }
    long at = 0;
    for (int p : PCMIntegralPairs) {
      const GTOPairData& pair = data.pair_data[p];
      for (const auto& e : spherical ? pair.sphIdxPairs : pair.crtIdxPairs) {
        PCMMatrix(e.first, e.second) = field(at);
        PCMMatrix(e.second, e.first) = field(at);
        ++at;
      }
    }
  } else if (n > 0) {
    PointChargeList charges(points.size());
    for (size_t i = 0; i < points.size(); ++i) charges[i] = std::make_tuple(-qs(i), points[i]);
    ElectronNuclearAttractionMatrix builder(data.basis.GetMaxL(), data.basis.GetMaxB());
    builder.CalcPointElectricField(data.basis, pairs, data.angular_type, charges, PCMMatrix);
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
  Eigen::VectorXd V =
      NuclearPotentials(data, points) - ElectronicPotentials(data, data.pair_data, P, points);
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
