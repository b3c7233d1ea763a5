// The CHARMM force field of the MM atoms of a model: set-up from parameter tables, topology and
// the "charmm" block, and energies and gradients with cutoffs or particle-mesh Ewald.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "charmm/CHARMMParameterFiles.h"
#include "charmm/FepDualtop.h"
#include "charmm/MolecularMechanicsTopology.h"
#include "charmm/ParticleMeshEwald.h"
#include "charmm/PointCloud.h"
#include "charmm/RInvTable.h"
#include "chem/Cell.h"
#include "chem/Vec3D.h"

namespace vexalo {

class CHARMMPotential {
 public:
  static constexpr double Degree2Radian = 0.017453292519943295;
  // Coulomb constant, kcal mol^-1 Angstrom e^-2, and its square root (the charge scale).
  static constexpr double CoulombConstant = 332.063711;
  static constexpr double SqrtCoulombConstant = 18.22261537211385;

  // Settings of the "charmm" block.
  struct CHARMMArgs {
    std::string topology;
    std::vector<std::string> parameters;
    std::vector<int> zero_charge_atoms;
    std::vector<int> zero_charge_resid;
    double scaling14 = 1.0;
    double rcutoff = 15.0;
    double rswitch = 10.0;
    bool use_pbc = false;
    double lbox[3] = {0.0, 0.0, 0.0};
    int electrostatic = 0;  // 0 cutoff, 1 particle-mesh Ewald
    int pmek[3] = {64, 64, 64};

    void Set(const std::vector<std::string>& lines);
  };

  struct NonbondedParam {
    double scaled_charge = 0.0;
    double sqrt_epsilon = 0.0;  // sqrt(-epsilon)
    double half_rmin = 0.0;
  };
  struct LennardJonesABParam {
    double A = 0.0;
    double B = 0.0;
  };
  using Pair = std::array<int, 2>;

  CHARMMPotential() = default;
  CHARMMPotential(const CHARMMPotential&) = delete;
  CHARMMPotential& operator=(const CHARMMPotential&) = delete;

