// Harmonic analysis and thermochemistry against an independent program's numbers, closed
// formulas for a free atom, the block "thermo", symmetry numbers, the log and the frequency file.
#include "geom/Thermodynamics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/FatalTest.h"

using vexalo::Molecule;
using vexalo::Thermodynamics;
using vexalo::Vec3D;

namespace {

// One molecule of the data file. The atom lines are kept as text because Mol() parses them, the
// Hessian is 3n x 3n for n atoms, and the scalar results are looked up by the key word they have
// in the file.
struct Reference {
  std::vector<std::string> atoms;
  Eigen::MatrixXd hessian;
  std::vector<double> freqs;
  std::map<std::string, double> values;
};

// Reads each record in a fixed order: a "molecule name n" line, n atom lines, one heading line, 3n
// x 3n numbers, then "key value" lines up to "end". A file that cannot be opened gives an empty
// map, which the size check in AgreesWithIndependentProgram reports.
std::map<std::string, Reference> LoadReferences() {
  std::map<std::string, Reference> refs;
  std::ifstream in(std::string(TARNU_TEST_DATA_DIR) + "/harmonic-reference.dat");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream head(line);
    std::string word, name;
    int n = 0;
    head >> word >> name >> n;
    if (word != "molecule") continue;
    // Creates the entry on first use. A name given twice would append its atoms and frequencies to
    // the first record, so names in the data file have to be unique.
    Reference& r = refs[name];
    for (int i = 0; i < n; ++i) {
      std::getline(in, line);
      r.atoms.push_back(line);
    }
    // This line is dropped without being checked, so the heading must be exactly one line or the
    // matrix read below starts at the wrong place.
    std::getline(in, line);  // "hessian"
    r.hessian.resize(3 * n, 3 * n);
    for (int i = 0; i < 3 * n; ++i)
      for (int j = 0; j < 3 * n; ++j) in >> r.hessian(i, j);
    // The stream extraction stops in front of the newline after the last matrix element. This call
    // takes the rest of that line; without it the loop below would begin with an empty line and
    // store a value under an empty key.
    std::getline(in, line);
    while (std::getline(in, line) && line != "end") {
      std::istringstream kv(line);
      std::string key;
      kv >> key;
      double v;
      // "freqs" takes every number on its line, in file order, and the tests compare them index by
      // index with GetFrequencies(). Any other key takes a single number.
      if (key == "freqs") {
        while (kv >> v) r.freqs.push_back(v);
      } else {
        kv >> v;
        r.values[key] = v;
      }
    }
  }
  return refs;
}

// The file is read once, at the first call, and the references handed out stay valid for the rest
// of the run. The map is const, so tests use at(), which throws for an unknown name instead of
// adding an empty record.
const std::map<std::string, Reference>& Refs() {
  static const std::map<std::string, Reference> refs = LoadReferences();
  return refs;
}

Molecule Mol(const std::vector<std::string>& lines) {
  Molecule m;
  m.Load(lines);
  return m;
}

// Runs the whole analysis in a scratch directory and returns the log.
std::string RunDo(Thermodynamics& t, const Molecule& m, const Eigen::MatrixXd& h,
                  const std::vector<std::string>& lines, std::string* freq_file = nullptr,
                  double energy = 0.0) {
  // mkdtemp writes the generated name into its argument, so the template has to be a writable
  // array and not a pointer to a literal.
  char dir[] = "/tmp/tarnu-thermo-test-XXXXXX";
  std::string d = mkdtemp(dir);
  // With a null buffer getcwd allocates the result itself, which is why the path is released with
  // std::free further down.
  char* old = getcwd(nullptr, 0);
  EXPECT_EQ(chdir(d.c_str()), 0);
  // Text already buffered has to leave before descriptor 1 is redirected, or it would end up at
  // the start of log.txt and break the tests that compare the beginning of the log.
  std::fflush(stdout);
  // Redirecting at descriptor level catches what the analysis prints through stdout without its
  // knowing. The duplicate keeps the real output open so that it can be put back after the run.
  int saved = dup(1);
  FILE* log = std::fopen("log.txt", "w");
  dup2(fileno(log), 1);
  t.Do(m, h, lines, energy);
  // The same flush in the other direction: output still buffered here belongs to the log and would
  // otherwise go to the restored stdout.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::fclose(log);
  std::ifstream in("log.txt");
  std::stringstream text;
  text << in.rdbuf();
  // The frequency file is written to the working directory, so it has to be read before the
  // clean-up below removes it.
  if (freq_file) {
    std::ifstream f("-freq.log");
    std::stringstream ft;
    ft << f.rdbuf();
    *freq_file = ft.str();
  }
  // rmdir succeeds only on an empty directory, so both files go first, and the process returns to
  // its old directory before the scratch one is removed.
  std::remove("log.txt");
  std::remove("-freq.log");
  EXPECT_EQ(chdir(old), 0);
  std::free(old);
  rmdir(d.c_str());
  return text.str();
}

}  // namespace

