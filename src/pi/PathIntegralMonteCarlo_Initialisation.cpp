// Set-up of a path-integral Monte Carlo run on one geometry: file names, masses and labels of
// the model, the reference geometry, bead counts, temperature factors and Chin coefficients,
// initial rings, the bead potentials of each model kind, and the per-block report with its
// checkpoint.
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "model/ComputationalData.h"
#include "nddo/NDDO.h"
#include "pi/PathIntegral.h"
#include "pi/PathIntegralAction.h"
#include "pi/PathIntegralEstimator.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SelfConsistentField.h"
#include "system/Constants.h"
#include "system/Format.h"
#include "system/PRNG.h"
#include "system/ReplacementFile.h"
#include "system/RunStatus.h"
#include "system/Utility.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

using PIArgs = PathIntegral::PIArgs;
using PISnapshot = PathIntegral::PISnapshot;
using PIBeads = PathIntegral::PIBeads;

// Boltzmann's constant in Hartree per kelvin and its reciprocal, as the path-integral code uses
// them (not the shared constant pair).
constexpr double kBoltzmannHartree = 3.16681520371153e-06;
// InitializeRing takes kT from the constant above and beta from this one, so the two must change
// together: at 300 K kT is about 0.00095004 Hartree and beta about 1052.58, whose product is 1.
constexpr double kInverseBoltzmannHartree = 315774.6618204917;

// Bead sets a call evaluates: all of them, or (k - 1) mod P for k = first .. last - 1.
int BeadSetOf(int k, int P, bool all) { return all ? k : ((k - 1) % P + P) % P; }

// The shared loop of the bead potentials: `evaluate` fills E (Hartree) and G (Hartree/bohr) for
// the N positions of one bead set (Angstrom) and returns false when the model failed there.
template <class Evaluate>
void EvaluateBeadSets(const PIArgs&, PISnapshot& snap, PIBeads& beads, int first, int last, bool all,
                      Evaluate evaluate) {
  // Assumes success and clears the flag at the first failing bead set. Sets evaluated before the
  // failure have already overwritten their potentials and gradients, so after a failure the arrays
  // mix two configurations and must not be used.
  snap.scf_converged = true;
  const int N = snap.num_atoms, P = snap.num_beads;
  // A full evaluation ignores the range it was given and counts beads from 0, while a partial one
  // uses 1-based numbers.
  if (all) {
    first = 0;
    last = P;
  }
  // Converts the trial coordinates once for the whole ring, before any set is taken out, because
  // the models work in Angstrom while the moves work in bohr.
  PathIntegral::PIModule().Coordinate_Conversion_bohr2A(snap, beads);
  std::vector<Vec3D> positions(N), gradient(N);
  for (int k = first; k < last; ++k) {
    // Partial ranges may run past the end of the ring and wrap: with P = 8, k = 1 and k = 9 both
    // give bead 0, and k = 0 gives bead 7. The second addition of P in BeadSetOf keeps the
    // remainder from being negative.
    const int b = BeadSetOf(k, P, all);
    positions.assign(N, Vec3D());
    PathIntegral::PIModule().ExtractBeadSet(b, snap, beads, positions);
    double E = 0.0;
    // Stops at once, since a trial with one missing bead potential cannot be judged and further
    // model calls would be wasted.
    if (!evaluate(positions, E, gradient)) {
      mprintf("SCF failed to converge for bead set #%d.\n", b);
      snap.scf_converged = false;
      return;
    }
    // Energies are stored relative to min_energy, so readers of bead_pot see differences from that
    // reference and not the model's absolute energy.
    beads.bead_pot[b] = E - snap.min_energy;
    // Gradients lie bead by bead (b * N + i), unlike the coordinates, which lie atom by atom (i *
    // P + k). With N = 3 and P = 8, bead 2 of atom 1 is gradient entry 7 but coordinate entry 10.
    for (int i = 0; i < N; ++i) beads.grads[b * N + i] = gradient[i];
  }
}

// Multiplies in place, so it must be applied to a gradient once only; the callers below use it on
// their own copy and not on the model's stored result.
void Scale(std::vector<Vec3D>& g, double f) {
  for (Vec3D& v : g) v = Vec3D(v.x * f, v.y * f, v.z * f);
}

