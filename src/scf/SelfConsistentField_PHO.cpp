// Projected hybrid orbitals at QM/MM boundaries: the matrix that maps the AO basis into the PHO
// space (minimal basis of each boundary carbon projected onto its own functions, rotated into
// hybrids, every other function orthogonalised against the auxiliary hybrids), and the
// derivatives of the hybrid rotation with respect to the MM neighbours.
#include <cmath>
#include <tuple>
#include <vector>

#include "model/ComputationalData.h"
#include "scf/SelfConsistentField.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

Vec3D Sub(const Vec3D& a, const Vec3D& b) { return Vec3D(a.x - b.x, a.y - b.y, a.z - b.z); }
Vec3D Add(const Vec3D& a, const Vec3D& b) { return Vec3D(a.x + b.x, a.y + b.y, a.z + b.z); }
Vec3D Scale(double f, const Vec3D& a) { return Vec3D(f * a.x, f * a.y, f * a.z); }
double Dot(const Vec3D& a, const Vec3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Norm(const Vec3D& a) { return std::sqrt(Dot(a, a)); }
Vec3D Cross(const Vec3D& a, const Vec3D& b) {
  Vec3D c;
  SelfConsistentField::CrossProduct(a, b, c);
  return c;
}
// Column x of the orthogonalisation matrix o: x minus its projections on the auxiliary hybrids
// `aux`, normalised, with sp the overlap of the hybrid-space functions.
void OrthogonaliseAgainstAuxiliaryHybrids(const Eigen::MatrixXd& sp, int x,
                                          const std::vector<int>& aux, Eigen::MatrixXd& o) {
  double z = 0.0;
  for (int a : aux) z += sp(a, x) * sp(a, x);
  const double d = 1.0 / std::sqrt(1.0 - z);
  o(x, x) = d;
  for (int a : aux) o(a, x) = -d * sp(x, a) / std::sqrt(sp(a, a));
}
// Derivative of v/|v| for the change dv of v.
Vec3D UnitD1(const Vec3D& v, const Vec3D& dv) {
  const double n = Norm(v);
  return Sub(Scale(1.0 / n, dv), Scale(Dot(v, dv) / (n * n * n), v));
}

// The hybrid matrix of one boundary atom from the unit vectors towards its three neighbours,
// and (when db is given) its derivative for the changes db of those unit vectors, with the sign
// of the normal held at `sign`. Rows (s, px, py, pz) in the global frame, columns the active
// hybrid and the three auxiliary ones.
struct Hybrids {
  Eigen::Matrix4d T, dT;
  double sign = 1.0, c = 0.0;
};

Hybrids HybridsOf(const Vec3D b[3], const Vec3D* db, double sign) {
  Hybrids h;
  const Vec3D e21 = Sub(b[1], b[0]), e31 = Sub(b[2], b[0]);
  Vec3D n = Cross(e21, e31);
  if (sign == 0.0) sign = Dot(n, b[0]) / Norm(n) > 0.0 ? -1.0 : 1.0;
  h.sign = sign;
  n = Scale(sign, n);
  const double nn = Norm(n);
  const Vec3D a0 = Scale(1.0 / nn, n);
  const Vec3D a2u = Cross(n, b[0]);
  const Vec3D a1u = Cross(a2u, n);
  const Vec3D a1 = Scale(1.0 / Norm(a1u), a1u), a2 = Scale(1.0 / Norm(a2u), a2u);
  const double c = -Dot(a0, b[0]);
  h.c = c;
  const double x = c / (1.0 + c);
  Eigen::Matrix4d R = Eigen::Matrix4d::Zero(), Y;
  R(0, 0) = 1.0;
  const Vec3D frame[3] = {a0, a1, a2};
  for (int j = 0; j < 3; ++j) {
    R(1, j + 1) = frame[j].x;
    R(2, j + 1) = frame[j].y;
    R(3, j + 1) = frame[j].z;
  }
  const double s3 = std::sqrt(3.0);
  Y << std::sqrt(x), std::sqrt((1.0 - x) / 3.0), std::sqrt((1.0 - x) / 3.0), std::sqrt((1.0 - x) / 3.0),
      std::sqrt(1.0 - x), -std::sqrt(x / 3.0), -std::sqrt(x / 3.0), -std::sqrt(x / 3.0),
      0.0, std::sqrt(2.0 / 3.0), -1.0 / std::sqrt(6.0), -1.0 / std::sqrt(6.0),
      0.0, 0.0, 1.0 / std::sqrt(2.0), -1.0 / std::sqrt(2.0);
  h.T = R * Y;
  h.dT.setZero();
  if (db == nullptr) return h;
  const Vec3D dn = Scale(sign, Add(Cross(Sub(db[1], db[0]), e31), Cross(e21, Sub(db[2], db[0]))));
  const Vec3D da0 = UnitD1(n, dn);
  const Vec3D da2u = Add(Cross(dn, b[0]), Cross(n, db[0]));
  const Vec3D da1u = Add(Cross(da2u, n), Cross(a2u, dn));
  const Vec3D da1 = UnitD1(a1u, da1u), da2 = UnitD1(a2u, da2u);
  const double dc = -(Dot(da0, b[0]) + Dot(a0, db[0]));
  const double dx = dc / ((1.0 + c) * (1.0 + c));
  Eigen::Matrix4d dR = Eigen::Matrix4d::Zero(), dY = Eigen::Matrix4d::Zero();
  const Vec3D dframe[3] = {da0, da1, da2};
  for (int j = 0; j < 3; ++j) {
    dR(1, j + 1) = dframe[j].x;
    dR(2, j + 1) = dframe[j].y;
    dR(3, j + 1) = dframe[j].z;
  }
  dY(0, 0) = dx / (2.0 * std::sqrt(x));
  dY(1, 0) = -dx / (2.0 * std::sqrt(1.0 - x));
  for (int j = 1; j < 4; ++j) {
    dY(0, j) = -dx / (2.0 * s3 * std::sqrt(1.0 - x));
    dY(1, j) = -dx / (2.0 * s3 * std::sqrt(x));
  }
  h.dT = dR * Y + R * dY;
  return h;
}

// Spherical p functions come in the order x, z, y.
void ToSpherical(Eigen::Matrix4d& t) { t.row(2).swap(t.row(3)); }

Eigen::MatrixXd InverseSquareRoot(const Eigen::MatrixXd& m) {
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(m);
  return es.eigenvectors() * es.eigenvalues().cwiseSqrt().cwiseInverse().asDiagonal() *
         es.eigenvectors().transpose();
}

}  // namespace

