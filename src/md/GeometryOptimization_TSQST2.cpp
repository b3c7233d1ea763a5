// The eigenvector-following transition-state search in delocalised internal coordinates and
// its pieces: the energy and gradient of every model kind, the ordered eigen-decomposition of
// the model Hessian with optional mode tracking, the partitioned rational-function step, its
// step cap and Bofill's Hessian update.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "chem/Molecule.h"
#include "geom/ComputationalGeometry.h"
#include "geom/CoordinateSystem.h"
#include "model/ComputationalData.h"
#include "md/FlatCoordinates.h"
#include "md/GeometryOptimization.h"
#include "nddo/NDDO.h"
#include "scf/SelfConsistentField.h"
#include "system/Constants.h"
#include "system/RunStatus.h"
#include "system/SourceLocation.h"
#include "system/Utility.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

// One length limit serves both searches: CapStep rescales the whole step vector of RunTS with it,
// and RunEF clamps its signed step length to plus or minus this value.
constexpr double kMaxStep = 0.3;  // Bohr, in delocalised internal coordinates

// -F / d, with a zero component where the direction is undefined: a zero denominator (a mode
// without gradient whose curvature equals the shift) or a vanishing gradient component.
double RFOComponent(double F, double d) {
  // In RunPRFO a first mode with b = 0.2 and F = 0 has the shift 0.2, so d is exactly 0 and the
  // quotient would be 0/0. The mode then simply contributes nothing to the step.
  if (d == 0.0 || std::abs(F) < 1e-14) return 0.0;
  return -F / d;
}

// Eigen's maxCoeff needs at least one coefficient, so an empty vector is answered with 0 here; RMS
// guards its division by the size in the same way.
double MaxAbs(const Eigen::VectorXd& v) { return v.size() ? v.cwiseAbs().maxCoeff() : 0.0; }
double RMS(const Eigen::VectorXd& v) { return v.size() ? std::sqrt(v.squaredNorm() / v.size()) : 0.0; }

// The coordinates come from the argument and not from the molecule, because GetEnergyGrad does not
// update the molecule for the force field (kind 1). They must be in Angstrom and the energy in
// Hartree, as the comment line of the frame states.
void WriteFrame(const ComputationalData& data, const std::vector<Vec3D>& coords, double energy,
                bool append, const std::string& path) {
  char comment[128];
  std::snprintf(comment, sizeof comment, "E = %.8f %s; coordinates in Angstrom.", energy,
                "Hartree");
  data.mol_all.ExportPropertiesInXYZ(coords.data(), comment, append, path.c_str());
}

// The step report of both searches; "Yes" means strictly below the target.
void PrintReport(int step, double E, double dE, double dE_target, double max_disp,
                 double max_disp_target, double rms_disp, double rms_disp_target, double max_grad,
                 double max_grad_target, double rms_grad, double rms_grad_target) {
  // A value equal to its target counts as not converged, matching the strict comparisons that end
  // the two searches.
  auto yes = [](double v, double target) { return v < target ? "Yes" : "No"; };
  mprintf("Geometry optimization step %d:\n", step);
  mprintf(" Current Energy:    %.8f Hartree\n", E);
  mprintf(" Delta Energy:      %10.5E; Target: %10.5E; Converged? %s\n", dE, dE_target,
          yes(dE, dE_target));
  mprintf(" Max displacement:  %10.5E; Target: %10.5E; Converged? %s\n", max_disp,
          max_disp_target, yes(max_disp, max_disp_target));
  mprintf(" RMS displacement:  %10.5E; Target: %10.5E; Converged? %s\n", rms_disp,
          rms_disp_target, yes(rms_disp, rms_disp_target));
  mprintf(" Max gradient(DLC): %10.5E; Target: %10.5E; Converged? %s\n", max_grad,
          max_grad_target, yes(max_grad, max_grad_target));
  mprintf(" RMS gradient(DLC): %10.5E; Target: %10.5E; Converged? %s\n", rms_grad,
          rms_grad_target, yes(rms_grad, rms_grad_target));
}

// A step whose internal coordinates have no Cartesian structure ends the search: going on from
// the first-order guess would collapse the molecule.
[[noreturn]] void StepNotConverted(int step) {
  // The function is declared noreturn, so ErrorTerminate must end the run here. The callers rely
  // on that and go straight on to use the new Cartesian structure.
  RunStatus::ErrorTerminate(
      "Geometry optimization step %d cannot be converted from internal to Cartesian "
      "coordinates; the search stops at the last structure it wrote. (in %s at line %d, %s)",
      step, VEXALO_WHERE);
}