TEST(Thermodynamics, AgreesWithIndependentProgram) {
  // Without this stop a missing or shortened data file would leave the loop below with little or
  // nothing to compare, and the test would pass.
  ASSERT_EQ(Refs().size(), 5u);
  const std::map<std::string, std::pair<std::string, int>> expected = {
      {"water", {"C2v", 2}}, {"ammonia", {"C3v", 3}}, {"hcn", {"Civ", 1}},
      {"methane", {"Td", 12}}, {"co2", {"Dih", 2}}};
  for (const auto& entry : Refs()) {
    const Reference& r = entry.second;
    Molecule m = Mol(r.atoms);
    Thermodynamics t;
    RunDo(t, m, r.hessian, {});
    EXPECT_EQ(t.pointGroup, expected.at(entry.first).first) << entry.first;
    EXPECT_EQ(t.rotationalSymmetryNumber, expected.at(entry.first).second) << entry.first;
    std::vector<double> nu = t.GetFrequencies();
    ASSERT_EQ(nu.size(), r.freqs.size()) << entry.first;
    for (size_t k = 0; k < nu.size(); ++k) EXPECT_NEAR(nu[k], r.freqs[k], 1e-3) << entry.first << k;
    // Relative tolerance plus an absolute floor. A reference of 0.02 allows 3e-6, while a
    // reference of zero would allow no rounding at all without the floor. The key is looked up
    // with at(), so a quantity absent from the data file throws.
    auto rel = [&](double ours, const char* key, double floor = 1e-9) {
      double ref = r.values.at(key);
      EXPECT_NEAR(ours, ref, 1.5e-4 * std::fabs(ref) + floor) << entry.first << " " << key;
    };
    rel(t.translational.S, "S_trans");
    rel(t.rotational.S, "S_rot");
    rel(t.vibrational.S, "S_vib");
    rel(t.vibrational.Cv, "Cv_vib");
    rel(t.vibrational.U, "E_vib_kcal");
    rel(t.zeroPointEnergy, "ZPE");
    rel(t.total.S, "S_tot");
    double dU, dH, dS, dG;
    t.GetThermalCorrections(dU, dH, dS, dG);
    rel(dU, "E_corr");
    rel(dH, "H_corr");
    // dG = dH - T dS nearly cancels for small molecules: its error is that of T dS.
    rel(dG, "G_corr", 1.5e-4 * 298.15 * std::fabs(dS));
    // Reduced masses come from unit-normalised mass-weighted modes: each lies between the
    // lightest atom's mass / N and the total mass.
    for (Eigen::Index k = 0; k < t.reducedMasses.size(); ++k) {
      EXPECT_GT(t.reducedMasses(k), 0.5);
      EXPECT_LT(t.reducedMasses(k), t.totalMass);
      // Ties three results together: with the eigenvalue of the mass-weighted Hessian equal to k /
      // mu, the force constant must be that eigenvalue times the reduced mass of the same mode.
      EXPECT_NEAR(t.forceConstants(k), t.internalEigenvalues(k) * t.reducedMasses(k), 1e-15);
    }
  }
}

TEST(Thermodynamics, RigidMotionKeepsFrequencies) {
  const Reference& r = Refs().at("water");
  Molecule m = Mol(r.atoms);
  // Rotate by 90 degrees about x and shift: y -> z, z -> -y; the Hessian rotates with it.
  std::vector<Vec3D> x = m.GetCRTcoordsAngstrom();
  for (auto& p : x) p = Vec3D(p.x + 1.0, -p.z - 2.0, p.y + 0.5);
  Molecule moved = m;
  moved.SetCRTcoordsAngstrom(x);
  Eigen::Matrix3d R;
  // The same map as in the loop over the coordinates: (x, y, z) goes to (x, -z, y). The point (0,
  // 1, 0), for example, ends at (1, -2, 1.5) after the shift, which itself leaves the Hessian
  // unchanged.
  R << 1, 0, 0, 0, 0, -1, 0, 1, 0;
  Eigen::MatrixXd Rb = Eigen::MatrixXd::Zero(9, 9);
  // The Hessian consists of 3 x 3 blocks, one per pair of atoms, and each block turns as R B R^T.
  // Repeating R along the diagonal applies this to all nine blocks in one product.
  for (int a = 0; a < 3; ++a) Rb.block<3, 3>(3 * a, 3 * a) = R;
  Thermodynamics t;
  RunDo(t, moved, Rb * r.hessian * Rb.transpose(), {});
  std::vector<double> nu = t.GetFrequencies();
  for (size_t k = 0; k < nu.size(); ++k) EXPECT_NEAR(nu[k], r.freqs[k], 1e-3);
  EXPECT_EQ(t.topType, "asymmetric top");
}

