// Preparation of each classical configuration of a path-integral free-energy perturbation run:
// the next trajectory frame, masses and isotopes, constants, seed and starting rings; the
// classical and bead potentials of each model kind, the per-sample report, and the checkpoint.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "model/ComputationalData.h"
#include "nddo/NDDO.h"
#include "pi/PathIntegral.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SelfConsistentField.h"
#include "system/Constants.h"
#include "system/PRNG.h"
#include "system/Parser.h"
#include "system/ReplacementFile.h"
#include "system/RunStatus.h"
#include "system/Utility.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

using PIArgs = PathIntegral::PIArgs;
using PISnapshot = PathIntegral::PISnapshot;
using PIBeads = PathIntegral::PIBeads;

std::vector<Vec3D> ToAngstrom(const std::vector<Vec3D>& bohr) {
  std::vector<Vec3D> a(bohr.size());
  const double f = Constants::BohrToAngstrom;
  for (size_t i = 0; i < bohr.size(); ++i) a[i] = Vec3D(bohr[i].x * f, bohr[i].y * f, bohr[i].z * f);
  return a;
}

void Scale(std::vector<Vec3D>& g, double f) {
  for (Vec3D& v : g) v = Vec3D(v.x * f, v.y * f, v.z * f);
}

// One model evaluation at N positions (Angstrom): energy (Hartree) and, when asked, gradient
// (Hartree/bohr); false when the model did not converge there.
using Evaluation = bool (*)(const PIArgs&, ComputationalData&, const std::vector<Vec3D>&, bool, double&,
                            std::vector<Vec3D>&);

bool EvaluateSCF(const PIArgs& args, ComputationalData& data, const std::vector<Vec3D>& x, bool gradient, double& E,
                 std::vector<Vec3D>& G) {
  data.UpdateMolCoordsAngstrom(x, false);
  SelfConsistentField scf;
  scf.CalcEnergy(args.scf_args, args.scf_guess, data);
  data.eri_matrix->Forget();
  if (!data.scf_results.converged) return false;
  E = data.scf_results.scf_energy;
  if (gradient) {
    scf.CalcGrad(args.scf_args, data);
    G = data.scf_results.gradient;
  }
  return true;
}

bool EvaluateQMMM(const PIArgs& args, ComputationalData& data, const std::vector<Vec3D>& x, bool gradient, double& E,
                  std::vector<Vec3D>& G) {
  data.UpdateMolCoordsAngstrom(x, false);
  SelfConsistentField scf;
  scf.CalcEnergy(args.scf_args, args.scf_guess, data);
  data.eri_matrix->Forget();
  if (!data.scf_results.converged) return false;
  if (gradient) scf.CalcGrad(args.scf_args, data);
  data.CalcQMMMEnergyGrad();
  E = data.qmmm_energy;
  if (gradient) G = data.qmmm_grad;
  return true;
}

// The NDDO kinds (kcal/mol and kcal/mol/Angstrom): the NDDO step, and for NDDO/CHARMM
// (`with_mm`), run in the field of the MM charges, the model's NDDO/MM total.
template <bool with_mm>
bool EvaluateNDDO(const PIArgs& args, ComputationalData& data, const std::vector<Vec3D>& x, bool gradient, double& E,
                  std::vector<Vec3D>& G) {
  data.UpdateMolCoordsAngstrom(x, false);
  NDDO nddo;
  data.CalcNDDOEnergyGrad(nddo, args.nddo_args);
  if (!data.nddo_results.converged) return false;
  if constexpr (with_mm) data.CalcNDDOMMEnergyGrad();
  E = (with_mm ? data.nddomm_energy : data.nddo_results.energy) * Constants::kcalpmolToHartree;
  if (gradient) {
    G = with_mm ? data.nddomm_gradient : data.nddo_results.gradient;
    Scale(G, Constants::kcalpmolpAngstromToHartreepBohr);
  }
  return true;
}

