// The harmonic analysis: masses, principal axes, rotor type, projection of translations and
// rotations, frequencies, reduced masses, force constants and normal coordinates.
#include "geom/Thermodynamics.h"

#include <cmath>

#include "geom/ComputationalGeometry.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {
// sqrt(Hartree/(Bohr^2 amu)) in cm^-1.
const double kFrequencyFactor = 5140.487134432488;
// Moments below this (amu Bohr^2) count as zero or as equal.
const double kMomentTolerance = 1e-5;
}  // namespace

// Turns a Cartesian Hessian into vibrational frequencies and thermochemistry, passing results from
// step to step through the members. CalcPrincipalAxes comes first, since its masses, centred
// coordinates and moments feed nearly all that follows. CalcRotationalConstants sets topType,
// which decides how many rigid motions CalcInternalMassWeightedHessian removes. Diagonalising the
// remaining block gives the modes, from which frequencies, reduced masses and force constants are
// derived. The printing calls are interleaved with the calculations, so moving a step changes the
// report as well as the data available to it.
void Thermodynamics::Do(const Molecule& molecule, const Eigen::MatrixXd& hessian,
                        const std::vector<std::string>& lines, double electronic_energy) {
  electronicEnergy = electronic_energy;
  // The defaults are stored before Set receives the input lines; placed after it, they would
  // overwrite anything it had stored in these members.
  temperature = 298.15;
  pressure = 1.0;
  pointGroupDelta = 0.01;
  Set(lines);
  CalcPrincipalAxes(molecule);
  PrintMassesAndAxes(molecule);
  CalcRotationalConstants();
  CalcSymmetry(molecule);
  PrintRotationalParameters();
  CalcMassWeightedHessian(hessian);
  CalcInternalMassWeightedHessian();
  PrintLowFrequencies();
  CalcReducedMassesAndForceConstants();
  const std::vector<double> frequencies = GetFrequencies();
  CalcTranslationalThermoContribution();
  CalcRotationalThermoContribution();
  CalcVibrationalThermoContribution(frequencies);
  CalcElectronicThermoContribution();
  // The table reads vibrationalTemperatures by mode index, so that vector must hold one entry per
  // frequency by now.
  PrintFrequencyTable(frequencies);
  const std::string file_name = RunStatus::GetJobName() + "-freq.log";
  ExportFreqInFakeG98Format(molecule, frequencies, file_name);
  mprintf("Normal coordinates are saved to: %s\n", file_name.c_str());
  mprintf("\n");
  CalcTotalThermoContribution();
  PrintThermochemistry();
}

