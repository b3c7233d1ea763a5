// The "nosi" method word of the energy task on water: configurations made from one SCF file by
// editing its occupations, as a constrained SCF without optimisation would store them. The
// reference numbers come from Psi4 1.3.2 (HF/6-31G*, scf_type pk, convergence 1e-10 to 1e-12):
// the configuration energies and exchange integrals from its MO integrals, and the six-state
// table from the 6 x 6 Hamiltonian and dipole matrices built from them by the Slater-Condon
// rules and diagonalised. Then every message of the block and of the configuration loaders.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "LogTable.h"
#include "support/CaseName.h"

using tarnu_e2e::RunResult;

namespace {

// Ten electrons, so five doubly occupied orbitals: orbital 5 is the highest occupied and 6 the
// lowest empty one. The molecule lies in the plane x = 0 with its symmetry axis along z, which
// decides the dipole components expected below.
const char* const kWater =
    "mol\n O 0.000000 0.000000 0.000000\n H 0.000000 0.757000 0.587000\n"
    " H 0.000000 -0.757000 0.587000\nend\n";

constexpr double kESCF = -76.0090991086;  // RHF = UHF, 6-31G*
constexpr double kESCFSto3gCartesian = -74.9630631297931274;
// The exchange integrals also separate the open-shell determinants from their triplets:
// -75.6533967786 - 0.0127493875 gives -75.6661461661, the energy stored in w-t56.mwfn to within
// the last digit. kK57 does the same for the pair 5 and 7.
constexpr double kK56 = 0.0127493875;  // (56|56)
constexpr double kK57 = 0.0077819110;  // (57|57)
// Oxygen brings 3 s, 2 p and 1 d shell (3 + 6 + 5 = 14 functions) and each hydrogen 2 s functions.
// An unrestricted file therefore numbers its alpha orbitals 1-18 and its beta orbitals 19-36, and
// kBasis + 5 is beta orbital 5.
constexpr int kBasis = 18;             // 6-31G* spherical

// The SCF file of water, computed once per test binary: `type` is "u" or "r".
const std::string& ScfFile(const std::string& basis, const std::string& type, bool cartesian,
                           const std::string& method = "hf") {
  // The key joins every argument that changes the input, so a new parameter of this function must
  // enter it too. References to the stored texts stay valid while further files are added, because
  // std::map does not move its elements; callers keep several of them at once.
  static std::map<std::string, std::string> files;
  const std::string key = method + basis + type + (cartesian ? "c" : "s");
  if (files.count(key)) return files[key];
  std::string input = "task\n energy " + method + "\nend\n" + kWater + "basis\n " + basis +
                      "\nend\nscf\n type " + type +
                      "\n energy_cov 1e-12\n density_cov 1e-10\n schwarz 1e-12\nend\n";
  // The angular type has to agree with the model of the run that later reads the file.
  if (cartesian) input += "basinfo\n angular_type cartesian\nend\n";
  RunResult run = tarnu_e2e::RunTarnu(input, {"-n", "2"});
  // EXPECT and not ASSERT, since ASSERT returns without a value and does not compile in a function
  // that returns one.
  EXPECT_EQ(run.exit_code, 0) << run.output;
  return files[key] = run.ReadFile("job.mwfn");
}

// The starting file for most configurations below: five alpha and five beta orbitals occupied, in
// 6-31G* spherical functions.
const std::string& Uhf() { return ScfFile("6-31g*", "u", false); }

// `text` with the occupations of some orbitals (file numbering: beta orbitals follow the alpha
// ones) and the total energy replaced.
std::string Edited(const std::string& text, const std::map<int, double>& occupations,
                   double energy = 0.0, bool set_energy = false) {
  // Works line by line and remembers the last "Index=" number, so an "Occ=" line belongs to the
  // orbital whose header came before it. Orbitals absent from the map keep their occupation. The
  // electron counts in the header are not touched: a caller that changes the number of alpha or
  // beta electrons must also replace Naelec and Nbelec.
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  int index = 0;
  char buffer[64];
  while (std::getline(in, line)) {
    if (line.rfind("Index=", 0) == 0) index = std::stoi(line.substr(6));
    if (line.rfind("Occ=", 0) == 0 && occupations.count(index)) {
      std::snprintf(buffer, sizeof buffer, "Occ= %9.6f", occupations.at(index));
      line = buffer;
    }
    if (set_energy && line.rfind("E_tot=", 0) == 0) {
      // Eight decimals in exponent form keep nine digits: -75.6661461660 is stored as
      // -7.56661462E+01. This is why the log of the six-state run shows -75.66614620 for that
      // file.
      std::snprintf(buffer, sizeof buffer, "E_tot= %15.8E", energy);
      line = buffer;
    }
    out << line << "\n";
  }
  return out.str();
}

// Replaces the first occurrence of `from` after the line that starts with `after`.
std::string Replaced(const std::string& text, const std::string& after, const std::string& from,
                     const std::string& to) {
  // The search starts where `after` is found, and an empty `after` means the start of the text.
  // When either string is absent the text comes back unchanged, so the pattern must match the
  // file's spacing exactly for the edit to take place.
  std::string s = text;
  const std::size_t at = s.find(from, s.find(after));
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// The coefficient block of orbital `index`: its first character and its end.
std::pair<std::size_t, std::size_t> CoefficientBlock(const std::string& text, int index) {
  // The padded number and the newline make the header unique, so that index 5 does not match 15.
  // The 7 added below is the length of "$Coeff\n". The block ends before the empty line that
  // closes it, and a replacement therefore leaves that separator in place.
  char head[32];
  std::snprintf(head, sizeof head, "Index=%10d\n", index);
  const std::size_t at = text.find("$Coeff\n", text.find(head)) + 7;
  return {at, text.find("\n\n", at)};
}

// The numbers come back in basis function order, whatever their line breaks: 18 for an orbital of
// the 6-31G* file.
std::vector<double> Coefficients(const std::string& text, int index) {
  const auto [at, end] = CoefficientBlock(text, index);
  std::istringstream in(text.substr(at, end - at));
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// Orbital `index` replaced by c (orbital index) + s (orbital other), in the file's layout.
std::string Mixed(const std::string& text, int index, int other, double c, double s) {
  // Both columns are read before anything is written, so the mixture uses the original orbitals.
  // With orthonormal orbitals the result is normalised when c*c + s*s = 1, as for 0.8 and 0.6.
  // Occupations stay as they are: orbital `index` keeps its own.
  const std::vector<double> a = Coefficients(text, index), b = Coefficients(text, other);
  std::string block;
  char number[32];
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::snprintf(number, sizeof number, " %15.8E", c * a[i] + s * b[i]);
    block += number;
    // Five numbers to a line, with no break after the last one. Otherwise a column whose length is
    // a multiple of five would end in an additional empty line; 18 values give lines of 5, 5, 5
    // and 3.
    if (i % 5 == 4 && i + 1 < a.size()) block += "\n";
  }
  const auto [at, end] = CoefficientBlock(text, index);
  // Splices the new block between the untouched text before and after it. The newlines that end
  // the block belong to the tail.
  return text.substr(0, at) + block + text.substr(end);
}

// Zero coefficients for orbital `index`: its column no longer adds to the occupied space.
std::string ZeroOrbital(const std::string& text, int index) {
  std::string s = text;
  auto [at, end] = CoefficientBlock(text, index);
  // Overwrites digits in place and leaves signs, points and exponent letters, so -1.23456789E-01
  // becomes -0.00000000E-00. The text keeps its length and still parses as numbers.
  for (; at < end; ++at)
    if (std::isdigit(static_cast<unsigned char>(s[at]))) s[at] = '0';
  return s;
}

// The configurations of the six-state run.
std::map<std::string, std::string> WaterConfigurations() {
  // Built from one set of orbitals, so any two configurations differ by whole orbitals and their
  // overlaps are 0 or 1. In the names, "se" moves one alpha electron out of orbital 5, "de" moves
  // the alpha and the beta electron, and "t" adds an alpha electron in 6 or 7 and removes beta 5.
  // The stored energies are the references, because editing occupations does not update the SCF
  // energy in the file.
  const std::string& u = Uhf();
  const int b = kBasis;
  // The triplet partners hold one alpha electron more and one beta electron fewer.
  auto triplet = [](const std::string& text) {
    // The counts must follow the occupations: the loader compares the two and stops when they
    // disagree, as the fractional_occupation case shows. Both lines are replaced as one string, so
    // they change together or not at all.
    return Replaced(text, "", "Naelec=     5.000000\nNbelec=     5.000000",
                    "Naelec=     6.000000\nNbelec=     4.000000");
  };
  return {
      {"w-gs.mwfn", Edited(u, {}, -76.0090991086, true)},
      {"w-se56.mwfn", Edited(u, {{5, 0}, {6, 1}}, -75.6533967786, true)},
      {"w-t56.mwfn", triplet(Edited(u, {{6, 1}, {b + 5, 0}}, -75.6661461660, true))},
      {"w-se57.mwfn", Edited(u, {{5, 0}, {7, 1}}, -75.5720725726, true)},
      {"w-t57.mwfn", triplet(Edited(u, {{7, 1}, {b + 5, 0}}, -75.5798544835, true))},
      {"w-de56.mwfn", Edited(u, {{5, 0}, {6, 1}, {b + 5, 0}, {b + 6, 1}}, -74.9375187552, true)}};
}

RunResult RunNOSI(const std::map<std::string, std::string>& files, const std::string& blocks,
                  const std::string& model = std::string(kWater) + "basis\n 6-31g*\nend\n") {
  // Each run gets its own directory, with the configuration files beside job.inp, so the blocks
  // can name them without a path. The name job.inp also gives the output its name,
  // job-spectrum.txt. The default model has to match the files in basis and angular type; runs on
  // STO-3G files pass their own.
  const std::string dir = tarnu_e2e::FreshDirectory();
  for (const auto& [name, text] : files) std::ofstream(dir + name) << text;
  std::ofstream(dir + "job.inp") << "task\n energy nosi\nend\n" << model << blocks;
  return tarnu_e2e::RunTarnuArgs({"job.inp", "-n", "2"}, dir);
}

// Element (i, j) of a printed matrix table.
double Element(const std::vector<std::vector<double>>& table, int i, int j, int column) {
  // Row and column numbers are the zero-based configuration numbers of the log. In the raw table
  // column 2 is the overlap and column 3 the Hamiltonian element.
  for (const auto& row : table)
    if (static_cast<int>(row[0]) == i && static_cast<int>(row[1]) == j) return row[column];
  // A missing element gives NaN, which fails EXPECT_NEAR for any reference and tolerance, so a
  // lost row cannot pass as a zero.
  return NAN;
}

// The raw title does not match the corrected table, whose title has the word "Corrected" in the
// middle, so a search for it finds the computed matrix.
const char* const kRaw = "NOSI overlap and Hamiltonian Matrix";
const char* const kResults = "NOSI Results";

// With one configuration nothing can mix, so the computed diagonal element must equal the SCF
// energy and the overlap must be 1. The results table then has one state, with no excitation
// energy and no strength.
TEST(NOSIWater, SingleConfigurationIsTheSCFEnergy) {
  RunResult run = RunNOSI({{"gs.mwfn", Uhf()}},
                          "nosi\n dets_type mwfn\nend\nnosi_dets_mwfn\n file gs.mwfn\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const auto raw = tarnu_e2e::LogTable(run, kRaw, 1);
  ASSERT_EQ(raw.size(), 1u) << run.output;
  EXPECT_NEAR(Element(raw, 0, 0, 2), 1.0, 1e-8);
  EXPECT_NEAR(Element(raw, 0, 0, 3), kESCF, 1e-8);
  const auto results = tarnu_e2e::LogTable(run, kResults, 2);
  ASSERT_EQ(results.size(), 1u) << run.output;
  // The state is the configuration with the energy stored in the file (nine digits).
  EXPECT_NEAR(results[0][1], -76.0090991, 1e-8);
  EXPECT_EQ(results[0][2], 0.0);
  EXPECT_EQ(results[0][3], 0.0);
  // The spectrum file lists excited states, so with a single state it holds the header line and
  // nothing else.
  EXPECT_EQ(run.ReadFile("job-spectrum.txt"),
            "    #  Energy/Hartree     dE/eV  Osc.Str.   DX/a.u.   DY/a.u.   DZ/a.u.\n");
  // The energy of this step is reported as zero; the state energies have to be read from the
  // results table.
  EXPECT_TRUE(run.Has("Final total energy:           0.00000000 Hartree\n")) << run.output;
}

// Closed-shell determinants as restricted and as unrestricted files: the restricted formulas
// must give the same matrices and states as the unrestricted ones.
TEST(NOSIWater, RestrictedAndUnrestrictedFilesGiveTheSameTables) {
  // The double excitation empties orbital 5 and fills 6. In the restricted file that is one
  // occupation of 2; in the unrestricted one it takes an alpha and a beta entry, the beta ones at
  // 18 + 5 and 18 + 6.
  const std::string& r = ScfFile("6-31g*", "r", false);
  const std::string blocks =
      "nosi\n dets_type mwfn\nend\nnosi_dets_mwfn\n file gs.mwfn de.mwfn\nend\n";
  RunResult restricted =
      RunNOSI({{"gs.mwfn", r}, {"de.mwfn", Edited(r, {{5, 0}, {6, 2}})}}, blocks);
  RunResult unrestricted =
      RunNOSI({{"gs.mwfn", Uhf()},
               {"de.mwfn", Edited(Uhf(), {{5, 0}, {6, 1}, {kBasis + 5, 0}, {kBasis + 6, 1}})}},
              blocks);
  ASSERT_EQ(restricted.exit_code, 0) << restricted.output;
  ASSERT_EQ(unrestricted.exit_code, 0) << unrestricted.output;
  EXPECT_TRUE(restricted.Has(" Spin alignment:       Restricted\n")) << restricted.output;
  EXPECT_TRUE(unrestricted.Has(" Spin alignment:       Unrestricted\n")) << unrestricted.output;
  // Each title comes with the third argument that LogTable needs for it: 1 for the matrix tables,
  // 2 for the results.
  for (const auto& [title, skip] : std::vector<std::pair<std::string, int>>{
           {kRaw, 1}, {"NOSI overlap and Corrected Hamiltonian Matrix", 1}, {kResults, 2}}) {
    const auto a = tarnu_e2e::LogTable(restricted, title, skip), b = tarnu_e2e::LogTable(unrestricted, title, skip);
    // Two configurations give four matrix rows but two states. The sizes are asserted first
    // because the loops below index both tables by the size of one.
    ASSERT_EQ(a.size(), title == kResults ? 2u : 4u) << title << restricted.output;
    ASSERT_EQ(a.size(), b.size()) << title;
    // Magnitudes are compared, since the sign of an orbital is arbitrary and can differ between
    // the two SCF files. A flipped orbital changes the sign of couplings and transition dipoles
    // but not their size.
    for (std::size_t i = 0; i < a.size(); ++i)
      for (std::size_t j = 0; j < a[i].size(); ++j)
        EXPECT_NEAR(std::fabs(a[i][j]), std::fabs(b[i][j]), 2e-8) << title << " row " << i;
  }
  // The double excitation couples to the ground state by the exchange integral.
  EXPECT_NEAR(std::fabs(Element(tarnu_e2e::LogTable(restricted, kRaw, 1), 1, 0, 3)), kK56, 1e-7);
}

// One open-shell determinant (alpha 1-6, beta 1-3 and 5) as a restricted file, whose singly
// occupied orbital 4 precedes the doubly occupied 5, and as an unrestricted file.
TEST(NOSIWater, RestrictedOpenShellFileGivesItsUnrestrictedDeterminant) {
  // The two count lines are matched as one string, newline included; the same pair serves the
  // restricted and the unrestricted file.
  const std::string nelec = "Naelec=     5.000000\nNbelec=     5.000000";
  const std::string counts = "Naelec=     6.000000\nNbelec=     4.000000";
  // The occupations become 2, 2, 2, 1, 2, 1: six alpha and four beta electrons. Taking the beta
  // orbitals by position would give 1-4 instead of 1, 2, 3 and 5, and hence another determinant
  // with another energy. Wfntype changes as well, because the file no longer describes a closed
  // shell.
  const std::string r =
      Replaced(Replaced(Edited(ScfFile("6-31g*", "r", false), {{4, 1}, {6, 1}}), "", nelec, counts),
               "", "Wfntype=    0", "Wfntype=    2");
  // The same determinant with separate spins: alpha 6 is added and beta 4, number 22 in the file,
  // is removed.
  const std::string u = Replaced(Edited(Uhf(), {{6, 1}, {kBasis + 4, 0}}), "", nelec, counts);
  const std::string blocks = "nosi\n dets_type mwfn\nend\nnosi_dets_mwfn\n file c.mwfn\nend\n";
  RunResult restricted = RunNOSI({{"c.mwfn", r}}, blocks);
  RunResult unrestricted = RunNOSI({{"c.mwfn", u}}, blocks);
  ASSERT_EQ(restricted.exit_code, 0) << restricted.output;
  ASSERT_EQ(unrestricted.exit_code, 0) << unrestricted.output;
  // The unrestricted result is the reference for the restricted one, as no tabulated energy is
  // used for this determinant.
  const double e = Element(tarnu_e2e::LogTable(unrestricted, kRaw, 1), 0, 0, 3);
  EXPECT_LT(e, kESCF + 1.0);  // an excited determinant, not a broken one
  EXPECT_NEAR(Element(tarnu_e2e::LogTable(restricted, kRaw, 1), 0, 0, 3), e, 2e-8) << restricted.output;
}

// An unrestricted configuration listed before a restricted one: the unrestricted rules apply to
// both, so each diagonal element is the energy of its own determinant.
TEST(NOSIWater, MixedRestrictedAndUnrestrictedFilesUseTheUnrestrictedRules) {
  // The open-shell file comes first and the restricted one second, so the unrestricted choice must
  // hold for a later file of the other kind. The ground state energy is stationary in its orbitals
  // while that of the excited determinant is not, so small orbital errors show more in the first
  // element.
  RunResult run =
      RunNOSI({{"se.mwfn", WaterConfigurations()["w-se56.mwfn"]},
               {"gs.mwfn", ScfFile("6-31g*", "r", false)}},
              "nosi\n dets_type mwfn\nend\nnosi_dets_mwfn\n file se.mwfn gs.mwfn\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has(" Spin alignment:       Unrestricted\n")) << run.output;
  const auto raw = tarnu_e2e::LogTable(run, kRaw, 1);
  EXPECT_NEAR(Element(raw, 0, 0, 3), -75.6533967786, 1e-6);
  EXPECT_NEAR(Element(raw, 1, 1, 3), kESCF, 1e-8);
}

// Four files and two spin-flipped copies make six configurations. A copy takes the place right
// after its original, which gives the order gs, se56, its copy, se57, its copy, de56. On a
// "triplet" line the first name is the high-spin reference; the configuration named twice after it
// stands for the original and its copy, here the pairs 1-2 and 3-4.
TEST(NOSIWater, SixConfigurationsGiveTheStatesAndTheSpectrum) {
  RunResult run = RunNOSI(WaterConfigurations(),
                          "nosi\n dets_type mwfn\nend\n"
                          "nosi_dets_mwfn\n file w-gs.mwfn w-se56.mwfn w-se57.mwfn w-de56.mwfn\n"
                          " spin_flip w-se56.mwfn w-se57.mwfn\n"
                          " triplet w-t56.mwfn w-se56.mwfn w-se56.mwfn\n"
                          " triplet w-t57.mwfn w-se57.mwfn w-se57.mwfn\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The log in its order.
  std::size_t at = 0;
  // Each text is searched from the position of the previous match, so the list checks order as
  // well as presence. After a miss the position stays put and the remaining texts are still
  // checked. The progress lines count configurations from 1, whereas the file list and the tables
  // count from 0.
  for (const char* line :
       {"Task: Compute Non-orthogonal Configurations Interactions.\n", "\nmwfn\n",
        "NOSI Structure:\n # of electrons:       10\n # of alpha electrons: 5\n"
        " # of beta electrons:  5\n Spin alignment:       Unrestricted\n"
        " # of basis functions: 18\n",
        " ----------- Non-orthogonal Configurations Interactions(NOCI) Begun ----------\n",
        "Hamiltonian Matrix Elements: 1, 1\n One-electron energy:",
        "Hamiltonian Matrix Elements: 6, 6\n",
        "Configurations wave function files:\n    0 w-gs.mwfn\n    1 w-se56.mwfn\n"
        "    2 jvd_sf_w-se56.mwfn\n    3 w-se57.mwfn\n    4 jvd_sf_w-se57.mwfn\n"
        "    5 w-de56.mwfn\n",
        "NOSI overlap and Hamiltonian Matrix\n",
        "High spin constrain energy for configurations (1-2) is -75.66614620 Hartree.\n",
        "High spin constrain energy for configurations (3-4) is -75.57985450 Hartree.\n",
        "NOSI overlap and Corrected Hamiltonian Matrix\n", "NOSI Coefficients Matrix\n", "Note:\n",
        "NOSI Results\n", "Spectrum data has been exported to \"job-spectrum.txt\".\n",
        "Final total energy:           0.00000000 Hartree\n"}) {
    const std::size_t next = run.output.find(line, at);
    EXPECT_NE(next, std::string::npos) << "missing or out of order: " << line << run.output;
    if (next != std::string::npos) at = next;
  }
  // Raw matrix: the computed diagonal reproduces the configuration energies, the couplings are
  // the exchange integrals, the singles do not couple to the ground state (Brillouin).
  const auto raw = tarnu_e2e::LogTable(run, kRaw, 1);
  ASSERT_EQ(raw.size(), 36u);
  // A spin-flipped copy has the energy of its original, so entries 1 and 2 are equal, as are 3 and
  // 4.
  const double energies[6] = {-76.0090991086, -75.6533967786, -75.6533967786,
                              -75.5720725726, -75.5720725726, -74.9375187552};
  for (int k = 0; k < 6; ++k) {
    EXPECT_NEAR(Element(raw, k, k, 2), 1.0, 1e-8) << k;
    EXPECT_NEAR(Element(raw, k, k, 3), energies[k], 1e-6) << k;
  }
  // A single excitation and its flipped copy couple by the exchange integral of the two orbitals
  // involved, and so do the ground state and the double excitation. The sign depends on orbital
  // order and phase, so magnitudes are compared.
  EXPECT_NEAR(std::fabs(Element(raw, 2, 1, 3)), kK56, 1e-7);
  EXPECT_NEAR(std::fabs(Element(raw, 4, 3, 3)), kK57, 1e-7);
  EXPECT_NEAR(std::fabs(Element(raw, 5, 0, 3)), kK56, 1e-7);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < i; ++j) {
      // The determinants share one orthonormal set of orbitals, so two different ones do not
      // overlap. The pairs other than the three above must also have no coupling: besides the
      // Brillouin zeros, orbitals 6 and 7 differ in symmetry and keep the two excitations apart.
      EXPECT_NEAR(Element(raw, i, j, 2), 0.0, 1e-8) << i << j;
      if (!((i == 2 && j == 1) || (i == 4 && j == 3) || (i == 5 && j == 0)))
        EXPECT_NEAR(Element(raw, i, j, 3), 0.0, 1e-6) << i << j;
    }
  // States: energy (Hartree), screen excitation (x 27.21 eV), file excitation, strength, |D|.
  struct State {
    // `component` selects the dipole column to check, 1 for x, 2 for y and 3 for z, and is added
    // to column 3, the strength. The two excitation fields differ because the screen and the file
    // convert Hartree with slightly different factors: the last state is 29.16595516 on the screen
    // and 29.167 in the file.
    double energy, screen_ev, file_ev, f, dipole;
    int component;
  };
  // Each pair of singles splits by its exchange integral: -75.6533967786 minus and plus
  // 0.0127493875 gives the triplet at -75.66614617 and the singlet at -75.64064739. The triplets
  // carry no strength, since the transition from the singlet ground state is spin-forbidden. The
  // coupling of ground state and double excitation lowers the first state by 0.00015167 Hartree
  // and raises the last one by the same amount.
  const State expected[6] = {{-76.0092507760, 0.0, 0.0, 0.0, 1.90518, 3},
                             {-75.6661461660, 9.33587644, 9.336, 0.0, 0.0, 1},
                             {-75.6406473911, 10.02969811, 10.030, 0.01740393, 0.37692, 1},
                             {-75.5798544835, 11.68387312, 11.684, 0.0, 0.0, 1},
                             {-75.5642906616, 12.10736472, 12.108, 0.0, 0.0, 1},
                             {-74.9373670878, 29.16595516, 29.167, 0.00075087, 0.04591, 3}};
  const auto states = tarnu_e2e::LogTable(run, kResults, 2);
  ASSERT_EQ(states.size(), 6u) << run.output;
  // Rows of job-spectrum.txt, parsed into numbers with the same columns as the results table:
  // index, energy, excitation, strength and three dipole components.
  std::vector<std::vector<double>> file;
  {
    std::istringstream in(run.ReadFile("job-spectrum.txt"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "    #  Energy/Hartree     dE/eV  Osc.Str.   DX/a.u.   DY/a.u.   DZ/a.u.");
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::vector<double> row;
      for (double v; words >> v;) row.push_back(v);
      file.push_back(row);
    }
  }
  // The ground state has no row in the file, so six states leave five rows and state k is found at
  // file[k - 1].
  ASSERT_EQ(file.size(), 5u);
  for (int k = 0; k < 6; ++k) {
    const State& e = expected[k];
    const auto& s = states[k];
    EXPECT_EQ(s[0], k);
    EXPECT_NEAR(s[1], e.energy, 1e-6) << k;
    // The energy tolerance of 1e-6 Hartree, converted to eV with the screen's factor.
    EXPECT_NEAR(s[2], e.screen_ev, 1e-6 * 27.21) << k;
    // Non-zero strengths are held to a relative tolerance, because the two differ by a factor of
    // more than 20 and one absolute bound would be loose for the smaller. A zero needs an absolute
    // bound.
    if (e.f > 0.0)
      EXPECT_NEAR(s[3], e.f, 1e-4 * e.f) << k;
    else
      EXPECT_NEAR(s[3], 0.0, 1e-8) << k;
    // The sign of a transition dipole follows the arbitrary signs of the two states, so the
    // magnitude is compared.
    EXPECT_NEAR(std::fabs(s[3 + e.component]), e.dipole, 2e-5) << k;
    if (k == 0) continue;
    const auto& f = file[k - 1];
    EXPECT_EQ(f[0], k);
    EXPECT_NEAR(f[1], e.energy, 1e-6) << k;
    EXPECT_NEAR(f[2], e.file_ev, 1.5e-3) << k;
    EXPECT_NEAR(f[3], e.f, 1e-5) << k;
    EXPECT_NEAR(std::fabs(f[3 + e.component]), e.dipole, 2e-5) << k;
  }
}

// Elements with vanishing singular values against elements without: with the occupied orbital
// 4 of the ground state G replaced by c g4 + s g6, the configuration P = c G - s Y, where Y has
// g6 in place of g4 (its file lists g6 after g5, hence the sign), so that
// <X|H|P> = c <X|H|G> - s <X|H|Y> for any X. With X one or two orbitals away from G, <X|H|G>
// needs the formulas for one or two vanishing singular values, while <X|H|P> and <X|H|Y> need
// fewer. Kohn-Sham orbitals make the single-excitation couplings of the Hartree-Fock
// Hamiltonian non-zero; orbitals 4 and 6 (3a1 and 4a1), 3 and 7 (1b2 and 2b2) share symmetry.
struct LinearityCase {
  // x and y hold changes to the occupations of G, so an orbital that is not listed keeps the one
  // it has there. y must describe G with `replaced` emptied and `added` filled, or the expansion
  // of P does not hold. Orbital numbers are those of the file, with beta orbitals counted from 19.
  const char* name;
  std::map<int, double> x;  // occupations of X that differ from G
  std::map<int, double> y;  // occupations of Y that differ from G
  int replaced, added;      // P: orbital `replaced` of G becomes c replaced + s added
};

class NOSILinearity : public ::testing::TestWithParam<LinearityCase> {};

// Two runs per case: one gives the elements of X with G and Y, the other the element of X with P.
// If the formulas for different numbers of vanishing singular values disagree in size or sign, the
// linear relation between the two runs breaks.
TEST_P(NOSILinearity, ElementsFollowTheExpansionOfTheMixedConfiguration) {
  const LinearityCase& t = GetParam();
  const std::string& g = ScfFile("6-31g*", "u", false, "b3lyp");
  // The squares add up to 1 (0.64 + 0.36), so the mixed orbital stays normalised.
  const double c = 0.8, s = 0.6;
  const std::string head = "nosi\n dets_type mwfn\nend\nnosi_dets_mwfn\n file ";
  // Y is X itself for a single replacement.
  const bool same = t.x == t.y;
  // Position of Y in the first run, where X is 0 and G is 1.
  const int y = same ? 0 : 2;
  RunResult parts = RunNOSI({{"x.mwfn", Edited(g, t.x)}, {"g.mwfn", g}, {"y.mwfn", Edited(g, t.y)}},
                            head + (same ? "x.mwfn g.mwfn\nend\n" : "x.mwfn g.mwfn y.mwfn\nend\n"));
  RunResult mixed =
      RunNOSI({{"x.mwfn", Edited(g, t.x)}, {"p.mwfn", Mixed(g, t.replaced, t.added, c, s)}},
              head + "x.mwfn p.mwfn\nend\n");
  ASSERT_EQ(parts.exit_code, 0) << parts.output;
  ASSERT_EQ(mixed.exit_code, 0) << mixed.output;
  const auto a = tarnu_e2e::LogTable(parts, kRaw, 1), b = tarnu_e2e::LogTable(mixed, kRaw, 1);
  // X is configuration 0 in both runs, so these elements stand in column 0: row 1 for G and row y
  // for Y. P takes row 1 in the second run.
  const double hg = Element(a, 1, 0, 3), hy = Element(a, y, 0, 3);
  // Guards against an empty test: if symmetry made this coupling vanish, a wrong formula that
  // returns zero could go unnoticed.
  EXPECT_GT(std::fabs(hg), 1e-3) << parts.output;
  EXPECT_NEAR(Element(b, 1, 0, 3), c * hg - s * hy, 1e-7);
  // The overlap obeys the same expansion. For one_alpha, X is orthogonal to G and equal to Y, so
  // the expected value is 0.8 * 0 - 0.6 * 1 = -0.6, which also tests the sign.
  EXPECT_NEAR(Element(b, 1, 0, 2), c * Element(a, 1, 0, 2) - s * Element(a, y, 0, 2), 1e-8);
}

constexpr int B = kBasis;  // beta orbitals follow the alpha ones in a file

// The first two cases put X one orbital away from G, in either spin. The other three put it two
// away: one in each spin, both in alpha, or both in beta. In these Y lies between them: for
// two_alpha, X holds alpha 1, 2, 5, 6, 7 and Y holds 1, 2, 3, 5, 6, so they differ by one orbital.
INSTANTIATE_TEST_SUITE_P(
    Water, NOSILinearity,
    ::testing::Values(
        LinearityCase{"one_alpha", {{4, 0}, {6, 1}}, {{4, 0}, {6, 1}}, 4, 6},
        LinearityCase{"one_beta", {{B + 4, 0}, {B + 6, 1}}, {{B + 4, 0}, {B + 6, 1}}, B + 4, B + 6},
        LinearityCase{
            "alpha_and_beta", {{4, 0}, {6, 1}, {B + 4, 0}, {B + 6, 1}}, {{4, 0}, {6, 1}}, 4, 6},
        LinearityCase{"two_alpha", {{3, 0}, {4, 0}, {6, 1}, {7, 1}}, {{4, 0}, {6, 1}}, 4, 6},
        LinearityCase{"two_beta",
                      {{B + 3, 0}, {B + 4, 0}, {B + 6, 1}, {B + 7, 1}},
                      {{B + 4, 0}, {B + 6, 1}},
                      B + 4,
                      B + 6}),
    [](const ::testing::TestParamInfo<LinearityCase>& info) {
      // The names become part of the test names, so they must be unique and consist of letters,
      // digits and underscores.
      return std::string(info.param.name);
    });

// Coefficient data files: the occupied orbitals of the STO-3G water file written five numbers
// to a line over the seven Cartesian functions. The configuration is named after its file and
// keeps its computed energy.
TEST(NOSIWater, DataFileConfigurationKeepsItsComputedEnergy) {
  // Turns the SCF file into the plain number layout. Orbitals are taken in file order, so the five
  // alpha columns come before the five beta ones. The stream writes six significant digits by
  // default; the SCF energy is stationary in the orbitals, so this rounding hardly moves it.
  std::istringstream in(ScfFile("sto-3g", "u", true));
  std::ostringstream data;
  std::string line;
  int index = 0;
  bool occupied = false;
  std::vector<double> column;
  while (std::getline(in, line)) {
    if (line.rfind("Index=", 0) == 0) index = std::stoi(line.substr(6));
    if (line.rfind("Occ=", 0) == 0) occupied = std::stod(line.substr(4)) == 1.0;
    // Uses the index and occupation read from the lines above the block, so an orbital without an
    // occupation of exactly 1 is skipped.
    if (line == "$Coeff" && occupied && index > 0) {
      column.clear();
      // Reads up to the empty line that ends the coefficient block and consumes it, after which
      // the outer loop goes on with the next orbital.
      while (std::getline(in, line) && !line.empty()) {
        std::istringstream words(line);
        for (double v; words >> v;) column.push_back(v);
      }
      // Breaks the line after five numbers and after the last one: seven coefficients become lines
      // of five and two, and an empty line follows each orbital.
      for (std::size_t i = 0; i < column.size(); ++i)
        data << column[i] << (i % 5 == 4 || i + 1 == column.size() ? "\n" : " ");
      data << "\n";
    }
  }
  // The data file holds numbers alone, so the electron counts come from the input block and the
  // number of functions from the model, which must be the Cartesian STO-3G one the orbitals were
  // computed in.
  RunResult run =
      RunNOSI({{"gs.dat", data.str()}},
              "nosi\n dets_type gmsblw\nend\n"
              "nosi_dets_gmsblw\n file gs.dat\n alpha_elec 5\n beta_elec 5\nend\n",
              std::string(kWater) + "basis\n sto-3g\nend\nbasinfo\n angular_type cartesian\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("num_basis_functions: 7\nnum_alpha_electrons:5\nnum_beta_electrons:5\n"))
      << run.output;
  EXPECT_TRUE(run.Has("Configurations wave function files:\n    0 gs.dat\n")) << run.output;
  const auto raw = tarnu_e2e::LogTable(run, kRaw, 1);
  ASSERT_EQ(raw.size(), 1u) << run.output;
  EXPECT_NEAR(Element(raw, 0, 0, 3), kESCFSto3gCartesian, 2e-8);
  // There is no stored energy in a data file to replace the computed one, so the state must show
  // the same value as the raw diagonal element.
  const auto states = tarnu_e2e::LogTable(run, kResults, 2);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_NEAR(states[0][1], kESCFSto3gCartesian, 2e-8);
}

// `blocks` follows the model in the input. `message` must be complete, because the test also looks
// for the location text right behind it.
struct MessageCase {
  const char* name;
  const char* blocks;   // the "nosi" block and its sub-block
  const char* message;  // the fatal message, without its location
  // Cases that leave this out get 6-31G*. The data files need the seven functions of STO-3G, so
  // the cases that use them set it to true, as does the one that stops for lack of electron
  // counts.
  bool sto3g = false;   // the STO-3G Cartesian model instead of 6-31G*
};

class NOSIMessages : public ::testing::TestWithParam<MessageCase> {};

// Each case runs in its own directory, which receives the full set of files whether the case names
// them or not. A new case can use any of them without further set-up.
TEST_P(NOSIMessages, StopWithTheirMessage) {
  const MessageCase& c = GetParam();
  const std::string& u = Uhf();
  const int b = kBasis;
  // One orbital of the STO-3G model in data file layout: seven coefficients on two lines.
  const std::string seven = "1 0 0 0 0\n0 0\n";
  // Each file carries one defect. open.mwfn lacks a beta electron in occupations and counts alike,
  // so it is consistent but differs from gs.mwfn. half.mwfn spreads one electron over two
  // orbitals, far.mwfn shifts one coordinate by 0.001, and zero.mwfn has an empty occupied
  // orbital. short.dat holds two of the ten orbitals, and long.dat has eight values on a line
  // where seven are needed.
  std::map<std::string, std::string> files = {
      {"gs.mwfn", u},
      {"sto.mwfn", ScfFile("sto-3g", "u", true)},
      {"open.mwfn", Replaced(Edited(u, {{b + 5, 0}}), "", "Nbelec=     5.0", "Nbelec=     4.0")},
      {"half.mwfn", Edited(u, {{5, 0.5}, {6, 0.5}})},
      {"far.mwfn", Replaced(u, "$Centers", "0.75700000", "0.75800000")},
      {"zero.mwfn", ZeroOrbital(u, 2)},
      {"word.dat", "1 0 0 x1 0\n0 0\n"},
      {"short.dat", seven + seven},
      {"long.dat", "1 0 0 0 0 0 0 0\n"},
      // Ten orbitals of seven values, and a repeated last line.
      {"extra.dat", [&] {
         // The ten orbitals are complete, so the two zeros after them must be noticed as surplus
         // values.
         std::string t;
         for (int k = 0; k < 10; ++k) t += seven;
         return t + "0 0\n";
       }()}};
  const std::string model =
      c.sto3g ? std::string(kWater) + "basis\n sto-3g\nend\nbasinfo\n angular_type cartesian\nend\n"
              : std::string(kWater) + "basis\n 6-31g*\nend\n";
  // Sets up the directory by itself instead of calling RunNOSI, because some cases need a
  // directory or a link in place before the program starts.
  const std::string dir = tarnu_e2e::FreshDirectory();
  for (const auto& [name, text] : files) std::ofstream(dir + name) << text;
  // A directory that already has the name of the output file makes opening it for writing fail.
  if (std::string(c.name) == "spectrum_file_cannot_be_opened")
    std::filesystem::create_directory(dir + "job-spectrum.txt");
  // Opening /dev/full works but writing to it fails with "no space left", so this reaches the
  // check after the write and not the one after the open.
  if (std::string(c.name) == "spectrum_file_on_a_full_disk")
    std::filesystem::create_symlink("/dev/full", dir + "job-spectrum.txt");
  // /dev/zero delivers bytes without end, so reading it to its end would never finish. The
  // expected message shows that the link is refused when the file is opened.
  if (std::string(c.name) == "data_file_linked_to_a_device")
    std::filesystem::create_symlink("/dev/zero", dir + "zero.dat");
  std::ofstream(dir + "job.inp") << "task\n energy nosi\nend\n" << model << c.blocks;
  RunResult run = tarnu_e2e::RunTarnuArgs({"job.inp", "-n", "2"}, dir);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  // The opening of the location text is part of the search, so a message with additional words at
  // its end does not match.
  EXPECT_TRUE(run.Has(std::string("Error occurs: ") + c.message + " (in src/")) << run.output;
}

// Joins string literals at compile time, so `lines` must be a literal itself, and each line in it
// must end in a newline for "end" to stand alone. The macros differ in the dets_type and in the
// sub-block that belongs to it.
#define MWFN(lines) "nosi\n dets_type mwfn\nend\nnosi_dets_mwfn\n" lines "end\n"
#define GMS(lines) "nosi\n dets_type gmsblw\nend\nnosi_dets_gmsblw\n" lines "end\n"

// The cases follow the order of a run: the main block, its sub-blocks, loading and comparing the
// configurations, and at the end the output file. Three names, the two that begin with
// "spectrum_file" and "data_file_linked_to_a_device", are compared in the test body to prepare the
// directory, so renaming one of them there or here removes its set-up. The dependent_orbitals case
// sets no threshold, so its message also pins the default of 1e-06.
INSTANTIATE_TEST_SUITE_P(
    All, NOSIMessages,
    ::testing::Values(
        // The "NOSI" block.
        MessageCase{"dets_type_without_argument", "nosi\n dets_type\nend\n",
                    "There should be one argument for \"dets_type\"."},
        MessageCase{"dets_type_unknown", "NOSI\n Dets_Type xyz\nend\n",
                    "Invalid argument \"xyz\" for \"Dets_Type\". It should be \"mwfn\" or "
                    "\"waiting for developing ~.~ haha\"."},
        MessageCase{
            "zero_threshold_not_a_number", "nosi\n zero_threshold tiny\nend\n",
            "Invalid argument \"tiny\" for \"zero_threshold\". It should be a real number."},
        MessageCase{"zero_threshold_zero", "nosi\n zero_threshold 0\nend\n",
                    "Invalid argument \"0\" for \"zero_threshold\". It should be a real number "
                    "between 1e-8 and 0.1."},
        MessageCase{"zero_threshold_negative", "nosi\n zero_threshold -1e-6\nend\n",
                    "Invalid argument \"-1e-6\" for \"zero_threshold\". It should be a real number "
                    "between 1e-8 and 0.1."},
        MessageCase{"zero_threshold_denormal", "nosi\n zero_threshold 1e-320\nend\n",
                    "Invalid argument \"1e-320\" for \"zero_threshold\". It should be a real number "
                    "between 1e-8 and 0.1."},
        MessageCase{"zero_threshold_one", "nosi\n zero_threshold 1\nend\n",
                    "Invalid argument \"1\" for \"zero_threshold\". It should be a real number "
                    "between 1e-8 and 0.1."},
        MessageCase{"offdiag_correlation_unknown", "nosi\n offdiag_correlation both\nend\n",
                    "Invalid argument \"both\" for \"offdiag_correlation\". It should be "
                    "\"overlap_weighted\" or \"energy_weighted\"."},
        MessageCase{"xc_functional_two_words", "nosi\n xc_functional b3 lyp\nend\n",
                    "There should be one argument for \"xc_functional\"."},
        MessageCase{"unknown_keyword", "nosi\n states 3\nend\n",
                    "Unknown keyword in \"NOSI\": \"states\"."},
        // The configuration sub-blocks.
        MessageCase{"file_without_argument", MWFN(" file\n"),
                    "There should be at least one argument for \"file\"."},
        MessageCase{"spin_filp_without_argument", MWFN(" file gs.mwfn\n spin_filp\n"),
                    "There should be at least one argument for \"spin_filp\"."},
        MessageCase{"alpha_elec_two_arguments", GMS(" alpha_elec 5 5\n"),
                    "There should be one argument for \"alpha_elec\"."},
        MessageCase{"alpha_elec_not_a_number", GMS(" file gs.dat\n alpha_elec abc\n beta_elec 5\n"),
                    "Invalid argument \"abc\" for \"alpha_elec\". It should be a non-negative "
                    "integer."},
        MessageCase{"beta_elec_with_trailing_text", GMS(" file gs.dat\n alpha_elec 5\n beta_elec 5x\n"),
                    "Invalid argument \"5x\" for \"beta_elec\". It should be a non-negative "
                    "integer."},
        MessageCase{"triplet_two_arguments", MWFN(" triplet gs.mwfn gs.mwfn\n"),
                    "There should be three argument for \"triplet\"."},
        MessageCase{"quartet_three_arguments", MWFN(" quartet a b c\n"),
                    "There should be four arguments for \"quartet\"."},
        MessageCase{"unknown_sub_block_keyword", MWFN(" files gs.mwfn\n"),
                    "Unknown keyword in \"NOSI\": \"files\"."},
        // Loading the configurations.
        MessageCase{"no_dets_type", "nosi\n zero_threshold 1e-6\nend\n",
                    "There is no configuration for the non-orthogonal state interaction: block "
                    "\"NOSI\" needs \"dets_type\" and its sub-block a \"file\" line."},
        MessageCase{"no_sub_block", "nosi\n dets_type mwfn\nend\n",
                    "There is no configuration for the non-orthogonal state interaction: block "
                    "\"NOSI\" needs \"dets_type\" and its sub-block a \"file\" line."},
        MessageCase{"missing_file", MWFN(" file gs.mwfn none.mwfn\n"),
                    "Cannot open MWFN file \"none.mwfn\"."},
        MessageCase{"missing_high_spin_reference",
                    MWFN(" file gs.mwfn\n spin_flip gs.mwfn\n triplet none.mwfn gs.mwfn gs.mwfn\n"),
                    "Cannot open MWFN file \"none.mwfn\"."},
        MessageCase{"triplet_of_no_configuration",
                    MWFN(" file gs.mwfn\n triplet gs.mwfn a.mwfn a.mwfn\n"),
                    "The \"triplet\" line of \"gs.mwfn\" in block \"nosi_dets_mwfn\" names "
                    "\"a.mwfn\", which is not given on a \"file\" line."},
        MessageCase{"triplet_of_a_copy_not_flipped",
                    MWFN(" file gs.mwfn\n triplet gs.mwfn gs.mwfn gs.mwfn\n"),
                    "The \"triplet\" line of \"gs.mwfn\" in block \"nosi_dets_mwfn\" names the "
                    "spin-flipped copy of \"gs.mwfn\", but no \"spin_flip\" line asks for it."},
        MessageCase{"quartet_of_no_configuration",
                    MWFN(" file gs.mwfn\n quartet gs.mwfn b.mwfn gs.mwfn c.mwfn\n"),
                    "The \"quartet\" line of \"gs.mwfn\" in block \"nosi_dets_mwfn\" names "
                    "\"b.mwfn\", which is not given on a \"file\" line."},
        // The high-spin reference of a group: the molecule and basis set of the model, one
        // alpha electron more and one beta electron fewer than the group's configurations.
        MessageCase{"high_spin_reference_of_another_geometry",
                    MWFN(" file gs.mwfn\n spin_flip gs.mwfn\n triplet far.mwfn gs.mwfn gs.mwfn\n"),
                    "The geometry in the high-spin reference file \"far.mwfn\" of a \"triplet\" "
                    "line in block \"nosi_dets_mwfn\" is not consistent with the molecule and basis "
                    "you define."},
        MessageCase{"high_spin_reference_of_another_basis",
                    MWFN(" file gs.mwfn\n spin_flip gs.mwfn\n triplet sto.mwfn gs.mwfn gs.mwfn\n"),
                    "The basis set in the high-spin reference file \"sto.mwfn\" of a \"triplet\" "
                    "line in block \"nosi_dets_mwfn\" is not consistent with the molecule and basis "
                    "you define."},
        MessageCase{"high_spin_reference_with_the_configurations_counts",
                    MWFN(" file gs.mwfn\n spin_flip gs.mwfn\n triplet gs.mwfn gs.mwfn gs.mwfn\n"),
                    "The high-spin reference file \"gs.mwfn\" of a \"triplet\" line in block "
                    "\"nosi_dets_mwfn\" holds 5 alpha and 5 beta electrons, but its configurations "
                    "of 5 alpha and 5 beta electrons need 6 and 4: one alpha electron more and one "
                    "beta electron fewer."},
        MessageCase{"quartet_reference_short_of_an_alpha_electron",
                    MWFN(" file gs.mwfn\n spin_flip gs.mwfn\n quartet open.mwfn gs.mwfn gs.mwfn "
                         "gs.mwfn\n"),
                    "The high-spin reference file \"open.mwfn\" of a \"quartet\" line in block "
                    "\"nosi_dets_mwfn\" holds 5 alpha and 4 beta electrons, but its configurations "
                    "of 5 alpha and 5 beta electrons need 6 and 4: one alpha electron more and one "
                    "beta electron fewer."},
        MessageCase{"spin_flip_of_no_configuration",
                    MWFN(" file gs.mwfn\n spin_flip se.mwfn\n"),
                    "The configuration \"se.mwfn\" of a \"spin_flip\" line in block "
                    "\"nosi_dets_mwfn\" is not given on a \"file\" line."},
        MessageCase{"file_of_another_basis", MWFN(" file sto.mwfn\n"),
                    "The number of basis functions ( \"7\") in file  \"sto.mwfn\" is not "
                    "consistent with the basis you define."},
        MessageCase{"file_of_another_geometry", MWFN(" file far.mwfn\n"),
                    "The geometry in file \"far.mwfn\" is not consistent with the molecule and "
                    "basis you define."},
        MessageCase{"files_of_different_geometries", MWFN(" file gs.mwfn far.mwfn\n"),
                    "The configurations in files \"gs.mwfn\" and \"far.mwfn\" differ in their "
                    "geometry."},
        MessageCase{"files_of_different_electron_counts", MWFN(" file gs.mwfn open.mwfn\n"),
                    "The configurations in files \"gs.mwfn\" and \"open.mwfn\" differ in their "
                    "numbers of alpha and beta electrons."},
        MessageCase{"spin_flip_of_an_open_shell", MWFN(" file open.mwfn\n spin_flip open.mwfn\n"),
                    "The alpha electrons ( \"5\") not equals to beta electrons  \"4\" so that spin "
                    "filp is not supported."},
        MessageCase{"fractional_occupation", MWFN(" file half.mwfn\n"),
                    "The occupations in file \"half.mwfn\" give 4 alpha and 5 beta orbitals, but "
                    "it holds 5 alpha and 5 beta electrons: only occupations of exactly 1 and 2 "
                    "are used."},
        MessageCase{"dependent_orbitals", MWFN(" file zero.mwfn\n"),
                    "The occupied orbitals of configuration 0 (\"zero.mwfn\") are linearly "
                    "dependent: a singular value of their overlap is below the zero threshold "
                    "1e-06."},
        MessageCase{"same_configuration_twice", MWFN(" file gs.mwfn gs.mwfn\n"),
                    "The overlap matrix of the configurations is singular: configurations 0 and 1 "
                    "(\"gs.mwfn\" and \"gs.mwfn\") coincide."},
        MessageCase{"data_file_without_counts", GMS(" file word.dat\n"),
                    "There should be \"alpha_elec\" and \"beta_elec\" in block "
                    "\"nosi_dets_gmsblw\".",
                    true},
        MessageCase{"missing_data_file", GMS(" file none.dat\n alpha_elec 5\n beta_elec 5\n"),
                    "Cannot open data file \"none.dat\".", true},
        MessageCase{"data_file_word", GMS(" file word.dat\n alpha_elec 5\n beta_elec 5\n"),
                    "Incorrect MWFN format in \"word.dat\" at \"x1\": A real number is needed.",
                    true},
        MessageCase{"data_file_too_short", GMS(" file short.dat\n alpha_elec 5\n beta_elec 5\n"),
                    "The data file \"short.dat\" ends before its 5 alpha and 5 beta orbitals of 7 "
                    "coefficients are complete.",
                    true},
        MessageCase{"data_file_line_too_long", GMS(" file long.dat\n alpha_elec 5\n beta_elec 5\n"),
                    "A line of data file \"long.dat\" holds more coefficients than orbital 1 of 7 "
                    "basis functions needs.",
                    true},
        MessageCase{"data_file_counts_not_the_molecules",
                    GMS(" file word.dat\n alpha_elec 3\n beta_elec 3\n"),
                    "The electron counts of block \"nosi_dets_gmsblw\" (alpha_elec 3 and beta_elec 3) "
                    "do not add up to the 10 electrons of the molecule.",
                    true},
        MessageCase{"data_file_value_beyond_the_orbitals",
                    GMS(" file extra.dat\n alpha_elec 5\n beta_elec 5\n"),
                    "The data file \"extra.dat\" holds more values than its 5 alpha and 5 beta "
                    "orbitals of 7 coefficients.",
                    true},
        MessageCase{"spectrum_file_cannot_be_opened", MWFN(" file gs.mwfn\n"),
                    "Cannot open file \"job-spectrum.txt\" to export spectrum data."},
        MessageCase{"spectrum_file_on_a_full_disk", MWFN(" file gs.mwfn\n"),
                    "Cannot write spectrum data to file \"job-spectrum.txt\" completely."},
        MessageCase{"data_file_linked_to_a_device",
                    GMS(" file zero.dat\n alpha_elec 5\n beta_elec 5\n"),
                    "Cannot open data file \"zero.dat\".", true}),
    [](const ::testing::TestParamInfo<MessageCase>& info) {
      // The index is passed along with the name, as the helper takes both to form the test name.
      return tarnu_test::CaseName(info.index, info.param.name);
    });

}  // namespace

namespace {

// The step's energy is no function of the geometry, so no difference quotient is taken.
TEST(NOSITask, NumericalGradientIsRefused) {
  // No configuration block is given, and yet the expected error is about the gradient: the refusal
  // has to come before any complaint about missing configurations.
  RunResult run = tarnu_e2e::RunTarnu(std::string("task\n numgrad nosi\nend\n") + kWater +
                                      "basis\n sto-3g\nend\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(
      run.Has("Error occurs: The numerical gradient of non-orthogonal state interaction is "
              "not available in this version. (in src/job/"))
      << run.output;
}

}  // namespace
