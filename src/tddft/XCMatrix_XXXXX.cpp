// The exchange-correlation response kernel on the molecular grid and its contraction with
// trial transition densities. The kernel is a short list of per-point vectors (weights folded
// in, except in the ground-state gradient entries); the contraction walks the grid batch by
// batch, evaluating the significant basis functions of a batch once for every trial density.
#include <omp.h>

#include <vector>

#include "dft/XCMatrix.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// Strided component c of a per-point array with `stride` entries per point.
VectorXd Component(const std::vector<double>& a, int stride, int c, int np) {
  VectorXd v(np);
  // The cast widens the index before the multiplication, so a large grid times the stride cannot
  // overflow an int.
  for (int g = 0; g < np; ++g) v(g) = a[static_cast<size_t>(g) * stride + c];
  return v;
}

// The number and order of the vectors are a contract with the contraction: one vector for a closed
// shell or a spin flip, read by CalcTDKxcMatrixCoreR, and three (aa, ab, bb) for the
// spin-conserving open shell, read by CalcTDKxcMatrixCoreU.
void TDKernelLDA(bool open_shell, bool spin_flip, double threshold, const VectorXd& w,
                 const VectorXd& ra, const VectorXd& rb, const VectorXd& va, const VectorXd& vb,
                 const VectorXd& faa, const VectorXd& fab, const VectorXd& fbb,
                 std::vector<VectorXd>& kernel) {
  kernel.clear();
  if (!open_shell) {
    // With equal spin densities the beta trial density is plus or minus the alpha one, so one
    // combination is enough: faa = -0.5 and fab = -0.2 give -0.7 w, or -0.3 w with spin_flip. The
    // VectorXd conversions give both branches of the conditional one type.
    kernel.push_back(w.cwiseProduct(spin_flip ? VectorXd(faa - fab) : VectorXd(faa + fab)));
  } else if (!spin_flip) {
    kernel.push_back(w.cwiseProduct(faa));
    kernel.push_back(w.cwiseProduct(fab));
    kernel.push_back(w.cwiseProduct(fbb));
  } else {
    // A regularised (va - vb) / (ra - rb): points with equal spin densities give 0.
    const int np = static_cast<int>(w.size());
    VectorXd k(np);
    for (int g = 0; g < np; ++g) {
      const double d = ra(g) - rb(g);
      // The threshold damps the quotient where d * d is not large against it: va - vb = -0.02, d =
      // 0.01 and a threshold of 1e-4 give -1 w instead of -2 w. It must be positive, or d = 0
      // would yield 0 / 0.
      k(g) = w(g) * (va(g) - vb(g)) * d / (d * d + threshold);
    }
    kernel.push_back(k);
  }
}

}  // namespace

void XCMatrix::CalcTDKernel(const XCFunctional& func, const MatrixXd& Da, const MatrixXd& Db,
                            bool open_shell, bool spin_flip, bool alda0, double threshold,
                            std::vector<VectorXd>& kernel) const {
  VectorXd rho1, rho2;
  MatrixXd grad1, grad2;
  CalcRhoSigma(Da, rho1, grad1);
  if (open_shell) {
    // For a closed shell Db is not read, and rho2 and grad2 stay empty; CalcTDKernelCore must then
    // not touch them.
    CalcRhoSigma(Db, rho2, grad2);
  } else {
    // A closed-shell reference stores its total density; the functional's derivatives belong
    // at the spin densities, each half of it.
    rho1 *= 0.5;
    grad1 *= 0.5;
  }
  CalcTDKernelCore(func, open_shell, spin_flip, alda0, threshold, rho1, rho2, grad1, grad2,
                   kernel);
}

