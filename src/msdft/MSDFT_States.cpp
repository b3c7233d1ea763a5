// The configurations: one SCF per state, stored in its own .mwfn file (or taken from the file a
// previous run of the same molecule, geometry and basis set left), and their coupling by
// non-orthogonal state interaction.
#include <cmath>
#include <fstream>

#include "model/ComputationalData.h"
#include "msdft/MSDFT.h"
#include "nosi/NOSI.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SelfConsistentField.h"
#include "system/ComputationalResource.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"
#include "wfn/MWFN.h"

namespace vexalo {

namespace {

// Whether `wfn`, read from a configuration file, belongs to the molecule, geometry and basis set
// of `data`. The file keeps coordinates and exponents to 8 decimals.
bool MatchesModel(const Wavefunction& wfn, const ComputationalData& data) {
  const Molecule& mol = data.mol_qm;
  const Molecule& other = wfn.Structure;
  if (other.GetNumAtoms() != mol.GetNumAtoms() || other.GetCharges() != mol.GetCharges())
    return false;
  for (int a = 0; a < mol.GetNumAtoms(); ++a) {
    const Vec3D& p = mol.GetCRTcoordsBohr()[a];
    const Vec3D& q = other.GetCRTcoordsBohr()[a];
    if (std::fabs(p.x - q.x) > 1e-6 || std::fabs(p.y - q.y) > 1e-6 || std::fabs(p.z - q.z) > 1e-6)
      return false;
  }
  if (wfn.AlphaCoefficients.rows() != data.num_basis || wfn.AngularType != data.angular_type)
    return false;
  const auto& shells = data.basis.GetContractedGaussianShells();
  const auto& stored = wfn.BasisSet.GetContractedGaussianShells();
  if (shells.size() != stored.size()) return false;
  for (size_t s = 0; s < shells.size(); ++s) {
    if (shells[s].GetL() != stored[s].GetL() || shells[s].GetK() != stored[s].GetK() ||
        shells[s].GetCenterIdx() != stored[s].GetCenterIdx())
      return false;
    for (int k = 0; k < shells[s].GetK(); ++k) {
      const double e = shells[s].GetExponents()[k];
      if (std::fabs(e - stored[s].GetExponents()[k]) > 1e-7 * std::fabs(e)) return false;
    }
  }
  return true;
}

}  // namespace

double MSDFT::CalcEnergyAndWavefunction(const SCFArgs& args, const SCFGuess& guess,
                                        ComputationalData& data, const std::string& file,
                                        const std::string& title) const {
  if (std::ifstream(file).good()) {
    Wavefunction stored;
    MWFN::Read(file, stored, data.angular_type);
    if (MatchesModel(stored, data)) {
      mprintf("This state already in file %s.\n", file.c_str());
      return stored.TotalEnergy;
    }
    RunStatus::Warn(
        "The wave function in %s belongs to another molecule, geometry or basis set; the state "
        "is calculated again and the file is replaced.",
        file.c_str());
  }
  const int kind = data.model->kind;
  if (kind != 0 && kind != 2)
    RunStatus::ErrorTerminate("MSDFT cannot use method %d. (in %s at line %d, %s)", kind,
                              VEXALO_WHERE);
  SelfConsistentField scf;
  scf.CalcEnergy(args, guess, data);
  data.eri_matrix->Reset();
  double energy = data.scf_results.scf_energy;
  if (kind == 2) {
    data.CalcQMMMEnergyGrad();
    energy = data.qmmm_energy;
  }
  if (ComputationalResource::GetMPIRank() == ComputationalResource::MasterRank)
    MWFN::Write(file, title, data.wavefunction);
  return energy;
}

void MSDFT::CalcGroundState(SCFArgs& args, SCFGuess& guess, ComputationalData& data,
                            const std::string& file) const {
  mprintf("Ground state calculating ...\n");
  args.UseTSO = false;
  CalcEnergyAndWavefunction(args, guess, data, file, "Ground State");
  mprintf("Ground state calculation done.\n");
  mprintf("\n");
}

void MSDFT::CalcHighSpinState(SCFArgs& args, SCFGuess& guess, ComputationalData& data,
                              const std::string& file) const {
  mprintf("High spin state calculating ...\n");
  args.UseTSO = false;
  data.wavefunction.IsSCFResult = false;
  CalcEnergyAndWavefunction(args, guess, data, file, "high spin State");
  mprintf("High spin state calculation done.\n");
  mprintf("\n");
}

void MSDFT::CalcExcitedState(SCFArgs& args, SCFGuess& guess, ComputationalData& data,
                             const std::string& file, const std::string& guessFile,
                             int numElectrons, std::vector<int>& alpha1,
                             std::vector<int>& alpha2, std::vector<int>& beta1,
                             std::vector<int>& beta2) const {
  guess.OrbitalSpaces.clear();
  guess.OrbitalSpaces.emplace_back(numElectrons, args.Spin2p1, alpha1, beta1);
  guess.OrbitalSpaces.emplace_back(0, 1, alpha2, beta2);
  guess.FileName = guessFile;
  data.wavefunction.IsSCFResult = false;
  const double energy = CalcEnergyAndWavefunction(args, guess, data, file, file);
  mprintf("Write wave function information to  %s \n", file.c_str());
  mprintf("The configuration energy is: %f \n", energy);
  mprintf("done\n");
  mprintf("\n");
}

void MSDFT::CalcNOSI(std::vector<std::pair<std::string, std::string>> list,
                     ComputationalData& data) const {
  NOSI nosi;
  NOSI::NOSIArgs args;
  args.dets_type = 0;
  for (const auto& [a, b] : list) {
    args.files.push_back(a);
    if (a == b) continue;
    args.spin_flip_files.push_back(a);
    args.spin_groups.push_back({b, a, "jvd_sf_" + a});
  }
  nosi.DoNOSI(args, data);
}

}  // namespace vexalo