// Each bead set is a single point of its own: the geometry in the shared model data is replaced,
// then energy and gradient are computed. Afterwards the model holds the last bead evaluated, not
// the input geometry.
void SCFBeadPotential(const PIArgs& args, ComputationalData& data, PISnapshot& snap, PIBeads& beads, int first,
                      int last, bool all) {
  EvaluateBeadSets(args, snap, beads, first, last, all,
                   [&](const std::vector<Vec3D>& x, double& E, std::vector<Vec3D>& G) {
                     data.UpdateMolCoordsAngstrom(x, false);
                     SelfConsistentField scf;
                     scf.CalcEnergy(args.scf_args, args.scf_guess, data);
                     // Leaves before the gradient step, because a gradient of an unconverged
                     // density would not belong to the energy.
                     if (!data.scf_results.converged) return false;
                     data.eri_matrix->Forget();
                     scf.CalcGrad(args.scf_args, data);
                     E = data.scf_results.scf_energy;
                     G = data.scf_results.gradient;
                     return true;
                   });
}

// Follows the SCF steps and then forms the QM/MM total, which is what the ring feels; the plain
// SCF energy and gradient are only its input.
void QMMMBeadPotential(const PIArgs& args, ComputationalData& data, PISnapshot& snap, PIBeads& beads, int first,
                       int last, bool all) {
  EvaluateBeadSets(args, snap, beads, first, last, all,
                   [&](const std::vector<Vec3D>& x, double& E, std::vector<Vec3D>& G) {
                     data.UpdateMolCoordsAngstrom(x, false);
                     SelfConsistentField scf;
                     scf.CalcEnergy(args.scf_args, args.scf_guess, data);
                     // The QM/MM total builds on the SCF result, so it is not attempted without
                     // convergence.
                     if (!data.scf_results.converged) return false;
                     data.eri_matrix->Forget();
                     scf.CalcGrad(args.scf_args, data);
                     data.CalcQMMMEnergyGrad();
                     E = data.qmmm_energy;
                     G = data.qmmm_grad;
                     return true;
                   });
}

// A force field has no iterations that could fail, so the evaluator reports success for each set
// it is given.
void CHARMMBeadPotential(const PIArgs& args, ComputationalData& data, PISnapshot& snap, PIBeads& beads, int first,
                         int last, bool all) {
  EvaluateBeadSets(args, snap, beads, first, last, all,
                   [&](const std::vector<Vec3D>& x, double& E, std::vector<Vec3D>& G) {
                     // Copied because CalcBeadPotentialEnergy takes a pointer to non-const
                     // positions, while x is const here.
                     std::vector<Vec3D> positions = x;
                     // The gradient vector is shared by all sets of one call; clearing it keeps
                     // the values of the previous bead out of this one.
                     G.assign(x.size(), Vec3D());
                     E = beads.CalcBeadPotentialEnergy(data, positions.data(), G.data());
                     // Only the gradient is scaled here, as the energy already comes back in
                     // Hartree.
                     Scale(G, Constants::kcalpmolpAngstromToHartreepBohr);
                     return true;
                   });
  // Refreshes the snapshot's potential from the new bead potentials, a step the other model kinds
  // here do not take.
  snap.potential = PathIntegralEnergyEstimator::PIMCEnergyEstimator().CalcPAPotential(snap, beads);
  snap.scf_converged = true;
}

// The NDDO kinds (kcal/mol and kcal/mol/Angstrom): the NDDO step, and for NDDO/CHARMM
// (`with_mm`), run in the field of the MM charges, the model's NDDO/MM total once that step has
// converged.
template <bool with_mm>
void NDDOBeadPotential(const PIArgs& args, ComputationalData& data, PISnapshot& snap, PIBeads& beads, int first,
                       int last, bool all) {
  // The flag is a template parameter, so each instance holds only its own branch and fits the
  // plain function pointer that Initialize stores.
  EvaluateBeadSets(args, snap, beads, first, last, all,
                   [&](const std::vector<Vec3D>& x, double& E, std::vector<Vec3D>& G) {
                     data.UpdateMolCoordsAngstrom(x, false);
                     NDDO nddo;
                     data.CalcNDDOEnergyGrad(nddo, args.nddo_args);
                     if (!data.nddo_results.converged) return false;
                     // The combined result is asked for after the convergence test, since it rests
                     // on the NDDO step just done.
                     if constexpr (with_mm) {
                       data.CalcNDDOMMEnergyGrad();
                       E = data.nddomm_energy * Constants::kcalpmolToHartree;
                       G = data.nddomm_gradient;
                     } else {
                       E = data.nddo_results.energy * Constants::kcalpmolToHartree;
                       G = data.nddo_results.gradient;
                     }
                     // Shared by both branches: either gradient arrives in kcal/mol/Angstrom,
                     // while the ring code expects Hartree/bohr. For energies the factor is
                     // applied at each assignment.
                     Scale(G, Constants::kcalpmolpAngstromToHartreepBohr);
                     return true;
                   });
}