TEST(Thermodynamics, ArgonIsAPointTop) {
  Molecule ar = Mol({"Ar 0.3 0.2 0.1"});
  Thermodynamics t;
  std::string log = RunDo(t, ar, Eigen::MatrixXd::Zero(3, 3), {});
  EXPECT_EQ(t.topType, "point top");
  EXPECT_EQ(t.pointGroup, "Kh");
  EXPECT_EQ(t.rotationalSymmetryNumber, 1);
  // A single atom keeps all three Cartesian modes, whereas water reports 3N - 6 = 3 and HCN 3N - 5
  // = 4 of its nine. The zero Hessian makes these three exactly zero.
  ASSERT_EQ(t.GetFrequencies().size(), 3u);
  for (double f : t.GetFrequencies()) EXPECT_EQ(f, 0.0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(t.reducedMasses(k), 0.0);
    EXPECT_EQ(t.forceConstants(k), 0.0);
  }
  // Sackur-Tetrode: 36.98 cal/(mol K) for argon at 298.15 K and 1 atm.
  EXPECT_NEAR(t.translational.S, 36.98, 0.005);
  // Zero-frequency modes carry nothing: every term finite, vibrational Q 1.
  EXPECT_EQ(t.vibrational.Q, 1.0);
  EXPECT_EQ(t.vibrational.S, 0.0);
  EXPECT_EQ(t.vibrational.U, 0.0);
  EXPECT_EQ(t.zeroPointEnergy, 0.0);
  EXPECT_EQ(t.rotational.Q, 1.0);
  EXPECT_TRUE(std::isfinite(t.total.S));
  // With the rotational and vibrational factors both exactly 1, the product must equal the
  // translational factor bit for bit.
  EXPECT_EQ(t.total.Q, t.translational.Q);
  EXPECT_NE(log.find("Top type:          point top\n"), std::string::npos);
  EXPECT_EQ(log.find("nan"), std::string::npos);
}

TEST(Thermodynamics, NearlyLinearMoleculeIsTreatedAsLinear) {
  const Reference& r = Refs().at("hcn");
  Molecule m = Mol(r.atoms);
  std::vector<Vec3D> x = m.GetCRTcoordsAngstrom();
  x[0].x += 1e-4;  // smallest moment about 1e-8 amu Bohr^2
  m.SetCRTcoordsAngstrom(x);
  Thermodynamics t;
  RunDo(t, m, r.hessian, {});
  // The two bounds show that the bend is really there and yet small: the moment is well above
  // zero, so the linear classification below comes from a threshold and not from a comparison with
  // zero.
  EXPECT_GT(t.principalMoments(0), 1e-12);
  EXPECT_LT(t.principalMoments(0), 1e-5);
  EXPECT_EQ(t.topType, "linear top");
  std::vector<double> nu = t.GetFrequencies();
  // Four modes is 3N - 5 for three atoms. Treated as non-linear, the molecule would lose a genuine
  // vibration and report three.
  ASSERT_EQ(nu.size(), 4u);
  // The Hessian still belongs to the straight geometry, so it no longer fits the shifted atom
  // exactly. Hence 0.5 instead of the 1e-3 used for unchanged geometries.
  for (size_t k = 0; k < nu.size(); ++k) EXPECT_NEAR(nu[k], r.freqs[k], 0.5);
  // A linear rotor has two rotational degrees of freedom: Cv is R and U is RT, where a non-linear
  // one would give 3/2 of each.
  EXPECT_EQ(t.rotational.Cv, 1.98718);
  EXPECT_NEAR(t.rotational.U, 0.00198718 * 298.15, 1e-12);
}

