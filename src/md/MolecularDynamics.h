// Molecular dynamics of any model kind: the "md" block's option record, the run state, the
// set-up with one energy and one output function per model kind, initial velocities, and the
// NVE, NVT (Nose-Hoover chains) and NPT integrators with their appended output files.
//
// Units inside the engine: energy J/mol, length Angstrom, time ps, velocity Angstrom/ps,
// gradient (energy derivative, not force) J/mol/Angstrom, mass 10 x g/mol so that
// mass x velocity^2 is J/mol, pressure J/mol per cubic Angstrom.
#pragma once

#include <sys/time.h>

#include <string>
#include <vector>

#include "charmm/FepDualtop.h"
#include "chem/Cell.h"
#include "chem/Vec3D.h"
#include "md/NoseHooverChain.h"
#include "nddo/NDDO.h"
#include "scf/SCFOptions.h"

namespace vexalo {

class ComputationalData;
class PlumedWrapper;
class InputFile;

class MolecularDynamics {
 public:
  static constexpr double Rgas = 8.3144598;  // J/(mol K)

  struct MDArgs {
    int type = 0;  // 0 NVE, 1 NVT, 2 NPT
    bool is_fep = false;
    int num_steps = 10;
    double dt = 0.0005;  // ps
    double temp = 273.15;  // K
    int output_freq = 1;
    std::string job_name = "md";
    int temp_nhc_nsteps = 50;
    int temp_nhc_length = 5;
    double temp_nhc_tau = 0.5;  // ps
    std::string vel_fn;
    double max_dr = 5.0;  // Angstrom
    std::string plumed_fn;
    bool use_plumed = false;
    double pressure = 0.06101934371911771;  // 1 atm in J/mol/Angstrom^3
    int press_nhc_nsteps = 200;
    int press_nhc_length = 5;
    double press_nhc_tau = 0.5;  // ps
    SCFArgs scf_args;
    SCFGuess scf_guess;
    NDDO::NDDOArgs nddo_args;  // the NDDO kinds: block "NDDO", method word, gradient on
    FepDualtop fep_dualtop;  // block "fepdualtop", read for the fep types only

    MDArgs() {}
    ~MDArgs() {}
    void Set(const std::vector<std::string>& lines);
    void Setup(const InputFile& input);
  };

  struct MDSnapshot;
  using StepFunction = void (*)(const MDArgs&, ComputationalData&, MDSnapshot&);
  using FepEnergyFunction = void (*)(const FepDualtop&, ComputationalData&, MDSnapshot&, int);
  using FepEnergyOutputFunction = void (*)(const MDArgs&, MDSnapshot&, int);

  struct MDSnapshot {
    std::string log_file, traj_file, vel_file, grad_file, h5md_file, pressure_file;
    int num_atoms = 0;
    int num_system_atoms = 0;  // free-energy perturbation: atoms of the whole system
    // Degrees of freedom left after the centre-of-mass motion (and, in the gas phase, the
    // overall rotation) is taken out; they set the temperature and the thermostat's target.
    int num_dof = 0;
    std::vector<double> masses;
    std::vector<Vec3D> coords;
    std::vector<Vec3D> velocities;
    std::vector<Vec3D> gradients;
    Cell cell;
    NoseHooverChain thermostat;
    double thermostat_energy = 0.0;
    NoseHooverChain barostat_thermostat;
    int step = 0;
    timeval last_output_time{};
    timeval output_time{};
    double kinetic_energy = 0.0;
    double potential_energy = 0.0;
    double total_energy = 0.0;
    double temperature = 0.0;
    double pressure[7] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};  // XX XY XZ YY YZ ZZ, scalar
    // The periodic virial of the last energy (J/mol, row by row), set by the models that
    // give one (the force field); without it the pressure falls back to -sum of g x r.
    bool has_virial = false;
    double virial[9] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    // Cleared by the integrators for steps whose potential energy and virial nothing reads (no
    // output, no bias): a model may then form the gradient alone and leave both as they were.
    bool energies_wanted = true;
    double epsilon = 0.0;
    double barostat_velocity = 0.0;
    double barostat_energy = 0.0;
    StepFunction energy_function = nullptr;
    StepFunction output_function = nullptr;
    // Free-energy perturbation: the integrated atoms (the whole system, or without the
    // appearing block in single topology) and, per window and step, the block-coupled energies
    // of the window itself and of its two neighbours at the window's configurations (J/mol).
    std::string fepout_file, fep_energy_file;
    std::vector<Vec3D> fep_coords;
    std::vector<Vec3D> fep_velocities;
    std::vector<Vec3D> fep_gradients;
    std::vector<std::vector<double>> energies_backward;
    std::vector<std::vector<double>> energies_current;
    std::vector<std::vector<double>> energies_forward;
    double block_energy = 0.0;
    double neighbour_block_energy = 0.0;
    FepEnergyFunction fep_energy_function = nullptr;
    FepEnergyFunction fep_neighbour_energy_function = nullptr;
    StepFunction fep_output_function = nullptr;
    FepEnergyOutputFunction fep_energy_output_function = nullptr;
  };

