// The single points of the tight-binding wrapper: handle set-up, one energy and gradient per
// call with optional external point charges, and the release of the handles.
#include "xtb/xTBPotential.h"

#include <sys/time.h>
#include <xtb.h>

#include <cstring>

#include "system/ElapsedSeconds.h"
#include "system/RunStatus.h"
#include "system/SourceLocation.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

// The library's error text of one failure; longer texts are cut at the buffer's end.
constexpr int MaxxTBMessageSize = 2048;
char xTB_message[MaxxTBMessageSize];

// Point charges carry no element of their own, but the library takes each charge's chemical
// hardness from its element table by the number it is given, without checking the range. A
// number past the table's end reads whatever lies beyond it, which changes from one model to the
// next within one run; the charges therefore take the number the xtb program itself gives point
// charges without a stated type, nitrogen's.
constexpr int kPointChargeElement = 7;

int live_environments = 0;

// A NUL-terminated, writable copy of a name for the library, which takes `char*`.
std::vector<char> CString(const std::string& s) {
  std::vector<char> buffer(s.begin(), s.end());
  buffer.push_back('\0');
  return buffer;
}

}  // namespace

std::string xTBPotential::TakeErrorText(_xtb_TEnvironment* environment) {
  std::memset(xTB_message, 0, sizeof(xTB_message));
  const int size = MaxxTBMessageSize - 1;  // the last byte stays NUL
  xtb_getError(environment, xTB_message, &size);
  return std::string(xTB_message);
}

int xTBPotential::NumLiveEnvironments() { return live_environments; }

void xTBPotential::CheckEnvironment(const char* file, int line, const char* function) const {
  if (xtb_checkEnvironment(environment) == 0) return;
  const std::string text = TakeErrorText(environment);
  RunStatus::ErrorTerminate("Fail to initialize the xTB environment:\n%s\n (in %s at line %d, %s)",
                            text.c_str(), file, line, function);
}

void xTBPotential::InitializexTBEnvironment(const xTBArgs& args, int natoms,
                                            const int* atomic_numbers, const double* coordinates) {
  // A second set-up of the same wrapper replaces its handles.
  FinalizexTBEnvironment();
  environment = xtb_newEnvironment();
  calculator = xtb_newCalculator();
  results = xtb_newResults();
  ++live_environments;
  if (environment == nullptr || calculator == nullptr || results == nullptr)
    RunStatus::ErrorTerminate("Fail to initialize the xTB environment:\n%s\n (in %s at line %d, %s)",
                              "The xtb library could not create its handles.", VEXALO_WHERE);
  CheckEnvironment(VEXALO_WHERE);
  num_atoms = natoms;
  const double charge = args.chrg;
  const int uhf = args.uhf;
  molecule = xtb_newMolecule(environment, &natoms, atomic_numbers, coordinates, &charge, &uhf,
                             nullptr, nullptr);
  CheckEnvironment(VEXALO_WHERE);

  std::vector<char> parameters = CString(args.vparam);
  char* parameter_file = args.vparam.empty() ? nullptr : parameters.data();
  if (args.gfn == 1) {
    xtb_loadGFN1xTB(environment, molecule, calculator, parameter_file);
  } else if (args.gfn == 2) {
    xtb_loadGFN2xTB(environment, molecule, calculator, parameter_file);
  } else {
    RunStatus::ErrorTerminate("Only GFN1-xTB and GFN2-xTB are supported. (in %s at line %d, %s)",
                              VEXALO_WHERE);
  }
  CheckEnvironment(VEXALO_WHERE);

  if (!args.gbsa.empty()) {
    std::vector<char> solvent = CString(args.gbsa);
    xtb_setSolvent(environment, calculator, solvent.data(), nullptr, nullptr, nullptr);
    CheckEnvironment(VEXALO_WHERE);
  }
  xtb_setAccuracy(environment, calculator, 1.0);
  CheckEnvironment(VEXALO_WHERE);
  xtb_setElectronicTemp(environment, calculator, args.etemp);
  CheckEnvironment(VEXALO_WHERE);
  xtb_setMaxIter(environment, calculator, 250);
  CheckEnvironment(VEXALO_WHERE);
  xtb_setVerbosity(environment, XTB_VERBOSITY_MUTED);
  CheckEnvironment(VEXALO_WHERE);
}