bool EvaluateCHARMM(const PIArgs&, ComputationalData& data, const std::vector<Vec3D>& x, bool, double& E,
                    std::vector<Vec3D>& G) {
  std::vector<Vec3D> positions = x;
  G.assign(x.size(), Vec3D());
  E = PIBeads().CalcBeadPotentialEnergy(data, positions.data(), G.data());
  Scale(G, Constants::kcalpmolpAngstromToHartreepBohr);
  return true;
}

// The tight-binding kinds have no convergence test; the xTB kind shows the model's details at
// every geometry, the xTB/CHARMM kind at the bead sets only.
template <bool print_classical>
bool EvaluateXTB(const PIArgs&, ComputationalData& data, const std::vector<Vec3D>& x, bool gradient, double& E,
                 std::vector<Vec3D>& G) {
  data.UpdateMolCoordsAngstrom(x, print_classical);
  data.CalcXTBEnergyGrad();
  E = data.xtb_energy;
  if (gradient) G = data.xtb_gradient;
  return true;
}

template <bool print_classical>
bool EvaluateXTBMM(const PIArgs&, ComputationalData& data, const std::vector<Vec3D>& x, bool gradient, double& E,
                   std::vector<Vec3D>& G) {
  data.UpdateMolCoordsAngstrom(x, print_classical);
  data.CalcXTBEnergyGrad();
  data.CalcXTBMMEnergyGrad();
  E = data.xtbmm_energy;
  if (gradient) G = data.xtbmm_gradient;
  return true;
}

template <Evaluation evaluate>
void ClassicalPotential(const PIArgs& args, ComputationalData& data, PISnapshot& snap) {
  snap.scf_converged = true;
  std::vector<Vec3D> G;
  double E = 0.0;
  if (!evaluate(args, data, ToAngstrom(snap.classical_coords), false, E, G)) {
    mprintf("SCF failed to converge for classical coordinate.\n");
    snap.scf_converged = false;
  }
  snap.classical_energy = E;
}

// Light bead sets from coords, heavy ones from coords_iso (or copies of the light ones without
// isotope exchange); gradients unless the action is the primitive one, which does not use them
// (CHARMM always gives them).
template <Evaluation evaluate, bool always_gradient>
void BeadPotentialFEP(const PIArgs& args, ComputationalData& data, PISnapshot& snap, PIBeads& beads, int first,
                      int last, bool all) {
  snap.scf_converged = true;
  const int N = snap.num_atoms, P = snap.num_beads;
  if (all) {
    first = 0;
    last = P;
  }
  const bool gradient = always_gradient || args.action != 0;
  std::vector<Vec3D> set(N), G;
  for (int b = first; b < last; ++b) {
    const int k = all ? b : ((b - 1) % P + P) % P;
    for (int heavy = 0; heavy < 2; ++heavy) {
      if (heavy && !args.isotope_indices_given) {
        beads.bead_pot_iso[k] = beads.bead_pot[k];
        for (int i = 0; i < N; ++i) beads.grads_iso[k * N + i] = beads.grads[k * N + i];
        break;
      }
      PathIntegral::PIModule::ExtractBeadSetGeneric(k, snap, (heavy ? beads.coords_iso : beads.coords).data(), set);
      double E = 0.0;
      G.assign(N, Vec3D());
      if (!evaluate(args, data, ToAngstrom(set), gradient, E, G)) {
        mprintf("SCF failed to converge for bead set #%d of %s-isotope system.\n", k, heavy ? "H" : "L");
        snap.scf_converged = false;
        return;
      }
      (heavy ? beads.bead_pot_iso : beads.bead_pot)[k] = E;
      std::vector<Vec3D>& g = heavy ? beads.grads_iso : beads.grads;
      for (int i = 0; i < N; ++i) g[k * N + i] = gradient ? G[i] : Vec3D();
    }
  }
}

void SampleReport(const PIArgs& args, ComputationalData&, PISnapshot& snap, PIBeads&) {
  if (args.type != 0) return;
  if (snap.step == 1) {
    mprintf("%12s %12s %12s %9s\n", "step #", "V_qm(L)", "V_qm(H)", "K");
    mprintf("%12s %12s %12s %12s\n", "", "Hartree", "Hartree", "Hartree");
  }
  mprintf("%12d %12.10f %12.10f %12.10f\n", snap.step, snap.potential, snap.potential_iso, snap.kinetic);
}

}  // namespace

