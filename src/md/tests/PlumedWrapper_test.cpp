// PLUMED coupling through a stand-in kernel: the command sequence with its units and values,
// masses in g/mol, the periodic box, the bias folded into the gradient, and the refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "md/PlumedWrapper.h"
#include "support/FatalTest.h"

namespace vexalo {
namespace {

// Runs PlumedWrapper against a fake kernel that writes each command it receives to a text file,
// which the main test compares with the expected sequence. The fixture passes the kernel path,
// record path and a fixed force through environment variables, so they must be set before a
// wrapper is constructed. The other tests provoke failures in loading the kernel or in its init
// command and check the message. A record that cannot be opened reads as no lines.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

class PlumedWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests running in parallel out of each other's directories.
    dir = std::string(TARNU_BUILD_DIR) + "/tests/plumed-" + std::to_string(getpid()) + "-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
    record = dir + "/record.txt";
    dat = dir + "/plumed.dat";
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // wrapper uses it.
    std::ofstream(dat) << "# no bias\n";
    setenv("PLUMED_KERNEL", TARNU_FAKE_PLUMED_KERNEL, 1);
    setenv("FAKE_PLUMED_RECORD", record.c_str(), 1);
    setenv("FAKE_PLUMED_FORCE", "0.5 -1.0 2.0", 1);
  }
  std::string dir, record, dat;
};

TEST_F(PlumedWrapperTest, CommandsUnitsMassesBoxAndBias) {
  {
    // The inner block ends the wrapper's life before the record is read; otherwise the closing
    // finalize would be absent.
    PlumedWrapper plumed;
    plumed.Initialize(2, 0.0005, "job-md-plumed.log", dat, true);
    const Vec3D coords[2] = {Vec3D(1, 2, 3), Vec3D(4, 5, 6)};
    const double masses[2] = {10.0784, 159.9903};  // stored as 10 x g/mol
    Vec3D gradients[2] = {Vec3D(9, 9, 9), Vec3D(1, 1, 1)};
    Cell gas;
    plumed.CalcBias(0, coords, masses, nullptr, -999.0, gas, gradients);
    // The force is subtracted from the gradient, for both atoms alike: 9 - 0.5 = 8.5, 9 + 1 = 10,
    // 9 - 2 = 7.
    EXPECT_DOUBLE_EQ(gradients[0].x, 8.5);
    EXPECT_DOUBLE_EQ(gradients[0].y, 10.0);
    EXPECT_DOUBLE_EQ(gradients[0].z, 7.0);
    EXPECT_DOUBLE_EQ(gradients[1].z, -1.0);
    Cell box;
    box.Set(10.0, 11.0, 12.0, M_PI / 2, M_PI / 2, M_PI / 2);
    plumed.CalcBias(1, coords, masses, nullptr, -998.0, box, gradients);
    // From -1 the second step subtracts 2 again; a force buffer not cleared in between would
    // subtract 4 and give -5.
    EXPECT_DOUBLE_EQ(gradients[1].z, -3.0);  // a fresh bias each step, not accumulated
  }
  const std::vector<std::string> expected = {
      "create",
      "setRealPrecision 8",
      "setMDEnergyUnits 0.001",
      "setMDLengthUnits 0.1",
      "setMDTimeUnits 1",
      "setNatoms 2",
      "setMDEngine Tarnu",
      "setLogFile job-md-plumed.log",
      "setTimestep 0.0005",
      "setNoVirial",
      "setPlumedDat " + dat,
      "init",
      "setStep 0",
      "setPositions 1 2 3 4 5 6",
      "setMasses 1.00784 15.99903",
      "setEnergy -999",
      "setForces",
      "calc",
      "setStep 1",
      "setPositions 1 2 3 4 5 6",
      "setMasses 1.00784 15.99903",
      "setEnergy -998",
      "setBox 10 0 0 6.735557395e-16 11 0 7.347880794e-16 7.347880794e-16 12",
      "setForces",
      "calc",
      "finalize"};
  std::vector<std::string> lines = ReadLines(record);
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    // Cosines of a rounded pi / 2 leave entries near 1e-16, so the box is compared as numbers, not
    // as text.
    if (expected[k].rfind("setBox", 0) == 0) {
      std::istringstream in(lines[k].substr(7));
      double v[9];
      for (double& x : v) in >> x;
      EXPECT_DOUBLE_EQ(v[0], 10.0);
      EXPECT_DOUBLE_EQ(v[4], 11.0);
      EXPECT_DOUBLE_EQ(v[8], 12.0);
      for (int i : {1, 2, 3, 5, 6, 7}) EXPECT_NEAR(v[i], 0.0, 1e-12);
      continue;
    }
    EXPECT_EQ(lines[k], expected[k]) << k;
  }
}

TEST_F(PlumedWrapperTest, InitErrorOfTheKernelStopsWithItsMessage) {
  EXPECT_FATAL_ERROR(
      {
        PlumedWrapper plumed;
        plumed.Initialize(2, 0.001, "x.log", dir + "/missing.dat", true);
      },
      "PLUMED error: cannot find file " + dir + "/missing.dat");
}

TEST_F(PlumedWrapperTest, WithoutAKernelTheRunStops) {
  unsetenv("PLUMED_KERNEL");
  EXPECT_FATAL_ERROR(PlumedWrapper(),
                     "PLUMED is requested but the environment variable PLUMED_KERNEL does not name "
                     "the PLUMED kernel library.");
  // The fresh test directory holds no such file, so loading itself fails, unlike the next case,
  // where the library loads but the function lookup fails.
  setenv("PLUMED_KERNEL", (dir + "/none.so").c_str(), 1);
  EXPECT_FATAL_ERROR(PlumedWrapper(), "Cannot load the PLUMED kernel \"" + dir + "/none.so\": ");
  // A library without the entry points: the C library itself.
  setenv("PLUMED_KERNEL", "libm.so.6", 1);
  EXPECT_FATAL_ERROR(PlumedWrapper(), "The library \"libm.so.6\" named by PLUMED_KERNEL lacks the PLUMED "
                                      "functions plumed_create, plumed_cmd and plumed_finalize.");
}

}  // namespace
}  // namespace vexalo
