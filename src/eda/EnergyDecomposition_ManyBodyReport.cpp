// The many-body reports: the terms of the whole complex, the pure k-body terms of every subset
// (its interaction less the pure terms of all its smaller subsets) with a sum per order, and a
// summary whose "Remain" row is the share of the orders that were not computed. GKS-EDA prints
// these tables without and then with the counterpoise correction; TSO-EDA prints them once, the
// correction being one of its columns.
#include <map>
#include <string>
#include <vector>

#include "eda/EnergyDecomposition.h"
#include "system/Combination.h"
#include "system/Format.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

using Columns = std::vector<double>;  // the seven printed columns of one row

void Dashes(int n, const char* end) { mprintf("%s%s", std::string(n, '-').c_str(), end); }

// The format reads `v[0]` to `v[6]`, so each row needs at least seven values. `head` and `tail`
// are strings, so results of `Format` can be passed directly and stay alive during the call.
void Row(const std::string& head, const Columns& v, const std::string& tail = "") {
  mprintf("%s %15.8E %15.8E %15.8E %15.8E %15.8E %15.8E %15.8E%s\n", head.c_str(), v[0], v[1],
          v[2], v[3], v[4], v[5], v[6], tail.c_str());
}

// The total table: its title, the header and the row of the whole complex.
void PrintTotal(const std::string& title, const char* header, const Columns& total) {
  mprintf("%s\n", title.c_str());
  Dashes(113, "\n");
  mprintf("%s\n", header);
  Dashes(113, "\n");
  Row("", total);
  Dashes(113, "\n\n");
}

// The k-body tables for k = 2..L, table k numbered `first_table` + k - 2, with the pure terms
// of every subset (rows numbered on across the tables); returns the sum of each order.
std::vector<Columns> PrintSubsetTables(const std::vector<std::vector<std::vector<int>>>& subsets,
                                       const std::map<std::string, Columns>& records,
                                       int first_table, const char* what, const char* header) {
  // Lives for one call only, so pure terms with and without the correction cannot mix; the caller
  // decides which of them it gets by filling `records` accordingly.
  std::map<std::string, Columns> pure_terms;
  std::vector<Columns> order_sums;
  int row = 0;
  for (const auto& order : subsets) {
    // The order is taken from the size of the first subset, so no order may be empty and the
    // subsets within one must have equal size. The orders must also come in ascending size,
    // because the lookups below need the smaller ones to be finished.
    const int k = static_cast<int>(order.front().size());
    // Appends seven zeros; `order_sums.back()` then stays the sum of the current order until the
    // next one begins.
    order_sums.emplace_back(7, 0.0);
    mprintf("Table %d. %d-body interactions (%s).\n", first_table + k - 2, k, what);
    Dashes(136, "\n");
    mprintf("      #%s       fragments\n", header);
    Dashes(136, "\n");
    const Combination positions(k);
    for (const std::vector<int>& subset : order) {
      // Begins with the full interaction of the subset, copied so that `records` is unchanged; a
      // missing key makes `at` throw.
      Columns pure = records.at(EnergyDecomposition::SubsetKey(subset));
      // A stored term already lacks the parts of its own subsets, so each lower contribution is
      // removed once. A 4-fragment subset loses 6 pair terms and 4 triple terms. With three
      // fragments, an interaction of -12 and pair terms of -5, -4 and -1, the result is -2.
      for (int j = 2; j < k; ++j) {
        std::vector<std::vector<int>> smaller;
        positions.Generate(j, smaller);
        for (const std::vector<int>& p : smaller) {
          std::vector<int> u;
          // Translates positions into fragment numbers, as `pure_terms` is keyed by fragments:
          // positions {1,2} of subset {0,2,5} select {2,5}.
          for (int at : p) u.push_back(subset[at]);
          const Columns& part = pure_terms.at(EnergyDecomposition::SubsetKey(u));
          for (int c = 0; c < 7; ++c) pure[c] -= part[c];
        }
      }
      std::string label;
      for (int i : subset) label += std::to_string(i + 1) + ".";
      Row(Format(" %6d", ++row), pure, Format(" %15s", label.c_str()));
      for (int c = 0; c < 7; ++c) order_sums.back()[c] += pure[c];
      // Stored only after the subtraction. Keeping the full interaction here instead would take
      // the pair terms off more than once as soon as k reaches 4.
      pure_terms[EnergyDecomposition::SubsetKey(subset)] = pure;
    }
    Dashes(136, "\n");
    Row("    SUM", order_sums.back());
    Dashes(136, "\n\n");
  }
  return order_sums;
}

// Expects the sums as `PrintSubsetTables` returns them, with the 2-body sum at index 0, hence the
// `o + 2` in the row label. The closing SUM row prints the given `total` and is not added up from
// the rows above it.
void PrintSummary(const std::string& title, const char* header,
                  const std::vector<Columns>& order_sums, const Columns& total) {
  mprintf("%s\n", title.c_str());
  Dashes(129, "\n");
  mprintf("    Interactions%s\n", header);
  Dashes(129, "\n");
  // Reduced column by column as the rows are printed: a total of -30 with a 2-body sum of -24 and
  // a 3-body sum of -5 leaves -1 in the Remain row.
  Columns remain = total;
  for (size_t o = 0; o < order_sums.size(); ++o) {
    Row(Format(" %15s", ("SUM of " + std::to_string(o + 2) + "-body").c_str()), order_sums[o]);
    for (int c = 0; c < 7; ++c) remain[c] -= order_sums[o][c];
  }
  Row("          Remain", remain);
  Dashes(129, "\n");
  Row("             SUM", total);
  Dashes(129, "\n\n");
}

