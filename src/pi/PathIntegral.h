// Path-integral Monte Carlo and path-integral free-energy perturbation: the option record of one
// "pi" task step (read from block "pimc", "pifep" or "pifep_analysis"), the run state, the bead
// arrays of the ring polymer and the geometry operations on them.
#pragma once

#include <sys/time.h>

#include <istream>
#include <string>
#include <utility>
#include <vector>

#include "chem/Molecule.h"
#include "chem/Vec3D.h"
#include "nddo/NDDO.h"
#include "pi/Variance.h"
#include "scf/SCFOptions.h"

namespace vexalo {

class ComputationalData;
class InputFile;

class PathIntegral {
 public:
  PathIntegral() {}
  ~PathIntegral() {}

  struct PIArgs {
    int type = 0;  // ensemble: 0 NVT
    int num_blocks = 10;
    int blocks_to_equiv = 0;
    int steps_per_block = 1;
    int num_beads = 20;  // as read; the run adjusts it to the sampling and action
    double temp = 298.15;  // K
    double atom_disp = 0.3;  // an atom of mass m (electron masses) moves up to sqrt(atom_disp/m) bohr
    double init_disp = 0.1;  // bohr
    int sampling = 1;  // 1 staging, 0 bisection
    int action = 0;    // 0 primitive, 1 Takahashi-Imada, 2 Suzuki-Chin, 3 Chin
    double alpha = 0.3;
    double a1 = 0.1;
    double t0 = 0.1;
    int num_bead_disp_per_step = 10;
    int bisection_level = 6;
    double min_energy = 0.0;  // Hartree, subtracted from every bead energy
    bool pifep = false;
    bool seed_geo_from_file = false;
    std::string seed_geo_file;
    bool restart = false;
    std::string restart_file;
    std::string checkpoint_fn = "chk";
    bool reverse_mass_perturbation = false;
    int random_seed = 0;  // read only when random_seed_given
    bool random_seed_given = false;
    // 0-based atoms whose isotopes are exchanged, ascending, without repeats; the inner lists
    // stay empty.
    std::vector<std::pair<int, std::vector<std::pair<int, std::vector<int>>>>> isotope_atoms;
    std::vector<std::pair<int, int>> isotope_ranges;  // 1-based "a-b" ranges of isotope_indices, as read
    std::vector<int> isotope_num;
    bool all_atoms_quantised = true;
    std::vector<int> quantised_atoms_list;  // 1-based, ranges expanded, in input order
    std::vector<std::pair<int, int>> quantised_ranges;  // the ranges of quantised_atoms_list, as read
    int num_pifep_samples = 100;
    std::string log_file = "log.dat";
    bool write_log = false;
    bool isotope_indices_given = false;
    bool pifep_analysis = false;
    std::string log_fn;
    int num_classical_coords = 0;  // none given
    SCFArgs scf_args;
    SCFGuess scf_guess;
    NDDO::NDDOArgs nddo_args;

    PIArgs() {}
    // Reads the first of the blocks "pimc", "pifep", "pifep_analysis" the input holds.
    void Setup(const InputFile& input);
    void Set_PIMC(const std::vector<std::string>& lines);
    void Set_PIFEP(const std::vector<std::string>& lines);
    void Set_PIFEPAnalysis(const std::vector<std::string>& lines);
    // Checks both ends of every isotope_indices and quantised_atoms_list range against the
    // molecule's `num_atoms`, then fills `isotope_atoms` (0-based, ascending, without repeats)
    // and `quantised_atoms_list` (expanded in input order) from them.
    void SetAtomLists(int num_atoms);
    // Bead counts of a PI-FEP run for its sampling method and action.
    void PIFEP_SetBeads();
  };

  struct PIBeads;

  // Run state. Positions in bohr, energies in Hartree, masses in electron masses. Numbers are
  // left unset: the initialisation and the drivers set each before it is read.
  struct PISnapshot {
    using BeadPotential = void (*)(const PIArgs&, ComputationalData&, PISnapshot&, PIBeads&, int first,
                                   int last, bool all);
    using Kinetic = Variance::BlockAverageEvalVar;
    using Kinetic_cv = Variance::BlockAverageEvalVar;
    using Potential = Variance::BlockAverageEvalVar;
    using Total_energy = Variance::BlockAverageEvalVar;
    using Total_energy_kecv = Variance::BlockAverageEvalVar;
    using BlockReport = void (*)(const PIArgs&, ComputationalData&, PISnapshot&, PIBeads&, Kinetic&,
                                 Kinetic_cv&, Potential&, Total_energy&, Total_energy_kecv&);
    using ClassicalPotential = void (*)(const PIArgs&, ComputationalData&, PISnapshot&);
    using SampleReport = void (*)(const PIArgs&, ComputationalData&, PISnapshot&, PIBeads&);
    // Accumulator pairs of the free-energy perturbation.
    struct AccumulatorPair {
      Variance::BlockAverageEvalVar block_avg;
      Variance::DoubleAverageEvalVar double_avg;
    };
    using QM_corr = AccumulatorPair;
    using QM_corr_fep = AccumulatorPair;
    using ef = AccumulatorPair;
    using efH = AccumulatorPair;

