// Physical and conversion constants shared by all engines: the one place they are defined.
// Pairs are stored with both values as the program fixes them, so a value times its reverse is
// not exactly 1. Sources: CODATA 2018 for kBoltzmann, NAvogadro, Rgas and SpeedOfLight; the
// program's own fixed values for the conversion factors.
#pragma once

namespace vexalo {

struct Constants {
  static constexpr double PI = 3.141592653589793;
  static constexpr double EqualThreshold = 1e-08;
  static constexpr double SpeedOfLight = 137.035999084;  // atomic units
  static constexpr double kBoltzmann = 1.380649e-23;     // J/K
  static constexpr double NAvogadro = 6.02214076e+23;    // 1/mol
  static constexpr double Rgas = 8.31446261815324;       // J/(mol K)
  static constexpr double Rgaskcal = 0.001987204243580952;  // kcal/(mol K)
  static constexpr double amuToau = 1822.888481;          // electron masses per dalton
  static constexpr double BohrToAngstrom = 0.52917721067;
  static constexpr double AngstromToBohr = 1.88972612546;
  static constexpr double HartreeToeV = 27.21138602063;
  static constexpr double eVToHartree = 0.03674932248;
  static constexpr double HartreeToKelvin = 315773.3;
  static constexpr double KelvinToHartree = 3.166828e-06;
  static constexpr double HartreeTokcalpmol = 627.509469;
  static constexpr double kcalpmolToHartree = 0.00159360145;
  static constexpr double HartreeToJpmol = 2625499.638;
  static constexpr double JpmolToHartree = 3.808798849e-07;
  static constexpr double HartreeTokJpmol = 2625.499638;
  static constexpr double kJpmolToHartree = 0.0003808798849;
  static constexpr double JpmolTokcalpmol = 0.00023900573432638012;
  static constexpr double kcalpmolToJpmol = 4184.000030091274;
  static constexpr double HartreepBohrTokcalpmolpAngstrom = 1185.8210375428318;
  static constexpr double kcalpmolpAngstromToHartreepBohr = 0.0008432975702306675;
  static constexpr double HartreepBohrToJpmolpAngstrom = 4961475.258314372;
  static constexpr double JpmolpAngstromToHartreepBohr = 2.0155295509169264e-07;
  static constexpr double JpmolpAngstrom3ToMPa = 1.6605390616590667;
  static constexpr double EBohrToDebye = 2.541746231;
  static constexpr double DebyeToEBohr = 0.393430307;
  static constexpr double EBohr2ToDebyeAngstrom = 1.3450341807515653;
};

}  // namespace vexalo
