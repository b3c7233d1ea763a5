// Rounding of a printed table whose last line is the sum of the others: each term rounded on
// its own could leave the printed terms a unit or two of the last place away from the printed
// total, so the units the total needs go to the terms with the largest remainders.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "eda/EnergyDecomposition.h"

namespace vexalo {

std::vector<double> EnergyDecomposition::RoundedToTotal(const std::vector<double>& terms,
                                                        int decimals) {
  const double scale = std::pow(10.0, decimals);
  const std::size_t n = terms.size() - 1;
  std::vector<double> units(n);
  std::vector<long long> floors(n);
  double sum = 0.0;
  long long floor_sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    units[i] = terms[i] * scale;
    floors[i] = static_cast<long long>(std::floor(units[i]));
    floor_sum += floors[i];
    sum += units[i];
  }
  const long long total = std::llround(sum);
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return units[a] - floors[a] > units[b] - floors[b];
  });
  for (long long k = 0; k < total - floor_sum && k < static_cast<long long>(n); ++k) ++floors[order[k]];
  std::vector<double> rounded(n + 1);
  // Adding 0.0 turns a negative zero into the zero it prints as.
  for (std::size_t i = 0; i < n; ++i) rounded[i] = floors[i] / scale + 0.0;
  rounded[n] = total / scale + 0.0;
  return rounded;
}

}  // namespace vexalo
