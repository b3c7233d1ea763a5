// Geometry-dependent one-electron data of the quantum-chemical model: pair data, nuclear
// repulsion, multipole and differential matrices with overlap and kinetic energy, attraction,
// pseudopotential and core matrices, and a new repulsion builder with its Schwarz estimates.
#include "dft/GrimmeDFTD.h"
#include "scf/ElectronNuclearAttractionMatrix.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/NuclearRepulsion.h"
#include "scf/PolynomialMatrix.h"
#include "scf/PseudoPotentialMatrix.h"
#include "model/ComputationalData.h"
#include "system/ComputationalResource.h"
#include "system/ElapsedSeconds.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

// The constructor reads the clock, so the place of the declaration decides what is timed.
// Seconds() only measures from that start and stops nothing; a second Timer such as diag below
// times its own step independently.
struct Timer {
  timeval start{};
  Timer() { RunStatus::GetTime(start); }
  double Seconds() const { return ElapsedSeconds(start); }
};

}  // namespace

// Builds the pair table that the multipole, attraction, pseudopotential and Schwarz steps all take
// as input, so it has to run first and again whenever the basis set is rebuilt. It uses num_basis
// only to detect a model without functions; the table itself is sized by contraction blocks.
void ComputationalData::CalcGTOPairData() {
  // Every integral step needs basis functions; without a "basis" block the model cannot be
  // built further.
  if (num_basis == 0)
    RunStatus::ErrorTerminate(
        "The quantum chemical model needs a basis set, but there is no \"%s\" block in \"%s\". "
        "(in %s at line %d, %s)",
        "basis", input->GetFilename().c_str(), VEXALO_WHERE);
  lmprintf(print_details, "Calculate GTO pair data ...");
  Timer timer;
  const int b = basis.GetNumContractedGaussianBlocks();
  // Only pairs with j <= i are stored, as a packed lower triangle: 3 blocks give 3 * 4 / 2 = 6
  // entries. The cast comes first so that the product is formed in size_t and not in int.
  pair_data.assign(static_cast<size_t>(b) * (b + 1) / 2, GTOPairData());
  const auto& blocks = basis.GetContractedGaussianBlocks();
#pragma omp parallel for schedule(dynamic, 1)
  // Row i holds i + 1 pairs, so equal shares of rows would be unequal work; handing out one row at
  // a time evens it. Each (i, j) writes its own slot of a vector that is already at full size, so
  // the threads need no lock on pair_data.
  for (int i = 0; i < b; ++i)
    for (int j = 0; j <= i; ++j) {
      // Rows 0 to i - 1 fill i * (i + 1) / 2 slots, and j counts on from there: the pair (2, 1)
      // lands at 3 + 1 = 4.
      GTOPairData& pair = pair_data[static_cast<size_t>(i) * (i + 1) / 2 + j];
      pair = GTOPairData(blocks[i], blocks[j]);
      basis.BuildTwoIndexTables(i, j, pair);
    }
  lmprintf(print_details, " done (%.3f seconds)\n", timer.Seconds());
}

// Takes the repulsion from nuclear_charges rather than from mol_qm, so reduced cores and zeroed
// ghost atoms count as they stand there. Dispersion is kept apart in its own energy, gradient and
// flag. The two resets make a single atom, for which no dispersion call is made, end with 0.0 and
// false instead of the values of an earlier run.
void ComputationalData::CalcNuclearRepulsion() {
  dispersion_energy = 0.0;
  dispersion_applied = false;
  NuclearRepulsion nr;
  const int natoms = mol_qm.GetNumAtoms();
  GrimmeDFTD d3;
  if (model->derivative == 0) {
    nuclear_repulsion_energy = nr.CalcPointNuclearEnergy(nuclear_charges);
    if (natoms > 1)
      dispersion_applied =
          d3.GrimmeDispersionEnergy(*input, mol_qm, model->scf_method, dispersion_energy);
  } else {
    // Both gradients get one zero vector per QM atom before use, so the dispersion gradient has
    // the right length and is zero even when the call below is skipped for a single atom.
    nuclear_repulsion_gradient.assign(natoms, Vec3D());
    nuclear_repulsion_energy =
        nr.CalcPointNuclearEnergyGrad(nuclear_charges, nuclear_repulsion_gradient.data());
    dispersion_gradient.assign(natoms, Vec3D());
    if (natoms > 1)
      dispersion_applied = d3.GrimmeDispersionEnergyGrad(*input, mol_qm, model->scf_method,
                                                         dispersion_gradient.data(), dispersion_energy);
  }
}