// Stops when a bend of the primitive set is straight at the structure of `block`: its row of
// the B matrix vanishes there, and a linear arrangement has no defined internal coordinates.
void RefuseLinear(const PIC& pic, const char* block) {
  // Row i of B and entry i of q belong to definition[i]. Both must already have been evaluated at
  // the structure named by block, so RunQST2 calls this after UpdateX.
  for (size_t i = 0; i < pic.definition.size(); ++i) {
    const CoordinateSystem::Coordinate& c = pic.definition[i];
    const Eigen::Index row = static_cast<Eigen::Index>(i);
    // A tolerance of 0.0 accepts only a row whose entries are all exactly zero; a bend that is
    // merely close to 180 degrees passes. The message turns q from radians into degrees.
    if (c.type == CoordinateSystem::BondAngle && pic.B.row(row).isZero(0.0))
      RunStatus::ErrorTerminate(
          "For QST2 calculations, the atoms %d, %d and %d of \"%s\" lie on a line (angle %.1f "
          "degrees): internal coordinates are undefined for a linear arrangement. (in %s at line "
          "%d, %s)",
          c.atoms[0] + 1, c.atoms[1] + 1, c.atoms[2] + 1, block, pic.q(row) * 180.0 / Constants::PI,
          VEXALO_WHERE);
  }
}

}  // namespace

// Each kind leaves its result in its own members of data, so the switch copies it out and picks
// the matching unit factor. Only flat is converted; grad stays in the model's units, so the step
// code must work from flat. Callers multiply flat by BohrToAngstrom to get Hartree/Bohr, which
// suits coordinates held in Bohr.
double GeometryOptimization::GetEnergyGrad(const GeoOptArgs& args, ComputationalData& data,
                                           const std::vector<Vec3D>& coords,
                                           std::vector<Vec3D>& grad, Eigen::VectorXd& flat) {
  const int kind = data.model->kind;
  double energy = 0.0;
  // Hartree/Bohr gradients become Hartree/Angstrom; the force field and the NDDO kinds deliver
  // kcal/mol and kcal/mol/Angstrom, which are turned into Hartree and Hartree/Angstrom so that
  // every kind meets the model Hessian and the thresholds in the same units.
  double factor = Constants::AngstromToBohr;
  switch (kind) {
    case 0: {
      // The molecule must hold the new coordinates before the SCF starts, since the calls that
      // follow receive data and not coords. The gradient comes after the energy, and the results
      // are read last.
      data.UpdateMolCoordsAngstrom(coords, false);
      SelfConsistentField scf;
      scf.CalcEnergy(args.scf_args, args.scf_guess, data);
      data.eri_matrix->Reset();
      scf.CalcGrad(args.scf_args, data);
      energy = data.scf_results.scf_energy;
      grad = data.scf_results.gradient;
      break;
    }
    case 1:
      // CalcEnergyGrad writes through a raw pointer, so grad needs one element per atom before the
      // call. The zeros also clear the gradient of the previous step.
      grad.assign(coords.size(), Vec3D(0.0, 0.0, 0.0));
      energy = data.charmm.CalcEnergyGrad(coords.data(), grad.data()) * Constants::kcalpmolToHartree;
      factor = Constants::kcalpmolToHartree;
      break;
    case 2: {
      data.UpdateMolCoordsAngstrom(coords, false);
      SelfConsistentField scf;
      scf.CalcEnergy(args.scf_args, args.scf_guess, data);
      data.eri_matrix->Reset();
      scf.CalcGrad(args.scf_args, data);
      // The SCF energy and gradient are computed first, and the values handed on are then the
      // QM/MM ones, not those in scf_results.
      data.CalcQMMMEnergyGrad();
      energy = data.qmmm_energy;
      grad = data.qmmm_grad;
      break;
    }
    case 3: {
      data.UpdateMolCoordsAngstrom(coords, false);
      NDDO nddo;
      data.CalcNDDOEnergyGrad(nddo, args.nddo_args);
      energy = data.nddo_results.energy * Constants::kcalpmolToHartree;
      grad = data.nddo_results.gradient;
      factor = Constants::kcalpmolToHartree;
      break;
    }
    case 4: {
      data.UpdateMolCoordsAngstrom(coords, false);
      NDDO nddo;
      data.CalcNDDOEnergyGrad(nddo, args.nddo_args);
      // This follows the plain NDDO calculation, and the result is taken from the nddomm members,
      // still in kcal/mol units.
      data.CalcNDDOMMEnergyGrad();
      energy = data.nddomm_energy * Constants::kcalpmolToHartree;
      grad = data.nddomm_gradient;
      factor = Constants::kcalpmolToHartree;
      break;
    }
    case 5:
      data.UpdateMolCoordsAngstrom(coords, false);
      data.CalcXTBEnergyGrad();
      energy = data.xtb_energy;
      grad = data.xtb_gradient;
      break;
    default:
      RunStatus::ErrorTerminate("Compute grad/energy error with method: %d. (in %s at line %d, %s)",
                                kind, VEXALO_WHERE);
  }
  // Neither the report nor the structure files take a step whose energy or gradient is not a
  // finite number.
  CheckFiniteEnergyAndGradient("a geometry optimization step", energy, grad, VEXALO_WHERE);
  // One Angstrom is about 1.8897 Bohr, so 0.01 Hartree/Bohr becomes about 0.0189 Hartree/Angstrom.
  // A kcal/mol/Angstrom gradient needs only the energy conversion.
  flat = Vec3DToEigenVec(grad) * factor;
  return energy;
}