  void Initialize(const CHARMMParameterFiles& files, const MolecularMechanicsTopology& topology,
                  const CHARMMArgs& args);
  double CalcEnergyGrad(const Vec3D* coords, Vec3D* grad);
  // When periodic, takes the box lengths from the cell first (the box stays orthorhombic) and
  // keeps them for later evaluations; the reciprocal-space solver and the pair lists follow a
  // changed box. A box edge below twice the cutoff stops the run.
  double CalcEnergyGrad(const Cell& cell, const Vec3D* coords, Vec3D* grad);
  // The gradient alone, as CalcEnergyGrad(cell, ...) forms it: the pair and mesh energies and
  // the virial are not formed, and the energies and virial it leaves are not numbers.
  void CalcGrad(const Cell& cell, const Vec3D* coords, Vec3D* grad);
  Cell GetCell() const;
  // The virial W = -sum over the terms of (relative position) x (gradient) of the last
  // evaluation, row by row (xx xy xz yx ... zz), kcal/mol: every pair and bonded term with the
  // difference vectors it used (minimum images under periodic boundaries) and, under PME, the
  // reciprocal-space virial. Its trace over 3V is -dE/dV of the box; without periodic
  // boundaries it is the plain -sum of position x gradient.
  void GetVirial(double* w) const {
    for (int k = 0; k < 9; ++k) w[k] = virial[k];
  }
  // w -= a x b (a relative position, b the gradient on it), row by row.
  template <class A, class G>
  static void SubtractOuter(double* w, const A& a, const G& b) {
    w[0] -= a.x * b.x;
    w[1] -= a.x * b.y;
    w[2] -= a.x * b.z;
    w[3] -= a.y * b.x;
    w[4] -= a.y * b.y;
    w[5] -= a.y * b.z;
    w[6] -= a.z * b.x;
    w[7] -= a.z * b.y;
    w[8] -= a.z * b.z;
  }
  void AddToVirial(const double* w);
  void GetEnergyComponents(double& bond, double& angle, double& dihedral, double& improper,
                           double& coulomb, double& lj) const;
  int GetNumAtoms() const { return num_atoms; }
  const std::vector<double>& GetCharges() const { return charges; }
  const double* GetPBC() const { return use_pbc ? box : nullptr; }
  bool UseCutoff() const { return use_cutoff; }
  const std::vector<std::vector<int>>& GetPairList() const { return pair_list; }
  void UpdatePairList(const Vec3D* coords);
  // Brings the pair list up to date and, after a build, the pairs of the real-space loops: per
  // atom i, its partners j < i in the list that are not excluded, ascending, in
  // short_pairs[short_pair_start[i] .. short_pair_start[i + 1]); then the pruned pairs the
  // loops read, those of them that lay within rcutoff + InnerSkin at the last pruning, in the
  // same order, in inner_pairs[short_pair_start[i] .. inner_pair_end[i]). They are pruned again
  // after a build or when an atom has moved more than half of InnerSkin since (less what the box
  // edges have changed), so that they hold every pair within the cutoff.
  void UpdateShortRangePairs(const Vec3D* coords);
  static constexpr double InnerSkin = 1.2;
  // The short-range pairs of the current build of the pair list.
  void DeriveShortRangePairs();
  // d - L round(d / L) per axis, rounding half away from zero.
  void CalcMinimumImage(Vec3D& d) const {
    d.x -= box[0] * RoundHalfAway(d.x * inv_box[0]);
    d.y -= box[1] * RoundHalfAway(d.y * inv_box[1]);
    d.z -= box[2] * RoundHalfAway(d.z * inv_box[2]);
  }
  // d - L round(d / L) per axis, rounding to nearest: one instruction per axis where
  // RoundHalfAway takes several, for the pair loops. It differs from CalcMinimumImage only
  // where a component lies exactly half a box edge away, where both images are equally near
  // and r^2 is the same.
  void CalcNearestImage(Vec3D& d) const {
    d.x -= box[0] * std::nearbyint(d.x * inv_box[0]);
    d.y -= box[1] * std::nearbyint(d.y * inv_box[1]);
    d.z -= box[2] * std::nearbyint(d.z * inv_box[2]);
  }
  // The vector from atom a to atom b of a bonded term, the minimum image in a periodic box.
  Vec3D BondVector(const Vec3D* x, int a, int b) const {
    Vec3D d(x[b].x - x[a].x, x[b].y - x[a].y, x[b].z - x[a].z);
    if (use_pbc) CalcMinimumImage(d);
    return d;
  }
  static double RoundHalfAway(double t) {
    // Exact for |t| < 2^52; larger quotients are integral already. Without branches, so that
    // loops over many pairs run side by side.
    const double r = std::trunc(t + (t >= 0.0 ? 0.5 : -0.5));
    return (t < 4.5e15 && t > -4.5e15) ? r : t;
  }
  void GetBondedAtoms(int atom, std::vector<int>& out) const;
  // The per-thread gradient buffers: Reset before the terms are added to them, Reduce adds
  // them to `grad` and clears them again (a Reset after a Reduce has nothing to clear).
  void ResetGradBuffer();
  void ReduceGradBuffer(Vec3D* grad);
  // The Reduce of the calling thread's share of the atoms, inside a parallel region after all
  // terms are in.
  void ReduceGradBufferShare(Vec3D* grad);

  // One thread's share of an evaluation: its gradient buffer, energies and virial.
  struct ThreadSums {
    explicit ThreadSums(Vec3D* buffer) : g(buffer) {}
    Vec3D* g;
    double bond = 0.0, angle = 0.0, dihedral = 0.0, improper = 0.0, coulomb = 0.0, lj = 0.0;
    double w[9] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  };
  // The terms of one kind, the calling thread's share of them (work-shared loops without a
  // closing barrier, to be called inside a parallel region; outside one, all of them).
  using TermsFunction = void (CHARMMPotential::*)(const Vec3D*, ThreadSums&) const;
  void AddBondTerms(const Vec3D* x, ThreadSums& s) const;
  void AddAngleTerms(const Vec3D* x, ThreadSums& s) const;
  void AddDihedralTerms(const Vec3D* x, ThreadSums& s) const;
  void AddImproperTerms(const Vec3D* x, ThreadSums& s) const;
  void AddCutoff14Terms(const Vec3D* x, ThreadSums& s) const;
  void AddAllPairTerms(const Vec3D* x, ThreadSums& s) const;
  void AddEwald14Terms(const Vec3D* x, ThreadSums& s) const;
  // The pairs within the cutoff, of the lists brought up to date by UpdateShortRangePairs.
  void AddShortRangeTerms(const Vec3D* x, ThreadSums& s) const;
  // The 1-4, excluded and other pairs of the electrostatics scheme (real space only).
  void AddNonbondedTerms(const Vec3D* x, ThreadSums& s) const;
  // The pair lists the scheme uses, brought up to date (outside parallel regions).
  void UpdateNonbondedPairs(const Vec3D* coords);
  // Adds a thread's energies and virial to the totals.
  void PublishThreadSums(const ThreadSums& s);
  // The terms of one kind on all threads, added to `grad` and to the totals.
  void RunTerms(const Vec3D* x, Vec3D* grad, TermsFunction terms);
  void Print() const;