void Thermodynamics::CalcPrincipalAxes(const Molecule& molecule) {
  const int n = molecule.GetNumAtoms();
  const auto& info = molecule.GetElementInformation();
  const auto& r = molecule.GetCRTcoordsBohr();
  // The vectors are sized and the sums cleared anew, so a repeated call does not add to the
  // results of an earlier one.
  masses.assign(n, 0.0);
  totalMass = 0.0;
  for (int j = 0; j < n; ++j) {
    masses[j] = info[j].weight;
    // A massless atom (a dummy) has no vibrational motion: mass weighting would divide by zero.
    if (!(masses[j] > 0.0))
      RunStatus::ErrorTerminate(
          "Atom %d (\"%s\") has no mass; the frequency analysis needs a positive mass for every "
          "atom. (in %s at line %d, %s)",
          j + 1, info[j].symbol.c_str(), VEXALO_WHERE);
    totalMass += masses[j];
  }
  massCenter = Vec3D();
  for (int j = 0; j < n; ++j) {
    massCenter.x += masses[j] * r[j].x;
    massCenter.y += masses[j] * r[j].y;
    massCenter.z += masses[j] * r[j].z;
  }
  // An empty molecule has no total mass to divide by and keeps its centre at the origin.
  if (n > 0) {
    massCenter.x /= totalMass;
    massCenter.y /= totalMass;
    massCenter.z /= totalMass;
  }
  coordinates.resize(3, n);
  for (int j = 0; j < n; ++j) {
    coordinates(0, j) = r[j].x - massCenter.x;
    coordinates(1, j) = r[j].y - massCenter.y;
    coordinates(2, j) = r[j].z - massCenter.z;
  }
  inertiaTensor.setZero();
  // Diagonal elements sum the squared distance from each axis, and off-diagonal ones carry a minus
  // sign. Only the upper triangle is accumulated; it is mirrored afterwards because the solver
  // reads the lower one.
  for (int j = 0; j < n; ++j) {
    const double x = coordinates(0, j), y = coordinates(1, j), z = coordinates(2, j), m = masses[j];
    inertiaTensor(0, 0) += m * (y * y + z * z);
    inertiaTensor(1, 1) += m * (x * x + z * z);
    inertiaTensor(2, 2) += m * (x * x + y * y);
    inertiaTensor(0, 1) -= m * x * y;
    inertiaTensor(0, 2) -= m * x * z;
    inertiaTensor(1, 2) -= m * y * z;
  }
  inertiaTensor(1, 0) = inertiaTensor(0, 1);
  inertiaTensor(2, 0) = inertiaTensor(0, 2);
  inertiaTensor(2, 1) = inertiaTensor(1, 2);
  Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(inertiaTensor);
  // Eigen returns the eigenvalues in ascending order, so A is the axis of the smallest moment and
  // C that of the largest. The rotor classification and the treatment of linear molecules rely on
  // this order.
  principalMoments = solver.eigenvalues();
  principalAxes = solver.eigenvectors();
  // Projects the centred positions on the axes, so row 0 holds the components along A. From here
  // on the coordinates are in the principal frame, while the Hessian remains in the Cartesian one.
  coordinates = (principalAxes.transpose() * coordinates).eval();
}

void Thermodynamics::CalcRotationalConstants() {
  const double IA = principalMoments(0), IB = principalMoments(1), IC = principalMoments(2);
  // With IA <= IB <= IC, comparing neighbours is enough. Moments of (0, 30, 30) give a linear top,
  // (3, 8, 8) a prolate one, (4, 4, 8) an oblate one and (2, 5, 7) an asymmetric one. The linear
  // test appears in both branches because a nearly linear molecule can have IB and IC that differ
  // by more than the tolerance.
  if (std::fabs(IC - IB) < kMomentTolerance) {
    if (std::fabs(IB - IA) < kMomentTolerance)
      topType = "spherical top";
    else if (IA < kMomentTolerance)
      topType = "linear top";
    else
      topType = "prolate symmetric top";
  } else {
    if (std::fabs(IB - IA) < kMomentTolerance)
      topType = "oblate symmetric top";
    else if (IA < kMomentTolerance)
      topType = "linear top";
    else
      topType = "asymmetric top";
  }
  // Must come after the classification: three zero moments are equal and have just been labelled a
  // spherical top.
  if (IC < kMomentTolerance) topType = "point top";
  const double f = 0.07957747154594767;  // 1/(4 pi)
  rotationalConstants.setZero();
  if (topType == "point top") return;
  // A linear top gets only this constant. A and B stay zero, which avoids dividing by a vanishing
  // IA.
  rotationalConstants(2) = f / IC;
  if (topType == "linear top") return;
  rotationalConstants(0) = f / IA;
  rotationalConstants(1) = f / IB;
}

void Thermodynamics::CalcMassWeightedHessian(const Eigen::MatrixXd& hessian) {
  // The masses from CalcPrincipalAxes fix the expected size, so that step must have run for the
  // same molecule.
  const int n3 = 3 * static_cast<int>(masses.size());
  if (hessian.rows() != n3 || hessian.cols() != n3)
    RunStatus::ErrorTerminate(
        "The Hessian has %d x %d elements, but %d atoms need %d x %d. (in %s at line %d, %s)",
        static_cast<int>(hessian.rows()), static_cast<int>(hessian.cols()), n3 / 3, n3, n3,
        VEXALO_WHERE);
  massWeightedHessian.resize(n3, n3);
  // Integer division maps a coordinate to its atom: index 7 is the y component of atom 2, counted
  // from zero. Each element is divided by the square root of the product of both masses, which
  // keeps a symmetric Hessian symmetric.
  for (int p = 0; p < n3; ++p)
    for (int q = 0; q < n3; ++q)
      massWeightedHessian(p, q) = hessian(p, q) / std::sqrt(masses[p / 3] * masses[q / 3]);
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(massWeightedHessian,
                                                        Eigen::EigenvaluesOnly);
  // These eigenvalues still contain translations and rotations. They serve the low-frequency
  // printout, where values far from zero for those motions become visible.
  massWeightedEigenvalues = solver.eigenvalues();
}

