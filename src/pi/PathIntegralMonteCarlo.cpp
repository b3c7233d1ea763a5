// Path-integral Monte Carlo: one simulation per seed geometry, each a sequence of blocks of
// Metropolis steps over staging (or bisection) bead moves and whole-atom moves, with blocked
// energy estimators, the block report and the final averages.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pi/PathIntegral.h"
#include "pi/PathIntegralAction.h"
#include "system/Constants.h"
#include "system/PRNG.h"
#include "system/RunStatus.h"
#include "system/Utility.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

// Consecutive failed bead-potential evaluations of one move after which the run stops: a model
// that fails everywhere near the current ring would otherwise redraw the move for ever.
constexpr int kMaxFailedEvaluations = 100;

}  // namespace

// Runs one pass per seed geometry. A single snapshot serves all passes while the beads are built
// anew for each, so whatever Initialize does not reset in the snapshot carries over to the next
// seed. Settings are printed after Initialize because the atom and bead counts are known only
// then.
void PathIntegral::Run(const PIArgs& args, ComputationalData& data) const {
  PISnapshot snap;
  ReadSeedCoordFile(args, snap);
  // Without a seed file there is one pass on the input molecule; a seed list with no frames gives
  // G = 0 and the loop body never runs.
  const int G = args.seed_geo_from_file ? static_cast<int>(snap.seed_geometries.size()) : 1;
  // A checkpoint continues the pass it was written in; the seeds after it start afresh (reading
  // the checkpoint again would bring the loop back to its seed).
  PIArgs pass_args = args;
  // The counter lives in the snapshot because Initialize picks the seed frame by it and the
  // checkpoint records it.
  for (snap.seed_geo_index = 0; snap.seed_geo_index < G; ++snap.seed_geo_index) {
    PIBeads beads;
    Initialize(pass_args, data, snap, beads);
    const int i = snap.seed_geo_index + 1;
    mprintf("\n");
    if (args.num_beads == 1) mprintf("---- Classical Monte Carlo Simulation Begins (%d out ot %d) ----\n", i, G);
    else mprintf("---- Path Integral Monte Carlo Simulation Begins (%d out of %d) ----\n", i, G);
    mprintf("==================================================================\n");
    mprintf("\n");
    mprintf("Number of blocks:                                %8d \n", args.num_blocks);
    mprintf("Number of equilibrative blocks:                  %8d \n", args.blocks_to_equiv);
    mprintf("Number of MC steps per block:                    %8d \n", args.steps_per_block);
    mprintf("\n");
    mprintf("Simulating temperature (K)                    %15.2f \n", args.temp);
    mprintf("Number of atoms:                                 %8d \n", snap.num_atoms);
    mprintf("\n");
    mprintf("The quantum Hamiltonian operator is constructed using ");
    static const char* const schemes[] = {"Primitive approximation scheme\n", "Takahashi-Imada approximation scheme\n",
                                          "Suzuki-Chin approximation scheme\n", "Chin approximation scheme\n"};
    // The range test keeps the index inside the four-entry table; another action value prints no
    // scheme name.
    if (args.action >= 0 && args.action <= 3) mprintf("%s", schemes[args.action]);
    // Prints the bead count Initialize settled on, which can differ from the requested one: 7
    // requested beads become 8 for action 2 and 21 for action 3 under staging.
    mprintf("Number of beads:                                 %8d \n", snap.num_beads);
    mprintf("\n");
    mprintf("Initial displacement parameter (bohr)              %21.8f  \n", args.init_disp);
    mprintf("Atomic displacement parameter (bohr)              %21.8f  \n", args.atom_disp);
    mprintf("\n");
    if (args.num_beads > 1) {
      if (args.sampling == 0) {
        mprintf("bisection sampling method: \n");
        mprintf("level of bisection:                     %9d \n", args.bisection_level);
      } else if (args.sampling == 1) {
        mprintf("staging sampling method\n");
        mprintf("Number of beads displaced per step (staging)    %9d \n", args.num_bead_disp_per_step);
      }
    }
    timeval start, end;
    RunStatus::GetTime(start);
    if (args.type == 0) {
      mprintf("NVT, canonical ensemble simulation:\n");
      mprintf("===================================\n");
      DoPIMC(pass_args, data, snap, beads);
    }
    pass_args.restart = false;
    RunStatus::GetTime(end);
    double seconds = 0.0;
    const std::string duration = RunStatus::GetDuration(end, start, seconds);
    mprintf("\n");
    mprintf("PIMC simulation is finished ... (%d out of %d)\n", snap.seed_geo_index + 1, G);
    mprintf("PIMC simulation consumed %.3f seconds = %s\n", seconds, duration.c_str());
    mprintf("\n");
  }
}

