// The configurations: one SCF per state, stored in its own .mwfn file (or taken from the file a
// previous run of the same molecule, geometry, basis set, electron counts and method left), and
// their coupling by non-orthogonal state interaction.
#include <Eigen/Dense>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "model/ComputationalData.h"
#include "msdft/MSDFT.h"
#include "nosi/NOSI.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SelfConsistentField.h"
#include "system/ComputationalResource.h"
#include "system/Format.h"
#include "system/RunStatus.h"
#include "system/Utility.h"
#include "system/mprintf.h"
#include "wfn/MWFN.h"

namespace vexalo {

namespace {

// Whether `wfn`, read from a configuration file, belongs to the molecule, geometry and basis set
// of `data`. The file keeps coordinates and exponents to 8 decimals.
bool MatchesModel(const Wavefunction& wfn, const ComputationalData& data) {
  if (wfn.Structure.GetNumAtoms() != data.mol_qm.GetNumAtoms() ||
      !MSDFT::HoldsAtoms(wfn.Structure, data.mol_qm, 0))
    return false;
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

// The alpha and beta electron counts an SCF with `args` gives on `data`, counted as the SCF
// counts them: the neutral molecule less the charge, ghost atoms, boundary atoms and
// pseudopotential cores; 2S+1 from the options, a negative value putting the excess on beta.
std::pair<long long, long long> ElectronCounts(const SCFArgs& args, const ComputationalData& data) {
  const long long electrons = data.NumSCFElectrons(args.Charge);
  long long spin2p1 = std::llabs(static_cast<long long>(args.Spin2p1));
  if (args.Spin2p1 == SCFArgs::UnsetSpin2p1) spin2p1 = electrons % 2 + 1;
  long long alpha = (electrons + spin2p1 - 1) / 2, beta = electrons - alpha;
  if (args.Spin2p1 < 0) std::swap(alpha, beta);
  return {alpha, beta};
}

// The magnitude by which a stored configuration energy may differ from the energy of its
// orbitals in this run's model: the nine digits of E_tot and of the coefficients, and the
// convergence of the SCF that stored it. Other functionals, dispersion terms or grids differ by
// far more.
double EnergyTolerance(double energy) { return 1e-6 + 2e-8 * std::fabs(energy); }

}  // namespace

bool MSDFT::HoldsAtoms(const Molecule& file, const Molecule& mol, int first) {
  const int n = file.GetNumAtoms();
  if (first + n > mol.GetNumAtoms()) return false;
  for (int i = 0; i < n; ++i) {
    if (file.GetCharges()[i] != mol.GetCharges()[first + i]) return false;
    const Vec3D& p = file.GetCRTcoordsBohr()[i];
    const Vec3D& q = mol.GetCRTcoordsBohr()[first + i];
    if (std::fabs(p.x - q.x) > 1e-6 || std::fabs(p.y - q.y) > 1e-6 || std::fabs(p.z - q.z) > 1e-6)
      return false;
  }
  return true;
}

std::string MSDFT::StaleConfiguration(const Wavefunction& stored, const SCFArgs& args,
                                      ComputationalData& data) const {
  if (!MatchesModel(stored, data)) return "belongs to another molecule, geometry or basis set";
  const auto [alpha, beta] = ElectronCounts(args, data);
  if (stored.NumAlphaElectrons != alpha || stored.NumBetaElectrons != beta)
    return Format("holds %d alpha and %d beta electrons, but this state has %lld and %lld: it "
                  "belongs to another charge or spin multiplicity",
                  stored.NumAlphaElectrons, stored.NumBetaElectrons, alpha, beta);
  // The energy of the stored orbitals in this run's model must be the energy stored with them;
  // the expression has no continuum or MM-environment term, so such a run cannot tell.
  if (data.pcm.IsActive() || data.model->kind != 0)
    return "cannot be checked against the method of this run, whose energy holds a "
           "continuum-solvation or MM-environment term";
  // Occupied orbitals of a constrained state need not be orthogonal to each other (blocks on
  // different fragments): each spin's determinant is that of its occupied columns, taken
  // Loewdin-orthonormal in the model's overlap, which spans the same space.
  const double occupied = stored.IsUnrestricted ? 1.0 : 2.0;
  auto determinant = [&](const Eigen::MatrixXd& c, const Eigen::VectorXd& occ, double per_spin,
                         Eigen::MatrixXd& orbitals, Eigen::VectorXd& occupations) {
    std::vector<int> columns;
    for (int i = 0; i < occ.size(); ++i)
      if (occ(i) == per_spin) columns.push_back(i);
      else if (occ(i) != 0.0) return false;  // fractional occupations: no determinant
    Eigen::MatrixXd co(c.rows(), static_cast<Eigen::Index>(columns.size()));
    for (std::size_t k = 0; k < columns.size(); ++k) co.col(k) = c.col(columns[k]);
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> metric(co.transpose() * data.overlap_matrix * co);
    if (columns.size() > 0 && !(metric.eigenvalues().minCoeff() > 1e-10)) return false;
    orbitals = columns.empty() ? co : Eigen::MatrixXd(co * metric.operatorInverseSqrt());
    occupations = Eigen::VectorXd::Ones(orbitals.cols());
    return true;
  };
  Eigen::MatrixXd ca, cb;
  Eigen::VectorXd na, nb;
  const bool determinants =
      determinant(stored.AlphaCoefficients, stored.AlphaOccupations, occupied, ca, na) &&
      determinant(stored.IsUnrestricted ? stored.BetaCoefficients : stored.AlphaCoefficients,
                  stored.IsUnrestricted ? stored.BetaOccupations : stored.AlphaOccupations,
                  occupied, cb, nb);
  if (!determinants) {
    ca = stored.AlphaCoefficients;
    cb = stored.IsUnrestricted ? stored.BetaCoefficients : stored.AlphaCoefficients;
    na = stored.AlphaOccupations / occupied;
    nb = stored.IsUnrestricted ? stored.BetaOccupations : na;
  }
  MSDFTArgs options;
  options.scf_args = args;
  const double energy = CalcEnergyUnoptimized(ca, cb, na, nb, options, data);
  if (!(std::fabs(energy - stored.TotalEnergy) <= EnergyTolerance(stored.TotalEnergy)))
    return Format("holds the energy %.8f Hartree, but its orbitals give %.8f Hartree with the "
                  "method of this run (%s): it was computed with another method or other settings",
                  stored.TotalEnergy, energy, args.MethodName.c_str());
  return "";
}

double MSDFT::CalcEnergyAndWavefunction(const SCFArgs& args, const SCFGuess& guess,
                                        ComputationalData& data, const std::string& file,
                                        const std::string& title) const {
  // Whether the state is stored; a file that is not a regular file (a device, a pipe) is not
  // opened here, since opening a pipe waits for a writer: the reader refuses it.
  if (IsNonRegularFile(file) || std::ifstream(file).good()) {
    Wavefunction stored;
    MWFN::Read(file, stored, data.angular_type);
    const std::string stale = StaleConfiguration(stored, args, data);
    if (stale.empty()) {
      mprintf("This state already in file %s.\n", file.c_str());
      return stored.TotalEnergy;
    }
    RunStatus::Warn("The wave function in %s %s; the state is calculated again and the file is "
                    "replaced.",
                    file.c_str(), stale.c_str());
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
  // A configuration without a finite energy (MM atoms on top of each other) is no state to couple:
  // the step stops before its file is written.
  CheckFiniteValue("energy", "the " + title, energy, VEXALO_WHERE);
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