TEST(Thermodynamics, ImaginaryModeIsLeftOut) {
  const Reference& r = Refs().at("water");
  Molecule m = Mol(r.atoms);
  // Turn the bending mode into an imaginary one: subtract twice its curvature along it.
  Thermodynamics first;
  RunDo(first, m, r.hessian, {});
  Eigen::VectorXd mode = first.normalCoordinates.col(0);
  Eigen::VectorXd mw(9);
  // Normal coordinates are Cartesian displacements. Multiplying by the square root of the mass,
  // with i / 3 as the atom of coordinate i, gives back the direction of the eigenvector of the
  // mass-weighted Hessian; normalising then removes the scale.
  for (int i = 0; i < 9; ++i) mw(i) = mode(i) * std::sqrt(first.masses[i / 3]);
  mw.normalize();
  Eigen::MatrixXd msqrt = Eigen::MatrixXd::Zero(9, 9);
  for (int i = 0; i < 9; ++i) msqrt(i, i) = std::sqrt(first.masses[i / 3]);
  const double l0 = first.internalEigenvalues(0);
  // In mass-weighted form this subtracts 2 l0 v v^T, so the eigenvalue of v becomes l0 - 2 l0 =
  // -l0 and the other modes are untouched. The factors msqrt on both sides carry the change back
  // to the Cartesian Hessian. The frequency therefore keeps its size and is reported with a minus
  // sign.
  Eigen::MatrixXd h = r.hessian - msqrt * (2.0 * l0 * mw * mw.transpose()) * msqrt;
  Thermodynamics t;
  std::string log = RunDo(t, m, h, {});
  std::vector<double> nu = t.GetFrequencies();
  EXPECT_NEAR(nu[0], -r.freqs[0], 1e-3);
  EXPECT_LT(t.vibrationalTemperatures[0], 0.0);
  // The remaining two modes alone make the vibrational terms.
  const double c2 = 1.4387768775039338;
  double zpe = 0.0;
  for (int k = 1; k < 3; ++k) zpe += c2 * nu[k];
  // 0.00099359 is half of R = 0.00198718 kcal/(mol K), and the second factor is 1 / 627.509, from
  // kcal/mol to Hartree. The sum is in Kelvin, so this is the sum of R theta / 2 over the two real
  // modes.
  EXPECT_NEAR(t.zeroPointEnergy, 0.00099359 * 0.00159360145 * zpe, 1e-12);
  // Every negative eigenvalue is listed among the low frequencies, whatever its size.
  size_t at = log.find("Low frequencies from mass-weighted Hessian (cm^-1):\n -");
  ASSERT_NE(at, std::string::npos) << log;
}

// Temperature and pressure of block "thermo" reach the contributions: between two states the
// ideal-gas entropies change by R (5/2 ln(T2/T1) - ln(P2/P1)) for translation and by
// R ln(T2/T1) (linear) or 3/2 R ln(T2/T1) (non-linear) for rotation, whatever the constants
// of the partition functions; the energies are 3/2 R T and R T or 3/2 R T.
TEST(Thermodynamics, TemperatureAndPressureDependence) {
  const double R = 1.98718, T1 = 298.15, T2 = 412.5, P2 = 3.5;
  for (const char* name : {"water", "hcn"}) {
    const Reference& r = Refs().at(name);
    Thermodynamics a, b;
    RunDo(a, Mol(r.atoms), r.hessian, {});
    // The first state uses the default 1 atm, so ln(P2/P1) is just ln(P2). The expected
    // translational change is 1.98718 (2.5 x 0.3246 - 1.2528), about -0.877 cal/(mol K): the
    // higher pressure outweighs the higher temperature.
    RunDo(b, Mol(r.atoms), r.hessian, {"temp 412.5", "PRESSURE 3.5"});
    const bool linear = std::string(name) == "hcn";
    EXPECT_NEAR(b.translational.S - a.translational.S,
                R * (2.5 * std::log(T2 / T1) - std::log(P2)), 1e-10)
        << name;
    EXPECT_NEAR(b.rotational.S - a.rotational.S, (linear ? 1.0 : 1.5) * R * std::log(T2 / T1),
                1e-10)
        << name;
    EXPECT_NEAR(b.translational.U, 1.5 * R * T2 / 1000, 1e-6) << name;
    EXPECT_NEAR(b.rotational.U, (linear ? 1.0 : 1.5) * R * T2 / 1000, 1e-6) << name;
    // Enthalpy and internal energy differ by kT per molecule: R T in Hartree per mole.
    double dU, dH, dS, dG;
    b.GetThermalCorrections(dU, dH, dS, dG);
    EXPECT_NEAR(dH - dU, 8.314462618 * T2 / 2625499.638, 1e-9) << name;
  }
}

