// The "NDDO" block parser.
#include "nddo/NDDO.h"
#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

void NDDO::NDDOArgs::Set(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (const std::string& line : lines) {
    Parser::SplitSentence(line, words);
    if (words.empty()) continue;
    const std::string key = Parser::ToLowerCase(words[0]);
    const char* k = words[0].c_str();
    const size_t n = words.size();
    auto need_one = [&]() {
      if (n != 2)
        RunStatus::ErrorTerminate("There should be one argument for \"%s\". (in %s at line %d, %s)", k,
                                  VEXALO_WHERE);
    };
    auto need_none = [&]() {
      if (n != 1)
        RunStatus::ErrorTerminate("There should be no arguments for \"%s\". (in %s at line %d, %s)", k,
                                  VEXALO_WHERE);
    };
    if (key == "charge") {
      need_one();
      if (!Parser::ParseInteger(words[1], charge))
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be an integer. (in %s at line %d, %s)",
            words[1].c_str(), k, VEXALO_WHERE);
    } else if (key == "spin2p1") {
      need_one();
      // A multiplicity is at least 1: zero and negative values would give negative or
      // swapped electron counts.
      int v = 0;
      if (!Parser::ParseInteger(words[1], v) || v < 1)
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be a positive integer. (in %s at line "
            "%d, %s)",
            words[1].c_str(), k, VEXALO_WHERE);
      spin2p1 = v;
    } else if (key == "max_it") {
      need_one();
      int v = 0;
      if (!Parser::ParseInteger(words[1], v) || v < 0)
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be a non-negative integer. (in %s at "
            "line %d, %s)",
            words[1].c_str(), k, VEXALO_WHERE);
      max_it = v;
    } else if (key == "density_cov") {
      need_one();
      // The number parser refuses infinities and NaN, so the threshold is always finite. A
      // threshold of zero or below is never met and one of 1 or more accepts any density: both
      // would leave the SCF without a convergence test.
      double v = 0.0;
      if (!Parser::ParseRealNumber(words[1], v))
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be a real number. (in %s at line %d, "
            "%s)",
            words[1].c_str(), k, VEXALO_WHERE);
      if (!(v > 0.0 && v < 1.0))
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be a real number between 0 and 1 "
            "(both excluded). (in %s at line %d, %s)",
            words[1].c_str(), k, VEXALO_WHERE);
      density_cov = v;
    } else if (key == "print_mo") {
      need_none();
      print_mo = true;
    } else if (key == "use_hcore") {
      need_none();
      use_hcore = true;
    } else if (key == "print_level") {
      need_one();
      const std::string v = Parser::ToLowerCase(words[1]);
      if (v == "printdetails") {
        print_details = print_essentials = true;
      } else if (v == "printessentials") {
        print_details = false;
        print_essentials = true;
      } else if (v == "printnone") {
        print_details = print_essentials = false;
      } else {
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be \"printdetails\", "
            "\"printessentials\" or \"printnone\". (in %s at line %d, %s)",
            words[1].c_str(), k, VEXALO_WHERE);
      }
    } else {
      RunStatus::ErrorTerminate("Unknown keyword in \"NDDO\": \"%s\". (in %s at line %d, %s)", k,
                                VEXALO_WHERE);
    }
  }
}

}  // namespace vexalo
