// The test host's implementations of the library's host routines.
#include "TestHost.h"

#include <algorithm>

#include "optimiser/ri_vevu.h"

namespace rivevu_test {

// The C callbacks below receive no context pointer, so they and the tests meet in this one static
// object. Its recorders keep their contents after a run until the next Reset.
TestHost& Host() {
  static TestHost host;
  return host;
}

// Values go straight into the caller's arrays through the argument pointers. Positions not
// assigned here keep what the caller put there, unless s.extra writes them.
void WriteHostParams(const ParamArgs& a, const HostSettings& s) {
  const int32_t nvar = a.nvarin();
  const int32_t nat = nvar / 3;
  std::copy(s.start.begin(), s.start.end(), a.coords());
  if (s.coords2.empty()) {
    // With nframe 0 the size passed by RunOptimiser holds no room for a second structure, so
    // nothing is copied.
    if (s.nframe > 0) std::copy(s.start.begin(), s.start.end(), a.coords2());
  } else {
    // This copy does not look at nframe, so the vector must fit into nframe * nvar values or it
    // runs into the masses and beyond.
    std::copy(s.coords2.begin(), s.coords2.end(), a.coords2());
  }
  for (int32_t i = 0; i < nat; ++i) {
    // The array holds nat codes, then nat charges, then five integers per constraint from 2 * nat
    // on. For three atoms the codes are at 0 to 2, the charges at 3 to 5 and the first constraint
    // at 6 to 10.
    a.atom_spec()[i] = s.codes.empty() ? 0 : s.codes[i];
    a.atom_spec()[nat + i] = s.charges.empty() ? 1 : s.charges[i];
  }
  a.I(7) = 0;
  a.D(8) = s.tolerance;
  a.I(9) = s.printl;
  a.I(10) = s.maxcycle;
  a.I(11) = -1;
  a.I(12) = 1;
  a.I(13) = s.icoord;
  a.I(14) = 3;
  a.I(15) = 0;
  a.D(16) = s.maxstep;
  a.D(17) = 1.0;
  a.I(19) = s.nimage;
  a.D(20) = s.neb_spring;
  a.I(23) = nat;
  a.I(24) = static_cast<int32_t>(s.constraints.size());
  for (size_t k = 0; k < s.constraints.size(); ++k)
    std::copy(s.constraints[k].begin(), s.constraints[k].end(), a.atom_spec() + 2 * nat + 5 * k);
  a.I(25) = 0;
  a.I(26) = 3;
  a.I(32) = 0;
  a.I(35) = s.nframe;
  a.I(36) = static_cast<int32_t>(s.masses.size());
  // Masses follow the frames and radius factors follow the masses. With three atoms and one frame,
  // the masses fill 9 to 11 and the factors start at 12; without masses they would start at 9.
  std::copy(s.masses.begin(), s.masses.end(), a.coords2() + s.nframe * nvar);
  a.I(37) = 0;
  a.D(52) = s.etolerance;
  a.I(54) = 0;
  a.I(72) = 1;
  a.I(73) = 1;
  a.I(74) = static_cast<int32_t>(s.radius_scaling.size());
  std::copy(s.radius_scaling.begin(), s.radius_scaling.end(),
            a.coords2() + s.nframe * nvar + s.masses.size());
  a.I(78) = 1;
  a.I(82) = 0;
  // Runs last, so a test can override any value written above.
  if (s.extra) s.extra(a);
}

std::string RunOptimiser(const HostSettings& s, Surface surface, std::function<void()> on_neb) {
  TestHost& host = Host();
  // Reset comes first because it also clears the callbacks and settings; assigning them earlier
  // would lose them. Records of a previous run must be read before this point.
  host.Reset();
  // The settings are captured by value because the static host keeps this function after
  // RunOptimiser has returned.
  host.params = [s](const ParamArgs& a) { WriteHostParams(a, s); };
  host.surface = std::move(surface);
  host.hessian = s.hessian;
  host.on_conv = s.on_conv;
  host.multistate = s.multistate;
  host.nimage = s.nimage;
  host.on_neb = std::move(on_neb);
  const int32_t nvar = static_cast<int32_t>(s.start.size());
  const int32_t nat = nvar / 3;
  const int32_t natom_spec = 3 * nat + 5 * static_cast<int32_t>(s.constraints.size());
  const int32_t master = 1;
  try {
    // This size must match the layout in WriteHostParams: frames, then masses, then radius
    // factors. Three atoms with one frame and three masses give 9 + 3 = 12.
    const int32_t nvar2 =
        s.nframe * nvar + static_cast<int32_t>(s.masses.size() + s.radius_scaling.size());
    ri_vevu(&nvar, &nvar2, &natom_spec, &master);
  } catch (const RvError& e) {
    // Only RvError, thrown by rv_error, becomes a returned message; other exceptions pass on to
    // the test.
    return e.what();
  }
  return "";
}

}  // namespace rivevu_test

using rivevu_test::Host;