  // Set-up steps.
  void ExtractParameters(const CHARMMParameterFiles& files,
                         const MolecularMechanicsTopology& topology);
  void SetZeroChargeAtoms(const CHARMMArgs& args);
  void FormNonbondedPairs();
  void BuildNonbondedPairParameters();

  // Bonded terms.
  double CalcBondEnergyGrad(const Vec3D* coords, Vec3D* grad);
  double CalcAngleEnergyGrad(const Vec3D* coords, Vec3D* grad);
  double CalcDihedralEnergyGrad(const Vec3D* coords, Vec3D* grad);
  double CalcImproperEnergyGrad(const Vec3D* coords, Vec3D* grad);

  // Nonbonded terms.
  void CalcCutoffNonbondedEnergyGradFor14AndBondedPairs(const Vec3D* coords, Vec3D* grad);
  void CalcCutoffNonbondedEnergyGradForAllPairsWithCutoff(const Vec3D* coords, Vec3D* grad);
  void CalcCutoffNonbondedEnergyGradForAllPairsWithoutCutoff(const Vec3D* coords, Vec3D* grad);
  void CalcEwaldNonbondedEnergyGradFor14AndBondedPairs(const Vec3D* coords, Vec3D* grad);
  void CalcEwaldShortNonbondedEnergyGradForAllPairs(const Vec3D* coords, Vec3D* grad);
  void CalcCutoffNonbondedEnergyGradWithCAB(double C, double A, double B, double r2,
                                            double& ecoul, double& elj, double& g) const;
  void CalcEwaldAllRangeNonbondedEnergyGradWithCAB(double C, double A, double B, double r2,
                                                   double& ecoul, double& elj, double& g) const;
  void CalcEwaldShortNonbondedEnergyGradWithCAB(double C, double A, double B, double r2,
                                                double& ecoul, double& elj, double& g) const;
  // The same from the table alone, given the pair's first interpolation node k
  // (RInvTable::Node of 1/r, -1 outside the table: the outputs are then not the pair's and the
  // result is false) and the six table values from node k on. Written to run side by side over
  // many pairs whose table values were read beforehand.
  inline bool CalcEwaldShortFromTable(double C, double A, double B, double r2, int k, double e0,
                                      double g0, double e1, double g1, double e2, double g2,
                                      double& ecoul, double& elj, double& g) const;
  // Lennard-Jones of a pair at f = 1/r^2 and rinv = 1/r: energy and (1/r) dE/dr, switched
  // from rswitch on.
  inline void CalcSwitchedLennardJones(double A, double B, double r2, double f, double rinv,
                                       double& elj, double& g) const;
  inline double SwitchF(double r2, double rinv, double& dS) const;
  double ShiftF(double r2, double rinv, double& dS) const;

  // Alchemical evaluation: block 1 is switched off with 1 - lambda, block 2 switched on with
  // lambda. The lambda vector holds the global lambda of the bonded terms, then the Coulomb
  // lambdas of blocks 1 and 2 and the Lennard-Jones lambdas of blocks 1 and 2. Both drivers
  // return (through `block_energy`, or as their value) the block-coupled energy: every term
  // that depends on lambda, the whole reciprocal-space energy included.
  double CalcEnergyGrad_Lambda(const Vec3D* coords, Vec3D* grad, std::vector<double> lambdas,
                               const FepDualtop& settings, double& block_energy);
  double CalcEnergy_Lambda(const Vec3D* coords, std::vector<double> lambdas,
                           const FepDualtop& settings);
  void SetFepSettings(const std::vector<double>& lambdas, const FepDualtop& settings);
  double GetBlockCoupledEnergy() const;

  double CalcBondEnergyGrad_Lambda(const Vec3D* coords, Vec3D* grad);
  double CalcAngleEnergyGrad_Lambda(const Vec3D* coords, Vec3D* grad);
  double CalcDihedralEnergyGrad_Lambda(const Vec3D* coords, Vec3D* grad);
  double CalcImproperEnergyGrad_Lambda(const Vec3D* coords, Vec3D* grad);

