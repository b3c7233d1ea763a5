// The operators of the genetic population search: filling a population around one individual,
// breeding children from the fittest survivors, mutating single variables, the sizes of one
// generation and the store of distinct low-energy minima. Matrices hold one individual per row,
// stored column by column with `ld` rows allocated; individuals and variables count from 1 in
// the rules below and from 0 in the arrays.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace rivevu {

// One uniform deviate in [0, 1) from the search's random stream.
using Deviate = std::function<double()>;

// Children bred and mutations made per generation for a population of `pop_size` individuals
// of `nivar` variables.
int32_t genetic_noffspring(int32_t pop_size, double death_rate);
int32_t genetic_nmutations(int32_t pop_size, int32_t nivar, double mutation_rate);

// Row 1 of `pop` becomes `princeps` (which may be row 1 itself, with stride `ld`); every
// further row up to `npop` moves each variable i by a uniform amount in [-radius[i], radius[i]).
void genetic_initialpop(double* pop, int32_t ld, int32_t npop, int32_t nivar,
                        const double* princeps, int32_t princeps_stride, const double* radius,
                        const Deviate& draw);

// Replaces the last `noffspring` rows of the energy-sorted population by children of the
// survivors, chosen by a roulette wheel and made by one-point blend crossover. Returns true,
// drawing nothing and changing nothing, when the energies are too uniform to breed from.
bool genetic_breed(double* pop, int32_t pop_size, int32_t nivar, const double* energies,
                   int32_t noffspring, const Deviate& draw);

// Adds `nmutations` random changes of at most the variable's radius to single entries of rows
// 2 to `pop_size`.
void genetic_mutate(double* pop, int32_t pop_size, int32_t nivar, const double* radius,
                    int32_t nmutations, const Deviate& draw);

// The store of the lowest distinct minima, ascending in energy; a free slot has the largest
// finite double as energy and count 0.
struct MinimaStore {
  int32_t nvar = 0;
  std::vector<double> energies;  // slot
  std::vector<double> coords;    // slot fastest, then the Cartesian component
  std::vector<int32_t> nevals;   // slot
  MinimaStore(int32_t nsave, int32_t nvar);
  int32_t size() const { return static_cast<int32_t>(energies.size()); }
  // Offers a minimum; false when it is not kept (store full of lower ones, or already held
  // within a relative 1e-12 in energy).
  bool offer(double energy, const double* xcoords, int32_t nevals_now);
};

}  // namespace rivevu
