// Harmonic frequency analysis at a stationary point and ideal-gas thermochemistry: principal
// axes, rotor type, projected mass-weighted Hessian, frequencies, normal modes, contributions,
// and the frequency file for molecular viewers. It stands beside the point-group finder and
// the geometry routines it uses.
#pragma once

#include <Eigen/Dense>
#include <string>
#include <vector>

#include "chem/Molecule.h"
#include "chem/Vec3D.h"

namespace vexalo {

class Thermodynamics {
 public:
  // Q (partition function), U (kcal/mol), S and Cv (cal/(K mol)).
  struct Contribution {
    double Q = 0.0, U = 0.0, S = 0.0, Cv = 0.0;
  };

  double temperature = 0.0;        // K
  double pressure = 0.0;           // atm
  double pointGroupDelta = 0.0;    // Angstrom
  std::vector<double> masses;      // amu
  double totalMass = 0.0;          // amu
  Vec3D massCenter;                // Bohr
  Eigen::MatrixXd coordinates;     // 3 x N, Bohr; principal frame after CalcPrincipalAxes
  Eigen::Matrix3d inertiaTensor = Eigen::Matrix3d::Zero();  // amu Bohr^2
  Eigen::Vector3d principalMoments = Eigen::Vector3d::Zero();  // ascending
  Eigen::Matrix3d principalAxes = Eigen::Matrix3d::Zero();     // columns A, B, C
  Eigen::Vector3d rotationalConstants = Eigen::Vector3d::Zero();  // hbar/(amu Bohr^2)
  std::string pointGroup;
  std::string topType;
  int rotationalSymmetryNumber = 0;
  Eigen::MatrixXd massWeightedHessian;
  Eigen::VectorXd massWeightedEigenvalues;
  Eigen::MatrixXd internalBasis;
  Eigen::MatrixXd internalHessian;
  Eigen::VectorXd internalEigenvalues;
  Eigen::MatrixXd internalEigenvectors;
  Eigen::VectorXd reducedMasses;   // amu
  Eigen::VectorXd forceConstants;  // Hartree/Bohr^2
  Eigen::MatrixXd normalCoordinates;  // 3N x M
  std::vector<double> vibrationalTemperatures;  // K
  Contribution translational, rotational, vibrational, electronic, total;
  double zeroPointEnergy = 0.0;  // Hartree
  double electronicEnergy = 0.0;  // Hartree: the step's energy at the analysed geometry

  Thermodynamics() {}
  ~Thermodynamics() {}

  // The whole analysis: hessian is the 3N x 3N Cartesian Hessian in Hartree/Bohr^2, lines are
  // those of block "thermo", electronic_energy the step's energy (Hartree) at the geometry of
  // the Hessian, to which the thermal corrections are added.
  void Do(const Molecule& molecule, const Eigen::MatrixXd& hessian,
          const std::vector<std::string>& lines, double electronic_energy);

  void Set(const std::vector<std::string>& lines);
  void CalcPrincipalAxes(const Molecule& molecule);
  void CalcRotationalConstants();
  void CalcSymmetry(const Molecule& molecule);
  void CalcMassWeightedHessian(const Eigen::MatrixXd& hessian);
  void CalcInternalMassWeightedHessian();
  void CalcReducedMassesAndForceConstants();
  // Frequencies in cm^-1, negative for imaginary modes.
  std::vector<double> GetFrequencies() const;
  void CalcTranslationalThermoContribution();
  void CalcRotationalThermoContribution();
  void CalcVibrationalThermoContribution(const std::vector<double>& frequencies);
  void CalcElectronicThermoContribution();
  void CalcTotalThermoContribution();
  // Thermal corrections in Hartree (dS in Hartree/K) from the total record.
  void GetThermalCorrections(double& dU, double& dH, double& dS, double& dG) const;
  void ExportFreqInFakeG98Format(const Molecule& molecule, const std::vector<double>& frequencies,
                                 const std::string& file_name) const;

 private:
  void PrintMassesAndAxes(const Molecule& molecule) const;
  void PrintRotationalParameters() const;
  void PrintLowFrequencies() const;
  void PrintFrequencyTable(const std::vector<double>& frequencies) const;
  void PrintThermochemistry() const;
};

}  // namespace vexalo