double xTBPotential::CalcEnergyGrad(const double* coordinates, double* gradient,
                                    xTBExternalChargeInfo* charges) {
  const int n = charges == nullptr ? 0 : charges->count;
  std::vector<double> pc_xyz;
  if (n > 0) {
    pc_xyz.resize(3 * n);
    for (int k = 0; k < n; ++k) {
      pc_xyz[3 * k] = charges->positions[k].x;
      pc_xyz[3 * k + 1] = charges->positions[k].y;
      pc_xyz[3 * k + 2] = charges->positions[k].z;
    }
    charges->numbers.assign(n, kPointChargeElement);
    int count = n;
    xtb_setExternalCharges(environment, calculator, &count, charges->numbers.data(),
                           charges->charges.data(), pc_xyz.data());
    CheckEnvironment(VEXALO_WHERE);
    external_charges_set = true;
  } else if (external_charges_set) {
    // No charges this time: the ones of an earlier call must not act on this single point.
    xtb_releaseExternalCharges(environment, calculator);
    CheckEnvironment(VEXALO_WHERE);
    external_charges_set = false;
  }
  xtb_updateMolecule(environment, molecule, coordinates, nullptr);
  CheckEnvironment(VEXALO_WHERE);
  mprintf("xTB Iteration ... ");
  timeval start;
  gettimeofday(&start, nullptr);
  xtb_singlepoint(environment, molecule, calculator, results);
  CheckEnvironment(VEXALO_WHERE);
  if (num_alpha_electrons > 0) {
    int num_orbitals = 0;
    xtb_getNao(environment, results, &num_orbitals);
    CheckEnvironment(VEXALO_WHERE);
    if (num_orbitals > 0 && num_alpha_electrons >= num_orbitals)
      RunStatus::ErrorTerminate(
          "Electrons of one spin (%d) fill all %d orbitals of the xTB basis, for which the xtb "
          "library gives no defined energy; use another charge (chrg), fewer unpaired electrons "
          "(uhf) or GFN1-xTB. (in %s at line %d, %s)",
          num_alpha_electrons, num_orbitals, VEXALO_WHERE);
  }
  mprintf("done (%.3f seconds)\n", ElapsedSeconds(start));
  double energy = 0.0;
  xtb_getEnergy(environment, results, &energy);
  CheckEnvironment(VEXALO_WHERE);
  xtb_getGradient(environment, results, gradient);
  CheckEnvironment(VEXALO_WHERE);
  mprintf("Total xTB energy: %.8f Hartree\n", energy);
  mprintf("\n");
  if (n >= 1) {
    std::vector<double> pc_gradient(3 * n, 0.0);
    xtb_getPCGradient(environment, results, pc_gradient.data());
    CheckEnvironment(VEXALO_WHERE);
    charges->gradients.resize(n);
    for (int k = 0; k < n; ++k)
      charges->gradients[k] = Vec3D(pc_gradient[3 * k], pc_gradient[3 * k + 1], pc_gradient[3 * k + 2]);
  }
  return energy;
}

void xTBPotential::FinalizexTBEnvironment() {
  if (environment == nullptr && calculator == nullptr && results == nullptr && molecule == nullptr)
    return;
  if (environment != nullptr) xtb_delEnvironment(&environment);
  if (calculator != nullptr) xtb_delCalculator(&calculator);
  if (results != nullptr) xtb_delResults(&results);
  if (molecule != nullptr) xtb_delMolecule(&molecule);
  environment = nullptr;
  calculator = nullptr;
  results = nullptr;
  molecule = nullptr;
  external_charges_set = false;
  --live_environments;
}

}  // namespace vexalo
