// Path-integral free-energy perturbation: for every classical configuration of a trajectory the
// quantised atoms become free ring polymers pinned at their classical positions, and the
// exponential average of the potential part of the action against the classical energy gives
// the classical-to-quantum free-energy change of the sampled (light) masses and, through
// mass-scaled rings, of the substituted (heavy) masses; their ratio is the isotope effect.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include "pi/PathIntegral.h"
#include "pi/PathIntegralAction.h"
#include "system/RunStatus.h"
#include "system/Utility.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

// Consecutive failed bead-set evaluations of one sample after which the run stops.
constexpr int kMaxFailedEvaluations = 100;

}  // namespace

void PathIntegral::Run_FEP(const PIArgs& args, ComputationalData& data) const {
  // Bisection builds rings of 2^level beads, while the Chin action works on three beads per
  // time slice: the beads beyond the bisection ring would all sit at its first bead.
  if (args.sampling == 0 && args.action == 3)
    RunStatus::ErrorTerminate(
        "The Chin action cannot be sampled by bisection: use staging sampling with it. (in %s at line %d, %s)",
        VEXALO_WHERE);
  PISnapshot snap;
  PIBeads beads;
  snap.classical_coord_file = args.seed_geo_file;
  snap.log_file = args.log_file;
  snap.config_index = 1;
  snap.step = 0;
  // A new run starts the log afresh with its first line: the log of an earlier run stays as it
  // was until then, also when this run stops before. That the file can be written is known
  // from the start.
  bool log_fresh = args.write_log && !args.restart;
  if (args.write_log) {
    FILE* f = std::fopen(snap.log_file.c_str(), "a");
    if (f == nullptr)
      RunStatus::ErrorTerminate("Error opening file: %s\n (in %s at line %d, %s)", snap.log_file.c_str(), VEXALO_WHERE);
    CloseResultFile(f, snap.log_file, "PI-FEP simulation log", VEXALO_WHERE);
  }
  auto open_log = [&](const char* failure) {
    FILE* f = std::fopen(snap.log_file.c_str(), log_fresh ? "w" : "a");
    if (f == nullptr) RunStatus::ErrorTerminate(failure, snap.log_file.c_str(), VEXALO_WHERE);
    log_fresh = false;
    return f;
  };
  const double T = args.temp;
  mprintf("==================================================================\n");
  mprintf("---- Path Integral Free Energy Perturbation Simulation Begins ----\n");
  mprintf("\n");
  mprintf("Number of PI-FEP samples:   %10d \n", args.num_pifep_samples);
  mprintf("Simulating temperature (K)         %18.6f\n", T);
  mprintf("The quantum Hamiltonian operator is constructed using ");
  static const char* const schemes[] = {"Primitive approximation scheme\n", "Takahashi-Imada approximation scheme.\n",
                                        "Suzuki-Chin approximation scheme. (Note: SCA scheme uses even bead number)\n",
                                        "Chin approximation scheme.\n"};
  if (args.action >= 0 && args.action <= 3) mprintf("%s", schemes[args.action]);
  CheckRingSize(args.action == 3 ? 3LL * args.num_beads : args.num_beads, 1);
  snap.num_beads = args.action == 3 ? 3 * args.num_beads : args.num_beads;
  if (args.action == 3) PathIntegralAction::ChinSlices(args, snap.num_beads);
  mprintf("Each atom is discretised into %d beads.\n", snap.num_beads);
  if (args.sampling == 0) {
    mprintf("Bisection sampling method:\n");
    mprintf("level of bisection =           %d\n", args.bisection_level);
  } else {
    mprintf("Staging sampling method:\n");
    mprintf("Number of beads displaced per step (staging)   %9d\n", args.num_bead_disp_per_step);
  }
  PISnapshot::QM_corr corr;
  PISnapshot::QM_corr_fep corr_fep;
  PISnapshot::ef ef;
  PISnapshot::efH efH;
  for (PISnapshot::AccumulatorPair* p : {&corr, &corr_fep, &ef, &efH}) {
    p->block_avg.InitVar(p->block_avg);
    p->double_avg.Init(p->double_avg);
  }
  mprintf("Reading classical trajectory from file:    %s\n", snap.classical_coord_file.c_str());
  mprintf("\n");
  mprintf("==================================================================\n");
  mprintf("\n");
  int valid = 0;
  if (args.restart) {
    ReadCheckpointFile_FEP(args.restart_file, snap, corr, corr_fep, ef, efH);
    valid = snap.config_index - 1;
    snap.configs_to_read = snap.config_index;
    snap.restart_pending = true;
  } else {
    snap.restart_pending = false;
  }
  // Totals over no configuration at all would be reported as a result.
  std::ifstream trajectory;
  if (!IsNonRegularFile(snap.classical_coord_file)) trajectory.open(snap.classical_coord_file);
  if (!trajectory.is_open())
    RunStatus::ErrorTerminate("Cannot open XYZ file \"%s\". %s. (in %s at line %d, %s)",
                              snap.classical_coord_file.c_str(), WhyUnreadable(snap.classical_coord_file).c_str(),
                              VEXALO_WHERE);
  while (true) {
    timeval start, end;
    RunStatus::GetTime(start);
    bool at_end = false;
    Initialise_FEP(args, data, snap, beads, trajectory, at_end);
    if (at_end) break;
    mprintf(" NVT - Canonical ensemble simulation:\n");
    mprintf("=====================================\n");
    DoNVT_FEP(args, data, snap, beads, corr, corr_fep, ef, efH);
    if (snap.scf_converged) {
      ++valid;
      if (args.write_log) {
        FILE* f = open_log("Cannot open file \"%s\" to write PI-FEP simulation log. (in %s at line %d, %s)");
        std::fprintf(f, "%d %15.10f +/- %15.10f %15.10f +/- %15.10f \n", valid, snap.dG, snap.dG_err, snap.dG_iso,
                     snap.dG_iso_err);
        CloseResultFile(f, snap.log_file, "PI-FEP simulation log", VEXALO_WHERE);
      }
    }
    if (args.restart) snap.restart_pending = false;
    snap.config_index += 1;
    RunStatus::GetTime(end);
    double seconds = 0.0;
    RunStatus::GetDuration(end, start, seconds);
    mprintf("PI-FEP simulation consumed %.f seconds\n\n", seconds);
  }
  trajectory.close();
  // beta and kT of the last configuration equal those of the options.
  const double beta = 315774.6618204917 / T, kT = 3.16681520371153e-06 * T;
  const double GL = -std::log(corr.block_avg.total_mean) / beta;
  const double EL = 2.0 * kT * corr.double_avg.CalcSigma(corr.double_avg);
  const double GH = -std::log(corr_fep.block_avg.total_mean) / beta;
  const double EH = 2.0 * kT * corr_fep.double_avg.CalcSigma(corr_fep.double_avg);
  const double R = ef.block_avg.total_mean / efH.block_avg.total_mean;
  const double ER = 2.0 * std::sqrt((0.5 * EH / GH) * (0.5 * EH / GH) + (0.5 * EL / GL) * (0.5 * EL / GL));
  // A trajectory without frames, or one whose every configuration was left out of the
  // averages, has no mean to take a logarithm of: that is no free energy to report.
  if (!std::isfinite(GL) || !std::isfinite(GH) || !std::isfinite(R))
    RunStatus::ErrorTerminate(
        "The PI-FEP free energies are not finite numbers: no configuration of the classical "
        "trajectory \"%s\" entered the averages. (in %s at line %d, %s)",
        snap.classical_coord_file.c_str(), VEXALO_WHERE);
  mprintf("============== Total mean obtained from double average ===============\n");
  mprintf("    delta^G (cm -> qm^L) = %15.8f +/- %15.8f Hartree\n", GL, EL);
  mprintf("    delta G (cm -> qm^H) = %15.8f +/- %15.8f Hartree\n", GH, EH);
  mprintf("    FEP exp(-beta deltaG(H->L)) = %12.8f +/- %12.8f\n", R, ER);
  mprintf("======================================================================\n\n");
  if (args.write_log) {
    mprintf("Mean deltaG values are written into %s\n", snap.log_file.c_str());
    FILE* f = open_log("Cannot open file \"%s\" to write PIMC simulation log. (in %s at line %d, %s)");
    std::fprintf(f, " mean delta G (cm -> qm^L) = %15.10f +/- %15.10f Hartree\n", GL, EL);
    std::fprintf(f, "mean delta G (cm -> qm^H) = %15.10f +/- %15.10f Hartree\n", GH, EH);
    std::fprintf(f, "exp(-beta deltaG(H->L)) = %15.10f +/- %15.10f\n", R, ER);
    CloseResultFile(f, snap.log_file, "PI-FEP simulation log", VEXALO_WHERE);
  }
  mprintf("----PI-FEP simulations finished-----------\n");
}

