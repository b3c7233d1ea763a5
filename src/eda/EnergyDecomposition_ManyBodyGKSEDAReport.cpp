// The many-body GKS-EDA report: the terms of the whole complex, the pure k-body terms of every
// subset (its interaction less the pure terms of all its smaller subsets) with a sum per order,
// the same with the counterpoise correction, and summaries whose "Remain" row is the share of
// the orders that were not computed.
#include <map>
#include <string>
#include <vector>

#include "eda/EnergyDecomposition.h"
#include "system/Combination.h"
#include "system/Format.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

using Results = EnergyDecomposition::GKSEDAResults;

// The seven columns of a table, in print order: without correction, or with it (the
// dispersion column is the same in both).
std::vector<double*> Columns(Results& r, bool corrected) {
  // The pointers refer into `r` itself, so callers can subtract from or assign to a column by its
  // index, and `r` must outlive the returned vector. Index 5 points to `disp` in both lists, so a
  // write there during one pass is seen by the other.
  if (!corrected) return {&r.ele, &r.ex, &r.rep, &r.pol, &r.corr, &r.disp, &r.tot};
  return {&r.ele_bsse, &r.ex_bsse, &r.rep_bsse, &r.pol_bsse, &r.corr_bsse, &r.disp, &r.tot_bsse};
}

// Works on a local copy because `Columns` needs a non-const record. The numbers are read out
// before the copy and the pointers into it go out of scope.
std::vector<double> Values(const Results& r, bool corrected) {
  Results copy = r;
  std::vector<double> v;
  for (double* p : Columns(copy, corrected)) v.push_back(*p);
  return v;
}

void Dashes(int n, const char* end) { mprintf("%s%s", std::string(n, '-').c_str(), end); }

// Reads `v[0]` to `v[6]`, so the vector must hold at least seven values in the order of `Columns`.
void Row(const char* head, const std::vector<double>& v, const char* tail = "") {
  mprintf("%s %15.8E %15.8E %15.8E %15.8E %15.8E %15.8E %15.8E%s\n", head, v[0], v[1], v[2], v[3],
          v[4], v[5], v[6], tail);
}

const char* const kHeader =
    "        delE_ele         delE_ex        delE_rep        delE_pol       delE_corr       "
    "delE_disp        delE_tot";

}  // namespace