// Builds the bond graph, primitive and delocalised coordinates once, then repeats: diagonalise H,
// take a capped RunPRFO step, convert it to Cartesians, recompute energy and gradient, write and
// report, test, and update H with RunBofill. No mode is tracked: each step climbs along the
// eigenvector with the lowest eigenvalue of the current H.
void GeometryOptimization::RunTS(const GeoOptArgs& args, ComputationalData& data) const {
  mprintf("<== One point trasition state searching ==>\n");
  const Molecule& mol = data.mol_all;
  const int N = mol.GetNumAtoms();
  Eigen::VectorXd radii(N);
  for (int i = 0; i < N; ++i) radii(i) = mol.GetElementInformation()[i].covalentRadiusI;
  std::vector<Vec3D> coords = mol.GetCRTcoordsAngstrom();

  mprintf("Make topology...\n");
  TopoGraph graph = ComputationalGeometry::MakeTopo(coords, radii, false);
  mprintf("Make primitive coordinates...\n");
  PIC pic(graph, coords);
  // The conversion has to come before the DLC is built from pic, because everything below treats
  // dlc.X as Bohr.
  pic.ToAtomicUnit();
  pic.ShowPIC();
  mprintf("Make DLC coordinates...\n");
  DLC dlc(pic);
  dlc.ShowDLC();

  // grad_cov is taken per Angstrom and T is the same threshold per Bohr; the displacement limits
  // are scaled from the same number. The default 1e-3 gives T = 5.29e-4, an RMS gradient limit of
  // 3.53e-4, a largest displacement of 2.12e-3 and an RMS displacement of 1.41e-3.
  const double T = args.grad_cov * Constants::BohrToAngstrom;
  const double max_grad_target = T, rms_grad_target = 2 * T / 3;
  const double max_disp_target = 4 * T, rms_disp_target = 8 * T / 3;
  coords = EigenVecToVec3D(dlc.X * Constants::BohrToAngstrom);

  mprintf("Warning, guess Hessian may not good for TS...\n");
  const Eigen::MatrixXd H_prim = dlc.GuessHessianSchlegel(coords, mol);
  // Schlegel's guess is made for the primitives. U has one row per primitive and one column per
  // delocalised coordinate, so this product gives the Hessian in the space where g and the steps
  // live.
  Eigen::MatrixXd H = dlc.U.transpose() * H_prim * dlc.U;

  std::vector<Vec3D> grad;
  Eigen::VectorXd flat;
  // The loop needs a gradient before its first step, both for RunPRFO and as the starting point of
  // the first gradient difference.
  double E = GetEnergyGrad(args, data, coords, grad, flat);
  Eigen::VectorXd g = dlc.Trans1DCartToDLC(flat * Constants::BohrToAngstrom);
  WriteFrame(data, coords, E, true, args.opt_file);
  WriteFrame(data, coords, E, false, args.traj_file);

  int k = 1;
  mprintf("\n<== EF opt step: %d ==>\n\n", k);
  double E_prev = E;
  while (true) {
    Eigen::VectorXd b;
    Eigen::MatrixXd V;
    CalcRearrangeEV(H, b, V);
    Eigen::VectorXd s = RunPRFO(b, V, g);
    CapStep(s);
    // The old gradient and structure are saved before UpdateCart moves dlc; the Hessian update
    // needs y, and the report needs the Cartesian displacement.
    const Eigen::VectorXd g_prev = g;
    const Eigen::VectorXd x_prev = dlc.X;
    if (!dlc.UpdateCart(s, false)) StepNotConverted(k);
    coords = EigenVecToVec3D(dlc.X * Constants::BohrToAngstrom);
    E = GetEnergyGrad(args, data, coords, grad, flat);
    g = dlc.Trans1DCartToDLC(flat * Constants::BohrToAngstrom);
    const Eigen::VectorXd y = g - g_prev;
    const double dE = std::abs(E - E_prev);

    const double max_grad = MaxAbs(g), rms_grad = RMS(g);
    const Eigen::VectorXd d = dlc.X - x_prev;
    const double max_disp = MaxAbs(d), rms_disp = RMS(d);
    const double max_step = MaxAbs(s), rms_step = RMS(s);

    WriteFrame(data, coords, E, true, args.traj_file);
    WriteFrame(data, coords, E, false, args.opt_file);

    PrintReport(k, E, dE, args.energy_cov, max_disp, max_disp_target, rms_disp, rms_disp_target,
                max_grad, max_grad_target, rms_grad, rms_grad_target);

    if (max_grad < max_grad_target && rms_grad < rms_grad_target && max_step < max_disp_target &&
        rms_step < rms_disp_target) {
      mprintf("Stationary point has reached.\n\n");
      return;
    }
    mprintf("Stationary point has NOT reached.\n\n");
    // This is tested after convergence, so a last allowed step that converges is still reported as
    // a success. With max_step = 1 exactly one step is taken.
    if (k == args.max_step) {
      mprintf("Stationary point has NOT reached after %d steps.\n", args.max_step);
      return;
    }
    ++k;
    mprintf("\n<== EF opt step: %d ==>\n\n", k);
    // H is updated only when another step follows. It must be given the s and y of the same step,
    // or the curvature it learns belongs to no real move.
    RunBofill(H, s, y);
    E_prev = E;
  }
}