// The tight-binding kinds have no convergence test of their own: a failing single point stops
// the run inside the model.
void XTBBeadPotential(const PIArgs& args, ComputationalData& data, PISnapshot& snap, PIBeads& beads, int first,
                      int last, bool all) {
  EvaluateBeadSets(args, snap, beads, first, last, all,
                   [&](const std::vector<Vec3D>& x, double& E, std::vector<Vec3D>& G) {
                     data.UpdateMolCoordsAngstrom(x, false);
                     data.CalcXTBEnergyGrad();
                     // Taken over without conversion, so the model has to deliver Hartree and
                     // Hartree/bohr.
                     E = data.xtb_energy;
                     G = data.xtb_gradient;
                     return true;
                   });
}

void XTBMMBeadPotential(const PIArgs& args, ComputationalData& data, PISnapshot& snap, PIBeads& beads, int first,
                        int last, bool all) {
  EvaluateBeadSets(args, snap, beads, first, last, all,
                   [&](const std::vector<Vec3D>& x, double& E, std::vector<Vec3D>& G) {
                     data.UpdateMolCoordsAngstrom(x, false);
                     // The tight-binding step comes first and the combined total second, in the
                     // same order as for the other QM/MM kinds.
                     data.CalcXTBEnergyGrad();
                     data.CalcXTBMMEnergyGrad();
                     E = data.xtbmm_energy;
                     G = data.xtbmm_gradient;
                     return true;
                   });
}

}  // namespace

// Mixed units on return: the energy is converted to Hartree, the gradient stays as the force field
// writes it and is left for the caller to scale.
double PathIntegral::PIBeads::CalcBeadPotentialEnergy(ComputationalData& data, Vec3D* positions,
                                                      Vec3D* gradient) const {
  return data.charmm.CalcEnergyGrad(positions, gradient) * Constants::kcalpmolToHartree;
}