    std::string blkavg_file;
    std::string log_file;
    std::string ringpolymer_file;
    std::string classical_coord_file;
    std::string seed_geo_file;
    int num_atoms;
    int num_beads;
    int num_ring_coords;  // N (P + 1)
    int num_bead_coords;  // N P
    std::vector<double> masses;
    std::vector<double> masses_iso;
    std::vector<std::string> symbols;
    int initial_seed;
    int seed;  // state of the random-number generator
    std::vector<Vec3D> classical_coords;  // bohr
    bool production;
    std::vector<std::vector<Vec3D>> seed_geometries;  // Angstrom
    int step;
    int block;
    int seed_geo_index;
    timeval block_start;
    timeval block_end;
    double min_energy;
    double kinetic, kinetic_cv, potential, total_energy, total_energy_kecv;
    double kinetic_avg, kinetic_cv_avg, potential_avg, total_energy_avg, total_energy_kecv_avg;
    double kT;
    double beta;
    double kinetic_err, kinetic_cv_err, potential_err, total_energy_err, total_energy_kecv_err;
    int config_index, configs_to_read;
    bool restart_pending;
    double action_old;
    double action;
    bool scf_converged;
    std::vector<double> mass_scale;
    std::vector<std::string> symbols_iso;
    double potential_iso, classical_energy, corr_sample, corr_fep_sample;
    std::vector<int> quantised_atoms;
    double corr_mean, corr_err, corr_fep_mean, corr_fep_err, dG, dG_err, dG_iso, dG_iso_err, ef_sample,
        ef_mean, efH_sample, efH_mean;
    double ca_a1, ca_t0, ca_u0, ca_v1, ca_v2, ca_t1, ca_inv_t1, ca_inv_t0;
    int pe_evaluations;
    BeadPotential bead_potential;
    BeadPotential bead_potential_fep;
    ClassicalPotential classical_potential;
    SampleReport sample_report;
    BlockReport block_report;
    Molecule seed_molecule;
  };

  // Bead arrays. Positions atom by atom (bead k of atom i at i P + k); gradients bead set by bead
  // set (atom i of bead set k at k N + i); ring positions repeat each atom's bead 0 after its
  // bead P - 1 (atom i, ring bead k at i (P + 1) + k). The *_old lists hold the state before a
  // trial move.
  struct PIBeads {
    std::vector<Vec3D> coords;
    std::vector<Vec3D> grads;
    std::vector<Vec3D> ring_coords;
    std::vector<Vec3D> ring_coords_old;
    std::vector<Vec3D> coords_old;
    std::vector<double> bead_pot;  // minus min_energy
    std::vector<double> bead_pot_iso;
    std::vector<Vec3D> centroid;
    std::vector<Vec3D> centroid_old;
    std::vector<Vec3D> coords_angstrom;
    std::vector<double> bead_pot_old;
    std::vector<Vec3D> grads_old;
    std::vector<Vec3D> coords_iso;
    std::vector<Vec3D> grads_corr;
    std::vector<Vec3D> grads_corr_old;
    std::vector<Vec3D> grads_iso;
    std::vector<Vec3D> ring_coords_iso;

    // CHARMM energy of one bead set (N positions, Angstrom) in Hartree; `gradient` (N zero
    // vectors on entry) receives the CHARMM gradient in kcal/mol/Angstrom, unconverted.
    double CalcBeadPotentialEnergy(ComputationalData& data, Vec3D* positions, Vec3D* gradient) const;
  };

