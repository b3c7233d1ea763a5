// The data files of a reactant ("qts_reactant*.txt") or a transition state ("qts_ts.txt"):
// energy, Cartesian geometry, eigenvalues of the mass-weighted Hessian and masses of one
// stationary point, for the rate calculations of a later run.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_qts_text_d.h"
#include "optimiser/rv_util_d.h"

namespace rivevu {

namespace {

// The file of a label, with "../" in a task farm; report: the line written for a label other
// than "ts" and blank (the name before the prefix), when printl is 4 or more.
std::string ReactantName(const std::string& label, const char* report, bool writer) {
  // A blank label has no last character, so npos is caught here and leads to the plain
  // qts_reactant.txt.
  const size_t end = label.find_last_not_of(' ');
  const std::string l = end == std::string::npos ? std::string() : label.substr(0, end + 1);
  // The label "ts" gives qts_ts.txt, and "2" gives qts_reactant_2.txt.
  std::string name = l == "ts" ? "qts_ts.txt" : l.empty() ? "qts_reactant.txt" : "qts_reactant_" + l + ".txt";
  if (name.size() > 128) name.resize(128);
  if (printl >= 4 && !l.empty() && (l != "ts" || writer))
    std::printf(" %s%s\n", report, name.c_str());
  if (glob.ntasks > 1) name = "../" + name;
  // The prefix can push a name already cut to 128 characters to 131, so the limit is applied
  // again.
  if (name.size() > 128) name.resize(128);
  return name;
}

const char kReactantEof[] = "Error (EOF) reading qts_reactant.txt file";
const char kReactantError[] = "Error reading qts_reactant.txt file";

}  // namespace

// ReactantName prints at higher levels, so printl is set to 0 for the call and put back
// afterwards; a caller asking just for the name gets no report line.
std::string qts_reactant_filename(const std::string& label) {
  const int32_t level = printl;
  printl = 0;
  const std::string name = ReactantName(label, "", false);
  printl = level;
  return name;
}

// The records follow the order in which read_qts_reactant takes them, and each heading stands for
// one line skipped there.
void write_qts_reactant(int32_t nat, int32_t nvar, double energy, const double* xcoords,
                        const double* eigvals, const std::string& label) {
  if (glob.iproc > 0) return;
  const std::string name = ReactantName(label, "Writing file ", true);
  std::FILE* f = qts_create(name);
  auto reals = [f](const double* v, int64_t n) { qts_write_reals(f, v, n); };
  std::fprintf(f,
               "Energy and Hessian eigenvalues of the reactant for qTS written by ri-vevu (for "
               "bimolecular reactions: add energy of incoming atom and include mass (in amu) "
               "after the energy)\n");
  std::fprintf(f, "%s%s\n", qts_format_int(nat).c_str(), qts_format_int(nvar).c_str());
  reals(&energy, 1);
  std::fprintf(f, " Coordinates\n");
  reals(xcoords, 3LL * nat);
  std::fprintf(f, " Hessian Eigenvalues\n");
  reals(eigvals, nvar);
  std::fprintf(f, " Masses in amu (M(12C)=12)\n");
  reals(glob.mass.data(), static_cast<int64_t>(glob.mass.size()));
  std::fclose(f);
}

// Gives the two sizes in advance, so that a caller can size its arrays for read_qts_reactant. A
// missing file just leaves ok false, whereas a damaged one stops the program through rv_fail,
// unlike in the full reader.
void head_qts_reactant(int32_t& nat, int32_t& nvar, const std::string& label, bool& ok) {
  ok = false;
  const std::string name = ReactantName(label, "Searching for file ", false);
  QtsTextReader in(name, kReactantEof, kReactantError);
  if (!in.opened()) return;
  if (!in.SkipLine()) rv_fail(kReactantEof);
  int32_t n[2];
  in.Ints(n, 2);
  nat = n[0];
  nvar = n[1];
  ok = true;
}

// The arrays must have room for 3 nat coordinates, nvar eigenvalues and nat masses. The flag ok
// turns true only at the very end; after a failure the other outputs may be partly filled and must
// not be used.
void read_qts_reactant(int32_t nat, int32_t nvar, double& energy, int32_t& nvar_read,
                       double* xcoords, double* eigvals, double& mass_incoming,
                       const std::string& label, double* mass, bool& ok) {
  // The largest double marks an energy that has not been read.
  energy = std::numeric_limits<double>::max();
  ok = false;
  const std::string name = ReactantName(label, "Searching for file ", false);
  QtsTextReader in(name, kReactantEof, kReactantError);
  if (!in.opened()) return;
  // A damaged file is rejected with a warning, whatever the print level.
  auto failed = [](QtsTextReader::Status s) {
    if (s == QtsTextReader::kRead) return false;
    std::printf("Checkpoint reading WARNING: %s\n",
                s == QtsTextReader::kEnd ? "Error (EOF) reading file" : "Error reading file");
    return true;
  };
  if (failed(in.SkipLine() ? QtsTextReader::kRead : QtsTextReader::kEnd)) return;
  int32_t counts[2];
  if (failed(in.TryInts(counts, 2))) return;
  const int32_t n = counts[0], m = counts[1];
  // Fewer atoms than in the system are allowed, since a bimolecular reactant lacks the incoming
  // atom: 5 atoms in the file fit a system of 6.
  if (n > nat) {
    if (printl >= 2) std::printf(" Error reading %s file: Number of atoms not consistent\n", name.c_str());
    return;
  }
  if (m > nvar) {
    if (printl >= 2)
      std::printf(" Error reading qts_reactant.txt file: Variables per image not consistent\n");
    return;
  }
  std::string line;
  if (failed(in.Line(line) ? QtsTextReader::kRead : QtsTextReader::kEnd)) return;
  const std::vector<std::string> items = qts_split(line.substr(0, 128));
  double e = 0.0, incoming = 0.0;
  // A second number on the energy line is the mass of the incoming atom. Both are parsed into
  // local variables first, so a line that fails halfway changes no output.
  if (items.size() >= 2 && qts_parse_real(items[0], e) && qts_parse_real(items[1], incoming)) {
    energy = e;
    mass_incoming = incoming;
  } else {
    // The energy alone; a line without a number is a damaged file.
    if (items.empty() || !qts_parse_real(items[0], e)) {
      // Called for its warning alone; the result is known to be true.
      failed(QtsTextReader::kBadValue);
      return;
    }
    energy = e;
    // A negative mass tells the caller that no incoming atom was given.
    mass_incoming = -1.0;
  }
  if (failed(in.SkipLine() ? QtsTextReader::kRead : QtsTextReader::kEnd)) return;
  if (failed(in.TryReals(xcoords, 3LL * n))) return;
  // Clears all nvar entries, since the file may supply only the first m.
  for (int32_t i = 0; i < nvar; ++i) eigvals[i] = 0.0;
  if (failed(in.SkipLine() ? QtsTextReader::kRead : QtsTextReader::kEnd)) return;
  if (failed(in.TryReals(eigvals, m))) return;
  // The masses are optional: a file ending after the eigenvalues is still accepted, with mass left
  // untouched.
  if (!in.SkipLine()) {
    if (printl >= 4) std::printf(" Masses not read from %s\n", name.c_str());
  } else {
    if (failed(in.TryReals(mass, n))) return;
    // With fewer atoms it is unknown which of the system's atoms they are, so masses are compared
    // only when the counts match.
    if (n == nat) {
      double factor = 1.0;
      // The comparison is made in amu. A system mass of 21874.66 electron masses divided by about
      // 1822.89 gives 12.
      if (glob_mass_in_electron_masses())
        rv_constants_get("AMU", factor);
      bool consistent = true;
      for (int32_t i = 1; i <= nat; ++i) {
        const double system = glob.mass(i) / factor;
        if (std::fabs(mass[i - 1] - system) > 1e-7) {
          // The loop goes on after a mismatch, so that the report names every atom concerned
          // before the file is rejected.
          consistent = false;
          if (printl >= 2)
            std::printf(" Mass of atom %d inconsistent. File: %s input %s\n", i,
                        qts_format_real(mass[i - 1]).c_str() + 1, qts_format_real(system).c_str() + 1);
        }
      }
      if (!consistent) {
        if (printl >= 2) std::printf(" Masses inconsistent, this file %s can not be used\n", name.c_str());
        return;
      }
    } else if (printl >= 4) {
      std::printf(" Masses can not be checked for bimolecular reactions. \n");
      std::printf("  Make sure manually that the correct masses were used in %s\n", name.c_str());
    }
  }
  if (printl >= 6) std::printf("%s file successfully read\n", name.c_str());
  // Set only on success, and possibly smaller than nvar, so the caller can tell real eigenvalues
  // from the zeros behind them.
  nvar_read = m;
  ok = true;
}

}  // namespace rivevu
