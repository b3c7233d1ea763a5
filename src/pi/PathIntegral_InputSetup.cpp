// Files that feed a path-integral Monte Carlo run besides the input (the seed coordinate file,
// XYZ frames with one simulation each, and the checkpoint a run continues from), and the
// masses and isotope labels of a free-energy perturbation configuration.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "model/ComputationalData.h"
#include "pi/IsotopeLibrary.h"
#include "pi/PathIntegral.h"
#include "system/Constants.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/Utility.h"
#include "system/mprintf.h"

namespace vexalo {

void PathIntegral::CheckFramePositions(const std::vector<Vec3D>& frame, int configuration, const std::string& file) {
  for (size_t i = 0; i < frame.size(); ++i)
    for (double x : {frame[i].x, frame[i].y, frame[i].z})
      if (!(std::fabs(x) <= kMaxFrameCoordinate))
        RunStatus::ErrorTerminate(
            "Incorrect XYZ format in \"%s\": a coordinate of atom %d of configuration %d (%g Angstrom) is out of "
            "range; coordinates should be at most %g Angstrom in magnitude. (in %s at line %d, %s)",
            file.c_str(), static_cast<int>(i + 1), configuration, x, kMaxFrameCoordinate, VEXALO_WHERE);
}

void PathIntegral::ReadSeedCoordFile(const PIArgs& args, PISnapshot& snap) const {
  if (!args.seed_geo_from_file) return;
  snap.seed_geo_file = args.seed_geo_file;
  const char* file = snap.seed_geo_file.c_str();
  mprintf("Reading seed geometries from file: %s\n", file);
  mprintf("\n");
  mprintf("==================================================================\n");
  mprintf("\n");
  std::ifstream in;
  if (!IsNonRegularFile(snap.seed_geo_file)) in.open(snap.seed_geo_file);
  if (!in.is_open())
    RunStatus::ErrorTerminate("Cannot open XYZ file \"%s\". %s. (in %s at line %d, %s)", file,
                              WhyUnreadable(snap.seed_geo_file).c_str(), VEXALO_WHERE);
  // Atom lines that are not understood are reported against this file.
  snap.seed_molecule.SetFilename(snap.seed_geo_file);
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
    // A frame the program appends ends with a line end: a later frame whose last line lacks it
    // (a trajectory cut off while it was written) may end inside a number.
    if (in.eof() && !snap.seed_geometries.empty())
      RunStatus::ErrorTerminate(
          "Incorrect XYZ format in \"%s\": frame %d is incomplete; the file may have been cut off while it was "
          "written. (in %s at line %d, %s)",
          file, static_cast<int>(snap.seed_geometries.size()) + 1, VEXALO_WHERE);
    snap.seed_molecule.LoadFromXYZStrings(atoms);
    snap.num_atoms = snap.seed_molecule.GetNumAtoms();
    snap.seed_geometries.push_back(snap.seed_molecule.GetCRTcoordsAngstrom());
    CheckFramePositions(snap.seed_geometries.back(), static_cast<int>(snap.seed_geometries.size()), snap.seed_geo_file);
  }
  // A file without a frame would run no simulation at all and end as if it had.
  if (snap.seed_geometries.empty())
    RunStatus::ErrorTerminate("The seed coordinate file \"%s\" holds no geometry. (in %s at line %d, %s)", file,
                              VEXALO_WHERE);
  mprintf("Finish reading seed geometries from file: %s\n", file);
}

