// A chain of Nose-Hoover thermostat variables coupled to a set of velocities, propagated over
// half a time step with a seventh-order Suzuki-Yoshida factorisation and multiple time steps.
#pragma once

#include <vector>

#include "chem/Vec3D.h"

namespace vexalo {

class NoseHooverChain {
 public:
  static constexpr double Rgas = 8.3144598;  // J/(mol K)
  static constexpr int Order = 7;
  static const double Weights[Order];

  NoseHooverChain() {}
  // Q_0 = dof tau^2 kT, the other masses tau^2 kT. `coupled_dof` is the number of degrees of
  // freedom whose kinetic energy the chain drives towards its temperature; a negative value
  // counts every coupled velocity component (dimension x num_particles).
  NoseHooverChain(int dimension, int chain_length, int num_particles, double temperature,
                  double tau, int dof, const double* init_coords, const double* init_momenta,
                  int coupled_dof = -1);
  ~NoseHooverChain() {}

  // Half a step of length dt/2 on the velocities (Vec3D per particle for dimension 3, one
  // double per particle for dimension 1), scaled in place.
  void Integrate(double dt, int nsteps, const double* masses, void* velocities);
  // One elementary update of length delta given twice the kinetic energy; returns the scale.
  double PrimitiveIntegrate(double delta, double kinetic);
  double CalcVirtualEnergy() const;

  int GetDimension() const { return dimension; }
  int GetChainLength() const { return chain_length; }
  int GetNumParticles() const { return num_particles; }
  int GetNumCoupledDOF() const { return num_dof; }
  double GetTemp() const { return kT * 0.12027239580856473; }
  double GetTau() const { return tau; }
  const std::vector<double>& GetMasses() const { return masses; }
  const std::vector<double>& GetCoords() const { return coords; }
  const std::vector<double>& GetMomenta() const { return momenta; }

 private:
  int dimension = 0;
  int chain_length = 0;
  int num_particles = 0;
  int num_dof = 0;  // N_f of the chain forces and the chain energy
  double kT = 0.0;
  double tau = 0.0;
  std::vector<double> masses;
  std::vector<double> coords;
  std::vector<double> momenta;
  std::vector<double> forces;
};

}  // namespace vexalo