void EnergyDecomposition::PrintManyBodyGKSEDAResults() const {
  // `mb_subsets[k - 2]` holds the subsets of k fragments, so two stored orders mean a highest
  // order of 3.
  const int levels = static_cast<int>(mb_subsets.size());
  const int level = levels + 1;
  std::vector<Results> order_sums(levels, Results{});
  // Kept outside the loop over the passes: the uncorrected pass fills one group of fields of a
  // record, the corrected pass the other. The corrected pass also reads the dispersion stored by
  // the first one, so the uncorrected pass has to run first.
  std::map<std::string, Results> pure_terms;
  mprintf("Many Body Generalized Kohn-Sham Energy Decomposition Analysis\n");
  mprintf("=============================================================\n\n");
  for (int corrected = 0; corrected < (bsse ? 2 : 1); ++corrected) {
    const char* with = corrected ? "with" : "without";
    mprintf(corrected ? "WITH BSSE corrections.\n\n" : "WITHOUT BSSE corrections.\n\n");
    // Table numbers run on across the passes. With `level` 3 the uncorrected tables are 1 to 3,
    // the corrected ones 4 to 6, and the summaries 7 and 8; without the correction the only
    // summary is table 4.
    mprintf("Table %d. Total interactions (%s BSSE correction, kcal/mol).\n",
            corrected ? level + 1 : 1, with);
    Dashes(113, "\n");
    mprintf("%s\n", kHeader);
    Dashes(113, "\n");
    Row("", Values(mb_gks_total, corrected == 1));
    Dashes(113, "\n\n");
    int row = 0;
    for (int k = 2; k <= level; ++k) {
      mprintf("Table %d. %d-body interactions (%s BSSE correction, kcal/mol).\n",
              corrected ? level + k : k, k, with);
      Dashes(136, "\n");
      mprintf("      #%s       fragments\n", kHeader);
      Dashes(136, "\n");
      for (const std::vector<int>& subset : mb_subsets[k - 2]) {
        // `pure` is a copy, so the subtraction below leaves the stored interaction untouched. `at`
        // throws if the subset has no record.
        Results pure = mb_gks_results.at(SubsetKey(subset));
        std::vector<double*> columns = Columns(pure, corrected == 1);
        const Combination positions(k);
        // Takes off the pure terms of the smaller subsets, which must already be stored, so orders
        // are handled in ascending k. For fragments {0,1,2} with an interaction of -10 and pairs
        // of -3, -2 and -4, the pure 3-body term is -1. For k = 2 the loop does not run and the
        // interaction itself is the pure term.
        for (int j = 2; j < k; ++j) {
          std::vector<std::vector<int>> smaller;
          positions.Generate(j, smaller);
          for (const std::vector<int>& p : smaller) {
            std::vector<int> u;
            // The generated values are positions within the subset, not fragment numbers:
            // positions {0,2} of subset {1,3,4} give fragments {1,4}.
            for (int at : p) u.push_back(subset[at]);
            const std::vector<double> part = Values(pure_terms.at(SubsetKey(u)), corrected == 1);
            for (int c = 0; c < 7; ++c) *columns[c] -= part[c];
          }
        }
        std::string label;
        // Fragments are counted from 0 internally and from 1 in print, so {0,2} becomes "1.3.".
        for (int i : subset) label += std::to_string(i + 1) + ".";
        Row(Format(" %6d", ++row).c_str(), Values(pure, corrected == 1),
            Format(" %15s", label.c_str()).c_str());
        // The dispersion column belongs to the uncorrected pass; the corrected one repeats it.
        Results& stored = pure_terms[SubsetKey(subset)];
        std::vector<double*> to = Columns(stored, corrected == 1);
        std::vector<double*> sums = Columns(order_sums[k - 2], corrected == 1);
        for (int c = 0; c < 7; ++c) {
          // Both passes share one dispersion field in `sums`, so adding it again would double the
          // sum: -2 would be printed as -4.
          if (corrected && c == 5) continue;
          *to[c] = *columns[c];
          *sums[c] += *columns[c];
        }
      }
      Dashes(136, "\n");
      Row("    SUM", Values(order_sums[k - 2], corrected == 1));
      Dashes(136, "\n\n");
    }
  }
  for (int corrected = 0; corrected < (bsse ? 2 : 1); ++corrected) {
    mprintf(corrected ? "Table %i. Summary (With BSSE correction, kcal/mol).\n"
                      : "Table %i. Summary (Without BSSE correction, kcal/mol).\n",
            bsse ? 2 * level + 1 + corrected : level + 1);
    Dashes(129, "\n");
    mprintf("    Interactions%s\n", kHeader);
    Dashes(129, "\n");
    // Starts from the whole complex and loses the sum of each order in turn: a total of -20 with
    // order sums of -15 and -3 leaves -2.
    std::vector<double> remain = Values(mb_gks_total, corrected == 1);
    for (int k = 2; k <= level; ++k) {
      const std::vector<double> v = Values(order_sums[k - 2], corrected == 1);
      Row(Format(" %15s", ("SUM of " + std::to_string(k) + "-body").c_str()).c_str(), v);
      for (int c = 0; c < 7; ++c) remain[c] -= v[c];
    }
    Row("          Remain", remain);
    Dashes(129, "\n");
    Row("             SUM", Values(mb_gks_total, corrected == 1));
    Dashes(129, "\n\n");
  }
  mprintf("Abbreviations:\n");
  mprintf(" delE_ele:  Electrostatic interaction energy;\n");
  mprintf(" delE_ex:   Exchange interaction energy;\n");
  mprintf(" delE_rep:  Repulsion interaction energy;\n");
  mprintf(" delE_pol:  Polarization interaction energy;\n");
  mprintf(" delE_corr: Correlation interaction energy;\n");
  mprintf(" delE_disp: Grimme's dispersion interaction;\n");
  mprintf(" delE_tot:  Total interaction energy.\n\n");
}

}  // namespace vexalo
