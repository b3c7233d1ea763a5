// The optimised run: ground state, high-spin state, and per requested excitation a mixed-spin
// determinant with its triplet partner (single excitations) or a doubly excited determinant,
// each by its own SCF (the excited ones within orbital blocks of the reference orbitals), then
// their coupling.
#include <string>
#include <utility>
#include <vector>

#include "model/ComputationalData.h"
#include "msdft/MSDFT.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"
#include "wfn/MWFN.h"

namespace vexalo {

// Runs the two unconstrained SCFs in a fixed order, because the high-spin multiplicity comes from
// the electron counts of the finished ground state. Besides the returned name of the reference
// orbitals, the caller gets nAlpha and nBeta, and its options are left holding the high-spin
// multiplicity, so Spin2p1 must be set again before any later SCF.
std::string MSDFT::GroundAndHighSpinStates(const MSDFTArgs& args, ComputationalData& data,
                                           SCFArgs& options, SCFGuess& guess,
                                           const std::string& highSpinFile, int& nAlpha,
                                           int& nBeta) const {
  const std::string ground_file = RunStatus::GetJobName() + "-gs.mwfn";
  CalcGroundState(options, guess, data, ground_file);
  Wavefunction ground;
  MWFN::Read(ground_file, ground, data.angular_type);
  nAlpha = ground.NumAlphaElectrons;
  nBeta = ground.NumBetaElectrons;
  // The ground state has 2S+1 = nAlpha - nBeta + 1; turning one beta electron into alpha raises
  // the difference by two. With 5 alpha and 5 beta electrons this gives 3, a triplet of 6 and 4.
  options.Spin2p1 = nAlpha - nBeta + 3;
  CalcHighSpinState(options, guess, data, highSpinFile);
  // The permuted reference orbitals go to a file of their own: the ground and high-spin files
  // keep the orbitals and energies of their SCF.
  const std::string file = args.reference == 0 ? ground_file : highSpinFile;
  // The 5 characters cut off are the ".mwfn" ending, so "job-gs.mwfn" becomes
  // "job-gs-reordered.mwfn".
  return ReorderMO(file, file.substr(0, file.size() - 5) + "-reordered.mwfn",
                   args.mo_reorder_alpha, args.mo_reorder_beta, data.angular_type);
}

void MSDFT::Run(const MSDFTArgs& args, ComputationalData& data) const {
  // Working copies: args is const, while the multiplicity, the guess and its orbital spaces change
  // from one SCF to the next.
  SCFArgs options = args.scf_args;
  SCFGuess guess = args.scf_guess;
  const std::vector<int> single_from = args.single_ex_from, single_to = args.single_ex_to;
  const std::vector<int> double_from = args.double_ex_from, double_to = args.double_ex_to;
  const std::string job = RunStatus::GetJobName();
  const std::string ground_file = job + "-gs.mwfn";
  const std::string high_spin_file = job + "-ts.mwfn";
  int nAlpha = 0, nBeta = 0;
  const std::string reference =
      GroundAndHighSpinStates(args, data, options, guess, high_spin_file, nAlpha, nBeta);
  const int nOrb = data.num_basis;
  // The check needs the electron counts, so it can only come after the first two SCFs; it has to
  // precede the loops, which build orbital blocks from the requested lists.
  CheckExcitations(args, nAlpha, nBeta, nOrb);

  // Each pair holds a determinant's file and that of its high-spin partner. A determinant without
  // a partner, such as the ground state, is paired with itself.
  std::vector<std::pair<std::string, std::string>> coupling;
  coupling.emplace_back(ground_file, ground_file);

  // Set only now, so that the ground and high-spin SCFs above run with the caller's own settings.
  options.UseTSO = true;
  guess.GuessType = SCFGuess::MWFN;
  // One configuration: its 2S+1 (for the SCF and its electron block), its blocks over the
  // orbitals of `guess_file`.
  auto configure = [&](int spin2p1, const std::vector<int>& alpha1, const std::vector<int>& beta1,
                       const std::vector<int>& alpha2, const std::vector<int>& beta2,
                       const std::string& guess_file) {
    options.Spin2p1 = spin2p1;
    guess.OrbitalSpaces.clear();
    // The first space holds all the electrons at the requested multiplicity. The second has 0
    // electrons and multiplicity 1, which keeps its orbitals empty and so holds the excitation in
    // place.
    guess.OrbitalSpaces.emplace_back(nAlpha + nBeta, spin2p1, alpha1, beta1);
    guess.OrbitalSpaces.emplace_back(0, 1, alpha2, beta2);
    guess.FileName = guess_file;
    data.wavefunction.IsSCFResult = false;
  };
  mprintf("Do single excitation calculation.\n");
  mprintf("\n");
  // The m lists are the blocks of the mixed-spin determinant and the t lists those of its triplet;
  // a and b give the spin, 1 the occupied space and 2 the empty one.
  std::vector<int> ma1, ma2, ta1, ta2, mb1, mb2, tb1, tb2;
  // Every source orbital is combined with every target: 2 sources and 3 targets give 6
  // excitations. An empty list on either side skips the section.
  for (size_t i = 0; i < single_from.size(); ++i) {
    for (size_t j = 0; j < single_to.size(); ++j) {
      // The lists count orbitals from 0, file names and messages from 1: index 4 appears as "5".
      const std::string f = std::to_string(single_from[i] + 1);
      const std::string t = std::to_string(single_to[j] + 1);
      mprintf("Single excitation from alpha orbital %s to %s calculating ...\n", f.c_str(),
              t.c_str());
      // i and j are positions in the two lists, not orbital numbers, which is why the lists are
      // passed along.
      SingleExcitationIndices(nAlpha, nOrb, static_cast<int>(i), static_cast<int>(j), ma1, ma2,
                              ta1, ta2, mb1, mb2, tb1, tb2, single_from, single_to);
      // The mixed-spin determinant keeps the ground state's electron counts, hence its
      // multiplicity.
      configure(nAlpha - nBeta + 1, ma1, mb1, ma2, mb2, reference);
      const std::string se_file = job + "-" + f + "-to-" + t + "-se.mwfn";
      const std::string se_title = f + "-to-" + t + "single excitation";
      double energy = CalcEnergyAndWavefunction(options, guess, data, se_file, se_title);
      mprintf("Write wave function information to %s.\n", se_file.c_str());
      mprintf("The configuration energy for %s is: %15.8f Hartree\n", se_title.c_str(), energy);
      mprintf("Single excitation from alpha orbital %s to %s calculation done.\n", f.c_str(),
              t.c_str());
      mprintf("\n");
      // With no alpha orbital to keep empty, the triplet is the high-spin state already computed,
      // so its file serves as the partner and a second SCF is saved.
      if (ta2.empty()) {
        mprintf("For this single excitation, the corresponding triplet excited states is T1.\n");
        coupling.emplace_back(se_file, high_spin_file);
        continue;
      }
      mprintf(
          "For this single excitation, the corresponding triplet excited states need to be "
          "calculated.\n");
      configure(nAlpha - nBeta + 3, ta1, tb1, ta2, tb2, high_spin_file);
      const std::string t_file = job + "-" + f + "-to-" + t + "-t.mwfn";
      const std::string t_title = "the corresponding triplet excited states of " + se_title;
      energy = CalcEnergyAndWavefunction(options, guess, data, t_file, t_title);
      mprintf("Write wave function information to %s.\n", t_file.c_str());
      mprintf("The configuration energy for %s is: %15.8f Hartree\n", t_title.c_str(), energy);
      coupling.emplace_back(se_file, t_file);
      mprintf("The corresponding triplet excited states calculation done.\n");
      mprintf("\n");
    }
  }

  mprintf("Do double excitation calculation.\n");
  mprintf("\n");
  std::vector<int> a1, a2, b1, b2;
  for (size_t i = 0; i < double_from.size(); ++i) {
    for (size_t j = 0; j < double_to.size(); ++j) {
      const std::string f = std::to_string(double_from[i] + 1);
      const std::string t = std::to_string(double_to[j] + 1);
      mprintf("Double excitation from orbital %s to %s calculating ...\n", f.c_str(), t.c_str());
      DoubleExcitationIndices(nAlpha, nOrb, static_cast<int>(i), static_cast<int>(j), a1, a2, b1,
                              b2, double_from, double_to);
      // A double excitation leaves the alpha and beta counts unchanged, so the ground state's
      // multiplicity applies and no triplet partner is needed.
      configure(nAlpha - nBeta + 1, a1, b1, a2, b2, reference);
      const std::string de_file = job + "-" + f + "-to-" + t + "-de.mwfn";
      const std::string de_title = f + "-to-" + t + "double excitation";
      const double energy = CalcEnergyAndWavefunction(options, guess, data, de_file, de_title);
      mprintf("Write wave function information to %s.\n", de_file.c_str());
      mprintf("The configuration energy for %s is: %15.8f Hartree\n", de_title.c_str(), energy);
      mprintf("Double excitation from orbital %s to %s calculation done.\n", f.c_str(),
              t.c_str());
      mprintf("\n");
      coupling.emplace_back(de_file, de_file);
    }
  }
  // Must come last, since the coupling works on the files written above. The pairs are in the
  // order ground state, single excitations, double excitations.
  CalcNOSI(coupling, data);
}

}  // namespace vexalo
