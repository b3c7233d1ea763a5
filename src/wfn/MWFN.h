// The .mwfn text layout of wave functions (the published Multiwfn format) and the reordering
// of coefficient vectors between this program's basis-function order and the file's.
#pragma once

#include <Eigen/Dense>
#include <string>

#include "wfn/Wavefunction.h"

namespace vexalo {


class MWFN {
 public:
  // Creates or overwrites `path`. The file appears whole: it is written beside its final name
  // and renamed, so a run interrupted while writing keeps the previous complete file.
  // A wave function holding a value that is not a finite number stops the run instead, with
  // the file's name and the value.
  static void Write(const std::string& path, const std::string& title, const Wavefunction& wfn);
  // The first value of `wfn` that Write would refuse, described (what it is and its value), or
  // an empty text when every value is a finite number.
  static std::string NonFiniteValue(const Wavefunction& wfn);
  // Rewrites a coefficient vector given in this program's order into the file's order.
  static void ReorderCoefficientsToMultiwfn(const Wavefunction& wfn, Eigen::VectorXd& v);
  // Fills every field of `wfn` but the densities from the file at `path`; stops the run on any
  // format error. Shells of l >= 2 state the angular type (1 spherical, 0 Cartesian); a file of
  // s and p shells only takes `angular_type_without_d`, the type of the caller's model.
  static void Read(const std::string& path, Wavefunction& wfn, int angular_type_without_d = 1);
  // Rewrites a coefficient vector given in the file's order into this program's order.
  static void ReorderCoefficientsToCode(const Wavefunction& wfn, Eigen::VectorXd& v);
  // The same for a vector in GAMESS's function order over a model's basis set and angular type
  // (1 spherical, any other value Cartesian); GAMESS orders Cartesian f functions xxx, yyy, zzz,
  // xxy, xxz, xyy, yyz, xzz, yzz, xyz.
  static void ReorderGAMESSCoefficientsToCode(const BasisSetData& basis, int angular_type,
                                              Eigen::VectorXd& v);
  // File position -> system index within one shell of angular momentum l.
  static std::vector<int> FileOrderOfShell(int l, bool spherical);
};

}  // namespace vexalo
