// The "pcm" block parser.
#include "pcm/PolarizedContinuumModel.h"

#include <utility>

#include "dft/BeckeIntegrator.h"
#include "dft/SphereLebedev.h"
#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

void PolarizedContinuumModel::PCMArgs::Set(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (const std::string& line : lines) {
    Parser::SplitSentence(line, words);
    if (words.empty()) continue;
    const std::string key = Parser::ToLowerCase(words[0]);
    const char* k = words[0].c_str();
    const size_t n = words.size();
    auto need_one = [&]() {
      if (n != 2)
        RunStatus::ErrorTerminate("There should be one arguments for \"%s\". (in %s at line %d, %s)",
                                  k, VEXALO_WHERE);
    };
    if (key == "model") {
      need_one();
      const std::string v = Parser::ToLowerCase(words[1]);
      if (v == "iefpcm") {
        Model = 0;
      } else if (v == "cosmo") {
        Model = 1;
      } else if (v == "cpcm") {
        Model = 2;
      } else {
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be \"IEFPCM\", \"COSMO\", or \"CPCM\". "
            "(in %s at line %d, %s)",
            words[1].c_str(), k, VEXALO_WHERE);
      }
    } else if (key == "radius") {
      need_one();
      const std::string v = Parser::ToLowerCase(words[1]);
      if (v == "uff") {
        TSS.RadiusType = 0;
      } else if (v == "bondi") {
        TSS.RadiusType = 1;
      } else {
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be \"UFF\" or \"Bondi\". (in %s at line "
            "%d, %s)",
            words[1].c_str(), k, VEXALO_WHERE);
      }
    } else if (key == "tss_method") {
      need_one();
      const std::string v = Parser::ToLowerCase(words[1]);
      if (v == "swig") {
        TSS.Method = 0;
      } else if (v == "switching") {
        TSS.Method = 1;
      } else if (v == "sphere") {
        TSS.Method = 2;
      } else {
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be \"swig\" or \"switching\". (in %s at "
            "line %d, %s)",
            words[1].c_str(), k, VEXALO_WHERE);
      }
    } else if (key == "grid_accuracy") {
      need_one();
      if (!Parser::ParseInteger(words[1], TSS.NumPoints))
        RunStatus::ErrorTerminate(
            "The argument for \"%s\" should be an integer but not \"%s\". (in %s at line %d, %s)", k,
            words[1].c_str(), VEXALO_WHERE);
      // Only the orders of a Lebedev rule exist; any other count is refused here, before the
      // cavity sizes its sphere arrays by it (the rule's own check stops the run with its list).
      bool rule = false;
      for (int order : SphereLebedev::Orders) rule = rule || order == TSS.NumPoints;
      if (!rule) {
        double dummy = 0.0;
        BeckeIntegrator().GenerateAngularRootsWeights(TSS.NumPoints, &dummy, &dummy, &dummy, &dummy);
      }
    } else if (key == "solvent") {
      if (n < 2)
        RunStatus::ErrorTerminate(
            "There should be at least 2 arguments for \"%s\". (in %s at line %d, %s)", k,
            VEXALO_WHERE);
      std::string name = words[1];
      for (size_t i = 2; i < n; ++i) name += " " + words[i];
      if (Solvents::GetSolventInformation(name, Solvent)) continue;
      if (n != 8)
        RunStatus::ErrorTerminate(
            "The solvent name \"%s\" is not supported. If you want to define your own solvent, "
            "write 7 parameters, like: \"solvent  dielectric_constant refraction_index "
            "Abraham_alpha Abraham_beta abomaticity halogenicity macro_surface_tension\". (in %s "
            "at line %d, %s)",
            name.c_str(), VEXALO_WHERE);
      double values[7];
      for (int i = 0; i < 7; ++i)
        if (!Parser::ParseRealNumber(words[i + 1], values[i]))
          RunStatus::ErrorTerminate(
              "The argument for \"%s\" should be a real number but not \"%s\". (in %s at line %d, "
              "%s)",
              k, words[i + 1].c_str(), VEXALO_WHERE);
      // The models divide by epsilon, epsilon + 1 and epsilon + 1/2; a medium below the vacuum's
      // 1 has no meaning and would give infinite or sign-flipped charges.
      if (!(values[0] >= 1.0))
        RunStatus::ErrorTerminate(
            "The dielectric constant of \"%s\" should be a real number of at least 1 but not "
            "\"%s\". (in %s at line %d, %s)",
            k, words[1].c_str(), VEXALO_WHERE);
      // No medium has a refraction index below the vacuum's 1; hydrogen-bond acidity and
      // basicity and a surface tension are not negative.
      if (!(values[1] >= 1.0))
        RunStatus::ErrorTerminate(
            "The refraction index of \"%s\" should be a real number of at least 1 but not \"%s\". "
            "(in %s at line %d, %s)",
            k, words[2].c_str(), VEXALO_WHERE);
      const std::pair<int, const char*> non_negative[] = {
          {2, "Abraham alpha"}, {3, "Abraham beta"}, {6, "macroscopic surface tension"}};
      for (const auto& [i, what] : non_negative)
        if (!(values[i] >= 0.0))
          RunStatus::ErrorTerminate(
              "The %s of \"%s\" should be a non-negative real number but not \"%s\". (in %s at "
              "line %d, %s)",
              what, k, words[i + 1].c_str(), VEXALO_WHERE);
      Solvent = Solvents::SolventInformation{"defined by user", values[0], values[1], values[2],
                                             values[3], values[4], values[5], values[6]};
    } else {
      RunStatus::ErrorTerminate("Unknown keyword in \"pcm\": \"%s\". (in %s at line %d, %s)", k,
                                VEXALO_WHERE);
    }
  }
}

}  // namespace vexalo