// Fills the multipole and differential matrices up to the given order, then derives overlap and
// kinetic energy from the differential set. The order must be at least 2, because component 9 is
// read below. Needs pair_data of the same geometry, and has to run before CalcCoreMatrix.
void ComputationalData::CalcPolynomialMatrices(int order, const Vec3D& origin) {
  lmprintf(print_details, "Calculate multipole and differential matrices ...");
  Timer timer;
  const int n = num_basis;
  // Number of Cartesian monomials of degree 0 to order: order 2 gives 3 * 4 * 5 / 6 = 10, that is
  // 1 + 3 + 6. Order 1 would give only 4.
  const int components = (order + 1) * (order + 2) * (order + 3) / 6;
  multipole_matrices.assign(components, Eigen::MatrixXd::Zero(n, n));
  differential_matrices.assign(components, Eigen::MatrixXd::Zero(n, n));
  angular_momentum_matrices.assign(3, Eigen::MatrixXd::Zero(n, n));
  {
    PolynomialMatrix builder(basis.GetMaxL(), basis.GetMaxB(), order);
    builder.CalcMultipole(basis, pair_data, angular_type, origin, order, multipole_matrices);
    if (model->derivative == 0) {
      builder.CalcDifferential(basis, pair_data, angular_type, order, differential_matrices);
    } else {
      // One full set of matrices for each of the 3 coordinates of each QM atom.
      // differential_matrices is still all zero here, which makes it a template of the right
      // shape; after the builder call it would no longer be one.
      differential_matrix_derivatives.assign(3 * mol_qm.GetNumAtoms(), differential_matrices);
      builder.CalcDifferentialD1(basis, pair_data, angular_type, order, differential_matrices,
                                 differential_matrix_derivatives);
    }
  }
  // Component 0 is the operator of order zero, which differentiates nothing and so leaves the
  // plain overlap.
  overlap_matrix = differential_matrices[0];
  // Components run 1, x, y, z, xx, xy, xz, yy, yz, zz, so 4, 7 and 9 are the pure second
  // derivatives. Their sum is the Laplacian, and the kinetic energy is -1/2 of it in atomic units.
  kinetic_matrix = -0.5 * (differential_matrices[4] + differential_matrices[7] + differential_matrices[9]);
  if (model->derivative == 1) {
    // The loop appends, so without clearing, a second geometry would add its matrices behind the
    // old ones and the coordinate index would point at stale data.
    overlap_matrix_derivatives.clear();
    kinetic_matrix_derivatives.clear();
    for (const auto& d : differential_matrix_derivatives) {
      overlap_matrix_derivatives.push_back(d[0]);
      kinetic_matrix_derivatives.push_back(-0.5 * (d[4] + d[7] + d[9]));
    }
  }
  lmprintf(print_details, " done (%.3f seconds)\n", timer.Seconds());

  lmprintf(print_details, "Diagonalize the overlap matrix ...");
  Timer diag;
  // Only the eigenvalues are needed. Eigen returns them in increasing order, so element 0 is the
  // smallest.
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(overlap_matrix, Eigen::EigenvaluesOnly);
  const double smallest = n > 0 ? es.eigenvalues()(0) : 0.0;
  lmprintf(print_details, " done (%.3f seconds)\n", diag.Seconds());
  lmprintf(print_details, " Minimum eigenvalue of the overlap matrix: %.8E\n", smallest);
  lmprintf(print_details, " Linear dependence threshold:              %.8E\n", linear_dependence);
  // Without functions (no "basis" block) there is nothing to test; the SCF set-up reports the
  // missing functions.
  if (n > 0 && smallest < linear_dependence)
    RunStatus::ErrorTerminate(
        "The basis set is linear dependence since the minimum eigenvalue of its overlap matrix "
        "(%.8E) is less than \"LinearDependenceThreshold\" (%.8E). (in %s at line %d, %s)",
        smallest, linear_dependence, VEXALO_WHERE);
}