// Expects spin densities, not totals: for a closed shell rho1 and grad1 are one spin's half and
// stand for both spins.
void XCMatrix::CalcTDKernelCore(const XCFunctional& func, bool open_shell, bool spin_flip,
                                bool alda0, double threshold, const VectorXd& rho1,
                                const VectorXd& rho2, const MatrixXd& grad1,
                                const MatrixXd& grad2, std::vector<VectorXd>& kernel) const {
  const int np = NumPoints;
  // When this is false, sigma stays zero, so a gradient functional is evaluated as at a vanishing
  // gradient and only its density derivatives enter an LDA-form kernel.
  const bool gga = func.NeedDensityGradients() && !alda0 && !(open_shell && spin_flip);
  std::vector<double> rho(2 * static_cast<size_t>(np), 0.0), sigma(3 * static_cast<size_t>(np), 0.0);
#pragma omp parallel for schedule(dynamic, 1) num_threads(NumThreads)
  // Each pass writes only the entries of its own point, so the threads need no lock.
  for (int g = 0; g < np; ++g) {
    rho[2 * g] = rho1(g);
    rho[2 * g + 1] = open_shell ? rho2(g) : rho1(g);
    if (gga) {
      if (!open_shell) {
        const double s = grad1.col(g).squaredNorm();
        // Both spins share one gradient, so the aa, ab and bb products coincide: a gradient of
        // (0.1, 0, 0) gives 0.01 three times.
        sigma[3 * g] = sigma[3 * g + 1] = sigma[3 * g + 2] = s;
      } else {
        sigma[3 * g] = grad1.col(g).squaredNorm();
        sigma[3 * g + 1] = grad1.col(g).dot(grad2.col(g));
        sigma[3 * g + 2] = grad2.col(g).squaredNorm();
      }
    }
  }
  std::vector<double> vrho(2 * static_cast<size_t>(np)), vsigma(3 * static_cast<size_t>(np)),
      v2rho2(3 * static_cast<size_t>(np)), v2rhosigma(6 * static_cast<size_t>(np)),
      v2sigma2(6 * static_cast<size_t>(np));
  // The gradient arrays are passed even when gga is false, because a null vsigma would make the
  // functional drop its gradient records altogether.
  func.CalcVXCFXC(np, rho.data(), sigma.data(), nullptr, nullptr, vrho.data(), vsigma.data(),
                  v2rho2.data(), v2rhosigma.data(), v2sigma2.data());
  const VectorXd& w = Weights;
  if (!gga) {
    VectorXd ra = Component(rho, 2, 0, np), rb = Component(rho, 2, 1, np);
    TDKernelLDA(open_shell, spin_flip, threshold, w, ra, rb, Component(vrho, 2, 0, np),
                Component(vrho, 2, 1, np), Component(v2rho2, 3, 0, np),
                Component(v2rho2, 3, 1, np), Component(v2rho2, 3, 2, np), kernel);
    return;
  }
  // Splits the interleaved arrays into one vector per component. The libxc order is a-aa, a-ab,
  // a-bb, b-aa, b-ab, b-bb for frs and aa-aa, aa-ab, aa-bb, ab-ab, ab-bb, bb-bb for fss.
  std::vector<VectorXd> vs(3), f(3), frs(6), fss(6);
  for (int c = 0; c < 3; ++c) vs[c] = Component(vsigma, 3, c, np);
  for (int c = 0; c < 3; ++c) f[c] = Component(v2rho2, 3, c, np);
  for (int c = 0; c < 6; ++c) frs[c] = Component(v2rhosigma, 6, c, np);
  for (int c = 0; c < 6; ++c) fss[c] = Component(v2sigma2, 6, c, np);
  TDKernelGGA(open_shell, spin_flip, grad1, grad2, vs, f, frs, fss, kernel);
}