void PathIntegral::Initialise_FEP(const PIArgs& args, ComputationalData& data, PISnapshot& snap, PIBeads& beads,
                                  std::istream& trajectory, bool& atEnd) const {
  if (!snap.restart_pending) {
    snap.configs_to_read = 1;
  } else if (args.restart) {
    mprintf("Skip reading %d classical configurations.\n", snap.configs_to_read);
  }
  const char* file = snap.classical_coord_file.c_str();
  std::string line;
  for (int c = 0; c < snap.configs_to_read; ++c) {
    atEnd = false;
    if (!std::getline(trajectory, line)) {
      atEnd = true;
      // A restart whose configuration lies beyond the trajectory would end without running
      // anything, with the totals of the checkpoint.
      if (snap.restart_pending && args.restart)
        RunStatus::ErrorTerminate(
            "The checkpoint file \"%s\" continues configuration %d, but the classical trajectory \"%s\" holds "
            "only %d. (in %s at line %d, %s)",
            args.restart_file.c_str(), snap.configs_to_read, file, c, VEXALO_WHERE);
      break;
    }
    int n = 0;
    if (!Parser::ParseInteger(line, n) || n < 1)
      RunStatus::ErrorTerminate(
          "Incorrect XYZ format in \"%s\" at \"%s\": A positive integer is needed. (in %s at line %d, %s)", file,
          line.c_str(), VEXALO_WHERE);
    std::string comment;
    std::vector<std::string> atoms;
    if (std::getline(trajectory, comment))
      while (static_cast<int>(atoms.size()) < n && std::getline(trajectory, line)) atoms.push_back(line);
    if (static_cast<int>(atoms.size()) < n)
      RunStatus::ErrorTerminate(
          "Incorrect XYZ format in \"%s\": %d lines are expected but only %d lines are read. (in %s at line %d, %s)",
          file, n, static_cast<int>(atoms.size()), VEXALO_WHERE);
    // A frame the program appends ends with a line end: a later frame whose last line lacks it
    // (a trajectory cut off while it was written) may end inside a number.
    const int frame = snap.config_index - snap.configs_to_read + c + 1;
    if (trajectory.eof() && frame > 1)
      RunStatus::ErrorTerminate(
          "Incorrect XYZ format in \"%s\": frame %d is incomplete; the file may have been cut off while it was "
          "written. (in %s at line %d, %s)",
          file, frame, VEXALO_WHERE);
    if (c + 1 < snap.configs_to_read) continue;
    mprintf("# of classical configuration: %d\n", snap.config_index);
    mprintf("\n");
    const int before = data.mol_all.GetNumAtoms();
    // A line that is not understood is reported against the trajectory, not the input molecule.
    const std::string source = data.mol_all.GetFilename();
    data.mol_all.SetFilename(snap.classical_coord_file);
    data.mol_all.LoadFromXYZStrings(atoms);
    data.mol_all.SetFilename(source);
    // The model was built for the atoms of the input molecule; a frame of other atoms would be
    // evaluated with the wrong topology or basis.
    if (data.mol_all.GetNumAtoms() != before)
      RunStatus::ErrorTerminate(
          "Configuration %d of \"%s\" holds %d atoms, but the molecule of the model has %d. (in %s at line %d, %s)",
          snap.config_index, file, data.mol_all.GetNumAtoms(), before, VEXALO_WHERE);
    snap.num_atoms = data.mol_all.GetNumAtoms();
    snap.classical_coords = data.mol_all.GetCRTcoordsAngstrom();
    CheckFramePositions(snap.classical_coords, snap.config_index, file);
    Isotope_info(args, data, snap);
    mprintf("\n");
  }
  switch (data.model->kind) {
    case 0:
      snap.classical_potential = &ClassicalPotential<EvaluateSCF>;
      snap.bead_potential_fep = &BeadPotentialFEP<EvaluateSCF, false>;
      break;
    case 1:
      snap.classical_potential = &ClassicalPotential<EvaluateCHARMM>;
      snap.bead_potential_fep = &BeadPotentialFEP<EvaluateCHARMM, true>;
      snap.scf_converged = true;
      break;
    case 2:
      snap.classical_potential = &ClassicalPotential<EvaluateQMMM>;
      snap.bead_potential_fep = &BeadPotentialFEP<EvaluateQMMM, false>;
      break;
    case 3:
      snap.classical_potential = &ClassicalPotential<EvaluateNDDO<false>>;
      snap.bead_potential_fep = &BeadPotentialFEP<EvaluateNDDO<false>, false>;
      break;
    case 4:
      snap.classical_potential = &ClassicalPotential<EvaluateNDDO<true>>;
      snap.bead_potential_fep = &BeadPotentialFEP<EvaluateNDDO<true>, false>;
      break;
    case 5:
      snap.classical_potential = &ClassicalPotential<EvaluateXTB<true>>;
      snap.bead_potential_fep = &BeadPotentialFEP<EvaluateXTB<true>, false>;
      snap.scf_converged = true;
      break;
    case 6:
      snap.classical_potential = &ClassicalPotential<EvaluateXTBMM<false>>;
      snap.bead_potential_fep = &BeadPotentialFEP<EvaluateXTBMM<true>, false>;
      snap.scf_converged = true;
      break;
    default: break;
  }
  snap.sample_report = &SampleReport;
  if (atEnd) return;
  InitializeRingFEP(args, snap, beads);
}

