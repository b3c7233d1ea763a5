// Helpers of the force-field tests: fatal-message checks, fixtures, finite differences.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "charmm/CHARMMParameterFiles.h"
#include "charmm/CHARMMPotential.h"
#include "charmm/MolecularMechanicsTopology.h"
#include "chem/Vec3D.h"
#include "support/FatalTest.h"
#include "support/ScratchDirectory.h"

namespace charmm_test {

inline std::string DataPath(const std::string& name) {
  return std::string(TARNU_TEST_DATA_DIR) + "/" + name;
}

// Test processes run in parallel: the files go to the scratch directory of the process, which
// is removed when the process ends.
inline std::string WriteTemp(const std::string& name, const std::string& text) {
  std::string path = tarnu_test::ProcessScratchDirectory("charmm-") + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

inline std::vector<vexalo::Vec3D> ReadXYZ(const std::string& path) {
  std::ifstream in(path);
  int n = 0;
  in >> n;
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  std::vector<vexalo::Vec3D> x(n);
  for (int i = 0; i < n; ++i) {
    std::string symbol;
    in >> symbol >> x[i].x >> x[i].y >> x[i].z;
  }
  return x;
}

// Largest deviation between the analytic gradient and central differences of the energy,
// relative to the largest gradient component.
// Only the first `atoms` atoms are displaced (all when negative).
inline double FiniteDifferenceError(vexalo::CHARMMPotential& ff, std::vector<vexalo::Vec3D> x,
                                    double h = 1e-5, int atoms = -1) {
  const int n = static_cast<int>(x.size());
  std::vector<vexalo::Vec3D> g(n), scratch(n);
  ff.CalcEnergyGrad(x.data(), g.data());
  double worst = 0.0, scale = 0.0;
  for (int i = 0; i < (atoms < 0 ? n : atoms); ++i) {
    double* p[3] = {&x[i].x, &x[i].y, &x[i].z};
    const double a[3] = {g[i].x, g[i].y, g[i].z};
    for (int c = 0; c < 3; ++c) {
      const double keep = *p[c];
      *p[c] = keep + h;
      double ep = ff.CalcEnergyGrad(x.data(), scratch.data());
      *p[c] = keep - h;
      double em = ff.CalcEnergyGrad(x.data(), scratch.data());
      *p[c] = keep;
      double fd = (ep - em) / (2.0 * h);
      worst = std::max(worst, std::fabs(fd - a[c]));
      scale = std::max(scale, std::fabs(a[c]));
    }
  }
  ff.CalcEnergyGrad(x.data(), g.data());
  return scale > 0.0 ? worst / scale : worst;
}

}  // namespace charmm_test
