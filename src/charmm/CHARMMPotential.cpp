// The CHARMM force field: set-up (parameters, zero charges, nonbonded pairs, type table), the
// gradient buffers, minimum image and the evaluation driver.
#include "charmm/CHARMMPotential.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "system/ComputationalResource.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

// Puts the larger index first, so a pair has one form whichever end it was found from: (2, 7) and
// (7, 2) both give {7, 2}. Duplicate removal, the set difference and excluded_below rely on this
// order.
CHARMMPotential::Pair Ordered(int a, int b) {
  return a > b ? CHARMMPotential::Pair{a, b} : CHARMMPotential::Pair{b, a};
}

// std::unique drops only neighbouring repeats, so the sort has to come first; std::set_difference
// also needs the sorted result.
void SortUnique(std::vector<CHARMMPotential::Pair>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

// The set-up steps build on one another: the lookup fills charges and Lennard-Jones values,
// zeroing edits them, and the pair and type tables are computed from the edited values. Zeroing
// any later would leave the old interactions in those tables and in the mesh charges.
void CHARMMPotential::Initialize(const CHARMMParameterFiles& files,
                                 const MolecularMechanicsTopology& topology,
                                 const CHARMMArgs& args) {
  use_pbc = args.use_pbc;
  for (int k = 0; k < 3; ++k) {
    box[k] = args.lbox[k];
    // An edge of 0 gets the inverse 0, so the minimum image subtracts nothing along that axis and
    // no division by zero occurs.
    inv_box[k] = box[k] != 0.0 ? 1.0 / box[k] : 0.0;
  }
  scaling14 = args.scaling14;
  rcutoff = args.rcutoff;
  rcutoff2 = rcutoff * rcutoff;
  inv_rcutoff2 = 1.0 / rcutoff2;
  rswitch = args.rswitch;
  rswitch2 = rswitch * rswitch;
  // A switching distance beyond the cutoff clears use_cutoff, and UpdatePairList then builds no
  // list: 15 with rswitch 10 sets it, 10 with rswitch 12 does not.
  use_cutoff = rcutoff >= rswitch;
  // An empty switching window (rswitch equal to rcutoff) would make the normalisation
  // 1/(rc^2 - rs^2)^3 infinite: Lennard-Jones is then plainly truncated at the cutoff.
  const double window = rcutoff2 - rswitch2;
  empty_switch_window = use_cutoff && !(window > 0.0);
  // With rcutoff 15 and rswitch 10 the window is 225 - 100 = 125, so switch_norm is 1/125^3 =
  // 5.12e-7 and switch_deriv_norm is 6.144e-6. The 12 comes from taking (1/r) dS/dr of the
  // switching polynomial in r^2.
  if (window > 0.0) {
    switch_norm = 1.0 / (window * window * window);
    switch_deriv_norm = 12.0 * switch_norm;
  } else {
    switch_norm = 0.0;
    switch_deriv_norm = 0.0;
  }
  shift_deriv_factor = -4.0 / rcutoff2;
  electrostatics = args.electrostatic;

  ExtractParameters(files, topology);
  SetZeroChargeAtoms(args);
  FormNonbondedPairs();
  BuildNonbondedPairParameters();

  // There is one gradient buffer per thread. The evaluation's parallel regions ask for exactly
  // this many threads, so omp_get_thread_num() is a valid buffer index. Fresh buffers are zero,
  // which is why the clear flag can be set at once.
  num_grad_buffers = std::max(1, ComputationalResource::GetNumOpenMPThreads());
  grad_buffers.assign(num_grad_buffers, std::vector<Vec3D>(num_atoms));
  grad_buffers_clear = true;
  // Pair lists from an earlier set-up are forgotten; -1 stands for "taken from no build".
  pair_list.clear();
  short_pairs_build = -1;
  inner_pairs_build = -1;

  if (electrostatics == 1) {
    // Charges scaled by the square root of the Coulomb constant make a product of two of them an
    // energy times a distance in kcal/mol and Angstrom. A copy is scaled because `charges` must
    // stay in units of e for the 1-4 products. The table comes last, as it needs the beta read
    // back from the mesh solver.
    std::vector<double> scaled(charges);
    for (double& q : scaled) q *= SqrtCoulombConstant;
    pme.Initialize(rcutoff, args.pmek, box, scaled);
    ewald_beta = pme.GetBeta();
    // The number is 2/sqrt(pi), the factor that appears when erfc(beta r) is differentiated.
    ewald_beta_2_sqrt_pi = ewald_beta * 1.1283791670955126;
    rinv_table.Build(0.5, rcutoff, ewald_beta, 50000);
  }
}

// Takes over the topology's lists and stores each term's parameters at the term's own index, so
// bonds[k] goes with bond_params[k]; reordering one list means reordering the other. Atom indices
// in the lists must lie in [0, num_atoms). A failed lookup ends the run with the types named.
void CHARMMPotential::ExtractParameters(const CHARMMParameterFiles& files,
                                        const MolecularMechanicsTopology& topology) {
  atoms = topology.GetAtoms();
  num_atoms = static_cast<int>(atoms.size());
  // Gives the messages a C string for %s. The pointer refers into `atoms` and holds only while
  // that vector is unchanged.
  auto type = [this](int i) { return atoms[i].type.c_str(); };
  bonds = topology.GetBonds();
  bond_params.assign(bonds.size(), CHARMMParameterFiles::BondParam());
  for (size_t k = 0; k < bonds.size(); ++k) {
    const auto& b = bonds[k];
    if (!files.GetBondParam(atoms[b[0]].type, atoms[b[1]].type, bond_params[k]))
      RunStatus::ErrorTerminate("Cannot find bond parameters for %s-%s. (in %s at line %d, %s)",
                                type(b[0]), type(b[1]), VEXALO_WHERE);
  }
  angles = topology.GetAngles();
  angle_params.assign(angles.size(), CHARMMParameterFiles::AngleParam());
  for (size_t k = 0; k < angles.size(); ++k) {
    const auto& a = angles[k];
    if (!files.GetAngleParam(atoms[a[0]].type, atoms[a[1]].type, atoms[a[2]].type, angle_params[k]))
      RunStatus::ErrorTerminate("Cannot find angle parameters for %s-%s-%s. (in %s at line %d, %s)",
                                type(a[0]), type(a[1]), type(a[2]), VEXALO_WHERE);
  }
  dihedrals = topology.GetDihedrals();
  dihedral_params.assign(dihedrals.size(), {});
  for (size_t k = 0; k < dihedrals.size(); ++k) {
    const auto& d = dihedrals[k];
    if (!files.GetDihedralParam(atoms[d[0]].type, atoms[d[1]].type, atoms[d[2]].type,
                                atoms[d[3]].type, dihedral_params[k]))
      RunStatus::ErrorTerminate("Cannot find dihedral parameters for %s-%s-%s-%s. (in %s at line %d, %s)",
                                type(d[0]), type(d[1]), type(d[2]), type(d[3]), VEXALO_WHERE);
  }
  impropers = topology.GetImpropers();
  improper_params.assign(impropers.size(), CHARMMParameterFiles::ImproperParam());
  for (size_t k = 0; k < impropers.size(); ++k) {
    const auto& d = impropers[k];
    if (!files.GetImproperParam(atoms[d[0]].type, atoms[d[1]].type, atoms[d[2]].type,
                                atoms[d[3]].type, improper_params[k]))
      RunStatus::ErrorTerminate("Cannot find improper parameters for %s-%s-%s-%s. (in %s at line %d, %s)",
                                type(d[0]), type(d[1]), type(d[2]), type(d[3]), VEXALO_WHERE);
  }
  // The loop appends, so both lists are emptied first to keep their index equal to the atom index.
  charges.clear();
  lj_params.clear();
  for (int i = 0; i < num_atoms; ++i) {
    charges.push_back(atoms[i].charge);
    CHARMMParameterFiles::LennardJonesParam p;
    if (!files.GetLennardJonesParam(atoms[i].type, p))
      RunStatus::ErrorTerminate("Cannot find Lennard-Jones parameters for %s. (in %s at line %d, %s)",
                                type(i), VEXALO_WHERE);
    // Well depths are written negative; a positive one would turn the combination rule's
    // square roots into NaN energies.
    if (p.epsilon > 0.0 || p.epsilon14 > 0.0)
      RunStatus::ErrorTerminate(
          "The Lennard-Jones well depth of %s should not be positive (CHARMM files give epsilon as a negative number). (in %s at line %d, %s)",
          type(i), VEXALO_WHERE);
    lj_params.push_back(p);
  }
}

// Switches atoms off by clearing the charge and both well depths while the radii stay. Only
// `charges` and lj_params change: atoms[i].charge keeps the topology's value, so later code has to
// read `charges`. Naming an atom twice does no more than naming it once.
void CHARMMPotential::SetZeroChargeAtoms(const CHARMMArgs& args) {
  if (!args.zero_charge_resid.empty()) {
    mprintf("\n# of zero-charged residues: %d\n", static_cast<int>(args.zero_charge_resid.size()));
    for (int r : args.zero_charge_resid) {
      mprintf(" Indices: %d ", r + 1);
      mprintf("Atom indices: ");
      bool matched = false;
      for (int i = 0; i < num_atoms; ++i) {
        // Residue ids in the topology count from 1 and the argument from 0: r = 4 selects
        // residue_id 5 and is printed as 5.
        if (atoms[i].residue_id != r + 1) continue;
        matched = true;
        mprintf("%d ", i + 1);
        charges[i] = 0.0;
        lj_params[i].epsilon = 0.0;
        lj_params[i].epsilon14 = 0.0;
      }
      if (!matched)
        RunStatus::ErrorTerminate("Invalid zero-charged residue id. (in %s at line %d, %s)", VEXALO_WHERE);
      mprintf("\n");
    }
  }
  if (!args.zero_charge_atoms.empty()) {
    mprintf("\n# of zero-charged atoms: %d\n", static_cast<int>(args.zero_charge_atoms.size()));
    mprintf(" Indices: ");
    for (int i : args.zero_charge_atoms) {
      mprintf("%d ", i + 1);
      if (i < 0 || i > num_atoms - 1)
        RunStatus::ErrorTerminate(
            "Invalid zero-charged atom indices: they should be between 1 and %d. (in %s at line %d, %s)",
            num_atoms, VEXALO_WHERE);
      charges[i] = 0.0;
      lj_params[i].epsilon = 0.0;
      lj_params[i].epsilon14 = 0.0;
    }
    mprintf("\n");
  }
}

// Sorts the bonded neighbours into excluded pairs (ends of bonds, angles and dihedrals) and 1-4
// pairs (ends of dihedrals that are not also ends of a bond or angle), then computes per-atom
// values and 1-4 coefficients. Impropers exclude nothing.
void CHARMMPotential::FormNonbondedPairs() {
  excluded_pairs.clear();
  pairs14.clear();
  for (const auto& b : bonds) excluded_pairs.push_back(Ordered(b[0], b[1]));
  for (const auto& a : angles) excluded_pairs.push_back(Ordered(a[0], a[2]));
  // This copy must be taken before the dihedral ends are added, because it stands for the bond and
  // angle pairs alone.
  std::vector<Pair> near(excluded_pairs);
  SortUnique(near);
  for (const auto& d : dihedrals) {
    pairs14.push_back(Ordered(d[0], d[3]));
    excluded_pairs.push_back(Ordered(d[0], d[3]));
  }
  SortUnique(pairs14);
  SortUnique(excluded_pairs);
  {
    // In a five-membered ring 0-1-2-3-4 the dihedral 0-1-2-3 ends on atoms 0 and 3, which are also
    // the ends of the angle 3-4-0. Such a pair stays excluded but gets no 1-4 interaction.
    std::vector<Pair> only14;
    std::set_difference(pairs14.begin(), pairs14.end(), near.begin(), near.end(),
                        std::back_inserter(only14));
    pairs14.swap(only14);
  }
  // A dihedral around a three-membered ring has the same first and last atom: that "pair" is
  // an atom with itself and carries no interaction.
  excluded_pairs.erase(std::remove_if(excluded_pairs.begin(), excluded_pairs.end(),
                                      [](const Pair& p) { return p[0] == p[1]; }),
                       excluded_pairs.end());
  pairs14.erase(std::remove_if(pairs14.begin(), pairs14.end(),
                               [](const Pair& p) { return p[0] == p[1]; }),
                pairs14.end());
  excluded_below.assign(num_atoms, std::vector<int>());
  // The larger index comes first in a pair, so each atom lists only partners below it and a pair
  // is recorded once.
  for (const auto& p : excluded_pairs) excluded_below[p[0]].push_back(p[1]);
  for (auto& v : excluded_below) std::sort(v.begin(), v.end());
  atom_nonbonded_params.assign(num_atoms, NonbondedParam());
#pragma omp parallel for schedule(static)
  for (int a = 0; a < num_atoms; ++a) {
    atom_nonbonded_params[a].scaled_charge = charges[a] * SqrtCoulombConstant;
    // The minus sign turns the negative well depth into a valid argument; ExtractParameters has
    // already rejected positive ones.
    atom_nonbonded_params[a].sqrt_epsilon = std::sqrt(-lj_params[a].epsilon);
    atom_nonbonded_params[a].half_rmin = lj_params[a].rmin;
  }
  const int n14 = static_cast<int>(pairs14.size());
  pair14_charge_products.assign(n14, 0.0);
  pair14_lj_ab.assign(n14, LennardJonesABParam());
#pragma omp parallel for schedule(static)
  for (int k = 0; k < n14; ++k) {
    int a = pairs14[k][0], b = pairs14[k][1];
    // scaling14 acts on the Coulomb part only; the 1-4 Lennard-Jones part has its own epsilon14
    // and rmin14.
    pair14_charge_products[k] = charges[a] * charges[b] * (CoulombConstant * scaling14);
    double R = lj_params[a].rmin14 + lj_params[b].rmin14;
    // Both depths are zero or negative, so their product is not negative and needs no sign change.
    double e = std::sqrt(lj_params[a].epsilon14 * lj_params[b].epsilon14);
    double R6 = R * R * R * R * R * R;
    pair14_lj_ab[k].A = e * R6 * R6;
    pair14_lj_ab[k].B = 2.0 * e * R6;
  }
}

// Gives each atom a type index and tabulates the Lennard-Jones coefficients per pair of types, so
// the table grows with the number of types squared and not with the atoms. It reads
// atom_nonbonded_params, so FormNonbondedPairs has to run first.
void CHARMMPotential::BuildNonbondedPairParameters() {
  // Atoms switched off (well depth zeroed) form a type of their own, so the pair table keeps
  // the well depth of the other atoms of their type.
  auto key = [&](int i) {
    return lj_params[i].epsilon == 0.0 ? atoms[i].type + " off" : atoms[i].type;
  };
  std::vector<std::string> types;
  // With types CA and HA and one CA atom switched off, the sorted list is "CA", "CA off", "HA":
  // indices 0, 1 and 2, and a table of 9 entries.
  for (int i = 0; i < num_atoms; ++i) types.push_back(key(i));
  std::sort(types.begin(), types.end());
  types.erase(std::unique(types.begin(), types.end()), types.end());
  num_atom_types = static_cast<int>(types.size());
  atom_type_indices.assign(num_atoms, 0);
  std::vector<NonbondedParam> per_type(num_atom_types);
  for (int i = 0; i < num_atoms; ++i) {
    int t = static_cast<int>(std::lower_bound(types.begin(), types.end(), key(i)) -
                             types.begin());
    atom_type_indices[i] = t;
    // The last atom of a type wins, which is harmless for the well depth and radius since atoms
    // with the same key share them. The charge can differ within a type, so it must not be read
    // from per_type.
    per_type[t] = atom_nonbonded_params[i];
  }
  const int T = num_atom_types;
  // Both orders of a pair are stored, so a lookup at a * T + b needs no sorting of the two types.
  type_lj_ab_table.assign(static_cast<size_t>(T) * T, LennardJonesABParam());
  for (int a = 0; a < T; ++a)
    for (int b = 0; b < T; ++b) {
      // Coefficients of A/r^12 - B/r^6. Depths -0.1 and -0.4 give eps = 0.2, and half radii 1 and
      // 1 give R = 2, R6 = 64, A = 819.2 and B = 25.6; at r = 2 the energy is 0.2 - 0.4 = -0.2,
      // the well depth at the minimum.
      double eps = per_type[a].sqrt_epsilon * per_type[b].sqrt_epsilon;
      double R = per_type[a].half_rmin + per_type[b].half_rmin;
      double R6 = R * R * R * R * R * R;
      type_lj_ab_table[a * T + b].A = eps * R6 * R6;
      type_lj_ab_table[a * T + b].B = 2.0 * eps * R6;
    }
}

// Overwrites `grad`, the energies and the virial. Threads write gradients only to their own
// buffers and sums to their own ThreadSums; these are merged at the end, so the term loops need no
// locks. Pair lists are updated beforehand, outside the parallel region, as UpdateNonbondedPairs
// requires.
double CHARMMPotential::CalcEnergyGrad(const Vec3D* coords, Vec3D* grad) {
  for (double& w : virial) w = 0.0;
  // Each kind of term keeps its own energy sum; a kind without terms adds nothing.
  bond_energy = angle_energy = dihedral_energy = improper_energy = 0.0;
  coulomb_energy = lj_energy = 0.0;
  UpdateNonbondedPairs(coords);
  ResetGradBuffer();
  const bool mesh = electrostatics == 1;
  const bool alone = mesh && mesh_on_one_thread && num_grad_buffers > 1;
  const bool shared = mesh && !alone;
  double mesh_seconds = 0.0;
  const double start = omp_get_wtime();
  // The whole evaluation in one parallel region. One thread takes the whole mesh while the
  // others start on the bonded and pair terms, which are shared out as threads come free;
  // or all take the mesh step by step, the bonded terms filling the wait for its first step.
#pragma omp parallel num_threads(num_grad_buffers)
  {
    ThreadSums s(grad_buffers[omp_get_thread_num()].data());
#pragma omp for schedule(static) nowait
    // No barrier is needed after zeroing: nothing adds to `grad` until the reduction, which comes
    // after a barrier.
    for (int i = 0; i < num_atoms; ++i) grad[i] = Vec3D();
    // Thread 0 still calls the term functions afterwards. Every thread of the team has to meet the
    // same work-shared loops in the same order, even when no iterations are left for it.
    if (alone && omp_get_thread_num() == 0) {
      pme.RunStepsAlone(coords, s.g, form_energies);
      mesh_seconds = omp_get_wtime() - start;
    }
    if (shared) pme.SpreadShares(coords);
    AddBondTerms(coords, s);
    AddAngleTerms(coords, s);
    AddDihedralTerms(coords, s);
    AddImproperTerms(coords, s);
    // The barriers keep a mesh step from starting before all threads have finished the one before
    // it.
    if (shared) {
#pragma omp barrier
      pme.ConvolveShares(form_energies);
#pragma omp barrier
      pme.TransformBackShares();
#pragma omp barrier
      pme.GatherShares(s.g);
    }
    AddNonbondedTerms(coords, s);
    // All buffers must be complete before the reduction, since each thread then reads its atoms
    // from everybody's buffer; the term loops end without a barrier, so the one after this call
    // provides that.
    PublishThreadSums(s);
#pragma omp barrier
    ReduceGradBufferShare(grad);
  }
  grad_buffers_clear = true;
  if (alone) {
    // The mesh held the evaluation up when the other threads had little left to do once it was
    // done; a slow turn of a busy machine is not enough to give it up.
    const bool late = mesh_seconds > 0.8 * (omp_get_wtime() - start);
    mesh_late_count = late ? mesh_late_count + 1 : 0;
    if (mesh_late_count >= 3) mesh_on_one_thread = false;
  }
  if (mesh) {
    // The mesh energy joins the total only here, so coulomb_energy is incomplete before this
    // point.
    coulomb_energy += pme.FinishEnergy(form_energies);
    AddToVirial(pme.virial);
  }
  return bond_energy + angle_energy + dihedral_energy + improper_energy + coulomb_energy +
         lj_energy;
}

// Only the edge lengths of the cell are used, not its angles. Without periodic boundaries the cell
// is ignored.
double CHARMMPotential::CalcEnergyGrad(const Cell& cell, const Vec3D* coords, Vec3D* grad) {
  if (use_pbc) {
    Vec3D v[3];
    cell.GetVectors(v[0], v[1], v[2]);
    bool changed = false;
    for (int k = 0; k < 3; ++k) {
      const double L = std::sqrt(v[k].x * v[k].x + v[k].y * v[k].y + v[k].z * v[k].z);
      // The minimum image finds every pair within the cutoff only while no edge is shorter
      // than twice the cutoff; a shrinking constant-pressure box must stop there.
      if (!(L >= 2.0 * rcutoff))
        RunStatus::ErrorTerminate(
            "The box length (%.5f) has become smaller than twice the cutoff distance (%.5f*2 = %.5f): the periodic box shrank too far. (in %s at line %d, %s)",
            L, rcutoff, 2.0 * rcutoff, VEXALO_WHERE);
      if (L != box[k]) changed = true;
      box[k] = L;
      inv_box[k] = 1.0 / box[k];
    }
    // The pair lists check the box change themselves.
    if (changed && electrostatics == 1) pme.SetBox(box);
  }
  return CalcEnergyGrad(coords, grad);
}

// The gradient comes from the ordinary driver with form_energies cleared; the flag is set back
// afterwards so that the next full evaluation forms energies again. The NaNs keep stale or partial
// sums from being taken for results.
void CHARMMPotential::CalcGrad(const Cell& cell, const Vec3D* coords, Vec3D* grad) {
  form_energies = false;
  CalcEnergyGrad(cell, coords, grad);
  form_energies = true;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  bond_energy = angle_energy = dihedral_energy = improper_energy = coulomb_energy = lj_energy = nan;
  for (double& w : virial) w = nan;
}

// Threads call this at the same time from PublishThreadSums, hence the named critical section.
void CHARMMPotential::AddToVirial(const double* w) {
#pragma omp critical(charmm_virial_sum)
  for (int k = 0; k < 9; ++k) virial[k] += w[k];
}

Cell CHARMMPotential::GetCell() const {
  Cell cell;
  // The three angles are pi/2 in radians. Without periodic boundaries the default-constructed cell
  // is returned.
  if (use_pbc) cell.Set(box[0], box[1], box[2], 1.5707963267948966, 1.5707963267948966,
                        1.5707963267948966);
  return cell;
}

void CHARMMPotential::GetEnergyComponents(double& bond, double& angle, double& dihedral,
                                          double& improper, double& coulomb, double& lj) const {
  bond = bond_energy;
  angle = angle_energy;
  dihedral = dihedral_energy;
  improper = improper_energy;
  coulomb = coulomb_energy;
  lj = lj_energy;
}

void CHARMMPotential::UpdatePairList(const Vec3D* coords) {
  if (use_cutoff) point_cloud.UpdatePairLists(num_atoms, coords, rcutoff, 2.5, use_pbc, box, pair_list);
}

// Scans the whole bond list on each call and returns the partners ascending, without duplicates.
// `atom` counts from 0, though the message counts from 1.
void CHARMMPotential::GetBondedAtoms(int atom, std::vector<int>& out) const {
  if (atom < 0 || atom > num_atoms - 1)
    RunStatus::ErrorTerminate("Invalid atom index \"%d\". It should be in [1, %d]. (in %s at line %d, %s)",
                              atom + 1, num_atoms, VEXALO_WHERE);
  out.clear();
  for (const auto& b : bonds) {
    if (b[0] == atom) out.push_back(b[1]);
    if (b[1] == atom) out.push_back(b[0]);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

// Skips the zeroing when the last reduction left the buffers clean. The flag is cleared in any
// case because the caller is about to write to them.
void CHARMMPotential::ResetGradBuffer() {
  if (!grad_buffers_clear) {
#pragma omp parallel for schedule(static) num_threads(num_grad_buffers)
    for (int i = 0; i < num_atoms; ++i)
      for (int t = 0; t < num_grad_buffers; ++t) grad_buffers[t][i] = Vec3D();
  }
  grad_buffers_clear = false;
}

// The work-shared loop binds to the caller's parallel region; called outside one, a single thread
// handles all atoms. Each buffer entry is zeroed as it is read, but grad_buffers_clear is left to
// the caller, who sets it once after the region.
void CHARMMPotential::ReduceGradBufferShare(Vec3D* grad) {
  // Every atom receives the buffers in buffer order, as buffer-by-buffer passes would add them.
#pragma omp for schedule(static)
  for (int i = 0; i < num_atoms; ++i)
    for (int t = 0; t < num_grad_buffers; ++t) {
      Vec3D& b = grad_buffers[t][i];
      grad[i].x += b.x;
      grad[i].y += b.y;
      grad[i].z += b.z;
      b = Vec3D();
    }
}

void CHARMMPotential::ReduceGradBuffer(Vec3D* grad) {
#pragma omp parallel num_threads(num_grad_buffers)
  ReduceGradBufferShare(grad);
  grad_buffers_clear = true;
}

// Threads add their sums in order of arrival, so the last digits of the totals can vary between
// runs.
void CHARMMPotential::PublishThreadSums(const ThreadSums& s) {
#pragma omp critical(charmm_energy_sum)
  {
    bond_energy += s.bond;
    angle_energy += s.angle;
    dihedral_energy += s.dihedral;
    improper_energy += s.improper;
    coulomb_energy += s.coulomb;
    lj_energy += s.lj;
  }
  AddToVirial(s.w);
}

// Adds to `grad`, the energies and the virial without zeroing them, and does not update pair
// lists, so the caller prepares both. The region's closing barrier ensures that all buffers are
// filled before the reduction.
void CHARMMPotential::RunTerms(const Vec3D* x, Vec3D* grad, TermsFunction terms) {
  ResetGradBuffer();
#pragma omp parallel num_threads(num_grad_buffers)
  {
    ThreadSums s(grad_buffers[omp_get_thread_num()].data());
    (this->*terms)(x, s);
    PublishThreadSums(s);
  }
  ReduceGradBuffer(grad);
}

}  // namespace vexalo