// Both end structures are described by one shared list of primitives, so that their internal
// coordinates can be subtracted row by row. R and P then stay fixed as end points while RunEF
// moves X, which starts halfway between them.
void GeometryOptimization::RunQST2(const GeoOptArgs& args, ComputationalData& data) const {
  const Molecule& mol = data.mol_all;
  const int N = mol.GetNumAtoms();
  Eigen::VectorXd radii(N);
  for (int i = 0; i < N; ++i) radii(i) = mol.GetElementInformation()[i].covalentRadiusI;
  const std::vector<Vec3D> c1 = mol.GetCRTcoordsAngstrom();

  // The radii of the first molecule are used for this structure too, which requires the same
  // elements in the same atom order.
  const std::vector<Vec3D> c2 = LoadSecondStructure(data, "QST2").GetCRTcoordsAngstrom();

  // One bond graph with the bonds of either structure, one primitive list for both.
  TopoGraph graph = ComputationalGeometry::MakeTopo(c1, radii, false);
  const TopoGraph graph2 = ComputationalGeometry::MakeTopo(c2, radii, false);
  // A bond that breaks or forms exists in only one of the two graphs. Without the merge its length
  // would be missing from the difference that defines the path.
  ComputationalGeometry::AddEdgesbyTopo(graph, graph2);
  PIC pic1(graph, c1);
  PIC pic2(graph, c2);
  // Even with a common graph the two structures may give different primitives, so the lists are
  // united and then evaluated again at c1.
  pic1.UnionPIC(pic2);
  pic1.UpdateX(c1);
  // pic2 takes over the united definitions along with arrays of matching size; the q and B copied
  // here still describe c1 until UpdateX evaluates them at c2. Skipping that call would make both
  // ends look identical.
  pic2.definition = pic1.definition;
  pic2.q = pic1.q;
  pic2.B = pic1.B;
  pic2.unit = pic1.unit;
  pic2.UpdateX(c2);
  RefuseLinear(pic1, "mol");
  RefuseLinear(pic2, "mol2");
  // Both sets are converted after the same preparation, so that their differences have one unit
  // and the three DLC objects start in Bohr.
  pic1.ToAtomicUnit();
  pic2.ToAtomicUnit();

  DLC R(pic1);
  DLC X = GetQST2DLC0(R, pic2);
  DLC P(pic2);
  RunEF(R, P, X, args, data);
}