// Sets up the accumulators, starts afresh or from a checkpoint, then runs the blocks up to
// num_blocks. Each move goes through save, trial, bead potentials, action and accept or restore.
// Initialize must have run before, since the bead arrays, beta and the bead_potential and
// block_report pointers come from it.
void PathIntegral::DoPIMC(const PIArgs& args, ComputationalData& data, PISnapshot& snap, PIBeads& beads) const {
  const int N = snap.num_atoms, P = snap.num_beads;
  RunStatus::GetTime(snap.block_start);
  beads.bead_pot_old.assign(P, 0.0);
  PISnapshot::Kinetic kinetic;
  PISnapshot::Kinetic_cv kinetic_cv;
  PISnapshot::Potential potential;
  PISnapshot::Total_energy total;
  PISnapshot::Total_energy_kecv total_kecv;
  // The order here (kinetic, centroid-virial kinetic, potential, total, total with
  // centroid-virial) is repeated in errs, means and labels below. Changing one list alone would
  // attach values to the wrong quantity.
  Variance::BlockAverageEvalVar* const acc[5] = {&kinetic, &kinetic_cv, &potential, &total, &total_kecv};
  const PathIntegralAction::PIMCAction action;
  if (!args.restart) {
    for (Variance::BlockAverageEvalVar* a : acc) a->InitVar(*a);
    snap.kinetic = snap.kinetic_cv = snap.potential = snap.total_energy = snap.total_energy_kecv = 0.0;
    snap.kinetic_avg = snap.kinetic_cv_avg = snap.potential_avg = snap.total_energy_avg = snap.total_energy_kecv_avg =
        0.0;
    snap.kinetic_err = snap.kinetic_cv_err = snap.potential_err = snap.total_energy_err = snap.total_energy_kecv_err =
        0.0;
    snap.pe_evaluations = P;
    snap.bead_potential(args, data, snap, beads, 0, P, true);
    // There is no earlier configuration to fall back on here, so a failure ends the run instead of
    // drawing another move.
    if (!snap.scf_converged)
      RunStatus::ErrorTerminate(
          "The bead potentials of the initial ring polymers could not be evaluated. (in %s at line %d, %s)",
          VEXALO_WHERE);
    // Atoms on top of each other (rings of no width on coincident atoms) give no potential.
    for (int k = 0; k < P; ++k)
      CheckFiniteValue("potential", "bead " + std::to_string(k + 1) + " of the initial ring polymers",
                       beads.bead_pot[k], VEXALO_WHERE);
    snap.block = 0;
    // This action becomes action_old of the first move, so it has to be evaluated from the
    // potentials just computed.
    action.EvalAction(data, snap, beads, snap.action, args);
    snap.production = false;
    // The report of block 0 prints the table heading and writes a first checkpoint; with
    // production off it adds nothing to the log or the centroid file.
    snap.block_report(args, data, snap, beads, kinetic, kinetic_cv, potential, total, total_kecv);
    mprintf("\n");
  } else {
    // The checkpoint holds coordinates, gradients, corrections and potentials, but neither ring
    // coordinates nor centroids. Both are therefore rebuilt from the coordinates before the first
    // move can save or use them.
    ReadCheckPointFile(args.restart_file, beads, snap, kinetic, kinetic_cv, potential, total, total_kecv);
    Update_ring_coords(args, snap, beads);
    beads.centroid.assign(N, Vec3D());
    PIModule::CalcCentroidGeneric(snap, beads.coords.data(), beads.centroid.data());
    snap.production = false;
  }
  // The stored number is that of a finished block, so work resumes at the next one: 0 leads to
  // block 1, a checkpoint of block 7 to block 8.
  snap.block += 1;

  // M is the number of moves in one step, the last of them a whole-atom move. Staging rounds up so
  // that the moves can cover the ring: 16 beads at 5 per move give (16 + 4) / 5 = 4, that is three
  // bead moves and one whole-atom move. One bead leaves only the whole-atom move.
  int M = 1;
  if (P != 1) {
    if (args.sampling == 0) M = static_cast<int>(std::exp2(args.bisection_level));
    else if (args.sampling == 1) M = (P + args.num_bead_disp_per_step - 1) / args.num_bead_disp_per_step;
  }
  {
    // Opening with "w" empties the file once at the start of the pass; the production blocks then
    // append to it.
    FILE* f = std::fopen(snap.blkavg_file.c_str(), "w");
    if (f == nullptr)
      RunStatus::ErrorTerminate("Cannot open file \"%s\" to write block-averaged bead coordinates. (in %s at line %d, %s)",
                                snap.blkavg_file.c_str(), VEXALO_WHERE);
    CloseResultFile(f, snap.blkavg_file, "block-averaged bead coordinates", VEXALO_WHERE);
  }

  PRNG rng;
  std::vector<Vec3D> sums(static_cast<size_t>(N) * P);
  while (snap.block <= args.num_blocks) {
    RunStatus::GetTime(snap.block_start);
    // Decided by block number, so a continued run switches at the same place: with blocks_to_equiv
    // = 10, block 11 is the first to be averaged.
    if (snap.block > args.blocks_to_equiv) snap.production = true;
    snap.pe_evaluations = 0;
    // Cleared for each block because the writer scales the sums in place.
    sums.assign(static_cast<size_t>(N) * P, Vec3D());
    double accepted_atoms = 0.0, accepted_beads = 0.0;
    for (snap.step = 1; snap.step <= args.steps_per_block; ++snap.step) {
      for (int m = 1; m <= M; ++m) {
        const bool whole = P == 1 || m == M;
        // Everything a trial can change is saved first, derived arrays included, so that a
        // rejection can restore it without evaluating the model again. An array added to the trial
        // moves needs a copy here and in the rejection branch.
        beads.coords_old = beads.coords;
        beads.grads_old = beads.grads;
        beads.grads_corr_old = beads.grads_corr;
        beads.ring_coords_old = beads.ring_coords;
        beads.bead_pot_old = beads.bead_pot;
        beads.centroid_old = beads.centroid;
        snap.action_old = snap.action;
        // Forces at least one pass through the loop; bead_potential then sets the flag to tell
        // whether the trial could be evaluated.
        snap.scf_converged = false;
        int failures = 0;
        while (!snap.scf_converged) {
          if (failures == kMaxFailedEvaluations)
            RunStatus::ErrorTerminate(
                "The bead potentials failed %d times in a row in block %d; the trial moves cannot be evaluated. "
                "(in %s at line %d, %s)",
                failures, snap.block, VEXALO_WHERE);
          // Bisection evaluates the whole ring for either kind of move, whereas staging can limit
          // itself to the range its move reports.
          if (args.sampling == 0) {
            Bisection_trial_move(args, snap, beads, whole);
            snap.pe_evaluations += P;
            snap.bead_potential(args, data, snap, beads, 0, P, true);
          } else {
            int first = 0, last = 0;
            Staging_trial_move(args, snap, beads, whole, first, last);
            if (whole) {
              snap.pe_evaluations += P;
              snap.bead_potential(args, data, snap, beads, 0, P, true);
            } else {
              snap.pe_evaluations += last - first;
              // The end of the range is exclusive, hence last + 1 to include the bead at last.
              // Beads outside the range keep the potentials and gradients of the previous
              // configuration.
              snap.bead_potential(args, data, snap, beads, first, last + 1, false);
            }
          }
          ++failures;
        }
        action.EvalAction(data, snap, beads, snap.action, args);
        // Drawn even when the action falls, so each decision takes one number from the stream
        // whatever its outcome.
        const double r = rng.GetRandReal01(snap.seed);
        const double delta = (snap.action - snap.action_old) * snap.beta;
        // Metropolis test: a lower or equal action is taken at once, a higher one with probability
        // exp(-delta). At 300 K beta is about 1052.58 per Hartree, so a rise of 0.001 Hartree
        // gives delta = 1.0526 and is accepted about 35% of the time. A delta that is not a number
        // fails both comparisons and is rejected.
        if (delta <= 0.0 || r <= std::exp(-delta)) {
          if (whole) accepted_atoms += 1.0;
          else accepted_beads += 1.0;
        } else {
          beads.coords = beads.coords_old;
          beads.grads = beads.grads_old;
          beads.grads_corr = beads.grads_corr_old;
          beads.ring_coords = beads.ring_coords_old;
          beads.bead_pot = beads.bead_pot_old;
          beads.centroid = beads.centroid_old;
          snap.action = snap.action_old;
        }
        // Sampled after rejections too: the restored configuration must count once more, or the
        // averages would not follow the Metropolis distribution. Sampling is per move, giving M
        // samples per step.
        if (snap.production) {
          EnergyEstimator(snap, beads, args);
          UpdateBlockAverageBeadsCoords(snap, beads, sums.data());
          kinetic.StepVarUpdate(kinetic, snap.kinetic);
          kinetic_cv.StepVarUpdate(kinetic_cv, snap.kinetic_cv);
          potential.StepVarUpdate(potential, snap.potential);
          total.StepVarUpdate(total, snap.total_energy);
          total_kecv.StepVarUpdate(total_kecv, snap.total_energy_kecv);
        }
      }
    }
    if (snap.production) WriteBlockAverageBeadsCoords(args, snap, sums.data());
    // Every whole-atom move moves all atoms at once and every bead move one ring, so the ratios
    // are accepted moves over attempted moves.
    const double atom_ratio = accepted_atoms / args.steps_per_block;
    // With M = 1 no bead move was attempted and the ratio is set to 0 instead of dividing by zero.
    // With M = 4 and 100 steps, 120 accepted bead moves give 120 / 300 = 0.4.
    const double bead_ratio = M > 1 ? accepted_beads / (static_cast<double>(M - 1) * args.steps_per_block) : 0.0;
    double* const errs[5] = {&snap.kinetic_err, &snap.kinetic_cv_err, &snap.potential_err, &snap.total_energy_err,
                             &snap.total_energy_kecv_err};
    double* const means[5] = {&snap.kinetic_avg, &snap.kinetic_cv_avg, &snap.potential_avg, &snap.total_energy_avg,
                              &snap.total_energy_kecv_avg};
    // Closes the block in each accumulator before reading it; the mean and error are copied to the
    // snapshot, where the report takes them from.
    for (int a = 0; a < 5; ++a) {
      acc[a]->BlockVarUpdate(*acc[a]);
      *errs[a] = 2.0 * acc[a]->CalcBlockVariance(*acc[a]);
      *means[a] = acc[a]->block_mean;
    }
    // Must come after the copies above and before the report, whose checkpoint then stores the
    // accumulators in the state in which the next block begins.
    for (Variance::BlockAverageEvalVar* a : acc) a->Reset(*a);
    snap.block_report(args, data, snap, beads, kinetic, kinetic_cv, potential, total, total_kecv);
    mprintf("           MC acceptance ratio = %f\n", atom_ratio);
    if (P != 1) {
      if (args.sampling == 0) mprintf("           Bisection acceptance ratio = %f\n", bead_ratio);
      else mprintf("           Staging acceptance ratio = %f\n", bead_ratio);
    }
    mprintf("\n");
    RunStatus::GetTime(snap.block_end);
    snap.block += 1;
  }

  mprintf("======================================================================================\n");
  mprintf("Mean energy values and uncertainties are calculated using blocking method\n");
  static const char* const labels[5] = {
      "mean kinetic energy = %.8f +/- %.8f Hartree\n",
      "mean kinetic energy via centroid virial form = %.8f +/- %.8f Hartree\n",
      "mean potential energy = %.8f +/- %.8f Hartree\n",
      "mean total internal energy = %.8f +/- %.8f Hartree\n",
      "mean total internal energy (using CV expression) = %.8f +/- %.8f Hartree\n"};
  // These are the means over the blocks, with the same factor of 2 on the uncertainty as in the
  // block lines.
  for (int a = 0; a < 5; ++a) mprintf(labels[a], acc[a]->total_mean, 2.0 * acc[a]->CalcTotalVariance(*acc[a]));
}

