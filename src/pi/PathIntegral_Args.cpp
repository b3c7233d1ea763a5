// Blocks "pimc", "pifep" and "pifep_analysis": ensemble, blocks, beads and their sampling,
// action parameters, files, isotope exchange and the analysis of a PI-FEP log.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "pi/PathIntegral.h"
#include "system/InputFile.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

using Words = std::vector<std::string>;

// Largest Chin t0 for which the weights of the outer beads stay within the slice.
constexpr double kMaxT0 = 0.21132486540518708;  // (1 - 1/sqrt(3))/2

// Ends the run with `message` (one "%s" for the keyword) when the line has not one argument.
void OneArgument(const Words& w, const char* message = "There should be one argument for \"%s\".") {
  if (w.size() != 2) {
    const std::string format = std::string(message) + " (in %s at line %d, %s)";
    RunStatus::ErrorTerminate(format.c_str(), w[0].c_str(), VEXALO_WHERE);
  }
}

void UnknownKeyword(const char* block, const std::string& key) {
  if (std::string(block) == "pifep_analysis")
    RunStatus::ErrorTerminate("Unknown keyword in \"pifep_analysis\": \"%s\" (in %s at line %d, %s)",
                              key.c_str(), VEXALO_WHERE);
  RunStatus::ErrorTerminate(
      "Unknown keyword in \"%s\": \"%s\". Tips: Sampling parameters must be defined after "
      "\"sampling\" keyword. (in %s at line %d, %s)",
      block, key.c_str(), VEXALO_WHERE);
}

// One whole-word integer; below `min` (or malformed) ends the run with `message`.
int Integer(const Words& w, int min, const char* message) {
  OneArgument(w);
  int v = 0;
  if (!Parser::ParseInteger(w[1], v) || v < min)
    RunStatus::ErrorTerminate((std::string(message) + " (in %s at line %d, %s)").c_str(), VEXALO_WHERE);
  return v;
}

// One whole-word real number in [lo, hi] (lo excluded when `open_lo`).
double Real(const Words& w, double lo, double hi, bool open_lo, const char* message) {
  OneArgument(w);
  double v = 0.0;
  const bool ok = Parser::ParseRealNumber(w[1], v) && (open_lo ? v > lo : v >= lo) && v <= hi;
  if (!ok)
    RunStatus::ErrorTerminate((std::string(message) + " (in %s at line %d, %s)").c_str(), VEXALO_WHERE);
  return v;
}

