// The SCF/CHARMM model: the partition into a QM region and MM atoms, link atoms at covalent
// boundaries, the MM point charges the QM region sees, the boundary restraints and the QM/MM
// energy total.
#include <algorithm>
#include <cmath>
#include <limits>

#include "geom/ComputationalGeometry.h"
#include "model/ComputationalData.h"
#include "scf/ElectronNuclearAttractionMatrix.h"
#include "system/Constants.h"
#include "system/RunStatus.h"
#include "system/Format.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

// Bond force constant of the boundary restraints: 2000 kcal/mol/Angstrom^2 taken over with the
// gradient factor, in Hartree/Bohr^2.
constexpr double kBoundaryBondForceConstant = 2000.0 * Constants::kcalpmolpAngstromToHartreepBohr;

bool Contains(const std::vector<int>& sorted, int value) {
  return std::binary_search(sorted.begin(), sorted.end(), value);
}

}  // namespace

void ComputationalData::BuildQuantumChemistryCHARMMModel() {
  SetPrintDetails();
  SetQMMM();
  BuildMolecule();
  BuildWholeCHARMMForceField();
  BuildMMRegionCHARMMElectricField();
  BuildQMRegionCHARMMElectricField();
  SetBasisSetInfo();
  BuildBasisSet();
  BuildPseudoPotential();
  CheckBasisSanity();
  BuildPointElectricField();
  CalcGTOPairData();
  CalcNuclearRepulsion();
  CalcPolynomialMatrices(2, Vec3D(0.0, 0.0, 0.0));
  CalcElectronNuclearAttractionMatrix();
  CalcPseudopotentialEnergyMatrix();
  CalcCoreMatrix();
  CalcSchwarzEstimates();
  BuildDFTGrids();
  // The continuum model belongs to the quantum-chemical kind alone: a "pcm" block of a QM/MM
  // step would otherwise pass without effect (and without the unread-block warning, since the
  // atomic-density guess reads it for its own steps).
  std::vector<std::string> pcm_lines;
  if (input->GetOption("pcm", pcm_lines) && !pcm_lines.empty())
    RunStatus::Warn("Block \"pcm\" has no effect on a QM/MM step: its QM region is computed "
                    "without a continuum.");
}