// Prepares a snapshot and its beads for one pass. The atom count, masses and reference geometry
// are set before InitializeRing, which sizes the arrays and places the beads from them. No
// potential is evaluated here; DoPIMC does that through the pointer chosen at the end.
void PathIntegral::Initialize(const PIArgs& args, const ComputationalData& data, PISnapshot& snap,
                              PIBeads& beads) const {
  const std::string job = RunStatus::GetJobName();
  snap.blkavg_file = "blkavg-ringpolymer-coord.dat";
  snap.log_file = job + "-pimc-log.dat";
  snap.ringpolymer_file = job + "-pimc-ringpolymer-coord.xyz";
  const Molecule& mol = data.mol_all;
  snap.num_atoms = args.seed_geo_from_file ? snap.seed_molecule.GetNumAtoms() : mol.GetNumAtoms();
  const int N = snap.num_atoms;
  // Every seed frame must hold the atoms of the input molecule: the model evaluates the beads.
  if (N != mol.GetNumAtoms())
    RunStatus::ErrorTerminate(
        "The seed geometries hold %d atoms, but the molecule of the model has %d. (in %s at line %d, %s)", N,
        mol.GetNumAtoms(), VEXALO_WHERE);

  // The snapshot is reused for each seed geometry, so without clearing, the masses and labels of
  // the next pass would be appended behind the old ones.
  snap.masses.clear();
  snap.symbols.clear();
  const auto& elements = mol.GetElementInformation();
  const auto& top = data.charmm_topology.GetAtoms();
  const int kind = data.model->kind;
  // Kinds 0, 3 and 5 treat the whole molecule with an electronic method, so masses and labels come
  // from the elements and no topology is needed.
  if (kind == 0 || kind == 3 || kind == 5) {
    for (int i = 0; i < N; ++i) {
      snap.masses.push_back(elements[i].weight * Constants::amuToau);
      snap.symbols.push_back(elements[i].symbol);
    }
  } else if (kind == 2 || kind == 4 || kind == 6) {
    // Every atom outside the QM region is an MM atom, also those beyond the cutoff whose
    // charges the QM region does not see (the model's MM list holds only the seen ones).
    std::vector<char> in_qm(N, 0);
    // The first member of each region entry is used as a 0-based atom index, giving a direct
    // lookup per atom in the loop below.
    for (const auto& q : data.qm_region) in_qm[q.first] = 1;
    // The loop reads the first N topology entries, so a shorter topology would be read past its
    // end; a longer one is accepted.
    if (static_cast<int>(top.size()) < N)
      RunStatus::ErrorTerminate("The topology holds %d atoms, but the molecule has %d. (in %s at line %d, %s)",
                                static_cast<int>(top.size()), N, VEXALO_WHERE);
    for (int i = 0; i < N; ++i) {
      // The mass source is chosen atom by atom, and the label follows the same choice: element
      // data inside the QM region, topology data outside it. Both sources are in atomic mass units
      // and are converted to electron masses.
      snap.masses.push_back((in_qm[i] ? elements[i].weight : top[i].mass) * Constants::amuToau);
      snap.symbols.push_back(in_qm[i] ? elements[i].symbol : top[i].name);
    }
  } else {
    if (static_cast<int>(top.size()) < N)
      RunStatus::ErrorTerminate("The topology holds %d atoms, but the molecule has %d. (in %s at line %d, %s)",
                                static_cast<int>(top.size()), N, VEXALO_WHERE);
    for (int i = 0; i < N; ++i) {
      snap.masses.push_back(top[i].mass * Constants::amuToau);
      snap.symbols.push_back(top[i].name);
    }
  }
  // The negated comparison also catches a mass that is not a number, which a test for m <= 0 would
  // let through.
  for (int i = 0; i < N; ++i)
    if (!(snap.masses[i] > 0.0))
      RunStatus::ErrorTerminate("Atom %d has no positive mass for its ring polymer. (in %s at line %d, %s)", i + 1,
                                VEXALO_WHERE);

  if (args.seed_geo_from_file) {
    // A copy, so that the conversion from Angstrom to bohr leaves the stored seed frames as they
    // were read.
    snap.classical_coords = snap.seed_geometries[snap.seed_geo_index];
    for (Vec3D& r : snap.classical_coords)
      r = Vec3D(r.x * Constants::AngstromToBohr, r.y * Constants::AngstromToBohr, r.z * Constants::AngstromToBohr);
  } else {
    snap.classical_coords = mol.GetCRTcoordsBohr();
  }

  // Needs num_atoms and classical_coords from above; it also fixes num_beads, which DoPIMC passes
  // to the bead potentials.
  InitializeRing(args, snap, beads);

  // The numbering must match the mass selection above: an even kind from 2 up needs QM region and
  // topology, an odd kind from 3 up only elements.
  switch (kind) {
    case 0: snap.bead_potential = &SCFBeadPotential; break;
    case 1: snap.bead_potential = &CHARMMBeadPotential; break;
    case 2: snap.bead_potential = &QMMMBeadPotential; break;
    case 3: snap.bead_potential = &NDDOBeadPotential<false>; break;
    case 4: snap.bead_potential = &NDDOBeadPotential<true>; break;
    case 5: snap.bead_potential = &XTBBeadPotential; break;
    case 6: snap.bead_potential = &XTBMMBeadPotential; break;
    default: break;
  }
}

// Stops the run when the bead arrays could not be indexed or would not fit in memory. Testing
// beads against INT_MAX first also keeps the 64-bit product from overflowing. As an example, 2000
// atoms of 2,000,000 beads need about 4.0e9 positions, above the limit of 2147483647, and are
// refused.
void PathIntegral::CheckRingSize(long long beads, int atoms) {
  // The ring arrays hold atoms x (beads + 1) positions and are indexed by int.
  if (beads > INT_MAX || static_cast<long long>(atoms) * (beads + 1) > INT_MAX)
    RunStatus::ErrorTerminate(
        "The ring polymers are too large: %d atoms of %lld beads each. There should be at most %d "
        "bead positions. (in %s at line %d, %s)",
        atoms, beads, INT_MAX, VEXALO_WHERE);
  // The bead arrays of a run: about a dozen lists of positions and gradients (current, trial,
  // isotope, corrections, Angstrom copies and block sums) of atoms x (beads + 1) entries, and a
  // few lists of bead energies.
  const double positions = 12.0 * sizeof(Vec3D) * atoms * static_cast<double>(beads + 1);
  // Computed in double like the positions, so that a very large request yields a large estimate
  // instead of an overflowed one.
  const double energies = 3.0 * sizeof(double) * static_cast<double>(beads);
  RunStatus::CheckMemoryNeed(positions + energies,
                             Format("The ring polymers of %d atoms of %lld beads each", atoms, beads).c_str());
}