  double CalcNonbondedEnergyGrad_Lambda(const Vec3D* coords, Vec3D* grad, double lambda_C1,
                                        double lambda_C2, double lambda_LJ1, double lambda_LJ2);
  double CalcNonbondedEnergy_Lambda(const Vec3D* coords, double lambda_C1, double lambda_C2,
                                    double lambda_LJ1, double lambda_LJ2);
  double CalcCutoffNonbondedEnergyGradFor14AndBondedPairs_Lambda(const Vec3D* coords, Vec3D* grad,
                                                                 double lambda_C1, double lambda_C2,
                                                                 double lambda_LJ1,
                                                                 double lambda_LJ2);
  double CalcCutoffNonbondedEnergyFor14AndBondedPairs_Lambda(const Vec3D* coords,
                                                             double lambda_C1, double lambda_C2,
                                                             double lambda_LJ1, double lambda_LJ2);
  double CalcCutoffNonbondedEnergyGradForAllPairsWithCutoff_Lambda(
      const Vec3D* coords, Vec3D* grad, double lambda_C1, double lambda_C2, double lambda_LJ1,
      double lambda_LJ2);
  double CalcCutoffNonbondedEnergyForAllPairsWithCutoff_Lambda(const Vec3D* coords,
                                                               double lambda_C1, double lambda_C2,
                                                               double lambda_LJ1,
                                                               double lambda_LJ2);
  double CalcCutoffNonbondedEnergyGradForAllPairsWithoutCutoff_Lambda(
      const Vec3D* coords, Vec3D* grad, double lambda_C1, double lambda_C2, double lambda_LJ1,
      double lambda_LJ2);
  double CalcCutoffNonbondedEnergyForAllPairsWithoutCutoff_Lambda(const Vec3D* coords,
                                                                  double lambda_C1,
                                                                  double lambda_C2,
                                                                  double lambda_LJ1,
                                                                  double lambda_LJ2);
  double CalcEwaldNonbondedEnergyGradFor14AndBondedPairs_Lambda(const Vec3D* coords, Vec3D* grad,
                                                                double lambda_C1, double lambda_C2,
                                                                double lambda_LJ1,
                                                                double lambda_LJ2);
  double CalcEwaldNonbondedEnergyFor14AndBondedPairs_Lambda(const Vec3D* coords, double lambda_C1,
                                                            double lambda_C2, double lambda_LJ1,
                                                            double lambda_LJ2);
  double CalcEwaldShortNonbondedEnergyGradForAllPairs_Lambda(const Vec3D* coords, Vec3D* grad,
                                                             double lambda_C1, double lambda_C2,
                                                             double lambda_LJ1, double lambda_LJ2);
  double CalcEwaldShortNonbondedEnergyForAllPairs_Lambda(const Vec3D* coords, double lambda_C1,
                                                         double lambda_C2, double lambda_LJ1,
                                                         double lambda_LJ2);
  // Soft-core pair kernels: the Coulomb part of the plain kernel at sqrt(r2 + beta_soft t_C),
  // the Lennard-Jones part at sqrt(r2 + alpha_soft t_LJ); gradient factors (1/r) dE/dr at those
  // distances, to be applied to the true difference vector.
  void CalcCutoffNonbondedEnergyGradWithCAB_Lambda(double C, double A, double B, double r2,
                                                   double& ecoul, double& elj, double& gcoul,
                                                   double& glj, double t_LJ, double t_C) const;
  void CalcEwaldShortNonbondedEnergyGradWithCAB_Lambda(double C, double A, double B, double r2,
                                                       double& ecoul, double& elj, double& gcoul,
                                                       double& glj, double t_LJ,
                                                       double t_C) const;
  void CalcEwaldAllRangeNonbondedEnergyGradWithCAB_Lambda(double C, double A, double B, double r2,
                                                          double& ecoul, double& elj,
                                                          double& gcoul, double& glj, double t_LJ,
                                                          double t_C) const;
  // The block rules of a pair (blocks bi, bj): false when the pair is left out (block 1 with
  // block 2); otherwise the factors of its Coulomb and Lennard-Jones parts and their soft-core
  // lambdas.
  bool BlockFactors(int bi, int bj, double lambda_C1, double lambda_C2, double lambda_LJ1,
                    double lambda_LJ2, double& f_C, double& f_LJ, double& t_C,
                    double& t_LJ) const;
  double CalcPME_ParamInterpolation(const Vec3D* coords, Vec3D* grad, double lambda_C1,
                                    double lambda_C2);
  double CalcPME_EnergyInterpolation(const Vec3D* coords, Vec3D* grad, double lambda_C1,
                                     double lambda_C2);