void ComputationalData::BuildQMMMRegions() {
  const bool p = print_details;
  imomm_engine.Clear();
  pho_atoms.clear();
  pho_molecules.clear();
  pho_basis.clear();
  pho_min_basis.clear();
  BuildQuantumChemicalMolecule();
  const int n = mol_all.GetNumAtoms();
  std::vector<int> qm_atoms;
  for (const auto& entry : qm_region) qm_atoms.push_back(entry.first);
  // One "qm_region" line gives an ascending list without repeats; the set operations below rely
  // on it.
  std::sort(qm_atoms.begin(), qm_atoms.end());

  lmprintf(p, "Build QM/MM regions:\n");
  lmprintf(p, "# of QM atoms: %d\n", static_cast<int>(qm_region.size()));
  lmprintf(p, " Indices: ");
  for (const auto& entry : qm_region) lmprintf(p, "%d ", entry.first + 1);
  lmprintf(p, "\n");
  mm_atoms.clear();
  for (int i = 0; i < n; ++i)
    if (!Contains(qm_atoms, i)) mm_atoms.push_back(i);
  lmprintf(p, "# of MM atoms: %d\n", static_cast<int>(mm_atoms.size()));
  lmprintf(p, "Link atoms algorithm: %s\n", boundary_kind == 1 ? "IMOMM" : "PHO");
  if (boundary_kind == 0 && model->kind != 2)
    RunStatus::ErrorTerminate("PHO can only work with DFT/MM. (in %s at line %d, %s)", VEXALO_WHERE);

  lmprintf(p, "Boundary:\n");
  std::vector<int> bonded, mm_side, qm_side, further;
  for (size_t i = 0; i < qm_region.size(); ++i) {
    auto& entry = qm_region[i];
    const int a = entry.first;
    lmprintf(p, " QM atom %d:", a + 1);
    charmm.GetBondedAtoms(a, bonded);
    mm_side.clear();
    qm_side.clear();
    for (int b : bonded) (Contains(qm_atoms, b) ? qm_side : mm_side).push_back(b);
    entry.second.clear();
    if (mm_side.empty()) {
      lmprintf(p, " No MM atoms bond to it.\n");
      continue;
    }
    const std::string& symbol = mol_qm.GetSymbols()[i];
    if (symbol != "C")
      RunStatus::ErrorTerminate(
          "The boundary atom \"%s\" index \"%d\" is not a carbon. (in %s at line %d, %s)",
          symbol.c_str(), a + 1, VEXALO_WHERE);
    if (mm_side.size() != 3)
      RunStatus::ErrorTerminate(
          "The boundary atom \"%s\" index \"%d\" is linked with %d MM atoms. Only sp3 carbon with 3 "
          "linked MM atoms are supported to be the link. (in %s at line %d, %s)",
          symbol.c_str(), a + 1, static_cast<int>(mm_side.size()), VEXALO_WHERE);
    // Both boundary treatments need exactly one QM neighbour: the link atom caps the bond to it,
    // and the hybrid-orbital restraint takes it as the fourth bonded atom of the carbon.
    if (qm_side.size() != 1)
      RunStatus::ErrorTerminate(
          "The boundary atom \"%s\" index \"%d\" is linked with %d QM atoms. Only sp3 carbon with 3 "
          "linked MM atoms are supported to be the link. (in %s at line %d, %s)",
          symbol.c_str(), a + 1, static_cast<int>(qm_side.size()), VEXALO_WHERE);
    if (boundary_kind == 1) {
      int q = 0;
      while (qm_region[q].first != qm_side[0]) ++q;
      const auto& coords = mol_qm.GetCRTcoordsAngstrom();
      const double d = mol_qm.GetElementInformation()[q].covalentRadiusI + 0.32;
      const Vec3D link = imomm_engine.Push(q, static_cast<int>(i), coords[q], coords[i], d);
      mol_qm.ReplaceAtom(static_cast<int>(i), 1, link);
      lmprintf(p, " A hydrogen is capped at (%.3f, %.3f, %.3f) Angstrom.\n", link.x, link.y, link.z);
    } else {
      // The carbon stays in the quantum calculation; its hybrids are built from the minimal
      // basis projected onto its own functions.
      const Vec3D& x = mol_qm.GetCRTcoordsAngstrom()[i];
      const std::string line = Format(" C  %f  %f  %f", x.x, x.y, x.z);
      std::vector<std::string> basis_lines;
      input->GetOption("basis", basis_lines);
      lmprintf(p, " Minimum basis set applied.");
      Molecule atom;
      atom.Load({line});
      // Built from symbols and positions: the basis sets keep no pointer into pho_molecules.
      BasisSetData job_basis, min_basis;
      min_basis.Build(atom.GetSymbols(), atom.GetCRTcoordsBohr(), {"sto-3g"});
      job_basis.Build(atom.GetSymbols(), atom.GetCRTcoordsBohr(), basis_lines);
      pho_atoms.push_back(static_cast<int>(i));
      pho_molecules.push_back(atom);
      pho_basis.push_back(job_basis);
      pho_min_basis.push_back(min_basis);
      lmprintf(p, "\n");
    }
    for (int m : mm_side) {
      charmm.GetBondedAtoms(m, bonded);
      further.clear();
      for (int b : bonded)
        if (!Contains(qm_atoms, b)) further.push_back(b);
      entry.second.push_back({m, further});
      lmprintf(p, "  MM atom %d", m + 1);
      if (further.empty()) {
        lmprintf(p, ": No MM atoms bond to it.");
      } else {
        lmprintf(p, " has %d bonded MM atoms: ", static_cast<int>(further.size()));
        for (int b : further) lmprintf(p, "%d ", b + 1);
      }
      lmprintf(p, "\n");
    }
  }
  lmprintf(p, "\n");
  charmm_topology.ExtractSubTopology(qm_atoms, top_qm);
  qm_mm_grad.assign(qm_region.size(), Vec3D());
  qmmm_correction_grad.assign(n, Vec3D());
  polarized_qm_grad.assign(n, Vec3D());
  qmmm_grad.assign(n, Vec3D());
}

