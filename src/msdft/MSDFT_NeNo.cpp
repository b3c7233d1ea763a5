// The NeNo runs: per "neno" line a set of doubly occupied core orbitals and an active space of m
// orbitals whose spin configurations are single determinants, coupled with the ground state.
// With one active electron per active orbital (t = m) the set gives its high-spin configuration
// (every active orbital alpha) and the m configurations with one of them beta; with t = m + 1
// (every active orbital alpha, one also beta) or t = m - 1 (all active orbitals but one alpha)
// it gives up to m configurations without a spin group. Each configuration has the electron
// counts its occupied orbitals give; the state interaction couples determinants of the ground
// state's counts only, so a line whose configurations have others is refused.
#include <algorithm>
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

// One configuration of a set: its file, its electron counts, its guess blocks, and its role.
struct NeNoConfiguration {
  std::string file;
  int num_alpha = 0, num_beta = 0;
  std::vector<int> alpha1, alpha2, beta1, beta2;
  bool group_head = false;  // the high-spin configuration that opens the set's group
  bool in_group = false;    // a member of the set's group
  // Whether the blocks keep any orbital empty. Without, the determinant is the lowest of its
  // electron counts over the reference orbitals: an unconstrained state, not a configuration.
  bool Constrained() const { return !alpha2.empty() || !beta2.empty(); }
};

// Every position 0 .. m-1 but p (all of them for p < 0).
std::vector<int> AllBut(int m, int p) {
  std::vector<int> l;
  for (int i = 0; i < m; ++i)
    if (i != p) l.push_back(i);
  return l;
}

// "5 6 7": the 1-based orbital numbers of a list.
std::string Numbers(const std::vector<int>& l) {
  std::string s;
  for (int i : l) s += (s.empty() ? "" : " ") + std::to_string(i + 1);
  return s;
}

