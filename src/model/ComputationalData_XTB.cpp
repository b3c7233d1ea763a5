// The xTB and xTB/CHARMM models: the QM region evaluated with GFN1-xTB or GFN2-xTB through the
// tight-binding wrapper, for xTB/CHARMM in the field of the MM point charges, and the total of
// the whole system that adds the CHARMM energy, removes the MM terms inside the QM region and
// adds the link-bond restraints.
#include <tuple>
#include <vector>

#include "model/ComputationalData.h"
#include "system/Constants.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

Vec3D Sum(const Vec3D& a, const Vec3D& b) { return Vec3D(a.x + b.x, a.y + b.y, a.z + b.z); }
Vec3D Scaled(double f, const Vec3D& a) { return Vec3D(f * a.x, f * a.y, f * a.z); }

std::vector<double> Flat(const std::vector<Vec3D>& v) {
  std::vector<double> flat(3 * v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    flat[3 * i] = v[i].x;
    flat[3 * i + 1] = v[i].y;
    flat[3 * i + 2] = v[i].z;
  }
  return flat;
}

}  // namespace

void ComputationalData::BuildXTBModel() {
  SetPrintDetails();
  BuildMolecule();
  SetQMRegionToAllAtoms();
  BuildQuantumChemicalMolecule();
  BuildXTBPotential();
}

void ComputationalData::BuildXTBMMModel() {
  SetPrintDetails();
  SetQMMM();
  BuildMolecule();
  BuildWholeCHARMMForceField();
  BuildMMRegionCHARMMElectricField();
  BuildQMRegionCHARMMElectricField();
  BuildXTBPotential();
}

void ComputationalData::BuildXTBPotential() {
  const bool p = print_details;
  xTBPotential::xTBArgs args;
  std::vector<std::string> lines;
  if (input->GetOption("xtb", lines)) args.Set(lines);
  if (model->finite_differences) {
    args.accuracy = xTBPotential::kFiniteDifferenceAccuracy;
    args.turned_frame = true;
  }
  lmprintf(p, "xTB references:\n");
  lmprintf(p, " GFN1-xTB: S. Grimme, C. Bannwarth, P. Shushkov, J. Chem. Theory Comput. 2017, 13, "
              "1989-2009.\n");
  lmprintf(p, " GFN2-xTB: C. Bannwarth, S. Ehlert, S. Grimme, J. Chem. Theory Comput. 2019, 15, "
              "1652-1671.\n");
  lmprintf(p, "\n");
  lmprintf(p, "xTB arguments:\n");
  lmprintf(p, " System charge          (chrg):   %.0f\n", args.chrg);
  lmprintf(p, " # of unpaired electrons (uhf):   %d\n", args.uhf);
  lmprintf(p, " GFN-xTB parametrization (gfn):   %d\n", args.gfn);
  lmprintf(p, " Solvent                (gbsa):   %s\n", args.gbsa.empty() ? "No solvent" : args.gbsa.c_str());
  lmprintf(p, " Electronic temperature (etemp):  %.5f\n", args.etemp);
  lmprintf(p, " Assigned parametr file (vparam): %s\n", args.vparam.empty() ? "No" : args.vparam.c_str());
  // Electron counts the library cannot serve: it returns NaN without electrons, nonsense for a
  // negative count, aborts the process for more unpaired electrons than electrons and quietly
  // computes another spin state for a count of the wrong parity. The count of valence electrons
  // here is never below the library's own (its cores are noble-gas or filled-d shells, even in
  // number like these).
  const int electrons = mol_qm.GetNumValenceElectrons() - static_cast<int>(args.chrg);
  if (electrons < 1)
    RunStatus::ErrorTerminate(
        "There are %d valence electrons with the total charge %.0f (chrg); an xTB calculation needs at least one. "
        "(in %s at line %d, %s)",
        electrons, args.chrg, VEXALO_WHERE);
  if (args.uhf < 0 || args.uhf > electrons || (args.uhf > 0 && (electrons - args.uhf) % 2 != 0))
    RunStatus::ErrorTerminate(
        "Invalid number of unpaired electrons (uhf) %d for %d valence electrons. It should be between 0 and the "
        "number of electrons, with the same parity. (in %s at line %d, %s)",
        args.uhf, electrons, VEXALO_WHERE);
  const int n = mol_qm.GetNumAtoms();
  xtb_gradient.assign(n, Vec3D());
  const std::vector<double> bohr = Flat(mol_qm.GetCRTcoordsBohr());
  xtb.InitializexTBEnvironment(args, n, mol_qm.GetCharges().data(), bohr.data());
  xtb.num_alpha_electrons = (electrons + args.uhf + 1) / 2;
}

