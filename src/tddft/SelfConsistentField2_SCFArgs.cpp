// The "scf" block as the response code's ground-state engine reads it.
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "tddft/BlockWords.h"
#include "tddft/SelfConsistentField2.h"

namespace vexalo {

void SelfConsistentField2::SCFArgs::Set(const std::vector<std::string>& lines) {
  ForEachKeywordLine(lines, [&](const std::string& key, const std::vector<std::string>& words) {
    const char* k = words[0].c_str();
    const size_t n = words.size();
    const char* arg = n > 1 ? words[1].c_str() : "";
    auto need_one = [&]() { RequireOneArgument(words); };
    auto need_none = [&]() {
      if (n != 1)
        RunStatus::ErrorTerminate("There should be no arguments for \"%s\". (in %s at line %d, %s)",
                                  k, VEXALO_WHERE);
    };
    auto real = [&](double& target) {
      need_one();
      ReadRealArgument(words, target);
    };
    if (key == "charge") {
      need_one();
      if (!Parser::ParseInteger(words[1], charge))
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be an integer. (in %s at line %d, %s)",
            arg, k, VEXALO_WHERE);
    } else if (key == "spin2p1") {
      need_one();
      ReadPositiveIntegerArgument(words, spin2p1);
    } else if (key == "type") {
      need_one();
      const std::string v = Parser::ToLowerCase(words[1]);
      if (v == "r") type = 0;
      else if (v == "u") type = 1;
      else if (v == "ro") type = 2;
      else
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be \"R\" or \"U\". (in %s at line %d, "
            "%s)",
            arg, k, VEXALO_WHERE);
    } else if (key == "temp") {
      need_one();
      double v = 0.0;
      if (!Parser::ParseRealNumber(words[1], v) || !(v >= 0.0))
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be a non-negative real number. (in %s "
            "at line %d, %s)",
            arg, k, VEXALO_WHERE);
      temp = v;
    } else if (key == "max_it") {
      need_one();
      int v = 0;
      if (!Parser::ParseInteger(words[1], v) || v < 0)
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be a non-negative integer. (in %s at "
            "line %d, %s)",
            arg, k, VEXALO_WHERE);
      max_it = v;
    } else if (key == "energy_cov") {
      real(energy_cov);
    } else if (key == "density_cov") {
      real(density_cov);
    } else if (key == "schwarz") {
      real(schwarz);
    } else if (key == "nodiis") {
      need_none();
      use_diis = false;
    } else if (key == "print_mo") {
      need_none();
      print_mo = true;
    } else {
      RunStatus::ErrorTerminate("Unknown keyword in \"scf\": \"%s\". (in %s at line %d, %s)", k,
                                VEXALO_WHERE);
    }
  });
}

}  // namespace vexalo