// The value of Real, refused outside [lo, hi] (of `unit`): beyond these the energies, springs
// and Boltzmann factors of the run overflow or underflow a double.
double Within(const Words& w, double v, double lo, double hi, const char* unit) {
  if (!(v >= lo && v <= hi))
    RunStatus::ErrorTerminate(
        "Invalid argument \"%s\" for \"%s\". It should be a real number between %g%s and %g%s. (in %s at line "
        "%d, %s)",
        w[1].c_str(), w[0].c_str(), lo, unit, hi, unit, VEXALO_WHERE);
  return v;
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

// Keywords shared by "pimc" and "pifep"; false when `key` is none of them (in this sampling mode).
bool SetShared(PathIntegral::PIArgs& a, const std::string& key, const Words& w) {
  if (key == "type") {
    OneArgument(w);
    if (Parser::ToLowerCase(w[1]) != "nvt")
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\". It should be \"NVT\". (in %s at line %d, %s)",
          w[1].c_str(), w[0].c_str(), VEXALO_WHERE);
    a.type = 0;
  } else if (key == "sampling") {
    OneArgument(w);
    const std::string v = Parser::ToLowerCase(w[1]);
    if (v == "staging") a.sampling = 1;
    else if (v == "bisection") a.sampling = 0;
    else return false;
  } else if (key == "num_beads" && a.sampling == 1) {
    a.num_beads = Integer(w, 1, "beads must be an integer >= 1.");
  } else if (key == "num_bead_disp_per_step" && a.sampling == 1) {
    if (a.num_beads == 1) {
      mprintf("The number of displacement per step is set to 1 when running classical Monte Carlo simulation.\n\n");
      a.num_bead_disp_per_step = 1;
    } else {
      const int v = Integer(w, INT_MIN, "The number of beads displaced per step must be <= total number of beads");
      if (v > a.num_beads)
        RunStatus::ErrorTerminate(
            "The number of beads displaced per step must be <= total number of beads (in %s at line %d, %s)",
            VEXALO_WHERE);
      // At least one bead must move, or a staging step would cut the ring into no segments.
      if (v < 1)
        RunStatus::ErrorTerminate(
            "The number of beads displaced per step must be >= 1. (in %s at line %d, %s)", VEXALO_WHERE);
      a.num_bead_disp_per_step = v;
    }
  } else if (key == "bisection_level" && a.sampling == 0) {
    a.bisection_level = Integer(w, 2, "The level of bisection must be a positive integer greater-or-equal-to 2");
    // A ring of 2^level beads must be countable in an int.
    if (a.bisection_level > 30)
      RunStatus::ErrorTerminate(
          "The level of bisection must be at most 30, since an atom holds 2^level beads. (in %s at line %d, %s)",
          VEXALO_WHERE);
  } else if (key == "action") {
    OneArgument(w);
    const std::string v = Parser::ToLowerCase(w[1]);
    if (v == "pa") a.action = 0;
    else if (v == "tia") a.action = 1;
    else if (v == "sca") a.action = 2;
    else if (v == "ca") a.action = 3;
    else return false;
  } else if (key == "alpha") {
    a.alpha = Real(w, 0.0, 1.0, false, "SCA alpha parameter must be a real number in (0.0, 1.0).");
  } else if (key == "a1") {
    a.a1 = Real(w, 0.0, 0.5, false, "CA a1 parameter must be a real number in (0.0, 0.5)");
  } else if (key == "t0") {
    // t0 = 0 would put 1/t0 into the Chin springs.
    a.t0 = Real(w, 0.0, kMaxT0, true, "CA t0 parameter must be a real number in (0.00, 0.211).");
  } else if (key == "temp") {
    // A zero temperature has no finite beta.
    a.temp = Within(w, Real(w, 0.0, HUGE_VAL, true, "Temperature is a positive real number."), kLowestTemperature,
                    kHighestTemperature, " K");
  } else if (key == "write_log") {
    OneArgument(w, "There should be one argument for \"%s\". A file name for simulation output should be provided.");
    a.log_file = w[1];
    a.write_log = true;
  } else if (key == "restart") {
    OneArgument(w, "There should be one argument for \"%s\". Checkpoint file name is required.");
    a.restart_file = w[1];
    a.restart = true;
  } else if (key == "checkpoint_fn") {
    OneArgument(w);
    a.checkpoint_fn = w[1];
  } else {
    return false;
  }
  return true;
}

const char* const kSeedFileMessage =
    "There should be one argument for \"%s\". An '.xyz' file should be provided. ";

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
  Words w;
  for (const std::string& line : lines) {
    Parser::SplitSentence(line, w);
    if (w.empty()) continue;
    const std::string key = Parser::ToLowerCase(w[0]);
    if (SetShared(*this, key, w)) {
    } else if (key == "num_blocks") {
      num_blocks = Integer(w, 1, "Steps must be a positive integer only.");
    } else if (key == "steps_per_block") {
      steps_per_block = Integer(w, 1, "Steps must be a positive integer only.");
    } else if (key == "blocks_to_equiv") {
      OneArgument(w);
      int v = 0;
      if (!Parser::ParseInteger(w[1], v) || v < 0 || v >= num_blocks)
        RunStatus::ErrorTerminate(
            "Number of blocks to equilibrate the simulation must be a non-negative integer and "
            "less than the total number of blocks. (in %s at line %d, %s)",
            VEXALO_WHERE);
      blocks_to_equiv = v;
    } else if (key == "init_disp") {
      init_disp = Within(w, Real(w, 0.0, HUGE_VAL, false, "Initial displacement parameter is a non-negative real number."),
                         0.0, 100.0, " bohr");
    } else if (key == "atom_disp") {
      // A hydrogen atom moves up to sqrt(atom_disp / 1836) bohr: at most about 7 bohr.
      atom_disp = Within(w, Real(w, 0.0, HUGE_VAL, true, "Atomic displacement parameter is a positive real number."),
                         1e-12, 1e5, "");
    } else if (key == "min_energy") {
      min_energy = Within(w, Real(w, -HUGE_VAL, HUGE_VAL, false, "Minimum total electronic energy must be a real number"),
                          -1e8, 1e8, " Hartree");
    } else if (key == "seed_geo_from_file") {
      OneArgument(w, kSeedFileMessage);
      seed_geo_file = w[1];
      seed_geo_from_file = true;
    } else {
      UnknownKeyword("pimc", key);
    }
  }
}

