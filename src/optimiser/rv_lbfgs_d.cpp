// L-BFGS: the instance list and the two-loop recursion. The first step after init or restart
// is steepest descent of fixed length 0.02 (in the caller's length unit); later steps use the
// last M pairs and are reversed when they point uphill.
#include "optimiser/rv_lbfgs_d.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_lapack.h"

namespace rivevu {

namespace {

// Proposes optimisation steps from a short history of position and gradient changes, kept
// separately for each named instance. The instances form a linked list, and stepping, restarting,
// preconditioning and destroying act on the current one, lbfgs. A further instance takes two
// calls: rv_lbfgs_select with is_new leaves the name in newtag, then rv_lbfgs_init appends the
// record and makes it current. rv_lbfgs_step needs x and g of the same point and compares them
// with those of its previous call to form a history pair. The tinit here tells whether a list
// exists, the one in a record whether that instance is ready.
lbfgs_type* lbfgs = nullptr;
lbfgs_type* lbfgs_first = nullptr;
bool tinit = false;
std::string newtag = "none";

constexpr double kFirstStepLength = 0.02;

std::string Pad40(const std::string& tag) {
  std::string s = tag.substr(0, std::min<size_t>(tag.size(), 40));
  s.resize(40, ' ');
  return s;
}

std::string Trim(const std::string& tag) {
  const size_t end = tag.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : tag.substr(0, end + 1);
}

// Only trailing blanks are ignored, so a stored tag of "main" plus 36 blanks equals the bare name,
// while a leading blank still makes a difference.
bool SameTag(const std::string& a, const std::string& b) { return Trim(a) == Trim(b); }

void FreeArrays(lbfgs_type* record) {
  if (record->store.allocated()) deallocate_r1(record->store);
  if (record->oldx.allocated()) deallocate_r1(record->oldx);
  if (record->rho.allocated()) deallocate_r1(record->rho);
  if (record->alpha.allocated()) deallocate_r1(record->alpha);
  if (record->step.allocated()) deallocate_r2(record->step);
  if (record->dgrad.allocated()) deallocate_r2(record->dgrad);
}

// The list-wide flag has to be tested first: lbfgs is null while no list exists, and the second
// test dereferences it.
void CheckCurrent() {
  if (!tinit) rv_fail("LBFGS not initialised!");
  if (!lbfgs->tinit) {
    std::printf(" Instance of L-BFGS:%s\n", Trim(lbfgs->tag).c_str());
    rv_fail("This instance of LBFGS not initialised!");
  }
}

}  // namespace

const lbfgs_type* rv_lbfgs_current() { return lbfgs; }
lbfgs_type* rv_lbfgs_first() { return lbfgs_first; }
bool rv_lbfgs_initialised() { return tinit; }

void rv_lbfgs_select(const std::string& tag, bool is_new) {
  if (!tinit) {
    rv_lbfgs_init(1, 1);
    // The 1 by 1 "main" record only gives the list a head. Clearing its flag makes rv_lbfgs_step
    // refuse it and rv_lbfgs_exists report it as absent until rv_lbfgs_init sets it up with real
    // sizes.
    lbfgs->tinit = 0;
  }
  // The loop stops at the matching record or at the last one, so the tag has to be compared once
  // more afterwards to tell the two cases apart.
  lbfgs_type* current = lbfgs_first;
  while (current->next) {
    if (SameTag(current->tag, tag)) break;
    current = current->next;
  }
  if (is_new) {
    if (SameTag(current->tag, tag)) {
      std::printf(" Error, instance %s already exists and selected with flag 'new'\n",
                  Trim(tag).c_str());
      rv_fail("Error selecting new hdlcopt instance");
    }
    lbfgs = current;
    // Nothing is allocated yet; the name waits here for the next rv_lbfgs_init.
    newtag = Pad40(tag);
    return;
  }
  if (SameTag(current->tag, tag)) {
    lbfgs = current;
    return;
  }
  std::printf(" Error, instance %s does not exist\n", Trim(tag).c_str());
  std::printf(" Existing inctances:\n");
  for (lbfgs_type* r = lbfgs_first; r; r = r->next) std::printf(" --%s--\n", Trim(r->tag).c_str());
  rv_fail("Error selecting new hdlcopt instance");
}

void rv_lbfgs_deselect() {
  if (!tinit) return;
  rv_lbfgs_select("main", false);
  // Without this a name left over from an earlier selection would be used by the next
  // rv_lbfgs_init.
  newtag = Pad40("main");
}

void rv_lbfgs_exists(const std::string& tag, bool& exists) {
  exists = false;
  if (!tinit) return;
  for (lbfgs_type* r = lbfgs_first; r; r = r->next) {
    // A record stays in the list after its instance is destroyed, so a matching tag alone does not
    // mean that the instance can be used.
    if (SameTag(r->tag, tag) && r->tinit) {
      exists = true;
      return;
    }
  }
}

void rv_lbfgs_init(int32_t nvar, int32_t mem) {
  if (tinit) {
    if (Trim(newtag) == "main") {
      // With a list present, "main" may be initialised only over a record of size 1, such as the
      // placeholder made by rv_lbfgs_select. Its small arrays are released before the real ones
      // are allocated below.
      if (Trim(lbfgs->tag) != "main" || lbfgs->n != 1)
        rv_fail("L-BFGS main instance is allready initialised");
      FreeArrays(lbfgs);
    } else {
      // The head is not compared because it is always "main", which the other branch handles. The
      // walk ends on the last record, where the new one is attached.
      lbfgs_type* r = lbfgs_first;
      while (r->next) {
        r = r->next;
        if (SameTag(r->tag, newtag)) {
          std::printf(" Instance with name %s already initialised\n", Trim(newtag).c_str());
          rv_fail("Instance with name already initialised");
        }
      }
      r->next = new lbfgs_type;
      lbfgs = r->next;
      lbfgs->next = nullptr;
    }
  } else {
    tinit = true;
    newtag = Pad40("main");
    if (lbfgs) rv_fail("This instance of LBFGS has already been initialised");
    lbfgs = new lbfgs_type;
    lbfgs->next = nullptr;
    lbfgs_first = lbfgs;
  }
  lbfgs->tag = newtag;
  lbfgs->tinit = 1;
  lbfgs->n = nvar;
  lbfgs->m = mem;
  lbfgs->tprecon = 0;
  if (lbfgs->n <= 0) rv_fail("nvar in L-BFGS has to be > 0");
  if (lbfgs->m <= 0) rv_fail("Nmem in L-BFGS has to be > 0");
  allocate_r1(lbfgs->store, lbfgs->n);
  allocate_r1(lbfgs->oldx, lbfgs->n);
  allocate_r1(lbfgs->rho, lbfgs->m);
  allocate_r1(lbfgs->alpha, lbfgs->m);
  allocate_r2(lbfgs->step, lbfgs->m, lbfgs->n);
  allocate_r2(lbfgs->dgrad, lbfgs->m, lbfgs->n);
  lbfgs->iter = 0;
  lbfgs->store.fill(0.0);
  lbfgs->oldx.fill(0.0);
  lbfgs->rho.fill(0.0);
  lbfgs->alpha.fill(0.0);
  lbfgs->step.fill(0.0);
  lbfgs->dgrad.fill(0.0);
}

void rv_lbfgs_restart() {
  if (!tinit) rv_fail("LBFGS not initialised!");
  if (!lbfgs->tinit) {
    std::printf(" Instance of L-BFGS:%s\n", Trim(lbfgs->tag).c_str());
    rv_fail("This instance of LBFGS not initialised!");
  }
  if (printl > 3) {
    if (Trim(lbfgs->tag) == "main")
      std::printf(" Restarting L-BFGS optimiser\n");
    else
      std::printf(" Restarting L-BFGS optimiser, instance: %s\n", Trim(lbfgs->tag).c_str());
  }
  // Resetting the counter is enough: the next step takes the first-step branch, which sets point
  // back to 1, and old pairs are not read because the loops cover only pairs stored since then. A
  // preconditioner stays in force.
  lbfgs->iter = 0;
}

void rv_lbfgs_destroy() {
  if (!tinit) return;
  // A destroyed instance has no arrays left; releasing it again is outside the protocol and
  // would stop the run in the allocation service, so it is refused here quietly.
  if (lbfgs->tinit) {
    FreeArrays(lbfgs);
    if (lbfgs->tprecon && lbfgs->precon.allocated()) deallocate_r2(lbfgs->precon);
    lbfgs->tinit = 0;
  }
  // The first instance that is still ready becomes current. The records themselves are deleted
  // only when none is left, after which the module is back in its uninitialised state and a new
  // list can be started.
  for (lbfgs_type* r = lbfgs_first; r; r = r->next) {
    if (r->tinit) {
      lbfgs = r;
      return;
    }
  }
  lbfgs = lbfgs_first;
  tinit = false;
  lbfgs_type* r = lbfgs_first;
  while (r) {
    lbfgs_type* next = r->next;
    delete r;
    r = next;
  }
  lbfgs = nullptr;
  lbfgs_first = nullptr;
}

void rv_lbfgs_step(const double* x, const double* g, double* step_) {
  CheckCurrent();
  lbfgs_type& b = *lbfgs;
  const int32_t n = b.n, m = b.m;
  if (b.iter == 0) {
    b.point = 1;
    b.iter = 1;
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) sum += g[i] * g[i];
    // For g = (3, 4) the length is 5 and the step is (-0.012, -0.016), which has length 0.02
    // whatever the size of the gradient.
    const double length = std::sqrt(sum);
    // A zero gradient gives a zero step instead of 0/0.
    for (int32_t i = 0; i < n; ++i) step_[i] = length > 0.0 ? -(kFirstStepLength * g[i]) / length : 0.0;
    for (int32_t i = 1; i <= n; ++i) {
      b.store(i) = g[i - 1];
      b.oldx(i) = x[i - 1];
    }
    return;
  }
  // Pair slots are rows of the (m, n) history; gather them into contiguous vectors once.
  auto s_of = [&](int32_t k, std::vector<double>& v) {
    for (int32_t i = 1; i <= n; ++i) v[i - 1] = b.step(k, i);
  };
  auto y_of = [&](int32_t k, std::vector<double>& v) {
    for (int32_t i = 1; i <= n; ++i) v[i - 1] = b.dgrad(k, i);
  };
  const int32_t k = b.point;
  std::vector<double> s(n), y(n), q(n), diag(n);
  // The pair is built from the positions really visited, not from the step returned last time, so
  // it stays correct when the caller has scaled that step.
  for (int32_t i = 1; i <= n; ++i) {
    s[i - 1] = x[i - 1] - b.oldx(i);
    y[i - 1] = g[i - 1] - b.store(i);
  }
  const double ys = ddot(n, y.data(), s.data());
  const double yy = ddot(n, y.data(), y.data());
  if (ys == 0.0 || yy == 0.0) {
    // A degenerate pair (no change of the gradient, or a change orthogonal to the step) would
    // divide by zero: it is not stored, and this step starts afresh as a first step from the
    // current point. Pairs of negative curvature are kept and used as they are.
    b.iter = 0;
    // With iter at 0 the nested call takes the first-step branch and returns, so the recursion
    // goes one level deep.
    rv_lbfgs_step(x, g, step_);
    return;
  }
  for (int32_t i = 1; i <= n; ++i) {
    b.step(k, i) = s[i - 1];
    b.dgrad(k, i) = y[i - 1];
  }
  // The slots form a ring, and point now names the slot the next pair will fill. With m = 3 the
  // pairs go to slots 1, 2, 3, 1 and so on, the oldest being overwritten.
  b.point = b.point + 1 > m ? 1 : b.point + 1;
  b.iter += 1;
  // The first call stores no pair, hence the minus one. With m = 3 the second call uses one pair
  // and the fifth, where iter is 5, uses three.
  const int32_t bound = b.iter - 1 > m ? m : b.iter - 1;
  // This scaled unit matrix is the starting guess of the inverse Hessian; ys / yy gives it the
  // curvature seen in the newest pair.
  for (int32_t i = 0; i < n; ++i) diag[i] = ys / yy;
  b.rho(k) = 1.0 / ys;
  // Starting from the negative gradient makes the result a step direction directly, with no change
  // of sign at the end.
  for (int32_t i = 0; i < n; ++i) q[i] = -g[i];

