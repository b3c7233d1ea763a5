// One-electron properties printed after every SCF: spin, Mulliken populations, multipoles.
#include <cmath>

#include "basis/BasisSetData.h"
#include "scf/SelfConsistentField.h"
#include "scf/TraceOfProduct.h"
#include "model/ComputationalData.h"
#include "system/Constants.h"
#include "system/mprintf.h"

namespace vexalo {

// Computes expectation values from the build densities and the one-electron matrices, and prints
// them without storing them in the engine. A restricted run has its whole density in
// BuildDensityAlpha; an unrestricted run needs the sum or the difference of the alpha and beta
// matrices. Nuclear charges are held with a negative sign in the data, so the population and
// multipole code negates them before use. The spin and population routines set the print switches
// themselves, while the multipole routine uses whatever ProgressPrint was set before it.
void SelfConsistentField::CalcSpin(const SCFArgs& args, ComputationalData&) {
  SetPrintLevel(args);
  double expected_s2 = 0.0, expected_s = 0.0, s2 = 0.0, s = 0.0;
  // A restricted run skips this block and prints zeros for all four values.
  if (SCFType == U) {
    double na = OccupanciesAlpha.sum(), nb = OccupanciesBeta.sum();
    double sz = 0.5 * (na - nb);
    expected_s = std::fabs(sz);
    expected_s2 = expected_s * (expected_s + 1.0);
    Eigen::MatrixXd as = BuildDensityAlpha * OverlapMatrix;
    Eigen::MatrixXd bs = BuildDensityBeta * OverlapMatrix;
    // This form also holds with beta electrons in excess: one beta electron alone gives sz = -0.5
    // and -0.25 + 1 - 0 = 0.75, the same as one alpha electron.
    s2 = sz * (sz + 1.0) + nb - TraceOfProduct(as, bs);
    // Inverts S(S+1) = <S^2>, so 0.75 gives S = 0.5 and 2 gives S = 1.
    s = 0.5 * (std::sqrt(1.0 + 4.0 * s2) - 1.0);
  }
  const bool p = ProgressPrint;
  lmprintf(p, "Spin\n");
  lmprintf(p, "====\n");
  lmprintf(p, "Expected   <S^2>: %.5f; S = %.5f\n", expected_s2, expected_s);
  lmprintf(p, "Calculated <S^2>: %.5f; S = %.5f\n", s2, s);
  lmprintf(p, "\n");
}

void SelfConsistentField::CalcMullikenPopulations(const SCFArgs& args, ComputationalData& data) {
  SetPrintLevel(args);
  const int n = NumBasisFunctions;
  Eigen::MatrixXd p = BuildDensityAlpha;
  if (SCFType == U) p += BuildDensityBeta;
  // The diagonal of P S is the gross population of each basis function; half of every overlap
  // population goes to each partner.
  Eigen::VectorXd q = (p * OverlapMatrix).diagonal();
  Eigen::VectorXd w = Eigen::VectorXd::Zero(n);
  // The factor 0.5 puts the column in units of Sz, so one unpaired alpha electron sums to 0.5 and
  // not to 1.
  if (SCFType == U) w = (0.5 * (BuildDensityAlpha - BuildDensityBeta) * OverlapMatrix).diagonal();
  const int atoms = static_cast<int>(data.nuclear_charges.size());
  std::vector<double> charge(atoms, 0.0), spin(atoms, 0.0);
  // f runs over basis functions across all shells, so the shell order must match the row order of
  // the matrices.
  int f = 0;
  for (const auto& shell : data.basis.GetContractedGaussianShells()) {
    int l = shell.GetL();
    // Type 1 has 2l + 1 functions in a shell, otherwise the full Cartesian set is counted: a d
    // shell (l = 2) gives 5 or 6. A wrong count would shift all later functions to other atoms.
    int count = data.angular_type == 1 ? 2 * l + 1 : (l + 1) * (l + 2) / 2;
    int a = shell.GetCenterIdx();
    for (int i = 0; i < count; ++i, ++f) {
      charge[a] -= q(f);
      spin[a] += w(f);
    }
  }
  // Electrons were subtracted above, so adding the positive nuclear charge leaves the net charge
  // of the atom.
  for (int a = 0; a < atoms; ++a) charge[a] += -std::get<0>(data.nuclear_charges[a]);
  const bool pr = ProgressPrint;
  const std::string dashes(46, '-');
  lmprintf(pr, "Mulliken Populations\n");
  lmprintf(pr, "====================\n");
  lmprintf(pr, "%6s %7s %15s %15s\n", "#", "Symbol", "Charge", "Spin");
  lmprintf(pr, "%s\n", dashes.c_str());
  double sum_charge = 0.0, sum_spin = 0.0;
  const auto& symbols = data.mol_qm.GetSymbols();
  for (int a = 0; a < atoms; ++a) {
    lmprintf(pr, "%6d %7s %15.8f %15.8f\n", a + 1, symbols[a].c_str(), charge[a], spin[a]);
    sum_charge += charge[a];
    sum_spin += spin[a];
  }
  lmprintf(pr, "%s\n", dashes.c_str());
  lmprintf(pr, "%6s %7s %15.8f %15.8f\n", "Sum", "", sum_charge, sum_spin);
  lmprintf(pr, "%s\n", dashes.c_str());
  lmprintf(pr, "\n");
}

void SelfConsistentField::CalcElectricMultipoleMoments(const SCFArgs&, ComputationalData& data) {
  Eigen::MatrixXd p = BuildDensityAlpha;
  if (SCFType == U) p += BuildDensityBeta;
  double electronic[10], nuclear[10] = {0.0};
  // The ten slots are the charge, then x, y, z, then xx, xy, xz, yy, yz, zz; multipole_matrices
  // must follow this order. The minus sign is the electron charge.
  for (int c = 0; c < 10; ++c) electronic[c] = -TraceOfProduct(p, data.multipole_matrices[c]);
  for (const auto& entry : data.nuclear_charges) {
    double z = -std::get<0>(entry);
    const Vec3D& r = std::get<1>(entry);
    const double x[3] = {r.x, r.y, r.z};
    nuclear[0] += z;
    for (int k = 0; k < 3; ++k) nuclear[1 + k] += z * x[k];
    int c = 4;
    // Walking the upper triangle row by row fills slots 4 to 9 in the order of the labels printed
    // below. These are plain second moments about the coordinate origin, with no trace removed.
    for (int i = 0; i < 3; ++i)
      for (int j = i; j < 3; ++j) nuclear[c++] += z * x[i] * x[j];
  }
  const bool pr = ProgressPrint;
  const std::string dashes(84, '-');
  const char* row = "%6s %20.4f %20.4f %20.4f %-s\n";
  auto line = [&](const char* name, int c, double unit, const char* unit_name) {
    lmprintf(pr, row, name, (electronic[c] + nuclear[c]) * unit, electronic[c] * unit,
             nuclear[c] * unit, unit_name);
  };
  lmprintf(pr, "Electric Multipole Moments\n");
  lmprintf(pr, "==========================\n");
  lmprintf(pr, "%6s %20s %20s %20s %-s\n", "#", "Total", "Electronic", "Nuclear", "Unit");
  lmprintf(pr, "%s\n", dashes.c_str());
  lmprintf(pr, "Charge:\n");
  line("0", 0, 1.0, "|e|");
  lmprintf(pr, "Dipole moment:\n");
  const char* axes[3] = {"X", "Y", "Z"};
  double length = 0.0;
  for (int k = 0; k < 3; ++k) {
    line(axes[k], 1 + k, Constants::EBohrToDebye, "Debye");
    double t = electronic[1 + k] + nuclear[1 + k];
    // The squares are summed in atomic units, and the length is converted once when printed.
    length += t * t;
  }
  lmprintf(pr, "%6s %20.4f %20s %20s %-s\n", "Total", std::sqrt(length) * Constants::EBohrToDebye,
           "", "", "Debye");
  lmprintf(pr, "Quadrupole moment:\n");
  const char* pairs[6] = {"XX", "XY", "XZ", "YY", "YZ", "ZZ"};
  for (int c = 0; c < 6; ++c) line(pairs[c], 4 + c, Constants::EBohr2ToDebyeAngstrom, "Debye*Angstrom");
  lmprintf(pr, "%s\n", dashes.c_str());
  lmprintf(pr, "\n");
}

}  // namespace vexalo
