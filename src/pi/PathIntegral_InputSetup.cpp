// Files that feed a path-integral Monte Carlo run besides the input: the seed coordinate file
// (XYZ frames, one simulation each) and the checkpoint a run continues from.
#include <fstream>
#include <string>
#include <vector>

#include "pi/PathIntegral.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

void PathIntegral::ReadSeedCoordFile(const PIArgs& args, PISnapshot& snap) const {
  if (!args.seed_geo_from_file) return;
  snap.seed_geo_file = args.seed_geo_file;
  const char* file = snap.seed_geo_file.c_str();
  mprintf("Reading seed geometries from file: %s\n", file);
  mprintf("\n");
  mprintf("==================================================================\n");
  mprintf("\n");
  std::ifstream in(snap.seed_geo_file);
  if (!in) RunStatus::ErrorTerminate("Cannot open XYZ file \"%s\". (in %s at line %d, %s)", file, VEXALO_WHERE);
  std::string line;
  std::vector<std::string> words;
  while (true) {
    if (!std::getline(in, line)) {
      mprintf("No longer has seed molecular configurations to read!\n");
      break;
    }
    int n = 0;
    if (!Parser::ParseInteger(line, n) || n < 1)
      RunStatus::ErrorTerminate(
          "Incorrect XYZ format in \"%s\" at \"%s\": A positive integer is needed. (in %s at line %d, %s)", file,
          line.c_str(), VEXALO_WHERE);
    std::string comment;
    if (!std::getline(in, comment))
      RunStatus::ErrorTerminate(
          "Incorrect XYZ format in \"%s\": %d lines are expected but only %d lines are read. (in %s at line %d, %s)",
          file, n, 0, VEXALO_WHERE);
    // The number of the geometry is the third word of the comment line (the ring-polymer
    // trajectory writes "i = <block> ..."); a comment without it counts as geometry 0.
    Parser::SplitSentence(comment, words);
    int number = 0;
    if (words.size() < 3 || !Parser::ParseInteger(words[2], number)) number = 0;
    mprintf("# of initial seed molecular geometry = %d\n", number);
    mprintf("\n");
    std::vector<std::string> atoms;
    while (static_cast<int>(atoms.size()) < n && std::getline(in, line)) atoms.push_back(line);
    if (static_cast<int>(atoms.size()) < n)
      RunStatus::ErrorTerminate(
          "Incorrect XYZ format in \"%s\": %d lines are expected but only %d lines are read. (in %s at line %d, %s)",
          file, n, static_cast<int>(atoms.size()), VEXALO_WHERE);
    snap.seed_molecule.LoadFromXYZStrings(atoms);
    snap.num_atoms = snap.seed_molecule.GetNumAtoms();
    snap.seed_geometries.push_back(snap.seed_molecule.GetCRTcoordsAngstrom());
  }
  mprintf("Finish reading seed geometries from file: %s\n", file);
}

