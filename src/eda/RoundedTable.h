// Rounding of printed tables whose lines are sums of other lines: each value rounded on its own
// could leave the printed parts a unit or two of the last place away from their printed sum.
#pragma once

#include <vector>

namespace vexalo {

// Splits `target` units of the last printed place among `parts` (values in those units): each
// part gets its value rounded down, and the units still missing go one by one to the parts with
// the largest remainders (surplus units are taken from those with the smallest), so the parts
// add up to `target` exactly and each stays within a unit of its value when `target` is within
// a unit of their sum.
std::vector<long long> SplitRoundedUnits(const std::vector<double>& parts, long long target);

// One two-decimal table of interaction terms: `terms` in Hartree, their total last; each line
// is its label and the term in kcal/mol, rounded to add up to the rounded total, and a rule
// stands before the total.
void PrintRoundedTerms(const std::vector<const char*>& labels, const std::vector<double>& terms);

}  // namespace vexalo