void ComputationalData::CalcXTBEnergyGrad() {
  lmprintf(print_details, "\n");
  xTBPotential::xTBExternalChargeInfo charges;
  if (model->kind == 6) {
    const std::vector<double>& q = charmm.GetCharges();
    charges.count = static_cast<int>(mm_atoms.size());
    charges.charges.resize(charges.count);
    charges.positions.resize(charges.count);
    for (int i = 0; i < charges.count; ++i) {
      charges.charges[i] = q[mm_atoms[i]];
      // The embedding charges' positions: under periodic boundaries the image of each MM atom
      // nearest to the QM region, as the pair list that chose it sees it.
      charges.positions[i] = std::get<1>(mm_point_charges[i]);
    }
    charges.gradients.assign(charges.count, Vec3D());
  }
  const int n = mol_qm.GetNumAtoms();
  xtb_gradient.assign(n, Vec3D());
  std::vector<double> gradient(3 * n, 0.0);
  const std::vector<double> bohr = Flat(mol_qm.GetCRTcoordsBohr());
  xtb_energy = xtb.CalcEnergyGrad(bohr.data(), gradient.data(), &charges);
  for (int a = 0; a < n; ++a) xtb_gradient[a] = Vec3D(gradient[3 * a], gradient[3 * a + 1], gradient[3 * a + 2]);
  if (model->kind == 6) {
    xtbmm_correction_gradient.assign(mol_all.GetNumAtoms(), Vec3D());
    for (int i = 0; i < charges.count; ++i) xtbmm_correction_gradient[mm_atoms[i]] = charges.gradients[i];
  }
}

void ComputationalData::CalcXTBMMCorrection() {
  const double f = Constants::kcalpmolpAngstromToHartreepBohr;
  // The xTB gradient on each link hydrogen goes onto the QM atom and the boundary atom it caps.
  if (boundary_kind == 1) imomm_engine.Transform(xtb_gradient);
  xtbmm_correction = 0.0;
  std::vector<Vec3D> coords = mol_qm.GetCRTcoordsAngstrom();
  qm_mm_grad.assign(qm_region.size(), Vec3D());
  qm_mm_energy = charmm_qm.CalcEnergyGrad(coords.data(), qm_mm_grad.data());
  if (model->derivative == 1) {
    // The QM-region force field is evaluated at the QM-region positions, the link hydrogens'
    // included, so its gradient takes the same chain rule as the xTB gradient.
    std::vector<Vec3D> g(qm_mm_grad.size());
    for (size_t i = 0; i < g.size(); ++i) g[i] = Scaled(-f, qm_mm_grad[i]);
    imomm_engine.Transform(g);
    for (size_t i = 0; i < g.size(); ++i) {
      const int a = qm_region[i].first;
      xtbmm_correction_gradient[a] = Sum(xtbmm_correction_gradient[a], g[i]);
    }
  }
  xtbmm_correction = -(qm_mm_energy * Constants::kcalpmolToHartree);
  // The link-bond restraints are collected in the QM/MM correction terms and added here.
  qmmm_correction = 0.0;
  qmmm_correction_grad.assign(mol_all.GetNumAtoms(), Vec3D());
  CalcIMOMMConstraintTerms();
  xtbmm_correction += qmmm_correction;
  if (model->derivative == 1)
    for (size_t a = 0; a < qmmm_correction_grad.size(); ++a)
      xtbmm_correction_gradient[a] = Sum(xtbmm_correction_gradient[a], qmmm_correction_grad[a]);
}

void ComputationalData::CalcXTBMMEnergyGrad() {
  const int n = mol_all.GetNumAtoms();
  xtbmm_gradient.assign(n, Vec3D());
  if (static_cast<int>(xtbmm_correction_gradient.size()) != n) xtbmm_correction_gradient.assign(n, Vec3D());
  CalcCHARMMEnergyGrad();
  CalcXTBMMCorrection();
  const double mm = charmm_energy * Constants::kcalpmolToHartree;
  xtbmm_energy = xtb_energy + xtbmm_correction + mm;
  if (model->derivative == 1) {
    const double f = Constants::kcalpmolpAngstromToHartreepBohr;
    for (int a = 0; a < n; ++a) xtbmm_gradient[a] = Sum(Scaled(f, charmm_gradient[a]), xtbmm_correction_gradient[a]);
    for (size_t j = 0; j < qm_region.size(); ++j) {
      const int a = qm_region[j].first;
      xtbmm_gradient[a] = Sum(xtbmm_gradient[a], xtb_gradient[j]);
    }
  }
  mprintf("Total xTB/MM energy\n");
  mprintf("==================\n");
  mprintf("Polarized xTB energy:     %15.8f Hartree\n", xtb_energy);
  mprintf("Whole system MM energy:   %15.8f Hartree\n", mm);
  mprintf("xTB/MM energy correction: %15.8f Hartree\n", xtbmm_correction);
  mprintf("------------------------------------------------\n");
  mprintf("xTB/MM energy:            %15.8f Hartree\n", xtbmm_energy);
  mprintf("\n");
}

}  // namespace vexalo