// Works on a copy, so the reactant keeps its coordinates for the tangents. The path is cut into
// small moves because each conversion from internal to Cartesian coordinates is nonlinear.
DLC GeometryOptimization::GetQST2DLC0(const DLC& reactant, PIC& product) {
  DLC result = reactant;
  const Eigen::VectorXd d = PIC::GetDiff(result, product);
  const double len = d.norm();
  // Structures alike in every internal coordinate (the same structure, or one moved or rotated
  // as a whole) span no path.
  if (len < 1e-8)
    RunStatus::ErrorTerminate(
        "For QST2 calculations, \"mol\" and \"mol2\" must differ in their internal coordinates. "
        "(in %s at line %d, %s)",
        VEXALO_WHERE);
  // The length cancels, leaving d / 30, and 15 such moves cover half the path. A bond 1.5 Bohr
  // longer in the product grows by 0.05 per move and by 0.75 in total, as far as the projection
  // through U allows.
  const Eigen::VectorXd increment = d / len * (len / 30.0);
  for (int k = 0; k < 15; ++k)
    if (!result.UpdateCart(result.U.transpose() * increment, true))
      RunStatus::ErrorTerminate(
          "For QST2 calculations, the structure halfway between \"mol\" and \"mol2\" cannot be "
          "converted to Cartesian coordinates. (in %s at line %d, %s)",
          VEXALO_WHERE);
  return result;
}

// Each difference is divided by its squared length, so its term has the length 1 / distance and
// the nearer end weighs more. At 0.5 from the product and 2 from the reactant, the terms have
// lengths 2 and 0.5. The reactant term is subtracted so that both point towards the product.
Eigen::VectorXd GeometryOptimization::GetTangent(DLC& current, PIC& reactant, PIC& product) {
  const Eigen::VectorXd dP = PIC::GetDiff(current, product);
  const Eigen::VectorXd dR = PIC::GetDiff(current, reactant);
  Eigen::VectorXd t = Eigen::VectorXd::Zero(dP.size());
  // At an end point its own term vanishes: the tangent then points at the other end.
  if (dP.squaredNorm() > 0.0) t += dP / dP.squaredNorm();
  // All three structures must share one primitive list, since the two terms are added row by row.
  if (dR.squaredNorm() > 0.0) t -= dR / dR.squaredNorm();
  Eigen::VectorXd tau = current.U.transpose() * t;
  // The overlap limit in CalcRearrangeEV and the projected length in RunEF both assume a unit
  // vector. A zero tangent is returned as it is, because it cannot be normalised.
  if (tau.squaredNorm() > 0.0) tau.normalize();
  return tau;
}

