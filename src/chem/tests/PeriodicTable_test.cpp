// Element lookups: accepted range, exact symbols, untouched records on failure, table rows.
#include "chem/PeriodicTable.h"

#include <gtest/gtest.h>

#include <cmath>

using vexalo::PeriodicTable;

namespace {

// These values mark a record that no lookup has filled: the charge lies above the accepted range
// and the radii and weight are negative, so a write to them shows up.
PeriodicTable::ElementInformation Sentinel() {
  PeriodicTable::ElementInformation info;
  info.symbol = "sentinel";
  info.charge = 999;
  info.numCoreElectrons = 998;
  info.numValenceElectrons = 997;
  info.covalentRadiusI = info.covalentRadiusII = info.covalentRadiusIII = -1.0;
  info.vanderWaalsRadius = info.weight = info.spin2p1 = info.uffRadius = info.bondiRadius = -2.0;
  return info;
}

// Exact comparison of doubles works here because -1.0 and -2.0 are stored exactly and are only
// copied, not computed.
bool IsSentinel(const PeriodicTable::ElementInformation& info) {
  return info.symbol == "sentinel" && info.charge == 999 && info.numCoreElectrons == 998 &&
         info.numValenceElectrons == 997 && info.covalentRadiusI == -1.0 && info.weight == -2.0 &&
         info.bondiRadius == -2.0;
}

}  // namespace

TEST(PeriodicTable, DummyAndHydrogen) {
  PeriodicTable::ElementInformation x;
  // The lookup returns the atomic number itself, so 0 is a successful answer for X. Callers have
  // to compare with UnknownElement instead of testing for zero.
  ASSERT_EQ(PeriodicTable::GetElementInformation("X", x), 0);
  EXPECT_EQ(x.symbol, "X");
  EXPECT_EQ(x.charge, 0);
  EXPECT_EQ(x.numCoreElectrons, 0);
  EXPECT_EQ(x.numValenceElectrons, 0);
  EXPECT_EQ(x.weight, 0.0);
  // One sum covers six radii; as long as none is negative, it is zero only when each of them is
  // zero.
  EXPECT_EQ(x.covalentRadiusI + x.covalentRadiusII + x.covalentRadiusIII + x.vanderWaalsRadius +
                x.uffRadius + x.bondiRadius,
            0.0);
  // The field holds the multiplicity 2S+1: no electrons give 1 here, and the single electron of
  // hydrogen (S = 1/2) gives 2 below.
  EXPECT_EQ(x.spin2p1, 1.0);

  PeriodicTable::ElementInformation h;
  ASSERT_EQ(PeriodicTable::GetElementInformation("H", h), 1);
  EXPECT_EQ(h.numCoreElectrons, 0);
  EXPECT_EQ(h.numValenceElectrons, 1);
  EXPECT_EQ(h.spin2p1, 2.0);
  EXPECT_EQ(h.weight, 1.00784);
}

TEST(PeriodicTable, AcceptedRangeEndsBeforeOganesson) {
  // One record goes through three failing lookups and is checked once afterwards, because a write
  // by an earlier call would still be visible.
  PeriodicTable::ElementInformation info = Sentinel();
  EXPECT_EQ(PeriodicTable::GetElementInformation("Og", info), PeriodicTable::UnknownElement);
  EXPECT_EQ(PeriodicTable::GetElementInformation(118, info), PeriodicTable::UnknownElement);
  EXPECT_EQ(PeriodicTable::GetElementInformation(-1, info), PeriodicTable::UnknownElement);
  EXPECT_TRUE(IsSentinel(info));
  // The count includes X at index 0, so valid numbers run from 0 to 117 and 118 is the first one
  // rejected.
  EXPECT_EQ(PeriodicTable::NumElements, 118);

  // The loop variable is a copy of each list element, so the lookup can write to it.
  for (PeriodicTable::ElementInformation ts : {Sentinel(), Sentinel()}) {
    ASSERT_EQ(PeriodicTable::GetElementInformation("Ts", ts), 117);
    EXPECT_EQ(ts.weight, 294.0);
    EXPECT_EQ(ts.numCoreElectrons, 86);
    // The sentinel radii sum to -9, so a zero here proves that the lookup writes the zeros of the
    // table instead of leaving the fields alone.
    EXPECT_EQ(ts.covalentRadiusI + ts.covalentRadiusII + ts.covalentRadiusIII +
                  ts.vanderWaalsRadius + ts.uffRadius + ts.bondiRadius,
              0.0);
  }
  PeriodicTable::ElementInformation by_number;
  EXPECT_EQ(PeriodicTable::GetElementInformation(117, by_number), 117);
  EXPECT_EQ(by_number.symbol, "Ts");
}