// Carbon monoxide at 1.128 Angstrom with the table masses: B = h / (8 pi^2 I) = 57.90 GHz and
// a rotational temperature h B / k, from SI constants; only C of a linear rotor is non-zero.
TEST(Thermodynamics, RotationalConstantOfCarbonMonoxide) {
  Molecule co = Mol({"C 0 0 0", "O 0 0 1.128"});
  Thermodynamics t;
  // Rotational constants depend on masses and positions only, so a zero Hessian will do. It also
  // gives the six zero low frequencies checked at the end.
  const std::string log = RunDo(t, co, Eigen::MatrixXd::Zero(6, 6), {});
  const double h = 6.62607015e-34, k = 1.380649e-23, amu = 1.66053906660e-27;
  // For two atoms the moment of inertia is mu r^2 with the reduced mass mu, here about 6.860 amu.
  const double mu = 12.0096 * 15.99903 / (12.0096 + 15.99903) * amu, r = 1.128e-10;
  const double B = h / (8 * 3.141592653589793 * 3.141592653589793 * mu * r * r);  // Hz
  double ghz = 0.0, kelvin = 0.0;
  const size_t at = log.find(" C: ");
  ASSERT_NE(at, std::string::npos) << log;
  // The %lf conversions skip the padding blanks, so this reads the numbers whatever the column
  // width. Both must be found, or the comparisons below would use the zeros set above.
  ASSERT_EQ(std::sscanf(log.c_str() + at, " C: %lf GHz = %lf Kelvin", &ghz, &kelvin), 2);
  EXPECT_NEAR(ghz, B / 1e9, 1e-4 * B / 1e9);
  EXPECT_NEAR(ghz, 57.90, 0.005);
  EXPECT_NEAR(kelvin, h * B / k, 1e-4 * h * B / k);
  EXPECT_NE(log.find("Rotational constants:\n A:      0.00000000 GHz =      0.00000000 Kelvin\n"
                     " B:      0.00000000 GHz =      0.00000000 Kelvin\n C: "),
            std::string::npos);
  // Six zero eigenvalues of the mass-weighted Hessian, each followed by ", ".
  EXPECT_NE(log.find("Low frequencies from mass-weighted Hessian (cm^-1):\n 0.00000000, "
                     "0.00000000, 0.00000000, 0.00000000, 0.00000000, 0.00000000, \n\n"),
            std::string::npos);
}

TEST(Thermodynamics, ThermoBlock) {
  Thermodynamics t;
  // Keywords are accepted in any case, and the last of a repeated keyword wins: 350 is replaced by
  // 400. The messages below, however, quote the keyword as it was typed.
  t.Set({"TEMP 350", "pressure 2.5", "Point_Group_Delta 0.05", "temp 400"});
  EXPECT_EQ(t.temperature, 400.0);
  EXPECT_EQ(t.pressure, 2.5);
  EXPECT_EQ(t.pointGroupDelta, 0.05);
  EXPECT_FATAL(t.Set({"temp"}), "There should be one argument for \"temp\".");
  EXPECT_FATAL(t.Set({"Temp 300 400"}), "There should be one argument for \"Temp\".");
  // Negative and zero values get one message.
  EXPECT_FATAL(t.Set({"temp -1"}),
               "Invalid argument \"-1\" for \"temp\". It should be a positive real number.");
  EXPECT_FATAL(t.Set({"pressure high"}), "Invalid argument \"high\" for \"pressure\". It should be "
                                         "a positive real number.");
  EXPECT_FATAL(t.Set({"point_group_delta 0"}),
               "Invalid argument \"0\" for \"point_group_delta\". It should be a positive real number.");
  EXPECT_FATAL(t.Set({"point_group_delta -0.01"}), "Invalid argument \"-0.01\" for "
                                                   "\"point_group_delta\". It should be a positive real number.");
  EXPECT_FATAL(t.Set({"temp 0"}),
               "Invalid argument \"0\" for \"temp\". It should be a positive real number.");
  EXPECT_FATAL(t.Set({"pressure 0.0"}),
               "Invalid argument \"0.0\" for \"pressure\". It should be a positive real number.");
  EXPECT_FATAL(t.Set({"volume 3"}), "Unknown keyword in \"thermo\": \"volume\".");
}

// Temperatures and pressures whose partition functions overflow or underflow a double stop as
// they are read; at the ends of the accepted ranges every sum is a finite number.
struct ThermoRange {
  // Becomes part of the test's name, for which GoogleTest accepts only letters, digits and
  // underscores and needs a different value in each row.
  const char* name;
  const char* line;
  const char* message;
};

class ThermoRangeFatal : public ::testing::TestWithParam<ThermoRange> {};

TEST_P(ThermoRangeFatal, StopsWithItsMessage) {
  Thermodynamics t;
  EXPECT_FATAL(t.Set({GetParam().line}), GetParam().message);
}

// Even 1e-320 is greater than zero, so these values get past the test for positive numbers and
// must be stopped by the range test, which has its own message.
const ThermoRange kThermoRanges[] = {
    {"temp_denormal", "temp 1e-320",
     "Invalid argument \"1e-320\" for \"temp\". It should be a real number between 0.001 K and 100000 K."},
    {"temp_huge", "temp 1e308",
     "Invalid argument \"1e308\" for \"temp\". It should be a real number between 0.001 K and 100000 K."},
    {"pressure_denormal", "pressure 1e-320",
     "Invalid argument \"1e-320\" for \"pressure\". It should be a real number between 1e-06 atm and 1e+06 atm."},
    {"pressure_huge", "pressure 1e308",
     "Invalid argument \"1e308\" for \"pressure\". It should be a real number between 1e-06 atm and 1e+06 atm."},
};

INSTANTIATE_TEST_SUITE_P(Ranges, ThermoRangeFatal, ::testing::ValuesIn(kThermoRanges),
                         [](const ::testing::TestParamInfo<ThermoRange>& info) {
                           return std::string(info.param.name);
                         });