// Steps 1 and 2 go along the tangent, steps 3 and 4 do so only while the projected climb is at
// least 0.05, and from step 5 on RunPRFO decides. Each step recomputes the tangent at the new X,
// and R and P serve just as the end points for it.
void GeometryOptimization::RunEF(DLC& R, DLC& P, DLC& X, const GeoOptArgs& args,
                                 ComputationalData& data) {
  const double T = args.grad_cov * Constants::BohrToAngstrom;
  const double max_grad_target = T, rms_grad_target = 2 * T / 3;
  const double max_disp_target = 4 * T, rms_disp_target = 8 * T / 3;
  std::vector<Vec3D> coords = EigenVecToVec3D(X.X * Constants::BohrToAngstrom);

  // The guess is made at the starting structure X, between the two ends, and projected with the U
  // of X.
  const Eigen::MatrixXd H_prim = X.GuessHessianSchlegel(coords, data.mol_all);
  Eigen::MatrixXd H = X.U.transpose() * H_prim * X.U;
  std::vector<Vec3D> grad;
  Eigen::VectorXd flat;
  double E = GetEnergyGrad(args, data, coords, grad, flat);
  Eigen::VectorXd g = X.Trans1DCartToDLC(flat * Constants::BohrToAngstrom);
  WriteFrame(data, coords, E, true, args.traj_file);
  WriteFrame(data, coords, E, false, args.opt_file);

  // i counts finished steps: it is 0 while the first is prepared and is raised after the new
  // gradient is known. That is why a failed conversion reports i + 1.
  for (int i = 0;;) {
    const Eigen::VectorXd t = GetTangent(X, R, P);
    Eigen::VectorXd b;
    Eigen::MatrixXd V;
    CalcRearrangeEV(H, t, b, V);
    Eigen::VectorXd direction;
    double length = 0.0;
    bool along_tangent = false;
    if (i <= 3) {
      const double F0 = V.col(0).dot(g);
      // This is the closed form of the larger root that RunPRFO takes from its 2 x 2 matrix. For
      // b(0) = -0.3 and F0 = 0.2 the square root is 0.5 and lambda_p is 0.1; the denominator is
      // then -0.4 and the component +0.5, uphill.
      const double lambda_p = (b(0) + std::sqrt(b(0) * b(0) + 4 * F0 * F0)) / 2;
      const Eigen::VectorXd s_ts = RFOComponent(F0, b(0) - lambda_p) * V.col(0);
      // The climb along the followed mode is projected on the tangent: a component of 0.2 and an
      // overlap of 0.9 give w = 0.18. The sign of the eigenvector does not matter, as it flips F0
      // too. A negative w moves back towards the reactant.
      const double w = s_ts.dot(t);
      along_tangent = i <= 1 || w >= 0.05;
      if (along_tangent) {
        direction = t;
        length = w;
      }
    }
    if (!along_tangent) {
      const Eigen::VectorXd full = RunPRFO(b, V, g);
      length = full.norm();
      // A zero step has no direction; dividing by its length would fill the step with NaN.
      direction = length > 0.0 ? Eigen::VectorXd(full / length) : full;
    }
    // The sign is kept because a length along the tangent may be negative: -0.45 becomes -0.3.
    if (std::abs(length) > kMaxStep) length = length > 0.0 ? kMaxStep : -kMaxStep;
    const Eigen::VectorXd step = length * direction;

    const Eigen::VectorXd g_prev = g;
    const Eigen::VectorXd x_prev = X.X;
    if (!X.UpdateCart(step, false)) StepNotConverted(i + 1);
    coords = EigenVecToVec3D(X.X * Constants::BohrToAngstrom);
    const double E_prev = E;
    E = GetEnergyGrad(args, data, coords, grad, flat);
    g = X.Trans1DCartToDLC(flat * Constants::BohrToAngstrom);
    const Eigen::VectorXd y = g - g_prev;
    const double dE = std::abs(E - E_prev);
    const double max_grad = MaxAbs(g), rms_grad = RMS(g);
    // This is the Cartesian change in Bohr that the conversion really produced, whereas step is
    // expressed in delocalised coordinates.
    const Eigen::VectorXd d = X.X - x_prev;
    const double max_disp = MaxAbs(d), rms_disp = RMS(d);
    WriteFrame(data, coords, E, true, args.traj_file);
    WriteFrame(data, coords, E, false, args.opt_file);

    ++i;
    PrintReport(i, E, dE, args.energy_cov, max_disp, max_disp_target, rms_disp, rms_disp_target,
                max_grad, max_grad_target, rms_grad, rms_grad_target);
    if (max_grad < max_grad_target && rms_grad < rms_grad_target && max_disp < max_disp_target &&
        rms_disp < rms_disp_target) {
      mprintf("Stationary point has reached.\n\n");
      return;
    }
    mprintf("Stationary point has NOT reached.\n\n");
    if (i == args.max_step) {
      mprintf("Stationary point has NOT reached after %d steps.\n", args.max_step);
      return;
    }
    RunBofill(H, step, y);
  }
}

// Eigen's self-adjoint solver reads only the lower triangle, so H must be symmetric. The guess
// projected through U and the symmetric terms added by RunBofill keep it so.
void GeometryOptimization::CalcRearrangeEV(const Eigen::MatrixXd& H, Eigen::VectorXd& b,
                                           Eigen::MatrixXd& V) {
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(H);
  if (es.info() != Eigen::Success)
    RunStatus::ErrorTerminate("Eigenvalue decomposition failed! (in %s at line %d, %s)",
                              VEXALO_WHERE);
  const Eigen::VectorXd vals = es.eigenvalues();
  const Eigen::MatrixXd vecs = es.eigenvectors();
  std::vector<int> order(vals.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int c) { return vals(a) < vals(c); });
  b.resize(vals.size());
  V.resize(vecs.rows(), vecs.cols());
  for (size_t k = 0; k < order.size(); ++k) {
    // Value and vector are copied through the same index, so column k of V remains the eigenvector
    // of b(k).
    b(k) = vals(order[k]);
    V.col(k) = vecs.col(order[k]);
  }
}

void GeometryOptimization::CalcRearrangeEV(const Eigen::MatrixXd& H, const Eigen::VectorXd& t,
                                           Eigen::VectorXd& b, Eigen::MatrixXd& V) {
  CalcRearrangeEV(H, b, V);
  for (int k = 0; k < V.cols(); ++k) {
    const double norm2 = V.col(k).squaredNorm();
    if (norm2 > 0.0) V.col(k) /= std::sqrt(norm2);
    const double overlap = V.col(k).dot(t);
    // For orthonormal columns and a unit t the squared overlaps sum to at most 1. Two above 0.8
    // would already give 1.28, so no more than one mode can qualify. If none does, the lowest mode
    // stays in front.
    if (std::abs(overlap) > 0.8) {
      if (k >= 1) {
        mprintf("Overlap excceed: Swap vector 0, %d\n", k);
        // The former lowest mode moves to place k, so b may no longer be ascending afterwards.
        // RunPRFO accepts this, since it treats all modes after the first alike.
        std::swap(b(0), b(k));
        V.col(0).swap(V.col(k));
      }
      break;
    }
  }
}

