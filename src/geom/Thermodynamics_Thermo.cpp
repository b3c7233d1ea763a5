// Ideal-gas thermochemistry: block "thermo", the rotational symmetry number, the translational,
// rotational, vibrational and electronic contributions, and their tables.
#include <cctype>
#include <cmath>

#include "geom/Thermodynamics.h"
#include "geom/SYVAWrapper.h"
#include "system/BlockKeywords.h"
#include "system/Constants.h"
#include "system/Format.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {
// The gas constant of the contributions, cal/(K mol), and the multiples of it in use.
const double kR = 1.98718;
const double kR15 = 2.98077;  // 3/2 R
// The temperatures (K) and pressures (atm) the thermochemistry accepts.
const double kLowestTemperature = 1e-3, kHighestTemperature = 1e5;
const double kLowestPressure = 1e-6, kHighestPressure = 1e6;
}  // namespace

void Thermodynamics::Set(const std::vector<std::string>& lines) {
  using A = BlockKeywords::Argument;
  // A zero temperature or pressure has no ideal-gas thermochemistry (the partition functions
  // and entropies are not finite there), and a zero or negative tolerance of the point-group
  // search finds wrong groups and so wrong rotational entropies: all three must be positive.
  // Outside the ranges the partition functions overflow or underflow a double, and the
  // entropies and free energies built on their logarithms are not finite numbers.
  auto positive = [](double& target, std::vector<A::Limit> limits) {
    limits.insert(limits.begin(), A::Positive("real number"));
    return A::Real([&target](double v) { target = v; }, "a positive real number.", limits);
  };
  auto between = [](double low, double high, const char* unit) {
    return A::Between(low, high,
                      Format("a real number between %g%s and %g%s.", low, unit, high, unit));
  };
  const BlockKeywords keywords(
      "thermo",
      {{"temp", positive(temperature, {between(kLowestTemperature, kHighestTemperature, " K")})},
       {"pressure", positive(pressure, {between(kLowestPressure, kHighestPressure, " atm")})},
       {"point_group_delta", positive(pointGroupDelta, {})}});
  keywords.Read(lines, VEXALO_WHERE);
}

void Thermodynamics::CalcSymmetry(const Molecule& molecule) {
  SYVAWrapper::CallSYVA(molecule, pointGroupDelta, pointGroup);
  const std::string& g = pointGroup;
  const bool digit = g.size() > 1 && std::isdigit(static_cast<unsigned char>(g[1]));
  int sigma = 1;
  if (g == "C1" || g == "Ci" || g == "Cs" || g == "Civ")
    sigma = 1;
  else if (g == "Ih" || g == "I")
    sigma = 60;
  else if (g == "Td" || g == "Th" || g == "T")
    sigma = 12;
  else if (g == "Dih")
    sigma = 2;
  else if (!g.empty() && g[0] == 'S')
    sigma = digit ? (g[1] - '0') / 2 : 1;
  else if (g == "Oh" || g == "O")
    sigma = 24;
  else if (!g.empty() && g[0] == 'C')
    sigma = digit ? g[1] - '0' : 1;
  else if (!g.empty() && g[0] == 'D')
    sigma = digit ? 2 * (g[1] - '0') : 1;
  rotationalSymmetryNumber = sigma;
}

void Thermodynamics::CalcTranslationalThermoContribution() {
  const double T = temperature, M = totalMass;
  translational.Q = (T * M) * (0.025598634309543133 * T) * std::sqrt(T * M) / pressure;
  translational.U = 0.00298077 * T;
  translational.S = (std::log(translational.Q) + 2.5) * kR;
  translational.Cv = kR15;
}

void Thermodynamics::CalcRotationalThermoContribution() {
  const double T = temperature, sigma = rotationalSymmetryNumber;
  const double IA = principalMoments(0), IB = principalMoments(1), IC = principalMoments(2);
  if (topType == "point top") {
    rotational = Contribution{1.0, 0.0, 0.0, 0.0};
  } else if (topType == "linear top") {
    rotational.Q = T * IC * 0.011545158941542724 / sigma;
    rotational.U = 0.00198718 * T;
    rotational.S = (std::log(rotational.Q) + 1.0) * kR;
    rotational.Cv = kR;
  } else {
    rotational.Q = 0.002198747777784435 * T * std::sqrt(IA * IB * IC * T) / sigma;
    rotational.U = 0.00298077 * T;
    rotational.S = (std::log(rotational.Q) + 1.5) * kR;
    rotational.Cv = kR15;
  }
}

