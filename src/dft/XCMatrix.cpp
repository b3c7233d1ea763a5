// Exchange-correlation quadrature: batches of grid points with their significant basis blocks,
// densities, kinetic-energy densities, the exchange-correlation energy and matrices.
#include "dft/XCMatrix.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <numeric>

#include "basis/CartesianSphericalTransformation.h"
#include "basis/GTOValue.h"
#include "system/ComputationalResource.h"
#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

namespace {

// Distance from c to the nearest point of the box [lo, hi].
double BoxDistance(const Vec3D& c, const Vec3D& lo, const Vec3D& hi) {
  // Gives zero inside the interval and the overshoot outside it. For c = (5, 2, 0) and a box from
  // 1 to 3 along each axis the gaps are 2, 0 and 1, so the distance is sqrt(5), about 2.24.
  auto gap = [](double v, double a, double b) { return v < a ? a - v : (v > b ? v - b : 0.0); };
  double dx = gap(c.x, lo.x, hi.x), dy = gap(c.y, lo.y, hi.y), dz = gap(c.z, lo.z, hi.z);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The radius beyond which every function of the block, and its gradient, is below the
// threshold: the bound sum_k |c_k| f (r^L + L r^(L-1) + 2 a_k r^(L+1)) exp(-a_k r^2), with the
// largest coefficient over the block's functions and the largest component factor f, is
// followed outwards on a fine radial mesh.
double BlockExtent(const ContractedGaussianBasisBlock& block, double threshold) {
  const int L = block.GetL(), K = block.GetK(), B = block.GetB();
  const std::vector<double>& a = block.GetExponents();
  const std::vector<double>& c = block.GetCoefficients();
  double fmax = 0.0;
  for (double f : block.GetmLFactors()) fmax = std::max(fmax, std::fabs(f));
  std::vector<double> cmax(K, 0.0);
  // Coefficients are stored function by function, K in a row. Taking the largest magnitude per
  // primitive gives one bound that holds for the whole block.
  for (int b = 0; b < B; ++b)
    for (int k = 0; k < K; ++k) cmax[k] = std::max(cmax[k], std::fabs(c[b * K + k]));
  double amin = a[0];
  for (double x : a) amin = std::min(amin, x);
  // The term r^(L+1) exp(-a r^2) peaks at sqrt((L+1) / (2a)), and lower powers or larger exponents
  // peak further in. With L = 1 and a smallest exponent of 0.1 this is sqrt(2 / 0.2), about 3.16.
  // The search may not stop before this radius: for L = 2 and higher the bound is small near the
  // centre and would end the loop too early.
  const double peak = std::sqrt((L + 1.0) / (2.0 * amin));
  // A fine mesh near the centre, a coarser one out to the reach of very diffuse functions.
  double extent = 0.0;
  // The mesh starts off the centre because the gradient term divides by r. The comma expression
  // picks the step from the old r before advancing.
  for (double r = 0.02, step = 0.02; r < 2000.0; step = r < 20.0 ? 0.02 : 0.5, r += step) {
    double bound = 0.0;
    for (int k = 0; k < K; ++k) {
      double rl = std::pow(r, L);
      double poly = rl + (L > 0 ? L * rl / r : 0.0) + 2.0 * a[k] * rl * r;
      bound += cmax[k] * fmax * poly * std::exp(-a[k] * r * r);
    }
    // Storing the next mesh point rather than r itself covers the interval in which the bound
    // falls below the threshold. A block whose bound never reaches the threshold keeps extent 0,
    // and the strict comparison in Initialize then leaves it out of every batch.
    if (bound >= threshold) extent = r + step;
    // Beyond the maximum of its most diffuse term the bound only decreases.
    else if (r > peak) break;
  }
  return extent;
}

}  // namespace

// Allocates scratch buffers for each thread, sized for the largest block: maxB functions times
// (L+1)(L+2)/2 Cartesian components. With maxL = 2 and maxB = 3 that is n = 18 values, 54 first
// and 108 second derivatives. Blocks given to Initialize must stay within maxL and maxB, since
// EvaluateBatch does not check sizes.
XCMatrix::XCMatrix(int maxL, int maxB) : MaxL(maxL), MaxB(maxB) {
  NumThreads = ComputationalResource::GetNumOpenMPThreads();
  const size_t n = static_cast<size_t>(maxB) * (maxL + 1) * (maxL + 2) / 2;
  for (int t = 0; t < NumThreads; ++t) {
    // The nothrow form returns null on failure, so the loop below can stop the run with a message
    // instead of an exception.
    double* buffers[6] = {new (std::nothrow) double[n],     new (std::nothrow) double[3 * n],
                          new (std::nothrow) double[6 * n], new (std::nothrow) double[n],
                          new (std::nothrow) double[3 * n], new (std::nothrow) double[6 * n]};
    CRTValueBuffers.push_back(buffers[0]);
    CRTFirstDerivBuffers.push_back(buffers[1]);
    CRTSecondDerivBuffers.push_back(buffers[2]);
    SphValueBuffers.push_back(buffers[3]);
    SphFirstDerivBuffers.push_back(buffers[4]);
    SphSecondDerivBuffers.push_back(buffers[5]);
    for (double* p : buffers) {
      if (!p) {
        unsigned long long bytes = n * sizeof(double);
        RunStatus::ErrorTerminate(
            "Fail to allocate memory of %llu bytes = %s for \"XCMatrix\". (in %s at line %d, %s)",
            bytes, ByteToHuman(bytes).c_str(), VEXALO_WHERE);
      }
    }
  }
  // Evaluators are indexed by thread number like the buffers, so concurrent EvaluateBatch calls do
  // not share one.
  for (int t = 0; t < NumThreads; ++t) GTOValues.push_back(new GTOValue(maxL));
}

// The object owns the buffers and evaluators as raw pointers. The loop counts the entries actually
// stored, and the arrays need delete[] while the evaluators need plain delete.
XCMatrix::~XCMatrix() {
  for (int t = 0; t < static_cast<int>(CRTValueBuffers.size()); ++t) {
    delete[] CRTValueBuffers[t];
    delete[] CRTFirstDerivBuffers[t];
    delete[] CRTSecondDerivBuffers[t];
    delete[] SphValueBuffers[t];
    delete[] SphFirstDerivBuffers[t];
    delete[] SphSecondDerivBuffers[t];
  }
  for (GTOValue* g : GTOValues) delete g;
}

// Takes over basis and grid, sorts the points into compact batches and lists for each batch the
// blocks that reach it. It has to run before densities or matrices are asked for. A repeated call
// replaces the earlier state, since the members are reassigned or cleared.
void XCMatrix::Initialize(const BasisSetData& basis, BasisSetData::AngularType angular,
                          int natoms, const std::vector<Vec3D>& points,
                          const std::vector<double>& weights) {
  NumAtoms = natoms;
  NumPoints = static_cast<int>(points.size());
  Angular = angular;
  NumBasisFunctions = angular == BasisSetData::Spherical ? basis.GetNumContractedSphGTOs()
                                                         : basis.GetNumContractedCRTGTOs();
  Blocks = basis.GetContractedGaussianBlocks();
  const int nblocks = static_cast<int>(Blocks.size());
  BlockIndexTables.assign(nblocks, {});
  BlockExtents.assign(nblocks, 0.0);
  BasisFunctionAtoms.assign(NumBasisFunctions, 0);
  for (int i = 0; i < nblocks; ++i) {
    BlockIndexTables[i] = basis.GetOneBlockIndexTable(i, angular);
    // Records the atom that carries each basis function; CalcBasisCentreDeriv uses it to gather
    // contributions of functions into atoms.
    for (int f : BlockIndexTables[i]) BasisFunctionAtoms[f] = Blocks[i].GetCenterIdx();
    BlockExtents[i] = BlockExtent(Blocks[i], BasisThreshold);
  }

  // Group the points by cubes of space, in the order of the cubes; points keep their relative
  // order inside a cube. This changes only the order in which the quadrature is summed.
  const int np = NumPoints;
  // Starting from the first point, not from the origin, makes lo the true lower corner of the
  // grid, so the cube numbers below start at zero.
  Vec3D lo(0, 0, 0);
  if (np > 0) lo = points[0];
  for (const Vec3D& p : points) {
    lo.x = std::min(lo.x, p.x);
    lo.y = std::min(lo.y, p.y);
    lo.z = std::min(lo.z, p.z);
  }
  // The cube of a point as three whole numbers held in doubles, compared in turn: no packing
  // into one integer, which overflows (and merges cubes) when atoms are far apart.
  std::vector<std::array<double, 3>> key(np);
  for (int k = 0; k < np; ++k)
    key[k] = {std::floor((points[k].x - lo.x) / BatchCellSize),
              std::floor((points[k].y - lo.y) / BatchCellSize),
              std::floor((points[k].z - lo.z) / BatchCellSize)};
  std::vector<int> order(np);
  std::iota(order.begin(), order.end(), 0);
  // Arrays compare lexicographically, x first, then y, then z, which brings points of one cube
  // together as the batching below requires.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key[a] < key[b]; });
  Points.resize(np);
  Weights.resize(np);
  for (int k = 0; k < np; ++k) {
    // From here on the object works in the sorted order. Densities returned by CalcRhoSigma, and
    // those passed to CalcMatrixAndEnergyCore, follow Points and Weights, not the order of the
    // arguments given here.
    Points[k] = points[order[k]];
    Weights[k] = weights[order[k]];
  }

  Batches.clear();
  // A batch ends when the cube changes or BatchSize is reached. If BatchSize were 100, a cube with
  // 250 points would give batches of 100, 100 and 50. Batches are non-empty, disjoint and
  // consecutive, which is why threads can later write their ranges of the point arrays without
  // locks.
  for (int begin = 0; begin < np;) {
    int end = begin + 1;
    while (end < np && end - begin < BatchSize && key[order[end]] == key[order[begin]]) ++end;
    Batch batch;
    batch.begin = begin;
    batch.end = end;
    Batches.push_back(batch);
    begin = end;
  }
#pragma omp parallel for schedule(dynamic, 1) num_threads(NumThreads)
  // Each iteration writes only to its own batch, so the lists can be filled in parallel.
  for (int b = 0; b < static_cast<int>(Batches.size()); ++b) {
    Batch& batch = Batches[b];
    // The box is drawn around the points actually present, not around the cube, so it is never
    // larger than needed and screens out more blocks.
    Vec3D blo = Points[batch.begin], bhi = Points[batch.begin];
    for (int k = batch.begin; k < batch.end; ++k) {
      const Vec3D& p = Points[k];
      blo.x = std::min(blo.x, p.x);
      blo.y = std::min(blo.y, p.y);
      blo.z = std::min(blo.z, p.z);
      bhi.x = std::max(bhi.x, p.x);
      bhi.y = std::max(bhi.y, p.y);
      bhi.z = std::max(bhi.z, p.z);
    }
    for (int i = 0; i < nblocks; ++i) {
      // The nearest point of the box decides, so a block is kept if it could matter at even one
      // point of the batch. The functions are appended block by block; EvaluateBatch fills its
      // columns in the same order, and that match must be kept.
      if (BoxDistance(Blocks[i].GetCenter(), blo, bhi) < BlockExtents[i]) {
        batch.blocks.push_back(i);
        batch.functions.insert(batch.functions.end(), BlockIndexTables[i].begin(),
                               BlockIndexTables[i].end());
      }
    }
  }
}

// Fills matrices with one row per point and one column per entry of batch.functions. Null grad or
// hess skips that output. The thread number selects the scratch buffers, so two concurrent calls
// must not pass the same one, and it must be below NumThreads.
void XCMatrix::EvaluateBatch(const Batch& batch, int thread, Eigen::MatrixXd& phi,
                             Eigen::MatrixXd* grad, Eigen::MatrixXd* hess) const {
  const int m = batch.end - batch.begin;
  const int nf = static_cast<int>(batch.functions.size());
  phi.resize(m, nf);
  if (grad)
    for (int d = 0; d < 3; ++d) grad[d].resize(m, nf);
  if (hess)
    for (int d = 0; d < 6; ++d) hess[d].resize(m, nf);
  const GTOValue& gto = *GTOValues[thread];
  double* cv = CRTValueBuffers[thread];
  double* cg = CRTFirstDerivBuffers[thread];
  double* ch = CRTSecondDerivBuffers[thread];
  double* sv = SphValueBuffers[thread];
  double* sg = SphFirstDerivBuffers[thread];
  double* sh = SphSecondDerivBuffers[thread];
  const bool spherical = Angular == BasisSetData::Spherical;
  int col = 0;
  for (int i : batch.blocks) {
    const ContractedGaussianBasisBlock& block = Blocks[i];
    const int L = block.GetL(), B = block.GetB();
    const int nc = block.GetNumCRTShell();
    // The stride is the Cartesian size for spherical functions too. For L = 2 and B = 3 it is 18,
    // while the spherical functions number 15, so three places after each component stay unused.
    // Reading the spherical buffers with a stride of 15 would mix components.
    const int stride = B * nc;  // component stride of the derivative buffers
    const int count = static_cast<int>(BlockIndexTables[i].size());
    for (int g = 0; g < m; ++g) {
      // First derivatives are computed even if only values are wanted; they are then simply not
      // copied out.
      if (hess)
        gto.CalcSecondDeriv(block, Points[batch.begin + g], cv, cg, ch);
      else
        gto.CalcFirstDeriv(block, Points[batch.begin + g], cv, cg);
      const double* val = cv;
      const double* der = cg;
      const double* sec = ch;
      if (spherical) {
        CartesianSphericalTransformation::TransformKetOneIndex(L, B, cv, sv);
        if (grad)
          for (int d = 0; d < 3; ++d)
            CartesianSphericalTransformation::TransformKetOneIndex(L, B, cg + d * stride,
                                                                   sg + d * stride);
        if (hess)
          for (int d = 0; d < 6; ++d)
            CartesianSphericalTransformation::TransformKetOneIndex(L, B, ch + d * stride,
                                                                   sh + d * stride);
        val = sv;
        der = sg;
        sec = sh;
      }
      // The values must come in the order of the block's index table, because the column position
      // is the only link to the global function number.
      for (int k = 0; k < count; ++k) phi(g, col + k) = val[k];
      if (grad) {
        // The evaluator differentiates with respect to the function's centre; the electron
        // coordinates take the opposite sign.
        for (int d = 0; d < 3; ++d)
          for (int k = 0; k < count; ++k) grad[d](g, col + k) = -der[d * stride + k];
      }
      // Second derivatives keep their sign: going from centre to electron coordinates flips it
      // twice.
      if (hess) {
        for (int d = 0; d < 6; ++d)
          for (int k = 0; k < count; ++k) hess[d](g, col + k) = sec[d * stride + k];
      }
    }
    col += count;
  }
}

// Wraps the single matrix into the pointer arrays of the general form. A null tau switches the
// kinetic-energy density off even when need_tau is set.
void XCMatrix::Densities(const Eigen::MatrixXd& D, bool need_tau, Eigen::VectorXd& rho,
                         Eigen::MatrixXd& grad, Eigen::VectorXd* tau) const {
  const Eigen::MatrixXd* Ds[1] = {&D};
  Eigen::VectorXd* rhos[1] = {&rho};
  Eigen::MatrixXd* grads[1] = {&grad};
  Eigen::VectorXd* taus[1] = {tau};
  Densities(1, Ds, need_tau && tau, rhos, grads, taus);
}

// Computes density, gradient and, if asked, kinetic-energy density for several matrices in one
// pass over the batches. The outputs are sized and zeroed first, so points in batches without
// functions keep zero. When need_tau is false the tau pointers are not followed and may be null.
void XCMatrix::Densities(int count, const Eigen::MatrixXd* const* D, bool need_tau,
                         Eigen::VectorXd* const* rho, Eigen::MatrixXd* const* grad,
                         Eigen::VectorXd* const* tau) const {
  for (int s = 0; s < count; ++s) {
    rho[s]->setZero(NumPoints);
    grad[s]->setZero(3, NumPoints);
    if (need_tau) tau[s]->setZero(NumPoints);
  }
#pragma omp parallel num_threads(NumThreads)
  {
    const int thread = omp_get_thread_num();
    // Work matrices belong to the thread and are reused from batch to batch, which saves most
    // allocations.
    Eigen::MatrixXd phi, g[3], sub, T, U;
#pragma omp for schedule(dynamic, 1)
    for (int b = 0; b < static_cast<int>(Batches.size()); ++b) {
      const Batch& batch = Batches[b];
      if (batch.functions.empty()) continue;
      // The basis is evaluated once for all the density matrices.
      EvaluateBatch(batch, thread, phi, g);
      for (int s = 0; s < count; ++s)
        BatchDensity(batch, phi, g, *D[s], need_tau, sub, T, U, *rho[s], *grad[s], tau[s]);
    }
  }
}

// Contracts the part of D that belongs to the batch's functions with their values and gradients. D
// has to be symmetric, because the factor 2 in the gradient stands for the two equal product-rule
// terms. For one function with D = 2, value 0.5 and x-derivative 0.1: T = 1, the density is 0.5,
// its x-derivative 2 * 1 * 0.1 = 0.2, and tau 0.5 * 0.2 * 0.1 = 0.01.
void XCMatrix::BatchDensity(const Batch& batch, const Eigen::MatrixXd& phi,
                            const Eigen::MatrixXd* g, const Eigen::MatrixXd& D, bool need_tau,
                            Eigen::MatrixXd& sub, Eigen::MatrixXd& T, Eigen::MatrixXd& U,
                            Eigen::VectorXd& rho, Eigen::MatrixXd& grad,
                            Eigen::VectorXd* tau) const {
  const int nf = static_cast<int>(batch.functions.size());
  const int m = batch.end - batch.begin;
  sub.resize(nf, nf);
  for (int j = 0; j < nf; ++j)
    for (int i = 0; i < nf; ++i) sub(i, j) = D(batch.functions[i], batch.functions[j]);
  T.noalias() = phi * sub;
  // The sum along a row gives the diagonal of phi D phi^T without forming the full point-by-point
  // matrix.
  rho.segment(batch.begin, m) = T.cwiseProduct(phi).rowwise().sum();
  for (int d = 0; d < 3; ++d)
    grad.row(d).segment(batch.begin, m) = 2.0 * T.cwiseProduct(g[d]).rowwise().sum().transpose();
  if (need_tau) {
    for (int d = 0; d < 3; ++d) {
      U.noalias() = g[d] * sub;
      // Unlike the density, which is assigned, tau is accumulated over the three directions, so
      // the caller must have zeroed it.
      tau->segment(batch.begin, m) += 0.5 * U.cwiseProduct(g[d]).rowwise().sum();
    }
  }
}

// Returns the position of the first drop from above 1e-5 to at or below it, and n if there is
// none. Occupations (2, 2, 0, 0) give 2, and an empty vector gives 0. With (2, 0, 1) the result is
// 1 and the last orbital is ignored, so occupied orbitals have to come first without gaps.
int XCMatrix::CountOccupied(const Eigen::VectorXd& occ) {
  const int n = static_cast<int>(occ.size());
  for (int i = 0; i + 1 < n; ++i)
    if (occ(i) > 1e-5 && occ(i + 1) <= 1e-5) return i + 1;
  return n;
}

namespace {

// The density matrix of the orbitals in use: sum over i < nocc of n_i C_i C_i^T.
Eigen::MatrixXd OrbitalDensity(const Eigen::MatrixXd& C, const Eigen::VectorXd& occ) {
  // Columns past the count are left out of the product. The result is symmetric, as BatchDensity
  // requires.
  const int nocc = XCMatrix::CountOccupied(occ);
  Eigen::MatrixXd Cw = C.leftCols(nocc);
  Eigen::MatrixXd Cn = Cw * occ.head(nocc).asDiagonal();
  return Cn * Cw.transpose();
}

}  // namespace

// The output grad holds gradient vectors, one column of three per point; they are contracted to
// sigma later, in PackFunctionInput.
void XCMatrix::CalcRhoSigma(const Eigen::MatrixXd& D, Eigen::VectorXd& rho,
                            Eigen::MatrixXd& grad) const {
  Densities(D, false, rho, grad, nullptr);
}

void XCMatrix::CalcRhoSigma(const Eigen::MatrixXd& C, const Eigen::VectorXd& occ,
                            Eigen::VectorXd& rho, Eigen::MatrixXd& grad) const {
  Densities(OrbitalDensity(C, occ), false, rho, grad, nullptr);
}

void XCMatrix::CalcLaplTau(const Eigen::MatrixXd& D, Eigen::VectorXd& lapl,
                           Eigen::VectorXd& tau) const {
  Eigen::VectorXd rho;
  Eigen::MatrixXd grad;
  // The kinetic-energy density comes out of the same pass as density and gradient, which are
  // discarded here.
  Densities(D, true, rho, grad, &tau);
  lapl.setZero(NumPoints);
}

void XCMatrix::CalcLaplTau(const Eigen::MatrixXd& C, const Eigen::VectorXd& occ,
                           Eigen::VectorXd& lapl, Eigen::VectorXd& tau) const {
  CalcLaplTau(OrbitalDensity(C, occ), lapl, tau);
}

// Returns the exchange-correlation energy and fills the matrices. For an unpolarized functional Da
// must be the total density matrix, since its density goes to libxc as it is; Db is then not read
// and may be empty, and Vb comes back as zeros.
double XCMatrix::CalcMatrixAndEnergy(const XCFunctional& func, const Eigen::MatrixXd& Da,
                                     const Eigen::MatrixXd& Db, Eigen::MatrixXd& Va,
                                     Eigen::MatrixXd& Vb) const {
  // The densities, the functional and the matrices of the same sums as CalcMatrixAndEnergyCore
  // after Densities, taken batch by batch: each batch's basis values serve its densities and
  // its matrix contribution, and the functional is evaluated on the batch's points in between
  // (it is evaluated point by point, so the values are those of a whole-grid evaluation).
  const int np = NumPoints;
  const int nbf = NumBasisFunctions;
  const bool polarized = func.GetSpinForm() == XCFunctional::Polarized;
  const bool need_grad = func.NeedDensityGradients();
  const bool need_tau = func.NeedKineticsDensity();
  const int nspin = polarized ? 2 : 1;
  const int nsig = polarized ? 3 : 1;
  Eigen::VectorXd rho_a, rho_b, tau_a, tau_b;
  Eigen::MatrixXd grad_a, grad_b;
  const Eigen::MatrixXd* Ds[2] = {&Da, &Db};
  Eigen::VectorXd* rhos[2] = {&rho_a, &rho_b};
  Eigen::MatrixXd* grads[2] = {&grad_a, &grad_b};
  Eigen::VectorXd* taus[2] = {&tau_a, &tau_b};
  for (int s = 0; s < nspin; ++s) {
    rhos[s]->setZero(np);
    grads[s]->setZero(3, np);
    if (need_tau) taus[s]->setZero(np);
  }
  // The arrays have the polarized length in both cases. An unpolarized run uses just the front
  // part, with one value per point, and the offsets nspin * begin and nsig * begin below take care
  // of that.
  std::vector<double> rho(2 * np, 0.0), sigma(3 * np, 0.0), tau(2 * np, 0.0);
  std::vector<double> exc(np, 0.0), vrho(2 * np, 0.0), vsigma(3 * np, 0.0), vtau(2 * np, 0.0);
  // One full matrix per thread and spin avoids locking, at a cost in memory: 1000 functions, 8
  // threads and 2 spins take 16 matrices of 8 MB, or 128 MB.
  std::vector<Eigen::MatrixXd> partial(static_cast<size_t>(NumThreads) * nspin,
                                       Eigen::MatrixXd::Zero(nbf, nbf));
#pragma omp parallel num_threads(NumThreads)
  {
    const int thread = omp_get_thread_num();
    Eigen::MatrixXd phi, g[3], sub, T, U;
    PotentialWork work;
    // The evaluator's outputs for one batch, of the polarized length it clears.
    std::vector<double> e(BatchSize), vr(2 * BatchSize), vs(3 * BatchSize), vl(2 * BatchSize),
        vt(2 * BatchSize);
#pragma omp for schedule(dynamic, 1)
    for (int b = 0; b < static_cast<int>(Batches.size()); ++b) {
      const Batch& batch = Batches[b];
      const int nf = static_cast<int>(batch.functions.size());
      const int m = batch.end - batch.begin;
      if (nf > 0) {
        EvaluateBatch(batch, thread, phi, g);
        for (int s = 0; s < nspin; ++s)
          BatchDensity(batch, phi, g, *Ds[s], need_tau, sub, T, U, *rhos[s], *grads[s], taus[s]);
      }
      // Densities have to be complete for the batch before this step, and the functional has to be
      // evaluated before BatchPotential reads its derivatives.
      for (int k = batch.begin; k < batch.end; ++k)
        PackFunctionInput(k, polarized, need_tau, rho_a, rho_b, grad_a, grad_b, tau_a, tau_b,
                          rho, sigma, tau);
      // The null Laplacian is replaced by zeros inside the evaluator when a meta-GGA asks for it.
      func.CalcEXCVXC(m, rho.data() + nspin * batch.begin, sigma.data() + nsig * batch.begin,
                      nullptr, need_tau ? tau.data() + nspin * batch.begin : nullptr, e.data(),
                      vr.data(), vs.data(), vl.data(), vt.data());
      // Results go through the thread's own arrays because CalcEXCVXC clears 2 m and 3 m entries
      // even when unpolarized. A batch of 100 points would clear 200 entries of vrho while owning
      // 100, and so wipe its neighbour's values.
      std::copy(e.begin(), e.begin() + m, exc.begin() + batch.begin);
      std::copy(vr.begin(), vr.begin() + nspin * m, vrho.begin() + nspin * batch.begin);
      std::copy(vs.begin(), vs.begin() + nsig * m, vsigma.begin() + nsig * batch.begin);
      std::copy(vt.begin(), vt.begin() + nspin * m, vtau.begin() + nspin * batch.begin);
      // A batch without functions has zero density and nothing to add to the matrices, but its
      // points were still passed through the functional, so exc is defined for the energy sum.
      if (nf == 0) continue;
      for (int s = 0; s < nspin; ++s)
        BatchPotential(batch, s, polarized, need_grad, need_tau, phi, g, grad_a, grad_b, vrho,
                       vsigma, vtau, work, partial[static_cast<size_t>(thread) * nspin + s]);
    }
  }
  return SumEnergyAndMatrices(polarized, rho, exc, partial, Va, Vb);
}

double XCMatrix::CalcMatrixAndEnergy(const XCFunctional& func, const Eigen::MatrixXd& Ca,
                                     const Eigen::MatrixXd& Cb, const Eigen::VectorXd& na,
                                     const Eigen::VectorXd& nb, Eigen::MatrixXd& Va,
                                     Eigen::MatrixXd& Vb) const {
  const bool polarized = func.GetSpinForm() == XCFunctional::Polarized;
  Eigen::MatrixXd Da = OrbitalDensity(Ca, na);
  // Cb and nb are not touched for an unpolarized functional; the empty matrix is enough because
  // its partner overload does not read Db then.
  Eigen::MatrixXd Db = polarized ? OrbitalDensity(Cb, nb) : Eigen::MatrixXd();
  return CalcMatrixAndEnergy(func, Da, Db, Va, Vb);
}

// Writes only the entries of point g, so different points can be packed concurrently. The
// gradients are read even for an LDA and must have their 3 x NumPoints shape. With grad_a = (1, 2,
// 2) and grad_b = (1, 0, 0) the polarized sigma triple is 9, 1, 1.
void XCMatrix::PackFunctionInput(int g, bool polarized, bool need_tau,
                                 const Eigen::VectorXd& rho_a, const Eigen::VectorXd& rho_b,
                                 const Eigen::MatrixXd& grad_a, const Eigen::MatrixXd& grad_b,
                                 const Eigen::VectorXd& tau_a, const Eigen::VectorXd& tau_b,
                                 std::vector<double>& rho, std::vector<double>& sigma,
                                 std::vector<double>& tau) {
  if (polarized) {
    rho[2 * g] = rho_a(g);
    rho[2 * g + 1] = rho_b(g);
    sigma[3 * g] = grad_a.col(g).squaredNorm();
    sigma[3 * g + 1] = grad_a.col(g).dot(grad_b.col(g));
    sigma[3 * g + 2] = grad_b.col(g).squaredNorm();
    if (need_tau) {
      tau[2 * g] = tau_a(g);
      tau[2 * g + 1] = tau_b(g);
    }
  } else {
    rho[g] = rho_a(g);
    sigma[g] = grad_a.col(g).squaredNorm();
    if (need_tau) tau[g] = tau_a(g);
  }
}

// Whole-grid counterpart of the evaluation inside CalcMatrixAndEnergy, for callers that already
// hold the densities of the complete grid. It leaves the potentials in the layouts that
// BatchPotential and CalcBasisCentreDeriv index by point.
void XCMatrix::EvaluateFunctional(const XCFunctional& func, const Eigen::VectorXd& rho_a,
                                  const Eigen::VectorXd& rho_b, const Eigen::MatrixXd& grad_a,
                                  const Eigen::MatrixXd& grad_b, const Eigen::VectorXd& tau_a,
                                  const Eigen::VectorXd& tau_b, std::vector<double>& rho,
                                  std::vector<double>& exc, std::vector<double>& vrho,
                                  std::vector<double>& vsigma, std::vector<double>& vtau) const {
  const int np = NumPoints;
  const bool polarized = func.GetSpinForm() == XCFunctional::Polarized;
  const bool need_tau = func.NeedKineticsDensity();
  // libxc's layouts: pairs (alpha, beta) and triples (aa, ab, bb) per point when polarized.
  rho.assign(2 * np, 0.0);
  std::vector<double> sigma(3 * np, 0.0), tau(2 * np, 0.0);
#pragma omp parallel for schedule(static) num_threads(NumThreads)
  for (int g = 0; g < np; ++g)
    PackFunctionInput(g, polarized, need_tau, rho_a, rho_b, grad_a, grad_b, tau_a, tau_b, rho,
                      sigma, tau);
  exc.assign(np, 0.0);
  vrho.assign(2 * np, 0.0);
  vsigma.assign(3 * np, 0.0);
  vtau.assign(2 * np, 0.0);
  // The functional is evaluated point by point, so the grid is cut into one slice per thread.
  // Each slice gets outputs of its own (the evaluator clears its output arrays to the polarized
  // length, beyond what an unpolarized slice owns) that are copied into place afterwards.
  const int slices = std::max(1, std::min(NumThreads, np / 1024));
  const int ns = polarized ? 2 : 1, nsig = polarized ? 3 : 1;
#pragma omp parallel for schedule(static, 1) num_threads(NumThreads)
  for (int c = 0; c < slices; ++c) {
    // Computing both ends with the same formula makes the slices join without gaps: 5001 points in
    // 4 slices begin at 0, 1250, 2500 and 3750, and the last one takes 1251. The product is formed
    // in 64 bits, as np * c can exceed an int.
    const int begin = static_cast<int>(static_cast<long long>(np) * c / slices);
    const int count = static_cast<int>(static_cast<long long>(np) * (c + 1) / slices) - begin;
    std::vector<double> e(count), vr(2 * count), vs(3 * count), vl(2 * count), vt(2 * count);
    func.CalcEXCVXC(count, rho.data() + ns * begin, sigma.data() + nsig * begin, nullptr,
                    need_tau ? tau.data() + ns * begin : nullptr, e.data(), vr.data(), vs.data(),
                    vl.data(), vt.data());
    std::copy(e.begin(), e.end(), exc.begin() + begin);
    std::copy(vr.begin(), vr.begin() + ns * count, vrho.begin() + ns * begin);
    std::copy(vs.begin(), vs.begin() + nsig * count, vsigma.begin() + nsig * begin);
    std::copy(vt.begin(), vt.begin() + ns * count, vtau.begin() + ns * begin);
  }
}

// Adds one batch's part of the matrix for spin s to out. The weighted potential scales the rows of
// phi, and a product with phi^T then sums over the points. When a flag is off, the matching
// arguments are not read, so g may hold unsized matrices for an LDA.
void XCMatrix::BatchPotential(const Batch& batch, int s, bool polarized, bool need_grad,
                              bool need_tau, const Eigen::MatrixXd& phi, const Eigen::MatrixXd* g,
                              const Eigen::MatrixXd& grad_a, const Eigen::MatrixXd& grad_b,
                              const std::vector<double>& vrho, const std::vector<double>& vsigma,
                              const std::vector<double>& vtau, PotentialWork& work,
                              Eigen::MatrixXd& out) const {
  const int nf = static_cast<int>(batch.functions.size());
  const int m = batch.end - batch.begin;
  Eigen::VectorXd& wv = work.wv;
  Eigen::VectorXd* c = work.c;
  Eigen::MatrixXd &L = work.L, &X = work.X, &N = work.N, &V = work.V;
  // For an unpolarized functional go refers to a matrix that may be empty; it is read only in the
  // polarized branch.
  const Eigen::MatrixXd& gs = s == 0 ? grad_a : grad_b;
  const Eigen::MatrixXd& go = s == 0 ? grad_b : grad_a;
  wv.resize(m);
  for (int k = 0; k < m; ++k) {
    const int p = batch.begin + k;
    wv(k) = Weights(p) * (polarized ? vrho[2 * p + s] : vrho[p]);
  }
  L = phi.array().colwise() * wv.array();
  V.noalias() = phi.transpose() * L;
  if (need_grad) {
    // dE/dD = 2 sum_g w (v_ss grad_s + v_ab / 2 grad_other) . grad(phi_mu phi_nu)
    for (int d = 0; d < 3; ++d) {
      c[d].resize(m);
      for (int k = 0; k < m; ++k) {
        const int p = batch.begin + k;
        double v = Weights(p);
        if (polarized) {
          // The same-spin derivative sits at place 0 (aa) or 2 (bb) of the triple, the mixed one
          // at place 1.
          double own = vsigma[3 * p + (s == 0 ? 0 : 2)];
          double cross = vsigma[3 * p + 1];
          // The common factor 2 is applied later, which is why the cross term has one half here.
          // With weight 1, own = 0.5, cross = 0.2, gs = 2 and go = 1 this gives 1.1, and doubled
          // 2.2 = 2 * 0.5 * 2 + 0.2 * 1.
          c[d](k) = v * (own * gs(d, p) + 0.5 * cross * go(d, p));
        } else {
          c[d](k) = v * vsigma[p] * gs(d, p);
        }
      }
    }
    // Summing the three directions into X first means one matrix product instead of three.
    X = g[0].array().colwise() * c[0].array();
    X.array() += g[1].array().colwise() * c[1].array();
    X.array() += g[2].array().colwise() * c[2].array();
    N.noalias() = X.transpose() * phi;
    // N carries the gradient on one function of the pair, its transpose on the other. Adding both
    // completes the product rule and keeps V symmetric.
    V += 2.0 * (N + N.transpose());
  }
  if (need_tau) {
    for (int k = 0; k < m; ++k) {
      const int p = batch.begin + k;
      // The factor one half comes from the definition of tau. Both wv and L are reused here, so
      // this part has to stay behind the density term that needed their earlier contents.
      wv(k) = 0.5 * Weights(p) * (polarized ? vtau[2 * p + s] : vtau[p]);
    }
    for (int d = 0; d < 3; ++d) {
      L = g[d].array().colwise() * wv.array();
      V.noalias() += g[d].transpose() * L;
    }
  }
  // Batches share function pairs, so the contributions are added. The target is the thread's own
  // matrix, otherwise this would be a race.
  for (int j = 0; j < nf; ++j)
    for (int i = 0; i < nf; ++i) out(batch.functions[i], batch.functions[j]) += V(i, j);
}

// Joins the thread results. exc is an energy per particle, so it is multiplied by the total
// density: weight 0.1, exc -0.5 and spin densities 0.3 and 0.2 add 0.1 * -0.5 * 0.5 = -0.025. Both
// matrices are sized and zeroed, and Vb stays zero when unpolarized.
double XCMatrix::SumEnergyAndMatrices(bool polarized, const std::vector<double>& rho,
                                      const std::vector<double>& exc,
                                      const std::vector<Eigen::MatrixXd>& partial,
                                      Eigen::MatrixXd& Va, Eigen::MatrixXd& Vb) const {
  double energy = 0.0;
  for (int k = 0; k < NumPoints; ++k)
    energy += Weights(k) * exc[k] * (polarized ? rho[2 * k] + rho[2 * k + 1] : rho[k]);
  const int nspin = polarized ? 2 : 1;
  Va.setZero(NumBasisFunctions, NumBasisFunctions);
  Vb.setZero(NumBasisFunctions, NumBasisFunctions);
  for (int t = 0; t < NumThreads; ++t) {
    // The index has to match the one used when filling: thread times nspin plus spin.
    Va += partial[static_cast<size_t>(t) * nspin];
    if (polarized) Vb += partial[static_cast<size_t>(t) * nspin + 1];
  }
  return energy;
}

// Builds energy and matrices from densities computed beforehand, which must be in the object's
// sorted point order. The basis is evaluated again here, whereas CalcMatrixAndEnergy uses each
// batch's basis values for both steps. Laplacians are accepted but not read.
double XCMatrix::CalcMatrixAndEnergyCore(const XCFunctional& func, Eigen::VectorXd& rho_a,
                                         Eigen::VectorXd& rho_b, Eigen::MatrixXd& grad_a,
                                         Eigen::MatrixXd& grad_b, Eigen::VectorXd& lapl_a,
                                         Eigen::VectorXd& lapl_b, Eigen::VectorXd& tau_a,
                                         Eigen::VectorXd& tau_b, Eigen::MatrixXd& Va,
                                         Eigen::MatrixXd& Vb) const {
  const int nbf = NumBasisFunctions;
  const bool polarized = func.GetSpinForm() == XCFunctional::Polarized;
  const bool need_grad = func.NeedDensityGradients();
  const bool need_tau = func.NeedKineticsDensity();
  (void)lapl_a;
  (void)lapl_b;

  std::vector<double> rho, exc, vrho, vsigma, vtau;
  EvaluateFunctional(func, rho_a, rho_b, grad_a, grad_b, tau_a, tau_b, rho, exc, vrho, vsigma,
                     vtau);
  const int nspin = polarized ? 2 : 1;
  std::vector<Eigen::MatrixXd> partial(static_cast<size_t>(NumThreads) * nspin,
                                       Eigen::MatrixXd::Zero(nbf, nbf));
#pragma omp parallel num_threads(NumThreads)
  {
    const int thread = omp_get_thread_num();
    Eigen::MatrixXd phi, g[3];
    PotentialWork work;
#pragma omp for schedule(dynamic, 1)
    for (int b = 0; b < static_cast<int>(Batches.size()); ++b) {
      const Batch& batch = Batches[b];
      const int nf = static_cast<int>(batch.functions.size());
      if (nf == 0) continue;
      // An LDA needs only values, so the gradient matrices are not filled then; BatchPotential
      // does not look at them with both flags off.
      EvaluateBatch(batch, thread, phi, (need_grad || need_tau) ? g : nullptr);
      for (int s = 0; s < nspin; ++s)
        BatchPotential(batch, s, polarized, need_grad, need_tau, phi, g, grad_a, grad_b, vrho,
                       vsigma, vtau, work, partial[static_cast<size_t>(thread) * nspin + s]);
    }
  }
  return SumEnergyAndMatrices(polarized, rho, exc, partial, Va, Vb);
}

// Differentiates the energy with respect to the basis function centres at fixed density matrices
// and grid, and returns one vector per atom. Densities and potentials are computed for the whole
// grid first, then a second pass needs basis values with first and second derivatives. As in the
// matrix code, an unpolarized Da is the total density matrix and Db is not read.
void XCMatrix::CalcBasisCentreDeriv(const XCFunctional& func, const Eigen::MatrixXd& Da,
                                    const Eigen::MatrixXd& Db, std::vector<Vec3D>& grad) const {
  const bool polarized = func.GetSpinForm() == XCFunctional::Polarized;
  const bool need_grad = func.NeedDensityGradients();
  const bool need_tau = func.NeedKineticsDensity();
  Eigen::VectorXd rho_a, rho_b, tau_a, tau_b;
  Eigen::MatrixXd grad_a, grad_b;
  const Eigen::MatrixXd* Ds[2] = {&Da, &Db};
  Eigen::VectorXd* rhos[2] = {&rho_a, &rho_b};
  Eigen::MatrixXd* grads[2] = {&grad_a, &grad_b};
  Eigen::VectorXd* taus[2] = {&tau_a, &tau_b};
  Densities(polarized ? 2 : 1, Ds, need_tau, rhos, grads, taus);
  std::vector<double> rho, exc, vrho, vsigma, vtau;
  EvaluateFunctional(func, rho_a, rho_b, grad_a, grad_b, tau_a, tau_b, rho, exc, vrho, vsigma,
                     vtau);

  // For function mu on its atom: -2 sum_g [ w vrho G_j Q + sum_k P_k (H_jk Q + G_j R_k)
  //   + sum_k w vtau / 2 H_jk R_k ] at (g, mu), with Q = phi D and R_k = G_k D, P_k the
  // weighted gradient coefficients (2 v_ss grad_s + v_ab grad_other; unpolarized 2 v grad).
  const int nbf = NumBasisFunctions;
  const int nspin = polarized ? 2 : 1;
  // The second-derivative component of directions (j, k): xx, xy, xz, yy, yz, zz.
  const int hidx[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
  // Three numbers per basis function and thread are enough, since the sum over points and partner
  // functions is done inside the batch.
  std::vector<Eigen::MatrixXd> partial(NumThreads, Eigen::MatrixXd::Zero(3, nbf));
#pragma omp parallel num_threads(NumThreads)
  {
    const int thread = omp_get_thread_num();
    Eigen::MatrixXd phi, G[3], H[6], sub, Q, R[3];
    Eigen::VectorXd wv, wt, P[3];
#pragma omp for schedule(dynamic, 1)
    for (int b = 0; b < static_cast<int>(Batches.size()); ++b) {
      const Batch& batch = Batches[b];
      const int nf = static_cast<int>(batch.functions.size());
      const int m = batch.end - batch.begin;
      if (nf == 0) continue;
      EvaluateBatch(batch, thread, phi, G, H);
      for (int s = 0; s < nspin; ++s) {
        const Eigen::MatrixXd& D = s == 0 ? Da : Db;
        const Eigen::MatrixXd& gs = s == 0 ? grad_a : grad_b;
        const Eigen::MatrixXd& go = s == 0 ? grad_b : grad_a;
        sub.resize(nf, nf);
        for (int j = 0; j < nf; ++j)
          for (int i = 0; i < nf; ++i) sub(i, j) = D(batch.functions[i], batch.functions[j]);
        // Contracting with the density first reduces the sum over the second function to
        // elementwise products below.
        Q.noalias() = phi * sub;
        wv.resize(m);
        wt.resize(m);
        for (int d = 0; d < 3; ++d) P[d].setZero(m);
        for (int k = 0; k < m; ++k) {
          const int p = batch.begin + k;
          const double w = Weights(p);
          wv(k) = w * (polarized ? vrho[2 * p + s] : vrho[p]);
          // Set to zero rather than left unset when tau is not used.
          wt(k) = need_tau ? 0.5 * w * (polarized ? vtau[2 * p + s] : vtau[p]) : 0.0;
          if (need_grad) {
            for (int d = 0; d < 3; ++d) {
              // Unlike the coefficients in BatchPotential, these include the factor 2 of the
              // same-spin term, so the mixed term appears without one half.
              if (polarized)
                P[d](k) = w * (2.0 * vsigma[3 * p + (s == 0 ? 0 : 2)] * gs(d, p) +
                               vsigma[3 * p + 1] * go(d, p));
              else
                P[d](k) = w * 2.0 * vsigma[p] * gs(d, p);
            }
          }
        }
        // The products of D with the gradients serve both the gradient and the tau terms, hence
        // the combined condition.
        if (need_grad || need_tau)
          for (int d = 0; d < 3; ++d) R[d].noalias() = G[d] * sub;
        for (int j = 0; j < 3; ++j) {
          Eigen::ArrayXXd acc = (G[j].array() * Q.array()).colwise() * wv.array();
          if (need_grad) {
            // Moving a centre changes the density gradient in two ways: through the second
            // derivative of the moved function times the partner's value, and through its first
            // derivative times the partner's gradient. Dropping either would break the GGA
            // gradient.
            for (int k = 0; k < 3; ++k)
              acc += (H[hidx[j][k]].array() * Q.array() + G[j].array() * R[k].array())
                         .colwise() *
                     P[k].array();
          }
          if (need_tau) {
            for (int k = 0; k < 3; ++k)
              acc += (H[hidx[j][k]].array() * R[k].array()).colwise() * wt.array();
          }
          // Summing over the rows, the points of the batch, leaves one number per function for
          // direction j.
          Eigen::VectorXd col = acc.colwise().sum().transpose();
          for (int i = 0; i < nf; ++i) partial[thread](j, batch.functions[i]) += col(i);
        }
      }
    }
  }
  Eigen::MatrixXd total = Eigen::MatrixXd::Zero(3, nbf);
  for (int t = 0; t < NumThreads; ++t) total += partial[t];
  grad.assign(NumAtoms, Vec3D());
  for (int mu = 0; mu < nbf; ++mu) {
    // Many functions share an atom, so the contributions accumulate. The 2 counts the function on
    // either side of the symmetric density matrix; the minus sign turns derivatives in electron
    // coordinates into derivatives in the centre.
    Vec3D& g = grad[BasisFunctionAtoms[mu]];
    g.x -= 2.0 * total(0, mu);
    g.y -= 2.0 * total(1, mu);
    g.z -= 2.0 * total(2, mu);
  }
}

// Writes NumAtoms vectors to grad, overwriting what was there; the caller provides the storage.
void XCMatrix::CalcEnergyFirstDeriv(const XCFunctional& func, const Eigen::MatrixXd& Da,
                                    const Eigen::MatrixXd& Db, Vec3D* grad) const {
  std::vector<Vec3D> g;
  CalcBasisCentreDeriv(func, Da, Db, g);
  // Without the derivatives of the grid weights the sum over atoms is not zero; the mean is
  // removed so that the gradient is translation invariant.
  Vec3D mean;
  for (const Vec3D& v : g) {
    mean.x += v.x;
    mean.y += v.y;
    mean.z += v.z;
  }
  // The guard avoids dividing zero by zero when there are no atoms.
  if (NumAtoms > 0) {
    mean.x /= NumAtoms;
    mean.y /= NumAtoms;
    mean.z /= NumAtoms;
  }
  // For two atoms with x-components 0.30 and -0.28 the mean is 0.01, and the results 0.29 and
  // -0.29 add up to zero.
  for (int a = 0; a < NumAtoms; ++a) {
    grad[a].x = g[a].x - mean.x;
    grad[a].y = g[a].y - mean.y;
    grad[a].z = g[a].z - mean.z;
  }
}

}  // namespace vexalo
