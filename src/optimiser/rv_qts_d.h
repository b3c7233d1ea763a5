// The instanton search: a closed path of images in imaginary time whose discretised Euclidean
// action is made stationary. The images are one half of the closed path, which returns through
// them in reverse order; dtau and dist have nimage+1 entries, the first and last belonging to
// the two turning points, and dtau(1) + 2 (dtau(2) + ... + dtau(nimage)) + dtau(nimage+1) is
// the total imaginary time beta_hbar. Path coordinates are mass-weighted (sqrt(m_e) bohr).
#pragma once

#include <cstdint>
#include <string>

#include "optimiser/rv_allocate_d.h"

namespace rivevu {

struct qts_type {
  Array<double> tau;            // (nivar) unit direction of the transition mode
  Array<double> theta;          // (nivar) unit direction of the rotation step of the mode
  Array<double> grad_mid;       // (nimage varperimage) action gradient of the unrotated path
  Array<double> grad_action;    // (nimage varperimage) gradient of the action
  Array<double> tau_rot;        // (nivar) tau turned by phi_1 towards theta
  Array<double> ihessian_image;  // (varperimage, varperimage) Hessian of one image
  Array<double> dtau;           // (nimage+1) imaginary-time intervals
  int32_t status = 0;           // 1 the path itself; 2, 3 displaced for the mode rotation
  int32_t image_status = 0;     // image whose Hessian is obtained next
  double C_Tau = 0.0;
  double S_ins = 0.0;           // instanton action
  double S_0 = 0.0;             // twice the sum of |y(i+1)-y(i)|^2 / dtau(i+1)
  double S_pot = 0.0;           // sum of V(i) (dtau(i) + dtau(i+1))
  double etunnel = 0.0;
  double ers = 0.0;
  double phi_1 = 0.0;
  double ln_rate = 0.0;
  double b_1 = 0.0;
  int32_t hessian_mode = 0;     // 33 updated, 31 propagated once then updated, 0 image by image
  logical first_hessian = 0;
  logical needhessian = 0;
  Array<double> coords_mid;     // (nimage varperimage)
  logical needupdate = 0;
  Array<double> igradient_pot;  // (nimage varperimage)
  logical try_external_hessian = 0;
  Array<double> dist;           // (nimage+1) path length from the first turning point
  Array<double> vhessian;       // (varperimage, varperimage, nimage)
  Array<double> oldgradient;    // (varperimage, nimage)
  Array<double> oldcoords;      // (varperimage, nimage)
  logical tsplit = 0;
};

inline qts_type qts;
// 1: the finite-difference Hessian of one image is shared among the task farms; 2: images are.
inline int32_t taskfarm_mode = 1;
// beta hbar = 1/(k_B T) in hartree^-1 hbar: the total imaginary time of the closed path.
inline double beta_hbar = 0.0;

// Sizes and fills the record when the band is set up (coordinate code 190), and releases it.
void rv_qts_init();
void rv_qts_destroy();

// "TASKFARM_MODE" and "IMAGE_STATUS".
void rv_qts_get_int(const std::string& label, int32_t& value);

// The initial path of an instanton search and its imaginary-time intervals, before the first
// cycle; useimage(i) is 1 where image i holds an input structure.
void rv_qts_definepath(int32_t nimage, Array<logical>& useimage);

// Hands the next convergence test the path in Cartesian terms: the energy S_ins / beta_hbar and
// every image's gradient and step mapped back to Cartesian components.
void rv_qts_convergence();

// The path file "qts_coords.txt". The reader takes nimage as the capacity of its arrays and
// returns the number of images in the file.
void write_qts_coords(int32_t nat, int32_t nimage, int32_t varperimage, double temperature,
                      double S_0, double S_pot, double S_ins, const double* ene,
                      const double* xcoords, const double* dtau, double etunnel,
                      const double* dist);
void read_qts_coords(int32_t nat, int32_t& nimage, int32_t varperimage, double& temperature,
                     double& S_0, double& S_pot, double& S_ins, double* ene, double* xcoords,
                     double* dtau, double& etunnel, double* dist);

// The force routine of an instanton search, called once every image of the path has been
// evaluated (energies in neb.ene, gradients in glob.igradient): the action and its gradient,
// the transition mode from the path tangent, the gradient the optimiser follows in
// glob.igradient (its component along the mode reversed for the gradient-only optimisers,
// the plain action gradient for the Hessian-based ones), qts.dist, "qts_coords.txt" and, at
// print levels above 1, "qtsinfo", "qtspath.xyz" and (file print level above 3) "qtspath2.xyz".
// found comes back as 1.
void rv_qts_trans_force(bool& evaluate_again, int32_t& found);

// The three stages of the rotation of the transition mode qts.tau (tolerance glob.tolrot below
// 90 degrees, gradient-only optimisers), by qts.status: 1 displaces the path by glob.delta along
// the mode, 2 turns it by a trial angle along the rotational force, 3 turns it to the minimum
// of the fitted curvature. evaluate_again: glob.icoords holds a displaced path to evaluate;
// rotation_done: the mode is final and glob.icoords the midpoint again.
void rv_qts_phi_1(bool& evaluate_again, bool& rotation_done);
void rv_qts_min_phi_part1(bool& evaluate_again, bool& rotation_done);
void rv_qts_min_phi_part2(bool& evaluate_again, bool& rotation_done);

// qts.tau: the normalised tangent of the path through its images (unchanged for a path
// collapsed to one point).
void qts_tau_from_path();

// Updates every image Hessian qts.vhessian from its step and gradient change since its last
// successful update (qts.oldcoords, qts.oldgradient), with the current gradients in
// qts.igradient_pot.
void rv_qts_update_hessian();

// The Euclidean action of the current path (qts.S_0, S_pot, S_ins while qts.status is 1) and
// its gradient with respect to every image, divided by beta_hbar.
void qts_gradient_etos(double* grad_action);

// Intervals fitted to the present images and gradients (the images stay): the in-plane action
// gradient of every image is made to vanish at the total time beta_hbar. The caller makes a
// fresh L-BFGS tag pending before the call.
void qts_get_dtau();

// The potential Hessian of every image in qts.vhessian, by the Hessian source and the image
// Hessian mode; evaluate_again comes back true when glob.xcoords must be evaluated and the
// routine called again (a finite-difference point, or the next image of a collection).
void rv_qts_get_hessian(bool& evaluate_again);

// The action Hessian over the half path in glob.ihessian, from the image Hessians qts.vhessian;
// writes the image Hessians to "qts_hessian_intermediate.txt".
void qts_hessian_etos_halfpath();

// The Hessian of the discretised action of the closed path (2 nimage images of varperimage
// variables, the second half mirroring the first) in total_hessian, in place: mode 1 assembles
// it from the image Hessians on its diagonal blocks, 3 weights it by the inverse square roots
// of the images' time shares, 2 does both; other modes leave it.
void qts_hessian_etos(const int32_t& mode, const int32_t& nimage, const int32_t& varperimage,
                      const double* dtau, double* total_hessian);

// The determinant factor of the tunnelling splitting from the image Hessians on the diagonal
// blocks of the first half of total_hessian (order 2 nimage varperimage) and the reactant
// Hessian of "qts_hessian_rs.txt"; 0 without that file.
void qts_det_tsplitting(const int32_t& nimage, const int32_t& varperimage, const double* dtau_,
                        const double* total_hessian, double& det_tsplit);

// The reactant on the discretised path: ln of its partition function (rotation apart), its
// energy and the ln of its rotational factor, from "qts_reactant.txt" or "qts_hessian_rs.txt".
void qts_reactant(double& lnq_rs, double& energy_rs, double& lnqrot_rs, bool& bimol, bool& ok);

// The spectrum of the action Hessian (ascending eigenvalues, eigenvectors as columns) against
// the unit tangent vec0 of the closed path: table, warnings, mode files and effective masses;
// returns half the sum of ln|eigenvalue| over the non-zero modes.
double analyse_qts_modes(const int32_t& nvar2, const double* evals_hess, const double* evecs_hess,
                         const double* vec0);

// The rate report from the action terms of qts, the eigenvalue product and the reactant;
// sets qts.ln_rate.
void report_qts_rate(const double& lnprod, const double& lnqrot_path, const double& det_tsplit);

// The instanton rate of a converged path whose image Hessians are in qts.vhessian.
void rv_qts_rate();

// At printl 4 and above: the track length of every moving atom along the images of the band,
// in bohr and angstrom.
void report_qts_pathlength();

// The rotational factor of one molecule of nat atoms (masses of glob): sqrt(I_A I_B I_C) for
// nzero 6, the diatomic's moment of inertia for nzero 5 and two atoms, else 1.
void rotational_partition_function(const int32_t& nat, const int32_t& nzero,
                                   const double* xcoords, double& qrot);
// The same for a molecule of its own masses (amu, one per atom).
void rotational_partition_function(const int32_t& nat, const int32_t& nzero, const double* xcoords,
                                   const double* masses, double& qrot);

// The thermal tunnelling factor of a symmetric Eckart barrier of height V/4 and curvature
// -alpha^2 V/8 at its top (unit mass), at beta = 1/(k_B T).
void kappa_eckart(const double& beta, const double& V, const double& alpha, double& kappa);

// Harmonic transition-state-theory rates over the temperatures of "class.in" from the data
// files of the reactant and the transition state (or their Hessian files): writes
// "arrhenius", "arrhenius_poly" and "free_energy_barrier" and prints the tables.
void rv_htst_rate();

// The Hessian files: "qts_hessian.txt" for a blank label, else "qts_hessian_<label>.txt".
std::string qts_hessian_filename(const std::string& label);
void write_qts_hessian(int32_t nat, int32_t nimage, int32_t varperimage, double temperature,
                       const double* ene, const double* xcoords, const double* hessian,
                       double etunnel, const double* dist, const std::string& label);
void read_qts_hessian(int32_t nat, int32_t& nimage, int32_t varperimage, double temperature,
                      double* ene, double* xcoords, double* hessian, double& etunnel,
                      double* dist, double* mass, const std::string& label, bool& ok);
void head_qts_hessian(int32_t& nat, int32_t& nimage, int32_t& varperimage,
                      const std::string& label, bool& ok);

// The data files of one stationary point: "qts_ts.txt" for the label "ts", "qts_reactant.txt"
// for a blank label, else "qts_reactant_<label>.txt". The reader rejects (ok false) a file of
// more atoms or eigenvalues than the arrays hold, or with masses other than the system's.
std::string qts_reactant_filename(const std::string& label);
void write_qts_reactant(int32_t nat, int32_t nvar, double energy, const double* xcoords,
                        const double* eigvals, const std::string& label);
void head_qts_reactant(int32_t& nat, int32_t& nvar, const std::string& label, bool& ok);
void read_qts_reactant(int32_t nat, int32_t nvar, double& energy, int32_t& nvar_read,
                       double* xcoords, double* eigvals, double& mass_incoming,
                       const std::string& label, double* mass, bool& ok);

}  // namespace rivevu