extern "C" {

void rv_get_params(const int32_t* nvarin, const int32_t* nvarin2, const int32_t* natom_spec,
                   double* coords, double* coords2, int32_t* atom_spec, int32_t* a7, double* a8,
                   int32_t* a9, int32_t* a10, int32_t* a11, int32_t* a12, int32_t* a13,
                   int32_t* a14, int32_t* a15, double* a16, double* a17, int32_t* a18,
                   int32_t* a19, double* a20, int32_t* a21, int32_t* a22, int32_t* a23,
                   int32_t* a24, int32_t* a25, int32_t* a26, int32_t* a27, double* a28,
                   double* a29, int32_t* a30, int32_t* a31, int32_t* a32, int32_t* a33,
                   double* a34, int32_t* a35, int32_t* a36, int32_t* a37, double* a38,
                   double* a39, double* a40, double* a41, int32_t* a42, int32_t* a43,
                   int32_t* a44, double* a45, double* a46, double* a47, double* a48, double* a49,
                   double* a50, int32_t* a51, double* a52, double* a53, int32_t* a54,
                   double* a55, int32_t* a56, int32_t* a57, double* a58, int32_t* a59,
                   double* a60, double* a61, double* a62, double* a63, int32_t* a64,
                   int32_t* a65, int32_t* a66, int32_t* a67, double* a68, double* a69,
                   double* a70, int32_t* a71, int32_t* a72, int32_t* a73, int32_t* a74,
                   double* a75, double* a76, int32_t* a77, int32_t* a78, int32_t* a79,
                   int32_t* a80, int32_t* a81, int32_t* a82) {
  // The leading null pointer shifts the list by one, so that a.p[14] is argument 14 and the
  // positions in WriteHostParams need no offset.
  rivevu_test::ParamArgs a;
  void* list[83] = {nullptr, const_cast<int32_t*>(nvarin), const_cast<int32_t*>(nvarin2),
                    const_cast<int32_t*>(natom_spec), coords, coords2, atom_spec, a7, a8, a9, a10, a11,
                    a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26,
                    a27, a28, a29, a30, a31, a32, a33, a34, a35, a36, a37, a38, a39, a40, a41,
                    a42, a43, a44, a45, a46, a47, a48, a49, a50, a51, a52, a53, a54, a55, a56,
                    a57, a58, a59, a60, a61, a62, a63, a64, a65, a66, a67, a68, a69, a70, a71,
                    a72, a73, a74, a75, a76, a77, a78, a79, a80, a81, a82};
  std::copy(list, list + 83, a.p);
  Host().get_params_calls += 1;
  // Without a params function the call is counted and no argument is written.
  if (Host().params) Host().params(a);
}

void rv_get_gradient(const int32_t* nvar, const double* coords, double* energy, double* gradient,
                     const int32_t*, const int32_t* eval_mode, int32_t*) {
  // The point is recorded before the surface runs, so it stays on record even if the surface
  // throws. A surface must be set, as it is called without a check.
  Host().evaluated.emplace_back(coords, coords + *nvar);
  Host().eval_modes.push_back(*eval_mode);
  *energy = Host().surface(coords, gradient, *nvar);
}

void rv_put_coords(const int32_t* nvar, const int32_t* mode, const double* energy,
                   const double* coords, const int32_t*) {
  Host().put_coords.push_back({*mode, *energy, std::vector<double>(coords, coords + *nvar)});
}

void rv_put_conv(const int32_t* cycle, const double* e, const double* de, const double* te,
                 const double* ms, const double* tms, const double* rs, const double* trs,
                 const double* mg, const double* tmg, const double* rg, const double* trg,
                 const int32_t* converged) {
  // The values fill ConvReport by position. Nearly all are doubles, so a swapped pair would still
  // compile and end up in the wrong fields.
  Host().conv.push_back({*cycle, *e, *de, *te, *ms, *tms, *rs, *trs, *mg, *tmg, *rg, *trg,
                         *converged});
  // The report is stored first, so the callback finds it in conv.back().
  if (Host().on_conv) Host().on_conv();
}

void rv_put_neb(const double* energies, const double* coords, const double* dist,
                const double* gtang, const double* gperp) {
  // The call carries no sizes: the image count comes from the host settings and the coordinates
  // per image from the last evaluated point. Before any evaluation that length is 0 and the stored
  // coords stay empty.
  const size_t n = static_cast<size_t>(Host().nimage);
  const size_t nvar = Host().evaluated.empty() ? 0 : Host().evaluated.back().size();
  Host().neb.push_back({std::vector<double>(energies, energies + n),
                        std::vector<double>(coords, coords + n * nvar),
                        std::vector<double>(dist, dist + n), std::vector<double>(gtang, gtang + n),
                        std::vector<double>(gperp, gperp + n)});
  if (Host().on_neb) Host().on_neb();
}

void rv_error(const char* message, const int32_t* length) {
  // The text is built from the given length, not from a terminating null. The throw unwinds
  // through the library to RunOptimiser, so this call never returns to its caller.
  throw rivevu_test::RvError(std::string(message, static_cast<size_t>(*length)));
}

void rv_update() { Host().updates += 1; }

void rv_get_hessian(const int32_t* nvar, const double* coords, double* hessian, int32_t* status) {
  // Requests are counted even when no Hessian is supplied. The status becomes 0 only when the
  // function exists and returns true.
  Host().hessian_calls += 1;
  if (Host().hessian && Host().hessian(coords, hessian, *nvar)) *status = 0;
}

void rv_get_multistate_gradients(const int32_t* nvar, const double* coords, double* energy,
                                 double* gradient, double* coupling, const int32_t* needcoupling,
                                 const int32_t*, int32_t*) {
  // Points go into the same list as those of rv_get_gradient, but no entry is added to eval_modes,
  // so the two lists need not match by index.
  Host().evaluated.emplace_back(coords, coords + *nvar);
  // Without a coupling request the library holds a one-element coupling array: the model
  // surfaces write their coupling into scratch space then.
  std::vector<double> scratch;
  // Only the local pointer is redirected; the library's own coupling array is left alone, and the
  // scratch space lives until the surface has returned.
  if (*needcoupling == 0) {
    scratch.assign(static_cast<size_t>(*nvar), 0.0);
    coupling = scratch.data();
  }
  if (Host().multistate) Host().multistate(coords, energy, gradient, coupling, *nvar);
}
}
