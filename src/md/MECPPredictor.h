// Minimum-energy crossing point of two electronic states of one molecule ("mecp") and the
// transition-state search along the crossing seam of two diabatic fragment states ("dmecp").
// Every step evaluates a reference state and the two states with fresh SCFs, forms the
// effective gradient of the seam problem and takes a BFGS step in Cartesian coordinates.
#pragma once

#include <Eigen/Dense>
#include <string>
#include <tuple>
#include <vector>

#include "chem/Vec3D.h"
#include "scf/SCFOptions.h"

namespace vexalo {

class ComputationalData;

class MECPPredictor {
 public:
  struct MECPArgs {
    bool dMECP = false;
    int num_steps = 100;
    double energy_cov = 1e-5;  // Hartree
    double grad_cov = 1e-3;    // RMS effective gradient, Hartree/Bohr
    double dr_cov = 1e-3;      // RMS displacement, Angstrom
    std::string mecp_file;
    std::string traj_file;
    SCFArgs scf_args;
    SCFGuess scf_guess;
    // (first number, 2S+1, alpha orbitals, beta orbitals), 0-based, in input order.
    std::vector<std::tuple<int, int, std::vector<int>, std::vector<int>>> orb1, orb2;
    // (charge, 2S+1, atoms), 0-based, ascending without repeats.
    std::vector<std::tuple<int, int, std::vector<int>>> frag1, frag2;

    MECPArgs();
    // Reads the lines of block "mecp"; the state lists start empty.
    void Set(const std::vector<std::string>& lines);
  };

  MECPPredictor() {}
  ~MECPPredictor() {}

  void Run(const MECPArgs& args, ComputationalData& data) const;
  void RunMECP(const MECPArgs& args, ComputationalData& data) const;
  void RundMECP(const MECPArgs& args, ComputationalData& data) const;

  // One state at the current geometry: its energy (Hartree), its gradient (Hartree/Bohr).
  double CalcEnergGrad(const SCFArgs& a, const SCFGuess& g, ComputationalData& data,
                       std::vector<Vec3D>& grad) const;
  // Reference, state 1 and state 2 in that order, each wave function written to its file.
  void CalcAllEnergiesGrads(const SCFArgs& a0, const SCFGuess& g0, const std::string& file0,
                            const SCFArgs& a1, const SCFGuess& g1, const std::string& file1,
                            const SCFArgs& a2, const SCFGuess& g2, const std::string& file2,
                            ComputationalData& data, double E[3], std::vector<Vec3D> grad[3]) const;
  // x = g2 - g1, F = g2 (g0 when diabatic) less its part along x, so that F . x = 0,
  // G = 140 (E2 - E1) x + F. Returns |E2 - E1|. Stops when the two states' gradients agree.
  double CalculateEffecitveGradients(bool diabatic, const double E[3],
                                     const std::vector<Vec3D> grad[3], std::vector<Vec3D>& F,
                                     std::vector<Vec3D>& x, std::vector<Vec3D>& G) const;
  // The quasi-Newton step d (Angstrom) from G with the BFGS inverse Hessian H; H_old keeps the
  // previous estimate. No component of d exceeds 0.1 Angstrom.
  void UpdataCoordinates(bool first, const std::vector<Vec3D>& G, const std::vector<Vec3D>& G_old,
                         const std::vector<Vec3D>& X, const std::vector<Vec3D>& X_old,
                         Eigen::MatrixXd& H, Eigen::MatrixXd& H_old, std::vector<Vec3D>& d) const;

 private:
  // The common search of both task words; `diabatic` selects the transition-state variant.
  void Search(const MECPArgs& args, ComputationalData& data, bool diabatic) const;
};

}  // namespace vexalo
