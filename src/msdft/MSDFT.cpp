// The msdft task's entry: checks the options and hands the work to the driver the block asks for.
#include <algorithm>

#include "model/ComputationalData.h"
#include "msdft/MSDFT.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

// Both bounds are inclusive and 0-based, like the lists; the message adds 1 to give the input's
// numbering. An empty list passes. When low exceeds high, as for the virtual range of a system
// with nAlpha equal to nOrb, no entry can pass.
void MSDFT::CheckOrbitalRange(const std::vector<int>& list, const char* key, int low, int high,
                              const char* what) {
  for (int i : list)
    if (i < low || i > high)
      RunStatus::ErrorTerminate(
          "Invalid orbital %d for \"%s\" in block \"msdft\". It should be %s, in [%d, %d]. (in %s "
          "at line %d, %s)",
          i + 1, key, what, low + 1, high + 1, VEXALO_WHERE);
}

// A single excitation is judged by the alpha occupation alone. A double excitation moves a pair,
// so it uses the smaller and the larger electron count: with nAlpha = 6 and nBeta = 4 it may leave
// orbitals 0 to 3 and enter orbitals from 6 up, and the singly occupied 4 and 5 are refused on
// both sides.
void MSDFT::CheckExcitations(const MSDFTArgs& args, int nAlpha, int nBeta, int nOrb) const {
  CheckOrbitalRange(args.single_ex_from, "single_ex", 0, nAlpha - 1,
                    "an occupied alpha orbital of the ground state");
  CheckOrbitalRange(args.single_ex_to, "single_ex", nAlpha, nOrb - 1,
                    "a virtual alpha orbital of the ground state");
  CheckOrbitalRange(args.double_ex_from, "double_ex", 0, std::min(nAlpha, nBeta) - 1,
                    "an orbital occupied in both spins of the ground state");
  CheckOrbitalRange(args.double_ex_to, "double_ex", std::max(nAlpha, nBeta), nOrb - 1,
                    "an orbital empty in both spins of the ground state");
}

void MSDFT::DO_MSDFT(const MSDFTArgs& args, ComputationalData& data) const {
  if (args.scf_args.SCFType != 1)
    RunStatus::ErrorTerminate(
        "Only Unrestricted type is supported in MSDFT caluclations \n (in %s at line %d, %s)",
        VEXALO_WHERE);
  const int nOrb = data.num_basis;
  // Testing the alpha length is enough here, because the block's parser has already refused lists
  // of unequal length; the loop below indexes both up to nOrb.
  if (!args.mo_reorder_alpha.empty()) {
    if (static_cast<int>(args.mo_reorder_alpha.size()) != nOrb)
      RunStatus::ErrorTerminate(
          "If you want to reorder MO, the orbitals number should be equal to basis functions "
          "number (%d orbitals are given, the basis set has %d functions). (in %s at line %d, %s)",
          static_cast<int>(args.mo_reorder_alpha.size()), nOrb, VEXALO_WHERE);
    // Each list is a permutation: a repeated entry would leave an orbital out.
    for (const std::vector<int>* order : {&args.mo_reorder_alpha, &args.mo_reorder_beta}) {
      // The sort works on a copy, since the position of an entry in the list is what says which
      // orbital moves where.
      std::vector<int> sorted = *order;
      std::sort(sorted.begin(), sorted.end());
      // A sorted permutation reads 0, 1, 2 and so on. With {0, 2, 2} the entry at index 1 is 2, so
      // the run stops there.
      for (int i = 0; i < nOrb; ++i)
        if (sorted[i] != i)
          RunStatus::ErrorTerminate(
              "Invalid argument for \"mo_reorder\" in block \"msdft\": orbital %d is not given "
              "a new position. Each side of the colon should name every orbital 1 to %d exactly "
              "once. (in %s at line %d, %s)",
              i + 1, nOrb, VEXALO_WHERE);
    }
  }
  // The electron counts are not known yet, so this is a coarse test against the number of
  // orbitals; CheckExcitations narrows it to occupied and virtual ones. The fragment lists are
  // left to RunMSEDA, which reads the fragments' sizes from their files.
  CheckOrbitalRange(args.single_ex_from, "single_ex", 0, nOrb - 1, "an orbital of the molecule");
  CheckOrbitalRange(args.single_ex_to, "single_ex", 0, nOrb - 1, "an orbital of the molecule");
  CheckOrbitalRange(args.double_ex_from, "double_ex", 0, nOrb - 1, "an orbital of the molecule");
  CheckOrbitalRange(args.double_ex_to, "double_ex", 0, nOrb - 1, "an orbital of the molecule");
  for (const auto* sets : {&args.neno_core, &args.neno_active})
    for (const std::vector<int>& l : *sets)
      CheckOrbitalRange(l, "neno", 0, nOrb - 1, "an orbital of the molecule");
  const bool single = !args.single_ex_from.empty();
  // Single excitations take precedence over active spaces, and the fragment lists are looked at
  // when neither is given.
  const bool neno = !single && !args.neno_active.empty();
  mprintf(" ---- Multi-state Density Functional Theory Begun ------\n");
  mprintf(" =======================================================\n");
  mprintf("\n");
  if (single) {
    if (args.optimization == 0)
      Run(args, data);
    else
      RunUnoptimized(args, data);
  } else if (neno) {
    if (args.optimization == 0)
      RunNeNo(args, data);
    else
      RunNeNo0(args, data);
  } else if (!args.a_single_ex_from.empty() || !args.b_single_ex_from.empty() ||
             !args.atob_from.empty() || !args.btoa_from.empty()) {
    RunMSEDA(args, data);
  }
  mprintf(" ---- Multi-state Density Functional Theory Done ------\n");
  mprintf("\n");
}

}  // namespace vexalo
