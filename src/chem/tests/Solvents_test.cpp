// Solvent lookups: letter case, significant blanks, look-alike entries, descriptor rows.
#include "chem/Solvents.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using vexalo::Solvents;

TEST(Solvents, WaterInAnyCase) {
  for (const char* n : {"water", "Water", "WATER"}) {
    Solvents::SolventInformation s;
    ASSERT_TRUE(Solvents::GetSolventInformation(n, s)) << n;
    // The record carries the name as the table spells it, not as the caller typed it.
    EXPECT_EQ(s.name, "water");
    EXPECT_EQ(s.dielectricConstant, 78.3553);
    EXPECT_EQ(s.refractionIndex, 1.3328);
    EXPECT_EQ(s.abrahamAlpha, 0.82);
    EXPECT_EQ(s.abrahamBeta, 0.35);
    EXPECT_EQ(s.abomaticity, 0.0);
    EXPECT_EQ(s.halogenicity, 0.0);
    EXPECT_EQ(s.macroSurfaceTension, 0.0);
  }
}

TEST(Solvents, BlanksAreSignificant) {
  // The record is shared by all the failing lookups, so the name set here must survive each of
  // them before the successful call replaces it.
  Solvents::SolventInformation s;
  s.name = "untouched";
  for (const char* n : {"acetic  acid", " water", "water ", ""}) {
    // The brackets make leading, trailing and empty input visible in a failure message.
    EXPECT_FALSE(Solvents::GetSolventInformation(n, s)) << "[" << n << "]";
    EXPECT_EQ(s.name, "untouched");
  }
  // Letter case is folded while the single inner blank still has to match, in contrast to the
  // doubled blank above.
  EXPECT_TRUE(Solvents::GetSolventInformation("Acetic Acid", s));
  EXPECT_EQ(s.name, "acetic acid");
  EXPECT_EQ(s.dielectricConstant, 6.2528);
}

// Rows of the published SMD descriptor set, copied by hand: name, epsilon, n, alpha, beta,
// aromaticity, halogenicity, macroscopic surface tension.
struct Row {
  const char* name;
  double eps, n, alpha, beta, arom, halo, gamma;
};

TEST(Solvents, DescriptorRows) {
  // Synonyms are separate entries with their own values: phenylmethanol has 12.457 and benzyl
  // alcohol 11.92, so merging them would break a row. Aromaticity and halogenicity are fractions
  // of the non-hydrogen atoms: toluene has 6 of 7, or 0.857, and chloroform 3 of 4, or 0.75.
  const Row rows[] = {
      {"acetone", 20.493, 1.3588, 0.04, 0.49, 0, 0, 33.77},
      {"benzene", 2.2706, 1.5011, 0, 0.14, 1, 0, 40.62},
      {"chloroform", 4.7113, 1.4459, 0.15, 0.02, 0, 0.75, 38.39},
      {"dimethyl sulfoxide", 46.826, 1.417, 0, 0.88, 0, 0, 61.78},
      {"n-methylformamide (e/z mixture)", 181.56, 1.4319, 0.4, 0.55, 0, 0, 55.44},
      {"perfluorobenzene", 2.029, 1.3777, 0, 0, 0.5, 0.5, 31.74},
      {"toluene", 2.3741, 1.4961, 0, 0.14, 0.857, 0, 40.2},
      {"phenylmethanol", 12.457, 1.5396, 0.33, 0.56, 0.75, 0, 52.96},
      {"benzyl alcohol", 11.92, 1.54, 0.33, 0.56, 0.75, 0, 50.1},
      {"sec-butyl chloride", 8.393, 1.3971, 0, 0.12, 0, 0.2, 31.1},
      {"2-chlorobutane", 8.39, 1.402, 0, 0.12, 0, 0.2, 31},
      {"1-pentyne", 2.06, 1.385, 0.12, 0.12, 0, 0, 27},
      {"acetophenone", 17.44, 1.5372, 0, 0.48, 0.667, 0, 56.19},
      {"acetic acid", 6.2528, 1.372, 0.61, 0.44, 0, 0, 39.01},
  };
  for (const Row& r : rows) {
    Solvents::SolventInformation s;
    // A fatal assertion, because after a failed lookup the comparisons below would read a record
    // that was not filled.
    ASSERT_TRUE(Solvents::GetSolventInformation(r.name, s)) << r.name;
    EXPECT_EQ(s.dielectricConstant, r.eps) << r.name;
    EXPECT_EQ(s.refractionIndex, r.n) << r.name;
    EXPECT_EQ(s.abrahamAlpha, r.alpha) << r.name;
    EXPECT_EQ(s.abrahamBeta, r.beta) << r.name;
    EXPECT_EQ(s.abomaticity, r.arom) << r.name;
    EXPECT_EQ(s.halogenicity, r.halo) << r.name;
    EXPECT_EQ(s.macroSurfaceTension, r.gamma) << r.name;
  }
}

TEST(Solvents, TableShape) {
  EXPECT_EQ(Solvents::NumSolvents, 184);
  // These three positions pin the order of the table, so inserting or moving an entry ahead of
  // them fails here.
  EXPECT_STREQ(Solvents::SolventNames[0], "water");
  EXPECT_STREQ(Solvents::SolventNames[149], "phenylmethanol");
  EXPECT_STREQ(Solvents::SolventNames[183], "benzyl alcohol");
  std::set<std::string> names;
  for (int i = 0; i < Solvents::NumSolvents; ++i) {
    std::string n = Solvents::SolventNames[i];
    // insert reports false in second when the name is already in the set, which exposes a
    // duplicate entry.
    EXPECT_TRUE(names.insert(n).second) << n;
    // Only the letters A to Z are refused; digits, hyphens, blanks and brackets are legitimate
    // parts of a name.
    for (char c : n) EXPECT_FALSE(c >= 'A' && c <= 'Z') << n;
    // Descriptors lie in their physical ranges.
    EXPECT_GT(Solvents::DielectricConstants[i], 1.0) << n;
    EXPECT_GT(Solvents::RefractionIndices[i], 1.0) << n;
    EXPECT_GE(Solvents::Abomaticities[i], 0.0) << n;
    // Aromatic carbons and halogens are disjoint shares of the same atoms, so their sum cannot
    // exceed one. Perfluorobenzene reaches the limit with 0.5 + 0.5, hence the inclusive
    // comparison.
    EXPECT_LE(Solvents::Abomaticities[i] + Solvents::Halogenicities[i], 1.0) << n;
  }
}