void Thermodynamics::CalcInternalMassWeightedHessian() {
  const int n = static_cast<int>(masses.size());
  const int n3 = 3 * n;
  // Mass-weighted displacements of the rigid molecule: 0 to 2 are translations along x, y and z,
  // and 3 to 5 are rotations about A, B and C.
  std::vector<Eigen::VectorXd> d(6, Eigen::VectorXd::Zero(n3));
  for (int j = 0; j < n; ++j) {
    const double s = std::sqrt(masses[j]);
    const double PA = coordinates(0, j), PB = coordinates(1, j), PC = coordinates(2, j);
    for (int c = 0; c < 3; ++c) {
      const double XA = principalAxes(c, 0), XB = principalAxes(c, 1), XC = principalAxes(c, 2);
      d[c](3 * j + c) = s;
      // The cross product of an axis with the atom's position, written in principal components and
      // turned back to Cartesian ones. If the eigenvectors form a left-handed set only the sign
      // flips, and the space spanned is the same.
      d[3](3 * j + c) = s * (PB * XC - PC * XB);
      d[4](3 * j + c) = s * (PC * XA - PA * XC);
      d[5](3 * j + c) = s * (PA * XB - PB * XA);
    }
  }
  std::vector<Eigen::VectorXd> kept;
  for (int i = 0; i < 6; ++i) {
    // A linear rotor has no rotation about its axis A. A nearly linear one (smallest moment
    // below the tolerance but not zero) still gives that vector a small norm; it is dropped
    // too, so the rotor is treated as linear throughout.
    if (i == 3 && topType == "linear top") continue;
    // For translations this is the total mass and for rotations the moment about the axis. A
    // single atom thus loses all three rotations and keeps 3 vectors, a linear molecule keeps 5
    // and others keep 6; the checks below hold the count to topType.
    const double norm2 = d[i].squaredNorm();
    if (norm2 > 1e-12) kept.push_back(d[i] / std::sqrt(norm2));
  }
  const int k = static_cast<int>(kept.size());
  if (topType == "point top") {
    if (k != 3)
      RunStatus::ErrorTerminate(
          "Error: The number of translational and rotational modes for point top should be 3, "
          "but there are %d ones.\n (in %s at line %d, %s)",
          k, VEXALO_WHERE);
    // Only a single atom is a point top: several atoms there lie on one point, and the 3 x 3
    // internal basis would not cover their 3N displacements.
    if (n > 1)
      RunStatus::ErrorTerminate(
          "The %d atoms lie at one point; the frequency analysis needs distinct atomic "
          "positions. (in %s at line %d, %s)",
          n, VEXALO_WHERE);
    // A lone atom has no vibration. Zero matrices let the later steps run unchanged and give three
    // zero frequencies with zero reduced masses.
    internalBasis = Eigen::MatrixXd::Zero(3, 3);
    internalHessian = Eigen::MatrixXd::Zero(3, 3);
  } else {
    if (topType == "linear top" && k != 5)
      RunStatus::ErrorTerminate(
          "Error: The number of translational and rotational modes for linear top should be 5, "
          "but there are %d ones.\n (in %s at line %d, %s)",
          k, VEXALO_WHERE);
    if (topType != "linear top" && k != 6)
      RunStatus::ErrorTerminate(
          "Error: The number of translational and rotational modes for non-point and non-linear "
          "top should be 6, but there are %d ones.\n (in %s at line %d, %s)",
          k, VEXALO_WHERE);
    ComputationalGeometry::DoSchmidtOrthogonalization(kept, internalBasis);
    // Restricts the mass-weighted Hessian to the columns of internalBasis. They must be
    // orthonormal and orthogonal to the kept vectors, or rigid motion would mix into the modes.
    // Removing 6 of 9 coordinates leaves 3 modes for water, and removing 5 leaves 4 for carbon
    // dioxide.
    internalHessian = internalBasis.transpose() * massWeightedHessian * internalBasis;
  }
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(internalHessian);
  internalEigenvalues = solver.eigenvalues();
  internalEigenvectors = solver.eigenvectors();
}

