// The kinetic isotope effect of a harmonic rate run against the rate table of an earlier run
// (its "arrhenius" file saved as "rate_H"), written line by line to "kie".
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

namespace rivevu {

class KieTable {
 public:
  // Opens "rate_H" (in the parent directory in a task farm) and "kie" when the reference has
  // a line without "#".
  void Open();
  // The isotope effects at temperature t from the logs of the classical and quantised rates,
  // the simplified-Wigner and Eckart factors and ln(SECOND_AU); last: the grid's last point.
  void Add(double t, double lnk_cl, double lnk_q, double kappa_w, double kappa_e, double ln_second,
           bool last);
  void Close();
  ~KieTable() { Close(); }

 private:
  bool active_ = false;
  std::ifstream reference_;
  std::FILE* out_ = nullptr;
  std::string line_;
};

}  // namespace rivevu
