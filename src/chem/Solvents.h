// The solvent table: names and SMD descriptors of the named solvents of continuum solvation.
#pragma once

#include <string>

namespace vexalo {

class Solvents {
 public:
  struct SolventInformation {
    std::string name;
    double dielectricConstant;
    double refractionIndex;
    double abrahamAlpha;
    double abrahamBeta;
    double abomaticity;
    double halogenicity;
    double macroSurfaceTension;
  };

  static constexpr int NumSolvents = 184;
  static const char* const SolventNames[NumSolvents];
  static const double DielectricConstants[NumSolvents];
  static const double RefractionIndices[NumSolvents];
  static const double AbrahamAlphas[NumSolvents];
  static const double AbrahamBetas[NumSolvents];
  static const double Abomaticities[NumSolvents];
  static const double Halogenicities[NumSolvents];
  static const double MacroSurfaceTensions[NumSolvents];

  Solvents() {}
  ~Solvents() {}

  // Case-insensitive exact lookup (blanks count); true and info filled when found, false and
  // info untouched otherwise.
  static bool GetSolventInformation(const std::string& name, SolventInformation& info);
};

}  // namespace vexalo
