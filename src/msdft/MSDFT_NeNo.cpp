// The NeNo runs: per "neno" line a set of doubly occupied core orbitals and an active space of m
// orbitals whose spin configurations are single determinants, coupled with the ground state.
// With one active electron per active orbital (t = m) the set gives its high-spin configuration
// and the m configurations with one alpha and one beta hole pair; with t = m + 1 or m - 1 it
// gives m configurations without a spin group.
#include <string>
#include <vector>

#include "model/ComputationalData.h"
#include "msdft/MSDFT.h"
#include "nosi/NOSI.h"
#include "system/ComputationalResource.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"
#include "wfn/MWFN.h"

namespace vexalo {

namespace {

// One configuration of a set: its file, 2S+1 relative to the ground state's (+1 or +3), its
// guess blocks, and its role.
struct NeNoConfiguration {
  std::string file;
  int spin_shift = 1;
  std::vector<int> alpha1, alpha2, beta1, beta2;
  bool group_head = false;    // the high-spin configuration that opens the set's group
  bool in_group = false;      // a member of the set's group
  bool needs_blocks = false;  // t = m +- 1: only made when both blocks 2 are non-empty
};

// Every position 0 .. m-1 but p (all of them for p < 0).
std::vector<int> AllBut(int m, int p) {
  std::vector<int> l;
  for (int i = 0; i < m; ++i)
    if (i != p) l.push_back(i);
  return l;
}

// The configurations of every "neno" line, in order; ne is the ground state's electron count.
std::vector<std::vector<NeNoConfiguration>> NeNoSets(const MSDFT& msdft,
                                                     const MSDFT::MSDFTArgs& args, int ne,
                                                     int nOrb) {
  std::vector<std::vector<NeNoConfiguration>> sets;
  const std::string job = RunStatus::GetJobName();
  for (size_t s = 0; s < args.neno_active.size(); ++s) {
    const std::vector<int>& core = args.neno_core[s];
    const std::vector<int>& active = args.neno_active[s];
    const int m = static_cast<int>(active.size());
    const int t = ne - 2 * static_cast<int>(core.size());
    std::string base = job;
    for (int i : active) base += "_" + std::to_string(i + 1);
    std::vector<NeNoConfiguration> set;
    auto add = [&](NeNoConfiguration c, const std::vector<int>& aocc, const std::vector<int>& bocc,
                   const std::vector<int>& aempty, const std::vector<int>& bempty) {
      msdft.NeNoExcitationIndices(nOrb, c.alpha1, c.alpha2, c.beta1, c.beta2, core, active, aocc,
                                  bocc, aempty, bempty);
      set.push_back(c);
    };
    if (t == m) {
      NeNoConfiguration head;
      head.file = base + "_0.mwfn";
      head.spin_shift = 3;
      head.group_head = true;
      add(head, AllBut(m, -1), {}, {}, {});
      for (int p = 0; p < m; ++p) {
        NeNoConfiguration c;
        c.file = base + "-" + std::to_string(p + 1) + ".mwfn";
        c.in_group = true;
        add(c, AllBut(m, p), {p}, {p}, AllBut(m, p));
      }
    } else if (t == m + 1 || t == m - 1) {
      for (int p = 0; p < m; ++p) {
        NeNoConfiguration c;
        c.file = base + "-" + std::to_string(p + 1) + ".mwfn";
        c.needs_blocks = true;
        if (t == m + 1)
          add(c, AllBut(m, -1), {p}, {}, {});
        else
          add(c, AllBut(m, p), {}, {}, {});
      }
    }
    sets.push_back(set);
  }
  return sets;
}

void PrintFilesAndCouple(const NOSI::NOSIArgs& nosi_args, ComputationalData& data) {
  mprintf("NOSI_args.determinants_files:\n");
  for (const std::string& f : nosi_args.files) mprintf(" %s\n", f.c_str());
  NOSI nosi;
  nosi.DoNOSI(nosi_args, data);
}

}  // namespace

void MSDFT::RunNeNo(const MSDFTArgs& args, ComputationalData& data) const {
  NOSI::NOSIArgs nosi_args;
  nosi_args.dets_type = 0;
  SCFArgs options = args.scf_args;
  SCFGuess guess = args.scf_guess;
  const std::string job = RunStatus::GetJobName();
  const std::string ground_file = job + "-gs.mwfn";
  const std::string high_spin_file = job + "-qs.mwfn";
  int na = 0, nb = 0;
  const std::string reference =
      GroundAndHighSpinStates(args, data, options, guess, high_spin_file, na, nb);
  nosi_args.files.push_back(ground_file);
  options.UseTSO = true;
  guess.GuessType = SCFGuess::MWFN;
  mprintf("Calculate excitation configurations:\n");
  for (std::vector<NeNoConfiguration>& set : NeNoSets(*this, args, na + nb, data.num_basis)) {
    std::vector<std::string> group;
    for (NeNoConfiguration& c : set) {
      options.Spin2p1 = na - nb + c.spin_shift;
      if (c.group_head && (c.alpha2.empty() || c.beta2.empty())) {
        // The blocks leave nothing to constrain: the configuration is the high-spin state.
        group.push_back(high_spin_file);
        continue;
      }
      if (c.needs_blocks) {
        mprintf("num\n%d\n%d\n%d\n%d\n", static_cast<int>(c.alpha1.size()),
                static_cast<int>(c.alpha2.size()), static_cast<int>(c.beta1.size()),
                static_cast<int>(c.beta2.size()));
        if (c.alpha2.empty() || c.beta2.empty()) continue;
      }
      CalcExcitedState(options, guess, data, c.file, reference, na + nb, c.alpha1, c.alpha2,
                       c.beta1, c.beta2);
      if (c.group_head) {
        group.push_back(c.file);
        continue;
      }
      nosi_args.files.push_back(c.file);
      if (c.in_group) group.push_back(c.file);
    }
    if (!group.empty()) nosi_args.spin_groups.push_back(group);
  }
  PrintFilesAndCouple(nosi_args, data);
}

void MSDFT::RunNeNo0(const MSDFTArgs& args, ComputationalData& data) const {
  NOSI::NOSIArgs nosi_args;
  nosi_args.dets_type = 0;
  Wavefunction w;
  const std::string ground = UnoptimizedGroundState(
      args, data, w, "Compare SCF energy: %15.8f Hartree with energy calculated now: %15.8f Hartree\n");
  nosi_args.files.push_back(ground);
  const int na = w.NumAlphaElectrons, nb = w.NumBetaElectrons;
  mprintf("Generate excitation configurations:\n");
  mprintf("Do single excitation calculation.\n");
  mprintf("\n");
  for (std::vector<NeNoConfiguration>& set : NeNoSets(*this, args, na + nb, data.num_basis)) {
    std::vector<std::string> group;
    for (NeNoConfiguration& c : set) {
      // The determinant a constrained SCF would start from: the first electrons of each spin's
      // block 1 in list order, over the ground-state orbitals. The file keeps the ground state's
      // electron counts; the high-spin configuration serves only as its group's reference energy.
      const int alpha = c.spin_shift == 3 ? na + 1 : na, beta = c.spin_shift == 3 ? nb - 1 : nb;
      Eigen::VectorXd a = Eigen::VectorXd::Zero(w.AlphaOccupations.size());
      Eigen::VectorXd b = Eigen::VectorXd::Zero(w.BetaOccupations.size());
      for (int k = 0; k < alpha && k < static_cast<int>(c.alpha1.size()); ++k) a[c.alpha1[k]] = 1.0;
      for (int k = 0; k < beta && k < static_cast<int>(c.beta1.size()); ++k) b[c.beta1[k]] = 1.0;
      const double e = WriteUnoptimized(c.file, c.file, w, a, b, args, data);
      mprintf("Write wave function information to %s.\n", c.file.c_str());
      mprintf("The configuration energy for %s is: %15.8f Hartree\n", c.file.c_str(), e);
      if (!c.group_head) nosi_args.files.push_back(c.file);
      if (c.group_head || c.in_group) group.push_back(c.file);
    }
    if (!group.empty()) nosi_args.spin_groups.push_back(group);
  }
  mprintf("\n");
  PrintFilesAndCouple(nosi_args, data);
}

}  // namespace vexalo