void PathIntegral::ReadCheckPointFile(const std::string& name, PIBeads& beads, PISnapshot& snap,
                                      PISnapshot::Kinetic& kinetic, PISnapshot::Kinetic_cv& kinetic_cv,
                                      PISnapshot::Potential& potential, PISnapshot::Total_energy& total,
                                      PISnapshot::Total_energy_kecv& total_kecv) const {
  std::ifstream in(name);
  if (!in) RunStatus::ErrorTerminate("Cannon open file \"%s\". (in %s at line %d, %s)", name.c_str(), VEXALO_WHERE);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  const int NT = snap.num_bead_coords, NB = snap.num_beads;
  if (static_cast<int>(lines.size()) < 3 * NT + NB + 7)
    RunStatus::ErrorTerminate("Incorrect line input! (in %s at line %d, %s)", VEXALO_WHERE);
  std::vector<std::string> w;
  int at = 0;  // 0-based index of the next line
  for (std::vector<Vec3D>* v : {&beads.coords, &beads.grads, &beads.grads_corr}) {
    v->clear();
    for (int j = 0; j < NT; ++j, ++at) {
      Parser::SplitSentence(lines[at], w);
      if (w.size() != 3) RunStatus::ErrorTerminate("Incorrect coordinate format! (in %s at line %d, %s)", VEXALO_WHERE);
      double x = 0.0, y = 0.0, z = 0.0;
      if (!Parser::ParseRealNumber(w[0], x) || !Parser::ParseRealNumber(w[1], y) || !Parser::ParseRealNumber(w[2], z))
        RunStatus::ErrorTerminate(
            "Incorrect coordinate input, 3 real numbers are expected! (in %s at line %d, %s)", VEXALO_WHERE);
      v->push_back(Vec3D(x, y, z));
    }
  }
  beads.bead_pot.clear();
  for (int k = 0; k < NB; ++k, ++at) {
    Parser::SplitSentence(lines[at], w);
    if (w.size() != 1) RunStatus::ErrorTerminate("Incorrect bead potential format! (in %s at line %d, %s)", VEXALO_WHERE);
    double e = 0.0;
    if (!Parser::ParseRealNumber(w[0], e))
      RunStatus::ErrorTerminate("A double is expected for bead potential value at line %d (in %s at line %d, %s)",
                                at + 1, VEXALO_WHERE);
    beads.bead_pot.push_back(e);
  }
  Parser::SplitSentence(lines[at], w);
  if (w.size() != 3)
    RunStatus::ErrorTerminate("Incorrect data format! Three values are expected for line %d (in %s at line %d, %s)",
                              at + 1, VEXALO_WHERE);
  int block = 0, seed = 0;
  double action = 0.0;
  if (!Parser::ParseInteger(w[0], block) || !Parser::ParseInteger(w[1], seed) || !Parser::ParseRealNumber(w[2], action))
    RunStatus::ErrorTerminate("Incorrect data type for line %d! (in %s at line %d, %s)", at + 1, VEXALO_WHERE);
  snap.block = block;
  snap.seed = seed;
  snap.action = action;
  ++at;
  for (Variance::BlockAverageEvalVar* a : {&kinetic, &kinetic_cv, &potential, &total, &total_kecv}) {
    Parser::SplitSentence(lines[at], w);
    if (w.size() != 9)
      RunStatus::ErrorTerminate("Incorrect data format! 9 values are expected for line %d (in %s at line %d, %s)",
                                at + 1, VEXALO_WHERE);
    double* const f[9] = {&a->block_mean, &a->block_var,  &a->total_mean,  &a->total_var, &a->last_delta,
                          &a->block_m2,   &a->block_count, &a->total_count, &a->last_value};
    for (int j = 0; j < 9; ++j)
      // A word that is not a number would leave the accumulator half restored.
      if (!Parser::ParseRealNumber(w[j], *f[j]))
        RunStatus::ErrorTerminate("Incorrect data type for line %d! (in %s at line %d, %s)", at + 1, VEXALO_WHERE);
    ++at;
  }
  Parser::SplitSentence(lines[at], w);
  if (w.size() != 5 && w.size() != 6)
    RunStatus::ErrorTerminate("Incorrect text format at line %d! (in %s at line %d, %s)", at + 1, VEXALO_WHERE);
  int index = 0;
  if (!Parser::ParseInteger(w[1], index))
    RunStatus::ErrorTerminate("Second string content defines seed_geo_index. (in %s at line %d, %s)", VEXALO_WHERE);
  // The index positions the loop over the seed geometries: one the run does not have would
  // make it read outside them.
  if (index < 0 || (!snap.seed_geometries.empty() && index >= static_cast<int>(snap.seed_geometries.size())))
    RunStatus::ErrorTerminate(
        "The checkpoint file continues seed geometry %d, which the seed coordinate file does not hold. (in %s at "
        "line %d, %s)",
        index + 1, VEXALO_WHERE);
  snap.seed_geo_index = index;
}

}  // namespace vexalo