TEST(Thermodynamics, EndsOfTheRangesGiveFiniteSums) {
  const Reference& r = Refs().at("water");
  // All four corners of the accepted temperature and pressure ranges. The first element spells out
  // its type because the element type of the braced list cannot be deduced from nested braces
  // alone.
  for (const std::vector<std::string>& lines :
       {std::vector<std::string>{"temp 1e-3", "pressure 1e6"}, {"temp 1e-3", "pressure 1e-6"},
        {"temp 1e5", "pressure 1e6"}, {"temp 1e5", "pressure 1e-6"}}) {
    Thermodynamics t;
    RunDo(t, Mol(r.atoms), r.hessian, lines);
    double dU, dH, dS, dG;
    t.GetThermalCorrections(dU, dH, dS, dG);
    for (double v : {t.total.U, t.total.S, t.total.Cv, dU, dH, dS, dG})
      EXPECT_TRUE(std::isfinite(v)) << lines[0] << " " << lines[1];
  }
}

TEST(Thermodynamics, DefaultsAndDummyAtoms) {
  const Reference& r = Refs().at("water");
  Thermodynamics t;
  std::string log = RunDo(t, Mol(r.atoms), r.hessian, {});
  EXPECT_EQ(t.temperature, 298.15);
  EXPECT_EQ(t.pressure, 1.0);
  EXPECT_EQ(t.pointGroupDelta, 0.01);
  // rfind with position 0 can match only at the very start, so a result of 0 means that the log
  // begins with this text.
  EXPECT_EQ(log.rfind("Temperature:       298.15000000 Kelvin\nPressure:          1.00000000 ATM\n"
                      "Point group Delta: 1.00000000E-02\n\n",
                      0),
            0u);
  Molecule dummy = Mol({"O 0 0 0", "X 0 0 1", "H 0 1 0"});
  Thermodynamics d;
  EXPECT_FATAL(d.CalcPrincipalAxes(dummy), "Atom 2 (\"X\") has no mass");
  Thermodynamics w;
  // The Hessian step gets no molecule of its own, so the atom count it checks against has to come
  // from this earlier call.
  w.CalcPrincipalAxes(Mol(r.atoms));
  EXPECT_FATAL(w.CalcMassWeightedHessian(Eigen::MatrixXd::Zero(6, 6)),
               "The Hessian has 6 x 6 elements, but 3 atoms need 9 x 9.");
}

// Atoms given twice at one position make a rotor without moments: the analysis stops with a
// message instead of working past the end of a single atom's 3 x 3 mode set.
TEST(Thermodynamics, CoincidentAtomsStop) {
  Molecule twice = Mol({"H 0.5 0.5 0.5", "H 0.5 0.5 0.5"});
  Thermodynamics t;
  t.CalcPrincipalAxes(twice);
  t.CalcRotationalConstants();
  ASSERT_EQ(t.topType, "point top");
  // A 6 x 6 matrix fits two atoms, so the size check passes and the stop has to come from the next
  // step. The steps are called one at a time to show that the earlier ones accept this input.
  t.CalcMassWeightedHessian(Eigen::MatrixXd::Identity(6, 6));
  EXPECT_FATAL(t.CalcInternalMassWeightedHessian(),
               "The 2 atoms lie at one point; the frequency analysis needs distinct atomic "
               "positions.");
}

TEST(Thermodynamics, SymmetryNumbers) {
  struct Case {
    std::vector<std::string> lines;
    int sigma;
  };
  const double a = 0.629, f = 1.56;
  // std::to_string keeps six decimals, an error far below the tolerance of 0.01. The lines below
  // put a "-" in front of the text, which works because a and f are positive.
  auto s = [](double v) { return std::to_string(v); };
  std::vector<std::string> benzene;
  for (int k = 0; k < 6; ++k) {
    double t = k * 3.141592653589793 / 3;
    benzene.push_back("C " + s(1.39 * std::cos(t)) + " " + s(1.39 * std::sin(t)) + " 0");
    benzene.push_back("H " + s(2.47 * std::cos(t)) + " " + s(2.47 * std::sin(t)) + " 0");
  }
  // The expected number is the count of proper rotations in the point group, identity included: 12
  // for Td and D6h, 24 for Oh, 2 for C2v and for a linear molecule with equal ends.
  const std::vector<Case> cases = {
      {Refs().at("water").atoms, 2},
      {Refs().at("ammonia").atoms, 3},
      {Refs().at("hcn").atoms, 1},
      {benzene, 12},
      {{"C 0 0 0", "H " + s(a) + " " + s(a) + " " + s(a), "H -" + s(a) + " -" + s(a) + " " + s(a),
        "H -" + s(a) + " " + s(a) + " -" + s(a), "H " + s(a) + " -" + s(a) + " -" + s(a)},
       12},
      {{"S 0 0 0", "F " + s(f) + " 0 0", "F -" + s(f) + " 0 0", "F 0 " + s(f) + " 0",
        "F 0 -" + s(f) + " 0", "F 0 0 " + s(f), "F 0 0 -" + s(f)},
       24},
      {{"C 0 0 0", "O 0 0 1.16", "O 0 0 -1.16"}, 2},
  };
  for (const Case& c : cases) {
    Thermodynamics t;
    t.pointGroupDelta = 0.01;
    t.CalcSymmetry(Mol(c.lines));
    EXPECT_EQ(t.rotationalSymmetryNumber, c.sigma) << t.pointGroup;
  }
}

