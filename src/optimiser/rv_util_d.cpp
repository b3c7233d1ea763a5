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
// Electron masses per atomic mass unit, and the wavenumber of a unit Hessian eigenvalue in
// hartree/(bohr^2 amu): sqrt(Eh / (a0^2 u)) / (2 pi c) in cm^-1 (CODATA 2014 constants).
constexpr double kAmuInElectronMasses = 1822.888486;
constexpr double kWavenumberForAmu = 5140.48714;
// Boltzmann's constant in hartree per kelvin (CODATA 2014).
constexpr double kBoltzmannAu = 3.1668105e-6;
// The hartree in joule and the elementary charge in coulomb (CODATA 2014): their quotient is
// the number of electronvolts per hartree.
constexpr double kHartreeJoule = 4.359744650e-18;
constexpr double kElementaryCharge = 1.6021766208e-19;
constexpr double kPi = 3.14159265358979323846;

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
  } else if (key == "HARTREE") {
    value = kHartreeJoule;
  } else if (key == "ECHARGE") {
    value = kElementaryCharge;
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
