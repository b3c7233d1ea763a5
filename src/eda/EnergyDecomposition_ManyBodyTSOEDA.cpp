// Many-body TSO-EDA: the TSO-EDA of the whole complex, then for every subset of 2 to L fragments
// its supermolecule in its own basis, in the basis of the whole complex (with the counterpoise
// correction) and under the block-localised constraint; the correction is one column of the
// decomposition.
#include <cstdlib>

#include "eda/EnergyDecomposition.h"
#include "eda/EnergyDecomposition_Run.h"
#include "model/ComputationalData.h"
#include "system/Format.h"
#include "system/mprintf.h"

namespace vexalo {

// The whole complex comes first because its run supplies the per-fragment energies that are summed
// again for each subset. The energies of the current system pass through shared members such as
// `super_energy` and `tso_energy`, so a record has to be saved before the next subset is computed.
void EnergyDecomposition::CalcManyBodyTSOEDA(const ComputationalData& complex, const int& level) {
  TSOWholeComplex(complex);
  // The complex already has the full basis, so its energy in that basis is the same energy. This
  // makes the supermolecule part of the correction zero and must precede the save below.
  bsse_super_energy = super_energy;
  std::vector<int> all(num_fragments);
  for (int i = 0; i < num_fragments; ++i) all[i] = i;
  SaveTSOEDAResults(mb_tso_total, all);
  mb_tso_results.clear();
  GenerateSubsets(level);
  for (const auto& order : mb_subsets)
    for (const std::vector<int>& subset : order) {
      AnnounceSubset(subset);
      NBodyEnergy(complex, subset);
      if (bsse) NBodyEnergyBSSE(complex, subset);
      NBodyTSOEnergy(complex, subset);
      // Filled from the members just set by the runs above; moving the save ahead of
      // `NBodyTSOEnergy` would combine this subset with the constrained energy of the previous
      // system.
      TSOEDAResults record{};
      SaveTSOEDAResults(record, subset);
      mb_tso_results[SubsetKey(subset)] = record;
    }
  PrintManyBodyTSOEDAResults();
}

void EnergyDecomposition::NBodyTSOEnergy(const ComputationalData& complex,
                                         const std::vector<int>& subset) {
  EDAStageClock clock;
  tso_energy = 0.0;
  int q = 0, s = 1;
  bool exchange_spins = false;
  SubsetState(subset, q, s, exchange_spins);
  mprintf("@EDA: Target state optimized wavefunction: Charge = %d, 2S+1 = %d\n", q, s);
  const auto& symbols = molecule.GetSymbols();
  const auto& coords = molecule.GetCRTcoordsAngstrom();
  std::vector<std::string> mol;
  std::vector<std::string> guess_lines = {"type fragden\n"};
  for (int i : subset) {
    // Index of the fragment's first atom in the whole molecule, which relies on atoms being stored
    // fragment after fragment. With 3, 2 and 4 atoms, fragment 2 begins at atom 5.
    int first = 0;
    for (int j = 0; j < i; ++j) first += fragment_num_atoms[j];
    // Atoms are renumbered from 1 within the subset's own geometry. For subset {0,2} of the 3, 2
    // and 4 atom fragments, fragment 2 gets the range 4-7; a single atom is written as one number.
    const int start = static_cast<int>(mol.size()) + 1;
    for (int a = first; a < first + fragment_num_atoms[i]; ++a)
      mol.push_back(Format("%3s %10.8f %10.8f %10.8f\n", symbols[a].c_str(), coords[a].x,
                           coords[a].y, coords[a].z));
    const int end = static_cast<int>(mol.size());
    const std::string range =
        start == end ? std::to_string(start) : std::to_string(start) + "-" + std::to_string(end);
    // A subset computed with its spins exchanged puts every fragment's unpaired electrons in
    // the other spin.
    const int spin = exchange_spins ? -std::get<1>(fragments[i]) : std::get<1>(fragments[i]);
    guess_lines.push_back(
        Format("frag %4d %4d %s\n", std::get<0>(fragments[i]), spin, range.c_str()));
  }
  EDARun run(*this, complex, q, s);
  // The geometry must be replaced before `BlockLocalizedSCF`, which builds the model from this
  // input.
  run.input.SetOption("mol", mol);
  tso_energy = run.BlockLocalizedSCF(guess_lines);
}

// The terms telescope: the frozen and constrained energies cancel, so the six columns before `tot`
// add up to it. The fragment vectors are indexed by fragment number, and only members of `subset`
// enter the sums.
void EnergyDecomposition::SaveTSOEDAResults(TSOEDAResults& out,
                                            const std::vector<int>& subset) const {
  auto sum = [&](const Eigen::VectorXd& v) {
    double t = 0.0;
    for (int i : subset) t += v[i];
    return t;
  };
  const double k = HartreeToKcal;
  // Kept in hartree because the exchange term subtracts it before its own conversion.
  const double el = (comb_hf_energy - comb_hf_exchange) - (sum(frag_hf_energy) - sum(frag_hf_exchange));
  out.el = el * k;
  out.ex = ((frozen_energy - (sum(frag_energy) - sum(frag_disp_energy))) - el) * k;
  out.pl = (tso_energy - frozen_energy) * k;
  out.ct = (super_energy - super_disp_energy - tso_energy) * k;
  // Change of the supermolecule energy in the full basis less that of the fragments. If the former
  // goes from -10.0 to -10.1 and the latter from -9.0 to -9.3, the result is -0.1 + 0.3 = 0.2
  // hartree before conversion.
  out.bsse = bsse ? ((bsse_super_energy - super_energy) + (sum(frag_energy) - sum(frag_bsse_energy))) * k
                  : 0.0;
  out.disp = (super_disp_energy - sum(frag_disp_energy)) * k;
  out.tot = (super_energy - sum(frag_energy)) * k + out.bsse;
}

}  // namespace vexalo
