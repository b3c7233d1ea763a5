// The search loops of "mecp" (crossing point of two states) and "dmecp" (transition state of
// the adiabatic state along the seam of two diabatic fragment states): settings of the three
// states, the step report, the structure files and the convergence tests.
#include <cmath>
#include <cstdio>

#include "chem/Molecule.h"
#include "model/ComputationalData.h"
#include "md/MECPPredictor.h"
#include "system/ComputationalResource.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

// Root of the summed squared vector lengths divided by the number of atoms, not by the 3N
// components, so the result is sqrt(3) times a per-component RMS. For (3,0,0) and (0,4,0) it is
// sqrt((9 + 16) / 2) = 3.54. An empty list gives 0 instead of dividing by zero.
double RMSOverAtoms(const std::vector<Vec3D>& v) {
  if (v.empty()) return 0.0;
  double s = 0.0;
  for (const Vec3D& a : v) s += a.x * a.x + a.y * a.y + a.z * a.z;
  return std::sqrt(s / static_cast<double>(v.size()));
}

void WriteFrame(const ComputationalData& data, const std::vector<Vec3D>& X, const double E[3],
                const MECPPredictor::MECPArgs& args) {
  // Every MPI rank runs the search and may call this, but only the master rank touches the files,
  // so the ranks do not write over one another.
  if (ComputationalResource::GetMPIRank() != ComputationalResource::MasterRank) return;
  char comment[160];
  std::snprintf(comment, sizeof comment, "E(1) = %.8f; E(2) = %.8f; coordinates in Angstrom.", E[1],
                E[2]);
  // The flag is false for the structure file, which holds just the latest geometry, and true for
  // the trajectory, which gains one frame per call.
  data.mol_all.ExportPropertiesInXYZ(X.data(), comment, false, args.mecp_file.c_str());
  data.mol_all.ExportPropertiesInXYZ(X.data(), comment, true, args.traj_file.c_str());
}

// The value lines of a step (and of the final block) followed by the atom table.
void PrintValues(bool diabatic, const double E[3], double gap, double delta, double rms_grad,
                 double rms_disp, const ComputationalData& data, const std::vector<Vec3D>& X,
                 const std::vector<Vec3D>& G) {
  // The change of the gap is printed for the diabatic search alone, because only there does the
  // convergence test use it.
  if (diabatic) {
    mprintf("Adiabatic state energy:  %20.8f Hartree\n", E[0]);
    mprintf("Diabatic state 1 energy: %20.8f Hartree\n", E[1]);
    mprintf("Diabatic state 2 energy: %20.8f Hartree\n", E[2]);
    mprintf("|E(2)-E(1)|:             %20.8f Hartree\n", gap);
    mprintf("delta|E(2)-E(1)|:        %20.8f Hartree\n", delta);
    mprintf("RMS gradient:            %20.8f Hartree/Bohr\n", rms_grad);
    mprintf("RMS displacement:        %20.8f Angstrom\n", rms_disp);
  } else {
    mprintf("Reference state energy: %20.8f Hartree\n", E[0]);
    mprintf("State 1 energy:         %20.8f Hartree\n", E[1]);
    mprintf("State 2 energy:         %20.8f Hartree\n", E[2]);
    mprintf("|E(2)-E(1)|:            %20.8f Hartree\n", gap);
    mprintf("RMS gradient:           %20.8f Hartree/Bohr\n", rms_grad);
    mprintf("RMS displacement:       %20.8f Angstrom\n", rms_disp);
  }
  // 119 is the width of a table row: 4 + 1 + 6 characters for number and symbol, then six columns
  // of one space and 17 characters, 11 + 108.
  const std::string dashes(119, '-');
  mprintf("%s\n", dashes.c_str());
  mprintf("%4s %6s %17s %17s %17s %17s %17s %17s\n", "#", "Symbol", "X", "Y", "Z", "GradX", "GradY",
          "GradZ");
  mprintf("%4s %6s %17s %17s %17s %17s %17s %17s\n", "", "", "Angstrom", "Angstrom", "Angstrom",
          "Hartree/Bohr", "Hartree/Bohr", "Hartree/Bohr");
  mprintf("%s\n", dashes.c_str());
  const std::vector<std::string>& symbols = data.mol_all.GetSymbols();
  for (size_t i = 0; i < X.size(); ++i)
    mprintf("%4d %6s %17.8f %17.8f %17.8f %17.8f %17.8f %17.8f\n", static_cast<int>(i) + 1,
            symbols[i].c_str(), X[i].x, X[i].y, X[i].z, G[i].x, G[i].y, G[i].z);
  mprintf("%s\n", dashes.c_str());
  mprintf("\n");
}

}  // namespace