void Thermodynamics::CalcReducedMassesAndForceConstants() {
  const int n3 = static_cast<int>(internalBasis.rows());
  const int m = static_cast<int>(internalEigenvalues.size());
  // Expands the modes from the internal basis to mass-weighted Cartesian coordinates; dividing
  // each row by the square root of its mass then gives real displacements. The columns are not
  // normalised again, because their length carries the reduced mass.
  normalCoordinates = internalBasis * internalEigenvectors;
  for (int r = 0; r < n3; ++r) normalCoordinates.row(r) /= std::sqrt(masses[r / 3]);
  reducedMasses.resize(m);
  forceConstants.resize(m);
  for (int k = 0; k < m; ++k) {
    const double sum = normalCoordinates.col(k).squaredNorm();
    // The reciprocal of the squared length of the whole displacement vector. Two atoms of mass 1
    // stretching against each other give 1 / (0.5 + 0.5) = 1, not the textbook 0.5 for a bond. A
    // zero column, as for a single atom, yields 0 instead of a division by zero.
    reducedMasses(k) = sum > 1e-12 ? 1.0 / sum : 0.0;
    // Uses the same normalisation as the reduced mass, so the two values belong together and the
    // ratio gives back the eigenvalue.
    forceConstants(k) = internalEigenvalues(k) * reducedMasses(k);
  }
}

std::vector<double> Thermodynamics::GetFrequencies() const {
  std::vector<double> nu(internalEigenvalues.size());
  for (Eigen::Index k = 0; k < internalEigenvalues.size(); ++k) {
    const double l = internalEigenvalues(k);
    // The root is taken of the magnitude and the sign put back, so an eigenvalue of -0.0001
    // becomes about -51.4 cm^-1 instead of NaN.
    nu[k] = (l >= 0 ? 1.0 : -1.0) * std::sqrt(std::fabs(l)) * kFrequencyFactor;
  }
  return nu;
}

void Thermodynamics::PrintMassesAndAxes(const Molecule& molecule) const {
  mprintf("Temperature:       %.8f Kelvin\n", temperature);
  mprintf("Pressure:          %.8f ATM\n", pressure);
  mprintf("Point group Delta: %.8E\n", pointGroupDelta);
  mprintf("\n");
  mprintf("Atomic Masses\n");
  mprintf("=============\n");
  mprintf("%5s %7s %15s\n", "#", "Symbol", "Mass (amu)");
  mprintf("-----------------------------\n");
  for (size_t j = 0; j < masses.size(); ++j)
    mprintf("%5d %7s %15.8f\n", static_cast<int>(j + 1), molecule.GetSymbols()[j].c_str(),
            masses[j]);
  mprintf("-----------------------------\n");
  mprintf("%5s %7s %15.8f\n", "Sum", "", totalMass);
  mprintf("-----------------------------\n");
  mprintf("\n");
  mprintf("Eckart Conditions\n");
  mprintf("=================\n");
  mprintf("\n");
  mprintf("Mass center (Bohr): %15.8f %15.8f %15.8f\n", massCenter.x, massCenter.y, massCenter.z);
  mprintf("Inertia tensor (amu*Bohr^2):\n");
  for (int i = 0; i < 3; ++i)
    mprintf(" %15.8f %15.8f %15.8f\n", inertiaTensor(i, 0), inertiaTensor(i, 1),
            inertiaTensor(i, 2));
  mprintf("\n");
  mprintf("Rotational Spectrum Parameters\n");
  mprintf("==============================\n");
  mprintf("\n");
  mprintf("Moments of inertia (amu*Bohr^2) and principal axes:\n");
  mprintf("        %15s %15s %15s\n", "A", "B", "C");
  mprintf(" I:     %15.8f %15.8f %15.8f\n", principalMoments(0), principalMoments(1),
          principalMoments(2));
  // One format per Cartesian component, so each principal axis reads down its column under A, B or
  // C.
  const char* rows[3] = {" X:     %15.8f %15.8f %15.8f\n", " Y:     %15.8f %15.8f %15.8f\n",
                         " Z:     %15.8f %15.8f %15.8f\n"};
  for (int c = 0; c < 3; ++c)
    mprintf(rows[c], principalAxes(c, 0), principalAxes(c, 1), principalAxes(c, 2));
}

