// The fragment-density guess: every fragment of the block set-up is converged on its own, in
// order, and its densities and orbitals are placed on its basis functions; densities between
// fragments stay zero and the guess energy is the sum of the fragment energies.
#include <memory>

#include "model/ComputationalData.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SelfConsistentField.h"
#include "system/Format.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

void SelfConsistentField::GenerateSuperpositionOfMolecularFragmentsGuess(
    const SCFGuess&, const ComputationalData& data) {
  const bool p = VerbosePrint;
  LastSCFEnergy = 0.0;
  const auto& symbols = data.mol_qm.GetSymbols();
  const auto& coords = data.mol_qm.GetCRTcoordsAngstrom();
  for (int i = 0; i < NumBlocks; ++i) {
    const BlockFragment& fragment = BlockFragments[i];
    lmprintf(p, " Fragment %3d: ...", i + 1);
    // The fragment's input: the user's blocks with the fragment's atoms, an energy task of this
    // method and no ghost atoms.
    InputFile input = *data.input;
    std::vector<std::string> mol;
    for (int a : fragment.atoms)
      mol.push_back(Format("%3s %10.8f %10.8f %10.8f\n", symbols[a].c_str(), coords[a].x,
                           coords[a].y, coords[a].z));
    input.SetOption("mol", mol);
    input.SetOption("task", {"energy " + MethodName});
    std::vector<std::string> lines;
    if (input.GetOption("basinfo", lines)) {
      std::vector<std::string> kept;
      for (const std::string& line : lines)
        if (Parser::ToLowerCase(line.substr(0, 5)) != "ghost") kept.push_back(line);
      input.SetOption("basinfo", kept);
    }
    ComputationalData::Model model = *data.model;
    model.kind = 0;
    model.derivative = 0;
    auto part = std::make_unique<ComputationalData>(model, input, false);
    part->not_strict = true;
    auto scf = std::make_unique<SelfConsistentField>();
    // The fragment SCFs only serve this one: the job's wave-function file stays this SCF's.
    scf->WriteWavefunctionFile = false;
    SCFArgs args;
    args.PrintLevel = 2;
    args.Charge = fragment.charge;
    args.Spin2p1 = fragment.spin2p1;
    args.SCFType = SCFType;
    args.MethodName = MethodName;
    SCFGuess guess;
    scf->CalcEnergy(args, guess, *part);

    const int m = BlockNumBasisFunctions[i];
    const auto& r = part->scf_results;
    if (part->num_basis != m || r.density_alpha.rows() != m)
      RunStatus::ErrorTerminate(
          "Fragment %d has %d basis functions on its own but %d in the whole molecule. (in %s at "
          "line %d, %s)",
          i + 1, part->num_basis, m, VEXALO_WHERE);
    // Scatter the fragment densities back, range pair by range pair.
    const auto& ranges = BlockBasisRanges[i];
    int row = 0;
    for (const auto& rr : ranges) {
      if (rr.first < 0) continue;
      const int nr = rr.second - rr.first + 1;
      int col = 0;
      for (const auto& cr : ranges) {
        if (cr.first < 0) continue;
        const int nc = cr.second - cr.first + 1;
        BuildDensityAlpha.block(rr.first, cr.first, nr, nc) = r.density_alpha.block(row, col, nr, nc);
        if (SCFType == U)
          BuildDensityBeta.block(rr.first, cr.first, nr, nc) = r.density_beta.block(row, col, nr, nc);
        col += nc;
      }
      row += nr;
    }
    DensityMatrixAlpha = BuildDensityAlpha;
    if (SCFType == U) DensityMatrixBeta = BuildDensityBeta;
    LastSCFEnergy += r.scf_energy;

    const int o = BlockOrbitalOffsets[i];
    MOCoefficientsAlpha.middleCols(o, m) = BlockSpaceAlpha[i] * r.mo_coefficients_alpha;
    MOEnergiesAlpha.segment(o, m) = r.mo_energies_alpha;
    OccupanciesAlpha.segment(o, m) = r.occupancies_alpha;
    BlockMOCoefficientsAlpha[i] = r.mo_coefficients_alpha;
    if (SCFType == U) {
      MOCoefficientsBeta.middleCols(o, m) = BlockSpaceBeta[i] * r.mo_coefficients_beta;
      MOEnergiesBeta.segment(o, m) = r.mo_energies_beta;
      OccupanciesBeta.segment(o, m) = r.occupancies_beta;
      BlockMOCoefficientsBeta[i] = r.mo_coefficients_beta;
    }
    lmprintf(p, " done\n");
    if (part->eri_matrix) part->eri_matrix->Forget();
  }
  LastMaxDensity = BuildDensityAlpha.size() ? BuildDensityAlpha.cwiseAbs().maxCoeff() : 0.0;
}

}  // namespace vexalo
