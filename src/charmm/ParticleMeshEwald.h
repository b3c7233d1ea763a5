// Smooth particle-mesh Ewald: the reciprocal-space energy and gradient of point charges in an
// orthorhombic box (cardinal B-splines of order 4, FFTW), the self energy and the choice of beta.
#pragma once

#include <fftw3.h>

#include <vector>

#include "chem/Vec3D.h"

namespace vexalo {

class ParticleMeshEwald {
 public:
  static constexpr int InterpolationOrder = 4;

  ParticleMeshEwald() = default;
  ~ParticleMeshEwald();
  ParticleMeshEwald(const ParticleMeshEwald&) = delete;
  ParticleMeshEwald& operator=(const ParticleMeshEwald&) = delete;

  // `charges` are scaled by the square root of the Coulomb constant.
  void Initialize(double rcutoff, const int* K, const double* box,
                  const std::vector<double>& charges);
  double GetBeta() const { return beta; }
  // Also fills `virial` with the reciprocal-space virial of this evaluation. Without
  // `energies`, the gradient alone: the energy returned and the virial are then zero.
  double CalcEwaldLongEnergyGrad(const Vec3D* coords, Vec3D* grad, bool energies = true);
  void Update(const std::vector<double>& charges);
  // A new box (Lx, Ly, Lz): the reciprocal vectors, the volume, the grid scale and the
  // reciprocal kernel follow it; beta, the B-spline moduli and the plans stay.
  void SetBox(const double* box);

  void CalcBeta(double rcutoff);
  void CalcSelfEnergy();
  void BuildGrids();
  void SetBoxVectors();
  void CalcBs();
  void CalcCs();
  void CalcQs(const Vec3D* coords);
  void CalcVirial(bool energies);
  void InitialFFTW3();
  static double M(int n, double x);
  static double M4(double x, double& dM);
  static double Calcb2(int m, int K, int n);

  int K1 = 0, K2 = 0, K3 = 0;
  int total = 0;
  double Lx = 0.0, Ly = 0.0, Lz = 0.0;
  Vec3D a_star, b_star, c_star;
  double volume = 0.0;
  Vec3D grid_scale;
  std::vector<double> B, C, Q;
  // Per atom and axis, the four B-spline weights of its charge, their derivatives and the grid
  // positions they fall on (12 values per atom: x, y, z in turn), kept from the spreading for
  // the gradient.
  std::vector<double> spline_w, spline_dw;
  std::vector<int> spline_index;
  std::vector<double> charges;
  int num_atoms = 0;
  double beta = 0.0;
  double self_energy = 0.0;
  // W = -dE/d(strain) of the reciprocal energy, row by row (xx xy xz yx ... zz), kcal/mol.
  double virial[9] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  int num_threads = 1;
  std::vector<std::vector<double>> thread_Q;
  fftw_complex* work1 = nullptr;
  fftw_complex* work2 = nullptr;
  fftw_complex* work3 = nullptr;
  fftw_complex* work4 = nullptr;
  fftw_plan backward_plan = nullptr;
  fftw_plan forward_plan = nullptr;
  bool plans_made = false;
};

}  // namespace vexalo