// Returns the uncapped step in delocalised coordinates; callers limit its length. V must hold unit
// eigenvectors with the mode to climb in column 0, and b and V must be in matching order.
Eigen::VectorXd GeometryOptimization::RunPRFO(const Eigen::VectorXd& b, const Eigen::MatrixXd& V,
                                              const Eigen::VectorXd& g) {
  const int n = static_cast<int>(b.size());
  // Climbing along the first mode: the larger root of the 2 x 2 augmented Hessian.
  const double F0 = V.col(0).dot(g);
  Eigen::Matrix2d M0;
  M0 << b(0), F0, F0, 0.0;
  Eigen::EigenSolver<Eigen::Matrix2d> es0(M0, false);
  if (es0.info() != Eigen::Success)
    RunStatus::ErrorTerminate(
        "RunPRFO: Eigenvalue decomposition failed for M0! (in %s at line %d, %s)", VEXALO_WHERE);
  // The matrix is symmetric, so its eigenvalues are real and real() loses nothing. The larger root
  // is not below b(0), which makes the denominator zero or negative and gives the component the
  // sign of F0, uphill.
  const double lambda_p = es0.eigenvalues().real().maxCoeff();
  Eigen::VectorXd s = RFOComponent(F0, b(0) - lambda_p) * V.col(0);

  // Descending along all other modes: the lowest root of their augmented Hessian.
  Eigen::VectorXd F(n - 1);
  for (int i = 1; i < n; ++i) F(i - 1) = V.col(i).dot(g);
  // The n - 1 remaining modes take the diagonal, and the last row and column hold their gradient
  // components with 0 in the corner. With a single mode, M is just a zero and the final loop adds
  // nothing.
  Eigen::MatrixXd M = Eigen::MatrixXd::Zero(n, n);
  for (int i = 0; i < n - 1; ++i) {
    M(i, i) = b(i + 1);
    M(i, n - 1) = F(i);
    M(n - 1, i) = F(i);
  }
  Eigen::EigenSolver<Eigen::MatrixXd> es(M, false);
  if (es.info() != Eigen::Success)
    RunStatus::ErrorTerminate(
        "RunPRFO: Eigenvalue decomposition failed for M! (in %s at line %d, %s)", VEXALO_WHERE);
  // The lowest root does not exceed any b(i) in the matrix, so the denominators are not negative
  // and each component opposes its gradient, even for a mode of negative curvature. One mode with
  // b = 0.3 and F = 0.2 has the root -0.1 and moves by -0.2 / 0.4 = -0.5.
  const double lambda_n = es.eigenvalues().real().minCoeff();
  for (int i = 1; i < n; ++i) s += RFOComponent(F(i - 1), b(i) - lambda_n) * V.col(i);
  return s;
}

// Mixes the Powell symmetric and the symmetric rank-one update. Each alone makes the new H times s
// equal y, so the mixture does too. Neither forces positive curvature, which a search for a saddle
// point must be able to keep negative.
void GeometryOptimization::RunBofill(Eigen::MatrixXd& H, const Eigen::VectorXd& s,
                                     const Eigen::VectorXd& y) {
  const Eigen::VectorXd xi = y - H * s;
  const double ss = s.dot(s);
  const double xx = xi.dot(xi);
  // A zero step carries no curvature information; a zero xi means H already fits the step.
  if (ss == 0.0 || xx == 0.0) return;
  const double xs = xi.dot(s);
  // This is the squared cosine of the angle between xi and s, between 0 and 1. In one dimension
  // with H = 0.5, s = 0.1 and y = 0.08, xi is 0.03 and phi is 1; the rank-one term adds 0.0009 /
  // 0.003 = 0.3, and the new H is 0.8 = y / s.
  const double phi = xs * xs / (ss * xx);
  const Eigen::MatrixXd E_PSB = (xi * s.transpose() + s * xi.transpose()) / ss -
                                xs * (s * s.transpose()) / (ss * ss);
  H += (1.0 - phi) * E_PSB;
  // phi = 0 exactly when xi . s = 0, where the symmetric rank-one term is undefined.
  if (phi > 0.0) H += phi * (xi * xi.transpose()) / xs;
}

