// Nose-Hoover chains: construction, the half-step propagation and the chain energy.
#include "md/NoseHooverChain.h"

#include <cmath>

namespace vexalo {

// The weights are symmetric and sum to 1, so the sub-steps together cover exactly the requested
// half step; the two negative ones run the chain backwards for a while.
const double NoseHooverChain::Weights[NoseHooverChain::Order] = {
    0.78451361047756, 0.235573213359357, -1.17767998417887, 1.315186320683906,
    -1.17767998417887, 0.235573213359357, 0.78451361047756};

NoseHooverChain::NoseHooverChain(int dimension, int chain_length, int num_particles,
                                 double temperature, double tau, int dof,
                                 const double* init_coords, const double* init_momenta,
                                 int coupled_dof)
    : dimension(dimension),
      chain_length(chain_length),
      num_particles(num_particles),
      num_dof(coupled_dof >= 0 ? coupled_dof : dimension * num_particles),
      kT(Rgas * temperature),
      tau(tau),
      masses(chain_length, tau * tau * Rgas * temperature),
      coords(chain_length, 0.0),
      momenta(chain_length, 0.0),
      forces(chain_length, 0.0) {
  // The guard keeps a chain of length 0 from writing into an empty vector; such a chain leaves
  // velocities unscaled.
  if (chain_length > 0) masses[0] = dof * tau * tau * kT;
  for (int j = 0; j < chain_length; ++j) {
    if (init_coords != nullptr) coords[j] = init_coords[j];
    if (init_momenta != nullptr) momenta[j] = init_momenta[j];
  }
}

void NoseHooverChain::Integrate(double dt, int nsteps, const double* m, void* velocities) {
  double kinetic = 0.0;
  if (dimension == 3) {
    const Vec3D* v = static_cast<const Vec3D*>(velocities);
    for (int i = 0; i < num_particles; ++i)
      kinetic += m[i] * (v[i].x * v[i].x + v[i].y * v[i].y + v[i].z * v[i].z);
  } else if (dimension == 1) {
    const double* v = static_cast<const double*>(velocities);
    for (int i = 0; i < num_particles; ++i) kinetic += m[i] * v[i] * v[i];
  } else {
    return;
  }
  double scale = 1.0;
  // With dt = 1 and nsteps = 2 this is 0.25, which each weight then multiplies.
  const double delta0 = dt * 0.5 / nsteps;
  // The velocities stay untouched until the end: only the product of the scale factors is kept,
  // and the kinetic sum follows it as scale squared.
  for (int k = 0; k < Order; ++k)
    for (int s = 0; s < nsteps; ++s)
      scale *= PrimitiveIntegrate(delta0 * Weights[k], kinetic * scale * scale);
  if (dimension == 3) {
    Vec3D* v = static_cast<Vec3D*>(velocities);
    for (int i = 0; i < num_particles; ++i) {
      v[i].x *= scale;
      v[i].y *= scale;
      v[i].z *= scale;
    }
  } else {
    double* v = static_cast<double*>(velocities);
    for (int i = 0; i < num_particles; ++i) v[i] *= scale;
  }
}

double NoseHooverChain::PrimitiveIntegrate(double delta, double kinetic) {
  const int M = chain_length;
  if (M <= 0) return 1.0;
  std::vector<double>& G = forces;
  std::vector<double>& p = momenta;
  const std::vector<double>& Q = masses;
  // A system hotter than the target makes G[0] positive, which raises p[0] and so pushes the
  // returned factor below 1.
  G[0] = kinetic - num_dof * kT;
  for (int j = 1; j < M; ++j) G[j] = p[j - 1] * p[j - 1] / Q[j - 1] - kT;
  p[M - 1] += 0.5 * delta * G[M - 1];
  // Runs from the far end inwards because each momentum is damped by its already updated outer
  // neighbour. The factor f acts once before and once after the kick, keeping the update
  // time-reversible.
  for (int j = M - 2; j >= 0; --j) {
    double f = std::exp(-0.25 * delta * p[j + 1] / Q[j + 1]);
    p[j] = (p[j] * f + 0.5 * delta * G[j]) * f;
  }
  for (int j = 0; j < M; ++j) coords[j] += delta * p[j] / Q[j];
  const double s = std::exp(-delta * p[0] / Q[0]);
  // The velocities now count as scaled by s, so the first force is renewed before the outward
  // sweep, which mirrors the inward one and refreshes each G[j + 1] from the new p[j].
  G[0] = kinetic * s * s - num_dof * kT;
  for (int j = 0; j < M - 1; ++j) {
    double f = std::exp(-0.25 * delta * p[j + 1] / Q[j + 1]);
    p[j] = (p[j] * f + 0.5 * delta * G[j]) * f;
    G[j + 1] = p[j] * p[j] / Q[j] - kT;
  }
  p[M - 1] += 0.5 * delta * G[M - 1];
  return s;
}

double NoseHooverChain::CalcVirtualEnergy() const {
  if (chain_length <= 0) return 0.0;
  // The first coordinate carries num_dof because its force G[0] subtracts num_dof * kT; the others
  // subtract a single kT.
  double e = num_dof * coords[0];
  for (int j = 1; j < chain_length; ++j) e += coords[j];
  e *= kT;
  for (int j = 0; j < chain_length; ++j) e += 0.5 * momenta[j] * momenta[j] / masses[j];
  return e;
}

}  // namespace vexalo
