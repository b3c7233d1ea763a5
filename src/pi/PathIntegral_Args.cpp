// Blocks "pimc", "pifep" and "pifep_analysis": ensemble, blocks, beads and their sampling,
// action parameters, files, isotope exchange and the analysis of a PI-FEP log.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "pi/PathIntegral.h"
#include "system/BlockKeywords.h"
#include "system/Format.h"
#include "system/InputFile.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

using Words = std::vector<std::string>;

// Largest Chin t0 for which the weights of the outer beads stay within the slice.
constexpr double kMaxT0 = 0.21132486540518708;  // (1 - 1/sqrt(3))/2

using A = BlockKeywords::Argument;
using Row = BlockKeywords::Row;

// Unknown keywords are quoted in lower case; the sampling blocks add a tip, since a keyword of
// the other sampling mode is unknown.
void UnknownKeyword(const char* block, const std::string& key) {
  if (std::string(block) == "pifep_analysis")
    RunStatus::ErrorTerminate("Unknown keyword in \"pifep_analysis\": \"%s\" (in %s at line %d, %s)",
                              key.c_str(), VEXALO_WHERE);
  RunStatus::ErrorTerminate(
      "Unknown keyword in \"%s\": \"%s\". Tips: Sampling parameters must be defined after "
      "\"sampling\" keyword. (in %s at line %d, %s)",
      block, key.c_str(), VEXALO_WHERE);
}

// The block's lines read against `rows`; every other keyword is unknown.
void ReadBlock(const char* block, std::vector<Row> rows, const std::vector<std::string>& lines) {
  const BlockKeywords keywords(block, std::move(rows), [block](const Words& w) {
    UnknownKeyword(block, Parser::ToLowerCase(w[0]));
    return false;
  });
  keywords.Read(lines, VEXALO_WHERE);
}

// One integer of at least `min`; a malformed or smaller one is refused with `message`.
A Count(std::function<void(int)> set, int min, const char* message,
        std::vector<A::Limit> more = {}) {
  std::vector<A::Limit> limits{A::Refusal([min](double v) { return v >= min; }, message)};
  limits.insert(limits.end(), more.begin(), more.end());
  return A::Integer(std::move(set), "", std::move(limits)).WithRefusal(message);
}

A Count(int& target, int min, const char* message, std::vector<A::Limit> more = {}) {
  return Count([&target](int v) { target = v; }, min, message, std::move(more));
}

// One real number in [lo, hi] (lo excluded when `open_lo`), refused with `message`, then within
// [low, high] (of `unit`): beyond these the energies, springs and Boltzmann factors of the run
// overflow or underflow a double.
A Value(double& target, double lo, double hi, bool open_lo, const char* message, double low,
        double high, const char* unit) {
  return A::Real([&target](double v) { target = v; }, "",
                 {A::Refusal([=](double v) { return (open_lo ? v > lo : v >= lo) && v <= hi; },
                             message),
                  A::Between(low, high, Format("a real number between %g%s and %g%s.", low, unit,
                                               high, unit))})
      .WithRefusal(message);
}

// Reals in [lo, hi] with no further range.
A Value(double& target, double lo, double hi, const char* message) {
  return A::Real([&target](double v) { target = v; }, "",
                 {A::Refusal([=](double v) { return v >= lo && v <= hi; }, message)})
      .WithRefusal(message);
}

// Temperatures (K) of the three blocks.
constexpr double kLowestTemperature = 1e-3, kHighestTemperature = 1e5;