void PathIntegral::ReadCheckPointFile(const std::string& name, PIBeads& beads, PISnapshot& snap,
                                      PISnapshot::Kinetic& kinetic, PISnapshot::Kinetic_cv& kinetic_cv,
                                      PISnapshot::Potential& potential, PISnapshot::Total_energy& total,
                                      PISnapshot::Total_energy_kecv& total_kecv) const {
  std::ifstream in;
  if (!IsNonRegularFile(name)) in.open(name);
  if (!in.is_open())
    RunStatus::ErrorTerminate("Cannon open file \"%s\". %s. (in %s at line %d, %s)", name.c_str(),
                              WhyUnreadable(name).c_str(), VEXALO_WHERE);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  const int NT = snap.num_bead_coords, NB = snap.num_beads;
  if (static_cast<int>(lines.size()) < 3 * NT + NB + 7)
    RunStatus::ErrorTerminate(
        "Incorrect line input! The checkpoint file \"%s\" holds %d lines, but %d are expected. (in %s at line %d, %s)",
        name.c_str(), static_cast<int>(lines.size()), 3 * NT + NB + 7, VEXALO_WHERE);
  std::vector<std::string> w;
  int at = 0;  // 0-based index of the next line
  // Bead positions beyond kMaxCheckpointPosition bohr and other numbers beyond
  // kMaxCheckpointValue would overflow the springs, energies and variances of the run.
  auto in_range = [&](double v, double limit) {
    if (!(std::fabs(v) <= limit))
      RunStatus::ErrorTerminate(
          "The value %g at line %d of the checkpoint file \"%s\" is out of range: it should be at most %g in "
          "magnitude. (in %s at line %d, %s)",
          v, at + 1, name.c_str(), limit, VEXALO_WHERE);
  };
  for (std::vector<Vec3D>* v : {&beads.coords, &beads.grads, &beads.grads_corr}) {
    v->clear();
    for (int j = 0; j < NT; ++j, ++at) {
      Parser::SplitSentence(lines[at], w);
      if (w.size() != 3) RunStatus::ErrorTerminate("Incorrect coordinate format! (in %s at line %d, %s)", VEXALO_WHERE);
      double x = 0.0, y = 0.0, z = 0.0;
      if (!Parser::ParseRealNumber(w[0], x) || !Parser::ParseRealNumber(w[1], y) || !Parser::ParseRealNumber(w[2], z))
        RunStatus::ErrorTerminate(
            "Incorrect coordinate input, 3 real numbers are expected! (in %s at line %d, %s)", VEXALO_WHERE);
      for (double c : {x, y, z}) in_range(c, v == &beads.coords ? kMaxCheckpointPosition : kMaxCheckpointValue);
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
    in_range(e, kMaxCheckpointValue);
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
  // Checkpoints are written from block 0 on; the run continues with the block after this one,
  // so a negative block would make it sample that many blocks more before the requested ones.
  if (block < 0)
    RunStatus::ErrorTerminate("The block %d at line %d of the checkpoint file should not be negative. (in %s at line %d, %s)",
                              block, at + 1, VEXALO_WHERE);
  in_range(action, kMaxCheckpointValue);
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
    for (double* v : f) in_range(*v, kMaxCheckpointValue);
    // The variances, the sum of squared deviations and the sample counts: a negative one would
    // give error bars that are not numbers.
    for (int j : {1, 3, 5, 6, 7})
      if (*f[j] < 0.0)
        RunStatus::ErrorTerminate(
            "Value %d at line %d of the checkpoint file should not be negative: variances and sample counts are "
            "0 or more. (in %s at line %d, %s)",
            j + 1, at + 1, VEXALO_WHERE);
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

void PathIntegral::Isotope_info(const PIArgs& args, const ComputationalData& data, PISnapshot& snap) const {
  const int N = snap.num_atoms;
  const int kind = data.model->kind;
  const bool iso = args.isotope_indices_given;
  const auto& elements = data.mol_all.GetElementInformation();
  const auto& top = data.charmm_topology.GetAtoms();
  // Per atom: the mass (amu) and label of its element record or of its topology record.
  std::vector<double> amu(N, 0.0);
  std::vector<std::string> labels(N);
  auto from_element = [&](int i) {
    amu[i] = elements[i].weight;
    labels[i] = elements[i].symbol;
  };
  auto from_topology = [&](int i) {
    if (i >= static_cast<int>(top.size()))
      RunStatus::ErrorTerminate("Atom %d has no record in the topology. (in %s at line %d, %s)", i + 1, VEXALO_WHERE);
    amu[i] = top[i].mass;
    labels[i] = top[i].name;
  };
  const bool element_kind = kind == 0 || kind == 3 || kind == 5;
  if (element_kind) {
    for (int i = 0; i < N; ++i) from_element(i);
  } else if (kind == 2 || ((kind == 4 || kind == 6) && iso)) {
    // Every atom outside the QM region is an MM atom, also those beyond the cutoff whose
    // charges the QM region does not see (the model's MM list holds only the seen ones).
    std::vector<char> in_qm(N, 0);
    for (const auto& q : data.qm_region) in_qm[q.first] = 1;
    for (int i = 0; i < N; ++i) {
      if (in_qm[i]) from_element(i);
      else from_topology(i);
    }
  } else {
    for (int i = 0; i < N; ++i) from_topology(i);
  }
  snap.masses.clear();
  for (int i = 0; i < N; ++i) snap.masses.push_back(amu[i] * Constants::amuToau);

  if (iso) {
    snap.symbols.assign(N, "");
    snap.symbols_iso.assign(N, "");
    snap.masses_iso.clear();
    snap.mass_scale.assign(N, 1.0);
    snap.symbols = labels;
    snap.symbols_iso = labels;
    if (args.isotope_atoms.size() != args.isotope_num.size())
      RunStatus::ErrorTerminate("Array size for isotope_indices and isotope_num mismatch!\n (in %s at line %d, %s)",
                                VEXALO_WHERE);
    snap.masses_iso = snap.masses;
    mprintf("Atoms specified for PI-FEP isotopic mass exchange: ");
    for (size_t k = 0; k < args.isotope_atoms.size(); ++k) {
      const int a = args.isotope_atoms[k].first;
      if (a < 0 || a >= N)
        RunStatus::ErrorTerminate("Isotope index \"%d\" is invalid. It should be [1, %d] (in %s at line %d, %s)",
                                  a + 1, N, VEXALO_WHERE);
      // Topology names begin with the element letter (an atom named CL is read as carbon).
      const std::string symbol = element_kind ? elements[a].symbol : snap.symbols[a].substr(0, 1);
      IsotopeLibrary::IsotopeInformation info;
      IsotopeLibrary::GetIsotopeInformation(symbol, args.isotope_num[k], info);
      snap.masses_iso[a] = info.mass * Constants::amuToau;
      snap.symbols_iso[a] = element_kind ? info.name : info.name + std::to_string(a);
      snap.mass_scale[a] = std::sqrt(snap.masses_iso[a] / snap.masses[a]);
      if (args.reverse_mass_perturbation)
        mprintf(" %d: %s -> %s", a + 1, snap.symbols_iso[a].c_str(), snap.symbols[a].c_str());
      else
        mprintf(" %d: %s -> %s", a + 1, snap.symbols[a].c_str(), snap.symbols_iso[a].c_str());
    }
    if (args.reverse_mass_perturbation) {
      for (double& f : snap.mass_scale) f = 1.0 / f;
      PIModule().SwapVectorAandVectorBinDouble(snap.masses, snap.masses_iso);
    }
    mprintf("\n\n Geometry of classical nuclear coordinates\n");
  } else {
    mprintf("Geometry of classical nuclear coordinates\n");
  }
  mprintf("Atom   Mass(amu)         X(bohr)         Y(bohr)         Z(bohr)\n");
  for (int i = 0; i < N; ++i) {
    Vec3D& r = snap.classical_coords[i];
    r = Vec3D(r.x * Constants::AngstromToBohr, r.y * Constants::AngstromToBohr, r.z * Constants::AngstromToBohr);
    const std::string& label =
        iso ? (args.reverse_mass_perturbation ? snap.symbols_iso[i] : snap.symbols[i]) : labels[i];
    mprintf("%s %15.8f %15.8f %15.8f %15.8f\n", label.c_str(), snap.masses[i] / Constants::amuToau, r.x, r.y, r.z);
  }
  mprintf("\n");
  if (!iso) snap.mass_scale.assign(N, 1.0);
}

}  // namespace vexalo
