// Element parameters: the derived charge separations, additive terms and isolated-atom
// energies against MOPAC's printout, the setter rules and the rejection messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/FatalTest.h"
#include "xpol/XPolAtom.h"

namespace {

// One row of the reference table. `ham` and `sym` choose the parameters, and the six numbers are
// compared with the XPolAtom fields of the same names. The rows are initialised by position, so
// the order of the fields must stay that of the columns in kMopac.
struct Derived {
  const char* ham;
  const char* sym;
  double dd, qq, rho0, rho1, rho2, eisol;
};

// MOPAC 22.0.6, keyword HCORE (1SCF NOMM): DD2, the "original MNDO paper" QQ, PO1, PO2, PO3
// and EISOL of every element of MNDO, AM1, RM1, PM3 and of PM6 hydrogen to fluorine.
const Derived kMopac[] = {
    {"MNDO", "H", 0.00000000, 0.00000000, 1.05897362, 1.05897362, 1.05897362, -11.90627600},
    {"MNDO", "C", 0.80746618, 0.68515777, 1.11248513, 0.81309645, 0.74785495, -120.50060600},
    {"MNDO", "N", 0.63990367, 0.54297627, 1.00115476, 0.63747365, 0.61528501, -202.56620100},
    {"MNDO", "O", 0.53460239, 0.45362517, 0.88234067, 0.52124934, 0.52654945, -317.86850600},
    {"MNDO", "F", 0.50671661, 0.42996330, 0.80411898, 0.46082777, 0.48339642, -476.68378100},
    {"MNDO", "P", 1.01296990, 0.93700901, 1.17696307, 1.02410592, 1.00415240, -152.95996000},
    {"MNDO", "S", 0.91899351, 0.83285140, 1.05634263, 0.90181524, 0.89523076, -226.01239000},
    {"AM1", "H", 0.00000000, 0.00000000, 1.05897362, 1.05897362, 1.05897362, -11.39642700},
    {"AM1", "C", 0.82367356, 0.72680152, 1.11248513, 0.82198917, 0.77840558, -120.81579400},
    {"AM1", "N", 0.64332474, 0.56755279, 1.00115476, 0.63933234, 0.63424643, -202.40774300},
    {"AM1", "O", 0.49888964, 0.48523215, 0.88234067, 0.50196585, 0.55156722, -316.09952000},
    {"AM1", "F", 0.41452030, 0.49094464, 0.80411898, 0.41361581, 0.52914535, -482.29058300},
    {"AM1", "P", 1.04520218, 0.89236597, 1.17696256, 1.52659981, 1.13978598, -124.43683550},
    {"AM1", "S", 0.90042646, 1.00363293, 1.15436224, 0.84645695, 0.77461564, -191.73219300},
    {"AM1", "Cl", 0.54062864, 0.80572075, 0.90523574, 0.64993864, 0.81522658, -372.19843100},
    {"AM1", "Br", 0.84581038, 1.04071334, 0.90484806, 0.82995019, 0.94207041, -352.31420900},
    {"AM1", "I", 1.48787775, 1.18873884, 0.90460687, 1.11175208, 1.07951929, -346.86428540},
    {"RM1", "H", 0.00000000, 0.00000000, 0.97300192, 0.97300192, 0.97300192, -11.96067700},
    {"RM1", "C", 0.79675713, 0.69261112, 1.04233230, 0.98089092, 0.75588586, -117.86734420},
    {"RM1", "N", 0.64956197, 0.61914411, 1.03960545, 0.51514395, 0.62316587, -205.08764245},
    {"RM1", "O", 0.48867006, 0.47961142, 0.97166672, 0.49674108, 0.55845558, -312.04035410},
    {"RM1", "F", 0.34889274, 0.46244437, 0.81369319, 0.54198726, 0.80173355, -484.59570210},
    {"RM1", "P", 1.01069547, 0.95986906, 1.22788497, 1.27157229, 1.60080071, -123.17977890},
    {"RM1", "S", 0.99369207, 0.89262469, 1.08947659, 0.72142246, 1.00819949, -185.38613805},
    {"RM1", "Cl", 0.45417884, 0.88258470, 0.88577399, 0.66759368, 0.64874737, -382.47009440},
    {"RM1", "Br", 0.20990053, 1.04422624, 0.79492794, 0.37978046, 0.85275298, -357.11642690},
    {"RM1", "I", 1.29634251, 1.10859634, 0.68029346, 1.34505219, 1.42342895, -248.49332450},
    {"PM3", "H", 0.00000000, 0.00000000, 0.91966350, 0.91966350, 0.91966350, -13.07332100},
    {"PM3", "C", 0.83323964, 0.66477499, 1.21471724, 0.84951264, 0.65380550, -111.22991700},
    {"PM3", "N", 0.65770058, 0.52933831, 1.14287581, 0.99385923, 0.67890291, -157.61377550},
    {"PM3", "O", 0.40861731, 0.51257380, 0.86353772, 0.94347942, 0.61128410, -289.34220650},
    {"PM3", "F", 0.31253023, 0.49163282, 1.29619175, 0.73872937, 0.81699799, -437.51716900},
    {"PM3", "P", 1.06449466, 1.11203859, 1.74395854, 1.16026775, 1.33959932, -117.95917400},
    {"PM3", "S", 1.12143125, 1.00864876, 1.51770201, 0.74862235, 0.81468355, -183.45373950},
    {"PM6", "H", 0.00000000, 0.00000000, 0.94165609, 0.94165609, 0.94165609, -11.24695800},
    {"PM6", "C", 0.75356425, 0.71923619, 1.02025974, 1.29184427, 0.76267648, -115.20158000},
    {"PM6", "N", 0.64671795, 0.61260339, 1.10104916, 0.66754600, 0.59294868, -174.95144450},
    {"PM6", "O", 0.23711307, 0.53930711, 1.20361311, 0.29685468, 0.45722972, -287.12721800},
    {"PM6", "F", 0.23240617, 0.42134916, 1.09310614, 0.38143613, 0.86543036, -468.15758400},
};

// Every name that is not one of the first four comes out as PM6. A row for a further Hamiltonian
// therefore needs its own branch here, or it would be compared with PM6 parameters.
int CodeOf(const std::string& h) {
  if (h == "MNDO") return XPOL_MNDO;
  if (h == "AM1") return XPOL_AM1;
  if (h == "RM1") return XPOL_RM1;
  if (h == "PM3") return XPOL_PM3;
  return XPOL_PM6;
}

// The symbol is set before the parameters, because the element decides which parameters are taken.
// For an element the Hamiltonian lacks, the process ends in here with exit code 1, so such calls
// belong inside EXPECT_EXIT.
XPolAtom Make(const char* sym, int code) {
  XPolAtom a;
  a.SetSym(sym);
  a.SetParams(code);
  return a;
}

class DerivedVsMopac : public ::testing::TestWithParam<Derived> {};

// Relative 1e-6: the multipole model uses 27.2114 eV for e^2/a0 where MOPAC uses 27.211386.
TEST_P(DerivedVsMopac, MatchesPrintout) {
  const Derived& d = GetParam();
  // PM6 rows print a warning on every SetParams, and the captured text is dropped to keep the test
  // output readable. GoogleTest allows one stderr capture at a time, so each capture is closed
  // before the next begins.
  testing::internal::CaptureStderr();
  const XPolAtom a = Make(d.sym, CodeOf(d.ham));
  testing::internal::GetCapturedStderr();
  // The relative part absorbs the two values of e^2/a0: MNDO hydrogen has rho0 = 13.6057/12.848 =
  // 1.05897416 against the printed 1.05897362, a relative difference of 5e-7. The absolute 1e-8
  // covers the rounding to eight decimals and leaves a usable margin where the reference is zero,
  // as for dd and qq of hydrogen.
  auto near = [](double x, double ref) { return std::fabs(x - ref) <= 1e-6 * std::fabs(ref) + 1e-8; };
  EXPECT_PRED2(near, a.dd, d.dd);
  EXPECT_PRED2(near, a.qq, d.qq);
  EXPECT_PRED2(near, a.rho0, d.rho0);
  EXPECT_PRED2(near, a.rho1, d.rho1);
  EXPECT_PRED2(near, a.rho2, d.rho2);
  EXPECT_PRED2(near, a.eisol, d.eisol);
}

INSTANTIATE_TEST_SUITE_P(AllElements, DerivedVsMopac, ::testing::ValuesIn(kMopac),
                         [](const ::testing::TestParamInfo<Derived>& info) {
                           // Gives names such as AM1_Cl. GoogleTest wants them unique and made of
                           // letters, digits and underscores, so a pair of Hamiltonian and element
                           // may stand only once in the table.
                           return std::string(info.param.ham) + "_" + info.param.sym;
                         });

// A Hamiltonian with the elements it accepts, as symbols separated by single spaces; the test
// searches this string for whole symbols. `name` becomes the test name and so has no hyphen.
struct Accepted {
  int code;
  const char* name;
  const char* elements;
};

const Accepted kSets[] = {
    {XPOL_MNDO, "MNDO", "H C N O F P S"},  {XPOL_AM1, "AM1", "H C N O F P S Cl Br I"},
    {XPOL_AM1D, "AM1D", "H C N O S"},      {XPOL_RM1, "RM1", "H C N O F P S Cl Br I"},
    {XPOL_PM3, "PM3", "H C N O F P S"},    {XPOL_PM3D, "PM3D", "H C N O S"},
    {XPOL_PM6, "PM6", "H C N O F"},        {XPOL_PMO, "PMO", "H O"},
    {XPOL_PMOW, "PMOw", "H N O F"},
};

class ElementSets : public ::testing::TestWithParam<Accepted> {};

// Every accepted element gets its Hamiltonian's code, its orbital count and finite derived
// values; every other of the ten known elements is refused with the Hamiltonian's message.
TEST_P(ElementSets, AcceptsItsElementsAndRefusesTheOthers) {
  const Accepted& s = GetParam();
  const std::string all = " H C N O F P S Cl Br I ";
  // The outer spaces let the first and last symbols match as whole words too: " S " is found at
  // the end of the MNDO list, while " Cl " is not found there.
  const std::string mine = " " + std::string(s.elements) + " ";
  // Indexed by the Hamiltonian code, so the order must follow the XPOL_ constants. The spellings
  // are those of the rejection message, hence AM1-D here but AM1D in the test names.
  static const char* names[] = {"MNDO", "AM1", "AM1-D", "RM1", "PM3", "PM3-D", "PM6", "PMO", "PMOw"};
  for (const char* e : {"H", "C", "N", "O", "F", "P", "S", "Cl", "Br", "I"}) {
    const bool ok = mine.find(" " + std::string(e) + " ") != std::string::npos;
    if (ok) {
      testing::internal::CaptureStderr();
      const XPolAtom a = Make(e, s.code);
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(a.hamiltonian, s.code) << e;
      // Hydrogen carries a single s orbital except under PMO and PMOw, which give it p functions
      // as well.
      const bool four = std::string(e) != "H" || s.code == XPOL_PMO || s.code == XPOL_PMOW;
      EXPECT_EQ(a.num_orbs, four ? 4 : 1) << e;
      EXPECT_TRUE(std::isfinite(a.rho1) && std::isfinite(a.rho2) && a.rho1 > 0 && a.rho2 > 0) << e;
    } else {
      // EXPECT_EXIT runs Make in a child process and matches that child's stderr, so the exit does
      // not end the loop and the remaining elements are still tried.
      EXPECT_EXIT(Make(e, s.code), ::testing::ExitedWithCode(1),
                  ::testing::HasSubstr(std::string("X-POL FATAL ERROR: Element ") + e +
                                       " unsupported by " + names[s.code] +
                                       " Hamiltonian. Exiting!"))
          << e;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Hamiltonians, ElementSets, ::testing::ValuesIn(kSets),
                         [](const ::testing::TestParamInfo<Accepted>& info) {
                           return std::string(info.param.name);
                         });

// Case is corrected and anything after the second character is dropped, so "Cl2" becomes "Cl". The
// atomic number 17 then shows that the parameter lookup works on the normalised symbol.
TEST(XPolAtom, SymbolIsNormalisedToTwoLetters) {
  for (const char* s : {"cl", "CL", "Cl", "Cl2"}) {
    XPolAtom a;
    a.SetSym(s);
    EXPECT_STREQ(a.sym, "Cl") << s;
    a.SetParams(XPOL_AM1);
    EXPECT_EQ(a.atomic_num, 17) << s;
  }
  XPolAtom h;
  h.SetSym("h");
  EXPECT_STREQ(h.sym, "H");
}

// A trailing blank is not trimmed, so "C " is refused rather than read as carbon. The message
// differs from the one in ElementSets, which is for known elements that a Hamiltonian lacks.
TEST(XPolAtom, UnknownElementsStopWithTheFirstMessage) {
  for (const char* s : {"C ", "Na", "Xx"}) {
    EXPECT_EXIT(Make(s, XPOL_AM1), ::testing::ExitedWithCode(1),
                ::testing::HasSubstr("completely unsupported or unrecognized. Exiting!"))
        << s;
  }
}

// The codes run from 0 to 8, so -1 and 9 lie just outside on either side. Checking u_ss as well as
// `hamiltonian` shows that the parameters themselves are AM1's, and that the stored code is
// replaced rather than kept as passed.
TEST(XPolAtom, CodesOutsideTheTableGiveAM1) {
  for (int code : {1, -1, 9}) {
    const XPolAtom a = Make("C", code);
    EXPECT_EQ(a.hamiltonian, XPOL_AM1);
    EXPECT_DOUBLE_EQ(a.u_ss, -52.028658);
  }
}

// The floors of h_sp and h_pp are set even though this atom has no p functions. Its separations
// are exactly zero, and rho2 equals rho0, which is half of 27.2114 eV divided by 12.848 eV.
TEST(XPolAtom, MNDOHydrogenFloors) {
  const XPolAtom a = Make("H", XPOL_MNDO);
  EXPECT_DOUBLE_EQ(a.h_sp, 1e-7);
  EXPECT_DOUBLE_EQ(a.h_pp, 0.1);
  EXPECT_EQ(a.dd, 0.0);
  EXPECT_EQ(a.qq, 0.0);
  EXPECT_DOUBLE_EQ(a.rho0, 13.6057 / 12.848);
  EXPECT_DOUBLE_EQ(a.rho2, a.rho0);
  EXPECT_DOUBLE_EQ(a.eisol, -11.906276);
}

// PMO hydrogen has p functions: n = 2 in the separations, and h_pp floored at 0.1 although
// (g_pp - g_p2)/2 is negative. Reference values worked by hand from the closed forms.
TEST(XPolAtom, PMOHydrogen) {
  const XPolAtom a = Make("H", XPOL_PMO);
  EXPECT_EQ(a.num_orbs, 4);
  EXPECT_NEAR(a.dd, 0.900191, 1e-6);
  EXPECT_NEAR(a.qq, 1.37616, 1e-5);
  EXPECT_NEAR(a.rho2, 2.08986, 1e-5);
  EXPECT_DOUBLE_EQ(a.h_pp, 0.1);
  testing::internal::CaptureStderr();
  // A second case that ends on the h_pp floor, this time for a heavy atom.
  const XPolAtom f = Make("F", XPOL_PM6);
  testing::internal::GetCapturedStderr();
  EXPECT_DOUBLE_EQ(f.h_pp, 0.1);
}

// PM3 fluorine carries the published second-row Gaussian exponent 6.023574 (6.009477 is the
// magnesium value).
TEST(XPolAtom, PM3FluorineGaussianExponent) {
  // The MOPAC table above holds no Gaussian terms, so a wrong exponent would pass there; it is
  // pinned here together with its neighbour.
  const XPolAtom a = Make("F", XPOL_PM3);
  EXPECT_DOUBLE_EQ(a.fn2[0], 6.023574);
  EXPECT_DOUBLE_EQ(a.fn2[1], 6.003717);
}

// Oxygen shows one replaced field, alpha_exp, and two that stay as in AM1. Sulfur is accepted by
// PM3-D but keeps the beta_s of PM3.
TEST(XPolAtom, DispersionVariantsReplaceFiveFields) {
  const XPolAtom a = Make("O", XPOL_AM1D), b = Make("O", XPOL_AM1);
  EXPECT_DOUBLE_EQ(a.alpha_exp, 4.633699);
  EXPECT_DOUBLE_EQ(a.g_ss, b.g_ss);
  EXPECT_DOUBLE_EQ(a.fn1[0], b.fn1[0]);
  const XPolAtom s = Make("S", XPOL_PM3D), t = Make("S", XPOL_PM3);
  EXPECT_DOUBLE_EQ(s.beta_s, t.beta_s);
}

TEST(XPolAtom, PM6WarnsOnEveryCall) {
  testing::internal::CaptureStderr();
  for (int i = 0; i < 5; ++i) Make("H", XPOL_PM6);
  const std::string err = testing::internal::GetCapturedStderr();
  size_t count = 0;
  // The first search wants the full message, the later ones only its prefix, so any additional
  // X-POL warning would also raise the count above five. Starting at p + 1 keeps the same match
  // from being found again; with no match at all the count stays 0.
  for (size_t p = err.find("X-POL WARNING: PM6 not fully implemented! Results are probably incorrect!!!\n");
       p != std::string::npos; p = err.find("X-POL WARNING", p + 1))
    ++count;
  EXPECT_EQ(count, 5u);
}

}  // namespace
