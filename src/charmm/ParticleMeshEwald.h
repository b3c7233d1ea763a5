// Smooth particle-mesh Ewald: the reciprocal-space energy and gradient of point charges in an
// orthorhombic box (cardinal B-splines of order 4, real-to-complex FFTW transforms), the self
// energy and the choice of beta.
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

  // The evaluation in its four steps, for a caller that runs them inside its own parallel
  // region: every thread of the team calls each step, with a barrier between one step and the
  // next; outside a parallel region one thread does them all. The mesh is cut into a fixed
  // number of shares (slabs of x planes, and bundles of x columns of the transformed mesh),
  // taken by the threads of whatever team calls in runs of neighbouring shares. FinishEnergy, after the last step and
  // outside the region, returns the energy and fills `virial`.
  void SpreadShares(const Vec3D* coords);  // charges onto the planes of each slab; plane FFTs
  void ConvolveShares(bool energies);      // FFTs along x, the kernel, energy and virial sums
  void TransformBackShares();              // inverse plane FFTs: the potential on the mesh
  void GatherShares(Vec3D* grad);          // the gradient of the atoms whose first plane is
                                           // in the thread's slabs, added to `grad`
  double FinishEnergy(bool energies);
  // The four steps on the calling thread alone, without barriers (for a caller whose other
  // threads meanwhile do other work); the same numbers as the steps shared out.
  void RunStepsAlone(const Vec3D* coords, Vec3D* grad, bool energies);
  // The spreading of the shares [s0, s1) as one slab; one share of the other steps.
  void SpreadSlab(int s0, int s1, const Vec3D* coords);
  void ConvolveBundle(int share, bool energies);
  void GatherSlab(int share, Vec3D* grad) const;
  // The weights of the four grid points below u (at ceil(u) - 4 + j) and their derivatives
  // with respect to u; the first of the points brought into [0, K).
  static void SplineWeights(double u, double* w, double* dw);
  static int FirstPoint(double u, int K);

  void CalcBeta(double rcutoff);
  void CalcSelfEnergy();
  void BuildGrids();
  // The per-atom spline records and the shares' atom lists sized for num_atoms atoms.
  void SizeAtomRecords();
  void SetBoxVectors();
  void CalcBs();
  void CalcCs();
  void InitialFFTW3();
  static double M(int n, double x);
  static double M4(double x, double& dM);
  static double Calcb2(int m, int K, int n);

  int K1 = 0, K2 = 0, K3 = 0;
  // The transformed mesh keeps K3 / 2 + 1 of the K3 wave numbers along z (the others are the
  // complex conjugates); in place, a real row is padded to 2 (K3 / 2 + 1) values.
  int K3_half = 0, real_row = 0;
  int total = 0;
  double Lx = 0.0, Ly = 0.0, Lz = 0.0;
  Vec3D a_star, b_star, c_star;
  double volume = 0.0;
  Vec3D grid_scale;
  // B-spline moduli and the reciprocal kernel B C on the stored half of the wave vectors.
  std::vector<double> B, kernel;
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
  // The shares: slab s holds the x planes [plane_start[s], plane_start[s + 1]), bundle s the
  // (y, z) columns [column_start[s], column_start[s + 1]) of the transformed mesh; each has its
  // own plans, the atoms whose first plane lies in its slab, and its energy and virial sums
  // (energy, then xx xy xz yy yz zz), added in share order at the end.
  int num_shares = 0;
  std::vector<int> plane_start, column_start;
  std::vector<std::vector<int>> share_atoms;  // room for every atom; the first count in use
  std::vector<int> share_atom_count;
  std::vector<double> share_sums;
  double* mesh = nullptr;  // K1 x K2 x real_row reals, transformed in place
  std::vector<fftw_plan> plane_forward, plane_backward, column_forward, column_backward;
};

}  // namespace vexalo