// Prints the eigenpairs, solves each mode separately with a common shift and transforms the result
// back. A larger k damps the step more, up to a factor of 10.
void GeometryOptimization::RunEF1Step(const Eigen::MatrixXd& H, const Eigen::VectorXd& g,
                                      Eigen::VectorXd& step, int k) {
  constexpr double kLimit = 0.075;
  Eigen::VectorXd b;
  Eigen::MatrixXd V;
  SolveMatrixAndSort(H, b, V);
  mprintf("Solve Hessian, eigenvalues and eigenvectors:\n");
  mprintf("eigenvalues:\n");
  for (Eigen::Index i = 0; i < b.size(); ++i) mprintf("%13.8f\n", b(i));
  mprintf("eigenvectors:\n");
  for (Eigen::Index i = 0; i < V.rows(); ++i) {
    for (Eigen::Index j = 0; j < V.cols(); ++j) mprintf("%13.8f ", V(i, j));
    mprintf("\n");
  }
  const Eigen::VectorXd F = V.transpose() * g;
  const double e = std::min(10, std::max(1, k));
  // Needs b in ascending order. With b(0) = -0.2 the shift is 0.215 and the smallest shifted
  // curvature 0.015, so all denominators are positive and every component runs downhill.
  const double lambda = GetLambda(false, b);
  Eigen::VectorXd sigma(b.size());
  for (Eigen::Index i = 0; i < b.size(); ++i)
    sigma(i) = std::clamp(-F(i) / ((lambda + b(i)) * e), -kLimit, kLimit);
  step = V * sigma;
  // The back transformation can exceed the limit again: two modes at 0.075 that both enter one
  // coordinate with 0.707 add up to 0.106, which is cut to 0.075.
  for (Eigen::Index i = 0; i < step.size(); ++i) step(i) = std::clamp(step(i), -kLimit, kLimit);
}

// Eigen's general solver promises no order for its eigenvalues, hence the sort. Equal values keep
// the solver's order.
void GeometryOptimization::SolveMatrixAndSort(const Eigen::MatrixXd& H, Eigen::VectorXd& b,
                                              Eigen::MatrixXd& V) {
  Eigen::EigenSolver<Eigen::MatrixXd> es(H);
  const Eigen::VectorXd vals = es.eigenvalues().real();
  const Eigen::MatrixXd vecs = es.eigenvectors().real();
  std::vector<int> order(vals.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int c) { return vals(a) < vals(c); });
  b.resize(vals.size());
  V.resize(vecs.rows(), vecs.cols());
  for (size_t k = 0; k < order.size(); ++k) {
    b(k) = vals(order[k]);
    V.col(k) = vecs.col(order[k]);
  }
  StandardizeEigenvectors(b, V);
}

// Scaling or negating a column leaves it an eigenvector of the same eigenvalue, so only V changes.
// The fixed sign makes results comparable between calls: (-0.6, 0.8) becomes (0.6, -0.8). A zero
// column stays as it is.
void GeometryOptimization::StandardizeEigenvectors(Eigen::VectorXd&, Eigen::MatrixXd& V) {
  for (Eigen::Index k = 0; k < V.cols(); ++k) {
    const double norm2 = V.col(k).squaredNorm();
    if (norm2 > 0.0) V.col(k) /= std::sqrt(norm2);
    for (Eigen::Index i = 0; i < V.rows(); ++i)
      if (std::abs(V(i, k)) >= 1e-8) {
        if (V(i, k) < 0.0) V.col(k) *= -1.0;
        break;
      }
  }
}

double GeometryOptimization::GetSign(double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }

// b must be ascending and hold at least one value, because b(0) is read as the lowest curvature.
// Callers pass false; true ends the run.
double GeometryOptimization::GetLambda(bool flag, const Eigen::VectorXd& b) {
  if (flag)
    RunStatus::ErrorTerminate("GetLambda: no level shift is defined for this choice. (in %s at line "
                              "%d, %s)",
                              VEXALO_WHERE);
  return b(0) < 0.0 ? 0.015 - b(0) : 0.005;
}

void GeometryOptimization::CapStep(Eigen::VectorXd& s) {
  const double len2 = s.squaredNorm();
  // The comparison uses squares, so a root is taken only when scaling is needed, and a length of
  // exactly the limit is left alone. A step (0.3, 0.4) of length 0.5 is multiplied by 0.6 to
  // (0.18, 0.24), keeping its direction.
  if (len2 > kMaxStep * kMaxStep) {
    const double len = std::sqrt(len2);
    mprintf("Step exceeded max step size %4.2f Bohr, scaled step size %4.2f by %4.2f\n", kMaxStep,
            len, kMaxStep / len);
    s *= kMaxStep / len;
  }
}

}  // namespace vexalo
