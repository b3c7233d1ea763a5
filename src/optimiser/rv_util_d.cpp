// The array store (empty in every run of the program), XYZ frames and the constant table.
#include "optimiser/rv_util_d.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "optimiser/ri-vevu_d.h"

namespace rivevu {

namespace {

// Element symbols by nuclear charge, index 0 a dummy atom.
const char* const kSymbols[119] = {
    "X",  "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si",
    "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu",
    "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru",
    "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr",
    "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",
    "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac",
    "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Rf",
    "Db", "Sg", "Bh", "Hs", "Mt", "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og"};

// The element symbol of a nuclear charge, "X" beyond the table.
const char* SymbolOf(int32_t z) { return (z >= 0 && z <= 118) ? kSymbols[z] : "X"; }

// Angstrom per bohr, the value the program fixes for its conversions.
constexpr double kAngstromPerBohr = 0.52917721067;
// The library's constant set (CODATA 2006: hbar 1.054571628e-34 J s, m_e 9.10938215e-31 kg,
// e 1.602176487e-19 C, k_B 1.3806504e-23 J/K, u 1.660538782e-27 kg, 1/(4 pi eps0) in SI) and
// the values derived from it, each product and quotient taken in the order written.
constexpr double kPi = 3.141592653589793;
constexpr double kAmuInElectronMasses = 1822.888484264545;
constexpr double kCoulomb = 8987551787.368176;       // 1/(4 pi eps0)
constexpr double kChargeSquared = 2.5669694954956615e-38;  // e^2, C^2
constexpr double kHbarSI = 1.054571628e-34;            // J s
constexpr double kElectronMass = 9.10938215e-31;       // kg
constexpr double kHbarSquared = 1.1121213185825704e-68;
constexpr double kMassChargeFourth = 6.002474686121816e-106;  // m_e e^4
constexpr double kHbarCubed = 1.1728115894711281e-102;
constexpr double kAtomicMassConstant = 1.660538782e-27;  // kg
constexpr double kLight = 299792458.0;                   // m/s

struct Constant {
  const char* tag;
  double value;
};

// The table of constants, in alphabetical order of their tags: the Hartree energy in joules
// m_e (e^2 / (4 pi eps0 hbar))^2, the bohr radius in metres hbar^2 / (e^2 m_e / (4 pi eps0)),
// Planck's constant, the atomic unit of time's inverse; from them the wavenumber in cm^-1 of
// a unit Hessian eigenvalue in hartree/(bohr^2 amu), sqrt(Eh / u) / (2 pi a0 c) / 100.
std::vector<Constant> ConstantTable() {
  const double coupling = kChargeSquared * kCoulomb / kHbarSI;
  const double hartree = kElectronMass * (coupling * coupling);
  const double bohr = kHbarSquared / (kChargeSquared * (kCoulomb * kElectronMass));
  const double planck = 2.109143256e-34 * kPi;
  const double second_au = (kMassChargeFourth * (kCoulomb * kCoulomb)) / kHbarCubed;
  return {{"AMC", kAtomicMassConstant},
          {"AMU", kAmuInElectronMasses},
          {"ANG_AU", bohr * 1e10},
          {"AVOGADRO", 6.02214179e23},
          {"CM_INV_FOR_AMU",
           (std::sqrt(hartree / kAtomicMassConstant) / (kLight * (2.0 * kPi * bohr))) / 100.0},
          {"CM_INV_FROM_HARTREE", 0.01 * ((hartree / planck) / kLight)},
          {"ECHARGE", 1.602176487e-19},
          {"HARTREE", hartree},
          {"KBOLTZ", 1.3806504e-23},
          {"KBOLTZ_AU", 1.3806504e-23 / hartree},
          {"PLANCK", planck},
          {"SECOND_AU", second_au},
          {"SOL", kLight}};
}

double Lookup(const char* tag) {
  double value = 0.0;
  rv_constants_get(tag, value);
  return value;
}

}  // namespace

void store_initialise() {
  if (store_tinit) rv_fail("store is already initialised");
  first_r = new store_type_r;
  first_r->tag.assign(40, ' ');
  store_tinit = true;
}

void store_delete_all() {
  if (!store_tinit) return;
  store_type_r* record = first_r;
  while (record) {
    store_type_r* next = record->next;
    delete record;
    record = next;
  }
  first_r = nullptr;
  store_tinit = false;
}

void write_xyz(std::FILE* unit, int32_t nat, const int32_t* znuc, const double* coords) {
  std::fprintf(unit, "%d\n\n", nat);
  for (int32_t i = 0; i < nat; ++i) {
    const char* symbol = SymbolOf(znuc[i]);
    std::fprintf(unit, "%-2.2s%15.7f%15.7f%15.7f\n", symbol, coords[3 * i] * kAngstromPerBohr,
                 coords[3 * i + 1] * kAngstromPerBohr, coords[3 * i + 2] * kAngstromPerBohr);
  }
  std::fflush(unit);
}

void write_xyz_active(std::FILE* unit, int32_t nat, const int32_t* znuc, const int32_t* atom_codes,
                      const double* coords) {
  std::vector<int32_t> z;
  std::vector<double> x;
  for (int32_t i = 0; i < nat; ++i)
    if (atom_codes[i] != -1) {
      z.push_back(znuc[i]);
      x.insert(x.end(), coords + 3 * i, coords + 3 * i + 3);
    }
  write_xyz(unit, static_cast<int32_t>(z.size()), z.data(), x.data());
}

void write_xyz_force(std::FILE* unit, int32_t nat, const int32_t* znuc, const double* coords,
                     const double* gradient) {
  std::fprintf(unit, "%d\n\n", nat);
  for (int32_t i = 0; i < nat; ++i) {
    const char* symbol = SymbolOf(znuc[i]);
    std::fprintf(unit, "%-2.2s%15.7f%15.7f%15.7f%15.7f%15.7f%15.7f\n", symbol,
                 coords[3 * i] * kAngstromPerBohr, coords[3 * i + 1] * kAngstromPerBohr,
                 coords[3 * i + 2] * kAngstromPerBohr, -gradient[3 * i], -gradient[3 * i + 1],
                 -gradient[3 * i + 2]);
  }
  std::fflush(unit);
}

void rv_constants_get(const std::string& tag, double& value) {
  const size_t end = tag.find_last_not_of(' ');
  const std::string key = end == std::string::npos ? std::string() : tag.substr(0, end + 1);
  const std::vector<Constant> table = ConstantTable();
  for (const Constant& c : table)
    if (key == c.tag) {
      value = c.value;
      return;
    }
  std::printf(" Tag not recognized: %s\n", key.c_str());
  std::printf(" Available tags (and their values):\n");
  for (const Constant& c : table) std::printf(" %-20s %24.16E\n", c.tag, c.value);
  rv_fail("Wrong tag in rv_constants_get");
}

void rv_print_wavenumber(double eigenvalue, bool print) {
  const double root = std::sqrt(std::fabs(eigenvalue));
  double wavenumber = Lookup("CM_INV_FOR_AMU") * root;
  if (eigenvalue < 0.0) wavenumber = -wavenumber;
  if (print)
    std::printf(" Frequency of transition mode%10.3f cm^-1 (negative value denotes imaginary "
                "frequency)\n", wavenumber);
  if (eigenvalue < 0.0) {
    const double t = root / Lookup("KBOLTZ_AU") / (2.0 * kPi) / std::sqrt(kAmuInElectronMasses);
    std::printf(" Crossover temperature for tunnelling%15.5f K\n", t);
  }
}

}  // namespace rivevu