  // Path-integral Monte Carlo of every seed geometry (one, the input molecule, without a seed
  // file).
  void Run(const PIArgs& args, ComputationalData& data) const;
  // The sampling loop of one geometry on records prepared by Initialize.
  void DoPIMC(const PIArgs& args, ComputationalData& data, PISnapshot& snap, PIBeads& beads) const;
  void UpdateBlockAverageBeadsCoords(const PISnapshot& snap, const PIBeads& beads, Vec3D* sums) const;
  // Turns the block sums into block averages in place and appends them to the bead file.
  void WriteBlockAverageBeadsCoords(const PIArgs& args, const PISnapshot& snap, Vec3D* sums) const;
  // Output file names, atoms, masses, labels and reference geometry from the model, then
  // InitializeRing and the bead potential of the model kind.
  void Initialize(const PIArgs& args, const ComputationalData& data, PISnapshot& snap, PIBeads& beads) const;
  // The part of the initialisation that needs no model: bead count, temperature factors, Chin
  // coefficients, random seed, sized bead arrays with initial positions and the block report.
  // Expects num_atoms, masses, symbols and classical_coords (bohr) to be set.
  void InitializeRing(const PIArgs& args, PISnapshot& snap, PIBeads& beads) const;
  // Stops the run when `atoms` ring polymers of `beads` beads each (counted before any int
  // holds them) have more bead positions than the bead arrays can index.
  static void CheckRingSize(long long beads, int atoms);
  // Stops the run when a position of `frame` (Angstrom), configuration `configuration` (1-based)
  // of `file`, is not a number of at most kMaxFrameCoordinate in magnitude.
  static void CheckFramePositions(const std::vector<Vec3D>& frame, int configuration, const std::string& file);
  // Limits of the numbers read from seed geometries and classical trajectories (Angstrom) and
  // from checkpoints (bead positions in bohr, and every other number).
  static constexpr double kMaxFrameCoordinate = 1e6;
  static constexpr double kMaxCheckpointPosition = 1e6;
  static constexpr double kMaxCheckpointValue = 1e15;
  // Checkpoint, log line, ring-polymer frame and console row of a finished block (block 0:
  // the state before the first move, with the table header).
  static void BlockReport(const PIArgs& args, ComputationalData& data, PISnapshot& snap, PIBeads& beads,
                          PISnapshot::Kinetic& kinetic, PISnapshot::Kinetic_cv& kinetic_cv,
                          PISnapshot::Potential& potential, PISnapshot::Total_energy& total,
                          PISnapshot::Total_energy_kecv& total_kecv);
  // The sampling state after the last finished block, in the form ReadCheckPointFile reads.
  static void WriteCheckPointFile(const PIArgs& args, const PISnapshot& snap, const PIBeads& beads,
                                  const PISnapshot::Kinetic& kinetic, const PISnapshot::Kinetic_cv& kinetic_cv,
                                  const PISnapshot::Potential& potential, const PISnapshot::Total_energy& total,
                                  const PISnapshot::Total_energy_kecv& total_kecv);
  void ReadSeedCoordFile(const PIArgs& args, PISnapshot& snap) const;
  void ReadCheckPointFile(const std::string& name, PIBeads& beads, PISnapshot& snap, PISnapshot::Kinetic& kinetic,
                          PISnapshot::Kinetic_cv& kinetic_cv, PISnapshot::Potential& potential,
                          PISnapshot::Total_energy& total, PISnapshot::Total_energy_kecv& total_kecv) const;

  // Geometry of bead sets: extraction, centroids, centroid pinning, quantised atoms.
  class PIModule {
   public:
    // out[i] = coords_angstrom[i P + k]; `out` holds at least N elements already.
    void ExtractBeadSet(int k, const PISnapshot& snap, const PIBeads& beads, std::vector<Vec3D>& out) const;
    static void ExtractBeadSetGeneric(int k, const PISnapshot& snap, const Vec3D* positions,
                                      std::vector<Vec3D>& out);
    // centroid[i] = mean over the P beads of atom i.
    static void CalcCentroidGeneric(const PISnapshot& snap, const Vec3D* positions, Vec3D* centroid);
    // Adds the reference position of each atom to all its beads (coords, and coords_iso when
    // isotopes are exchanged); callers subtract the current centroids first.
    void ApplyCentroidConstaint(const PIArgs& args, const PISnapshot& snap, PIBeads& beads) const;
    void DefineQuantisedAtoms(const PIArgs& args, PISnapshot& snap) const;
    void SwapVectorAandVectorBinDouble(std::vector<double>& a, std::vector<double>& b) const;
    void Coordinate_Conversion_bohr2A(const PISnapshot& snap, PIBeads& beads) const;
  };

  // Sets the kinetic, centroid-virial kinetic and potential estimates of the snapshot for the
  // action of `args`, then their two totals.
  void EnergyEstimator(PISnapshot& snap, PIBeads& beads, const PIArgs& args) const;