void PathIntegral::PIArgs::Set_PIFEP(const std::vector<std::string>& lines) {
  if (!lines.empty()) pifep = true;
  Words w;
  for (const std::string& line : lines) {
    Parser::SplitSentence(line, w);
    if (w.empty()) continue;
    const std::string key = Parser::ToLowerCase(w[0]);
    if (SetShared(*this, key, w)) {
    } else if (key == "num_pifep_samples") {
      num_pifep_samples = Integer(w, 1, "num_pi_bead_moves must be a positive integer only.");
    } else if (key == "isotope_indices") {
      // Expanded by SetAtomLists once the atom count is known, so that a range beyond the
      // molecule is refused before it is spelt out atom by atom.
      isotope_ranges = AtomRangeList(w);
      isotope_atoms.clear();
      isotope_indices_given = true;
    } else if (key == "isotope_num") {
      if (w.size() < 2)
        RunStatus::ErrorTerminate("There should be at least one argument for \"%s\". (in %s at line %d, %s)",
                                  w[0].c_str(), VEXALO_WHERE);
      for (size_t k = 1; k < w.size(); ++k) {
        int v = 0;
        if (!Parser::ParseInteger(w[k], v))
          RunStatus::ErrorTerminate("Invalid argument \"%s\" for \"%s\"! (in %s at line %d, %s)",
                                    w[k].c_str(), w[0].c_str(), VEXALO_WHERE);
        isotope_num.push_back(v);
      }
    } else if (key == "classical_coord_file") {
      OneArgument(w, kSeedFileMessage);
      seed_geo_file = w[1];
      seed_geo_from_file = true;
    } else if (key == "quantised_atoms_list") {
      // Expanded by SetAtomLists as well.
      const std::vector<std::pair<int, int>> ranges = AtomRangeList(w);
      all_atoms_quantised = false;
      quantised_ranges.insert(quantised_ranges.end(), ranges.begin(), ranges.end());
    } else if (key == "random_seed") {
      random_seed = Integer(w, 1, "Initial seed value is a positive integer.");
      random_seed_given = true;
    } else if (key == "reverse_mass_perturbation") {
      if (w.size() != 1)
        RunStatus::ErrorTerminate("There should be no argument for \"%s\". (in %s at line %d, %s)",
                                  w[0].c_str(), VEXALO_WHERE);
      reverse_mass_perturbation = true;
    } else {
      UnknownKeyword("pifep", key);
    }
  }
}

void PathIntegral::PIArgs::Set_PIFEPAnalysis(const std::vector<std::string>& lines) {
  if (!lines.empty()) pifep_analysis = true;
  Words w;
  for (const std::string& line : lines) {
    Parser::SplitSentence(line, w);
    if (w.empty()) continue;
    const std::string key = Parser::ToLowerCase(w[0]);
    if (key == "log_fn") {
      OneArgument(w);
      log_fn = w[1];
    } else if (key == "num_classical_coords") {
      num_classical_coords = Integer(w, 1, "Number of classical coordinates must be a positive integer.");
    } else if (key == "temperature") {
      temp = Within(w, Real(w, 0.0, HUGE_VAL, true, "PIFEP only supports positive temperature value in a real number."),
                    kLowestTemperature, kHighestTemperature, " K");
    } else {
      UnknownKeyword("pifep_analysis", key);
    }
  }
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