// Fixes the bead count, the scheme coefficients and the temperature factors, then allocates the
// arrays and places the beads around the reference geometry. The size check comes first because
// the products that follow are formed in int.
void PathIntegral::InitializeRing(const PIArgs& args, PISnapshot& snap, PIBeads& beads) const {
  const int N = snap.num_atoms;
  {
    // Held as long long so that 3 * n cannot overflow before it is checked. The expression below
    // repeats the bead-count rules of the branches that follow, and the two must be changed
    // together.
    const long long n = args.num_beads;
    CheckRingSize(args.sampling == 0 ? 1LL << args.bisection_level
                  : args.sampling == 1 && args.action == 2 ? n + n % 2
                  : args.sampling == 1 && args.action == 3 ? 3 * n : n,
                  N);
  }
  if (args.sampling == 0) {
    // Bisection takes its ring size from the level alone and not from num_beads: level 4 means 16
    // beads.
    snap.num_beads = static_cast<int>(std::exp2(args.bisection_level));
  } else if (args.sampling == 1) {
    const int n = args.num_beads;
    if (args.action == 2) {
      // An odd count is raised by one and not refused, so 7 becomes 8; the message is the notice
      // that the run uses more beads than requested.
      if (n % 2 != 0) mprintf("Suzuki-Chin scheme must have even number of beads\n");
      snap.num_beads = n % 2 != 0 ? n + 1 : n;
    } else if (args.action == 3) {
      // In this scheme num_beads counts slices of three beads, so 10 requested become a ring of
      // 30.
      snap.num_beads = 3 * n;
    } else {
      snap.num_beads = n;
    }
  }
  const int P = snap.num_beads;
  if (args.action == 3) {
    // Stops here, before any evaluation, when the ring does not split into slices of three.
    PathIntegralAction::ChinSlices(args, P);
    // Chin coefficients from the free parameter t0, with s = 1 - 2 t0. For t0 = 0.1, s is 0.8, v1
    // = 1 / (6 * 0.64) = 0.2604, v2 = 0.4792, t1 = 0.4 and u0 = (1 - 1.25 + 0.3255) / 12 = 0.0063.
    // The formulas divide by s and by t0, so t0 can be neither 0.5 nor 0.
    const double t0 = args.t0, s = 1.0 - 2.0 * t0;
    snap.ca_a1 = args.a1;
    snap.ca_t0 = t0;
    snap.ca_u0 = (1.0 + 1.0 / (2.0 * t0 - 1.0) + 1.0 / (6.0 * s * s * s)) / 12.0;
    snap.ca_v1 = 1.0 / (6.0 * s * s);
    snap.ca_v2 = 1.0 - 2.0 * snap.ca_v1;
    snap.ca_t1 = 0.5 - t0;
    // Stored as a reciprocal next to t1 itself; whoever changes t0 or t1 must recompute both
    // inverses.
    snap.ca_inv_t1 = 1.0 / snap.ca_t1;
    snap.ca_inv_t0 = 1.0 / t0;
  }
  // The ring arrays have one entry more per atom than the bead arrays: 3 atoms of 8 beads give 27
  // ring entries and 24 bead entries. An index for one kind of array therefore does not fit the
  // other.
  snap.num_ring_coords = N * (P + 1);
  snap.num_bead_coords = N * P;
  // kT and beta are both in atomic units. beta divides by the temperature, so temp must not be
  // zero.
  snap.kT = args.temp * kBoltzmannHartree;
  snap.beta = kInverseBoltzmannHartree / args.temp;
  snap.min_energy = args.min_energy;
  mprintf("minimum total electronic energy = %.15f Hartree\n", snap.min_energy);
  mprintf("\n");
  // The fixed start value makes runs with the same input draw the same stream, and each seed
  // geometry begins again from it. The checkpoint records snap.seed, the current state, and not
  // initial_seed.
  snap.initial_seed = snap.seed = 558085479;
  mprintf("         ===========================\n");
  mprintf("         Initial seed = %12d\n", snap.initial_seed);
  mprintf("         ===========================\n");
  // Only the message depends on restart. The starting beads are drawn in either case, and DoPIMC
  // reads the checkpoint later.
  if (args.restart) mprintf("Reading beads coordinates from %s ...", args.restart_file.c_str());
  else mprintf("Initialising beads coordinates ......");

  // Zeroed as well as sized: for bisection the coordinates first serve as offsets, to which the
  // reference geometry is added below.
  beads.coords.assign(N * P, Vec3D());
  beads.coords_old.assign(N * P, Vec3D());
  beads.grads_old.assign(N * P, Vec3D());
  beads.grads_corr_old.assign(N * P, Vec3D());
  beads.ring_coords.assign(N * (P + 1), Vec3D());
  beads.ring_coords_old.assign(N * (P + 1), Vec3D());
  beads.centroid.assign(N, Vec3D());
  beads.centroid_old.assign(N, Vec3D());
  PRNG rng;
  const double d = args.init_disp;
  // The three numbers are drawn in separate statements because C++ does not fix the order in which
  // constructor arguments are evaluated. Each maps from 0..1 to -d..d: with d = 0.2, a draw of
  // 0.75 gives 0.2 * 0.5 = 0.1.
  auto delta = [&]() {
    const double u1 = rng.GetRandReal01(snap.seed);
    const double u2 = rng.GetRandReal01(snap.seed);
    const double u3 = rng.GetRandReal01(snap.seed);
    return Vec3D(d * (2.0 * u1 - 1.0), d * (2.0 * u2 - 1.0), d * (2.0 * u3 - 1.0));
  };
  if (args.sampling == 0) {
    // Yields the shape of the rings about the origin; the loop then moves each bead to its atom
    // and adds the random offset.
    Bisection_move(args, snap, beads.coords);
    // Beads outside, atoms inside: the nesting decides which random numbers go to which bead, so
    // swapping the loops would change the starting rings for the same seed.
    for (int k = 0; k < P; ++k)
      for (int i = 0; i < N; ++i) {
        const Vec3D e = delta();
        const Vec3D& c = snap.classical_coords[i];
        Vec3D& x = beads.coords[i * P + k];
        x = Vec3D(x.x + c.x + e.x, x.y + c.y + e.y, x.z + c.z + e.z);
      }
    // Taken after the shift, so that the centroids belong to the final positions and not to the
    // offsets about the origin.
    PIModule::CalcCentroidGeneric(snap, beads.coords.data(), beads.centroid.data());
    Update_ring_coords(args, snap, beads);
    mprintf(" Done\n");
    mprintf("Each atom is discretised into %d beads using bisection sampling method\n", P);
  } else if (args.sampling == 1) {
    // Here each bead is simply scattered around the position of its atom, within init_disp along
    // each axis. With init_disp = 0 all beads of an atom coincide with it.
    for (int k = 0; k < P; ++k)
      for (int i = 0; i < N; ++i) {
        const Vec3D e = delta();
        const Vec3D& c = snap.classical_coords[i];
        beads.coords[i * P + k] = Vec3D(c.x + e.x, c.y + e.y, c.z + e.z);
      }
    // Derived from the bead coordinates, so it has to follow their last change.
    Update_ring_coords(args, snap, beads);
    mprintf(" Done\n");
    mprintf("Each atom is discretised into %d beads using staging sampling method.\n", P);
  }
  // Sized here because the evaluation loop writes by index and never grows them; the zeros last
  // until DoPIMC evaluates the potentials or reads a checkpoint.
  beads.grads.assign(N * P, Vec3D());
  beads.bead_pot.assign(P, 0.0);
  beads.grads_corr.assign(N * P, Vec3D());
  snap.step = 0;
  snap.block_report = &PathIntegral::BlockReport;
}

