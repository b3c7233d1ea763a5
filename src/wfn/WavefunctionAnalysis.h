// The wavefunction-analysis task's parts over one wave function: the options of the "wfn"
// block, the atom of every basis function and the tables of atomic contributions to orbitals.
#pragma once

#include <Eigen/Dense>
#include <functional>
#include <string>
#include <vector>

#include "wfn/OrbitalAnalysis.h"
#include "wfn/Wavefunction.h"

namespace vexalo {

class WavefunctionAnalysis {
 public:
  struct WfnArgs {
    enum LocWay { Boys = 0, PM = 1 };
    std::string FileName;
    bool PrintMODetails = false;
    int LocMaxIt = 100;
    double LocCov = 1e-6;
    LocWay Way = PM;
    WfnArgs() {}
    // Parses the lines of the block "wfn".
    void Set(const std::vector<std::string>& lines);
  };

  // Fills the ten multipole matrices about the origin (overlap, x, y, z, xx, xy, xz, yy, yz, zz)
  // over the basis of a wave function. The integral builders sit above this layer, so the task
  // handler hands them in.
  using IntegralPreparer = std::function<void(const Wavefunction&, std::vector<Eigen::MatrixXd>&)>;

  // The task body: read, summarise, contributions, localise, write "<name>-loc.mwfn",
  // contributions of the localised orbitals.
  void Run(const WfnArgs& args, const IntegralPreparer& prepare_integrals) const;
  void PrintBasicInformation(const Wavefunction& wfn) const;
  // Localises the occupied and the virtual block of each spin separately into `out`, a copy of
  // `in` in every other field.
  void LocalizeOrbitals(double cov, int max_it, WfnArgs::LocWay way, const Wavefunction& in,
                        Wavefunction& out, const IntegralPreparer& prepare_integrals) const;

  // The name of the localised file: `file` cut at its last "." (anywhere in the path), then
  // "-loc.mwfn".
  static std::string LocalizedFileName(const std::string& file);

  // One entry per basis function: the 0-based atom that carries it.
  void BuildBasisFunctionCenterIndices(const Wavefunction& wfn, std::vector<int>& centers) const;
  // Both spins' contributions; the detailed tables only with `details`.
  void AnalyzeOrbitalAtomicContributions(bool details, const Wavefunction& wfn) const;
  // `alpha` picks the occupations of the spin; one line per orbital of AlphaOccupations.
  void PrintDetailedOrbitalAtomicContributions(const Wavefunction& wfn, bool alpha,
                                               const OrbitalAnalysis::ContributionTable& t) const;
  void PrintQuantitativeOrbitalAtomicContributions(const Wavefunction& wfn, bool alpha,
                                                   const OrbitalAnalysis::ContributionTable& t) const;
};

}  // namespace vexalo