  ParticleMeshEwald pme;
  double ewald_beta = 0.0, ewald_beta_2_sqrt_pi = 0.0;
  PointCloud point_cloud;
  std::vector<std::vector<int>> pair_list;
  std::vector<int> short_pair_start, short_pairs;
  long long short_pairs_build = -1;  // the point cloud's build they were taken from
  std::vector<int> inner_pairs, inner_pair_end;
  std::vector<Vec3D> inner_reference;  // the positions and box of the last pruning
  double inner_reference_box[3] = {0.0, 0.0, 0.0};
  long long inner_pairs_build = -1;  // the build of the short-range pairs they were pruned from
  bool use_pbc = false;
  double box[3] = {0.0, 0.0, 0.0};
  double inv_box[3] = {0.0, 0.0, 0.0};
  double scaling14 = 1.0;
  double rcutoff = 0.0, rcutoff2 = 0.0, inv_rcutoff2 = 0.0;
  double rswitch = 0.0, rswitch2 = 0.0;
  double switch_norm = 0.0, switch_deriv_norm = 0.0;
  double shift_deriv_factor = 0.0;
  bool use_cutoff = false;
  int electrostatics = 0;
  int num_atoms = 0;
  std::vector<MolecularMechanicsTopology::Atom> atoms;
  std::vector<MolecularMechanicsTopology::Pair> bonds;
  std::vector<CHARMMParameterFiles::BondParam> bond_params;
  std::vector<MolecularMechanicsTopology::Triple> angles;
  std::vector<CHARMMParameterFiles::AngleParam> angle_params;
  std::vector<MolecularMechanicsTopology::Quad> dihedrals;
  std::vector<std::vector<CHARMMParameterFiles::DihedralParam>> dihedral_params;
  std::vector<MolecularMechanicsTopology::Quad> impropers;
  std::vector<CHARMMParameterFiles::ImproperParam> improper_params;
  std::vector<double> charges;
  std::vector<CHARMMParameterFiles::LennardJonesParam> lj_params;
  std::vector<Pair> excluded_pairs;
  // Per atom i, the excluded partners j < i in ascending order: the pair loops skip them
  // instead of adding their terms and taking them off again, which at bonded
  // distances (Lennard-Jones of 1e4-1e5 kcal/mol) would cost digits of the energy.
  std::vector<std::vector<int>> excluded_below;
  std::vector<Pair> pairs14;
  std::vector<double> pair14_charge_products;
  std::vector<LennardJonesABParam> pair14_lj_ab;
  std::vector<NonbondedParam> atom_nonbonded_params;
  std::vector<int> atom_type_indices;
  int num_atom_types = 0;
  std::vector<LennardJonesABParam> type_lj_ab_table;
  RInvTable rinv_table;
  std::vector<std::vector<Vec3D>> grad_buffers;
  int num_grad_buffers = 1;
  bool grad_buffers_clear = true;
  double virial[9] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  bool form_energies = true;  // cleared by CalcGrad during its evaluation
  // The mesh on one thread while the others start on the other terms, until it has held up
  // three evaluations in a row; from then on on all threads, step by step.
  bool mesh_on_one_thread = true;
  int mesh_late_count = 0;
  double bond_energy = 0.0, angle_energy = 0.0, dihedral_energy = 0.0, improper_energy = 0.0,
         coulomb_energy = 0.0, lj_energy = 0.0;
  // The switching window is empty (rswitch equal to rcutoff): Lennard-Jones is truncated.
  bool empty_switch_window = false;

  FepDualtop fep_dualtop;
  std::vector<double> fep_lambdas;
  std::vector<int> atom_blocks;  // 0 block 1, 1 block 2, 2 environment
  std::string fep_pme_scheme;
  bool fep_annihilation = false;
  bool fep_nointradecouple = false;
  double soft_alpha = 0.0;
  double soft_beta = 0.0;
  double block_bond_energy[3] = {0.0, 0.0, 0.0};
  double block_angle_energy[3] = {0.0, 0.0, 0.0};
  double block_dihedral_energy[3] = {0.0, 0.0, 0.0};
  double block_improper_energy[3] = {0.0, 0.0, 0.0};
  double block_coulomb_energy[3] = {0.0, 0.0, 0.0};
  double block_lj_energy[3] = {0.0, 0.0, 0.0};
  double cross_bond_energy[2] = {0.0, 0.0};
  double cross_angle_energy[2] = {0.0, 0.0};
  double cross_dihedral_energy[2] = {0.0, 0.0};
  double cross_improper_energy[2] = {0.0, 0.0};
  double cross_coulomb_energy[2] = {0.0, 0.0};
  double cross_lj_energy[2] = {0.0, 0.0};
  double pme_lambda_energy = 0.0;
  // Set by the energy-only driver: pairs of two environment atoms, which never enter the
  // block-coupled energy, are not evaluated (the nonbonded totals then lack them).
  bool fep_block_pairs_only = false;
};

}  // namespace vexalo