// Writes the state needed to continue after the reported block. All values are checked before the
// replacement file is opened, and the old checkpoint gives way only at the final commit.
void PathIntegral::WriteCheckPointFile(const PIArgs& args, const PISnapshot& snap, const PIBeads& beads,
                                       const PISnapshot::Kinetic& kinetic, const PISnapshot::Kinetic_cv& kinetic_cv,
                                       const PISnapshot::Potential& potential, const PISnapshot::Total_energy& total,
                                       const PISnapshot::Total_energy_kecv& total_kecv) {
  const int NT = snap.num_bead_coords, NB = snap.num_beads;
  // A value that is not a finite number would make the checkpoint unreadable (and the run it
  // continues meaningless): the checkpoint of the block before stays.
  const std::string block = "block " + std::to_string(snap.block);
  const std::pair<const char*, const std::vector<Vec3D>*> vectors[] = {{"bead coordinates", &beads.coords},
                                                                        {"bead gradients", &beads.grads},
                                                                        {"bead gradient corrections", &beads.grads_corr}};
  for (const auto& [quantity, v] : vectors)
    CheckFiniteFileValues(args.checkpoint_fn, quantity, block, v->data(), NT, VEXALO_WHERE);
  // Only the first NB potentials are checked, matching the number written below.
  CheckFiniteFileValues(args.checkpoint_fn, "bead potentials", block,
                        std::vector<double>(beads.bead_pot.begin(), beads.bead_pot.begin() + NB), VEXALO_WHERE);
  // Gathers the action and nine numbers from each of five accumulators, 46 in all. A field added
  // to the lines written below belongs in this list too, or it would reach the file unchecked.
  std::vector<double> averages = {snap.action};
  for (const Variance::BlockAverageEvalVar* a : {&kinetic, &kinetic_cv, &potential, &total, &total_kecv})
    averages.insert(averages.end(), {a->block_mean, a->block_var, a->total_mean, a->total_var, a->last_delta,
                                     a->block_m2, a->block_count, a->total_count, a->last_value});
  CheckFiniteFileValues(args.checkpoint_fn, "action and running averages", block, averages, VEXALO_WHERE);
  // Replaced as a whole: a run stopped while writing keeps the checkpoint of the block before.
  ReplacementFile replacement;
  FILE* f = replacement.Open(args.checkpoint_fn);
  if (f == nullptr)
    RunStatus::ErrorTerminate("Cannot open file \"%s\" to write checkpoint file. (in %s at line %d, %s)",
                              args.checkpoint_fn.c_str(), VEXALO_WHERE);
  // The file has no section marks, so order and counts are the format: NT lines for each of the
  // three vectors, NB potentials, the block line, five accumulator lines and the seed line. A
  // change here needs the same change in the reader.
  for (const std::vector<Vec3D>* v : {&beads.coords, &beads.grads, &beads.grads_corr})
    for (int j = 0; j < NT; ++j) std::fprintf(f, "%15.15f %15.15f %15.15f\n", (*v)[j].x, (*v)[j].y, (*v)[j].z);
  for (int k = 0; k < NB; ++k) std::fprintf(f, "%15.15f\n", beads.bead_pot[k]);
  // The generator state goes with the coordinates, so a continued run draws on from this point of
  // the stream and does not repeat the numbers used before.
  std::fprintf(f, "%d %d %15.15f\n", snap.block, snap.seed, snap.action);
  for (const Variance::BlockAverageEvalVar* a : {&kinetic, &kinetic_cv, &potential, &total, &total_kecv})
    std::fprintf(f, "%15.15f %15.15f %15.15f %15.15f %15.15f %15.15f %15.15f %15.15f %15.15f\n", a->block_mean,
                 a->block_var, a->total_mean, a->total_var, a->last_delta, a->block_m2, a->block_count,
                 a->total_count, a->last_value);
  // The seed index is written 0-based, as the loop in Run counts it.
  std::fprintf(f, "Step %d from checkpoint file: %s\n", snap.seed_geo_index, snap.seed_geo_file.c_str());
  // Until the commit succeeds the new data do not stand under the checkpoint's name, so a failure
  // here is reported as an error and not passed over.
  if (!replacement.Commit())
    RunStatus::ErrorTerminate("Cannot write checkpoint file \"%s\" completely. (in %s at line %d, %s)",
                              args.checkpoint_fn.c_str(), VEXALO_WHERE);
}

