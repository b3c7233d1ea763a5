// The "grimmedisp" block: damping, three-body, numerical-gradient and triple-zeta switches, the
// functional-name tables, and the call of the dispersion bridge.
#include "dft/GrimmeDFTD.h"

#include <vector>

#include "chem/Molecule.h"
#include "system/BlockKeywords.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

// Turns the "grimmedisp" block of an input into one call of the dispersion bridge and hands back
// energy and gradient. The energy-only method calls the molecule method with a null gradient, and
// that one unpacks the molecule for the array method, which does the work. There the block lines
// set local switches through keyword callbacks, the damping type picks one of the two name maps,
// and the map translates the method word for the bridge. The block is read anew at each call, and
// the class keeps no state besides the two constant maps.
const std::map<std::string, std::string> GrimmeDFTD::NameMapBJ = {
    {"hf", "hf"},         {"pbe", "pbe"},       {"blyp", "b-lyp"},   {"bp86", "b-p"},
    {"olyp", "o-lyp"},    {"pbe0", "pbe0"},     {"b3lyp", "b3-lyp"}, {"b3pw91", "b3pw91"},
    {"tpss", "tpss"},     {"tpssh", "tpssh"}};

// Holds the ten names of the Becke-Johnson map plus m06l, m06, m062x and m06hf, so these four end
// the run with "type bj".
const std::map<std::string, std::string> GrimmeDFTD::NameMapZero = {
    {"hf", "hf"},         {"pbe", "pbe"},       {"blyp", "b-lyp"},   {"bp86", "b-p"},
    {"olyp", "o-lyp"},    {"pbe0", "pbe0"},     {"b3lyp", "b3-lyp"}, {"b3pw91", "b3pw91"},
    {"tpss", "tpss"},     {"tpssh", "tpssh"},   {"m06l", "m06l"},    {"m06", "m06"},
    {"m062x", "m062x"},   {"m06hf", "m06hf"}};

bool GrimmeDFTD::GrimmeDispersionEnergyGrad(const InputFile& input, const Molecule& molecule,
                                            const std::string& xc, Vec3D* grad,
                                            double& energy) const {
  return GrimmeDispersionEnergyGrad(input, molecule.GetNumAtoms(),
                                    molecule.GetCRTcoordsBohr().data(),
                                    molecule.GetCharges().data(), xc, grad, energy);
}

bool GrimmeDFTD::GrimmeDispersionEnergy(const InputFile& input, const Molecule& molecule,
                                        const std::string& xc, double& energy) const {
  return GrimmeDispersionEnergyGrad(input, molecule, xc, nullptr, energy);
}

bool GrimmeDFTD::GrimmeDispersionEnergyGrad(const InputFile& input, int n, const Vec3D* bohr,
                                            const int* charges, const std::string& xc,
                                            Vec3D* grad, double& energy) const {
  std::vector<std::string> lines;
  if (!input.GetOption("grimmedisp", lines)) return false;

  int version = 1;  // not chosen yet
  std::string label;
  // Set together with version and label by the "type" callback, so it is non-null whenever version
  // is no longer 1; the lookup below relies on that.
  const std::map<std::string, std::string>* names = nullptr;
  int threebody = 0, tz = 0, numgrad = 0;
  const int dograd = 1;
  bool none = false;  // "type none": no correction, and the lines after it are not read
  auto unless_none = [&none]() { return !none; };
  using A = BlockKeywords::Argument;
  // Builds the row of a switch without arguments. The flag is captured by reference, so the
  // callback writes straight into the local int of this function, which must stay alive until Read
  // is done.
  auto on = [&unless_none](const char* keyword, int& flag) {
    return BlockKeywords::Row{
        keyword, A::None([&flag]() { flag = 1; }).WithCountMessage(A::kNoArguments), unless_none};
  };
  const BlockKeywords keywords(
      "grimmedisp",
      {{"type",
        A::Word({"bj", "zero", "none"}, "",
                [&](int w) {
                  // w is the position in the word list above: 0 bj, 1 zero, 2 none. Reordering
                  // that list means reordering these branches.
                  if (w == 0) {
                    version = 4;
                    label = "BJ";
                    names = &NameMapBJ;
                  } else if (w == 1) {
                    version = 3;
                    label = "Zero";
                    names = &NameMapZero;
                  } else {
                    none = true;
                  }
                })
            .WithCountMessage("For \"%s\", there should be one argument: \"bj\" or \"zero\".")
            .WithRefusal("For \"type\", there should be one argument: \"bj\" or \"zero\"."),
        unless_none},
       on("three_body", threebody),
       on("numgrad", numgrad),
       on("tz", tz)},
      [&none](const std::vector<std::string>&) { return none; });
  keywords.Read(lines, VEXALO_WHERE);
  // Has to come before the version test: "type none" alone leaves version at 1 and would otherwise
  // end the run.
  if (none) return false;
  // Still 1 when no "type" line has chosen a damping, for example in a block that holds only "tz".
  if (version == 1) {
    RunStatus::ErrorTerminate(
        "For \"type\", there should be one argument: \"bj\" or \"zero\". (in %s at line %d, %s)",
        VEXALO_WHERE);
  }

  // The extra element keeps data() pointing at real storage when n is 0. Three atoms give 10
  // elements, of which the bridge uses 9.
  std::vector<double> coords(3 * static_cast<size_t>(n) + 1, 0.0);
  std::vector<double> gradient(3 * static_cast<size_t>(n) + 1, 0.0);
  std::vector<int> atnum(charges, charges + n);
  TransformVec3DToXYZ(n, bohr, coords.data());
  // The keys are lower case and the match is exact: "b3lyp" finds "b3-lyp", while "B3LYP" would
  // end the run.
  auto it = names->find(xc);
  if (it == names->end()) {
    RunStatus::ErrorTerminate(
        "The Grimme dispersion correction is not available for XC functional \"%s\" using type "
        "\"%s\". (in %s at line %d, %s)",
        Parser::ToUpperCase(xc).c_str(), label.c_str(), VEXALO_WHERE);
  }
  const std::string& name = it->second;
  // The energy goes directly into the caller's variable. The gradient is computed even when grad
  // is null, since dograd is fixed at 1, and it lands in the local buffer first.
  link_grimme_dftd3_(&version, &n, &threebody, &dograd, &numgrad, &tz, &energy, coords.data(),
                     atnum.data(), gradient.data(), name.data(),
                     static_cast<int64_t>(name.size()));
  if (grad) TransformXYZToVec3D(n, gradient.data(), grad);
  return true;
}

}  // namespace vexalo
