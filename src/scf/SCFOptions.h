// The option records of one SCF: "scf" (SCFArgs) and "scfguess" (SCFGuess).
#pragma once

#include <string>
#include <tuple>
#include <vector>

namespace vexalo {

struct SCFArgs {
  static constexpr int UnsetSpin2p1 = -1;

  int PrintLevel = 0;      // 0 everything, 1 tables only, 2 nothing
  int Charge = 0;
  int Spin2p1 = UnsetSpin2p1;
  double Temperature = 0.0;  // Kelvin
  int SCFType = 2;           // 0 restricted, 1 unrestricted, 2 automatic
  int MaxIterations = 128;
  double EnergyCov = 1e-6;
  double DensityCov = 1e-6;
  bool UseDIIS = true;
  double SchwarzTolerance = 1e-10;  // negative: no screening
  bool PrintMO = false;
  std::string MethodName = "hf";
  bool UseTSO = false;
  bool UseBLE = false;
  bool UseDamping = true;
  double DampingFactor = 0.3;

  // Applies the lines of the "scf" block in order; stops the run on any error.
  void Set(const std::vector<std::string>& lines);
};

struct SCFGuess {
  enum Type { HCore = 0, AtmDen = 1, FragDen = 2, MWFN = 3, InternalData = 4, Bas = 5, TSO = 6 };

  int GuessType = AtmDen;
  std::string FileName;
  // (charge, 2S+1, atoms), 0-based sorted atom lists.
  std::vector<std::tuple<int, int, std::vector<int>>> Fragments;
  // (electrons, 2S+1, basis functions), 0-based sorted lists.
  std::vector<std::tuple<int, int, std::vector<int>>> BasisSpaces;
  // (electrons, 2S+1, alpha orbitals, beta orbitals), 0-based in input order.
  std::vector<std::tuple<int, int, std::vector<int>, std::vector<int>>> OrbitalSpaces;
  // (subspace number as given, alpha positions, beta positions), positions 0-based.
  std::vector<std::tuple<int, std::vector<int>, std::vector<int>>> BLEBlocks;

  // Applies the lines of the "scfguess" block, then completes FileName from the job name.
  void Set(const std::vector<std::string>& lines);
};

}  // namespace vexalo