TEST(PeriodicTable, Iron) {
  PeriodicTable::ElementInformation fe;
  ASSERT_EQ(PeriodicTable::GetElementInformation("Fe", fe), 26);
  EXPECT_EQ(fe.numCoreElectrons, 18);
  // Valence is charge minus core, 26 - 18 = 8, so the 3d electrons count as valence along with the
  // 4s pair.
  EXPECT_EQ(fe.numValenceElectrons, 8);
  EXPECT_EQ(fe.spin2p1, 5.0);
  EXPECT_EQ(fe.covalentRadiusI, 1.16);
  EXPECT_EQ(fe.covalentRadiusII, 1.09);
  EXPECT_EQ(fe.covalentRadiusIII, 1.02);
  EXPECT_EQ(fe.vanderWaalsRadius, 0.0);
  EXPECT_NEAR(fe.uffRadius, 1.4560, 1e-8);
  EXPECT_EQ(fe.bondiRadius, 0.0);
}

TEST(PeriodicTable, SymbolsAreExact) {
  for (const char* s : {"", "fe", "FE", "Fe ", " Fe", "co", "CO"}) {
    // A fresh record for each string ties a stray write to the symbol that caused it.
    PeriodicTable::ElementInformation info = Sentinel();
    EXPECT_EQ(PeriodicTable::GetElementInformation(s, info), PeriodicTable::UnknownElement) << s;
    EXPECT_TRUE(IsSentinel(info)) << s;
  }
}

// Rows of the published table, copied by hand: Z, symbol, core, 2S+1, weight, covalent radii
// I-III, van der Waals, UFF, Bondi.
struct Row {
  int z;
  const char* symbol;
  int core, spin;
  double weight, c1, c2, c3, vdw, uff, bondi;
};

// The static arrays are read directly, past the range check of the lookup. That is how row 118 can
// be compared although GetElementInformation refuses it.
TEST(PeriodicTable, SelectedRows) {
  const Row rows[] = {
      {6, "C", 2, 3, 12.0096, 0.75, 0.67, 0.60, 1.70, 1.9255, 1.700},
      {8, "O", 2, 3, 15.99903, 0.63, 0.57, 0.53, 1.52, 1.7500, 1.520},
      {9, "F", 2, 2, 18.998403163, 0.64, 0.59, 0.53, 1.47, 1.6820, 1.470},
      {17, "Cl", 10, 2, 35.446, 0.99, 0.95, 0.93, 1.75, 1.9735, 1.750},
      {22, "Ti", 18, 3, 47.867, 1.36, 1.17, 1.08, 0, 1.5875, 1.588},
      {29, "Cu", 18, 2, 63.546, 1.12, 1.15, 1.20, 1.40, 1.7475, 1.400},
      {118, "Og", 86, 1, 294, 0, 0, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_STREQ(PeriodicTable::ElementSymbols[r.z], r.symbol);
    EXPECT_EQ(PeriodicTable::NumCoreElectrons[r.z], r.core) << r.symbol;
    EXPECT_EQ(PeriodicTable::Spin2p1[r.z], r.spin) << r.symbol;
    EXPECT_EQ(PeriodicTable::Weights[r.z], r.weight) << r.symbol;
    EXPECT_EQ(PeriodicTable::ElementCovalentRadii_I[r.z], r.c1) << r.symbol;
    EXPECT_EQ(PeriodicTable::ElementCovalentRadii_II[r.z], r.c2) << r.symbol;
    EXPECT_EQ(PeriodicTable::ElementCovalentRadii_III[r.z], r.c3) << r.symbol;
    EXPECT_EQ(PeriodicTable::ElementvanderWaalsRadii[r.z], r.vdw) << r.symbol;
    EXPECT_NEAR(PeriodicTable::ElementUFFRadii[r.z], r.uff, 1e-8) << r.symbol;
    EXPECT_NEAR(PeriodicTable::ElementBondiRadii[r.z], r.bondi, 1e-8) << r.symbol;
  }
}

// Core electrons follow the noble gas closing the previous period; every symbol maps back.
TEST(PeriodicTable, CoreCountsAndSymbolRoundTrip) {
  const int nobles[] = {2, 10, 18, 36, 54, 86, 118};
  for (int z = 0; z < PeriodicTable::NumElements; ++z) {
    int core = 0;
    // The strict comparison keeps a noble gas out of its own core: neon (10) gets 2 and sodium
    // (11) gets 10. The entry 118 is never chosen, since z stops at 117.
    for (int n : nobles)
      if (n < z) core = n;
    EXPECT_EQ(PeriodicTable::NumCoreElectrons[z], core) << z;
    PeriodicTable::ElementInformation info;
    // This also catches duplicates: two rows with the same symbol could not both return their own
    // index.
    EXPECT_EQ(PeriodicTable::GetElementInformation(PeriodicTable::ElementSymbols[z], info), z);
    // Filled d and f shells stay in the valence count: mercury has 80 - 54 = 26.
    EXPECT_EQ(info.numValenceElectrons, z - core);
  }
}
