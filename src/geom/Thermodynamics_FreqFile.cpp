// The frequency file in the layout of a Gaussian 98 frequency output, for molecular viewers.
#include <algorithm>
#include <cstdio>
#include <string>

#include "geom/Thermodynamics.h"
#include "system/CodeInfo.h"
#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

// Writes a molecule and its vibrational modes as text laid out like a Gaussian 98 frequency
// output, so that molecular viewers can read it. The geometry in Angstroms comes first, then the
// modes in blocks of up to three columns, then a closing thermochemistry banner. Frequencies come
// from the caller, but reduced masses, force constants and normal coordinates are members read
// with the same mode index, so they must already be filled, in the same order and for at least as
// many modes.
void Thermodynamics::ExportFreqInFakeG98Format(const Molecule& molecule,
                                               const std::vector<double>& frequencies,
                                               const std::string& file_name) const {
  // Mode "w" empties an existing file of this name.
  FILE* f = std::fopen(file_name.c_str(), "w");
  if (f == nullptr)
    RunStatus::ErrorTerminate("Cannot open file \"%s\" to export frequencies. (in %s at line %d, %s)",
                              file_name.c_str(), VEXALO_WHERE);
  const std::string rule = " " + std::string(69, '-') + "\n";
  const std::string grad = " " + [] {
    std::string s;
    for (int i = 0; i < 18; ++i) s += "Grad";
    return s;
  }() + "\n";
  std::fprintf(f, " %s\n", CodeInfo::GetName().c_str());
  std::fprintf(f, "\n");
  std::fprintf(f, "%s", grad.c_str());
  std::fprintf(f, "%s", grad.c_str());
  std::fprintf(f, "\n");
  std::fprintf(f, "                          Input orientation:                          \n");
  std::fprintf(f, "%s", rule.c_str());
  std::fprintf(f, " Center     Atomic      Atomic             Coordinates (Angstroms)\n");
  std::fprintf(f, " Number     Number       Type             X           Y           Z\n");
  std::fprintf(f, "%s", rule.c_str());
  const int n = molecule.GetNumAtoms();
  const auto& r = molecule.GetCRTcoordsAngstrom();
  const auto& z = molecule.GetCharges();
  // Centers count from 1 in the output, and the atomic type column is 0 for each atom.
  for (int i = 0; i < n; ++i)
    std::fprintf(f, " %6d %10d %11d    %12.6f%12.6f%12.6f\n", i + 1, z[i], 0, r[i].x, r[i].y,
                 r[i].z);
  std::fprintf(f, "%s", rule.c_str());
  std::fprintf(f, "\n");
  std::fprintf(f, " Harmonic frequencies (cm**-1), IR intensities (KM/Mole), Raman scattering\n");
  std::fprintf(f, " activities (A**4/AMU), depolarization ratios for plane and unpolarized\n");
  std::fprintf(f, " incident light, reduced masses (AMU), force constants (mDyne/A),\n");
  std::fprintf(f, " and normal coordinates:\n");
  const int m = static_cast<int>(frequencies.size());
  const char* gap15 = "               ";
  const char* gap11 = "           ";
  // Prints one row for modes a to b. Each label is 15 characters wide and each value 12 with a gap
  // of 11 between them, so columns repeat every 23 characters, the same pitch as the mode numbers
  // (15 + 8) and the displacements (2 + 3 * 7).
  auto valueRow = [&](const char* label, int a, int b, auto value) {
    std::fprintf(f, "%s", label);
    for (int k = a; k <= b; ++k) {
      if (k > a) std::fprintf(f, "%s", gap11);
      std::fprintf(f, "%12.4f", value(k));
    }
    std::fprintf(f, "\n");
  };
  for (int a = 0; a < m; a += 3) {
    // The last block may be short: with m = 7 the blocks cover modes 0-2, 3-5 and 6 alone. With no
    // frequencies the loop writes nothing.
    const int b = std::min(a + 2, m - 1);
    std::fprintf(f, "%s", gap15);
    for (int k = a; k <= b; ++k) {
      if (k > a) std::fprintf(f, "%s", gap15);
      std::fprintf(f, "%8d", k + 1);
    }
    std::fprintf(f, "\n");
    std::fprintf(f, "%s", gap15);
    for (int k = a; k <= b; ++k) {
      if (k > a) std::fprintf(f, "%s", gap15);
      std::fprintf(f, "%8s", "A");
    }
    std::fprintf(f, "\n");
    valueRow(" Frequencies --", a, b, [&](int k) { return frequencies[k]; });
    valueRow(" Red. masses --", a, b, [&](int k) { return reducedMasses(k); });
    // The factor converts the stored force constants to the mDyne/A announced in the header text.
    valueRow(" Frc consts  --", a, b, [&](int k) { return forceConstants(k) * 15.569141; });
    // These quantities are not computed here; the rows are filled with zeros to keep the layout
    // complete.
    for (const char* label : {" IR Inten    --", " Raman Activ --", " Depolar (P) --",
                              " Depolar (U) --"})
      valueRow(label, a, b, [](int) { return 0.0; });
    std::fprintf(f, "  Atom  AN");
    for (int k = a; k <= b; ++k) {
      if (k > a) std::fprintf(f, "  ");
      std::fprintf(f, "      X      Y      Z");
    }
    std::fprintf(f, "\n");
    for (int i = 0; i < n; ++i) {
      std::fprintf(f, " %5d%4d", i + 1, z[i]);
      // Column k holds mode k, and atom i owns rows 3i to 3i+2, so the second atom reads rows 3, 4
      // and 5.
      for (int k = a; k <= b; ++k)
        std::fprintf(f, "  %7.2f%7.2f%7.2f", normalCoordinates(3 * i, k),
                     normalCoordinates(3 * i + 1, k), normalCoordinates(3 * i + 2, k));
      std::fprintf(f, "\n");
    }
  }
  std::fprintf(f, "\n");
  std::fprintf(f, " -------------------\n");
  std::fprintf(f, " - Thermochemistry -\n");
  std::fprintf(f, " -------------------\n");
  std::fprintf(f, "\n");
  std::fprintf(f, " Normal termination.\n");
  // The fprintf results above are not checked, and buffered output may fail only when flushed, so
  // a full disk, for example, has to be caught here.
  if (!CloseWrittenFile(f))
    RunStatus::ErrorTerminate("Cannot write file \"%s\" completely to export frequencies. (in %s at line %d, %s)",
                              file_name.c_str(), VEXALO_WHERE);
}

}  // namespace vexalo
