// The finite-difference tasks: "numgrad" differentiates whole energy steps by forward
// differences, "numfreq" whole gradient steps by central differences and then runs the
// harmonic analysis and thermochemistry. Both displace one Cartesian coordinate at a time in a
// private copy of the input and run the energy or gradient step on it, so they serve every
// method word those tasks accept; the steps run as finite-difference points, for which the
// models converge tightly.
#include <Eigen/Dense>
#include <string>
#include <vector>

#include "chem/Molecule.h"
#include "geom/Thermodynamics.h"
#include "model/ComputationalData.h"
#include "job/JobEngine.h"
#include "system/Constants.h"
#include "system/Format.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

const double kGradientStep = 1e-5;   // Angstrom, forward differences
const double kHessianStep = 5e-5;    // Angstrom, central differences
const char* const kAxes[3] = {"X", "Y", "Z"};

// Every SCF inside a finite-difference task must converge, whatever "output" says: a difference
// quotient of unconverged energies or gradients is noise.
class StrictSCFScope {
 public:
  StrictSCFScope() : saved_(ComputationalData::scf_must_converge) {
    ComputationalData::scf_must_converge = true;
  }
  ~StrictSCFScope() { ComputationalData::scf_must_converge = saved_; }
  StrictSCFScope(const StrictSCFScope&) = delete;
  StrictSCFScope& operator=(const StrictSCFScope&) = delete;

 private:
  bool saved_;
};

// The molecule of the step's input with its coordinates and symbols, and a private copy of the
// input whose "mol" block the displacements rewrite.
struct Displacements {
  Molecule molecule;
  std::vector<Vec3D> coords;
  std::vector<std::string> symbols;
  int num_atoms = 0;
  InputFile copy;

  explicit Displacements(const InputFile& input) : copy(input) {
    std::vector<std::string> lines;
    if (!input.GetOption("mol", lines))
      RunStatus::ErrorTerminate(
          "There is no molecule given by \"%s\" block in \"%s\". (in %s at line %d, %s)", "mol",
          input.GetFilename().c_str(), VEXALO_WHERE);
    molecule.Load(lines);
    molecule.Print(1000);
    if (molecule.GetNumAtoms() == 0)
      RunStatus::ErrorTerminate("No molecule is given. (in %s at line %d, %s)", VEXALO_WHERE);
    coords = molecule.GetCRTcoordsAngstrom();
    symbols = molecule.GetSymbols();
    num_atoms = molecule.GetNumAtoms();
  }

  // Inline "mol" lines of the molecule with coordinate `axis` of atom `atom` shifted by `shift`
  // (no atom moves for atom -1). The lines keep 8 decimals.
  void Displace(int atom, int axis, double shift) {
    std::vector<std::string> lines;
    for (int a = 0; a < num_atoms; ++a) {
      Vec3D r = coords[a];
      if (a == atom) (axis == 0 ? r.x : axis == 1 ? r.y : r.z) += shift;
      lines.push_back(Format("%3s %15.8f %15.8f %15.8f\n", symbols[a].c_str(), r.x, r.y, r.z));
    }
    copy.SetOption("mol", lines);
  }
};

double Component(const Vec3D& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The CHARMM and NDDO kinds report gradients in kcal/mol/Angstrom, all others in Hartree/Bohr.
bool GradientInKcalPerMolAngstrom(const std::vector<std::string>& words) {
  if (words.size() < 2) return false;
  const std::string word = Parser::ToLowerCase(words[1]);
  std::string qm, mm;
  return JobEngine::IsCHARMM(word) || JobEngine::IsNDDO(word) || JobEngine::IsNDDOMM(word, qm, mm);
}

}  // namespace

void JobEngine::DoNumGrad(const std::vector<std::string>& words, const InputFile& input) {
  mprintf("Task: Compute numerical gradient.\n");
  mprintf("\n");
  // A NOSI step couples fixed configuration files and reports no energy of its own: there is
  // nothing to differentiate.
  if (words.size() >= 2 && IsNOSI(Parser::ToLowerCase(words[1])))
    StopUnavailable("The numerical gradient of non-orthogonal state interaction is");
  StrictSCFScope strict;
  Displacements d(input);
  const int n = d.num_atoms;

  mprintf("Calculate energy with the original molecule:\n");
  // The reference energy is taken on the same 8-decimal lines as the displaced ones: with more
  // decimals in the input, the rounding alone would shift every difference quotient.
  d.Displace(-1, 0, 0.0);
  EnergyStep(words, d.copy, true);
  const double e0 = data[0];
  mprintf("\n");

  std::vector<Vec3D> gradient(n, Vec3D());
  for (int a = 0; a < n; ++a)
    for (int axis = 0; axis < 3; ++axis) {
      mprintf("Calculate energy with atom %d: %s + %.7E:\n", a + 1, kAxes[axis], kGradientStep);
      d.Displace(a, axis, kGradientStep);
      EnergyStep(words, d.copy, true);
      const double g = (data[0] - e0) / kGradientStep;
      (axis == 0 ? gradient[a].x : axis == 1 ? gradient[a].y : gradient[a].z) = g;
    }

  const std::string dashes(111, '-');
  mprintf("Numeric gradients with dr = %.7E:\n", kGradientStep);
  mprintf("%s\n", dashes.c_str());
  mprintf("%6s %7s %15s %15s %15s %15s %15s %15s\n", "#", "Symbol", "GradX", "GradY", "GradZ",
          "GradX", "GradY", "GradZ");
  mprintf("%6s %7s %15s %15s %15s %15s %15s %15s\n", "", "", "E/Angstrom", "E/Angstrom",
          "E/Angstrom", "E/Bohr", "E/Bohr", "E/Bohr");
  mprintf("%s\n", dashes.c_str());
  const double b = Constants::BohrToAngstrom;
  for (int a = 0; a < n; ++a) {
    const Vec3D& g = gradient[a];
    mprintf("%6d %7s %15.8f %15.8f %15.8f %15.8f %15.8f %15.8f\n", a + 1, d.symbols[a].c_str(),
            g.x, g.y, g.z, g.x * b, g.y * b, g.z * b);
  }
  mprintf("%s\n", dashes.c_str());
  mprintf("\n");
}

