// GFN1-xTB and GFN2-xTB single points through the C interface of the xtb library. The wrapper
// owns the library's four handles (molecule, environment, calculator, results) of one model;
// xTBArgs holds the options of the "xtb" block.
#pragma once

#include <string>
#include <vector>

#include "chem/Vec3D.h"

struct _xtb_TEnvironment;
struct _xtb_TMolecule;
struct _xtb_TCalculator;
struct _xtb_TResults;

namespace vexalo {

class xTBPotential {
 public:
  struct xTBArgs {
    double chrg = 0.0;      // total charge, e
    int uhf = 0;            // unpaired electrons
    int gfn = 2;            // GFN version, 1 or 2
    std::string gbsa;       // solvent name; empty: no solvent
    double etemp = 300.0;   // electronic temperature, Kelvin
    std::string vparam;     // parameter file; empty: the library's own parameters
    // The library's accuracy, which scales its SCC convergence thresholds; no keyword of the
    // block sets it: 1 for every task but the finite-difference ones, which ask for
    // kFiniteDifferenceAccuracy.
    double accuracy = 1.0;
    // Not a keyword either: the library sees the molecule (and any point charges) turned by a
    // fixed rotation, and its gradients are turned back; the finite-difference tasks ask for it.
    // The library's analytic gradient is wrong where atoms share a Cartesian coordinate exactly
    // (a planar molecule in the xy plane with one atom displaced from it: out-of-plane
    // components wrong even in sign), which is what those tasks build from coordinates written
    // with 8 decimals; in the turned frame the atoms share none.
    bool turned_frame = false;

    // Reads the lines of block "xtb"; later lines overwrite earlier ones.
    void Set(const std::vector<std::string>& lines);
  };

  // The external point charges of one single point.
  struct xTBExternalChargeInfo {
    int count = 0;                 // 0: no external charges
    std::vector<int> numbers;      // element numbers handed to the library (7 for each)
    std::vector<double> charges;   // physical partial charges, e
    std::vector<Vec3D> positions;  // Bohr
    std::vector<Vec3D> gradients;  // out: dE/d(position) of each charge, Hartree/Bohr
  };

  // The accuracy of the steps of numerical gradients and Hessians: the library's tightest (it
  // treats smaller values as this one). At accuracy 1 the SCC leaves the gradient up to about
  // 1e-6 Hartree/Bohr from the converged one, which central differences over 5e-5 Angstrom turn
  // into Hessian errors of some 1e-5 Hartree/Bohr^2; here the gradient is converged to below
  // 1e-10 Hartree/Bohr.
  static constexpr double kFiniteDifferenceAccuracy = 1e-4;

  xTBPotential() {}
  ~xTBPotential() {}
  xTBPotential(const xTBPotential&) = delete;
  xTBPotential& operator=(const xTBPotential&) = delete;

  // Creates the library handles for natoms atoms (coordinates: 3 natoms doubles, Bohr) and
  // applies the options; any library failure stops the run.
  void InitializexTBEnvironment(const xTBArgs& args, int natoms, const int* atomic_numbers,
                                const double* coordinates);
  // One single point at `coordinates` (Bohr): returns the energy (Hartree), writes 3 natoms
  // gradient values (Hartree/Bohr) and, with external charges, their gradients.
  double CalcEnergyGrad(const double* coordinates, double* gradient, xTBExternalChargeInfo* charges);
  // Electrons of the larger spin, set by the model before its first single point (0: unchecked).
  // With every orbital of the library's basis filled by them, the library's energy is undefined
  // (it changes from one run to the next), so such a single point stops with a message.
  int num_alpha_electrons = 0;
  // Deletes the environment, calculator, results and molecule handles; harmless when there are
  // none.
  void FinalizexTBEnvironment();

  // The library's pending error text, read into a cleared buffer: the library copies a shorter
  // message over a longer one without terminating it.
  static std::string TakeErrorText(_xtb_TEnvironment* environment);
  // Number of handle sets created and not yet finalised in this process.
  static int NumLiveEnvironments();

 private:
  // Stops the run when the library reports a failure, with the library's text, or with
  // `silent_reason` when the library gives none.
  void CheckEnvironment(const char* where_file, int where_line, const char* where_function,
                        const std::string& silent_reason = "") const;

  _xtb_TMolecule* molecule = nullptr;
  _xtb_TEnvironment* environment = nullptr;
  _xtb_TCalculator* calculator = nullptr;
  _xtb_TResults* results = nullptr;
  int num_atoms = 0;
  bool external_charges_set = false;  // the calculator holds charges from an earlier call
  bool turned_frame = false;          // xTBArgs::turned_frame of the set-up
};

}  // namespace vexalo
