// Occupation test of a converged fragment SCF, and the copy of an SCF solution that lets the
// driver compare two SCF states of the same fragment.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "xpol/XPolDensity.h"
#include "xpol/XPolFock.h"
#include "xpol/XPolFrag.h"

namespace {

// Energy lowerings below this (eV) are rounding of degenerate orbitals, not another state.
constexpr double kLeastGain = 1e-6;

}  // namespace

XPolFrag::OccupationSwap XPolFrag::FindLowerOccupation() {
  OccupationSwap best;
  const int n = num_orbs, nt = num_tri;
  const size_t nn = static_cast<size_t>(n) * n;
  const double e0 = ElecEnergyOf(density, density_alpha, density_beta, fock_alpha, fock_beta);
  // A closed shell has equal spins: moving a beta electron gives the same energy.
  const bool closed = num_alpha == num_beta &&
                      std::equal(density_alpha, density_alpha + nt, density_beta);
  std::vector<double> coef(nn), work(nn), p(nt), pa(nt), pb(nt), fa(nt), fb(nt);
  for (int spin = 0; spin < (closed ? 1 : 2); ++spin) {
    const bool alpha = spin == 0;
    const int occ = alpha ? num_alpha : num_beta;
    if (occ < 1 || occ >= n) continue;
    const double* c = alpha ? coef_alpha : coef_beta;
    const double* eps = alpha ? orb_energy_alpha : orb_energy_beta;
    // Columns are orbitals: the highest occupied one (occ - 1) and the lowest empty one (occ)
    // change places, so the density takes the empty orbital instead.
    std::copy(c, c + nn, coef.begin());
    std::swap_ranges(coef.begin() + static_cast<std::ptrdiff_t>(occ - 1) * n,
                     coef.begin() + static_cast<std::ptrdiff_t>(occ) * n,
                     coef.begin() + static_cast<std::ptrdiff_t>(occ) * n);
    XPolCreateDensityUHF(p.data(), pa.data(), pb.data(), alpha ? coef.data() : coef_alpha,
                         alpha ? coef_beta : coef.data(), n, num_beta, num_alpha, work.data());
    XPolCreateFockUHF(atoms, num_atoms, n, atom_orbs, atom_first_orb, fa.data(), fb.data(), hcore,
                      p.data(), pa.data(), pb.data(), two_elec);
    const double gain = e0 - ElecEnergyOf(p.data(), pa.data(), pb.data(), fa.data(), fb.data());
    if (gain > kLeastGain && gain > best.gain) {
      best.lowers = true;
      best.alpha = alpha;
      best.from = occ - 1;
      best.to = occ;
      best.from_energy = eps[occ - 1];
      best.to_energy = eps[occ];
      best.gain = gain;
    }
  }
  return best;
}

namespace {

// The arrays of an SCF solution with their lengths, in one fixed order.
std::vector<std::pair<double*, size_t>> SolutionArrays(const XPolFrag& f) {
  const size_t n = static_cast<size_t>(f.num_orbs), nt = static_cast<size_t>(f.num_tri);
  return {{f.density, nt},          {f.density_alpha, nt},    {f.density_beta, nt},
          {f.fock_alpha, nt},       {f.fock_beta, nt},        {f.coef_alpha, n * n},
          {f.coef_beta, n * n},     {f.orb_energy_alpha, n},  {f.orb_energy_beta, n}};
}

}  // namespace

XPolFrag::SCFState XPolFrag::SaveSCFState() const {
  SCFState state;
  for (const auto& [data, size] : SolutionArrays(*this)) state.arrays.emplace_back(data, data + size);
  state.density_change = density_change;
  return state;
}

void XPolFrag::RestoreSCFState(const SCFState& state) {
  const auto arrays = SolutionArrays(*this);
  for (size_t k = 0; k < arrays.size(); ++k)
    std::copy(state.arrays[k].begin(), state.arrays[k].end(), arrays[k].first);
  density_change = state.density_change;
}