void MECPPredictor::Run(const MECPArgs& args, ComputationalData& data) const {
  if (args.dMECP)
    RundMECP(args, data);
  else
    RunMECP(args, data);
}

void MECPPredictor::RunMECP(const MECPArgs& args, ComputationalData& data) const {
  Search(args, data, false);
}

void MECPPredictor::RundMECP(const MECPArgs& args, ComputationalData& data) const {
  Search(args, data, true);
}

// Shared driver of both searches. It checks the state definition, prepares one SCF set-up per
// state, then alternates an effective gradient, a report, a convergence test and a coordinate
// step. State 0 is the reference (adiabatic) state, states 1 and 2 are the two that cross.
void MECPPredictor::Search(const MECPArgs& args, ComputationalData& data, bool diabatic) const {
  // The state definition: orbital entries first, then fragments.
  const bool orbital = !args.orb1.empty() && !args.orb2.empty();
  // A complete orbital pair wins over fragments, and a half-set pair is reported only when neither
  // pair is complete: "orb1/2" together with "frag1" alone passes and the fragment entry is
  // ignored.
  if (!orbital) {
    const bool fragments = !args.frag1.empty() && !args.frag2.empty();
    if (!fragments) {
      if (args.frag1.empty() != args.frag2.empty())
        RunStatus::ErrorTerminate(
            "In \"mecp\", \"frag1\" and \"frag2\" must be set together. (in %s at line %d, %s)",
            VEXALO_WHERE);
      if (args.orb1.empty() != args.orb2.empty())
        RunStatus::ErrorTerminate(
            "In \"mecp\", \"orb1\" and \"orb2\" must be set together. (in %s at line %d, %s)",
            VEXALO_WHERE);
      RunStatus::ErrorTerminate(
          "In \"mecp\", one of \"orb1/2\" or \"frag1/2\" must be set. (in %s at line %d, %s)",
          VEXALO_WHERE);
    }
  }
  const char* keyword = orbital ? "orb1/2" : "frag1/2";

  if (diabatic) {
    mprintf(" ---- Transition State Search Begun ------\n");
    mprintf(" =========================================\n");
  } else {
    mprintf(" ---- Minimum Energy Crossing Point Search Begun ------\n");
    mprintf(" ======================================================\n");
  }
  mprintf("\n");
  mprintf("Maximum search steps:               %d\n", args.num_steps);
  mprintf("Energy convergence threshold:       %.8E Hartree\n", args.energy_cov);
  mprintf("Gradient convergence threshold:     %.8E Hartree/Bohr\n", args.grad_cov);
  mprintf("The latest MECP structure will be written to \"%s\".\n", args.mecp_file.c_str());
  mprintf("The MECP search process will be written to \"%s\".\n", args.traj_file.c_str());
  mprintf("The MECP states are described by keyword \"%s\".\n", keyword);
  mprintf("\n");
  // The test looks at the definition chosen above, so a dMECP input that sets both pairs stops
  // here too, even though its fragments are complete.
  if (diabatic && orbital)
    RunStatus::ErrorTerminate(
        "For dMECP method, the MECP search must be done with fragment definition. (in %s at line "
        "%d, %s)",
        VEXALO_WHERE);

  // Settings of the three states.
  const std::string job = RunStatus::GetJobName();
  const std::string file0 = job + "-ref.mwfn", file1 = job + "-1.mwfn", file2 = job + "-2.mwfn";
  // Each state gets its own copy of the common settings, so changing the spin or guess of one
  // state leaves the other two as the input gave them.
  SCFArgs a0 = args.scf_args, a1 = args.scf_args, a2 = args.scf_args;
  SCFGuess g0 = args.scf_guess, g1 = args.scf_guess, g2 = args.scf_guess;
  if (orbital) {
    // States 1 and 2 take their orbitals from the reference wave function in file0, so that file
    // has to exist before their SCFs start. One entry means a plain SCF with the multiplicity of
    // that entry; several entries switch UseTSO on. Both lists are non-empty here, so entries[0]
    // exists.
    auto orbital_state = [&](const auto& entries, SCFArgs& a, SCFGuess& g) {
      g.GuessType = SCFGuess::MWFN;
      g.FileName = file0;
      g.OrbitalSpaces.assign(entries.begin(), entries.end());
      if (entries.size() == 1) {
        a.Spin2p1 = std::get<1>(entries[0]);
        a.UseTSO = false;
      } else {
        a.UseTSO = true;
      }
    };
    orbital_state(args.orb1, a1, g1);
    orbital_state(args.orb2, a2, g2);
  } else {
    // Nothing changes g1 and g2 after this, so both states start from their fragment definitions
    // again at every geometry.
    g1.GuessType = SCFGuess::FragDen;
    g1.Fragments = args.frag1;
    a1.UseTSO = true;
    g2.GuessType = SCFGuess::FragDen;
    g2.Fragments = args.frag2;
    a2.UseTSO = true;
  }

  const size_t n = data.mol_all.GetNumAtoms();
  // d starts as zeros and X_old and G_old hold no earlier geometry until the first step is done. F
  // and x are filled by the effective-gradient call; this function itself reads only G.
  std::vector<Vec3D> X = data.mol_all.GetCRTcoordsAngstrom(), X_old(n), G(n), G_old(n), F(n),
                     x(n), d(n);
  Eigen::MatrixXd H, H_old;
  double E[3] = {0.0, 0.0, 0.0};
  std::vector<Vec3D> grad[3];
  // Establishes what the loop relies on: at the top of each pass E and grad belong to the geometry
  // in X. A search that runs to its limit therefore costs num_steps + 1 evaluations, 11 for a
  // limit of 10.
  CalcAllEnergiesGrads(a0, g0, file0, a1, g1, file1, a2, g2, file2, data, E, grad);
  // The diabatic search starts every later adiabatic SCF from the reference wave function of
  // the geometry before.
  if (diabatic) {
    // This switch has to follow the first evaluation, which is the one that is given file0 for the
    // reference state.
    g0.GuessType = SCFGuess::MWFN;
    g0.FileName = file0;
  }

  int step = 0;
  bool converged = false;
  double gap = 0.0, previous_gap = 0.0, delta = 0.0, rms_grad = 0.0, rms_disp = 0.0;
  while (step < args.num_steps) {
    gap = CalculateEffecitveGradients(diabatic, E, grad, F, x, G);
    // previous_gap is 0 on the first pass, so delta then equals the gap itself. Later, gaps of
    // 0.0100 and 0.0098 give 0.0002.
    delta = std::abs(gap - previous_gap);
    rms_grad = RMSOverAtoms(G);
    // d is still the step that led to the present X, not the next one, so the first pass reports a
    // displacement of 0.
    rms_disp = RMSOverAtoms(d);
    ++step;
    mprintf("MECP search step: %d\n", step);
    PrintValues(diabatic, E, gap, delta, rms_grad, rms_disp, data, X, G);
    WriteFrame(data, X, E, args);
    // At a crossing point the two energies must coincide, so the gap itself is tested. The
    // diabatic search may end at a finite gap and needs it only to settle: a steady gap of 0.02
    // Hartree passes there but fails the crossing test at a threshold of 1e-6.
    const double energy_test = diabatic ? delta : gap;
    // All three tests must hold at once, and a NaN in one of them compares false, so it cannot
    // count as convergence. Leaving before the update keeps X, E and G of the same geometry for
    // the final report.
    if (energy_test < args.energy_cov && rms_grad < args.grad_cov && rms_disp < args.dr_cov) {
      converged = true;
      break;
    }
    // Needs the current and the previous geometry and gradient together, so X_old and G_old may be
    // overwritten only after it. The first argument marks the pass that has no previous point.
    UpdataCoordinates(step == 1, G, G_old, X, X_old, H, H_old, d);
    X_old = X;
    G_old = G;
    for (size_t i = 0; i < n; ++i) X[i] = Vec3D(X[i].x + d[i].x, X[i].y + d[i].y, X[i].z + d[i].z);
    // The evaluation below receives data and not X, so the molecule has to carry the new
    // coordinates before it runs.
    data.UpdateMolCoordsAngstrom(X, false);
    CalcAllEnergiesGrads(a0, g0, file0, a1, g1, file1, a2, g2, file2, data, E, grad);
    // gap still belongs to the geometry before the step, which makes it the reference for delta in
    // the next pass.
    previous_gap = gap;
  }

  mprintf("\n");
  if (diabatic) {
    if (converged)
      mprintf("The transition state structure is successfully located.\n");
    else
      mprintf("The transition state structure is not converged in %d steps.\n", args.num_steps);
  } else {
    if (converged)
      mprintf("The MECP structure is successfully located.\n");
    else
      mprintf("The MECP structure is not converged in %d steps.\n", args.num_steps);
  }
  PrintValues(diabatic, E, gap, delta, rms_grad, rms_disp, data, X, G);
  // At the step limit the geometry evaluated last has not been written yet: the structure file
  // the log names below must hold it, and the trajectory ends with it.
  if (!converged) WriteFrame(data, X, E, args);
  mprintf("\n");
  if (diabatic) {
    mprintf("Transition state is saved to \"%s\".\n", args.mecp_file.c_str());
    mprintf("\n");
    mprintf(" ---- Transition State Search Done -------\n");
  } else {
    mprintf("MECP is saved to \"%s\".\n", args.mecp_file.c_str());
    mprintf("\n");
    mprintf(" ---- Minimum Energy Crossing Point Search Done -------\n");
  }
  mprintf("\n");
}

}  // namespace vexalo