void SelfConsistentField::CrossProduct(const Vec3D& a, const Vec3D& b, Vec3D& c) {
  c.x = a.y * b.z - a.z * b.y;
  c.y = a.z * b.x - a.x * b.z;
  c.z = a.x * b.y - a.y * b.x;
}

Eigen::Matrix4d SelfConsistentField::CalcPHOHybridTransMatrix(Vec3D boundary, std::vector<Vec3D> neighbours,
                                                              BasisSetData::AngularType type, int k) {
  Vec3D b[3];
  double r[3];
  for (int i = 0; i < 3; ++i) {
    const Vec3D d = Sub(neighbours[i], boundary);
    r[i] = Norm(d);
    b[i] = r[i] > 0.0 ? Scale(1.0 / r[i], d) : d;
  }
  Hybrids h = HybridsOf(b, nullptr, 0.0);
  // Neighbours whose unit-vector tips coincide or lie on one line leave the hybrid frame
  // undefined.
  if (!std::isfinite(h.T.sum()))
    RunStatus::ErrorTerminate(
        "The MM neighbours of PHO boundary atom %d leave its hybrid orbitals undefined. (in %s at "
        "line %d, %s)",
        k + 1, VEXALO_WHERE);
  if (type == BasisSetData::Spherical) ToSpherical(h.T);
  CalcPHOHybrdiTransMatrixGrad(b, r, h.sign, type, k);
  return h.T;
}

void SelfConsistentField::CalcPHOHybrdiTransMatrixGrad(const Vec3D b[3], const double r[3], double sign,
                                                       BasisSetData::AngularType type, int k) {
  const int e = NumPHOFuncs;
  const int u = BoundaryPHOFuncStarts[k];
  for (int j = 0; j < 3; ++j)
    for (int alpha = 0; alpha < 3; ++alpha) {
      Vec3D db[3];
      const Vec3D unit(alpha == 0, alpha == 1, alpha == 2);
      db[j] = Scale(1.0 / r[j], Sub(unit, Scale(Dot(b[j], unit), b[j])));
      Hybrids h = HybridsOf(b, db, sign);
      if (type == BasisSetData::Spherical) ToSpherical(h.dT);
      Eigen::MatrixXd d = Eigen::MatrixXd::Zero(e, e);
      d.block(u + 1, u + 1, 4, 4) = h.dT;
      PHOHybridTransMatrixDerivs.push_back(d);
    }
}

