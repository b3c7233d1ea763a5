// Harmonic transition-state-theory rates over a temperature grid from the data files of a
// reactant and a transition state: the classical rate, the rate with quantised vibrations and
// that rate times the simplified Wigner, Eckart, full Wigner and truncated Wigner-series
// tunnelling factors, with the files "arrhenius", "arrhenius_poly" and "free_energy_barrier".
// The control file "class.in" gives the zero modes, the temperatures and the molecularity.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_linalg_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_qts_kie_d.h"
#include "optimiser/rv_qts_text_d.h"
#include "optimiser/rv_util_d.h"

namespace rivevu {

namespace {

constexpr double kLn10 = 2.302585092994046;

// The zero-mode counts tell how many eigenvalues the sums over vibrations pass over. The grid has
// nsteps temperatures and includes both ends.
struct RateInput {
  int32_t nzero_rs = 0, nzero_ts = 0, nsteps = 0;
  double tstart = 0.0, tend = 0.0;
  bool bimolecular = false;
};

RateInput ReadControl() {
  const std::string name = glob.ntasks > 1 ? "../class.in" : "class.in";
  std::ifstream in(name);
  if (!in) {
    if (printl >= 0) {
      std::printf(" Read Error: file class.in not found\n");
      std::printf(" The file provides input for rate calculations and should contain the lines:\n");
      std::printf(" Line 1: ignored\n");
      std::printf(" Line 2: N_zero(RS) N_zero(TS) ! Number of zero modes in RS and TS\n");
      std::printf(" Line 3: T_start T_end Number_of_steps ! Temperature\n");
      std::printf(" Line 4: T ! if a bimolecular reaction should be considered\n");
    }
    rv_fail("File class.in missing");
  }
  RateInput r;
  std::string line;
  const std::string bad = "Error reading " + name + ": lines 2 and 3 need N_zero(RS) N_zero(TS) "
                          "and T_start T_end Number_of_steps";
  // The first line is read only to be dropped.
  std::getline(in, line);
  if (!in || !std::getline(in, line)) rv_fail(bad);
  std::istringstream two(line);
  if (!(two >> r.nzero_rs >> r.nzero_ts)) rv_fail(bad);
  if (!std::getline(in, line)) rv_fail(bad);
  std::istringstream three(line);
  if (!(three >> r.tstart >> r.tend >> r.nsteps)) rv_fail(bad);
  // Written as a negated comparison so that a NaN is refused too. Both temperatures are divided by
  // later.
  if (r.nsteps < 1 || !(r.tstart > 0.0) || !(r.tend > 0.0))
    rv_fail("Error reading " + name + ": temperatures must be positive and Number_of_steps at least 1");
  // The fourth line is optional, and only its first character counts: a capital T selects the
  // bimolecular rate.
  if (std::getline(in, line) && !line.empty() && line[0] == 'T') r.bimolecular = true;
  return r;
}

// One stationary point: its energy, eigenvalues and rotational factor; nat2, the atoms of the
// second fragment when the reactant is built from two.
struct Side {
  // n is the number of eigenvalues kept, which for a reactant of two fragments is less than three
  // times the number of atoms; nat2 stays 0 unless ReadFragments built the reactant.
  int32_t nat = 0, n = 0, nat2 = 0;
  double energy = 0.0, qrot = 1.0;
  std::vector<double> eigvals;
};

// The Hessian file of a side, diagonalised, when its data file cannot be used; stored again
// under the label with "_mass" appended.
void FromHessianFile(Side& s, std::vector<double>& xcoords, const std::string& label,
                     const std::string& fail_read, const std::string& fail_images) {
  if (printl > 5) std::printf(" Attempting to read from file qts_hessian_%s.txt\n", label.c_str());
  const size_t n = static_cast<size_t>(s.n);
  std::vector<double> hessian(n * n), vectors(n * n), mass(static_cast<size_t>(s.nat));
  std::vector<double> dist(2, 0.0);
  // Passed in as the room for one image and returned as the number in the file, hence the test
  // after the call.
  int32_t nimage = 1;
  double etunnel = 0.0;
  bool ok = false;
  read_qts_hessian(s.nat, nimage, s.n, -1.0, &s.energy, xcoords.data(), hessian.data(), etunnel,
                   dist.data(), mass.data(), label, ok);
  if (!ok) rv_fail(fail_read);
  if (nimage != 1) rv_fail(fail_images);
  // A file without masses returns -1 for them; its Hessian is then used with the weighting it has.
  if (std::all_of(mass.begin(), mass.end(), [](double m) { return m > 0.0; })) {
    double amu = 0.0;
    rv_constants_get("AMU", amu);
    bool differ = false;
    for (int32_t i = 1; i <= s.nat; ++i) {
      // From electron masses to amu, the unit of the input masses it is compared with.
      mass[static_cast<size_t>(i - 1)] /= amu;
      if (std::fabs(mass[static_cast<size_t>(i - 1)] - glob.mass(i)) <= 1e-7) continue;
      differ = true;
      if (printl > 5)
        std::printf(" Mass of atom %s differs from Hessian file. File:%s input%s\n", qts_format_int(i).c_str(),
                    qts_format_real(mass[static_cast<size_t>(i - 1)]).c_str(), qts_format_real(glob.mass(i)).c_str());
    }
    // The Hessian is weighted with the file's masses: weight it with the input's.
    if (differ) rv_re_mass_weight_hessian(glob.nat, s.n, mass.data(), glob.mass.data(), hessian.data());
  }
  s.eigvals.assign(n, 0.0);
  rv_matrix_diagonalise(s.n, hessian.data(), s.eigvals.data(), vectors.data());
  // The other label keeps the file just read unchanged. The writer stores the input's masses,
  // which match the Hessian after any re-weighting above.
  write_qts_hessian(s.nat, 1, s.n, -1.0, &s.energy, xcoords.data(), hessian.data(), etunnel,
                    dist.data(), label + "_mass");
}

// One fragment of a bimolecular reactant from its Hessian file "qts_hessian_<label>.txt", which
// must hold every atom and the masses: energy, eigenvalues, rotational factor with nzero zero
// modes (the fragment's own masses; nzero < 0: 3 for an atom, 5 for a diatomic, else 6) and
// total mass in electron masses.
struct Fragment {
  int32_t nat = 0, n = 0, nzero = 0;
  double energy = 0.0, qrot = 1.0, mass = 0.0;
  std::vector<double> eigvals;
};

// Takes the sizes from the file's header first, because the fragment's atom count is not known
// from elsewhere, and then reads the whole file into arrays of that size.
Fragment ReadFragment(const std::string& label, int32_t nzero) {
  Fragment f;
  const std::string file = "qts_hessian_" + label + ".txt";
  int32_t nimage = 0;
  bool ok = false;
  head_qts_hessian(f.nat, nimage, f.n, label, ok);
  if (!ok) {
    if (printl > 0)
      std::printf(" File %s required for bimolecular rates with each molecule larger than one atom\n",
                  file.c_str());
    rv_fail("Error reading " + file);
  }
  // With all atoms free there are exactly three variables per atom.
  if (f.nat < 1 || 3 * f.nat != f.n) rv_fail("Frozen atoms are not possible with bimolecular rates");
  if (nzero < 0) nzero = f.nat == 1 ? 3 : f.nat == 2 ? 5 : 6;
  f.nzero = nzero;
  const size_t n = static_cast<size_t>(f.n), nat = static_cast<size_t>(f.nat);
  std::vector<double> hessian(n * n), vectors(n * n), mass(nat), xcoords(3 * nat), dist(2, 0.0);
  double etunnel = 0.0;
  // The header call left the file's image count here. It has to go back to 1, since
  // read_qts_hessian takes it as the room in the arrays, which hold a single image.
  nimage = 1;
  read_qts_hessian(f.nat, nimage, f.n, -1.0, &f.energy, xcoords.data(), hessian.data(), etunnel,
                   dist.data(), mass.data(), label, ok);
  if (!ok) rv_fail("Error reading reactant from Hessian " + label + " file.");
  if (nimage != 1) rv_fail(label == "rs" ? "Wrong number of images for RS." : "Wrong number of images for RS2.");
  // The reduced mass and the rotation need the fragment's own masses.
  if (!std::all_of(mass.begin(), mass.end(), [](double m) { return m > 0.0; }))
    rv_fail("Error reading " + file + ": bimolecular rates need the atomic masses in the file");
  double amu = 0.0;
  rv_constants_get("AMU", amu);
  // The total is summed in electron masses before each mass is converted to amu for the rotational
  // factor, so the order of the two statements matters.
  for (double& m : mass) {
    f.mass += m;
    m /= amu;
  }
  f.eigvals.assign(n, 0.0);
  rv_matrix_diagonalise(f.n, hessian.data(), f.eigvals.data(), vectors.data());
  rotational_partition_function(f.nat, nzero, xcoords.data(), mass.data(), f.qrot);
  return f;
}

// A bimolecular reactant of two fragments from their Hessian files: the first fragment's
// eigenvalues all (its zero modes are those of "class.in"), then the second's without its
// zero modes (3 for an atom, 5 for a diatomic, else 6); energies summed, rotational factors
// multiplied. mu: the reduced mass of the pair (amu).
void ReadFragments(Side& s, int32_t nzero_rs, double& mu) {
  if (printl > 2) {
    std::printf(" Bimolecular rate with each molecule larger than one atom\n");
    std::printf(" Attempting to read qts_hessian_rs2.txt\n");
  }
  // The first fragment uses the zero modes of "class.in", because the rate sums skip that many
  // entries at the head of the joined list; the second derives its own from its atom count.
  const Fragment one = ReadFragment("rs", nzero_rs), two = ReadFragment("rs2", -1);
  // An atom or a diatomic counted with other rotations would give a zero rotational factor.
  if ((one.nat == 1 && nzero_rs != 3) || (one.nat == 2 && nzero_rs != 5))
    rv_fail("Error reading class.in: N_zero(RS) must be 3 for a first fragment of one atom and 5 "
            "for one of two atoms in qts_hessian_rs.txt");
  s.nat = one.nat;
  s.nat2 = two.nat;
  s.energy = one.energy + two.energy;
  s.qrot = one.qrot * two.qrot;
  s.eigvals = one.eigvals;
  // Relies on eigenvalues in ascending order with the zero modes in front. Three atoms with 6 zero
  // modes and a diatomic with 5 give 9 + 1 = 10 entries, of which the rate sums skip the first 6.
  s.eigvals.insert(s.eigvals.end(), two.eigvals.begin() + two.nzero, two.eigvals.end());
  s.n = static_cast<int32_t>(s.eigvals.size());
  double amu = 0.0;
  rv_constants_get("AMU", amu);
  // The fragment totals are in electron masses, so the quotient is divided once by the amu.
  // Fragments of 2 and 18 amu give 36 / 20 = 1.8 amu.
  mu = one.mass * two.mass / (one.mass + two.mass) / amu;
  if (printl > 1)
    std::printf(" Using a reduced mass of %20.10f amu calculated from the two fragments\n", mu);
}

// Reactant (label blank) or transition state (label "ts") from its data file or, failing
// that, from its Hessian file. mu: the reduced mass given with the reactant (amu).
Side ReadSide(bool ts, bool bimolecular, int32_t nzero_rs, double& mu) {
  Side s;
  bool ok = false;
  const std::string label = ts ? "ts" : "";
  if (printl > 5) std::printf(ts ? " # reading qts_ts.txt\n" : " reading qts_reactant.txt\n");
  // Supplies the sizes for the arrays that the full read below fills.
  head_qts_reactant(s.nat, s.n, label, ok);
  if (!ok) rv_fail(ts ? "Error: need at least first two lines of qts_ts.txt" : "Error reading reactant");
  s.eigvals.assign(static_cast<size_t>(s.n), 0.0);
  std::vector<double> xcoords(3 * static_cast<size_t>(s.nat)), mass(static_cast<size_t>(s.nat));
  // Goes in as the room for eigenvalues and comes back as the number for this side; the reactant
  // takes that number over as its n.
  int32_t count = s.n;
  // Stays negative if the file gives no reduced mass, which in the bimolecular case sends the
  // reactant to its two fragment files.
  double reduced = -1.0;
  read_qts_reactant(s.nat, s.n, s.energy, count, xcoords.data(), s.eigvals.data(), reduced, label,
                    mass.data(), ok);
  if (!ts) {
    mu = reduced;
    s.n = count;
    s.eigvals.resize(static_cast<size_t>(std::max(count, 0)));
    if (bimolecular && mu < 0.0) {
      std::printf("Bimolecular case\n");
      ReadFragments(s, nzero_rs, mu);
      // Returns early because ReadFragments has already set the rotational factor from both
      // fragments; the call at the end would replace it with that of one structure.
      return s;
    }
  }
  if (!ok) {
    // The fallback file carries no reduced mass, so it cannot serve a bimolecular reactant.
    if (bimolecular && !ts) rv_fail("Error reading reactant");
    FromHessianFile(s, xcoords, ts ? "ts" : "rs",
                    ts ? "Error reading TS from Hessian file." : "Error reading reactant from Hessian file.",
                    ts ? "Wrong number of images for TS." : "Wrong number of images for RS.");
  }
  rotational_partition_function(s.nat, glob.nzero, xcoords.data(), s.qrot);
  return s;
}

std::string Field(double value) { return qts_format_fixed(value, 20, 12); }

std::string Row(std::initializer_list<double> values) {
  std::string s;
  for (double v : values) s += Field(v);
  return s;
}

}  // namespace

// Works with natural logarithms of rates in atomic units: each temperature gives a classical and a
// quantised value, tunnelling factors are added as logarithms, and the change to seconds and to
// base 10 comes at output. Only process 0 does the work.
void rv_htst_rate() {
  if (glob.iproc > 0) return;
  if (printl > 1) std::printf(" Calculating the reaction rate based on harmonic transition state theory\n");
  const RateInput in = ReadControl();
  std::vector<double> rate_wigner(static_cast<size_t>(in.nsteps), 0.0);
  if (printl > 3)
    std::printf(" Number of zero modes in RS and TS:%5d%5d\n", in.nzero_rs, in.nzero_ts);
  double mu = -1.0;
  const Side rs = ReadSide(false, in.bimolecular, in.nzero_rs, mu);
  // Leaves mu as the reactant set it; ReadSide changes it for the reactant alone.
  const Side ts = ReadSide(true, in.bimolecular, in.nzero_rs, mu);
  if (printl > 2 && rs.nat2 > 0) {
    std::printf("                   Reactant1 Reactant2        TS\n");
    std::printf(" Number of atoms   %10d%10d%10d\n", rs.nat, rs.nat2, ts.nat);
    std::printf(" Degrees of freedom%10d%10s%10d\n", rs.n, "", ts.n);
  } else if (printl > 2) {
    std::printf("                    Reactant        TS\n");
    std::printf(" Number of atoms   %10d%10d\n", rs.nat, ts.nat);
    std::printf(" Degrees of freedom%10d%10d\n", rs.n, ts.n);
  }
  if (in.bimolecular && rs.nat2 == 0 && printl > 1)
    std::printf(" Read a reduced mass of %20.10f amu for calculating bimolecular rates\n", mu);
  // The code below takes the first eigenvalue as the imaginary mode and starts the vibrations
  // after the zero modes, so at least nzero_ts + 1 entries must exist.
  if (ts.n < in.nzero_ts + 1 || ts.n < 1)
    rv_fail("Error reading TS: fewer eigenvalues in qts_ts.txt than its zero modes and its "
            "imaginary mode");
  const double ratio = ts.qrot / rs.qrot;
  double kb = 0.0, second_au = 0.0, hartree = 0.0, avogadro = 0.0, echarge = 0.0;
  rv_constants_get("KBOLTZ_AU", kb);
  rv_constants_get("SECOND_AU", second_au);
  rv_constants_get("HARTREE", hartree);
  rv_constants_get("AVOGADRO", avogadro);
  rv_constants_get("ECHARGE", echarge);
  if (printl > 5) {
    // Wave numbers of the mass-weighted eigenvalues, negative for imaginary modes.
    double cm = 0.0, amu = 0.0;
    rv_constants_get("CM_INV_FOR_AMU", cm);
    rv_constants_get("AMU", amu);
    // The eigenvalues are weighted with electron masses; multiplying by the amu turns them into
    // the amu weighting the factor cm expects.
    const auto wavenumber = [&](double l) { return (l < 0.0 ? -cm : cm) * std::sqrt(std::fabs(amu * l)); };
    std::printf("Vibrational Frequencies (wave numbers in cm^-1) of the reactant and the TS\n");
    std::printf(" Mode     Eigenvalue Frequency     Eigenvalue Frequency \n");
    for (int32_t i = 1; i <= std::max(rs.n, ts.n); ++i) {
      std::printf("%5d", i);
      if (i <= rs.n)
        std::printf("%15.10f%10.3f", rs.eigvals[i - 1], wavenumber(rs.eigvals[i - 1]));
      else
        std::printf("%25s", "");
      if (i <= ts.n) std::printf("%15.10f%10.3f", ts.eigvals[i - 1], wavenumber(ts.eigvals[i - 1]));
      std::printf("\n");
    }
  }
  const double kjmol = avogadro * hartree * 0.001, ev = hartree / echarge;
  // The grid has equal steps in 1/T, not in T, with d = (1/T_end - 1/T_start) / (nsteps - 1). From
  // 300 K to 150 K in three steps d is 1/600, which gives 300, 200 and 150 K. A single temperature
  // needs no step and would divide by zero.
  const double d =
      in.nsteps > 1 ? (in.tstart - in.tend) / ((in.nsteps - 1) * in.tend * in.tstart) : 0.0;
  const double de = ts.energy - rs.energy;
  double zpe_rs = 0.0, zpe_ts = 0.0;
  // Half the frequency of each vibration, in atomic units. The absolute value keeps a slightly
  // negative eigenvalue from giving a NaN.
  for (int32_t i = in.nzero_rs + 1; i <= rs.n; ++i) zpe_rs += 0.5 * std::sqrt(std::fabs(rs.eigvals[i - 1]));
  // Starts one entry later than the reactant's loop, as the imaginary mode has no zero-point
  // energy either.
  for (int32_t i = in.nzero_ts + 2; i <= ts.n; ++i) zpe_ts += 0.5 * std::sqrt(std::fabs(ts.eigvals[i - 1]));
  const double dzpe = zpe_ts - zpe_rs, vad = dzpe + de;
  const double imag = std::fabs(ts.eigvals[0]), omega_b = std::sqrt(imag);
  // The crossover temperature omega_b / (2 pi kB), with hbar equal to 1 in atomic units. Above it
  // the full Wigner factor is finite.
  const double tcross = ((omega_b / 2.0) / pi) / kb;
  if (printl > 2) {
    std::printf("                                      Hartree           kJ/mol            eV                K\n");
    auto row = [&](const char* label, double e) {
      std::printf("%s%18.8f%18.8f%18.8f%18.8f\n", label, e, e * kjmol, e * ev, e / kb);
    };
    row("Potential energy Barrier     ", de);
    row("ZPE Correction               ", dzpe);
    row("Vibrational adiabatic barrier", vad);
    row("Rotational contr. at start T ", kb * in.tstart * std::log(ratio));
    std::printf("Crossover Temperature        %18.8f K\n", tcross);
  }
  // Symmetric Eckart barrier with the height and curvature of the real one: its top is a quarter
  // of v_eckart, hence the 4, and its curvature there is v_eckart * alpha^2 / 8, which is set
  // equal to imag.
  const double v_eckart = 4.0 * vad, alpha = std::sqrt(8.0 * imag / v_eckart);
  // Without a positive barrier wide enough for its curvature no Eckart barrier fits: its
  // column then repeats the rate with quantised vibrations.
  const bool eckart = vad > 0.0 && 2.0 * v_eckart >= 0.25 * alpha * alpha;
  if (!eckart && printl >= 0)
    std::printf(" Warning: no Eckart barrier fits the vibrationally adiabatic barrier; the Eckart "
                "column is the rate without tunnelling\n");
  // Added to each logarithm of a rate, it turns a rate per atomic unit of time into one per
  // second.
  const double l = std::log(second_au);
  if (printl > 2) {
    std::printf(in.bimolecular ? " log_10 of rates in cm^3 sec^-1\n" : " log_10 of rates in second^-1\n");
    std::printf(" Change of log(rate) by the rotational partition function%18.8f\n",
                std::log(ratio) / kLn10);
  }
  KieTable kie;
  kie.Open();
  double amc = 0.0, planck = 0.0, kboltz = 0.0;
  rv_constants_get("AMC", amc);
  rv_constants_get("PLANCK", planck);
  rv_constants_get("KBOLTZ", kboltz);
  std::FILE* arr = std::fopen("arrhenius", "w");
  std::FILE* poly = std::fopen("arrhenius_poly", "w");
  std::FILE* fe = std::fopen("free_energy_barrier", "w");
  // If one of the three cannot be opened, those that were are closed before the run stops.
  if (arr == nullptr || poly == nullptr || fe == nullptr) {
    for (std::FILE* f : {arr, poly, fe})
      if (f != nullptr) std::fclose(f);
    rv_fail("Error: the rate files arrhenius, arrhenius_poly and free_energy_barrier cannot be written");
  }
  std::fprintf(arr, "#      1000/T           rate classical       quantised vib.      simpl. Wigner       Eckart\n");
  std::fprintf(poly, "#      1000/T              s-Wig 2             s-Wig 4             s-Wig 6             s-Wig 8\n");
  std::fprintf(fe, "#     T           free-energy barrier from rate with quantised vib.\n");
  if (printl > 1)
    std::printf("       1000/T           rate classical       quantised vib.      simpl. Wigner       Eckart\n");
  double t = in.tstart;
  for (int32_t j = 1; j <= in.nsteps; ++j) {
    const double beta = 1.0 / (kb * t);
    double lnqtr = 0.0;
    // Logarithm of the translational partition function of the relative motion per unit volume, (2
    // pi mu k T / h^2)^(3/2). The factor 1e-6 takes it from cubic metres to cubic centimetres, and
    // subtracting it below gives rates in cm^3 per second.
    if (in.bimolecular) {
      double x = amc * (2.0 * pi * mu);
      x = x / planck;
      x = t * (kboltz * x);
      x = x / planck;
      lnqtr = std::log(std::pow(x, 1.5) * 1e-6);
    }
    // Both sums run over the vibrations, reactant minus transition state: scl over logarithms of
    // eigenvalues, which are squared frequencies, and sq over the inverse quantum partition
    // functions 2 sinh(beta omega / 2).
    double scl = 0.0, sq = 0.0;
    for (int32_t i = 1; i <= ts.n; ++i) {
      // One index serves both sides, so the bound by rs.n matters: the eigenvalue list of a
      // two-fragment reactant is shorter than that of the transition state.
      if (i > in.nzero_rs && i <= rs.n) {
        const double lam = std::fabs(rs.eigvals[i - 1]);
        scl += std::log(lam);
        sq += std::log(2.0 * std::sinh(beta * std::sqrt(lam) / 2.0));
      }
      // Skips the imaginary mode as well as the zero modes: with 6 zero modes the first vibration
      // is entry 8.
      if (i > in.nzero_ts + 1) {
        const double lam = std::fabs(ts.eigvals[i - 1]);
        scl -= std::log(lam);
        sq -= std::log(2.0 * std::sinh(beta * std::sqrt(lam) / 2.0));
      }
    }
    // Half of scl, because the logarithm of a frequency is half that of its eigenvalue.
    const double lnkcl = scl / 2.0 - std::log(2.0 * pi) - beta * de + std::log(ratio) - lnqtr;
    // The term 2 pi beta is h / (k T) in atomic units. The barrier is the bare de and not vad,
    // because the sinh terms already contain the zero-point energies; using vad would count them
    // twice.
    const double lnkq = sq + std::log(ratio) - std::log(2.0 * pi * beta) - beta * de - lnqtr;
    // Simplified Wigner factor 1 + (beta omega_b)^2 / 24: for beta omega_b = 2 it is 1 + 4/24 =
    // 1.167.
    const double kw = 1.0 + beta * beta * imag / 24.0;
    // A factor of 1 has the logarithm 0, so the column equals the quantised rate if no Eckart
    // barrier fits.
    double ke = 1.0;
    if (eckart) kappa_eckart(beta, v_eckart, alpha, ke);
    const double u = beta * omega_b / 2.0;
    // The full Wigner factor u / sin(u) grows without bound as u approaches pi, which is reached
    // exactly at the crossover temperature. At or below it a placeholder 0 is stored, and the
    // later output loop leaves those temperatures out by the same test.
    rate_wigner[j - 1] = t > tcross ? (std::log(u / std::sin(u)) + lnkq + l) / kLn10 : 0.0;
    auto lg = [&](double lnk, double kappa) { return (std::log(kappa) + lnk + l) / kLn10; };
    const std::string row =
        Row({1000.0 / t, lg(lnkcl, 1.0), lg(lnkq, 1.0), lg(lnkq, kw), lg(lnkq, ke)});
    if (printl > 1) std::printf("%s\n", row.c_str());
    std::fprintf(arr, "%s\n", row.c_str());
    // Removes the prefactor k T / h from the quantised rate, so that what remains is exp(-beta *
    // G); G is written in Hartree.
    std::fprintf(fe, "%s\n", Row({t, -(std::log(2.0 * pi * beta) + lnkq) / beta}).c_str());
    // Partial sums of the series of u / sin(u) up to the powers 2, 4, 6 and 8; s2 is the same as
    // kw. For u = 1 they are 1.16667, 1.18611, 1.18816 and 1.18837, against the full value
    // 1.18840. Unlike that value they stay finite below the crossover temperature.
    const double s2 = 1.0 + u * u / 6.0, s4 = s2 + (7.0 * std::pow(u, 4) / 15.0) / 24.0,
                 s6 = s4 + (31.0 * std::pow(u, 6) / 21.0) / 720.0,
                 s8 = s6 + (127.0 * std::pow(u, 8) / 15.0) / 40320.0;
    std::fprintf(poly, "%s\n",
                 Row({1000.0 / t, lg(lnkq, s2), lg(lnkq, s4), lg(lnkq, s6), lg(lnkq, s8)}).c_str());
    kie.Add(t, lnkcl, lnkq, kw, ke, l, j == in.nsteps);
    // The same as adding d to 1/T.
    t = t / (1.0 + t * d);
  }
  kie.Close();
  // Temperatures in between lie between the two ends, so if neither end is above the crossover the
  // block would have a heading but no rows.
  if (in.tstart > tcross || in.tend > tcross) {
    if (printl > 1) std::printf("\n #       1000/T           full wigner\n");
    std::fprintf(arr, "\n #       1000/T           full wigner\n");
    // Runs through the same grid again from its start, so that j finds the value stored for this
    // temperature.
    t = in.tstart;
    for (int32_t j = 1; j <= in.nsteps; ++j) {
      if (t > tcross) {
        const std::string row = Row({1000.0 / t, rate_wigner[j - 1]});
        if (printl > 1) std::printf("%s\n", row.c_str());
        std::fprintf(arr, "%s\n", row.c_str());
      }
      t = t / (1.0 + t * d);
    }
  }
  std::fclose(arr);
  std::fclose(fe);
  std::fclose(poly);
}

}  // namespace rivevu