  std::vector<double> work(n);
  int32_t c = b.point;
  for (int32_t it = 0; it < bound; ++it) {
    // This runs from the newest pair to the oldest. With m = 3 and point = 1, c becomes 0, wraps
    // to 3, and the slots visited are 3, 2, 1. Each alpha is kept for the second loop.
    c -= 1;
    if (c == 0) c = m;
    s_of(c, work);
    b.alpha(c) = b.rho(c) * ddot(n, work.data(), q.data());
    y_of(c, work);
    for (int32_t i = 0; i < n; ++i) q[i] -= b.alpha(c) * work[i];
  }
  if (!b.tprecon) {
    for (int32_t i = 0; i < n; ++i) q[i] *= diag[i];
  } else {
    // A preconditioner replaces the ys / yy scaling altogether. The product is collected in diag
    // because every element needs the unchanged q; diag serves only as a buffer here.
    for (int32_t i = 1; i <= n; ++i) {
      double sum = 0.0;
      for (int32_t j = 1; j <= n; ++j) sum += b.precon(j, i) * q[j - 1];
      diag[i - 1] = sum;
    }
    q = diag;
  }
  // c still stands on the oldest pair, so this loop goes forward to the newest without resetting
  // it. The order must mirror the first loop, or the alpha values would not belong to the
  // corrections made.
  for (int32_t it = 0; it < bound; ++it) {
    y_of(c, work);
    const double beta = b.rho(c) * ddot(n, work.data(), q.data());
    s_of(c, work);
    for (int32_t i = 0; i < n; ++i) q[i] += (b.alpha(c) - beta) * work[i];
    c += 1;
    if (c > m) c = 1;
  }
  // The direction is parked in the slot of the next pair, before any change of sign. The next call
  // writes a true position difference there before reading the slot, or starts afresh.
  for (int32_t i = 1; i <= n; ++i) b.step(b.point, i) = q[i - 1];
  double sign = 1.0;
  // A positive product with the gradient means uphill. This can happen because pairs with negative
  // ys are kept, which makes rho and the scaling negative.
  if (ddot(n, q.data(), g) > 0.0) {
    if (printl > 3) std::printf(" Inverting BFGS direction\n");
    sign = -1.0;
  }
  for (int32_t i = 0; i < n; ++i) step_[i] = sign * q[i];
  for (int32_t i = 1; i <= n; ++i) {
    b.store(i) = g[i - 1];
    b.oldx(i) = x[i - 1];
  }
}

