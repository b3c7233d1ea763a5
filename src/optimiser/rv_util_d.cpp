// The array store (empty in every run of the program), XYZ frames and the constant table.
#include "optimiser/rv_util_d.h"

#include <cmath>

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

// Angstrom per bohr, the value the program fixes for its conversions.
constexpr double kAngstromPerBohr = 0.52917721067;
// The library's constant set (CODATA 2006: hbar 1.054571628e-34 J s, m_e 9.10938215e-31 kg,
// e 1.602176487e-19 C, k_B 1.3806504e-23 J/K, u 1.660538782e-27 kg), from which the derived
// values follow: electron masses per atomic mass unit; the wavenumber in cm^-1 of a unit
// Hessian eigenvalue in hartree/(bohr^2 amu), sqrt(Eh / u) / (2 pi a0 c) / 100; Boltzmann's
// constant in hartree per kelvin, k_B / Eh.
constexpr double kAmuInElectronMasses = 1822.888484264545;
constexpr double kWavenumberForAmu = 5140.487152015235;
constexpr double kBoltzmannAu = 3.1668153407261983e-06;
constexpr double kPi = 3.14159265358979323846;
constexpr double kHbarSI = 1.054571628e-34;  // J s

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
    const int32_t z = znuc[i];
    const char* symbol = (z >= 0 && z <= 118) ? kSymbols[z] : "X";
    std::fprintf(unit, "%-2.2s%15.7f%15.7f%15.7f\n", symbol, coords[3 * i] * kAngstromPerBohr,
                 coords[3 * i + 1] * kAngstromPerBohr, coords[3 * i + 2] * kAngstromPerBohr);
  }
  std::fflush(unit);
}

void rv_constants_get(const std::string& tag, double& value) {
  const size_t end = tag.find_last_not_of(' ');
  const std::string key = end == std::string::npos ? std::string() : tag.substr(0, end + 1);
  if (key == "AMU") {
    value = kAmuInElectronMasses;
  } else if (key == "CM_INV_FOR_AMU") {
    value = kWavenumberForAmu;
  } else if (key == "KBOLTZ_AU") {
    value = kBoltzmannAu;
  } else if (key == "ANG_AU") {
    value = kAngstromPerBohr;
  } else if (key == "SOL") {
    value = 299792458.0;
  } else if (key == "PLANCK") {
    value = 2.0 * kPi * kHbarSI;
  } else if (key == "KBOLTZ") {
    value = 1.3806504e-23;
  } else if (key == "AVOGADRO") {
    value = 6.02214179e23;
  } else if (key == "ECHARGE") {
    value = 1.602176487e-19;
  } else if (key == "HARTREE") {
    // m_e (e^2 / (4 pi eps0 hbar))^2 in joules.
    const double coupling = 2.5669694954956615e-38 * 8987551787.368176 / kHbarSI;
    value = 9.10938215e-31 * coupling * coupling;
  } else {
    rv_fail("Wrong tag in rv_constants_get");
  }
}

void rv_print_wavenumber(double eigenvalue, bool print) {
  const double root = std::sqrt(std::fabs(eigenvalue));
  double wavenumber = kWavenumberForAmu * root;
  if (eigenvalue < 0.0) wavenumber = -wavenumber;
  if (print)
    std::printf(" Frequency of transition mode%10.3f cm^-1 (negative value denotes imaginary "
                "frequency)\n", wavenumber);
  if (eigenvalue < 0.0) {
    const double t = root / kBoltzmannAu / (2.0 * kPi) / std::sqrt(kAmuInElectronMasses);
    std::printf(" Crossover temperature for tunnelling%15.5f K\n", t);
  }
}

}  // namespace rivevu