  // Trial moves. Staging and bisection redraw beads from the free-ring (spring) distribution
  // with the other beads fixed, so an acceptance test needs only the potential part of the
  // action; whole-atom moves are symmetric translations. Every random number is drawn from
  // snap.seed in a fixed order, so a run is reproducible from its seed. Staging moves report
  // the changed beads of the moved atom as first .. last - 1, taken modulo P.
  void Staging_trial_move(const PIArgs& args, PISnapshot& snap, PIBeads& beads, bool move_atoms, int& first,
                          int& last) const;
  void Bisection_trial_move(const PIArgs& args, PISnapshot& snap, PIBeads& beads, bool move_atoms) const;
  // Redraws num_bead_disp_per_step consecutive beads of one atom between two fixed beads.
  void Staging_move(const PIArgs& args, PISnapshot& snap, PIBeads& beads, int& first, int& last) const;
  // The same with the spring pattern of the Chin action (repeating every three beads).
  void Staging_move_ca(const PIArgs& args, PISnapshot& snap, PIBeads& beads, int& first, int& last) const;
  // Replaces every quantum atom's ring by a new free ring of zero centroid; other atoms end at
  // the origin.
  void Bisection_move(const PIArgs& args, PISnapshot& snap, std::vector<Vec3D>& coords) const;
  void Move_atoms(const PIArgs& args, PISnapshot& snap, PIBeads& beads) const;
  // coords_iso = coords scaled by 1/mass_scale per atom.
  void MassPerturbation(PISnapshot& snap, PIBeads& beads) const;
  void Update_ring_coords(const PIArgs& args, const PISnapshot& snap, PIBeads& beads) const;

  // Redraws beads j + 1 .. j + n (modulo P) of atom a between the fixed beads j and j + n + 1
  // from the spring distribution of the action (the Chin pattern for the Chin action); the
  // staging moves draw a and j and call this.
  void StagingSegment(const PIArgs& args, PISnapshot& snap, PIBeads& beads, int a, int j, int n) const;
  void StagingSegmentCa(const PIArgs& args, PISnapshot& snap, PIBeads& beads, int a, int j, int n) const;

  // Masses, substituted masses, labels and mass scales of a PI-FEP configuration from the
  // model and the isotope options; converts classical_coords from Angstrom to bohr in place and
  // prints them.
  void Isotope_info(const PIArgs& args, const ComputationalData& data, PISnapshot& snap) const;

  // Path-integral free-energy perturbation over the configurations of a trajectory.
  void Run_FEP(const PIArgs& args, ComputationalData& data) const;
  // One configuration: classical energy, the bead samples and their exponential averages.
  void DoNVT_FEP(const PIArgs& args, ComputationalData& data, PISnapshot& snap, PIBeads& beads,
                 PISnapshot::QM_corr& corr, PISnapshot::QM_corr_fep& corr_fep, PISnapshot::ef& ef,
                 PISnapshot::efH& efH) const;
  // Reads the next configuration of the trajectory into the model and prepares it; atEnd is
  // set when the trajectory holds no further frame.
  void Initialise_FEP(const PIArgs& args, ComputationalData& data, PISnapshot& snap, PIBeads& beads,
                      std::istream& trajectory, bool& atEnd) const;
  // The part of Initialise_FEP that needs no model: Chin coefficients, temperature factors,
  // seed, bead arrays, quantised atoms and the starting rings. Expects num_atoms, num_beads,
  // masses, mass_scale and classical_coords (bohr) to be set.
  void InitializeRingFEP(const PIArgs& args, PISnapshot& snap, PIBeads& beads) const;
  void WriteCheckpointFile_PIFEP(const std::string& name, const PISnapshot& snap, const PISnapshot::QM_corr& corr,
                                 const PISnapshot::QM_corr_fep& corr_fep, const PISnapshot::ef& ef,
                                 const PISnapshot::efH& efH) const;
  void ReadCheckpointFile_FEP(const std::string& name, PISnapshot& snap, PISnapshot::QM_corr& corr,
                              PISnapshot::QM_corr_fep& corr_fep, PISnapshot::ef& ef, PISnapshot::efH& efH) const;

  // Averages the quantum corrections of the light and heavy systems over the configurations of
  // a PI-FEP log (exponential averaging) and prints them with the isotope effect.
  void Run_PIFEP_Analysis(const PIArgs& args) const;
};

}  // namespace vexalo