// Called once for block 0 and after each finished block. It takes means and errors from the
// snapshot, while the accumulators are passed through only for the checkpoint.
void PathIntegral::BlockReport(const PIArgs& args, ComputationalData& data, PISnapshot& snap, PIBeads& beads,
                               PISnapshot::Kinetic& kinetic, PISnapshot::Kinetic_cv& kinetic_cv,
                               PISnapshot::Potential& potential, PISnapshot::Total_energy& total,
                               PISnapshot::Total_energy_kecv& total_kecv) {
  // A block whose estimates are not numbers ends the run before its checkpoint replaces the last
  // good one.
  for (double v : {snap.total_energy_avg, snap.total_energy_kecv_avg, snap.kinetic_avg, snap.kinetic_cv_avg,
                   snap.potential_avg, snap.total_energy_err, snap.total_energy_kecv_err, snap.kinetic_err,
                   snap.kinetic_cv_err, snap.potential_err})
    if (!std::isfinite(v))
      RunStatus::ErrorTerminate(
          "The PIMC energies of block %d are not finite numbers (total %f, kinetic %f, potential %f Hartree). (in %s "
          "at line %d, %s)",
          snap.block, snap.total_energy_avg, snap.kinetic_avg, snap.potential_avg, VEXALO_WHERE);
  // Outside the production test, so equilibration blocks and block 0 leave a checkpoint as well.
  WriteCheckPointFile(args, snap, beads, kinetic, kinetic_cv, potential, total, total_kecv);
  if (snap.production) {
    // Opened for appending, so the lines of earlier blocks stay, and a further pass adds its own
    // below them.
    FILE* f = std::fopen(snap.log_file.c_str(), "a");
    if (f == nullptr)
      RunStatus::ErrorTerminate("Cannot open file \"%s\" to write PIMC simulation log. (in %s at line %d, %s)",
                                snap.log_file.c_str(), VEXALO_WHERE);
    std::fprintf(f, "%d     %15.8f  %15.8f\n", snap.block, snap.potential_avg, snap.potential_err);
    CloseResultFile(f, snap.log_file, "PIMC simulation log", VEXALO_WHERE);
    // One frame of N atoms: the centroid of each ring polymer, so that the frame is a geometry
    // of the molecule (and can seed another run).
    const int N = snap.num_atoms;
    // A local copy, because the centroids kept with the beads must stay in bohr for the moves.
    std::vector<Vec3D> c(N);
    PIModule::CalcCentroidGeneric(snap, beads.coords.data(), c.data());
    for (Vec3D& r : c)
      r = Vec3D(r.x * Constants::BohrToAngstrom, r.y * Constants::BohrToAngstrom, r.z * Constants::BohrToAngstrom);
    char comment[256];
    // The energy is snap.potential as the last move left it, not the block mean, so it goes with
    // the ring configuration whose centroids are written. The text is cut at the buffer size if it
    // should grow longer.
    std::snprintf(comment, sizeof comment,
                  "i = %d Total electronic energy  = %15.8f Hartree; ring-polymer centroids in Angstrom", snap.block,
                  snap.potential);
    data.mol_all.ExportPropertiesInXYZ(c.data(), comment, true, snap.ringpolymer_file.c_str());
  }
  RunStatus::GetTime(snap.block_end);
  double cost = 0.0;
  RunStatus::GetDuration(snap.block_end, snap.block_start, cost);
  // The headings are printed only with block 0, so the output of a continued run starts directly
  // with a block line.
  if (snap.block == 0) {
    mprintf("%12s %20s %24s %23s %18s %7s \n", "block", "Total(KE_cv + PE)", "Kinetic(KE_cv)", "Potential",
            "# pe evaluations", "Cost");
    mprintf("%11s %12s %27s %28s %10s %18s \n", "", "Hartree", "Hartree", "Hartree", "", "second");
  }
  // Values in parentheses are the centroid-virial variants; the potential has no second form. The
  // evaluation count is that of the current block, as DoPIMC resets it at each block start.
  mprintf("%8d %18.8f(%.8f) %15.8f(%.8f) %15.8f %12d  %17.8f\n", snap.block, snap.total_energy_avg,
          snap.total_energy_kecv_avg, snap.kinetic_avg, snap.kinetic_cv_avg, snap.potential_avg, snap.pe_evaluations,
          cost);
  // The errors form a second line under the means, in the same column order and with the same use
  // of parentheses.
  mprintf("%13s+/-%.8f(%.8f)", "", snap.total_energy_err, snap.total_energy_kecv_err);
  mprintf("%4s+/-%.8f(%.8f)", "", snap.kinetic_err, snap.kinetic_cv_err);
  mprintf("%4s+/-%.8f\n", "", snap.potential_err);
  RunStatus::GetTime(snap.block_start);
}

}  // namespace vexalo
