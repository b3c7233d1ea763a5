// Rounding of a printed table whose last line is the sum of the others: the units the rounded
// total needs go to the terms with the largest remainders.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "eda/EnergyDecomposition.h"
#include "eda/RoundedTable.h"
#include "system/mprintf.h"

namespace vexalo {

std::vector<long long> SplitRoundedUnits(const std::vector<double>& parts, long long target) {
  const std::size_t n = parts.size();
  std::vector<long long> units(n);
  long long sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    units[i] = static_cast<long long>(std::floor(parts[i]));
    sum += units[i];
  }
  if (n == 0) return units;
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return parts[a] - std::floor(parts[a]) > parts[b] - std::floor(parts[b]);
  });
  for (long long k = 0; sum < target; ++k, ++sum) ++units[order[k % n]];
  for (long long k = 0; sum > target; ++k, --sum) --units[order[n - 1 - k % n]];
  return units;
}

std::vector<double> EnergyDecomposition::RoundedToTotal(const std::vector<double>& terms,
                                                        int decimals) {
  const double scale = std::pow(10.0, decimals);
  std::vector<double> parts(terms.begin(), terms.end() - 1);
  double sum = 0.0;
  for (double& p : parts) {
    p *= scale;
    sum += p;
  }
  const long long total = std::llround(sum);
  std::vector<double> rounded;
  // Adding 0.0 turns a negative zero into the zero it prints as.
  for (long long u : SplitRoundedUnits(parts, total)) rounded.push_back(u / scale + 0.0);
  rounded.push_back(total / scale + 0.0);
  return rounded;
}

void PrintRoundedTerms(const std::vector<const char*>& labels, const std::vector<double>& terms) {
  std::vector<double> kcal;
  for (double t : terms) kcal.push_back(t * EnergyDecomposition::HartreeToKcal);
  const std::vector<double> printed = EnergyDecomposition::RoundedToTotal(kcal, 2);
  for (std::size_t t = 0; t < printed.size(); ++t) {
    if (t + 1 == printed.size())
      mprintf("----------------------------------------------------------------\n");
    mprintf("%s%15.2f kcal/mol\n", labels[t], printed[t]);
  }
  mprintf("\n");
}

}  // namespace vexalo