void ComputationalData::BuildMMRegionCHARMMElectricField() {
  mm_point_charges.clear();
  const std::vector<double>& q = charmm.GetCharges();
  const auto& bohr = mol_all.GetCRTcoordsBohr();
  if (!charmm.UseCutoff()) {
    for (int j : mm_atoms) mm_point_charges.emplace_back(-q[j], bohr[j]);
    return;
  }
  std::vector<int> qm_atoms;
  for (const auto& entry : qm_region) qm_atoms.push_back(entry.first);
  std::sort(qm_atoms.begin(), qm_atoms.end());
  const auto& angstrom = mol_all.GetCRTcoordsAngstrom();
  charmm.UpdatePairList(angstrom.data());
  const auto& pairs = charmm.GetPairList();
  std::vector<int> seen;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const bool i_qm = Contains(qm_atoms, static_cast<int>(i));
    for (int j : pairs[i]) {
      if (i_qm) seen.push_back(j);
      if (Contains(qm_atoms, j)) seen.push_back(static_cast<int>(i));
    }
  }
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  mm_atoms.clear();
  for (int j : seen)
    if (!Contains(qm_atoms, j)) mm_atoms.push_back(j);
  const double* box = charmm.GetPBC();
  for (int j : mm_atoms) {
    if (box == nullptr) {
      mm_point_charges.emplace_back(-q[j], bohr[j]);
      continue;
    }
    // Under periodic boundaries the QM region sees the image of the MM atom nearest to it, as
    // the pair list that selected the atom does.
    Vec3D best;
    double best_r2 = std::numeric_limits<double>::max();
    for (int a : qm_atoms) {
      Vec3D d(angstrom[j].x - angstrom[a].x, angstrom[j].y - angstrom[a].y,
              angstrom[j].z - angstrom[a].z);
      d.x -= box[0] * std::round(d.x / box[0]);
      d.y -= box[1] * std::round(d.y / box[1]);
      d.z -= box[2] * std::round(d.z / box[2]);
      const double r2 = d.x * d.x + d.y * d.y + d.z * d.z;
      if (r2 < best_r2) {
        best_r2 = r2;
        best = Vec3D(angstrom[a].x + d.x, angstrom[a].y + d.y, angstrom[a].z + d.z);
      }
    }
    const double f = Constants::AngstromToBohr;
    mm_point_charges.emplace_back(-q[j], Vec3D(best.x * f, best.y * f, best.z * f));
  }
}

void ComputationalData::BuildQMRegionCHARMMElectricField() {}

void ComputationalData::CalcIMOMMConstraintTerms() {
  const auto& records = imomm_engine.GetWilsonBs();
  if (records.empty()) return;
  if (model->kind != 2 && model->kind != 4 && model->kind != 6)
    RunStatus::ErrorTerminate("Invalid method in IMOMM method: %d. (in %s at line %d, %s)",
                              model->kind, VEXALO_WHERE);
  // The restraint is in Hartree and Hartree/Bohr; the NDDO/MM correction is kept in kcal/mol
  // and kcal/mol/Angstrom.
  const bool nddo = model->kind == 4;
  double& correction = nddo ? nddomm_correction : qmmm_correction;
  std::vector<Vec3D>& correction_grad = nddo ? nddomm_correction_gradient : qmmm_correction_grad;
  const double e_unit = nddo ? 1.0 / Constants::kcalpmolToHartree : 1.0;
  const double g_unit = nddo ? 1.0 / Constants::kcalpmolpAngstromToHartreepBohr : 1.0;
  const auto& x = mol_all.GetCRTcoordsBohr();
  const auto& atoms = charmm_topology.GetAtoms();
  double energy = 0.0;
  for (const auto& record : records) {
    const int Q = qm_region[record.qmIndex].first;
    const int C = qm_region[record.mmIndex].first;
    CHARMMParameterFiles::BondParam param;
    // The whole-system force field has refused a bond without parameters already.
    charmm_files.GetBondParam(atoms[Q].type, atoms[C].type, param);
    const double b0 = param.b0 * Constants::AngstromToBohr;
    Vec3D d[2];
    const double r = ComputationalGeometry::CalcLengthD1(x[Q], x[C], d);
    energy += kBoundaryBondForceConstant * (r - b0) * (r - b0);
    if (model->derivative == 1) {
      const double g = 2.0 * kBoundaryBondForceConstant * (r - b0) * g_unit;
      correction_grad[Q] = Vec3D(correction_grad[Q].x + g * d[0].x, correction_grad[Q].y + g * d[0].y,
                                 correction_grad[Q].z + g * d[0].z);
      correction_grad[C] = Vec3D(correction_grad[C].x + g * d[1].x, correction_grad[C].y + g * d[1].y,
                                 correction_grad[C].z + g * d[1].z);
    }
  }
  correction += energy * e_unit;
}

