// Lebedev-Laikov quadrature on the unit sphere: the symmetry-orbit generator and the 32 rules
// of 6 to 5810 points (V. I. Lebedev, D. N. Laikov, Doklady Mathematics 59, 477 (1999), and
// Lebedev's earlier papers for the smaller rules). The weights of each rule sum to 1.
#pragma once

namespace vexalo {

class SphereLebedev {
 public:
  SphereLebedev() {}
  ~SphereLebedev() {}

  // Writes the orbit of the given code (1-6) with weight v at the start of the arrays and
  // returns its number of points (6, 12, 8, 24, 24, 48); any other code writes nothing, 0.
  static int GenOh(int code, double a, double b, double v, double* x, double* y, double* z,
                   double* w);

  // The number of rules and their orders, ascending.
  static constexpr int NumRules = 32;
  static const int Orders[NumRules];
  // The rule of `order` points written from index 0; false (nothing written) for another order.
  static bool Rule(int order, double* x, double* y, double* z, double* w);

  static void LD0006(double* x, double* y, double* z, double* w);
  static void LD0014(double* x, double* y, double* z, double* w);
  static void LD0026(double* x, double* y, double* z, double* w);
  static void LD0038(double* x, double* y, double* z, double* w);
  static void LD0050(double* x, double* y, double* z, double* w);
  static void LD0074(double* x, double* y, double* z, double* w);
  static void LD0086(double* x, double* y, double* z, double* w);
  static void LD0110(double* x, double* y, double* z, double* w);
  static void LD0146(double* x, double* y, double* z, double* w);
  static void LD0170(double* x, double* y, double* z, double* w);
  static void LD0194(double* x, double* y, double* z, double* w);
  static void LD0230(double* x, double* y, double* z, double* w);
  static void LD0266(double* x, double* y, double* z, double* w);
  static void LD0302(double* x, double* y, double* z, double* w);
  static void LD0350(double* x, double* y, double* z, double* w);
  static void LD0434(double* x, double* y, double* z, double* w);
  static void LD0590(double* x, double* y, double* z, double* w);
  static void LD0770(double* x, double* y, double* z, double* w);
  static void LD0974(double* x, double* y, double* z, double* w);
  static void LD1202(double* x, double* y, double* z, double* w);
  static void LD1454(double* x, double* y, double* z, double* w);
  static void LD1730(double* x, double* y, double* z, double* w);
  static void LD2030(double* x, double* y, double* z, double* w);
  static void LD2354(double* x, double* y, double* z, double* w);
  static void LD2702(double* x, double* y, double* z, double* w);
  static void LD3074(double* x, double* y, double* z, double* w);
  static void LD3470(double* x, double* y, double* z, double* w);
  static void LD3890(double* x, double* y, double* z, double* w);
  static void LD4334(double* x, double* y, double* z, double* w);
  static void LD4802(double* x, double* y, double* z, double* w);
  static void LD5294(double* x, double* y, double* z, double* w);
  static void LD5810(double* x, double* y, double* z, double* w);
};

}  // namespace vexalo
