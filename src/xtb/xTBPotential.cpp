// The single points of the tight-binding wrapper: handle set-up, one energy and gradient per
// call with optional external point charges, and the release of the handles.
#include "xtb/xTBPotential.h"

#include <sys/time.h>
#include <xtb.h>

#include <Eigen/Geometry>
#include <cstring>
#include <fstream>

#include "system/ElapsedSeconds.h"
#include "system/RunStatus.h"
#include "system/RuntimeLibrary.h"
#include "system/SourceLocation.h"
#include "system/Utility.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

// The entry points of the xtb library (and through it the Fortran run-time libraries), opened
// on first use rather than linked, so that the jobs of the other models start without loading
// them.
struct xTBLibrary {
  decltype(&::xtb_checkEnvironment) checkEnvironment;
  decltype(&::xtb_delCalculator) delCalculator;
  decltype(&::xtb_delEnvironment) delEnvironment;
  decltype(&::xtb_delMolecule) delMolecule;
  decltype(&::xtb_delResults) delResults;
  decltype(&::xtb_getEnergy) getEnergy;
  decltype(&::xtb_getError) getError;
  decltype(&::xtb_getGradient) getGradient;
  decltype(&::xtb_getNao) getNao;
  decltype(&::xtb_getPCGradient) getPCGradient;
  decltype(&::xtb_loadGFN1xTB) loadGFN1xTB;
  decltype(&::xtb_loadGFN2xTB) loadGFN2xTB;
  decltype(&::xtb_newCalculator) newCalculator;
  decltype(&::xtb_newEnvironment) newEnvironment;
  decltype(&::xtb_newMolecule) newMolecule;
  decltype(&::xtb_newResults) newResults;
  decltype(&::xtb_releaseExternalCharges) releaseExternalCharges;
  decltype(&::xtb_setAccuracy) setAccuracy;
  decltype(&::xtb_setElectronicTemp) setElectronicTemp;
  decltype(&::xtb_setExternalCharges) setExternalCharges;
  decltype(&::xtb_setMaxIter) setMaxIter;
  decltype(&::xtb_setSolvent) setSolvent;
  decltype(&::xtb_setVerbosity) setVerbosity;
  decltype(&::xtb_singlepoint) singlepoint;
  decltype(&::xtb_updateMolecule) updateMolecule;
};

const xTBLibrary& XTB() {
  static const xTBLibrary lib = [] {
    void* handle = OpenRuntimeLibrary("xtb", TARNU_XTB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    const auto resolve = [handle](const char* name, auto* target) {
      ResolveRuntimeSymbol(handle, "xtb", TARNU_XTB_LIBRARY, name, target);
    };
    xTBLibrary l{};
    resolve("xtb_checkEnvironment", &l.checkEnvironment);
    resolve("xtb_delCalculator", &l.delCalculator);
    resolve("xtb_delEnvironment", &l.delEnvironment);
    resolve("xtb_delMolecule", &l.delMolecule);
    resolve("xtb_delResults", &l.delResults);
    resolve("xtb_getEnergy", &l.getEnergy);
    resolve("xtb_getError", &l.getError);
    resolve("xtb_getGradient", &l.getGradient);
    resolve("xtb_getNao", &l.getNao);
    resolve("xtb_getPCGradient", &l.getPCGradient);
    resolve("xtb_loadGFN1xTB", &l.loadGFN1xTB);
    resolve("xtb_loadGFN2xTB", &l.loadGFN2xTB);
    resolve("xtb_newCalculator", &l.newCalculator);
    resolve("xtb_newEnvironment", &l.newEnvironment);
    resolve("xtb_newMolecule", &l.newMolecule);
    resolve("xtb_newResults", &l.newResults);
    resolve("xtb_releaseExternalCharges", &l.releaseExternalCharges);
    resolve("xtb_setAccuracy", &l.setAccuracy);
    resolve("xtb_setElectronicTemp", &l.setElectronicTemp);
    resolve("xtb_setExternalCharges", &l.setExternalCharges);
    resolve("xtb_setMaxIter", &l.setMaxIter);
    resolve("xtb_setSolvent", &l.setSolvent);
    resolve("xtb_setVerbosity", &l.setVerbosity);
    resolve("xtb_singlepoint", &l.singlepoint);
    resolve("xtb_updateMolecule", &l.updateMolecule);
    return l;
  }();
  return lib;
}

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

// The rotation of the turned frame (rows: the frame's axes in input coordinates), the product of
// turns by 0.7 rad about z, 0.9 rad about y and 1.1 rad about x: no entry of it is near 0, so no
// coordinate plane or axis of the input is one of the turned frame.
const Eigen::Matrix3d& FrameRotation() {
  static const Eigen::Matrix3d rotation = (Eigen::AngleAxisd(1.1, Eigen::Vector3d::UnitX()) *
                                           Eigen::AngleAxisd(0.9, Eigen::Vector3d::UnitY()) *
                                           Eigen::AngleAxisd(0.7, Eigen::Vector3d::UnitZ()))
                                              .toRotationMatrix();
  return rotation;
}

// Turns `count` points (x, y, z in a row) in place into the turned frame, or back with `back`.
void Turn(double* xyz, int count, bool back) {
  Eigen::Map<Eigen::Matrix3Xd> points(xyz, 3, count);
  if (back) {
    points = FrameRotation().transpose() * points;
  } else {
    points = FrameRotation() * points;
  }
}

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
  XTB().getError(environment, xTB_message, &size);
  return std::string(xTB_message);
}