// Fixes the entry numbers the contraction relies on. Closed shell, 7 entries: 0-2 gradient, 3
// density-density, 4 density-sigma, 5 sigma-sigma, 6 first sigma derivative. Open shell, 24
// entries: 0-2 and 3-5 the two gradients, 6-8 f, 9-11 vs, 12-17 frs, 18-23 fss. Reordering a
// push_back here means renumbering the reader.
void XCMatrix::TDKernelGGA(bool open_shell, bool spin_flip, const MatrixXd& grad1,
                           const MatrixXd& grad2, const std::vector<VectorXd>& vs,
                           const std::vector<VectorXd>& f, const std::vector<VectorXd>& frs,
                           const std::vector<VectorXd>& fss, std::vector<VectorXd>& kernel) const {
  // CalcTDKernelCore takes the LDA form for this combination, so the stop concerns other ways of
  // getting here.
  if (open_shell && spin_flip)
    RunStatus::ErrorTerminate(
        " Something Wrong, SpinFlip-U(X)TDDFT with GGA Must Use ALDA0 approx. (in %s at line %d, "
        "%s)",
        VEXALO_WHERE);
  const VectorXd& w = Weights;
  kernel.clear();
  int weighted_from = 0;
  if (!open_shell) {
    for (int d = 0; d < 3; ++d) kernel.push_back(2.0 * grad1.row(d).transpose());
    if (!spin_flip) {
      // The halves anticipate the V + V^T at the end of the contraction, which counts the density
      // term twice: f[0] = -0.4 and f[1] = -0.1 are stored as -0.25 and act as -0.5.
      kernel.push_back(0.5 * (f[0] + f[1]));
      kernel.push_back(0.5 * (frs[0] + frs[1] + frs[2]));
      // A trial density changes all three sigmas by the same amount. At equal spin densities
      // fss[4] equals fss[1], which gives the factor 2 on fss[1].
      kernel.push_back(fss[0] + 2.0 * fss[1] + fss[2] + 0.5 * fss[3]);
      kernel.push_back(2.0 * vs[0] + vs[1]);
    } else {
      // Here the beta trial density is minus the alpha one: the change of the ab sigma cancels, so
      // frs[1], fss[1] and fss[3] drop out and the bb terms change sign.
      kernel.push_back(0.5 * (f[0] - f[1]));
      kernel.push_back(0.5 * (frs[0] - frs[2]));
      kernel.push_back(fss[0] - fss[2]);
      kernel.push_back(2.0 * vs[0] - vs[1]);
    }
    // The gradient entries stay unweighted because the contraction multiplies them with weighted
    // entries; weighting them as well would count the weights more than once.
    weighted_from = 3;
  } else {
    for (int d = 0; d < 3; ++d) kernel.push_back(2.0 * grad1.row(d).transpose());
    for (int d = 0; d < 3; ++d) kernel.push_back(2.0 * grad2.row(d).transpose());
    // The 0.5 on the f entries again allows for the final symmetrization. The other factors fit
    // the intermediates of CalcTDKxcMatrixCoreU, where A and C are half the changes of the aa and
    // bb sigmas while B is the full change of the ab one.
    kernel.push_back(0.5 * f[0]);
    kernel.push_back(0.5 * f[1]);
    kernel.push_back(0.5 * f[2]);
    kernel.push_back(vs[0]);
    kernel.push_back(0.5 * vs[1]);
    kernel.push_back(vs[2]);
    kernel.push_back(frs[0]);
    kernel.push_back(0.5 * frs[1]);
    kernel.push_back(frs[2]);
    kernel.push_back(frs[3]);
    kernel.push_back(0.5 * frs[4]);
    kernel.push_back(frs[5]);
    kernel.push_back(2.0 * fss[0]);
    kernel.push_back(fss[1]);
    kernel.push_back(2.0 * fss[2]);
    kernel.push_back(0.5 * fss[3]);
    kernel.push_back(fss[4]);
    kernel.push_back(2.0 * fss[5]);
    weighted_from = 6;
  }
  const int nk = static_cast<int>(kernel.size());
#pragma omp parallel for schedule(dynamic, 1) num_threads(NumThreads)
  for (int e = weighted_from; e < nk; ++e) kernel[e] = kernel[e].cwiseProduct(w);
}