// Atom numbers given as "a" or "a-b" (at least one argument), as ranges in input order.
std::vector<std::pair<int, int>> AtomRangeList(const Words& w) {
  if (w.size() < 2)
    RunStatus::ErrorTerminate("There should be at least one argument for \"%s\". (in %s at line %d, %s)",
                              w[0].c_str(), VEXALO_WHERE);
  std::vector<std::pair<int, int>> ranges;
  for (size_t k = 1; k < w.size(); ++k) {
    std::pair<int, int> r;
    // Atom numbers count from 1: a number below that is as malformed as a missing one.
    if (!Parser::ParseNumberRange(w[k], r) || r.first < 1 || r.second < 1)
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\". It should be \"1-6\" or \"8\". (in %s at line %d, %s)",
          w[k].c_str(), VEXALO_WHERE);
    if (r.first > r.second)
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\". The first number should not be greater than the "
          "second one. (in %s at line %d, %s)",
          w[k].c_str(), w[0].c_str(), VEXALO_WHERE);
    ranges.push_back(r);
  }
  return ranges;
}

// Whole-word integers, at least one.
void AppendIntegers(const Words& w, std::vector<int>& list) {
  if (w.size() < 2)
    RunStatus::ErrorTerminate("There should be at least one argument for \"%s\". (in %s at line %d, %s)",
                              w[0].c_str(), VEXALO_WHERE);
  for (size_t k = 1; k < w.size(); ++k) {
    int v = 0;
    if (!Parser::ParseInteger(w[k], v))
      RunStatus::ErrorTerminate("Invalid argument \"%s\" for \"%s\"! (in %s at line %d, %s)",
                                w[k].c_str(), w[0].c_str(), VEXALO_WHERE);
    list.push_back(v);
  }
}

// Keywords shared by "pimc" and "pifep"; the bead keywords hold in their sampling mode only.
std::vector<Row> SharedRows(PathIntegral::PIArgs& a, const char* block) {
  const auto staging = [&a]() { return a.sampling == 1; };
  const auto bisection = [&a]() { return a.sampling == 0; };
  const char* const disp = "The number of beads displaced per step must be <= total number of beads";
  return {
      {"type", A::Word({"nvt"}, "\"NVT\".", [&a](int) { a.type = 0; })},
      // Another word leaves the line unread, as an unknown keyword.
      {"sampling", A::Text([&a, block](const std::string& text) {
         const std::string v = Parser::ToLowerCase(text);
         if (v == "staging") a.sampling = 1;
         else if (v == "bisection") a.sampling = 0;
         else UnknownKeyword(block, "sampling");
       })},
      {"num_beads", Count(a.num_beads, 1, "beads must be an integer >= 1."), staging},
      // A classical run (one bead) displaces its one bead, whatever the line says.
      {"num_bead_disp_per_step", A::Line([&a](const Words&) {
         mprintf("The number of displacement per step is set to 1 when running classical Monte Carlo simulation.\n\n");
         a.num_bead_disp_per_step = 1;
       }),
       [&a]() { return a.sampling == 1 && a.num_beads == 1; }},
      // At least one bead must move, or a staging step would cut the ring into no segments.
      {"num_bead_disp_per_step",
       Count(a.num_bead_disp_per_step, INT_MIN, disp,
             {A::Refusal([&a](double v) { return v <= a.num_beads; }, disp),
              A::Refusal([](double v) { return v >= 1; },
                         "The number of beads displaced per step must be >= 1.")}),
       [&a]() { return a.sampling == 1 && a.num_beads != 1; }},
      // A ring of 2^level beads must be countable in an int.
      {"bisection_level",
       Count(a.bisection_level, 2, "The level of bisection must be a positive integer greater-or-equal-to 2",
             {A::Refusal([](double v) { return v <= 30; },
                         "The level of bisection must be at most 30, since an atom holds 2^level beads.")}),
       bisection},
      {"action", A::Text([&a, block](const std::string& text) {
         const std::string v = Parser::ToLowerCase(text);
         if (v == "pa") a.action = 0;
         else if (v == "tia") a.action = 1;
         else if (v == "sca") a.action = 2;
         else if (v == "ca") a.action = 3;
         else UnknownKeyword(block, "action");
       })},
      {"alpha", Value(a.alpha, 0.0, 1.0, "SCA alpha parameter must be a real number in (0.0, 1.0).")},
      {"a1", Value(a.a1, 0.0, 0.5, "CA a1 parameter must be a real number in (0.0, 0.5)")},
      // t0 = 0 would put 1/t0 into the Chin springs.
      {"t0", A::Real([&a](double v) { a.t0 = v; }, "",
                     {A::Refusal([](double v) { return v > 0.0 && v <= kMaxT0; },
                                 "CA t0 parameter must be a real number in (0.00, 0.211).")})
                 .WithRefusal("CA t0 parameter must be a real number in (0.00, 0.211).")},
      // A zero temperature has no finite beta.
      {"temp", Value(a.temp, 0.0, HUGE_VAL, true, "Temperature is a positive real number.",
                     kLowestTemperature, kHighestTemperature, " K")},
      {"write_log", A::Text([&a](const std::string& file) {
                      a.log_file = file;
                      a.write_log = true;
                    }).WithCountMessage("There should be one argument for \"%s\". A file name for simulation output should be provided.")},
      {"restart", A::Text([&a](const std::string& file) {
                    a.restart_file = file;
                    a.restart = true;
                  }).WithCountMessage("There should be one argument for \"%s\". Checkpoint file name is required.")},
      {"checkpoint_fn", A::Text(a.checkpoint_fn)}};
}

