// The continuum-solvation model of a quantum-chemical model: block "pcm", the report of its
// options, and the cavity of the current geometry.
#include "model/ComputationalData.h"
#include "system/ElapsedSeconds.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

// Reads the options, checks and reports them, then sets up pcm and builds the first cavity. It
// needs mol_qm to be complete, as both the set-up and the cavity use its atoms. An absent block
// and an empty one are treated alike: the method returns before it touches pcm.
void ComputationalData::BiuldPolarizedContinuumModel() {
  lmprintf(print_details, "\n");
  std::vector<std::string> lines;
  if (!input->GetOption("pcm", lines) || lines.empty()) {
    lmprintf(print_details, "No polarized continuum model is applied.\n");
    lmprintf(print_details, "\n");
    return;
  }
  lmprintf(print_details, "Polarized continuum model is applied.\n");
  PolarizedContinuumModel::PCMArgs args;
  args.Set(lines);
  static const char* const models[] = {"IEF-PCM", "COSMO", "C-PCM"};
  // The number indexes a table of three names in the next line, so anything outside 0 to 2 has to
  // stop the run before the lookup.
  if (args.Model < 0 || args.Model > 2)
    RunStatus::ErrorTerminate("Unknown PCM model: %d. (in %s at line %d, %s)", args.Model,
                              VEXALO_WHERE);
  lmprintf(print_details, " PCM model:              %s\n", models[args.Model]);
  const Solvents::SolventInformation& s = args.Solvent;
  lmprintf(print_details, " Solvent:                %s\n", s.name.c_str());
  lmprintf(print_details, "  Dielectric constant:   %.4f\n", s.dielectricConstant);
  lmprintf(print_details, "  Refraction index:      %.4f\n", s.refractionIndex);
  lmprintf(print_details, "  Abraham alpha:         %.4f\n", s.abrahamAlpha);
  lmprintf(print_details, "  Abraham beta:          %.4f\n", s.abrahamBeta);
  lmprintf(print_details, "  Abomaticity:           %.4f\n", s.abomaticity);
  lmprintf(print_details, "  Halogenicity:          %.4f\n", s.halogenicity);
  lmprintf(print_details, "  Macro surface tension: %.4f\n", s.macroSurfaceTension);
  lmprintf(print_details, " Tesselation:\n");
  static const char* const methods[] = {"Swig", "Switching", "Sphere"};
  // The same guard for the table of methods, which also has three entries.
  if (args.TSS.Method < 0 || args.TSS.Method > 2)
    RunStatus::ErrorTerminate("Unknown method: %d. (in %s at line %d, %s)", args.TSS.Method,
                              VEXALO_WHERE);
  lmprintf(print_details, "  Method:        %s\n", methods[args.TSS.Method]);
  // Only two radius sets exist. Without this test, every value other than 0 would be reported as
  // Bondi.
  if (args.TSS.RadiusType < 0 || args.TSS.RadiusType > 1)
    RunStatus::ErrorTerminate("Unknown type: %d. (in %s at line %d, %s)", args.TSS.RadiusType,
                              VEXALO_WHERE);
  lmprintf(print_details, "  Radius type:   %s\n", args.TSS.RadiusType == 0 ? "UFF" : "Bondi");
  lmprintf(print_details, "  Grid accuracy: %d\n", args.TSS.NumPoints);
  // Order matters: Initialize hands over the options and atoms, and the cavity is built from them
  // afterwards.
  pcm.Initialize(args, mol_qm);
  TesselatePolarizedContinuumModel();
  lmprintf(print_details, "\n");
}

// Rebuilds the cavity from the coordinates of mol_qm, in Bohr. Nothing but coordinates is passed,
// so pcm must have been initialized before, and after a move mol_qm has to be updated first.
void ComputationalData::TesselatePolarizedContinuumModel() {
  lmprintf(print_details, "Tesselate the molecule ...");
  timeval start{};
  RunStatus::GetTime(start);
  pcm.Tesselate(mol_qm.GetCRTcoordsBohr());
  lmprintf(print_details, " done (%.3f seconds)\n", ElapsedSeconds(start));
}

}  // namespace vexalo