void XCMatrix::CalcTDKxcMatrix(bool gga, bool pairs, bool alda0, int n,
                               const std::vector<VectorXd>& kernel,
                               const std::vector<MatrixXd>& densities,
                               std::vector<MatrixXd>& out) const {
  // With nothing to contract, out is left untouched.
  if (n <= 0) return;
  const int nbf = NumBasisFunctions;
  // In pair mode densities and out hold 2n matrices, alpha at 2t and beta at 2t + 1.
  const int nout = pairs ? 2 * n : n;
  // The form always matches the kernel: the gradient form only for a gradient functional
  // without alda0 (the spin-flip kernel is one LDA-form vector).
  const bool grad_form = gga && !alda0 && static_cast<int>(kernel.size()) >= 7;
  // Only the symmetric part of a trial density has a density on the grid.
  std::vector<MatrixXd> sym(nout);
  for (int i = 0; i < nout; ++i) sym[i] = 0.5 * (densities[i] + densities[i].transpose());
  // Each thread sums into its own full-size matrices, which avoids locks but costs memory: 8
  // threads and 10 pairs hold 160 nbf by nbf matrices.
  std::vector<MatrixXd> partial(static_cast<size_t>(NumThreads) * nout);
#pragma omp parallel num_threads(NumThreads)
  {
    const int thread = omp_get_thread_num();
    for (int i = 0; i < nout; ++i)
      partial[static_cast<size_t>(thread) * nout + i].setZero(nbf, nbf);
    // Declared inside the parallel region, so each thread has its own work arrays and reuses them
    // from batch to batch.
    MatrixXd phi, g[3], sub, T, V, W;
    std::vector<VectorXd> rho(nout);
    std::vector<MatrixXd> grad(nout);
#pragma omp for schedule(dynamic, 1)
    for (int b = 0; b < static_cast<int>(Batches.size()); ++b) {
      const Batch& batch = Batches[b];
      const int nf = static_cast<int>(batch.functions.size());
      const int m = batch.end - batch.begin;
      if (nf == 0) continue;
      EvaluateBatch(batch, thread, phi, grad_form ? g : nullptr);
      // Trial densities (and gradients) on the batch's points.
      for (int i = 0; i < nout; ++i) {
        // Cuts the density down to the batch's functions, so the products below scale with nf and
        // not with the whole basis.
        sub.resize(nf, nf);
        for (int c = 0; c < nf; ++c)
          for (int r = 0; r < nf; ++r) sub(r, c) = sym[i](batch.functions[r], batch.functions[c]);
        // T serves both the density and its gradient, so the costly product is formed once per
        // trial density.
        T.noalias() = phi * sub;
        rho[i] = T.cwiseProduct(phi).rowwise().sum();
        if (grad_form) {
          // The product rule gives two terms, equal because sub is symmetric; hence the single
          // product with a factor 2 below.
          grad[i].resize(3, m);
          for (int d = 0; d < 3; ++d)
            grad[i].row(d) = 2.0 * T.cwiseProduct(g[d]).rowwise().sum().transpose();
        }
      }
      // Maps batch-local function numbers back to the basis and adds to this thread's matrix.
      auto scatter = [&](int i, const MatrixXd& M) {
        MatrixXd& o = partial[static_cast<size_t>(thread) * nout + i];
        for (int c = 0; c < nf; ++c)
          for (int r = 0; r < nf; ++r) o(batch.functions[r], batch.functions[c]) += M(r, c);
      };
      // rho, grad and phi count points from the start of the batch, the kernel from the start of
      // the grid; p0 bridges the two.
      const int p0 = batch.begin;
      if (!pairs) {
        for (int i = 0; i < nout; ++i) {
          CalcTDKxcMatrixCoreR(gga, alda0, kernel, p0, phi, g, rho[i], grad[i], V);
          scatter(i, V);
        }
      } else {
        for (int t = 0; t < n; ++t) {
          CalcTDKxcMatrixCoreU(grad_form, rho[2 * t], rho[2 * t + 1], grad[2 * t], grad[2 * t + 1],
                               kernel, p0, phi, g, V, W);
          scatter(2 * t, V);
          scatter(2 * t + 1, W);
        }
      }
    }
  }
  // Adds to what out already holds, so the caller must supply nout matrices of the right size,
  // zeroed if only this contribution is wanted.
  for (int i = 0; i < nout; ++i)
    for (int t = 0; t < NumThreads; ++t) out[i] += partial[static_cast<size_t>(t) * nout + i];
}

