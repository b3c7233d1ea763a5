// The "grimmedisp" block: absent block and "type none", the damping choices and switches, the
// name tables, and every fatal message of the block.
#include "dft/GrimmeDFTD.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "chem/Molecule.h"
#include "system/Constants.h"

namespace vexalo {
namespace {

// An input file with the given text, read back; the file is removed once read.
InputFile Input(const std::string& text) {
  // The counter separates the files of one process and the process id those of test processes
  // running side by side.
  static int count = 0;
  std::string path = ::testing::TempDir() + "grimmedisp-" + std::to_string(getpid()) + "-" +
                     std::to_string(count++) + ".inp";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before InputFile opens it.
  std::ofstream(path) << "task\nend\n" << text;
  InputFile input(path);
  std::remove(path.c_str());
  return input;
}

// The same geometry as in the calculator tests, already in bohr, so their reference energies and
// gradients apply here too.
struct Water {
  std::vector<Vec3D> bohr;
  std::vector<int> z{8, 1, 1};
  Water() {
    const double a = Constants::AngstromToBohr;
    bohr = {Vec3D(0, 0, 0), Vec3D(0, 0.757 * a, 0.587 * a), Vec3D(0, -0.757 * a, 0.587 * a)};
  }
};

// Returns whether a correction was computed. Without grad only the energy is requested; otherwise
// grad must hold three vectors, one per atom. The energy goes in with the caller's value, which
// lets a test see whether it was written.
bool Disperse(const std::string& text, const std::string& xc, double& energy,
         std::vector<Vec3D>* grad = nullptr) {
  Water w;
  InputFile input = Input(text);
  return GrimmeDFTD().GrimmeDispersionEnergyGrad(input, 3, w.bohr.data(), w.z.data(), xc,
                                                 grad ? grad->data() : nullptr, energy);
}

TEST(GrimmeDFTD, WithoutTheBlockOrWithTypeNoneNothingIsComputed) {
  // The fourth text shows that an unknown keyword is not reported once the type is none, and the
  // fifth that a later "type none" overrides an earlier "type bj".
  const char* texts[] = {"", "scf\nend\n", "grimmedisp\ntype none\nend\n",
                         "grimmedisp\n TYPE None\n bogus keyword\nend\n",
                         "grimmedisp\ntype bj\ntype none\nend\n"};
  for (const char* text : texts) {
    // The energy and gradient start at recognisable values, which must survive a call that returns
    // false.
    double energy = 42.0;
    std::vector<Vec3D> grad(3, Vec3D(1, 2, 3));
    EXPECT_FALSE(Disperse(text, "b3lyp", energy, &grad)) << text;
    EXPECT_EQ(energy, 42.0);
    EXPECT_EQ(grad[1].y, 2.0);
  }
}

TEST(GrimmeDFTD, DampingWordsInAnyCaseSelectTheParameters) {
  struct Case { const char* text; const char* xc; double energy; };
  // The energies are those of the calculator tests for versions 4 (bj) and 3 (zero), so a match
  // confirms both the damping choice and the translation of the functional name. In the third text
  // the last type line wins: the value is the pbe energy for bj.
  const Case cases[] = {{"grimmedisp\n  Type BJ\nend\n", "b3lyp", -5.738787552494e-4},
                        {"GRIMMEDISP\n  TYPE zero\nend\n", "b3lyp", -7.870023443404e-6},
                        {"grimmedisp\ntype zero\ntype bj\nend\n", "pbe", -3.594707248040e-4},
                        {"grimmedisp\ntype Zero\nend\n", "hf", -8.612101323824e-6},
                        {"grimmedisp\ntype bj\nend\n", "hf", -4.508915687083e-3}};
  for (const Case& c : cases) {
    double energy = 0.0;
    EXPECT_TRUE(Disperse(c.text, c.xc, energy)) << c.text;
    EXPECT_NEAR(energy, c.energy, 1e-12) << c.text;
  }
}

TEST(GrimmeDFTD, EnergyAloneAndWithGradientAgree) {
  double e1 = 0.0, e2 = 0.0;
  // Starting from 9 shows that the gradient is overwritten, not added to.
  std::vector<Vec3D> grad(3, Vec3D(9, 9, 9));
  EXPECT_TRUE(Disperse("grimmedisp\ntype bj\nend\n", "b3lyp", e1));
  EXPECT_TRUE(Disperse("grimmedisp\ntype bj\nend\n", "b3lyp", e2, &grad));
  EXPECT_EQ(e1, e2);
  EXPECT_NEAR(grad[0].x, 0.0, 1e-15);
  EXPECT_NEAR(grad[0].z, 2.345510708590e-6, 1e-12);
  EXPECT_NEAR(grad[1].y, 1.255593970299e-6, 1e-12);
  EXPECT_NEAR(grad[2].y, -1.255593970299e-6, 1e-12);
  EXPECT_NEAR(grad[2].z, -1.172755354295e-6, 1e-12);
}

TEST(GrimmeDFTD, MoleculeEntryPointsAgree) {
  Molecule water;
  // These are the Angstrom numbers that Water scales by hand, so equal energies also show that the
  // molecule route reaches the calculator in the right unit.
  water.LoadFromXYZStrings({"O 0.0 0.0 0.0", "H 0.0 0.757 0.587", "H 0.0 -0.757 0.587"});
  InputFile input = Input("grimmedisp\ntype bj\nend\n");
  double e1 = 0.0, e2 = 0.0;
  std::vector<Vec3D> grad(3);
  EXPECT_TRUE(GrimmeDFTD().GrimmeDispersionEnergy(input, water, "b3lyp", e1));
  EXPECT_TRUE(GrimmeDFTD().GrimmeDispersionEnergyGrad(input, water, "b3lyp", grad.data(), e2));
  EXPECT_EQ(e1, e2);
  EXPECT_NEAR(e1, -5.738787552494e-4, 1e-12);
  EXPECT_NEAR(grad[1].y, 1.255593970299e-6, 1e-12);
  double untouched = 5.0;
  EXPECT_FALSE(GrimmeDFTD().GrimmeDispersionEnergy(Input(""), water, "b3lyp", untouched));
  EXPECT_EQ(untouched, 5.0);
}

TEST(GrimmeDFTD, SwitchesReachTheCalculator) {
  double plain = 0.0, three = 0.0, num = 0.0, tz = 0.0;
  std::vector<Vec3D> ga(3), gn(3);
  // Zero damping is used throughout because the triple-zeta set exists for no other.
  EXPECT_TRUE(Disperse("grimmedisp\ntype zero\nend\n", "b3lyp", plain, &ga));
  EXPECT_TRUE(Disperse("grimmedisp\ntype zero\nthree_body\nend\n", "b3lyp", three));
  EXPECT_TRUE(Disperse("grimmedisp\ntype zero\nNumGrad\nend\n", "b3lyp", num, &gn));
  EXPECT_TRUE(Disperse("grimmedisp\ntype zero\nTZ\nend\n", "b3lyp", tz));
  EXPECT_NE(three, plain);
  // Numerical differentiation concerns the gradient alone, so the energy must stay exactly equal,
  // whereas the other two switches have to change it.
  EXPECT_EQ(num, plain);
  EXPECT_NE(tz, plain);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(gn[i].y, ga[i].y, 1e-10);
    EXPECT_NEAR(gn[i].z, ga[i].z, 1e-10);
  }
}

TEST(GrimmeDFTD, NameTablesTranslateTheMethodWord) {
  // The sizes are pinned, so adding or removing a functional means updating these numbers as well.
  EXPECT_EQ(GrimmeDFTD::NameMapBJ.size(), 10u);
  EXPECT_EQ(GrimmeDFTD::NameMapZero.size(), 14u);
  EXPECT_EQ(GrimmeDFTD::NameMapZero.at("blyp"), "b-lyp");
  EXPECT_EQ(GrimmeDFTD::NameMapZero.at("bp86"), "b-p");
  // M06 has no Becke-Johnson parameters, and the death test below relies on this absence for its
  // message.
  EXPECT_EQ(GrimmeDFTD::NameMapBJ.count("m06"), 0u);
  // Every entry has parameters: each program name runs under its damping.
  for (const auto& entry : GrimmeDFTD::NameMapBJ) {
    double e = 0.0;
    EXPECT_TRUE(Disperse("grimmedisp\ntype bj\nend\n", entry.first, e));
    EXPECT_LT(e, 0.0) << entry.first;
  }
  for (const auto& entry : GrimmeDFTD::NameMapZero) {
    double e = 0.0;
    EXPECT_TRUE(Disperse("grimmedisp\ntype zero\nend\n", entry.first, e));
    EXPECT_LT(e, 0.0) << entry.first;
  }
}

// A regular expression matching the text literally.
std::string Literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    // EXPECT_EXIT reads its message as a regular expression, so each special character gets a
    // backslash: "(in" becomes "\(in" and matches a real parenthesis.
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// Meant for the child process of a death test only, since the redirection of standard output is
// not undone.
void DisperseToStderr(const std::string& text, const std::string& xc) {
  dup2(2, 1);  // the error banner goes to standard output; death tests read standard error
  double energy = 0.0;
  Disperse(text, xc, energy);
}

TEST(GrimmeDFTDDeath, EveryMessageOfTheBlock) {
  struct Case { const char* text; const char* xc; const char* message; };
  // Messages repeat a keyword as the user typed it, such as "Type" or "Three_Body", but print the
  // functional in upper case and the damping as "BJ" or "Zero". A block with no type line fails
  // like one with a wrong type, even if another switch is present.
  const Case cases[] = {
      {"grimmedisp\nend\n", "b3lyp",
       "For \"type\", there should be one argument: \"bj\" or \"zero\". (in src/dft/GrimmeDFTD"},
      {"grimmedisp\nthree_body\nend\n", "b3lyp",
       "For \"type\", there should be one argument: \"bj\" or \"zero\"."},
      {"grimmedisp\nType bj zero\nend\n", "b3lyp",
       "For \"Type\", there should be one argument: \"bj\" or \"zero\"."},
      {"grimmedisp\nTYPE\nend\n", "b3lyp",
       "For \"TYPE\", there should be one argument: \"bj\" or \"zero\"."},
      {"grimmedisp\ntype d3\nend\n", "b3lyp",
       "For \"type\", there should be one argument: \"bj\" or \"zero\"."},
      {"grimmedisp\ntype bj\nThree_Body yes\nend\n", "b3lyp",
       "There should be no arguments for \"Three_Body\"."},
      {"grimmedisp\ntype bj\nnumgrad 1\nend\n", "b3lyp",
       "There should be no arguments for \"numgrad\"."},
      {"grimmedisp\ntype zero\ntz on\nend\n", "b3lyp", "There should be no arguments for \"tz\"."},
      {"grimmedisp\ntype bj\nDamping bj\nend\n", "b3lyp",
       "Unknown keyword in \"grimmedisp\": \"Damping\"."},
      {"grimmedisp\ntype bj\nend\n", "m06",
       "The Grimme dispersion correction is not available for XC functional \"M06\" using type "
       "\"BJ\"."},
      {"grimmedisp\ntype bj\nend\n", "lda",
       "The Grimme dispersion correction is not available for XC functional \"LDA\" using type "
       "\"BJ\"."},
      {"grimmedisp\ntype zero\nend\n", "x3lyp",
       "The Grimme dispersion correction is not available for XC functional \"X3LYP\" using type "
       "\"Zero\"."},
  };
  for (const Case& c : cases) {
    // The pattern may match anywhere in the output, so a message can stop early, as the first case
    // does within the source path.
    EXPECT_EXIT(DisperseToStderr(c.text, c.xc), ::testing::ExitedWithCode(1),
                "Error occurs: " + Literal(c.message))
        << c.text;
  }
}

}  // namespace
}  // namespace vexalo