// The nuclear charges come in already negated, so the matrix has the sign of an attraction without
// a further factor here. MM point charges, if there are any, are evaluated in a matrix of their
// own and added at the end; with none, that addition is zero.
void ComputationalData::CalcElectronNuclearAttractionMatrix() {
  lmprintf(print_details, "Calculate electron-nuclear attraction energy matrix ...");
  Timer timer;
  const int n = num_basis;
  attraction_matrix = Eigen::MatrixXd::Zero(n, n);
  ElectronNuclearAttractionMatrix builder(basis.GetMaxL(), basis.GetMaxB());
  if (model->derivative == 0) {
    builder.CalcPointElectricField(basis, pair_data, angular_type, nuclear_charges, attraction_matrix);
  } else {
    // attraction_matrix is still zero at this point and serves as the template for the 3N
    // derivative matrices.
    attraction_matrix_derivatives.assign(3 * mol_qm.GetNumAtoms(), attraction_matrix);
    builder.CalcPointElectricFieldD1(basis, pair_data, angular_type, nuclear_charges,
                                     attraction_matrix, attraction_matrix_derivatives);
  }
  Eigen::MatrixXd environment = Eigen::MatrixXd::Zero(n, n);
  if (!mm_point_charges.empty())
    builder.CalcPointElectricField(basis, pair_data, angular_type, mm_point_charges, environment);
  attraction_matrix += environment;
  lmprintf(print_details, " done (%.3f seconds)\n", timer.Seconds());
}

void ComputationalData::CalcPseudopotentialEnergyMatrix() {
  // The zero matrices are set up before the early return, because CalcCoreMatrix adds this term
  // and its derivatives unconditionally and Eigen needs equal sizes in a sum.
  pseudopotential_matrix = Eigen::MatrixXd::Zero(num_basis, num_basis);
  if (model->derivative == 1)
    pseudopotential_matrix_derivatives.assign(3 * mol_qm.GetNumAtoms(), pseudopotential_matrix);
  if (ecp_data.GetPseudoPotentials().empty()) {
    lmprintf(print_details, "No pseudopotential matrix needs to be calculated.\n");
    return;
  }
  lmprintf(print_details, "Calculate pseudopotential matrix ...");
  Timer timer;
  PseudoPotentialMatrix builder(basis.GetMaxL(), basis.GetMaxB(), ecp_data);
  if (model->derivative == 0)
    builder.Calc(basis, pair_data, angular_type, pseudopotential_matrix);
  else
    builder.CalcD1(basis, pair_data, angular_type, pseudopotential_matrix,
                   pseudopotential_matrix_derivatives);
  lmprintf(print_details, " done (%.3f seconds)\n", timer.Seconds());
}

// Sums the three one-electron terms, so all of them must have been computed for the current
// geometry first. The derivative lists share the index c over 3N coordinates, which lets them be
// added entry by entry.
void ComputationalData::CalcCoreMatrix() {
  lmprintf(print_details, "Calculate core matrix ... ");
  core_matrix = kinetic_matrix + attraction_matrix + pseudopotential_matrix;
  if (model->derivative == 1) {
    core_matrix_derivatives.clear();
    for (size_t c = 0; c < kinetic_matrix_derivatives.size(); ++c)
      core_matrix_derivatives.push_back(kinetic_matrix_derivatives[c] +
                                        attraction_matrix_derivatives[c] +
                                        pseudopotential_matrix_derivatives[c]);
  }
  lmprintf(print_details, "done\n");
}

// Replaces the repulsion builder and fills its estimates from the current pair data, so the new
// builder starts with none from an earlier geometry. The class owns it through a raw pointer: a
// copy of eri_matrix taken before this call dangles afterwards.
void ComputationalData::CalcSchwarzEstimates() {
  lmprintf(print_details, "Calculate Schwarz estimates ...");
  Timer timer;
  uint64_t memory = RunStatus::GetMemorySize();
  // A memory size of 0 is raised to 1, so the builder is not handed a zero limit.
  if (memory == 0) memory = 1;
  uint64_t disk = RunStatus::GetDiskSize();
  // A disk size of 0 means no explicit limit: the free space at the scratch path is used instead,
  // as found at this moment.
  if (disk == 0) disk = ComputationalResource::GetFreeDiskSize(RunStatus::GetScratchPath());
  delete eri_matrix;
  eri_matrix = new ElectronRepulsionMatrix(basis.GetMaxL(), basis.GetMaxB(), memory, disk);
  eri_matrix->CalcSchwarzEstimates(basis, angular_type, pair_data);
  lmprintf(print_details, " done (%.3f seconds)\n", timer.Seconds());
}

}  // namespace vexalo
