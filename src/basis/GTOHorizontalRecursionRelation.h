// Horizontal recursion (transfer of angular momentum from a pair's first centre to its
// second): the generic routines for any order and the generated kernel families with their
// dispatch tables.
#pragma once

#include <cstddef>

#include "chem/Vec3D.h"

namespace vexalo {

class GTOHorizontalRecursionRelation {
 public:
  // Energy-path kernels: (pair vector, X, input, scratch, output).
  typedef void (*HRRFunction)(Vec3D const&, int, double const*, double*, double*);
  // Older-signature and derivative kernels: (count, pair vector, pointer list of the classes).
  typedef void (*HRRListFunction)(int, Vec3D const&, double**);

  GTOHorizontalRecursionRelation() {}
  ~GTOHorizontalRecursionRelation() {}

  // Generic transfer over the level table of (e_min, n, e_max): the entry list holds row 0
  // (e, 0), e = e_min .. e_max, then rows k = 1 .. n with (e, k), e = e_min .. e_max - k; rows
  // 1 .. n are written. Bra form: the X values of the other side innermost; ket form: X
  // blocks, one per value of the other side. Lowers in the first direction with a non-zero
  // exponent.
  static void DoBraHRR_Generic(int eMin, int n, int eMax, int X, Vec3D const& V, double** entries);
  static void DoKetHRR_Generic(int eMin, int n, int eMax, int X, Vec3D const& V, double** entries);

  // Generated at build time: the energy-path kernels DoHRR_X_<c>_<d> / DoHRR_<a>_<b>_X with
  // KetHRRFuns and BraHRRFuns; the older-signature kernels of the same names with the
  // pointer-list signature and their eight tables; the derivative kernels DoHRRD1_* with
  // D1BraHRRFunctions and EAND1KetHRRFunctions, and the second-derivative ket tables
  // EAND2A2KetHRRFunctions and EAND2B2KetHRRFunctions (no program path reads them).
#include "basis/GTOHorizontalRecursionRelation_012345.inc"
#include "basis/GTOHorizontalRecursionRelation_012345_old.inc"
#include "basis/GTOHorizontalRecursionRelation_012345_D1_old.inc"
  // Generated at build time: the derivative kernels of the input, work and output form,
  // DoHRRD1_<a>_<b>_X (Vec3D const&, int, in, work, four outputs) and DoHRRD1_X_<c>_<d>
  // (Vec3D const&, int, in, work, three outputs), overloads of the pointer-list names; no
  // table holds them.
#include "basis/GTOHorizontalRecursionRelation_012345_D1.inc"
  // Further older-signature kernels ((l, l+2), (5,7), (6,6), (7,4), (7,5)) with
  // EAND2B4KetHRRFunctions, EAND2A4KetHRRFunctions and EAND2A2B2KetHRRFunctions; no program
  // path calls them.
#include "basis/GTOHorizontalRecursionRelation_012345_old_Extra.inc"
  // The second-derivative kernels DoHRRD2_* (no program path calls them) with
  // EAND2KetHRRFunctions and the offset tables of their caller's transfer triangles.
#include "basis/GTOHorizontalRecursionRelation_012345_D2.inc"
};

}  // namespace vexalo
