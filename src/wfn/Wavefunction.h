// One single-determinant wave function, restricted or unrestricted: basis set, orbitals,
// energies, occupations and densities per spin, structure and nuclear charges. Plain data that
// the SCF fills and the .mwfn writer reads.
#pragma once

#include <Eigen/Dense>
#include <vector>

#include "basis/BasisSetData.h"
#include "chem/Molecule.h"

namespace vexalo {

class Wavefunction {
 public:
  bool IsSCFResult = false;  // an SCF of the owning model stored its result here
  BasisSetData BasisSet;
  int AngularType = 1;       // 1 spherical, 0 Cartesian
  double TotalEnergy = 0.0;  // Hartree
  double VirialRatio = 0.0;  // -V/T
  bool IsUnrestricted = false;
  int NumAlphaElectrons = 0;
  int NumBetaElectrons = 0;
  Eigen::MatrixXd AlphaCoefficients;  // nbf x nmo, one orbital per column
  Eigen::MatrixXd BetaCoefficients;
  Eigen::VectorXd AlphaEnergies;
  Eigen::VectorXd BetaEnergies;
  Eigen::VectorXd AlphaOccupations;  // restricted: spatial occupations 0 to 2
  Eigen::VectorXd BetaOccupations;
  Eigen::MatrixXd AlphaDensity;
  Eigen::MatrixXd BetaDensity;
  Molecule Structure;
  std::vector<double> NuclearCharges;  // Z less pseudopotential core electrons, per atom
};

}  // namespace vexalo
