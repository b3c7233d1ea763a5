// The "pcm" block parser.
#include "pcm/PolarizedContinuumModel.h"

#include <utility>

#include "dft/BeckeIntegrator.h"
#include "dft/SphereLebedev.h"
#include "system/BlockKeywords.h"
#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

const char kOneArgument[] = "There should be one arguments for \"%s\".";

// "grid_accuracy": the number of points of a Lebedev rule on each sphere.
void GridAccuracy(const std::vector<std::string>& words, int& num_points) {
  const char* k = words[0].c_str();
  if (words.size() != 2)
    RunStatus::ErrorTerminate((std::string(kOneArgument) + " (in %s at line %d, %s)").c_str(), k,
                              VEXALO_WHERE);
  if (!Parser::ParseInteger(words[1], num_points))
    RunStatus::ErrorTerminate(
        "The argument for \"%s\" should be an integer but not \"%s\". (in %s at line %d, %s)", k,
        words[1].c_str(), VEXALO_WHERE);
  // Only the orders of a Lebedev rule exist; any other count is refused here, before the
  // cavity sizes its sphere arrays by it (the rule's own check stops the run with its list).
  bool rule = false;
  for (int order : SphereLebedev::Orders) rule = rule || order == num_points;
  if (!rule) {
    double dummy = 0.0;
    BeckeIntegrator().GenerateAngularRootsWeights(num_points, &dummy, &dummy, &dummy, &dummy);
  }
}

// "solvent": a solvent of the table by its name, or one defined by its seven parameters.
void SolventLine(const std::vector<std::string>& words, Solvents::SolventInformation& solvent) {
  const char* k = words[0].c_str();
  const size_t n = words.size();
  if (n < 2)
    RunStatus::ErrorTerminate(
        "There should be at least 2 arguments for \"%s\". (in %s at line %d, %s)", k,
        VEXALO_WHERE);
  std::string name = words[1];
  for (size_t i = 2; i < n; ++i) name += " " + words[i];
  if (Solvents::GetSolventInformation(name, solvent)) return;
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
  solvent = Solvents::SolventInformation{"defined by user", values[0], values[1], values[2],
                                         values[3], values[4], values[5], values[6]};
}

}  // namespace

void PolarizedContinuumModel::PCMArgs::Set(const std::vector<std::string>& lines) {
  using A = BlockKeywords::Argument;
  const std::string one = kOneArgument;
  const BlockKeywords keywords(
      "pcm",
      {{"model",
        A::Word({"iefpcm", "cosmo", "cpcm"}, "\"IEFPCM\", \"COSMO\", or \"CPCM\".", Model)
            .WithCountMessage(one)},
       {"radius", A::Word({"uff", "bondi"}, "\"UFF\" or \"Bondi\".", TSS.RadiusType)
                      .WithCountMessage(one)},
       {"tss_method", A::Word({"swig", "switching", "sphere"}, "\"swig\" or \"switching\".",
                              TSS.Method)
                          .WithCountMessage(one)},
       {"grid_accuracy",
        A::Line([this](const std::vector<std::string>& w) { GridAccuracy(w, TSS.NumPoints); })},
       {"solvent",
        A::Line([this](const std::vector<std::string>& w) { SolventLine(w, Solvent); })}});
  keywords.Read(lines, VEXALO_WHERE);
}

}  // namespace vexalo