void Thermodynamics::CalcVibrationalThermoContribution(const std::vector<double>& frequencies) {
  vibrational = Contribution{1.0, 0.0, 0.0, 0.0};
  zeroPointEnergy = 0.0;
  vibrationalTemperatures.clear();
  const double c2 = 1.9864458571489288e-23 / Constants::kBoltzmann;  // cm K
  double sSum = 0.0, cvSum = 0.0, uSum = 0.0, zSum = 0.0;
  for (double nu : frequencies) {
    const double theta = c2 * nu;
    vibrationalTemperatures.push_back(theta);
    // Imaginary modes and modes of zero frequency (a free atom's three) carry no vibration.
    if (!(theta > 0.0)) continue;
    const double x = theta / temperature;
    // The terms are written with exp(-x) so that stiff modes at low temperature (exp(x) beyond
    // the range of a double) contribute their vanishing limits instead of non-numbers.
    const double e = std::exp(-x), one_minus_e = -std::expm1(-x);  // 1 - exp(-x)
    vibrational.Q *= std::exp(-x / 2) / one_minus_e;
    sSum += x * e / one_minus_e - std::log1p(-e);
    cvSum += x * x * e / (one_minus_e * one_minus_e);
    uSum += theta * (0.5 + e / one_minus_e);
    zSum += theta;
  }
  vibrational.U = 0.00198718 * uSum;
  vibrational.S = kR * sSum;
  vibrational.Cv = kR * cvSum;
  zeroPointEnergy = 0.00099359 * Constants::kcalpmolToHartree * zSum;
}

void Thermodynamics::CalcElectronicThermoContribution() {
  electronic = Contribution{1.0, 0.0, 0.0, 0.0};
}

void Thermodynamics::CalcTotalThermoContribution() {
  total.U = translational.U + rotational.U + electronic.U + vibrational.U;
  total.S = translational.S + rotational.S + electronic.S + vibrational.S;
  total.Cv = translational.Cv + rotational.Cv + electronic.Cv + vibrational.Cv;
  total.Q = translational.Q * rotational.Q * vibrational.Q * electronic.Q;
}

void Thermodynamics::GetThermalCorrections(double& dU, double& dH, double& dS, double& dG) const {
  dU = total.U * Constants::kcalpmolToHartree;
  dH = dU + Constants::kBoltzmann * Constants::NAvogadro * temperature * Constants::JpmolToHartree;
  dS = total.S * 0.001 * Constants::kcalpmolToHartree;
  dG = dH - temperature * dS;
}

void Thermodynamics::PrintThermochemistry() const {
  mprintf("Thermodynamic Properties\n");
  mprintf("========================\n");
  mprintf("\n");
  mprintf("%15s %15s %15s %15s %15s\n", "", "Q", "U", "S", "CV");
  mprintf("%15s %15s %15s %15s %15s\n", "", "Partition", "Internal", "Entropy", "Heat Capcity");
  mprintf("%15s %15s %15s %15s %15s\n", "", "Function", "Energy", "", "const V");
  mprintf("%15s %15s %15s %15s %15s\n", "Unit", "", "kcal/Mol", "cal/K/Mol", "cal/K/Mol");
  const std::pair<const char*, const Contribution*> rows[5] = {{"Translational", &translational},
                                                               {"Rotational", &rotational},
                                                               {"Vibrational", &vibrational},
                                                               {"Electronic", &electronic},
                                                               {"Total", &total}};
  for (const auto& row : rows)
    mprintf("%15s %15.8E %15.8f %15.8f %15.8f\n", row.first, row.second->Q, row.second->U,
            row.second->S, row.second->Cv);
  mprintf("\n");
  double dU = 0.0, dH = 0.0, dS = 0.0, dG = 0.0;
  GetThermalCorrections(dU, dH, dS, dG);
  mprintf("Thermodynamic Energy Corrections\n");
  mprintf("================================\n");
  mprintf("\n");
  mprintf("Vibrational zero point energy (ZPE):                       = %12.8f Hartree\n",
          zeroPointEnergy);
  mprintf("Total electronic energy                                    = %12.8f Hartree\n",
          electronicEnergy);
  mprintf("Thermal correction to internal energy (dU)                 = %12.8f Hartree\n", dU);
  mprintf("Thermal correction to enthalpy (dH = dU + kB*T)            = %12.8f Hartree\n", dH);
  mprintf("Thermal correction to entropy (dS)                         = %12.8f Hartree/Kelvin\n",
          dS);
  mprintf("Thermal correction to Gibss free energies (dG = dH - T*dS) = %12.8f Hartree\n", dG);
  mprintf("Sum of electronic and zero point energies (E + ZPE)        = %12.8f Hartree\n",
          electronicEnergy + zeroPointEnergy);
  mprintf("Sum of electronic and thermal enthalpies (H = E + dH)      = %12.8f Hartree\n",
          electronicEnergy + dH);
  mprintf("Sum of electronic and thermal free energies (G = E + dG)   = %12.8f Hartree\n",
          electronicEnergy + dG);
}

}  // namespace vexalo
