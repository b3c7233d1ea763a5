// The "scf" block parser.
#include "scf/SCFOptions.h"
#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

void SCFArgs::Set(const std::vector<std::string>& lines) {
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
    auto real = [&](double& target) {
      need_one();
      if (!Parser::ParseRealNumber(words[1], target))
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be a real number. (in %s at line %d, %s)",
            words[1].c_str(), k, VEXALO_WHERE);
    };
    if (key == "charge") {
      need_one();
      if (!Parser::ParseInteger(words[1], Charge))
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be an integer. (in %s at line %d, %s)",
            words[1].c_str(), k, VEXALO_WHERE);
    } else if (key == "spin2p1") {
      need_one();
      int v = 0;
      if (!Parser::ParseInteger(words[1], v) || v == 0)
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be a non-zero integer. (in %s at line "
            "%d, %s)",
            words[1].c_str(), k, VEXALO_WHERE);
      Spin2p1 = v;
    } else if (key == "temp") {
      need_one();
      double v = 0.0;
      if (!Parser::ParseRealNumber(words[1], v) || !(v >= 0.0))
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be a non-negative real number. (in %s "
            "at line %d, %s)",
            words[1].c_str(), k, VEXALO_WHERE);
      Temperature = v;
    } else if (key == "type") {
      need_one();
      std::string v = Parser::ToLowerCase(words[1]);
      if (v == "r") {
        SCFType = 0;
      } else if (v == "u") {
        SCFType = 1;
      } else {
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be \"R\" or \"U\". (in %s at line %d, "
            "%s)",
            words[1].c_str(), k, VEXALO_WHERE);
      }
    } else if (key == "max_it") {
      need_one();
      int v = 0;
      if (!Parser::ParseInteger(words[1], v) || v < 0)
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be a non-negative integer. (in %s at "
            "line %d, %s)",
            words[1].c_str(), k, VEXALO_WHERE);
      MaxIterations = v;
    } else if (key == "energy_cov") {
      real(EnergyCov);
    } else if (key == "density_cov") {
      real(DensityCov);
    } else if (key == "schwarz") {
      real(SchwarzTolerance);
    } else if (key == "damping_factor") {
      real(DampingFactor);
    } else if (key == "no_diis") {
      need_none();
      UseDIIS = false;
    } else if (key == "print_mo") {
      need_none();
      PrintMO = true;
    } else if (key == "no_damping") {
      need_none();
      UseDamping = false;
    } else if (key == "no_scf") {
      need_one();
      std::string v = Parser::ToLowerCase(words[1]);
      if (v == "tso") {
        UseTSO = true;
        UseBLE = false;
      } else if (v == "ble") {
        UseTSO = false;
        UseBLE = true;
      } else {
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be \"tso\" or \"ble\". (in %s at line "
            "%d, %s)",
            words[1].c_str(), k, VEXALO_WHERE);
      }
    } else {
      RunStatus::ErrorTerminate("Unknown keyword in \"scf\": \"%s\". (in %s at line %d, %s)", k,
                                VEXALO_WHERE);
    }
  }
}

}  // namespace vexalo
