// The bridge to the dispersion library: one calculator made, used and released per call.
#include <cstring>
#include <string>
#include <vector>

#include "dft/DFTD3.h"
#include "dft/GrimmeDFTD.h"

extern "C" void link_grimme_dftd3_(const int* version, const int* natoms, const int* threebody,
                                   const int* dograd, const int* numgrad, const int* tz,
                                   double* energy, const double* coords, const int* atnum,
                                   double* grad, const char* name, int64_t name_length) {
  using namespace vexalo;
  const int n = *natoms;
  // Work copies of the coordinates and of the gradient; at least one element for n = 0.
  std::vector<double> xyz(coords, coords + 3 * n);
  xyz.resize(3 * static_cast<size_t>(n) + 1);
  std::vector<double> g(3 * static_cast<size_t>(n) + 1, 0.0);

  dftd3_input input;
  input.threebody = *threebody != 0;
  input.numgrad = *numgrad != 0;
  input.cutoff = 94.86832980505137;  // the square root of 9000
  input.cutoff_cn = 40.0;
  dftd3_calc calc;
  dftd3_init(calc, input);
  dftd3_set_functional(calc, std::string(name, static_cast<size_t>(name_length)), *version,
                       *tz != 0);
  if (*dograd) {
    dftd3_dispersion(calc, n, xyz.data(), atnum, *energy, g.data());
    std::memcpy(grad, g.data(), sizeof(double) * 3 * n);
  } else {
    dftd3_dispersion(calc, n, xyz.data(), atnum, *energy);
  }
}
