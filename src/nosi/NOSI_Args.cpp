// The "NOSI" block and its configuration sub-blocks "nosi_dets_mwfn" and "nosi_dets_gmsblw".
#include "nosi/NOSI.h"
#include "system/BlockKeywords.h"
#include "system/InputFile.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {
// The range of a zero threshold for singular values of occupied-orbital overlaps.
constexpr double kMinZeroThreshold = 1e-8, kMaxZeroThreshold = 0.1;
}  // namespace

NOSI::NOSIArgs::NOSIArgs()
    : alpha_elec(-1),
      beta_elec(-1),
      zero_threshold(1e-6),
      schwarz_threshold(1e-10),
      xc_functional("hf"),
      dets_type(2),
      offdiag_correlation(0) {}

void NOSI::NOSIArgs::Set(const std::vector<std::string>& lines, const InputFile& input) {
  using A = BlockKeywords::Argument;
  const BlockKeywords keywords(
      "NOSI",
      {{"dets_type", A::Word({"mwfn", "gmsblw"}, "\"mwfn\" or \"waiting for developing ~.~ haha\".",
                             [this, &input](int word) {
                               dets_type = word;
                               files.clear();
                               spin_flip_files.clear();
                               if (word == 0) {
                                 mprintf("\n");
                                 mprintf("mwfn\n");
                                 SubArgSet(input, "nosi_dets_mwfn");
                               } else {
                                 SubArgSet(input, "nosi_dets_gmsblw");
                               }
                             })},
       // Singular values below it count as zero. Orbitals stored with nine digits are
       // orthonormal to about 1e-9, so a smaller threshold takes rounding for overlap; overlaps
       // of normalised orbitals are at most 1, so a large one takes overlap for zero.
       {"zero_threshold",
        A::Real([this](double v) { zero_threshold = v; }, "a real number.",
                {A::Between(kMinZeroThreshold, kMaxZeroThreshold,
                            "a real number between 1e-8 and 0.1.")})},
       {"offdiag_correlation",
        A::Word({"overlap_weighted", "energy_weighted"},
                "\"overlap_weighted\" or \"energy_weighted\".", offdiag_correlation)},
       {"xc_functional",
        A::Text([this](const std::string& t) { xc_functional = Parser::ToLowerCase(t); })}});
  keywords.Read(lines, VEXALO_WHERE);
}

void NOSI::NOSIArgs::SubArgSet(const InputFile& input, const std::string& name) {
  std::vector<std::string> lines;
  if (!input.GetOption(name, lines)) return;
  using A = BlockKeywords::Argument;
  // A list of names: one or more arguments, each appended.
  auto list = [](std::vector<std::string>& target) {
    return A::Line([&target](const std::vector<std::string>& w) {
      if (w.size() < 2)
        RunStatus::ErrorTerminate(
            "There should be at least one argument for \"%s\". (in %s at line %d, %s)",
            w[0].c_str(), VEXALO_WHERE);
      target.insert(target.end(), w.begin() + 1, w.end());
    });
  };
  // A spin group: an argument equal to the word before it names the spin-flipped copy of that
  // configuration.
  auto group = [this](std::size_t count, const char* message) {
    return A::Line([this, count, message](const std::vector<std::string>& w) {
      if (w.size() != count + 1)
        RunStatus::ErrorTerminate((std::string(message) + " (in %s at line %d, %s)").c_str(),
                                  w[0].c_str(), VEXALO_WHERE);
      std::vector<std::string> entry;
      for (std::size_t i = 1; i < w.size(); ++i)
        entry.push_back(w[i] == w[i - 1] ? "jvd_sf_" + w[i] : w[i]);
      spin_groups.push_back(entry);
    });
  };
  // Electron counts: whole numbers, nothing after the digits.
  auto count = [](int& target) { return A::NonNegativeInteger(target); };
  const BlockKeywords keys("NOSI",
                           {{"file", list(files)},
                            {"spin_flip", list(spin_flip_files)},
                            {"spin_filp", list(spin_flip_files)},
                            {"alpha_elec", count(alpha_elec)},
                            {"beta_elec", count(beta_elec)},
                            {"triplet", group(3, "There should be three argument for \"%s\".")},
                            {"quartet", group(4, "There should be four arguments for \"%s\".")}});
  keys.Read(lines, VEXALO_WHERE);
}

}  // namespace vexalo