// Turns a record into plain numbers in the order of the GKS header. The choice of correction is
// made here once, so the table code needs no knowledge of it; the dispersion is the same field
// either way.
Columns GKSColumns(const EnergyDecomposition::GKSEDAResults& r, bool corrected) {
  if (!corrected) return {r.ele, r.ex, r.rep, r.pol, r.corr, r.disp, r.tot};
  return {r.ele_bsse, r.ex_bsse, r.rep_bsse, r.pol_bsse, r.corr_bsse, r.disp, r.tot_bsse};
}

// The order must match the header in `PrintManyBodyTSOEDAResults`. The correction has a column of
// its own, so it is split into k-body terms like the other energies.
Columns TSOColumns(const EnergyDecomposition::TSOEDAResults& r) {
  return {r.el, r.ex, r.pl, r.ct, r.bsse, r.disp, r.tot};
}

}  // namespace

// Prints the tables of each pass first and both summaries at the end. With `level` 3 and the
// correction on, tables 1 to 3 are uncorrected, 4 to 6 corrected, and 7 and 8 are the summaries;
// with it off, the summary is table 4.
void EnergyDecomposition::PrintManyBodyGKSEDAResults() const {
  static const char* const header =
      "        delE_ele         delE_ex        delE_rep        delE_pol       delE_corr       "
      "delE_disp        delE_tot";
  const int level = static_cast<int>(mb_subsets.size()) + 1;
  mprintf("Many Body Generalized Kohn-Sham Energy Decomposition Analysis\n");
  mprintf("=============================================================\n\n");
  // Indexed by `corrected`: entry 0 holds the sums without the correction and entry 1, present
  // only if `bsse` is set, those with it. The summary loop uses the same bound as the loop that
  // fills it.
  std::vector<std::vector<Columns>> order_sums;
  for (int corrected = 0; corrected < (bsse ? 2 : 1); ++corrected) {
    const char* what = corrected ? "with BSSE correction, kcal/mol" : "without BSSE correction, kcal/mol";
    mprintf(corrected ? "WITH BSSE corrections.\n\n" : "WITHOUT BSSE corrections.\n\n");
    PrintTotal(Format("Table %d. Total interactions (%s).", corrected ? level + 1 : 1, what), header,
               GKSColumns(mb_gks_total, corrected));
    std::map<std::string, Columns> records;
    // The keys are carried over unchanged, so the `SubsetKey` lookups in `PrintSubsetTables` find
    // the converted rows.
    for (const auto& [key, r] : mb_gks_results) records[key] = GKSColumns(r, corrected);
    order_sums.push_back(
        PrintSubsetTables(mb_subsets, records, corrected ? level + 2 : 2, what, header));
  }
  for (int corrected = 0; corrected < (bsse ? 2 : 1); ++corrected)
    PrintSummary(Format(corrected ? "Table %i. Summary (With BSSE correction, kcal/mol)."
                                  : "Table %i. Summary (Without BSSE correction, kcal/mol).",
                        bsse ? 2 * level + 1 + corrected : level + 1),
                 header, order_sums[corrected], GKSColumns(mb_gks_total, corrected));
  mprintf("Abbreviations:\n");
  mprintf(" delE_ele:  Electrostatic interaction energy;\n");
  mprintf(" delE_ex:   Exchange interaction energy;\n");
  mprintf(" delE_rep:  Repulsion interaction energy;\n");
  mprintf(" delE_pol:  Polarization interaction energy;\n");
  mprintf(" delE_corr: Correlation interaction energy;\n");
  mprintf(" delE_disp: Grimme's dispersion interaction;\n");
  mprintf(" delE_tot:  Total interaction energy.\n\n");
}

// One pass is enough, so the numbering is simpler than for GKS-EDA: with `level` 3 the total is
// table 1, the subset tables are 2 and 3, and the summary is table 4.
void EnergyDecomposition::PrintManyBodyTSOEDAResults() const {
  // Affects only the label of the second column and its line in the abbreviations; the number
  // printed there is `ex` in either case.
  const bool hf = method == "hf";
  const char* const header =
      hf ? "         delE_el         delE_ex         delE_pl         delE_ct       delE_bsse       "
           "delE_disp        delE_tot"
         : "         delE_el         delE_xc         delE_pl         delE_ct       delE_bsse       "
           "delE_disp        delE_tot";
  const int level = static_cast<int>(mb_subsets.size()) + 1;
  mprintf("Many Body Target State Optimization Energy Decomposition Analysis\n");
  mprintf("=================================================================\n\n");
  PrintTotal("Table 1. Total interactions (kcal/mol).", header, TSOColumns(mb_tso_total));
  std::map<std::string, Columns> records;
  for (const auto& [key, r] : mb_tso_results) records[key] = TSOColumns(r);
  const std::vector<Columns> order_sums =
      PrintSubsetTables(mb_subsets, records, 2, "kcal/mol", header);
  PrintSummary(Format("Table %i. Summary (kcal/mol).", level + 1), header, order_sums,
               TSOColumns(mb_tso_total));
  mprintf("Abbreviations:\n");
  mprintf(" delE_el:   Electrostatic interaction energy;\n");
  mprintf(hf ? " delE_ex:   Exchange interaction energy;\n"
             : " delE_xc:   Exchange-correlation interaction energy;\n");
  mprintf(" delE_pl:   Polarization interaction energy;\n");
  mprintf(" delE_ct:   Charge transfer interaction energy;\n");
  mprintf(" delE_bsse: Boys and Bernardi's counterpoise correction for BSSE;\n");
  mprintf(" delE_disp: Grimme's dispersion interaction energy;\n");
  mprintf(" delE_tot:  Total interaction energy.\n\n");
}

}  // namespace vexalo