void JobEngine::DoNumFreq(const std::vector<std::string>& words, const InputFile& input) {
  mprintf("Task: Compute numerical frequency.\n");
  mprintf("\n");
  StrictSCFScope strict;
  Displacements d(input);
  const int n = d.num_atoms;
  const int dim = 3 * n;
  // A faulty "thermo" block stops the run now rather than after all the gradient steps.
  std::vector<std::string> thermo_lines;
  input.GetOption("thermo", thermo_lines);
  Thermodynamics().Set(thermo_lines);

  Eigen::MatrixXd hessian = Eigen::MatrixXd::Zero(dim, dim);
  for (int a = 0; a < n; ++a)
    for (int axis = 0; axis < 3; ++axis) {
      const int i = 3 * a + axis;
      mprintf("Calculate energy with atom %d: %s + %.7E:\n", a + 1, kAxes[axis], kHessianStep);
      d.Displace(a, axis, kHessianStep);
      GradientStep(words, d.copy, true);
      vec_data[1] = vec_data[0];
      mprintf("Calculate energy with atom %d: %s - %.7E:\n", a + 1, kAxes[axis], kHessianStep);
      d.Displace(a, axis, -kHessianStep);
      GradientStep(words, d.copy, true);
      const std::vector<Vec3D>& plus = vec_data[1];
      const std::vector<Vec3D>& minus = vec_data[0];
      if (static_cast<int>(plus.size()) != n || static_cast<int>(minus.size()) != n)
        RunStatus::ErrorTerminate(
            "The gradient step gave %d and %d gradient vectors for a molecule of %d atoms. (in %s "
            "at line %d, %s)",
            static_cast<int>(plus.size()), static_cast<int>(minus.size()), n, VEXALO_WHERE);
      for (int k = 0; k < n; ++k)
        for (int c = 0; c < 3; ++c)
          // Divided by 2 x 5e-5 Angstrom.
          hessian(i, 3 * k + c) = (Component(plus[k], c) - Component(minus[k], c)) * 10000.0;
    }

  mprintf("Calculate energy and gradient with the original molecule:\n");
  GradientStep(words, input, true);
  // The step's energy at the geometry of the Hessian, in Hartree, for the thermochemistry.
  const bool kcal = GradientInKcalPerMolAngstrom(words);
  const double energy = data[0] * (kcal ? Constants::kcalpmolToHartree : 1.0);

  // Columns are derivatives per Angstrom. The frequency analysis takes Hartree/Bohr^2, so the
  // gradients of the kinds that report kcal/mol/Angstrom are converted to Hartree/Bohr first.
  const double factor =
      0.5 * Constants::BohrToAngstrom * (kcal ? Constants::kcalpmolpAngstromToHartreepBohr : 1.0);
  for (int i = 0; i < dim; ++i)
    for (int j = i; j < dim; ++j) hessian(i, j) = hessian(j, i) = (hessian(i, j) + hessian(j, i)) * factor;

  const std::string dashes(111, '-');
  mprintf("Numeric Hessian with dr = %.7E:\n", kHessianStep);
  mprintf(kcal ? "Unit: Hartree/Bohr^2\n" : "Unit: E/Bohr^2\n");
  mprintf("%s\n", dashes.c_str());
  for (int a = 0; a < n; ++a)
    for (int axis = 0; axis < 3; ++axis)
      mprintf("%15s ", Format("%s%d%s", d.symbols[a].c_str(), a + 1, kAxes[axis]).c_str());
  mprintf("\n");
  for (int i = 0; i < dim; ++i) {
    for (int j = 0; j < dim; ++j) mprintf("%15.8f ", hessian(i, j));
    mprintf("\n");
  }
  mprintf("%s\n", dashes.c_str());
  mprintf("\n");

  Thermodynamics thermo;
  thermo.Do(d.molecule, hessian, thermo_lines, energy);
}

}  // namespace vexalo