void PathIntegral::DoNVT_FEP(const PIArgs& args, ComputationalData& data, PISnapshot& snap, PIBeads& beads,
                             PISnapshot::QM_corr& corr, PISnapshot::QM_corr_fep& corr_fep, PISnapshot::ef& ef,
                             PISnapshot::efH& efH) const {
  snap.classical_potential(args, data, snap);
  if (!snap.scf_converged) return;
  // Atoms on top of each other in the classical configuration: no weight can be formed.
  CheckFiniteValue("classical energy", "configuration " + std::to_string(snap.config_index), snap.classical_energy,
                   VEXALO_WHERE);
  mprintf("Classical energy = %.10e Hartree\n\n", snap.classical_energy);
  const double beta = snap.beta;
  const int S = args.num_pifep_samples;
  const int first = snap.restart_pending && args.restart ? snap.step + 1 : 1;
  const PathIntegralAction::PIMCAction action;
  for (int s = first; s <= S; ++s) {
    snap.step = s;
    if (args.restart) snap.restart_pending = false;
    snap.scf_converged = false;
    int failures = 0;
    while (!snap.scf_converged) {
      if (failures == kMaxFailedEvaluations)
        RunStatus::ErrorTerminate(
            "The bead potentials failed %d times in a row at sample %d of configuration %d; the samples cannot be "
            "evaluated. (in %s at line %d, %s)",
            failures, s, snap.config_index, VEXALO_WHERE);
      if (args.sampling == 0) {
        Bisection_trial_move(args, snap, beads, false);
      } else {
        int f = 0, l = 0;
        Staging_trial_move(args, snap, beads, false, f, l);
      }
      snap.bead_potential_fep(args, data, snap, beads, 0, snap.num_beads, true);
      ++failures;
    }
    EnergyEstimator(snap, beads, args);
    // The weights take the potential part of the action that the rings of each mass carry (once
    // the gradient correction of the higher-order actions), not the potential estimator, which
    // holds that correction twice.
    double w_light = 0.0, w_heavy = 0.0;
    action.EvalAction(data, snap, beads, w_light, args);
    if (args.isotope_indices_given) {
      std::swap(snap.masses, snap.masses_iso);
      std::swap(beads.bead_pot, beads.bead_pot_iso);
      std::swap(beads.grads, beads.grads_iso);
      action.EvalAction(data, snap, beads, w_heavy, args);
      std::swap(snap.masses, snap.masses_iso);
      std::swap(beads.bead_pot, beads.bead_pot_iso);
      std::swap(beads.grads, beads.grads_iso);
    } else {
      w_heavy = w_light;
    }
    const double Vcl = snap.classical_energy;
    snap.corr_sample = std::exp(beta * (Vcl - w_light));
    snap.corr_fep_sample = std::exp(beta * (Vcl - w_heavy));
    corr.block_avg.StepVarUpdate(corr.block_avg, snap.corr_sample);
    corr_fep.block_avg.StepVarUpdate(corr_fep.block_avg, snap.corr_fep_sample);
    snap.efH_sample = std::exp(beta * (Vcl - w_heavy));
    snap.ef_sample = snap.efH_sample * std::exp(beta * (w_heavy - w_light));
    // A weight beyond the range of a double (a ring far from the classical energy) or of no
    // number would turn every later average of the configuration into one.
    for (double w : {snap.corr_sample, snap.corr_fep_sample, snap.ef_sample, snap.efH_sample})
      if (!std::isfinite(w))
        RunStatus::ErrorTerminate(
            "The PI-FEP Boltzmann factors of sample %d of configuration %d are not finite numbers (%f and %f for "
            "the light and the heavy masses): the classical energy is %f Hartree and the potential parts of the "
            "action are %f and %f Hartree. (in %s at line %d, %s)",
            s, snap.config_index, snap.corr_sample, snap.corr_fep_sample, Vcl, w_light, w_heavy, VEXALO_WHERE);
    ef.block_avg.StepVarUpdate(ef.block_avg, snap.ef_sample);
    efH.block_avg.StepVarUpdate(efH.block_avg, snap.efH_sample);
    snap.sample_report(args, data, snap, beads);
    if (s < S) WriteCheckpointFile_PIFEP(args.checkpoint_fn, snap, corr, corr_fep, ef, efH);
  }
  snap.step = S;
  snap.corr_mean = corr.block_avg.block_mean;
  snap.corr_fep_mean = corr_fep.block_avg.block_mean;
  snap.ef_mean = ef.block_avg.block_mean;
  snap.efH_mean = efH.block_avg.block_mean;
  if (!snap.restart_pending) {
    corr.double_avg.UpdateSum(corr.double_avg, snap.corr_mean);
    corr_fep.double_avg.UpdateSum(corr_fep.double_avg, snap.corr_fep_mean);
    ef.double_avg.UpdateSum(ef.double_avg, snap.ef_mean);
    efH.double_avg.UpdateSum(efH.double_avg, snap.efH_mean);
    WriteCheckpointFile_PIFEP(args.checkpoint_fn, snap, corr, corr_fep, ef, efH);
  }
  snap.dG = -std::log(snap.corr_mean) / beta;
  snap.dG_iso = -std::log(snap.corr_fep_mean) / beta;
  if (snap.dG > 0.0) {
    for (PISnapshot::AccumulatorPair* p : {&corr, &corr_fep, &ef, &efH}) p->block_avg.BlockVarUpdate(p->block_avg);
    snap.corr_err = 2.0 * corr.block_avg.CalcBlockVariance(corr.block_avg);
    snap.corr_fep_err = 2.0 * corr_fep.block_avg.CalcBlockVariance(corr_fep.block_avg);
    snap.dG_err = snap.corr_err / (beta * snap.corr_mean);
    snap.dG_iso_err = snap.corr_fep_err / (beta * snap.corr_fep_mean);
  } else {
    mprintf("Warning: delta G value cannot be negative, this result will be printed, however, excluded from "
            "evaluations of double averaged quantum corrections.\n");
    snap.dG_err = snap.dG_iso_err = 0.0;
  }
  // Weights that all underflowed leave no logarithm to take: no free energy to report or log.
  for (double v : {snap.dG, snap.dG_err, snap.dG_iso, snap.dG_iso_err})
    if (!std::isfinite(v))
      RunStatus::ErrorTerminate(
          "The PI-FEP free energies of configuration %d are not finite numbers (%f +/- %f and %f +/- %f Hartree). "
          "(in %s at line %d, %s)",
          snap.config_index, snap.dG, snap.dG_err, snap.dG_iso, snap.dG_iso_err, VEXALO_WHERE);
  for (PISnapshot::AccumulatorPair* p : {&corr, &corr_fep, &ef, &efH}) p->block_avg.Reset(p->block_avg);
  snap.scf_converged = true;
  mprintf("============== mean quantum correction =================\n");
  mprintf(" mean delta G = %15.8e +/- %15.8e Hartree\n", snap.dG, snap.dG_err);
  mprintf(" mean delta G = %15.8e +/- %15.8e Hartree\n", snap.dG_iso, snap.dG_iso_err);
  mprintf("========================================================\n");
}

}  // namespace vexalo