// The classical coordinates of the beads' centres, from an '.xyz' file.
A SeedFile(PathIntegral::PIArgs& a) {
  return A::Text([&a](const std::string& file) {
           a.seed_geo_file = file;
           a.seed_geo_from_file = true;
         })
      .WithCountMessage("There should be one argument for \"%s\". An '.xyz' file should be provided. ");
}

}  // namespace

void PathIntegral::PIArgs::Setup(const InputFile& input) {
  std::vector<std::string> lines;
  if (input.GetOption("pimc", lines)) {
    Set_PIMC(lines);
  } else if (input.GetOption("pifep", lines)) {
    Set_PIFEP(lines);
    PIFEP_SetBeads();
  } else if (input.GetOption("pifep_analysis", lines)) {
    Set_PIFEPAnalysis(lines);
  } else {
    RunStatus::ErrorTerminate(
        "Unknown keyword for specifying pi simulation type. Only \"pimc\" , \"pifep\" or "
        "\"pifep_analysis\" is supported. (in %s at line %d, %s)",
        VEXALO_WHERE);
  }
}

void PathIntegral::PIArgs::Set_PIMC(const std::vector<std::string>& lines) {
  std::vector<Row> rows = SharedRows(*this, "pimc");
  const char* const equiv =
      "Number of blocks to equilibrate the simulation must be a non-negative integer and less "
      "than the total number of blocks.";
  rows.insert(
      rows.end(),
      {{"num_blocks", Count(num_blocks, 1, "Steps must be a positive integer only.")},
       {"steps_per_block", Count(steps_per_block, 1, "Steps must be a positive integer only.")},
       {"blocks_to_equiv", Count(blocks_to_equiv, 0, equiv,
                                 {A::Refusal([this](double v) { return v < num_blocks; }, equiv)})},
       {"init_disp", Value(init_disp, 0.0, HUGE_VAL, false,
                           "Initial displacement parameter is a non-negative real number.", 0.0,
                           100.0, " bohr")},
       // A hydrogen atom moves up to sqrt(atom_disp / 1836) bohr: at most about 7 bohr.
       {"atom_disp", Value(atom_disp, 0.0, HUGE_VAL, true,
                           "Atomic displacement parameter is a positive real number.", 1e-12, 1e5,
                           "")},
       {"min_energy", Value(min_energy, -HUGE_VAL, HUGE_VAL, false,
                            "Minimum total electronic energy must be a real number", -1e8, 1e8,
                            " Hartree")},
       {"seed_geo_from_file", SeedFile(*this)}});
  ReadBlock("pimc", std::move(rows), lines);
}