void ComputationalData::CalcPHOBoundaryConstraintTerms() {
  if (pho_atoms.empty()) return;
  // Restraints on the bond to the QM neighbour and on the six angles at each boundary carbon,
  // which the hybrid orbitals alone do not hold in place. The reference angle is 109.47
  // degrees and the reference length is converted with 1.8897259886 bohr per Angstrom.
  const double k_angle = 300.0 * Constants::kcalpmolpAngstromToHartreepBohr;
  const double theta0 = 1.9106119321581925;
  const double bohr_per_angstrom = 1.8897259886;
  const auto& x = mol_all.GetCRTcoordsBohr();
  const auto& atoms = charmm_topology.GetAtoms();
  const bool derivative = model->derivative == 1;
  auto add = [&](int atom, double f, const Vec3D& d) {
    Vec3D& g = qmmm_correction_grad[atom];
    g = Vec3D(g.x + f * d.x, g.y + f * d.y, g.z + f * d.z);
  };
  double sum_r = 0.0, sum_a = 0.0;
  std::vector<int> bonded;
  for (int b : pho_atoms) {
    const int C = qm_region[b].first;
    const auto& neighbours = qm_region[b].second;
    const int M[3] = {neighbours[0].first, neighbours[1].first, neighbours[2].first};
    // The fourth bonded atom is the QM neighbour: the region set-up has refused a boundary
    // carbon without exactly three MM and one QM neighbour.
    charmm.GetBondedAtoms(C, bonded);
    const int Q = bonded[0] + bonded[1] + bonded[2] + bonded[3] - M[0] - M[1] - M[2];
    CHARMMParameterFiles::BondParam param;
    charmm_files.GetBondParam(atoms[Q].type, atoms[C].type, param);
    const double b0 = param.b0 * bohr_per_angstrom;
    Vec3D dr[2];
    const double r = ComputationalGeometry::CalcLengthD1(x[C], x[Q], dr);
    sum_r += (r - b0) * (r - b0);
    // The six angles in the order (M1 M2) (M1 M3) (M1 Q) (M2 M3) (M2 Q) (M3 Q).
    const int ends[6][2] = {{M[0], M[1]}, {M[0], M[2]}, {M[0], Q}, {M[1], M[2]}, {M[1], Q}, {M[2], Q}};
    for (const auto& e : ends) {
      Vec3D d[3];
      const double a = ComputationalGeometry::CalcAngleD1(x[e[0]], x[C], x[e[1]], d) - theta0;
      sum_a += a * a;
      if (derivative) {
        add(e[0], 2.0 * k_angle * a, d[0]);
        add(C, 2.0 * k_angle * a, d[1]);
        add(e[1], 2.0 * k_angle * a, d[2]);
      }
    }
    if (derivative) {
      add(C, 2.0 * kBoundaryBondForceConstant * (r - b0), dr[0]);
      add(Q, 2.0 * kBoundaryBondForceConstant * (r - b0), dr[1]);
    }
  }
  qmmm_correction += kBoundaryBondForceConstant * sum_r + k_angle * sum_a;
}

void ComputationalData::CalcQMMMCorrection() {
  std::vector<Vec3D> coords = mol_qm.GetCRTcoordsAngstrom();
  qm_mm_grad.assign(qm_region.size(), Vec3D());
  qm_mm_energy = charmm_qm.CalcEnergyGrad(coords.data(), qm_mm_grad.data());
  NuclearRepulsion nr;
  double e_pc = 0.0;
  if (model->derivative == 0) {
    e_pc = nr.CalcPointNuclearEnergy(nuclear_charges, mm_point_charges);
  } else {
    std::vector<Vec3D> g_nuc(nuclear_charges.size(), Vec3D()), g_mm(mm_point_charges.size(), Vec3D());
    e_pc = nr.CalcPointNuclearEnergyGrad(nuclear_charges, mm_point_charges, g_nuc.data(), g_mm.data());
    // Everything that acts on a QM-region position, the cap's included, is collected per
    // position and handed through the link-atom Jacobian to the real atoms.
    const double f = Constants::kcalpmolpAngstromToHartreepBohr;
    for (size_t k = 0; k < g_nuc.size(); ++k)
      g_nuc[k] = Vec3D(g_nuc[k].x - f * qm_mm_grad[k].x, g_nuc[k].y - f * qm_mm_grad[k].y,
                       g_nuc[k].z - f * qm_mm_grad[k].z);
    imomm_engine.Transform(g_nuc);
    for (size_t k = 0; k < g_nuc.size(); ++k) qmmm_correction_grad[qm_region[k].first] = g_nuc[k];
    for (size_t j = 0; j < g_mm.size(); ++j) qmmm_correction_grad[mm_atoms[j]] = g_mm[j];
  }
  qmmm_correction = e_pc - Constants::kcalpmolToHartree * qm_mm_energy;
  CalcPHOBoundaryConstraintTerms();
  CalcIMOMMConstraintTerms();
}

