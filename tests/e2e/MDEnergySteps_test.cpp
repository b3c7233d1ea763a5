// Dynamics of the CHARMM kind that forms energies only on the steps it writes: its log and
// pressure rows are those of a run that forms them on every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Harness.h"
#include "support/OutputText.h"

using tarnu_e2e::RunResult;
using tarnu_test::NumberRows;

namespace {

const std::string kData = std::string(TARNU_E2E_DATA_DIR) + "/charmm/";

RunResult RunWaterBox(const std::string& type, int output_freq) {
  return tarnu_e2e::RunTarnu(
      "task\n md charmm\nend\nmol\n " + kData + "water216-300K.xyz\nend\ncharmm\n topology " +
      kData + "water216.psf\n parameters " + kData +
      "water.prm\n rcutoff 9\n rswitch 9\n use_pbc\n lbox 18.6 18.6 18.6\n electrostatic pme\n"
      " pmek 32 32 32\nend\nmd\n type " + type + "\n num_steps 20\n output_freq " +
      std::to_string(output_freq) + "\n dt 0.0005\n temp 300\n vel_fn " + kData +
      "water216-300K-vel.xyz\nend\n");
}

}  // namespace

TEST(MDEnergySteps, RowsMatchThoseOfEnergiesOnEveryStep) {
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {{"NVE", "nve"}, {"NVT", "nvt"}};
  for (const Case& c : cases) {
    // The runs share the test's directory: the rows of the first are read before the second.
    const char* files[] = {"job-md-log.txt", "job-md-pressure.txt"};
    std::vector<std::vector<std::vector<double>>> rows[2];
    for (int run = 0; run < 2; ++run) {
      RunResult r = RunWaterBox(c.type, run == 0 ? 1 : 5);
      ASSERT_EQ(r.exit_code, 0) << c.name << "\n" << r.output;
      for (const char* file : files) rows[run].push_back(NumberRows(r.ReadFile(file)));
    }
    for (int f = 0; f < 2; ++f) {
      const char* file = files[f];
      const auto& all = rows[0][f];
      const auto& some = rows[1][f];
      ASSERT_EQ(all.size(), 21u) << c.name << ", " << file;
      ASSERT_EQ(some.size(), 5u) << c.name << ", " << file;
      for (size_t k = 0; k < some.size(); ++k) {
        const std::vector<double>& a = all[5 * k];
        const std::vector<double>& b = some[k];
        ASSERT_EQ(a.size(), b.size()) << c.name << ", " << file;
        EXPECT_EQ(a[0], b[0]) << c.name << ", " << file;  // the step
        // Every column but the step and the log's last one (the time the rows took).
        const size_t last = f == 0 ? a.size() - 1 : a.size();
        for (size_t col = 1; col < last; ++col)
          EXPECT_NEAR(a[col], b[col], 1e-6 * std::max(1.0, std::fabs(a[col])))
              << c.name << ", " << file << ", step " << a[0] << ", column " << col;
      }
    }
  }
}