int xTBPotential::NumLiveEnvironments() { return live_environments; }

void xTBPotential::CheckEnvironment(const char* file, int line, const char* function,
                                    const std::string& silent_reason) const {
  if (XTB().checkEnvironment(environment) == 0) return;
  std::string text = TakeErrorText(environment);
  if (text.find_first_not_of(" \t\r\n") == std::string::npos)
    text = silent_reason.empty() ? "The xtb library gave no reason." : silent_reason;
  RunStatus::ErrorTerminate("Fail to initialize the xTB environment:\n%s\n (in %s at line %d, %s)",
                            text.c_str(), file, line, function);
}

void xTBPotential::InitializexTBEnvironment(const xTBArgs& args, int natoms,
                                            const int* atomic_numbers, const double* coordinates) {
  // A second set-up of the same wrapper replaces its handles.
  FinalizexTBEnvironment();
  environment = XTB().newEnvironment();
  calculator = XTB().newCalculator();
  results = XTB().newResults();
  ++live_environments;
  if (environment == nullptr || calculator == nullptr || results == nullptr)
    RunStatus::ErrorTerminate("Fail to initialize the xTB environment:\n%s\n (in %s at line %d, %s)",
                              "The xtb library could not create its handles.", VEXALO_WHERE);
  CheckEnvironment(VEXALO_WHERE);
  num_atoms = natoms;
  turned_frame = args.turned_frame;
  const double charge = args.chrg;
  const int uhf = args.uhf;
  std::vector<double> frame_coordinates(coordinates, coordinates + 3 * natoms);
  if (turned_frame) Turn(frame_coordinates.data(), natoms, false);
  molecule = XTB().newMolecule(environment, &natoms, atomic_numbers, frame_coordinates.data(), &charge, &uhf,
                             nullptr, nullptr);
  CheckEnvironment(VEXALO_WHERE);

  // The library reports a parameter file it cannot read without any text, and reads a device
  // that never ends (/dev/zero) without end: what is not a regular file is refused unopened.
  if (!args.vparam.empty() && (IsNonRegularFile(args.vparam) || !std::ifstream(args.vparam)))
    RunStatus::ErrorTerminate(
        "Fail to initialize the xTB environment:\nCannot read the parameter file \"%s\" of \"vparam\". %s.\n (in %s "
        "at line %d, %s)",
        args.vparam.c_str(), WhyUnreadable(args.vparam).c_str(), VEXALO_WHERE);
  std::vector<char> parameters = CString(args.vparam);
  char* parameter_file = args.vparam.empty() ? nullptr : parameters.data();
  if (args.gfn == 1) {
    XTB().loadGFN1xTB(environment, molecule, calculator, parameter_file);
  } else if (args.gfn == 2) {
    XTB().loadGFN2xTB(environment, molecule, calculator, parameter_file);
  } else {
    RunStatus::ErrorTerminate("Only GFN1-xTB and GFN2-xTB are supported. (in %s at line %d, %s)",
                              VEXALO_WHERE);
  }
  CheckEnvironment(VEXALO_WHERE);

  if (!args.gbsa.empty()) {
    std::vector<char> solvent = CString(args.gbsa);
    XTB().setSolvent(environment, calculator, solvent.data(), nullptr, nullptr, nullptr);
    CheckEnvironment(VEXALO_WHERE, "The solvent \"" + args.gbsa + "\" of \"gbsa\" is not known to the GBSA model.");
  }
  XTB().setAccuracy(environment, calculator, args.accuracy);
  CheckEnvironment(VEXALO_WHERE);
  XTB().setElectronicTemp(environment, calculator, args.etemp);
  CheckEnvironment(VEXALO_WHERE);
  XTB().setMaxIter(environment, calculator, 250);
  CheckEnvironment(VEXALO_WHERE);
  XTB().setVerbosity(environment, XTB_VERBOSITY_MUTED);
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
    if (turned_frame) Turn(pc_xyz.data(), n, false);
    charges->numbers.assign(n, kPointChargeElement);
    int count = n;
    XTB().setExternalCharges(environment, calculator, &count, charges->numbers.data(),
                           charges->charges.data(), pc_xyz.data());
    CheckEnvironment(VEXALO_WHERE);
    external_charges_set = true;
  } else if (external_charges_set) {
    // No charges this time: the ones of an earlier call must not act on this single point.
    XTB().releaseExternalCharges(environment, calculator);
    CheckEnvironment(VEXALO_WHERE);
    external_charges_set = false;
  }
  std::vector<double> turned;
  if (turned_frame) {
    turned.assign(coordinates, coordinates + 3 * num_atoms);
    Turn(turned.data(), num_atoms, false);
  }
  XTB().updateMolecule(environment, molecule, turned_frame ? turned.data() : coordinates, nullptr);
  CheckEnvironment(VEXALO_WHERE);
  mprintf("xTB Iteration ... ");
  timeval start;
  gettimeofday(&start, nullptr);
  XTB().singlepoint(environment, molecule, calculator, results);
  CheckEnvironment(VEXALO_WHERE);
  if (num_alpha_electrons > 0) {
    int num_orbitals = 0;
    XTB().getNao(environment, results, &num_orbitals);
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
  XTB().getEnergy(environment, results, &energy);
  CheckEnvironment(VEXALO_WHERE);
  XTB().getGradient(environment, results, gradient);
  CheckEnvironment(VEXALO_WHERE);
  if (turned_frame) Turn(gradient, num_atoms, true);
  mprintf("Total xTB energy: %.8f Hartree\n", energy);
  mprintf("\n");
  if (n >= 1) {
    std::vector<double> pc_gradient(3 * n, 0.0);
    XTB().getPCGradient(environment, results, pc_gradient.data());
    CheckEnvironment(VEXALO_WHERE);
    if (turned_frame) Turn(pc_gradient.data(), n, true);
    charges->gradients.resize(n);
    for (int k = 0; k < n; ++k)
      charges->gradients[k] = Vec3D(pc_gradient[3 * k], pc_gradient[3 * k + 1], pc_gradient[3 * k + 2]);
  }
  return energy;
}

void xTBPotential::FinalizexTBEnvironment() {
  if (environment == nullptr && calculator == nullptr && results == nullptr && molecule == nullptr)
    return;
  if (environment != nullptr) XTB().delEnvironment(&environment);
  if (calculator != nullptr) XTB().delCalculator(&calculator);
  if (results != nullptr) XTB().delResults(&results);
  if (molecule != nullptr) XTB().delMolecule(&molecule);
  environment = nullptr;
  calculator = nullptr;
  results = nullptr;
  molecule = nullptr;
  external_charges_set = false;
  --live_environments;
}

}  // namespace vexalo
