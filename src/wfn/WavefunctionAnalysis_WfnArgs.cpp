// The block "wfn": the file to analyse, the detail switch and the localisation options.
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "wfn/WavefunctionAnalysis.h"

namespace vexalo {

void WavefunctionAnalysis::WfnArgs::Set(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (const std::string& line : lines) {
    Parser::SplitSentence(line, words);
    if (words.empty()) continue;
    const std::string key = Parser::ToLowerCase(words[0]);
    const char* k = words[0].c_str();
    auto one_argument = [&]() {
      if (words.size() != 2)
        RunStatus::ErrorTerminate("There should be one argument for \"%s\". (in %s at line %d, %s)",
                                  k, VEXALO_WHERE);
    };
    if (key == "file") {
      one_argument();
      FileName = words[1];
    } else if (key == "print_mo_details") {
      if (words.size() != 1)
        RunStatus::ErrorTerminate(
            "There should not be arguments for \"%s\". (in %s at line %d, %s)", k, VEXALO_WHERE);
      PrintMODetails = true;
    } else if (key == "loc_max_it") {
      one_argument();
      if (!Parser::ParseInteger(words[1], LocMaxIt) || LocMaxIt < 0)
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be a non-negative integer. (in %s at "
            "line %d, %s)",
            words[1].c_str(), k, VEXALO_WHERE);
    } else if (key == "loc_cov") {
      one_argument();
      double v = 0.0;
      if (!Parser::ParseRealNumber(words[1], v))
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be a real number. (in %s at line %d, %s)",
            words[1].c_str(), k, VEXALO_WHERE);
      // A change of the localisation function is never below a negative threshold.
      if (v < 0.0)
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be a non-negative real number. (in %s "
            "at line %d, %s)",
            words[1].c_str(), k, VEXALO_WHERE);
      LocCov = v;
    } else if (key == "loc_way") {
      one_argument();
      const std::string v = Parser::ToLowerCase(words[1]);
      if (v == "boys")
        Way = Boys;
      else if (v == "pm")
        Way = PM;
      else
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be \"Boys\" or \"PM\". (in %s at line "
            "%d, %s)",
            words[1].c_str(), k, VEXALO_WHERE);
    } else {
      RunStatus::ErrorTerminate("Unknown keyword in \"wfn\": \"%s\". (in %s at line %d, %s)", k,
                                VEXALO_WHERE);
    }
  }
}

std::string WavefunctionAnalysis::LocalizedFileName(const std::string& file) {
  const std::string::size_type dot = file.rfind('.');
  return (dot == std::string::npos ? file : file.substr(0, dot)) + "-loc.mwfn";
}

}  // namespace vexalo
