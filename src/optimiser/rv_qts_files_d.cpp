// Writers of the text files that hand a stationary point to later rate calculations: the
// reactant or transition-state data file and the Hessian file. Numbers are written in free
// form: each preceded by one blank, integers in 11 columns, reals with 17 significant digits
// in 25 columns.
#include <cmath>
#include <cstdio>
#include <string>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_thermal_d.h"
#include "optimiser/rv_util_d.h"

namespace rivevu {

namespace {

std::string TrimRight(const std::string& s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::string Placed(std::string name) {
  if (name.size() > 128) name.resize(128);
  if (glob.ntasks > 1) name = "../" + name;
  if (name.size() > 128) name.resize(128);
  return name;
}

void Int(std::FILE* f, int32_t v) { std::fprintf(f, " %11d", v); }

// Fixed-point for zero and for magnitudes from 0.1 to below 1e17 (the digits in 20 columns,
// then five blanks), otherwise exponent form with a three-digit exponent, in 25 columns.
void Real(std::FILE* f, double v) {
  const double a = std::fabs(v);
  if (v == 0.0 || (a >= 0.1 && a < 1.0e17)) {
    const int digits = v == 0.0 ? 1 : static_cast<int>(std::floor(std::log10(a))) + 1;
    const int decimals = v == 0.0 ? 16 : std::max(0, 17 - std::max(digits, 0));
    std::fprintf(f, " %20.*f     ", decimals, v);
    return;
  }
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.16E", v);
  std::string s(buffer);
  const size_t e = s.find('E');
  std::string exponent = s.substr(e + 2);
  while (exponent.size() < 3) exponent = "0" + exponent;
  s = s.substr(0, e + 2) + exponent;
  std::fprintf(f, " %25s", s.c_str());
}

void Reals(std::FILE* f, int32_t n, const double* v) {
  for (int32_t i = 0; i < n; ++i) Real(f, v[i]);
  std::fprintf(f, "\n");
}

std::FILE* Create(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "w");
  if (!f) rv_fail("Error opening " + name + " for writing");
  return f;
}

}  // namespace

void write_qts_reactant(int32_t nat, int32_t nvar, double energy, const double* xcoords,
                        const double* eigvals, const std::string& label) {
  if (glob.iproc > 0) return;
  const std::string l = TrimRight(label);
  std::string name;
  if (l == "ts") {
    name = "qts_ts.txt";
    if (printl >= 4) std::printf(" Writing file qts_ts.txt\n");
  } else if (l.empty()) {
    name = "qts_reactant.txt";
  } else {
    name = "qts_reactant_" + l + ".txt";
    if (name.size() > 128) name.resize(128);
    if (printl >= 4) std::printf(" Writing file %s\n", name.c_str());
  }
  std::FILE* f = Create(Placed(name));
  std::fprintf(f, "Energy and Hessian eigenvalues of the reactant for qTS written by ri-vevu (for "
                  "bimolecular reactions: add energy of incoming atom and include mass (in amu) "
                  "after the energy)\n");
  Int(f, nat);
  Int(f, nvar);
  std::fprintf(f, "\n");
  Reals(f, 1, &energy);
  std::fprintf(f, " Coordinates\n");
  Reals(f, 3 * nat, xcoords);
  std::fprintf(f, " Hessian Eigenvalues\n");
  Reals(f, nvar, eigvals);
  std::fprintf(f, " Masses in amu (M(12C)=12)\n");
  Reals(f, glob.nat, glob.mass.data());
  std::fclose(f);
}

void write_qts_hessian(int32_t nat, int32_t nimage, int32_t varperimage, double temperature,
                       const double* ene, const double* xcoords, const double* hessian,
                       double etunnel, const double* dist, const std::string& label) {
  // One process writes; image files may also come from the first process of each task farm.
  const std::string l = TrimRight(label);
  if (glob.iproc > 0 && l.compare(0, 5, "image") != 0) return;
  std::string name = l.empty() ? "qts_hessian.txt" : "qts_hessian_" + l + ".txt";
  if (name.size() > 128) name.resize(128);
  if (!l.empty() && printl >= 4) std::printf(" Writing Hessian file %s\n", name.c_str());
  std::FILE* f = Create(Placed(name));
  std::fprintf(f, " Coordinates and Hessian of the qTS path written by ri-vevu\n");
  Int(f, nat);
  Int(f, nimage);
  Int(f, varperimage);
  std::fprintf(f, "\n");
  Reals(f, 1, &temperature);
  Reals(f, nimage, ene);
  std::fprintf(f, " Coordinates\n");
  Reals(f, 3 * nat * nimage, xcoords);
  std::fprintf(f, " Hessian per image\n");
  const size_t block = static_cast<size_t>(varperimage) * varperimage;
  for (int32_t i = 0; i < nimage; ++i) Reals(f, static_cast<int32_t>(block), hessian + i * block);
  std::fprintf(f, " Etunnel\n");
  Reals(f, 1, &etunnel);
  Reals(f, nimage + 1, dist);
  std::fprintf(f, " Masses in au\n");
  double factor = 1.0;
  const bool path = glob.icoord == 190 || glob.icoord == 390;
  if (!path || glob.iopt == 11 || glob.iopt == 13) rv_constants_get("AMU", factor);
  for (int32_t i = 1; i <= glob.nat; ++i) Real(f, glob.mass(i) * factor);
  std::fprintf(f, "\n");
  std::fclose(f);
}

}  // namespace rivevu
