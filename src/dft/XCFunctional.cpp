// Construction, references and evaluation of a named functional over libxc.
#include "dft/XCFunctional.h"

#include <algorithm>
#include <cstring>

#include "system/RunStatus.h"

namespace vexalo {

namespace {

// libxc's family codes (5.x reports hybrids as 32 and 64, later versions as 2 and 4).
constexpr int FamilyLDA = 1;
constexpr int FamilyGGA = 2;
constexpr int FamilyMGGA = 4;
constexpr int FamilyHybridGGA = 32;
constexpr int FamilyHybridMGGA = 64;

// Adds one record's results to the caller's arrays. libxc writes into local arrays first and their
// contents are then added, so CalcEXCVXC can run exchange and correlation one after the other into
// the same outputs. The caller must therefore have cleared those outputs beforehand.
void Evaluate(const xc_func_type& func, int np, const double* rho, const double* sigma,
              const double* lapl, const double* tau, double* exc, double* vrho, double* vsigma,
              double* vlapl, double* vtau) {
  const size_t n = static_cast<size_t>(np);
  const int family = func.info->family;
  const bool gga = family == FamilyGGA || family == FamilyHybridGGA;
  const bool mgga = family == FamilyMGGA || family == FamilyHybridMGGA;
  if (family != FamilyLDA && !gga && !mgga) {
    RunStatus::ErrorTerminate("Unsupported XC_FAMILY. (in %s at line %d, %s)", VEXALO_WHERE);
  }
  // The length 2 n suits both spin settings. For an unpolarized record libxc fills the first n
  // entries of vr and the rest stay zero, so adding the full length below leaves the upper half of
  // vrho unchanged.
  std::vector<double> e(n, 0.0), vr(2 * n, 0.0), vs, vl, vt;
  // Zero-filled stand-ins for inputs the functional does not read: libxc is never handed a
  // null array.
  std::vector<double> zeros;
  // Requests within one call have the same size, 3 n, although lapl and tau need at most 2 n. The
  // vector thus grows once and pointers returned earlier stay valid; a larger later request would
  // reallocate it and leave them dangling.
  auto input = [&](const double* p, size_t size) -> const double* {
    if (p) return p;
    if (zeros.size() < size) zeros.assign(size, 0.0);
    return zeros.data();
  };
  if (family == FamilyLDA) {
    xc_lda_exc_vxc(&func, n, rho, e.data(), vr.data());
  } else if (gga) {
    vs.assign(3 * n, 0.0);
    xc_gga_exc_vxc(&func, n, rho, input(sigma, 3 * n), e.data(), vr.data(), vs.data());
  } else {
    vs.assign(3 * n, 0.0);
    vl.assign(2 * n, 0.0);
    vt.assign(2 * n, 0.0);
    const double* s = input(sigma, 3 * n);
    const double* l = input(lapl, 3 * n);
    const double* t = input(tau, 3 * n);
    xc_mgga_exc_vxc(&func, n, rho, s, l, t, e.data(), vr.data(), vs.data(), vl.data(),
                    vt.data());
  }
  for (size_t i = 0; i < n; ++i) exc[i] += e[i];
  for (size_t i = 0; i < 2 * n; ++i) vrho[i] += vr[i];
  if ((gga || mgga) && vsigma)
    for (size_t i = 0; i < 3 * n; ++i) vsigma[i] += vs[i];
  // If either pointer is null, both derivatives are dropped, matching the paired clearing in
  // CalcEXCVXC.
  if (mgga && vlapl && vtau) {
    for (size_t i = 0; i < 2 * n; ++i) {
      vlapl[i] += vl[i];
      vtau[i] += vt[i];
    }
  }
}

}  // namespace

XCFunctional::XCFunctional(const std::string& name, SpinForm spin) : Spin(spin) {
  std::memset(&FuncX, 0, sizeof(FuncX));
  std::memset(&FuncC, 0, sizeof(FuncC));
  std::memset(&FuncXC, 0, sizeof(FuncXC));
  auto it = AvailableFunctionals.find(name);
  if (it == AvailableFunctionals.end()) {
    RunStatus::ErrorTerminate("The functional \"%s\" is not available. (in %s at line %d, %s)",
                              name.c_str(), VEXALO_WHERE);
  }
  (this->*(it->second))();
  // Must follow the set-up member, since it reads the HasX, HasC and HasXC flags and the records
  // that member initialized.
  CollectReferences();
}

XCFunctional::~XCFunctional() {
  // The flags are set right after xc_func_init, so xc_func_end reaches just the records that were
  // initialized.
  if (HasX) xc_func_end(&FuncX);
  if (HasC) xc_func_end(&FuncC);
  if (HasXC) xc_func_end(&FuncXC);
  References.clear();
}

bool XCFunctional::IsAvailable(const std::string& name) {
  return AvailableFunctionals.count(name) > 0;
}

void XCFunctional::CollectReferences() {
  References.clear();
  const xc_func_type* records[3] = {HasX ? &FuncX : nullptr, HasC ? &FuncC : nullptr,
                                    HasXC ? &FuncXC : nullptr};
  for (const xc_func_type* f : records) {
    if (!f) continue;
    // libxc ends the list with a null pointer when it has fewer than XC_MAX_REFERENCES entries.
    for (int i = 0; i < XC_MAX_REFERENCES; ++i) {
      const func_reference_type* ref = f->info->refs[i];
      if (!ref) break;
      References.push_back(xc_func_reference_get_ref(ref));
    }
  }
  // std::unique removes adjacent repeats only, so the sort has to come first.
  std::sort(References.begin(), References.end());
  References.erase(std::unique(References.begin(), References.end()), References.end());
}

void XCFunctional::CalcEXCVXC(int np, const double* rho, const double* sigma, const double* lapl,
                              const double* tau, double* exc, double* vrho, double* vsigma,
                              double* vlapl, double* vtau) const {
  // Without points the outputs are left as they were, not cleared.
  if (np <= 0) return;
  const size_t n = static_cast<size_t>(np);
  std::fill(exc, exc + n, 0.0);
  std::fill(vrho, vrho + 2 * n, 0.0);
  if (vsigma) std::fill(vsigma, vsigma + 3 * n, 0.0);
  if (vlapl && vtau) {
    std::fill(vlapl, vlapl + 2 * n, 0.0);
    std::fill(vtau, vtau + 2 * n, 0.0);
  }
  if (HasX) Evaluate(FuncX, np, rho, sigma, lapl, tau, exc, vrho, vsigma, vlapl, vtau);
  if (HasC) Evaluate(FuncC, np, rho, sigma, lapl, tau, exc, vrho, vsigma, vlapl, vtau);
  if (HasXC) Evaluate(FuncXC, np, rho, sigma, lapl, tau, exc, vrho, vsigma, vlapl, vtau);
}

}  // namespace vexalo
