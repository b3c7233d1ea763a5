// Which atoms get core holes and which orbitals are their 1s orbitals: the selected elements'
// atoms, and for each the localised orbital among the lowest ones that lies mostly on it.
#include <algorithm>
#include <cmath>

#include "model/ComputationalData.h"
#include "system/RunStatus.h"
#include "wfn/OrbitalAnalysis.h"
#include "xas/XASPredictor.h"

namespace vexalo {

// Turns element symbols into atom lists, and those lists into orbital indices for each spin.
// ExtractElements keeps `symbols` and `atoms` parallel, and its return value is the kind of number
// IdentifyCoreOrbitals takes as `count`. The second method answers in the same shape: alpha[e][j]
// and beta[e][j] belong to atom atoms[e][j].
int XASPredictor::ExtractElements(const ComputationalData& data,
                                  const std::vector<std::string>& elements,
                                  std::vector<std::string>& symbols,
                                  std::vector<std::vector<int>>& atoms) const {
  const Molecule& mol = data.mol_qm;
  const std::vector<std::string>& atom_symbols = mol.GetSymbols();
  const int n = mol.GetNumAtoms();
  std::vector<bool> pseudopotential(n, false);
  for (const PseudoPotential& pp : data.ecp_data.GetPseudoPotentials())
    pseudopotential[pp.GetCenterIdx()] = true;
  // A ghost atom (no nuclear charge) carries basis functions but no electrons: it has no core.
  auto ghost = [&](int i) { return std::get<0>(data.nuclear_charges[i]) == 0.0; };
  auto light = [](const std::string& s) { return s == "H" || s == "He"; };
  symbols.clear();
  atoms.clear();
  for (const std::string& element : elements) {
    if (light(element)) continue;
    std::vector<int> list;
    for (int i = 0; i < n; ++i)
      if (atom_symbols[i] == element && !ghost(i)) list.push_back(i);
    if (list.empty()) continue;
    symbols.push_back(element);
    atoms.push_back(list);
  }
  // Counts the 1s cores of the whole molecule, not just of the selected elements: CO gives 2 even
  // when only O is selected, because both cores are among the lowest orbitals.
  int count = 0;
  for (int i = 0; i < n; ++i)
    if (!light(atom_symbols[i]) && !ghost(i) && !pseudopotential[i]) ++count;
  // A pseudopotential on an element that is not selected is no error; it only lowers the count.
  for (const PseudoPotential& pp : data.ecp_data.GetPseudoPotentials()) {
    const std::string& s = atom_symbols[pp.GetCenterIdx()];
    if (std::find(symbols.begin(), symbols.end(), s) != symbols.end())
      RunStatus::ErrorTerminate(
          "Element \"%s\" is described with pseudopotential, so its XAS cannot be calculated. (in "
          "%s at line %d, %s)",
          s.c_str(), VEXALO_WHERE);
  }
  return count;
}

void XASPredictor::IdentifyCoreOrbitals(int count, const std::vector<std::vector<int>>& atoms,
                                        const std::vector<Eigen::MatrixXd>& multipoles,
                                        Wavefunction& wfn, std::vector<std::vector<int>>& alpha,
                                        std::vector<std::vector<int>>& beta) const {
  Wavefunction w = wfn;
  // Each spin is localised on its own, since the two coefficient sets of an unrestricted state
  // differ.
  for (Eigen::MatrixXd* c : {&w.AlphaCoefficients, &w.BetaCoefficients}) {
    const int k = std::min<int>(count, static_cast<int>(c->cols()));
    if (k <= 0) continue;
    Eigen::MatrixXd localized;
    OrbitalAnalysis::LocalizeWithBoys(false, 100, 1e-6, multipoles, c->leftCols(k), localized);
    c->leftCols(k) = localized;
  }
  OrbitalAnalysis::ContributionTable table[2];
  OrbitalAnalysis::CalcAtomicContribution(w, table[0], table[1]);
  std::vector<std::vector<int>>* out[2] = {&alpha, &beta};
  for (int s = 0; s < 2; ++s) {
    std::vector<std::vector<int>>& assigned = *out[s];
    assigned.clear();
    // The outer list gets one entry per element, the inner one -1 per atom, which stays where no
    // orbital is matched.
    for (const std::vector<int>& list : atoms) assigned.emplace_back(list.size(), -1);
    const int k = std::min<int>(count, static_cast<int>(table[s].size()));
    for (int i = 0; i < k; ++i) {
      int best = -1;
      // Weights 0.6 + 0.3 on one atom beat 0.05 + 0.05 on another. Ties go to the lower atom
      // index.
      double best_weight = -1.0;
      for (size_t a = 0; a < table[s][i].size(); ++a) {
        double weight = 0.0;
        for (double v : table[s][i][a]) weight += v;
        if (weight > best_weight) {
          best_weight = weight;
          best = static_cast<int>(a);
        }
      }
      // An orbital centred on an unlisted atom is passed over.
      for (size_t e = 0; e < atoms.size(); ++e)
        for (size_t j = 0; j < atoms[e].size(); ++j)
          if (atoms[e][j] == best) assigned[e][j] = i;
    }
  }
  // The returned indices count columns of these localised coefficients, so they must not be used
  // with the orbitals `wfn` held before.
  wfn = w;
}

}  // namespace vexalo