void PathIntegral::InitializeRingFEP(const PIArgs& args, PISnapshot& snap, PIBeads& beads) const {
  const int N = snap.num_atoms, P = snap.num_beads;
  CheckRingSize(P, N);
  if (args.action == 3) {
    const double t0 = args.t0, s = 1.0 - 2.0 * t0;
    snap.ca_a1 = args.a1;
    snap.ca_t0 = t0;
    snap.ca_u0 = (1.0 + 1.0 / (2.0 * t0 - 1.0) + 1.0 / (6.0 * s * s * s)) / 12.0;
    snap.ca_v1 = 1.0 / (6.0 * s * s);
    snap.ca_v2 = 1.0 - 2.0 * snap.ca_v1;
    snap.ca_t1 = 0.5 - t0;
    snap.ca_inv_t1 = 1.0 / snap.ca_t1;
    snap.ca_inv_t0 = 1.0 / t0;
  }
  snap.num_ring_coords = N * (P + 1);
  snap.num_bead_coords = N * P;
  snap.kT = 3.16681520371153e-06 * args.temp;
  snap.beta = 315774.6618204917 / args.temp;
  PRNG rng;
  if (!snap.restart_pending) snap.seed = args.random_seed_given ? args.random_seed : rng.InitSeed();
  snap.initial_seed = snap.seed;
  mprintf("\n");
  mprintf("         ===========================\n");
  mprintf("         Initial seed = %12d\n", snap.initial_seed);
  mprintf("         ===========================\n");
  beads.coords.assign(N * P, Vec3D());
  beads.coords_iso.assign(N * P, Vec3D());
  beads.ring_coords.assign(N * (P + 1), Vec3D());
  beads.ring_coords_iso.assign(N * (P + 1), Vec3D());
  beads.bead_pot.assign(P, 0.0);
  beads.bead_pot_iso.assign(P, 0.0);
  beads.grads.assign(N * P, Vec3D());
  beads.grads_iso.assign(N * P, Vec3D());
  beads.centroid.assign(N, Vec3D());
  PIModule().DefineQuantisedAtoms(args, snap);
  if (args.sampling != 1) return;
  // Staging moves redraw a few beads of one atom per sample, so the rings must start from the
  // free-ring distribution itself: each quantised ring is drawn whole, given its bead 0, with
  // the springs of the action, and then centred on the classical position.
  for (int i = 0; i < N; ++i)
    for (int k = 0; k < P; ++k) beads.coords[i * P + k] = snap.classical_coords[i];
  for (int q : snap.quantised_atoms) {
    for (int k = 0; k < P; ++k) beads.coords[q * P + k] = Vec3D();
    if (args.action == 3) StagingSegmentCa(args, snap, beads, q, 0, P - 1);
    else StagingSegment(args, snap, beads, q, 0, P - 1);
    Vec3D c;
    for (int k = 0; k < P; ++k) {
      const Vec3D& x = beads.coords[q * P + k];
      c = Vec3D(c.x + x.x / P, c.y + x.y / P, c.z + x.z / P);
    }
    const Vec3D& r = snap.classical_coords[q];
    for (int k = 0; k < P; ++k) {
      Vec3D& x = beads.coords[q * P + k];
      x = Vec3D(x.x - c.x + r.x, x.y - c.y + r.y, x.z - c.z + r.z);
    }
  }
  if (args.isotope_indices_given) {
    // The heavy rings are the light ones contracted about their centroids.
    for (int i = 0; i < N; ++i) {
      const Vec3D& r = snap.classical_coords[i];
      const double f = 1.0 / snap.mass_scale[i];
      for (int k = 0; k < P; ++k) {
        const Vec3D& x = beads.coords[i * P + k];
        beads.coords_iso[i * P + k] = Vec3D(r.x + (x.x - r.x) * f, r.y + (x.y - r.y) * f, r.z + (x.z - r.z) * f);
      }
    }
  }
  Update_ring_coords(args, snap, beads);
}