void XCMatrix::CalcTDKxcMatrixCoreR(bool gga, bool alda0, const std::vector<VectorXd>& kernel,
                                    int first, const MatrixXd& phi, const MatrixXd* grad_phi,
                                    const VectorXd& rho, const MatrixXd& grad,
                                    MatrixXd& out) const {
  const int m = static_cast<int>(phi.rows());
  if (!(gga && !alda0 && static_cast<int>(kernel.size()) >= 7)) {
    // The LDA-form entry carries no half, and phi^T diag(v) phi is already symmetric, so this
    // branch does not symmetrize.
    VectorXd v = kernel[0].segment(first, m).cwiseProduct(rho);
    MatrixXd Z = phi.array().colwise() * v.array();
    out.noalias() = phi.transpose() * Z;
    return;
  }
  const MatrixXd* g = grad_phi;
  // a is the change of sigma at each point: the stored doubled ground-state gradient times the
  // trial gradient.
  VectorXd a = VectorXd::Zero(m);
  for (int d = 0; d < 3; ++d)
    a += kernel[d].segment(first, m).cwiseProduct(grad.row(d).transpose());
  VectorXd s = kernel[3].segment(first, m).cwiseProduct(rho) +
               kernel[4].segment(first, m).cwiseProduct(a);
  // The factor 2 undoes the half stored in entry 4: the gradient part needs both V and its
  // transpose to complete the product rule, so it is not double counted.
  VectorXd ap = kernel[5].segment(first, m).cwiseProduct(a) +
                2.0 * kernel[4].segment(first, m).cwiseProduct(rho);
  MatrixXd Z = phi.array().colwise() * s.array();
  for (int d = 0; d < 3; ++d) {
    VectorXd h = kernel[6].segment(first, m).cwiseProduct(grad.row(d).transpose()) +
                 kernel[d].segment(first, m).cwiseProduct(ap);
    // Folding the gradient terms into Z leaves a single matrix product for the whole batch.
    Z.array() += g[d].array().colwise() * h.array();
  }
  MatrixXd V;
  V.noalias() = phi.transpose() * Z;
  out = V + V.transpose();
}