TEST(Thermodynamics, FrequencyFileLayout) {
  const Reference& r = Refs().at("water");
  Thermodynamics t;
  std::string file;
  std::string log = RunDo(t, Mol(r.atoms), r.hessian, {}, &file);
  EXPECT_NE(log.find("Normal coordinates are saved to: -freq.log\n\nThermodynamic Properties\n"),
            std::string::npos);
  std::vector<std::string> lines;
  std::istringstream in(file);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // Guards the fixed indices below, the largest of which is 10, the first atom row after the ten
  // heading lines.
  ASSERT_GT(lines.size(), 30u);
  EXPECT_EQ(lines[2], " GradGradGradGradGradGradGradGradGradGradGradGradGradGradGradGradGradGrad");
  EXPECT_EQ(lines[5], "                          Input orientation:                          ");
  EXPECT_EQ(lines[6], " " + std::string(69, '-'));
  EXPECT_EQ(lines[10], "      1          8           0        0.000000    0.000000    0.150535");
  const std::vector<double> nu = t.GetFrequencies();
  char buf[256];
  std::snprintf(buf, sizeof buf, " Frequencies --%12.4f           %12.4f           %12.4f", nu[0],
                nu[1], nu[2]);
  bool found = false;
  for (const auto& l : lines) found |= l == buf;
  EXPECT_TRUE(found) << buf;
  int blocks = 0;
  // Counts the lines that start with the label. Water's three modes fill exactly one block of
  // three columns.
  for (const auto& l : lines) blocks += l.rfind(" Frequencies --", 0) == 0;
  EXPECT_EQ(blocks, 1);
  EXPECT_EQ(lines[lines.size() - 1], " Normal termination.");
  EXPECT_NE(file.find("                      1                      2                      3\n"
                      "                      A                      A                      A\n"),
            std::string::npos);
  EXPECT_NE(file.find("  Atom  AN      X      Y      Z        X      Y      Z        X      Y      Z\n"),
            std::string::npos);

  // Six modes make two blocks of three, four modes a block of three and one of one.
  for (const char* name : {"ammonia", "hcn"}) {
    Thermodynamics u;
    std::string f2;
    RunDo(u, Mol(Refs().at(name).atoms), Refs().at(name).hessian, {}, &f2);
    int b = 0;
    size_t pos = 0;
    while ((pos = f2.find(" Frequencies --", pos)) != std::string::npos) ++b, ++pos;
    EXPECT_EQ(b, 2) << name;
  }

  // The fixed lines of the layout: head, orientation table frame, legend and tail.
  const std::string head =
      " Tarnu\n\n"
      " GradGradGradGradGradGradGradGradGradGradGradGradGradGradGradGradGradGrad\n"
      " GradGradGradGradGradGradGradGradGradGradGradGradGradGradGradGradGradGrad\n\n"
      "                          Input orientation:                          \n"
      " ---------------------------------------------------------------------\n"
      " Center     Atomic      Atomic             Coordinates (Angstroms)\n"
      " Number     Number       Type             X           Y           Z\n"
      " ---------------------------------------------------------------------\n";
  EXPECT_EQ(file.substr(0, head.size()), head);
  EXPECT_NE(file.find("    0.000000   -0.758081   -0.485267\n"
                      " ---------------------------------------------------------------------\n\n"
                      " Harmonic frequencies (cm**-1), IR intensities (KM/Mole), Raman scattering\n"
                      " activities (A**4/AMU), depolarization ratios for plane and unpolarized\n"
                      " incident light, reduced masses (AMU), force constants (mDyne/A),\n"
                      " and normal coordinates:\n"
                      "                      1                      2                      3\n"),
            std::string::npos);
  for (const char* label : {" IR Inten    --", " Raman Activ --", " Depolar (P) --", " Depolar (U) --"})
    EXPECT_NE(file.find(std::string(label) + "      0.0000                 0.0000                 0.0000\n"),
              std::string::npos)
        << label;
  const std::string tail =
      "\n -------------------\n - Thermochemistry -\n -------------------\n\n Normal termination.\n";
  // The sizes are unsigned, so a file shorter than the tail would make the subtraction wrap round
  // and substr throw.
  ASSERT_GT(file.size(), tail.size());
  EXPECT_EQ(file.substr(file.size() - tail.size()), tail);
  // Force constants in mDyne/Angstrom: 1 Hartree/Bohr^2 = 15.569141 mDyne/Angstrom.
  std::snprintf(buf, sizeof buf, " Frc consts  --%12.4f           %12.4f           %12.4f\n",
                t.forceConstants(0) * 15.569141, t.forceConstants(1) * 15.569141,
                t.forceConstants(2) * 15.569141);
  EXPECT_NE(file.find(buf), std::string::npos) << buf;
}