void PathIntegral::WriteCheckpointFile_PIFEP(const std::string& name, const PISnapshot& snap,
                                             const PISnapshot::QM_corr& corr, const PISnapshot::QM_corr_fep& corr_fep,
                                             const PISnapshot::ef& ef, const PISnapshot::efH& efH) const {
  // A value that is not a finite number would make the checkpoint unreadable: the checkpoint of
  // the sample before stays.
  std::vector<double> values;
  for (const PISnapshot::AccumulatorPair* p : {&corr, &corr_fep, &ef, &efH}) {
    const Variance::BlockAverageEvalVar& a = p->block_avg;
    const Variance::DoubleAverageEvalVar& d = p->double_avg;
    values.insert(values.end(), {a.block_mean, a.block_var, a.total_mean, a.total_var, a.last_delta, a.block_m2,
                                 a.block_count, a.total_count, a.last_value, d.sum, d.sum_sq, d.count});
  }
  CheckFiniteFileValues(name, "running averages",
                        "sample " + std::to_string(snap.step) + " of configuration " + std::to_string(snap.config_index),
                        values, VEXALO_WHERE);
  // Replaced as a whole: a run stopped while writing keeps the checkpoint of the sample before.
  ReplacementFile replacement;
  FILE* f = replacement.Open(name);
  if (f == nullptr)
    RunStatus::ErrorTerminate("Cannot open file \"%s\" to write checkpoint file. (in %s at line %d, %s)", name.c_str(),
                              VEXALO_WHERE);
  auto block = [&](const Variance::BlockAverageEvalVar& a) {
    std::fprintf(f, "%15.20e %15.20e %15.20e %15.20e %15.20e %15.20e %15.20e %15.20e %15.20e\n", a.block_mean,
                 a.block_var, a.total_mean, a.total_var, a.last_delta, a.block_m2, a.block_count, a.total_count,
                 a.last_value);
  };
  auto sums = [&](const Variance::DoubleAverageEvalVar& a) {
    std::fprintf(f, "%15.20e %15.20e %15.20e\n", a.sum, a.sum_sq, a.count);
  };
  std::fprintf(f, "%d\n%d\n%d\n", snap.seed, snap.step, snap.config_index);
  block(corr.block_avg);
  block(corr_fep.block_avg);
  sums(corr.double_avg);
  sums(corr_fep.double_avg);
  block(ef.block_avg);
  block(efH.block_avg);
  sums(ef.double_avg);
  sums(efH.double_avg);
  if (!replacement.Commit())
    RunStatus::ErrorTerminate("Cannot write checkpoint file \"%s\" completely. (in %s at line %d, %s)", name.c_str(),
                              VEXALO_WHERE);
}