void rv_lbfgs_precon(const double* precon) {
  if (!tinit) rv_fail("LBFGS not initialised in lbfgs_precon!");
  if (!lbfgs->tinit) {
    std::printf(" Instance of L-BFGS:%s\n", Trim(lbfgs->tag).c_str());
    rv_fail("This instance of LBFGS not initialised!");
  }
  if (!lbfgs->tprecon) {
    lbfgs->tprecon = 1;
    allocate_r2(lbfgs->precon, lbfgs->n, lbfgs->n);
  }
  // The n * n values are copied in storage order, without transposing. The cast comes before the
  // product because n * n exceeds 32 bits from n = 46341 on.
  for (size_t i = 0; i < static_cast<size_t>(lbfgs->n) * lbfgs->n; ++i)
    lbfgs->precon.data()[i] = precon[i];
}

double ddot_internal(int32_t n, const double* dx, int32_t incx, const double* dy, int32_t incy) {
  double sum = 0.0;
  if (n <= 0) return 0.0;
  if (incx == 1 && incy == 1) {
    // The remainder is summed first so that the unrolled loop gets a multiple of five: for n = 12
    // it takes elements 0 and 1, then 2 to 6 and 7 to 11.
    const int32_t rest = n % 5;
    for (int32_t i = 0; i < rest; ++i) sum += dx[i] * dy[i];
    if (n < 5) return sum;
    for (int32_t i = rest; i < n; i += 5)
      sum += dx[i] * dy[i] + dx[i + 1] * dy[i + 1] + dx[i + 2] * dy[i + 2] +
             dx[i + 3] * dy[i + 3] + dx[i + 4] * dy[i + 4];
    return sum;
  }
  // A negative increment walks the vector from its far end, so the start is moved there: n = 4
  // with increment -2 begins at index 6 and ends at 0.
  int32_t ix = incx < 0 ? (1 - n) * incx : 0;
  int32_t iy = incy < 0 ? (1 - n) * incy : 0;
  for (int32_t i = 0; i < n; ++i) {
    sum += dx[ix] * dy[iy];
    ix += incx;
    iy += incy;
  }
  return sum;
}

}  // namespace rivevu
