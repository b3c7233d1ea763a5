// The XAS run: selection, ground state, core orbitals, and per calculated atom its core-ionised
// and core-excited states by targeted-state-orbital SCF. Each constrained state is described to
// the SCF as two orbital blocks over the localised ground-state orbitals: block 1 holds all
// electrons, block 2 the orbitals kept empty (the core hole and, for an excited state, the
// virtual orbitals below the target).
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "model/ComputationalData.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SelfConsistentField.h"
#include "system/ComputationalResource.h"
#include "system/RunStatus.h"
#include "system/Utility.h"
#include "system/mprintf.h"
#include "wfn/MWFN.h"
#include "xas/XASPredictor.h"

namespace vexalo {

namespace {

using OrbitalBlock = std::tuple<int, int, std::vector<int>, std::vector<int>>;

// first .. last (inclusive) appended to `list`; nothing when last < first.
void AppendRange(std::vector<int>& list, int first, int last) {
  for (int i = first; i <= last; ++i) list.push_back(i);
}

// 2S+1 of `alpha` and `beta` electrons; negative when the unpaired electrons are beta.
int Multiplicity(int alpha, int beta) {
  return alpha >= beta ? alpha - beta + 1 : alpha - beta - 1;
}

// The core-ionised state of beta core orbital c: one beta electron less, c kept empty, and the
// highest alpha orbital set aside so that both blocks have as many alpha as beta orbitals.
std::vector<OrbitalBlock> IonizedBlocks(int na, int nb, int nbf, int c) {
  std::vector<int> alpha, beta;
  AppendRange(alpha, 0, nbf - 2);
  AppendRange(beta, 0, c - 1);
  AppendRange(beta, c + 1, nbf - 1);
  return {OrbitalBlock(na + nb - 1, Multiplicity(na, nb - 1), alpha, beta),
          OrbitalBlock(0, 1, {nbf - 1}, {c})};
}

// The core-excited state k: the beta core electron of c in target orbital t = nb + k, the
// virtual orbitals nb .. t-1 kept empty with the core hole, and k+1 of the highest alpha
// orbitals set aside to balance the blocks.
std::vector<OrbitalBlock> ExcitedBlocks(int na, int nb, int nbf, int c, int k) {
  const int t = nb + k;
  std::vector<int> alpha1, beta1, alpha2, beta2;
  AppendRange(alpha1, 0, nbf - 2 - k);
  AppendRange(beta1, 0, c - 1);
  beta1.push_back(t);
  AppendRange(beta1, c + 1, nb - 1);
  AppendRange(beta1, t + 1, nbf - 1);
  for (int i = nbf - 1; i >= nbf - 1 - k; --i) alpha2.push_back(i);
  AppendRange(beta2, nb, t - 1);
  beta2.push_back(c);
  return {OrbitalBlock(na + nb, Multiplicity(na, nb), alpha1, beta1),
          OrbitalBlock(0, 1, alpha2, beta2)};
}

}  // namespace

double XASPredictor::CalcEnergyAndWavefunction(const SCFArgs& args, const SCFGuess& guess,
                                               ComputationalData& data, const std::string& file,
                                               const std::string& title) const {
  const int kind = data.model->kind;
  if (kind != 0 && kind != 2)
    RunStatus::ErrorTerminate("XAS prediction cannot use method %d. (in %s at line %d, %s)", kind,
                              VEXALO_WHERE);
  SelfConsistentField scf;
  scf.CalcEnergy(args, guess, data);
  data.eri_matrix->Reset();
  double energy = data.scf_results.scf_energy;
  if (kind == 2) {
    data.CalcQMMMEnergyGrad();
    energy = data.qmmm_energy;
  }
  // A state without a finite energy (a diverged SCF run with not_strict) ends the prediction
  // before its wave function or a spectrum is written.
  CheckFiniteValue("energy", "the " + title, energy, VEXALO_WHERE);
  if (ComputationalResource::GetMPIRank() == ComputationalResource::MasterRank)
    MWFN::Write(file, title, data.wavefunction);
  return energy;
}

void XASPredictor::Run(const XASArgs& args, ComputationalData& data) const {
  mprintf(" ---- X-ray Adsorption Spectroscopy Prediction Begun ------\n");
  mprintf(" ==========================================================\n");
  mprintf("\n");
  std::vector<std::string> symbols;
  std::vector<std::vector<int>> atoms;
  const int count = ExtractElements(data, args.elements, symbols, atoms);
  if (symbols.empty())
    RunStatus::ErrorTerminate(
        "No assigned heavy elements are found. No XAS can be predicted.\n (in %s at line %d, %s)",
        VEXALO_WHERE);
  // Atom numbers are those of block "mol": the QM region's atoms keep their whole-system numbers.
  std::vector<int> number;
  for (const auto& entry : data.qm_region) number.push_back(entry.first + 1);
  const int num_all = data.mol_all.GetNumAtoms();
  for (int a : args.excluded_atoms)
    if (a < 0 || a >= num_all)
      RunStatus::ErrorTerminate(
          "Invalid atom %d for \"exclude\" in block \"xas\". It should be in [1, %d]. (in %s at "
          "line %d, %s)",
          a + 1, num_all, VEXALO_WHERE);
  if (args.excluded_atoms.empty()) {
    mprintf("No atoms are exlucded.\n");
  } else {
    mprintf("The following atoms are exlucded: ");
    for (int a : args.excluded_atoms) mprintf("%d ", a + 1);
    mprintf("\n");
    for (std::vector<int>& list : atoms)
      list.erase(std::remove_if(list.begin(), list.end(),
                                [&](int i) {
                                  return std::binary_search(args.excluded_atoms.begin(),
                                                            args.excluded_atoms.end(),
                                                            number[i] - 1);
                                }),
                 list.end());
  }
  mprintf("The following atoms will be calculated:\n");
  for (size_t e = 0; e < symbols.size(); ++e) {
    mprintf(" %s: ", symbols[e].c_str());
    for (int i : atoms[e]) mprintf("%d ", number[i]);
    mprintf("\n");
  }
  mprintf("# of 1s core orbitals:   %d (excluding H, He and pseudopotential-described atoms)\n",
          count);
  mprintf("# of states to consider: %d\n", args.num_states);
  mprintf("\n");
  mprintf("For XAS predictions, SCF type will be set to unrestricted.\n");

  SCFArgs scf_args = args.scf_args;
  SCFGuess scf_guess = args.scf_guess;
  scf_args.SCFType = 1;

  mprintf("\n");
  mprintf("Calculate ground state:\n");
  scf_args.UseTSO = false;
  mprintf("\n");
  const std::string job = RunStatus::GetJobName();
  const std::string ground_file = job + "-gs.mwfn";
  const char* ground_title = "XAS Ground State";
  const double ground_energy =
      CalcEnergyAndWavefunction(scf_args, scf_guess, data, ground_file, ground_title);

  mprintf("Identifying orbitals ... ");
  std::vector<std::vector<int>> alpha_core, beta_core;
  IdentifyCoreOrbitals(count, atoms, data.multipole_matrices, data.wavefunction, alpha_core,
                       beta_core);
  mprintf("done\n");
  mprintf("1s core orbitals:\n");
  for (size_t e = 0; e < symbols.size(); ++e)
    for (size_t j = 0; j < atoms[e].size(); ++j)
      mprintf(" %s%d: alpha %d, beta %d\n", symbols[e].c_str(), number[atoms[e][j]],
              alpha_core[e][j] + 1, beta_core[e][j] + 1);
  // A core hole needs its orbital: without one the blocks below would name orbital -1.
  for (size_t e = 0; e < symbols.size(); ++e)
    for (size_t j = 0; j < atoms[e].size(); ++j)
      if (alpha_core[e][j] < 0 || beta_core[e][j] < 0)
        RunStatus::ErrorTerminate(
            "No 1s core orbital is assigned to atom %s%d among the %d lowest orbitals of each "
            "spin, so its XAS cannot be calculated. Exclude the atom with \"exclude\" in block "
            "\"xas\". (in %s at line %d, %s)",
            symbols[e].c_str(), number[atoms[e][j]], count, VEXALO_WHERE);
  if (ComputationalResource::GetMPIRank() == ComputationalResource::MasterRank)
    MWFN::Write(ground_file, ground_title, data.wavefunction);
  mprintf("\n");

  scf_args.UseTSO = true;
  scf_guess.GuessType = SCFGuess::MWFN;
  scf_guess.FileName = ground_file;
  const int na = data.wavefunction.NumAlphaElectrons;
  const int nb = data.wavefunction.NumBetaElectrons;
  const int nbf = data.num_basis;
  // Excited state k promotes into orbital nb + k and sets k + 1 alpha orbitals aside: both must
  // stay within the nbf orbitals of each spin.
  const int max_states = nbf - std::max(na, nb);
  if (args.num_states > max_states)
    RunStatus::ErrorTerminate(
        "Invalid argument \"%d\" for \"num_states\" in block \"xas\". The molecule has %d "
        "orbitals per spin and %d electrons of the larger spin, so at most %d core-excited states "
        "can be calculated. (in %s at line %d, %s)",
        args.num_states, nbf, std::max(na, nb), max_states, VEXALO_WHERE);

  std::vector<XASData> results(symbols.size());
  for (size_t e = 0; e < symbols.size(); ++e) {
    XASData& xas = results[e];
    xas.ground_energy = ground_energy;
    for (size_t j = 0; j < atoms[e].size(); ++j) {
      const int c = beta_core[e][j];
      const std::string label = symbols[e] + std::to_string(number[atoms[e][j]]);
      mprintf("Calculate %s, 1s core: beta %d\n", label.c_str(), c + 1);
      mprintf("\n");

      SCFArgs ionized_args = scf_args;
      ionized_args.Charge = scf_args.Charge + 1;
      ionized_args.Spin2p1 = Multiplicity(na, nb - 1);
      scf_guess.OrbitalSpaces = IonizedBlocks(na, nb, nbf, c);
      data.wavefunction.IsSCFResult = false;
      const std::string ionized_file = job + "-" + label + "-ci.mwfn";
      const double ionized_energy = CalcEnergyAndWavefunction(
          ionized_args, scf_guess, data, ionized_file, "XAS " + label + " Ionized State");
      xas.ionized_states.push_back(
          {ionized_energy, 0.0, label, ionized_file, Vec3D(1.0, 0.0, 0.0)});

      SCFArgs excited_args = scf_args;
      excited_args.Spin2p1 = Multiplicity(na, nb);
      for (int k = 0; k < args.num_states; ++k) {
        const int q = nb + k + 1;
        scf_guess.OrbitalSpaces = ExcitedBlocks(na, nb, nbf, c, k);
        data.wavefunction.IsSCFResult = false;
        const std::string file = job + "-" + label + "-ex-" + std::to_string(q) + ".mwfn";
        const double energy = CalcEnergyAndWavefunction(excited_args, scf_guess, data, file,
                                                        "XAS " + label + " Excited State");
        Vec3D dipole;
        const double strength = CalcOscillatorStrength(data, ground_file, file, dipole);
        xas.excited_states.push_back(
            {energy, strength, label + " " + std::to_string(q), file, dipole});
      }
    }
    auto by_energy = [](const XASState& a, const XASState& b) { return a.energy < b.energy; };
    std::stable_sort(xas.ionized_states.begin(), xas.ionized_states.end(), by_energy);
    std::stable_sort(xas.excited_states.begin(), xas.excited_states.end(), by_energy);
  }

  for (size_t e = 0; e < symbols.size(); ++e) {
    PrintXASData(symbols[e], ground_file, results[e]);
    const std::string file = job + "-" + symbols[e] + "-XAS.txt";
    mprintf("The XAS data is output to \"%s\".\n", file.c_str());
    ExportXASToFile(results[e], file);
    // The file of an element whose atoms are all excluded holds its header only.
    if (atoms[e].empty())
      mprintf("Warning: every atom of element \"%s\" is excluded, so \"%s\" holds no states.\n",
              symbols[e].c_str(), file.c_str());
    mprintf("\n");
  }
  mprintf(" ---- X-ray Adsorption Spectroscopy Prediction Done -------\n");
  mprintf("\n");
}

}  // namespace vexalo