// Adds the current bead positions, in bohr, to the running sums; the division by the number of
// samples waits until the block is written.
void PathIntegral::UpdateBlockAverageBeadsCoords(const PISnapshot& snap, const PIBeads& beads, Vec3D* sums) const {
  const int n = snap.num_bead_coords;
  for (int j = 0; j < n; ++j) {
    const Vec3D& x = beads.coords[j];
    sums[j] = Vec3D(sums[j].x + x.x, sums[j].y + x.y, sums[j].z + x.z);
  }
}

// Turns the sums into mean positions in Angstrom and appends one XYZ frame per bead. The caller's
// sums are overwritten with the means, so they must be cleared before the next block.
void PathIntegral::WriteBlockAverageBeadsCoords(const PIArgs& args, const PISnapshot& snap, Vec3D* sums) const {
  const int N = snap.num_atoms, P = snap.num_beads;
  // Must agree with M in DoPIMC, since it sets how many samples the sums hold: 100 steps of 4
  // moves are 400 samples.
  int M = 1;
  if (P != 1) {
    if (args.sampling == 0) M = static_cast<int>(std::exp2(args.bisection_level));
    else if (args.sampling == 1) M = (P + args.num_bead_disp_per_step - 1) / args.num_bead_disp_per_step;
  }
  const double f = Constants::BohrToAngstrom / (static_cast<double>(args.steps_per_block) * M);
  // Checked before the file is opened, so a bad value leaves the frames of earlier blocks
  // untouched.
  CheckFiniteFileValues(snap.blkavg_file, "block-averaged bead coordinates", "block " + std::to_string(snap.block),
                        sums, N * P, VEXALO_WHERE);
  FILE* out = std::fopen(snap.blkavg_file.c_str(), "a");
  if (out == nullptr)
    RunStatus::ErrorTerminate("Cannot open file \"%s\" to write block-averaged bead coordinates. (in %s at line %d, %s)",
                              snap.blkavg_file.c_str(), VEXALO_WHERE);
  for (int j = 0; j < N * P; ++j) sums[j] = Vec3D(sums[j].x * f, sums[j].y * f, sums[j].z * f);
  for (int k = 0; k < P; ++k) {
    std::fprintf(out, "   %d\n", N);
    std::fprintf(out, " block #%d, bead index %d\n", snap.block, k);
    for (int i = 0; i < N; ++i) {
      // Positions are stored atom by atom, P beads each, so one bead's frame picks every P-th
      // entry: with P = 4, bead 1 of atom 2 is entry 9.
      const Vec3D& r = sums[i * P + k];
      std::fprintf(out, "%s %15.15f %15.15f %15.15f\n", snap.symbols[i].c_str(), r.x, r.y, r.z);
    }
  }
  CloseResultFile(out, snap.blkavg_file, "block-averaged bead coordinates", VEXALO_WHERE);
}

}  // namespace vexalo