// The configurations of every "neno" line, in order, over a ground state of na alpha and nb
// beta electrons and nOrb orbitals. Configurations that constrain nothing are left out (both
// runs make the same list); a line that cannot give a configuration to couple with the ground
// state stops the run.
std::vector<std::vector<NeNoConfiguration>> NeNoSets(const MSDFT& msdft,
                                                     const MSDFT::MSDFTArgs& args, int na, int nb,
                                                     int nOrb) {
  std::vector<std::vector<NeNoConfiguration>> sets;
  const std::string job = RunStatus::GetJobName();
  const int ne = na + nb;
  for (size_t s = 0; s < args.neno_active.size(); ++s) {
    const std::vector<int>& core = args.neno_core[s];
    const std::vector<int>& active = args.neno_active[s];
    const int line = static_cast<int>(s) + 1;
    const std::string orbitals = Numbers(active);
    const int m = static_cast<int>(active.size());
    const int c = static_cast<int>(core.size());
    const int t = ne - 2 * c;
    if (t != m && t != m + 1 && t != m - 1)
      RunStatus::ErrorTerminate(
          "The \"neno\" line %d (active orbitals %s) leaves %d electrons for its %d active "
          "orbitals: there should be as many active electrons as active orbitals, one more or one "
          "less. (in %s at line %d, %s)",
          line, orbitals.c_str(), t, m, VEXALO_WHERE);
    std::string base = job;
    for (int i : active) base += "_" + std::to_string(i + 1);
    std::vector<NeNoConfiguration> set;
    auto add = [&](NeNoConfiguration conf, const std::vector<int>& aocc,
                   const std::vector<int>& bocc, const std::vector<int>& aempty,
                   const std::vector<int>& bempty) {
      conf.num_alpha = c + static_cast<int>(aocc.size());
      conf.num_beta = c + static_cast<int>(bocc.size());
      msdft.NeNoExcitationIndices(nOrb, conf.alpha1, conf.alpha2, conf.beta1, conf.beta2, core,
                                  active, aocc, bocc, aempty, bempty);
      if (conf.alpha2.size() != conf.beta2.size())
        RunStatus::ErrorTerminate(
            "The \"neno\" line %d (active orbitals %s) cannot be constrained: there are too few "
            "orbitals for equal empty blocks of both spins. (in %s at line %d, %s)",
            line, orbitals.c_str(), VEXALO_WHERE);
      if (!conf.group_head && conf.num_alpha - conf.num_beta != na - nb) {
        // The counts of the set's configurations follow from m and t: the ground state must
        // have as many unpaired electrons.
        const int needed = conf.num_alpha - conf.num_beta + 1;
        std::string advice;
        if (needed >= 1)
          advice = " The ground state of this line should have 2S+1 = " + std::to_string(needed) +
                   " (\"spin2p1\" in block \"scf\").";
        RunStatus::ErrorTerminate(
            "The configurations of the \"neno\" line %d (active orbitals %s) hold %d alpha and "
            "%d beta electrons, the ground state %d and %d: the state interaction couples "
            "determinants of equal electron counts only.%s (in %s at line %d, %s)",
            line, orbitals.c_str(), conf.num_alpha, conf.num_beta, na, nb, advice.c_str(),
            VEXALO_WHERE);
      }
      if (conf.group_head || conf.Constrained()) set.push_back(conf);
    };
    if (t == m) {
      NeNoConfiguration head;
      head.file = base + "_0.mwfn";
      head.group_head = true;
      add(head, AllBut(m, -1), {}, {}, {});
      for (int p = 0; p < m; ++p) {
        NeNoConfiguration conf;
        conf.file = base + "-" + std::to_string(p + 1) + ".mwfn";
        conf.in_group = true;
        add(conf, AllBut(m, p), {p}, {p}, AllBut(m, p));
      }
    } else {
      for (int p = 0; p < m; ++p) {
        NeNoConfiguration conf;
        conf.file = base + "-" + std::to_string(p + 1) + ".mwfn";
        if (t == m + 1)
          add(conf, AllBut(m, -1), {p}, {}, {});
        else
          add(conf, AllBut(m, p), {}, {}, {});
      }
    }
    const bool any = std::any_of(set.begin(), set.end(),
                                 [](const NeNoConfiguration& x) { return !x.group_head; });
    if (!any)
      RunStatus::ErrorTerminate(
          "The \"neno\" line %d (active orbitals %s) gives no configuration: each of its "
          "determinants is the lowest one of its electron counts, with no orbital to keep "
          "empty. (in %s at line %d, %s)",
          line, orbitals.c_str(), VEXALO_WHERE);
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
  for (std::vector<NeNoConfiguration>& set : NeNoSets(*this, args, na, nb, data.num_basis)) {
    std::vector<std::string> group;
    for (NeNoConfiguration& c : set) {
      options.Spin2p1 = c.num_alpha - c.num_beta + 1;
      if (c.group_head && !c.Constrained()) {
        // The blocks leave nothing to constrain: the configuration is the high-spin state.
        group.push_back(high_spin_file);
        continue;
      }
      if (!c.in_group && !c.group_head)
        mprintf("num\n%d\n%d\n%d\n%d\n", static_cast<int>(c.alpha1.size()),
                static_cast<int>(c.alpha2.size()), static_cast<int>(c.beta1.size()),
                static_cast<int>(c.beta2.size()));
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
  for (std::vector<NeNoConfiguration>& set : NeNoSets(*this, args, na, nb, data.num_basis)) {
    std::vector<std::string> group;
    for (NeNoConfiguration& c : set) {
      // The determinant a constrained SCF would start from: the first electrons of each spin's
      // block 1 in list order, over the ground-state orbitals, with the configuration's own
      // electron counts.
      Wavefunction own = w;
      own.NumAlphaElectrons = c.num_alpha;
      own.NumBetaElectrons = c.num_beta;
      Eigen::VectorXd a = Eigen::VectorXd::Zero(w.AlphaOccupations.size());
      Eigen::VectorXd b = Eigen::VectorXd::Zero(w.BetaOccupations.size());
      for (int k = 0; k < c.num_alpha; ++k) a[c.alpha1[k]] = 1.0;
      for (int k = 0; k < c.num_beta; ++k) b[c.beta1[k]] = 1.0;
      const double e = WriteUnoptimized(c.file, c.file, own, a, b, args, data);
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
