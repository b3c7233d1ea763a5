// The "opt" task: its option record, read from block "opt", and the driver that prints the
// settings and constraints, checks them against the molecule and hands minimisations to the
// optimiser library through its host routines.
#pragma once

#include <Eigen/Dense>
#include <string>
#include <utility>
#include <vector>

#include "chem/Molecule.h"
#include "chem/Vec3D.h"
#include "nddo/NDDO.h"
#include "scf/SCFOptions.h"

namespace vexalo {

class ComputationalData;
class DLC;
class PIC;

class GeometryOptimization {
 public:
  struct GeoOptArgs {
    int type = 0;  // 0 minimum, 1 nudged elastic band, 2 dimer, 3 QST2, 4 transition state
    int max_step = 1000;
    double energy_cov = 1e-4;
    double grad_cov = 1e-3;
    double max_dr = 0.5;  // Angstrom
    int num_images = 10;
    double neb_k = 0.01;
    static constexpr int kMaxImages = 1000;  // largest "num_images"
    // Ranges of "fix_atoms" as read, 0-based first and last atom; Run checks them against the
    // molecule and lists their atoms in fix_atoms.
    std::vector<std::pair<int, int>> fix_atom_ranges;
    std::vector<int> fix_atoms;    // 0-based, ascending, no repeats
    std::vector<int> fix_bond;     // two 0-based atoms per bond, in input order
    std::vector<int> fix_angle;    // three per angle
    std::vector<int> fix_torsion;  // four per torsion
    std::string opt_file;
    std::string traj_file;
    SCFArgs scf_args;
    SCFGuess scf_guess;
    NDDO::NDDOArgs nddo_args;  // the NDDO kinds: block "NDDO" with the method word

    void Set(const std::vector<std::string>& lines);
  };

  GeometryOptimization() {}
  ~GeometryOptimization() {}

  void Run(const GeoOptArgs& args, ComputationalData& data) const;
  // The structure of block "mol2" for the searches between two structures (`calculation` names
  // them in the messages): the same atoms as the model's molecule, element by element.
  static Molecule LoadSecondStructure(const ComputationalData& data, const char* calculation);

  // Transition-state search from the model's structure by eigenvector following in delocalised
  // internal coordinates.
  void RunTS(const GeoOptArgs& args, ComputationalData& data) const;
  // Transition-state search between the model's structure and that of block "mol2".
  void RunQST2(const GeoOptArgs& args, ComputationalData& data) const;
  // The start halfway between reactant and product in primitive internal coordinates.
  static DLC GetQST2DLC0(const DLC& reactant, PIC& product);
  // The unit reactant-to-product tangent at the current structure, in its delocalised
  // coordinates.
  static Eigen::VectorXd GetTangent(DLC& current, PIC& reactant, PIC& product);
  // Eigenvector following on X along the mode that best matches the tangent.
  static void RunEF(DLC& R, DLC& P, DLC& X, const GeoOptArgs& args, ComputationalData& data);

  // Energy (Hartree) and gradient of the model at coords (Angstrom): the per-atom gradient as
  // the model delivers it and its flat copy (x1, y1, z1, x2, ...) in Hartree/Angstrom.
  static double GetEnergyGrad(const GeoOptArgs& args, ComputationalData& data,
                              const std::vector<Vec3D>& coords, std::vector<Vec3D>& grad,
                              Eigen::VectorXd& flat);

  // Eigenpairs of the symmetric H in ascending order of eigenvalue (one eigenvector per column).
  static void CalcRearrangeEV(const Eigen::MatrixXd& H, Eigen::VectorXd& b, Eigen::MatrixXd& V);
  // The same, then the first eigenvector whose overlap with the unit direction t exceeds 0.8 in
  // magnitude is moved to the front: the mode that the search follows.
  static void CalcRearrangeEV(const Eigen::MatrixXd& H, const Eigen::VectorXd& t,
                              Eigen::VectorXd& b, Eigen::MatrixXd& V);
  // Partitioned rational-function step: uphill along the first eigenvector, downhill along the
  // others.
  static Eigen::VectorXd RunPRFO(const Eigen::VectorXd& b, const Eigen::MatrixXd& V,
                                 const Eigen::VectorXd& g);
  // Bofill's update of H for the step s and the gradient change y.
  static void RunBofill(Eigen::MatrixXd& H, const Eigen::VectorXd& s, const Eigen::VectorXd& y);
  // Scales a step longer than 0.3 (Bohr) down to that length, with a message.
  static void CapStep(Eigen::VectorXd& s);

  // A damped, shifted Newton step in the eigenvector basis of H, every component limited to
  // 0.075; k (limited to 1 .. 10) divides it.
  static void RunEF1Step(const Eigen::MatrixXd& H, const Eigen::VectorXd& g,
                         Eigen::VectorXd& step, int k);
  // Eigenpairs of a general matrix (real parts) in ascending order, standardised.
  static void SolveMatrixAndSort(const Eigen::MatrixXd& H, Eigen::VectorXd& b, Eigen::MatrixXd& V);
  // Unit columns whose first component of magnitude 1e-8 or more is positive.
  static void StandardizeEigenvectors(Eigen::VectorXd& b, Eigen::MatrixXd& V);
  static double GetSign(double x);
  // The level shift of the damped step: 0.015 - b0 below a negative lowest eigenvalue, else
  // 0.005.
  static double GetLambda(bool flag, const Eigen::VectorXd& b);
};

}  // namespace vexalo