void ComputationalData::CalcPolarizedQMGrads() {
  if (model->derivative != 1) return;
  const int nqm = mol_qm.GetNumAtoms();
  const Eigen::MatrixXd D = scf_results.density_alpha + scf_results.density_beta;
  ElectronNuclearAttractionMatrix builder(basis.GetMaxL(), basis.GetMaxB());
  const Eigen::MatrixXd zero = Eigen::MatrixXd::Zero(num_basis, num_basis);
  std::vector<Eigen::MatrixXd> centres(3 * nqm, zero), charge(3, zero);
  for (size_t j = 0; j < mm_atoms.size(); ++j) {
    builder.CalcPointChargeD1(basis, pair_data, angular_type, {mm_point_charges[j]}, centres, charge);
    polarized_qm_grad[mm_atoms[j]] = Vec3D(D.cwiseProduct(charge[0]).sum(), D.cwiseProduct(charge[1]).sum(),
                                           D.cwiseProduct(charge[2]).sum());
  }
  // The SCF gradient and the charges' pull on the basis centres, per QM-region position; the
  // cap's share goes through the link-atom Jacobian like every other term at its position.
  std::vector<Vec3D> g = scf_results.gradient;
  g.resize(nqm, Vec3D());
  for (int a = 0; a < nqm; ++a)
    g[a] = Vec3D(g[a].x + D.cwiseProduct(centres[3 * a]).sum(), g[a].y + D.cwiseProduct(centres[3 * a + 1]).sum(),
                 g[a].z + D.cwiseProduct(centres[3 * a + 2]).sum());
  imomm_engine.Transform(g);
  for (int a = 0; a < nqm; ++a) polarized_qm_grad[qm_region[a].first] = g[a];
  // With projected hybrid orbitals the SCF gradient ends with three entries per boundary atom,
  // one per MM neighbour.
  for (size_t b = 0; b < pho_atoms.size(); ++b)
    for (int c = 0; c < 3; ++c) {
      const size_t at = nqm + 3 * b + c;
      if (at >= scf_results.gradient.size()) continue;
      const Vec3D& s = scf_results.gradient[at];
      Vec3D& m = polarized_qm_grad[qm_region[pho_atoms[b]].second[c].first];
      m = Vec3D(m.x + s.x, m.y + s.y, m.z + s.z);
    }
}

void ComputationalData::CalcQMMMEnergyGrad() {
  CalcCHARMMEnergyGrad();
  const int n = mol_all.GetNumAtoms();
  if (model->derivative == 1) {
    qmmm_correction_grad.assign(n, Vec3D());
    polarized_qm_grad.assign(n, Vec3D());
  }
  CalcQMMMCorrection();
  const double polarized = scf_results.scf_energy;
  const double mm = Constants::kcalpmolToHartree * charmm_energy;
  qmmm_energy = polarized + qmmm_correction + mm;
  if (model->derivative == 1) {
    CalcPolarizedQMGrads();
    const double f = Constants::kcalpmolpAngstromToHartreepBohr;
    qmmm_grad.assign(n, Vec3D());
    for (int i = 0; i < n; ++i)
      qmmm_grad[i] = Vec3D(f * charmm_gradient[i].x + polarized_qm_grad[i].x + qmmm_correction_grad[i].x,
                           f * charmm_gradient[i].y + polarized_qm_grad[i].y + qmmm_correction_grad[i].y,
                           f * charmm_gradient[i].z + polarized_qm_grad[i].z + qmmm_correction_grad[i].z);
  }
  mprintf("Total QM/MM energy\n");
  mprintf("==================\n");
  mprintf("Polarized QM energy:     %15.8f Hartree\n", polarized);
  mprintf("Whole system MM energy:  %15.8f Hartree\n", mm);
  mprintf("QM/MM energy correction: %15.8f Hartree\n", qmmm_correction);
  mprintf("------------------------------------------------\n");
  mprintf("QM/MM energy:            %15.8f Hartree\n", qmmm_energy);
  mprintf("\n");
}

}  // namespace vexalo