  MolecularDynamics() {}
  ~MolecularDynamics() {}

  void Run(const MDArgs& args, ComputationalData& data) const;
  void Initialize(const MDArgs& args, const ComputationalData& data, MDSnapshot& snapshot) const;
  void GenerateVelocities(double temperature, int n, const double* masses, const Vec3D* coords,
                          Vec3D* velocities, int dof) const;
  // 3N minus the centre-of-mass motion, minus the overall rotation (two for a linear system,
  // three otherwise) when `periodic` is false; a single atom keeps its three. Velocities read
  // from a file (`velocities` not null) lose these only when they carry no net momentum
  // (angular momentum); null stands for generated velocities, from which both are removed.
  static int CountDegreesOfFreedom(int n, const double* masses, const Vec3D* coords,
                                   const Vec3D* velocities, bool periodic);

  void DoNVE(const MDArgs& args, ComputationalData& data, MDSnapshot& snapshot) const;
  void DoNVT(const MDArgs& args, ComputationalData& data, MDSnapshot& snapshot) const;
  void DoNPT(const MDArgs& args, ComputationalData& data, MDSnapshot& snapshot) const;

  // Kinetic energy (J/mol); `temperature` = 2 K / (dof R).
  double CalcKineticEnergy(int n, const double* masses, const Vec3D* velocities,
                           double& temperature, int dof) const;
  double CalcKineticEnergy(int n, const double* masses, const Vec3D* velocities,
                           double& temperature) const {
    return CalcKineticEnergy(n, masses, velocities, temperature, 3 * n);
  }
  // Kinetic part sum m v x v plus the configurational part, over the volume: the given virial
  // (9 values, row by row) when not null, else -sum of g x r over the atoms (positions as
  // stored, which is the virial only of a model without periodic images).
  double CalcPressure(int n, const double* masses, const Vec3D* coords, const Vec3D* velocities,
                      const Vec3D* gradients, double volume, double* pressure,
                      const double* virial = nullptr) const;
  bool IsMovingTooFast(double displacement, int atom, double max_dr) const;

  // The displacement test of a drift, before any position changes: the lowest-numbered of the n
  // atoms whose step dt |v| is greater than max_dr (or not a number) stops the run, reported by
  // its number counted from 1, or by numbers[i] + 1 when a 0-based numbering is given.
  void CheckDisplacements(int n, const Vec3D* velocities, double dt, double max_dr,
                          const int* numbers = nullptr) const;

  // Stops before the output record of step `s.step` is written when a value it takes is not a
  // finite number, so that the files keep the records of the steps before and nothing of this
  // one: the potential energy and gradients, the coordinates and velocities, the kinetic and
  // total energies, the temperature, the thermostat's energy (NVT, NPT), the barostat's (NPT)
  // and, with `pressure`, the cell volume and the pressure tensor. Energies are shown in the
  // record's units, `energy_factor` times their J/mol.
  static void CheckFiniteRecord(const MDArgs& args, const MDSnapshot& s, double energy_factor, bool pressure);

  // Free-energy perturbation over lambda windows, for the CHARMM model.
  void Run_FEP(const MDArgs& args, ComputationalData& data);
  void Initialize_FEP(const MDArgs& args, const ComputationalData& data, MDSnapshot& snapshot,
                      int window) const;
  void DoNVE_FEP(const MDArgs& args, ComputationalData& data, MDSnapshot& snapshot,
                 int window) const;
  void DoNVT_FEP(const MDArgs& args, ComputationalData& data, MDSnapshot& snapshot,
                 int window) const;
  // The lambda vector of a window: global lambda, Coulomb lambdas of blocks 1 and 2,
  // Lennard-Jones lambdas of blocks 1 and 2.
  static std::vector<double> FepLambdas(const FepDualtop& fep, int window);
  // Free energies between neighbouring windows from the recorded energy tables, by
  // exponential averaging and by the Bennett acceptance ratio, printed and appended to the
  // "-fepout.txt" file.
  void FEP_Analysis(const MDArgs& args, MDSnapshot& snapshot);
  void AllocateSpaces();
  void DoMapFreeE(const MDArgs& args, MDSnapshot& snapshot);
  void DoMapFreeE_BAR(const MDArgs& args, MDSnapshot& snapshot);
  void PrintFreeE(MDSnapshot& snapshot) const;

  int first_window = 0, last_window = 0;  // 0-based windows of the FEP run
  std::vector<double> delta_g;       // kcal/mol, increment to the next window
  std::vector<double> cumulative_g;  // kcal/mol, relative to the first window
  std::vector<double> delta_g_std;   // entry k + 1: deviation of increment k

 private:
  // The run's PLUMED object when "plumed_fn" is given (null otherwise), set up before the first
  // energy so that every evaluation from step 0 on is biased.
  static PlumedWrapper* StartPlumed(const MDArgs& args, const MDSnapshot& snapshot);
  static void ApplyBias(PlumedWrapper* plumed, MDSnapshot& snapshot);
};

}  // namespace vexalo
