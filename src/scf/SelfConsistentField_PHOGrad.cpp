// Gradient terms of an SCF with PHO boundary atoms: the energy depends on the nuclear positions
// also through the PHO transformation C = P H O (the hybrids follow the boundary atoms and
// their MM neighbours, the orthogonalisation follows the AO overlap). The derivatives of H, O,
// C and the PHO overlap give, per gradient atom (the QM atoms, then the three MM neighbours of
// each boundary atom), the term that replaces the overlap term of the ordinary SCF gradient.
#include "model/ComputationalData.h"
#include "scf/SelfConsistentField.h"
#include "scf/TraceOfProduct.h"

namespace vexalo {

void SelfConsistentField::CalcPHOOrthTransMatrixGrad(const ComputationalData& data) {
  const int natom = data.mol_qm.GetNumAtoms();
  const int nb = NumPHOBoundaryAtoms, e = NumPHOFuncs;
  // The PHO overlap has no coupling between two boundary atoms, nor has its derivative.
  PHOAOOverlapDerivs = data.overlap_matrix_derivatives;
  for (Eigen::MatrixXd& d : PHOAOOverlapDerivs) RemoveBoundariesOverlap(d);

  const Eigen::MatrixXd& S = OverlapMatrix;
  const Eigen::MatrixXd ph = PHOProjectionTransMatrix * PHOHybridTransMatrix;
  const Eigen::MatrixXd sph = S * ph;
  const Eigen::MatrixXd sp = ph.transpose() * sph;
  // d[(P dH)^T S (PH)] + its transpose for one hybrid derivative.
  auto hybrid_term = [&](const Eigen::MatrixXd& dh) {
    const Eigen::MatrixXd x = (PHOProjectionTransMatrix * dh).transpose() * sph;
    return Eigen::MatrixXd(x + x.transpose());
  };
  PHOHybridOverlapDerivs.clear();
  for (int i = 0; i < 3 * natom; ++i) PHOHybridOverlapDerivs.push_back(ph.transpose() * PHOAOOverlapDerivs[i] * ph);
  for (int k = 0; k < nb; ++k)
    for (int alpha = 0; alpha < 3; ++alpha) {
      Eigen::MatrixXd dhb = Eigen::MatrixXd::Zero(e, e);
      for (int j = 0; j < 3; ++j) dhb -= PHOHybridTransMatrixDerivs[9 * k + 3 * j + alpha];
      PHOHybridOverlapDerivs[3 * data.pho_atoms[k] + alpha] += hybrid_term(dhb);
    }
  for (int k = 0; k < nb; ++k)
    for (int j = 0; j < 3; ++j)
      for (int alpha = 0; alpha < 3; ++alpha)
        PHOHybridOverlapDerivs.push_back(hybrid_term(PHOHybridTransMatrixDerivs[9 * k + 3 * j + alpha]));

  PHOOrthTransMatrixDerivs.clear();
  const Eigen::MatrixXd& O = PHOOrthTransMatrix;
  for (const Eigen::MatrixXd& dsp : PHOHybridOverlapDerivs) {
    Eigen::MatrixXd d = Eigen::MatrixXd::Zero(e, e);
    if (!PHOAuxFuncs.empty())
      for (int x : PHONonHybridFuncs) {
        if (x < 0) continue;
        double sum = 0.0;
        for (int a : PHOAuxFuncs) sum += sp(a, x) * dsp(a, x);
        const double oxx = O(x, x);
        d(x, x) = oxx * oxx * oxx * sum;
        for (int a : PHOAuxFuncs) d(a, x) = -d(x, x) * sp(x, a) - oxx * dsp(x, a);
      }
    PHOOrthTransMatrixDerivs.push_back(d);
  }
}

void SelfConsistentField::CalcPHOTotalTransMatrixGrad(const ComputationalData& data) {
  const int natom = data.mol_qm.GetNumAtoms();
  const int nb = NumPHOBoundaryAtoms, e = NumPHOFuncs;
  const Eigen::MatrixXd& P = PHOProjectionTransMatrix;
  const Eigen::MatrixXd& C = PHOTotalTransMatrix;
  const Eigen::MatrixXd ph = P * PHOHybridTransMatrix;
  PHOTotalTransMatrixDerivs.clear();
  for (const Eigen::MatrixXd& d : PHOOrthTransMatrixDerivs) PHOTotalTransMatrixDerivs.push_back(ph * d);
  for (int k = 0; k < nb; ++k)
    for (int alpha = 0; alpha < 3; ++alpha) {
      Eigen::MatrixXd dhb = Eigen::MatrixXd::Zero(e, e);
      for (int j = 0; j < 3; ++j) {
        const Eigen::MatrixXd& dh = PHOHybridTransMatrixDerivs[9 * k + 3 * j + alpha];
        dhb -= dh;
        PHOTotalTransMatrixDerivs[3 * (natom + 3 * k + j) + alpha] += P * dh * PHOOrthTransMatrix;
      }
      PHOTotalTransMatrixDerivs[3 * data.pho_atoms[k] + alpha] += P * dhb * PHOOrthTransMatrix;
    }
  PHOOverlapDerivs.clear();
  const Eigen::MatrixXd cts = C.transpose() * OverlapMatrix;
  for (size_t i = 0; i < PHOTotalTransMatrixDerivs.size(); ++i) {
    const Eigen::MatrixXd x = cts * PHOTotalTransMatrixDerivs[i];
    Eigen::MatrixXd d = x + x.transpose();
    if (i < static_cast<size_t>(3 * natom)) d += C.transpose() * PHOAOOverlapDerivs[i] * C;
    PHOOverlapDerivs.push_back(d);
  }
}

void SelfConsistentField::CalcPHOWmHO() {
  const int n = NumPHOActiveFuncs, e = NumPHOFuncs;
  const double occ = SCFType == U ? 1.0 : 2.0;
  Eigen::MatrixXd w = Eigen::MatrixXd::Zero(n, n);
  auto add = [&](const Eigen::MatrixXd& c, const Eigen::VectorXd& eps, int occupied) {
    for (int l = 0; l < occupied && l < n; ++l) w -= occ * eps(l) * c.col(l) * c.col(l).transpose();
  };
  add(PHOMOCoeffAlpha, PHOMOEnergyAlpha, NumPHOAlpha);
  if (SCFType == U) add(PHOMOCoeffBeta, PHOMOEnergyBeta, NumPHOBeta);
  PHOEnergyWeightedDensity = Eigen::MatrixXd::Zero(e, e);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) PHOEnergyWeightedDensity(PHOActiveFirstOrder[i], PHOActiveFirstOrder[j]) = w(i, j);
}

void SelfConsistentField::ClacPHOModifiedGrad(const ComputationalData&) {
  CalcPHOWmHO();
  const Eigen::MatrixXd& C = PHOTotalTransMatrix;
  // Tr(dC P C^T F) + Tr(C P dC^T F) = 2 Tr(dC (P C^T F)) for symmetric P and F.
  Eigen::MatrixXd pcf = PHODensityAlpha * C.transpose() * FockMatrixAlpha;
  if (SCFType == U) pcf += PHODensityBeta * C.transpose() * FockMatrixBeta;
  const int entries = static_cast<int>(PHOTotalTransMatrixDerivs.size()) / 3;
  PHOModifiedGrad.assign(entries, Vec3D());
  for (int i = 0; i < entries; ++i) {
    double g[3];
    for (int alpha = 0; alpha < 3; ++alpha) {
      const int x = 3 * i + alpha;
      g[alpha] = 2.0 * TraceOfProduct(PHOTotalTransMatrixDerivs[x], pcf) +
                 TraceOfProduct(PHOEnergyWeightedDensity, PHOOverlapDerivs[x]);
    }
    PHOModifiedGrad[i] = Vec3D(g[0], g[1], g[2]);
  }
}

}  // namespace vexalo