void PathIntegral::ReadCheckpointFile_FEP(const std::string& name, PISnapshot& snap, PISnapshot::QM_corr& corr,
                                          PISnapshot::QM_corr_fep& corr_fep, PISnapshot::ef& ef,
                                          PISnapshot::efH& efH) const {
  std::ifstream in;
  if (!IsNonRegularFile(name)) in.open(name);
  if (!in.is_open())
    RunStatus::ErrorTerminate("Cannot open checkpoint file \"%s\". %s. (in %s at line %d, %s)", name.c_str(),
                              WhyUnreadable(name).c_str(), VEXALO_WHERE);
  std::vector<std::string> w;
  std::string line;
  int number = 0;
  // Each line must hold its numbers: a short or damaged file would restart from half a state.
  auto next = [&](size_t words) {
    ++number;
    if (!std::getline(in, line)) line.clear();
    Parser::SplitSentence(line, w);
    if (w.size() < words)
      RunStatus::ErrorTerminate("Line %d of the checkpoint file \"%s\" should hold %d numbers. (in %s at line %d, %s)",
                                number, name.c_str(), static_cast<int>(words), VEXALO_WHERE);
  };
  auto integer = [&](int& v) {
    next(1);
    if (!Parser::ParseInteger(w[0], v))
      RunStatus::ErrorTerminate("Line %d of the checkpoint file \"%s\" should hold an integer. (in %s at line %d, %s)",
                                number, name.c_str(), VEXALO_WHERE);
  };
  auto reals = [&](std::vector<double*> fields) {
    next(fields.size());
    for (size_t j = 0; j < fields.size(); ++j)
      if (!Parser::ParseRealNumber(w[j], *fields[j]))
        RunStatus::ErrorTerminate(
            "Line %d of the checkpoint file \"%s\" should hold real numbers only. (in %s at line %d, %s)", number,
            name.c_str(), VEXALO_WHERE);
  };
  // Variances, sums of squares and sample counts are 0 or more; a negative one would give error
  // bars that are not numbers.
  auto not_negative = [&](std::vector<double> values) {
    for (double v : values)
      if (v < 0.0)
        RunStatus::ErrorTerminate(
            "Line %d of the checkpoint file \"%s\" holds a negative variance, sum of squares or sample count. (in "
            "%s at line %d, %s)",
            number, name.c_str(), VEXALO_WHERE);
  };
  auto block = [&](Variance::BlockAverageEvalVar& a) {
    reals({&a.block_mean, &a.block_var, &a.total_mean, &a.total_var, &a.last_delta, &a.block_m2, &a.block_count,
           &a.total_count, &a.last_value});
    not_negative({a.block_var, a.total_var, a.block_m2, a.block_count, a.total_count});
  };
  auto sums = [&](Variance::DoubleAverageEvalVar& a) {
    reals({&a.sum, &a.sum_sq, &a.count});
    not_negative({a.sum_sq, a.count});
  };
  // The run continues after the sample `step` of the configuration `config_index` (counted from 1): a
  // negative step would add that many samples, a configuration before the first would read none.
  auto at_least = [&](int& v, int lowest) {
    integer(v);
    if (v < lowest)
      RunStatus::ErrorTerminate("Line %d of the checkpoint file \"%s\" should hold an integer of %d or more. (in %s "
                                "at line %d, %s)",
                                number, name.c_str(), lowest, VEXALO_WHERE);
  };
  integer(snap.seed);
  at_least(snap.step, 0);
  at_least(snap.config_index, 1);
  block(corr.block_avg);
  block(corr_fep.block_avg);
  sums(corr.double_avg);
  sums(corr_fep.double_avg);
  block(ef.block_avg);
  block(efH.block_avg);
  sums(ef.double_avg);
  sums(efH.double_avg);
}

}  // namespace vexalo