void Thermodynamics::PrintRotationalParameters() const {
  // Factors from hbar/(amu Bohr^2) to the printed units. A moment of 1 amu Bohr^2 gives 0.0796 in
  // stored units, or about 1805 GHz.
  const double GHz = 22680.001654430554, K = 1088.4685930030594;
  mprintf("Rotational constants:\n");
  mprintf(" A: %15.8f GHz = %15.8f Kelvin\n", rotationalConstants(0) * GHz,
          rotationalConstants(0) * K);
  mprintf(" B: %15.8f GHz = %15.8f Kelvin\n", rotationalConstants(1) * GHz,
          rotationalConstants(1) * K);
  mprintf(" C: %15.8f GHz = %15.8f Kelvin\n", rotationalConstants(2) * GHz,
          rotationalConstants(2) * K);
  mprintf("\n");
  mprintf("Point group:       %s\n", pointGroup.c_str());
  mprintf("Top type:          %s\n", topType.c_str());
  mprintf("Rotational number: %d\n", rotationalSymmetryNumber);
  mprintf("\n");
  // This heading opens the section that PrintLowFrequencies and PrintFrequencyTable continue, so
  // they have to print after it.
  mprintf("Vibrational Spectrum Parameters\n");
  mprintf("===============================\n");
  mprintf("\n");
}

void Thermodynamics::PrintLowFrequencies() const {
  mprintf("Low frequencies from mass-weighted Hessian (cm^-1):\n ");
  for (Eigen::Index i = 0; i < massWeightedEigenvalues.size(); ++i) {
    const double l = massWeightedEigenvalues(i);
    if (l < 0) {
      mprintf("%.8f, ", -std::sqrt(std::fabs(l)) * kFrequencyFactor);
    } else {
      // The limit corresponds to 100 cm^-1, since its root times kFrequencyFactor is 100. Stopping
      // at the first larger value is enough because the eigenvalues ascend; negative ones come
      // first and are all printed.
      if (l > 0.0003784351316714518) break;
      mprintf("%.8f, ", std::sqrt(l) * kFrequencyFactor);
    }
  }
  mprintf("\n");
  mprintf("\n");
}

void Thermodynamics::PrintFrequencyTable(const std::vector<double>& frequencies) const {
  // The width matches the rows: 1 + 5 characters for the index and four columns of 16 make 70.
  const std::string rule(70, '-');
  mprintf("Frequencies from internal mass-weighted Hessian:\n");
  mprintf("%s\n", rule.c_str());
  mprintf(" %5s %15s %15s %15s %15s\n", "#", "Frequency", "Reduced Mass", "Force Constant",
          "Vib. Temp.");
  mprintf(" %5s %15s %15s %15s %15s\n", "", "cm^-1", "amu", "Hartree/Bohr^2", "Kelvin");
  mprintf("%s\n", rule.c_str());
  for (size_t k = 0; k < frequencies.size(); ++k)
    mprintf(" %5d %15.8f %15.8f %15.8f %15.8f\n", static_cast<int>(k + 1), frequencies[k],
            reducedMasses(k), forceConstants(k), vibrationalTemperatures[k]);
  mprintf("%s\n", rule.c_str());
}

}  // namespace vexalo