Eigen::MatrixXd SelfConsistentField::CalcPHOProjectionTransMatrix(const Eigen::MatrixXd& overlapAA,
                                                                  const Eigen::MatrixXd& overlapAB) {
  const Eigen::MatrixXd q = InverseSquareRoot(overlapAA) * overlapAB;
  Eigen::MatrixXd m = q * InverseSquareRoot(q.transpose() * q);
  const Eigen::MatrixXd norms = m.transpose() * overlapAA * m;
  for (int j = 0; j < m.cols(); ++j) m.col(j) /= std::sqrt(norms(j, j));
  return m;
}

void SelfConsistentField::RemoveBoundariesOverlap(Eigen::MatrixXd& overlap) const {
  const int na = NumBoundaryAtomFuncs;
  for (size_t i = 0; i < BoundaryFuncStarts.size(); ++i)
    for (size_t j = i + 1; j < BoundaryFuncStarts.size(); ++j) {
      overlap.block(BoundaryFuncStarts[i], BoundaryFuncStarts[j], na, na).setZero();
      overlap.block(BoundaryFuncStarts[j], BoundaryFuncStarts[i], na, na).setZero();
    }
}

void SelfConsistentField::CalcPHOTotalTransMatrix(const ComputationalData& data) {
  const int nb = NumPHOBoundaryAtoms;
  const int nbf = NumBasisFunctions;
  const BasisSetData::AngularType type =
      data.angular_type == 1 ? BasisSetData::Spherical : BasisSetData::Cartesian;
  auto count = [type](const BasisSetData& b) {
    return type == BasisSetData::Spherical ? b.GetNumContractedSphGTOs() : b.GetNumContractedCRTGTOs();
  };

  // Auxiliary occupations. D is the share of the QM region's CHARMM charge left over after the
  // boundary atoms' own charges and the SCF charge, per boundary atom; the electrons the
  // pseudopotentials and ghost atoms hold do not enter it.
  const int neutral = data.mol_qm.GetNumElectrons();
  const int charge = neutral - data.ghost_electrons - data.ecp_data.GetTotalNumCoreElectrons() - 3 * nb -
                     NumElectrons;
  double q_qm = 0.0, q_b = 0.0;
  for (const auto& q : data.qm_mm_charges) q_qm += std::get<0>(q);
  for (int b : data.pho_atoms) q_b += std::get<0>(data.qm_mm_charges[b]);
  const double D = (q_qm - q_b - charge) / nb;
  PHOAuxOccupations.clear();
  for (int b : data.pho_atoms) {
    const double L = 1.0 - (D + std::get<0>(data.qm_mm_charges[b])) / 3.0;
    for (int i = 0; i < 3; ++i) PHOAuxOccupations.push_back(L);
  }

  // Function ranges; every boundary atom is a carbon in the same basis.
  BoundaryFuncStarts.clear();
  BoundaryPHOFuncStarts.clear();
  NumBoundaryAtomFuncs = count(data.pho_basis[0]);
  NumBoundaryMinimalFuncs = count(data.pho_min_basis[0]);
  const int na = NumBoundaryAtomFuncs, nmin = NumBoundaryMinimalFuncs;
  for (int k = 0; k < nb; ++k) {
    const int b = data.pho_atoms[k];
    const int s = type == BasisSetData::Spherical ? data.basis.GetSelectedAtomSphBasisIdx(b)
                                                   : data.basis.GetSelectedAtomCRTBasisIdx(b);
    BoundaryFuncStarts.push_back(s);
    BoundaryPHOFuncStarts.push_back(s - k * (na - nmin));
  }
  NumNonBoundaryFuncs = nbf - nb * na;
  NumPHOFuncs = nbf - nb * na + nb * nmin;
  NumPHOActiveFuncs = NumPHOFuncs - 3 * nb;
  NumPHOAlpha = NumAlphaElectrons;
  NumPHOBeta = NumBetaElectrons;
  const int e = NumPHOFuncs;

  // Hybrid rotations, with their derivatives for the gradient.
  PHOHybridTransMatrixDerivs.clear();
  PHOHybridTransMatrix = Eigen::MatrixXd::Identity(e, e);
  const auto& qm_bohr = data.mol_qm.GetCRTcoordsBohr();
  const auto& all_bohr = data.mol_all.GetCRTcoordsBohr();
  for (int k = 0; k < nb; ++k) {
    const int b = data.pho_atoms[k];
    std::vector<Vec3D> neighbours;
    for (int j = 0; j < 3; ++j) neighbours.push_back(all_bohr[data.qm_region[b].second[j].first]);
    const int u = BoundaryPHOFuncStarts[k];
    PHOHybridTransMatrix.block(u + 1, u + 1, 4, 4) = CalcPHOHybridTransMatrix(qm_bohr[b], neighbours, type, k);
  }

  // Projection of the minimal basis onto the job basis of a boundary atom.
  const int last = BoundaryFuncStarts.back();
  const Eigen::MatrixXd saa = OverlapMatrix.block(last, last, na, na);
  std::vector<GTOPairData> pairs;
  CalcGTOPairDataTwoBasis(data.pho_basis[nb - 1], data.pho_min_basis[nb - 1], pairs, type);
  std::vector<Eigen::MatrixXd> sab(1, Eigen::MatrixXd::Zero(na, nmin));
  CalcOverlapABTwoBasis(data.pho_basis[nb - 1], data.pho_min_basis[nb - 1], pairs, type, 0, sab);
  const Eigen::MatrixXd M = CalcPHOProjectionTransMatrix(saa, sab[0]);

  RemoveBoundariesOverlap(OverlapMatrix);

  PHOProjectionTransMatrix = Eigen::MatrixXd::Zero(nbf, e);
  int ao = 0, pho = 0;
  for (int k = 0; k < nb; ++k) {
    for (; ao < BoundaryFuncStarts[k]; ++ao, ++pho) PHOProjectionTransMatrix(ao, pho) = 1.0;
    PHOProjectionTransMatrix.block(ao, pho, na, nmin) = M;
    ao += na;
    pho += nmin;
  }
  for (; ao < nbf; ++ao, ++pho) PHOProjectionTransMatrix(ao, pho) = 1.0;

  // Orthogonalisation of every non-hybrid function against the auxiliary hybrids.
  PHONonHybridFuncs.clear();
  PHOActiveFirstOrder.clear();
  PHOAuxFuncs.clear();
  std::vector<char> aux(e, 0);
  for (int i = 0; i < e; ++i) PHONonHybridFuncs.push_back(i);
  for (int u : BoundaryPHOFuncStarts) {
    for (int i = 1; i <= 4; ++i) PHONonHybridFuncs[u + i] = -1;
    for (int i = 2; i <= 4; ++i) {
      aux[u + i] = 1;
      PHOAuxFuncs.push_back(u + i);
    }
  }
  for (int i = 0; i < e; ++i)
    if (!aux[i]) PHOActiveFirstOrder.push_back(i);
  for (int a : PHOAuxFuncs) PHOActiveFirstOrder.push_back(a);
  const Eigen::MatrixXd ph = PHOProjectionTransMatrix * PHOHybridTransMatrix;
  const Eigen::MatrixXd sp = ph.transpose() * OverlapMatrix * ph;
  PHOOrthTransMatrix = Eigen::MatrixXd::Identity(e, e);
  for (int x : PHONonHybridFuncs)
    if (x >= 0) OrthogonaliseAgainstAuxiliaryHybrids(sp, x, PHOAuxFuncs, PHOOrthTransMatrix);
  PHOTotalTransMatrix = ph * PHOOrthTransMatrix;
}

void SelfConsistentField::CalcPHOOrthTransMatrix(const Eigen::MatrixXd& projection,
                                                 const Eigen::MatrixXd& hybrid,
                                                 const Eigen::MatrixXd& overlap,
                                                 Eigen::MatrixXd& out, int nbf, int num_aux,
                                                 int n) {
  const Eigen::MatrixXd ph = projection.topLeftCorner(nbf, n) * hybrid.topLeftCorner(n, n);
  const Eigen::MatrixXd sp = ph.transpose() * overlap.topLeftCorner(nbf, nbf) * ph;
  std::vector<int> aux;
  for (int a = n - num_aux; a < n; ++a) aux.push_back(a);
  out = Eigen::MatrixXd::Identity(n, n);
  for (int x = 0; x < n - num_aux - 1; ++x) OrthogonaliseAgainstAuxiliaryHybrids(sp, x, aux, out);
}

}  // namespace vexalo