// Closed forms of one harmonic mode, and the low-temperature limit where exp(theta/T) is beyond
// the range of a double.
TEST(Thermodynamics, VibrationalTermsOfOneMode) {
  Thermodynamics t;
  t.temperature = 500.0;
  const double nu = 1000.0, theta = 1.4387768775039338 * nu, x = theta / 500.0;
  // The contribution reads the temperature field directly, so it is set first. With x about 2.878,
  // Q is about 0.251. The mode at -300 still gets a negative vibrational temperature, but the
  // closed forms below contain only the first mode, so it must add nothing.
  t.CalcVibrationalThermoContribution({nu, -300.0});
  ASSERT_EQ(t.vibrationalTemperatures.size(), 2u);
  EXPECT_NEAR(t.vibrationalTemperatures[0], theta, 1e-9);
  EXPECT_NEAR(t.vibrationalTemperatures[1], -1.4387768775039338 * 300.0, 1e-9);
  EXPECT_NEAR(t.vibrational.Q, std::exp(-x / 2) / (1 - std::exp(-x)), 1e-14);
  EXPECT_NEAR(t.vibrational.S, 1.98718 * (x / (std::exp(x) - 1) - std::log(1 - std::exp(-x))), 1e-12);
  EXPECT_NEAR(t.vibrational.Cv, 1.98718 * x * x * std::exp(x) / std::pow(std::exp(x) - 1, 2), 1e-12);
  EXPECT_NEAR(t.vibrational.U, 0.00198718 * theta * (0.5 + 1 / (std::exp(x) - 1)), 1e-12);

  t.temperature = 1.0;
  // Here theta / T is about 4316, while exp overflows a double beyond about 709. Only the
  // zero-point energy remains, and the exact zeros also show that a second call replaces the
  // earlier results instead of adding to them.
  t.CalcVibrationalThermoContribution({3000.0});
  EXPECT_TRUE(std::isfinite(t.vibrational.S) && std::isfinite(t.vibrational.Cv));
  EXPECT_EQ(t.vibrational.S, 0.0);
  EXPECT_EQ(t.vibrational.Cv, 0.0);
  EXPECT_NEAR(t.vibrational.U, 0.00198718 * 0.5 * 1.4387768775039338 * 3000.0, 1e-12);
}

// The energy section carries the step's energy, and the totals a user reads are that energy
// plus the corrections: here against Psi4's ZPE, H and G corrections for water (the step's
// energy is the RHF/STO-3G energy of that geometry, -74.96590119 Hartree).
TEST(Thermodynamics, TotalsAddTheStepsEnergy) {
  const Reference& r = Refs().at("water");
  const double e = -74.96590119;
  Thermodynamics t;
  const std::string log = RunDo(t, Mol(r.atoms), r.hessian, {}, nullptr, e);
  // The label ends right before the number, and strtod stops at the first character that is not
  // part of it. EXPECT_NE does not end the lambda, so a missing label returns 0.0 rather than
  // reading from an invalid position.
  auto printed = [&](const std::string& label) {
    const size_t at = log.find(label);
    EXPECT_NE(at, std::string::npos) << label;
    return at == std::string::npos ? 0.0 : std::strtod(log.c_str() + at + label.size(), nullptr);
  };
  EXPECT_EQ(printed("Total electronic energy                                    = "), e);
  EXPECT_NEAR(printed("Sum of electronic and zero point energies (E + ZPE)        = "),
              e + r.values.at("ZPE"), 1e-8 + 1.5e-4 * r.values.at("ZPE"));
  EXPECT_NEAR(printed("Sum of electronic and thermal enthalpies (H = E + dH)      = "),
              e + r.values.at("H_corr"), 1e-8 + 1.5e-4 * r.values.at("H_corr"));
  // G contains -T S, so its tolerance includes the error of that term. The entropy is in cal/(mol
  // K); 1e-3 / 627.509 turns it into Hartree per Kelvin.
  EXPECT_NEAR(printed("Sum of electronic and thermal free energies (G = E + dG)   = "),
              e + r.values.at("G_corr"),
              1e-8 + 1.5e-4 * (r.values.at("G_corr") + 298.15 * t.total.S * 1e-3 / 627.509));
}
