// The "wfn" task: analysis and localisation of the wave function of a stored .mwfn file.
#include <vector>

#include "basis/BasisSetData.h"
#include "job/JobEngine.h"
#include "scf/PolynomialMatrix.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"
#include "wfn/WavefunctionAnalysis.h"

namespace vexalo {

namespace {

// Overlap, first and second moments about the origin over the basis of the wave function.
void PrepareMultipoleIntegrals(const Wavefunction& wfn, std::vector<Eigen::MatrixXd>& ints) {
  const BasisSetData& basis = wfn.BasisSet;
  const int n = wfn.AngularType == 1 ? basis.GetNumContractedSphGTOs() : basis.GetNumContractedCRTGTOs();
  ints.assign(10, Eigen::MatrixXd::Zero(n, n));
  const auto type = wfn.AngularType == 1 ? BasisSetData::Spherical : BasisSetData::Cartesian;
  PolynomialMatrix(basis.GetMaxL(), basis.GetMaxB(), 2)
      .CalcMultipoleBasisAB(basis, basis, type, Vec3D(), 2, ints);
}

}  // namespace

void JobEngine::DoWFN(const std::vector<std::string>&, const InputFile& input) {
  mprintf("Task: Perform wavefunction analysis.\n");
  mprintf("\n");
  WavefunctionAnalysis::WfnArgs args;
  std::vector<std::string> lines;
  if (input.GetOption("wfn", lines)) args.Set(lines);
  if (args.FileName.empty())
    RunStatus::ErrorTerminate(
        "For wavefunction analysis, one must give mwfn name in \"wfn\" option. (in %s at line %d, "
        "%s)",
        VEXALO_WHERE);
  WavefunctionAnalysis().Run(args, PrepareMultipoleIntegrals);
}

}  // namespace vexalo