void XCMatrix::CalcTDKxcMatrixCoreU(bool gga, const VectorXd& ra, const VectorXd& rb,
                                    const MatrixXd& ga, const MatrixXd& gb,
                                    const std::vector<VectorXd>& kernel, int first,
                                    const MatrixXd& phi, const MatrixXd* grad_phi,
                                    MatrixXd& out_a, MatrixXd& out_b) const {
  const int m = static_cast<int>(phi.rows());
  const int p0 = first;
  if (!gga) {
    // Entry 1, the mixed derivative, serves both spins: it carries the beta density into va and
    // the alpha density into vb.
    VectorXd va = kernel[0].segment(p0, m).cwiseProduct(ra) +
                  kernel[1].segment(p0, m).cwiseProduct(rb);
    VectorXd vb = kernel[1].segment(p0, m).cwiseProduct(ra) +
                  kernel[2].segment(p0, m).cwiseProduct(rb);
    MatrixXd Z = phi.array().colwise() * va.array();
    out_a.noalias() = phi.transpose() * Z;
    Z = phi.array().colwise() * vb.array();
    out_b.noalias() = phi.transpose() * Z;
    return;
  }
  const MatrixXd* g = grad_phi;
  // Yields a view of the batch's stretch of entry e, not a copy.
  auto K = [&](int e) { return kernel[e].segment(p0, m); };
  // Ground-state spin-density gradients: half the stored entries.
  VectorXd A = VectorXd::Zero(m), B = VectorXd::Zero(m), C = VectorXd::Zero(m);
  for (int d = 0; d < 3; ++d) {
    VectorXd g0a = 0.5 * K(d), g0b = 0.5 * K(3 + d);
    // A is half the change of the aa sigma: a ground-state gradient of 0.2 and a trial gradient of
    // 0.1 along x give 0.02, while sigma changes by 0.04. The stored 2.0 * fss[0] makes up for it.
    A += g0a.cwiseProduct(ga.row(d).transpose());
    B += g0a.cwiseProduct(gb.row(d).transpose()) + g0b.cwiseProduct(ga.row(d).transpose());
    C += g0b.cwiseProduct(gb.row(d).transpose());
  }
  // Da and Db are the halved changes of the alpha and beta density derivatives, doubled back by
  // the symmetrization.
  VectorXd Da = K(6).cwiseProduct(ra) + K(7).cwiseProduct(rb) + K(12).cwiseProduct(A) +
                K(13).cwiseProduct(B) + K(14).cwiseProduct(C);
  VectorXd Db = K(7).cwiseProduct(ra) + K(8).cwiseProduct(rb) + K(15).cwiseProduct(A) +
                K(16).cwiseProduct(B) + K(17).cwiseProduct(C);
  // F and H are the changes of the aa and bb sigma derivatives, G half that of the ab one. Entries
  // 12 to 17 return with the roles of density and sigma exchanged, which keeps the response
  // operator symmetric.
  VectorXd F = K(18).cwiseProduct(A) + K(19).cwiseProduct(B) + K(20).cwiseProduct(C) +
               K(12).cwiseProduct(ra) + K(15).cwiseProduct(rb);
  VectorXd G = K(19).cwiseProduct(A) + K(21).cwiseProduct(B) + K(22).cwiseProduct(C) +
               K(13).cwiseProduct(ra) + K(16).cwiseProduct(rb);
  VectorXd H = K(20).cwiseProduct(A) + K(22).cwiseProduct(B) + K(23).cwiseProduct(C) +
               K(14).cwiseProduct(ra) + K(17).cwiseProduct(rb);
  MatrixXd Za = phi.array().colwise() * Da.array();
  MatrixXd Zb = phi.array().colwise() * Db.array();
  for (int d = 0; d < 3; ++d) {
    VectorXd g0a = 0.5 * K(d), g0b = 0.5 * K(3 + d);
    // The outer 2 comes from differentiating the squared gradient. The mixed terms have no such
    // factor, which is why G and entry 10 are stored as halves.
    VectorXd ha = 2.0 * (g0a.cwiseProduct(F) + g0b.cwiseProduct(G) +
                         K(9).cwiseProduct(ga.row(d).transpose()) +
                         K(10).cwiseProduct(gb.row(d).transpose()));
    VectorXd hb = 2.0 * (g0a.cwiseProduct(G) + g0b.cwiseProduct(H) +
                         K(10).cwiseProduct(ga.row(d).transpose()) +
                         K(11).cwiseProduct(gb.row(d).transpose()));
    Za.array() += g[d].array().colwise() * ha.array();
    Zb.array() += g[d].array().colwise() * hb.array();
  }
  MatrixXd V;
  // V is evaluated before its transpose is added, and is then reused for beta; both outputs are
  // overwritten, and the caller's scatter does the accumulating.
  V.noalias() = phi.transpose() * Za;
  out_a = V + V.transpose();
  V.noalias() = phi.transpose() * Zb;
  out_b = V + V.transpose();
}

}  // namespace vexalo