void PathIntegral::PIArgs::Set_PIFEP(const std::vector<std::string>& lines) {
  if (!lines.empty()) pifep = true;
  std::vector<Row> rows = SharedRows(*this, "pifep");
  rows.insert(
      rows.end(),
      {{"num_pifep_samples",
        Count(num_pifep_samples, 1, "num_pi_bead_moves must be a positive integer only.")},
       // Expanded by SetAtomLists once the atom count is known, so that a range beyond the
       // molecule is refused before it is spelt out atom by atom.
       {"isotope_indices", A::Line([this](const Words& w) {
          isotope_ranges = AtomRangeList(w);
          isotope_atoms.clear();
          isotope_indices_given = true;
        })},
       {"isotope_num", A::Line([this](const Words& w) { AppendIntegers(w, isotope_num); })},
       {"classical_coord_file", SeedFile(*this)},
       // Expanded by SetAtomLists as well.
       {"quantised_atoms_list", A::Line([this](const Words& w) {
          const std::vector<std::pair<int, int>> ranges = AtomRangeList(w);
          all_atoms_quantised = false;
          quantised_ranges.insert(quantised_ranges.end(), ranges.begin(), ranges.end());
        })},
       {"random_seed", Count(
                           [this](int v) {
                             random_seed = v;
                             random_seed_given = true;
                           },
                           1, "Initial seed value is a positive integer.")},
       {"reverse_mass_perturbation", A::Flag(reverse_mass_perturbation)
                                         .WithCountMessage("There should be no argument for \"%s\".")}});
  ReadBlock("pifep", std::move(rows), lines);
}

void PathIntegral::PIArgs::Set_PIFEPAnalysis(const std::vector<std::string>& lines) {
  if (!lines.empty()) pifep_analysis = true;
  ReadBlock("pifep_analysis",
            {{"log_fn", A::Text(log_fn)},
             {"num_classical_coords",
              Count(num_classical_coords, 1, "Number of classical coordinates must be a positive integer.")},
             {"temperature", Value(temp, 0.0, HUGE_VAL, true,
                                   "PIFEP only supports positive temperature value in a real number.",
                                   kLowestTemperature, kHighestTemperature, " K")}},
            lines);
}

void PathIntegral::PIArgs::SetAtomLists(int num_atoms) {
  for (const std::pair<int, int>& r : isotope_ranges)
    for (int a : {r.first, r.second})
      if (a > num_atoms)
        RunStatus::ErrorTerminate("Isotope index \"%d\" is invalid. It should be [1, %d] (in %s at line %d, %s)", a,
                                  num_atoms, VEXALO_WHERE);
  for (const std::pair<int, int>& r : quantised_ranges)
    for (int a : {r.first, r.second})
      if (a > num_atoms)
        RunStatus::ErrorTerminate("Quantised atom \"%d\" is invalid. It should be [1, %d] (in %s at line %d, %s)", a,
                                  num_atoms, VEXALO_WHERE);
  quantised_atoms_list.clear();
  for (const std::pair<int, int>& r : quantised_ranges)
    for (int a = r.first; a <= r.second; ++a) quantised_atoms_list.push_back(a);
  std::vector<int> atoms;
  for (const std::pair<int, int>& r : isotope_ranges)
    for (int a = r.first; a <= r.second; ++a) atoms.push_back(a);
  std::sort(atoms.begin(), atoms.end());
  atoms.erase(std::unique(atoms.begin(), atoms.end()), atoms.end());
  isotope_atoms.clear();
  for (int a : atoms) isotope_atoms.push_back({a - 1, {}});
}

void PathIntegral::PIArgs::PIFEP_SetBeads() {
  if (sampling == 0) {
    num_beads = static_cast<int>(std::pow(2.0, bisection_level));
  } else if (action == 3) {
    PathIntegral::CheckRingSize(3LL * num_beads, 1);
    num_bead_disp_per_step *= 3;
  } else if (action == 2 && num_beads % 2 == 1) {
    num_beads += 1;
    num_bead_disp_per_step = num_beads;
  }
}

}  // namespace vexalo
