// DFT-D3 tables: reference C6 coefficients, cutoff radii, r2r4 factors, covalent radii and the
// damping parameters by functional, read once from the compiled-in texts.
#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "dft/DFTD3.h"
#include "system/RunStatus.h"

namespace vexalo {

extern const char* const DFTD3C6ReferenceTable;
extern const char* const DFTD3CutoffRadiusTable;
extern const char* const DFTD3R2R4Table;
extern const char* const DFTD3CovalentRadiusTable;
extern const char* const DFTD3FunctionalTable;

namespace {

// Reads whitespace-separated numbers from text until it ends. The method publishes its radii
// and damping parameters as single-precision numbers and its energies are defined with them:
// such tables are read with single = true, each number rounded to float from its decimal text.
std::vector<double> ReadNumbers(const char* text, bool single = false) {
  std::vector<double> values;
  const char* p = text;
  for (;;) {
    char* end = nullptr;
    double v = single ? static_cast<double>(std::strtof(p, &end)) : std::strtod(p, &end);
    if (end == p) break;
    values.push_back(v);
    p = end;
  }
  return values;
}

// The single-precision value of k2 = 4/3, the scale of the covalent radii.
constexpr float K2 = 4.0f / 3.0f;

void Corrupt(const char* table) {
  RunStatus::ErrorTerminate("The compiled-in DFT-D3 table \"%s\" is corrupt. (in %s at line %d, %s)",
                            table, VEXALO_WHERE);
}

void Build(DFTD3::Tables& t) {
  const int N = DFTD3::MaxElement;
  t.references.assign(static_cast<size_t>(N) * N * 25, DFTD3::Reference());
  std::vector<double> c6 = ReadNumbers(DFTD3C6ReferenceTable);
  if (c6.size() != 32385u * 5u) Corrupt("c6ref");
  for (size_t k = 0; k < c6.size(); k += 5) {
    int ci = static_cast<int>(c6[k + 1]);
    int cj = static_cast<int>(c6[k + 2]);
    // code = Z + 100 (k - 1) names the k-th reference of element Z.
    int zi = ci % 100, ri = ci / 100;
    int zj = cj % 100, rj = cj / 100;
    if (zi < 1 || zi > N || zj < 1 || zj > N || ri >= DFTD3::MaxReferences ||
        rj >= DFTD3::MaxReferences)
      Corrupt("c6ref");
    t.num_references[zi] = std::max(t.num_references[zi], ri + 1);
    t.num_references[zj] = std::max(t.num_references[zj], rj + 1);
    DFTD3::Reference& a = t.references[((zi - 1) * N + (zj - 1)) * 25 + 5 * ri + rj];
    a.c6 = c6[k];
    a.cn_i = c6[k + 3];
    a.cn_j = c6[k + 4];
    DFTD3::Reference& b = t.references[((zj - 1) * N + (zi - 1)) * 25 + 5 * rj + ri];
    b.c6 = c6[k];
    b.cn_i = c6[k + 4];
    b.cn_j = c6[k + 3];
  }
  std::vector<double> r0 = ReadNumbers(DFTD3CutoffRadiusTable, true);
  if (r0.size() != static_cast<size_t>(N * (N + 1) / 2)) Corrupt("r0ab");
  size_t k = 0;
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j <= i; ++j, ++k) {
      t.r0ab[i][j] = t.r0ab[j][i] = r0[k] / DFTD3::AutoAngstrom;
    }
  }
  std::vector<double> r2r4 = ReadNumbers(DFTD3R2R4Table);
  std::vector<double> rcov = ReadNumbers(DFTD3CovalentRadiusTable, true);
  if (r2r4.size() != static_cast<size_t>(N)) Corrupt("r2r4");
  if (rcov.size() != static_cast<size_t>(N)) Corrupt("rcov");
  for (int i = 0; i < N; ++i) {
    t.r2r4[i] = r2r4[i];
    // The table holds the covalent radii of Pyykko and Atsumi in Angstrom (metals reduced by
    // 10 %); the coordination number uses them scaled by k2 = 4/3, in bohr.
    t.rcov[i] = static_cast<double>(K2) * rcov[i] / DFTD3::AutoAngstrom;
  }
  std::istringstream lines(DFTD3FunctionalTable);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    DFTD3::Functional f;
    std::string tz, rest;
    if (!(words >> f.version)) continue;
    if (!(words >> tz >> f.name)) Corrupt("functionals");
    std::getline(words, rest);
    std::vector<double> p = ReadNumbers(rest.c_str(), true);
    if (p.size() != 5) Corrupt("functionals");
    f.tz = tz == "tz";
    f.s6 = p[0];
    f.rs6 = p[1];
    f.s18 = p[2];
    f.rs18 = p[3];
    f.alp = p[4];
    t.functionals.push_back(f);
  }
}

}  // namespace

const DFTD3::Tables& DFTD3::GetTables() {
  static const Tables tables = [] {
    Tables t;
    Build(t);
    return t;
  }();
  return tables;
}

}  // namespace vexalo
