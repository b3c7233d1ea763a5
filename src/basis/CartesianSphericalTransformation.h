// Cartesian-to-spherical transformation of shell components: coefficients, the one-, two- and
// four-index entry points, the generic routines beyond h and the generated kernels up to h.
#pragma once

#include "basis/CartesianAngularMomentum.h"
#include "basis/SphericalAngularMomentum.h"

namespace vexalo {

class CartesianSphericalTransformation {
 public:
  // Largest l served by generated kernels; larger shells go to the generic routines.
  static const int MaxGeneratedL = 5;

  // Signature of every generated transform kernel: (n, in, out).
  typedef void (*TransformFunction)(int, double const*, double*);

  CartesianSphericalTransformation() {}
  ~CartesianSphericalTransformation() {}

  // Closed-formula weight of Cartesian component c in real solid harmonic s (components
  // individually normalised); the Cartesian component's own l is not consulted.
  static double CoefficientC2S(SphericalAngularMomentum const& s, CartesianAngularMomentum const& c);
  // The same weight by indexes: 1 for l = 0, the 15-decimal tables for l = 1..5, the closed
  // formula for l >= 6.
  static double CoefficientC2S(int l, int sph, int cart);

  static void TransformBraOneIndex(int l, int n, double const* in, double* out);
  static void TransformKetOneIndex(int l, int n, double const* in, double* out);
  static void TransformBraTwoIndex(int la, int lb, int n, double const* in, double* out);
  static void TransformKetTwoIndex(int la, int lb, int n, double const* in, double* out);
  static void TransformFourIndex(int la, int lb, int lc, int ld, int count, double const* in,
                                 double* work, double* out);

  static void TransformBraOneIndex_Generic(int l, int n, double const* in, double* out);
  static void TransformKetOneIndex_Generic(int l, int n, double const* in, double* out);
  static void TransformBraTwoIndex_Generic(int la, int lb, int n, double const* in, double* out);
  static void TransformKetTwoIndex_Generic(int la, int lb, int n, double const* in, double* out);

  // Generated at build time: TransformOneIndex_<l>_X, TransformOneIndex_X_<l>,
  // TransformTwoIndex_<a>_<b>_X, TransformTwoIndex_X_<a>_<b>, the four dispatch tables and the
  // coefficient tables CoefficientC2S_1 .. CoefficientC2S_5.
#include "basis/CartesianSphericalTransformation_012345.inc"
};

}  // namespace vexalo
