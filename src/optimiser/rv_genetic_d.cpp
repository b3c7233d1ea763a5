/*
 * Supplies the separate operators of a genetic search on a population matrix that the caller owns,
 * with random numbers drawn through the caller's function. Breeding relies on rows sorted by
 * ascending energy and on an even number of children, which genetic_noffspring delivers. No
 * operator evaluates energies, so the caller has to renew and sort them after breeding or
 * mutation. MinimaStore is independent of the population and keeps its own sorted list.
 */
#include "optimiser/rv_genetic_d.h"

#include <cfloat>
#include <cmath>

namespace rivevu {

namespace {

constexpr double kHuge = DBL_MAX;

// The 1-based column c of 1-based row i.
double& At(double* pop, int32_t ld, int32_t i, int32_t c) {
  return pop[(i - 1) + static_cast<size_t>(c - 1) * ld];
}

}  // namespace

// Children come in pairs, so the count is made even, and at least two rows must survive as
// parents. With 20 individuals, a rate of 0.5 gives 11, raised to 12; 21 individuals at 0.95 give
// 20, cut to 19, raised to 20 and lowered to 18.
int32_t genetic_noffspring(int32_t pop_size, double death_rate) {
  int32_t n = static_cast<int32_t>(pop_size * death_rate) + 1;
  if (n >= pop_size - 1) n = pop_size - 2;
  if (n % 2 == 1) {
    n += 1;
    if (n == pop_size - 1) n -= 2;
  }
  return n;
}

int32_t genetic_nmutations(int32_t pop_size, int32_t nivar, double mutation_rate) {
  const int32_t p = pop_size * nivar;
  const int32_t n = static_cast<int32_t>(std::lround(p * mutation_rate));
  return n > p ? p : n;
}

void genetic_initialpop(double* pop, int32_t ld, int32_t npop, int32_t nivar,
                        const double* princeps, int32_t princeps_stride, const double* radius,
                        const Deviate& draw) {
  for (int32_t i = 1; i <= nivar; ++i)
    At(pop, ld, 1, i) = princeps[static_cast<size_t>(i - 1) * princeps_stride];
  for (int32_t j = 2; j <= npop; ++j)
    for (int32_t i = 1; i <= nivar; ++i) {
      const double r = draw(), big_r = radius[i - 1];
      // Maps the deviate from [0, 1) to [-R, R): with R = 2, r = 0 gives -2 and r = 0.75 gives 1.
      At(pop, ld, j, i) = At(pop, ld, 1, i) + (big_r * (r + r) - big_r);
    }
}

bool genetic_breed(double* pop, int32_t pop_size, int32_t nivar, const double* energies,
                   int32_t noffspring, const Deviate& draw) {
  const int32_t k_surv = pop_size - noffspring;
  auto e = [&](int32_t i) { return energies[i - 1]; };
  std::vector<double> w(k_surv);
  double sum = 0.0;
  for (int32_t i = 1; i <= k_surv; ++i) {
    // Weights are measured from the best row to be replaced. Survivors at -5 and -3 with -1 next
    // give -4 and -2; dividing by their sum -6 makes them 2/3 and 1/3, so lower energy means a
    // better chance.
    w[i - 1] = e(i) - e(k_surv + 1);
    sum += w[i - 1];
  }
  // A ratio without a value (0/0) does not count as uniform.
  const double q1 = std::fabs((e(1) - e(k_surv)) / e(1));
  const double q2 = std::fabs((e(2) - e(k_surv + 1)) / e(2));
  if (sum == 0.0 || q1 < 1.0e-12 || q2 < 1.0e-12) return true;
  for (double& v : w) v /= sum;
  for (int32_t i = 2; i <= k_surv; ++i) w[i - 1] += w[i - 2];
  // Rounding could leave the last cumulative weight just below 1 and a large deviate without a
  // parent.
  w[k_surv - 1] = 1.0;
  auto parent = [&]() {
    const double r = draw();
    if (w[0] > r) return 1;
    for (int32_t k = 2; k <= k_surv; ++k)
      if (w[k - 1] >= r) return k;
    return k_surv;
  };
  for (int32_t p = 1; p <= noffspring / 2; ++p) {
    // With 8 survivors the first pair fills rows 9 and 10; parents come from the rows above, so no
    // child is overwritten or used as a parent.
    const int32_t c1 = k_surv + 2 * p - 1, c2 = k_surv + 2 * p;
    const int32_t ip1 = parent();
    int32_t ip2 = parent();
    while (ip2 == ip1) ip2 = parent();
    int32_t c = static_cast<int32_t>(nivar * draw()) + 1;
    if (c > nivar) c = nivar;
    auto p1 = [&](int32_t v) { return At(pop, pop_size, ip1, v); };
    auto p2 = [&](int32_t v) { return At(pop, pop_size, ip2, v); };
    double d = p1(c) - p2(c);
    // At an end of the chromosome a cut through equal values would copy one parent whole:
    // the cut moves on to the next variable in which the parents differ.
    if ((c == 1 || c == nivar) && std::fabs(d / p1(c)) < 1.0e-9) {
      for (int32_t t = 1; t <= nivar - 1; ++t) {
        c = c % nivar + 1;
        d = p1(c) - p2(c);
        if (std::fabs(d / p1(c)) > 1.0e-9) break;
      }
    }
    const double beta = draw();
    for (int32_t v = 1; v < c; ++v) {
      At(pop, pop_size, c1, v) = p1(v);
      At(pop, pop_size, c2, v) = p2(v);
    }
    // The cut variable is blended and the sum of the pair is kept: 4 and 2 with beta = 0.25 give
    // 3.5 and 2.5. Variables before the cut stay with their parent, those after it are swapped.
    At(pop, pop_size, c1, c) = p1(c) - beta * d;
    At(pop, pop_size, c2, c) = p2(c) + beta * d;
    for (int32_t v = c + 1; v <= nivar; ++v) {
      At(pop, pop_size, c1, v) = p2(v);
      At(pop, pop_size, c2, v) = p1(v);
    }
  }
  return false;
}

void genetic_mutate(double* pop, int32_t pop_size, int32_t nivar, const double* radius,
                    int32_t nmutations, const Deviate& draw) {
  for (int32_t n = 0; n < nmutations; ++n) {
    // Rows start at 2, so the best individual in row 1 is never changed.
    int32_t m = static_cast<int32_t>((pop_size - 1) * draw()) + 2;
    if (m > pop_size) m = pop_size;
    int32_t c = static_cast<int32_t>(nivar * draw()) + 1;
    if (c > nivar) c = nivar;
    const double u = draw();
    const double big_r = radius[c - 1], s = big_r * big_r / 2.0;
    // Small deviates give large changes: for a radius of 1, u = 0.5 gives about 0.23, while u = 0
    // gives infinity, which the next test cuts to the radius.
    double delta = -s * std::log(u * std::sqrt(3.1415 * s));
    if (std::fabs(delta) > big_r) delta = big_r;
    // A zero radius leaves the entry as it is (its raw change has no value).
    if (big_r == 0.0) delta = 0.0;
    if (draw() < 0.5) delta = -delta;
    At(pop, pop_size, m, c) += delta;
  }
}

MinimaStore::MinimaStore(int32_t nsave, int32_t nvar_in)
    : nvar(nvar_in),
      energies(nsave > 0 ? nsave : 0, kHuge),
      coords(static_cast<size_t>(nsave > 0 ? nsave : 0) * nvar_in, 0.0),
      nevals(nsave > 0 ? nsave : 0, 0) {}

bool MinimaStore::offer(double energy, const double* xcoords, int32_t nevals_now) {
  const int32_t n = size();
  // The last slot holds the highest energy, so this one test covers a full store; free slots hold
  // the largest double and accept any lower energy.
  if (n < 1 || !(energies[n - 1] > energy)) return false;
  int32_t p = 0;
  for (int32_t k = 1; k <= n; ++k) {
    if (std::fabs((energy - energies[k - 1]) / energy) < 1.0e-12) return false;
    if (energies[k - 1] > energy) {
      p = k;
      break;
    }
  }
  // Moves entries from the end so none is overwritten before it is copied; the highest drops out.
  // Offering -4 to -5, -3, -1 leaves -5, -4, -3.
  for (int32_t k = n - 1; k >= p; --k) {
    energies[k] = energies[k - 1];
    nevals[k] = nevals[k - 1];
    for (int32_t c = 0; c < nvar; ++c)
      coords[k + static_cast<size_t>(c) * n] = coords[(k - 1) + static_cast<size_t>(c) * n];
  }
  energies[p - 1] = energy;
  nevals[p - 1] = nevals_now;
  for (int32_t c = 0; c < nvar; ++c) coords[(p - 1) + static_cast<size_t>(c) * n] = xcoords[c];
  return true;
}

}  // namespace rivevu
