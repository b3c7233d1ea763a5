// Output tables of the response code's ground-state engine and the hand-over of its ground
// state to the model object.
#include <string>

#include "model/ComputationalData.h"
#include "system/Constants.h"
#include "system/Format.h"
#include "system/mprintf.h"
#include "tddft/SelfConsistentField2.h"

namespace vexalo {

// Prints the results held by the ground-state engine and copies them into data.scf_results. The
// energy summary and the orbital table hand print_essentials to lmprintf, so SetPrintLevel governs
// them, while the coefficient tables use plain mprintf and do not depend on the print level. Every
// method here is const and only reads members, and AssignResults alone writes outside the object.
// TimeDependentDFT takes its occupations, orbitals, densities, spin and total energy from that
// record, so the hand-over has to come before the response calculation.
void SelfConsistentField2::PrintEnergies() const {
  const bool p = print_essentials;
  lmprintf(p, "SCF Energies\n");
  lmprintf(p, "============\n");
  lmprintf(p, "Kinetic energy:                     %20.8f Hartree\n", e_kinetic);
  lmprintf(p, "Electron-nuclear attraction energy: %20.8f Hartree\n", e_nuclear_attraction);
  lmprintf(p, "Pseudopotential energy:             %20.8f Hartree\n", e_pseudopotential);
  lmprintf(p, "Exchange-correlation energy:        %20.8f Hartree\n", e_xc);
  lmprintf(p, "Electron Coulomb energy:            %20.8f Hartree\n", e_coulomb);
  lmprintf(p, "Electron exchange energy:           %20.8f Hartree\n", e_exchange);
  lmprintf(p, "Nuclear repulsion energy:           %20.8f Hartree\n", e_nuclear_repulsion);
  lmprintf(p, "%s\n", std::string(64, '-').c_str());
  lmprintf(p, "SCF energy (E):                     %20.8f Hartree\n", e_scf);
  // With E = T + V, the quotient V/T equals E/T - 1, so no separate potential energy sum is
  // needed. For E = -1.0 and T = 1.0 this gives -2.
  lmprintf(p, "Virial quotien (V/T):               %20.8f\n", e_scf / e_kinetic - 1.0);
  lmprintf(p, "\n");
  lmprintf(p, "Thermal SCF Properties\n");
  lmprintf(p, "======================\n");
  lmprintf(p, "Chemical potential (mu):            %20.8f Hartree\n", chemical_potential);
  lmprintf(p, "(For 0K SCF, chemical potential is set to (HOMO+LUMO)/2.)\n");
  lmprintf(p, "Occupation entropy (S):             %20.8f Hartree\n", entropy);
  lmprintf(p, "Temperature (t):                    %20.8f Kelvin\n", temperature);
  lmprintf(p, "Free energy (G = E-t*S):            %20.8f Hartree\n", e_scf - temperature * entropy);
  lmprintf(p, "\n");
}

// Type 0 gets one table from the alpha arrays. Any other type, restricted open included, gets
// alpha and beta side by side, with a gap line for each spin.
void SelfConsistentField2::PrintMOOccupanciesEnergies() const {
  const bool p = print_essentials;
  lmprintf(p, "Molecular Orbitals\n");
  lmprintf(p, "==================\n");
  lmprintf(p, "k = Gamma\n");
  const int n = num_basis;
  // A gap needs an orbital above the highest occupied one.
  if (type == 0) {
    // The gap follows the electron count, not the occupations, and orbitals are numbered from 0: 5
    // alpha electrons give the pair 4-5. Without the lower bound an empty spin channel would read
    // index -1.
    if (num_alpha > 0 && num_alpha < n)
      lmprintf(p, "HOMO-LUMO (%d-%d) gap: %.3f eV\n", num_alpha - 1, num_alpha,
               (mo_energy_alpha(num_alpha) - mo_energy_alpha(num_alpha - 1)) * Constants::HartreeToeV);
    lmprintf(p, "%5s %13s %20s\n", "#", "Occupancies", "Energies/Hartree");
    for (int i = 0; i < n; ++i)
      lmprintf(p, "%5d %13.3f %20.8f\n", i, occupation_alpha(i), mo_energy_alpha(i));
  } else {
    if (num_alpha > 0 && num_alpha < n)
      lmprintf(p, "Alpha HOMO-LUMO (%d-%d) gap: %.3f eV\n", num_alpha - 1, num_alpha,
               (mo_energy_alpha(num_alpha) - mo_energy_alpha(num_alpha - 1)) * Constants::HartreeToeV);
    // The beta count can be zero while alpha electrons exist, as for a single electron, so this
    // channel needs its own check.
    if (num_beta > 0 && num_beta < n)
      lmprintf(p, "Beta HOMO-LUMO (%d-%d) gap:  %.3f eV\n", num_beta - 1, num_beta,
               (mo_energy_beta(num_beta) - mo_energy_beta(num_beta - 1)) * Constants::HartreeToeV);
    lmprintf(p, "%5s %13s %20s %13s %20s\n", "", "Alpha", "Alpha", "Beta", "Beta");
    lmprintf(p, "%5s %13s %20s %13s %20s\n", "#", "Occupancies", "Energies/Hartree", "Occupancies",
             "Energies/Hartree");
    for (int i = 0; i < n; ++i)
      lmprintf(p, "%5d %13.3f %20.8f %13.3f %20.8f\n", i, occupation_alpha(i), mo_energy_alpha(i),
               occupation_beta(i), mo_energy_beta(i));
  }
  lmprintf(p, "\n");
}

void SelfConsistentField2::PrintMOCoefficients() const {
  mprintf("Molecular Orbital Coefficients\n");
  mprintf("==============================\n");
  if (type != 0) mprintf("Alpha orbitals:\n");
  mprintf("k = Gamma\n");
  PrintMOCoefficientsCore(occupation_alpha, mo_energy_alpha, mo_alpha);
  if (type != 0) {
    mprintf("Beta orbitals:\n");
    mprintf("k = Gamma\n");
    PrintMOCoefficientsCore(occupation_beta, mo_energy_beta, mo_beta);
  }
}

// Writes the matrix in blocks of columns. Each block repeats the orbital number, energy and
// occupation above the coefficients, with one row for each basis function, so a block can be read
// without the ones before it.
void SelfConsistentField2::PrintMOCoefficientsCore(const Eigen::VectorXd& occupations,
                                                   const Eigen::VectorXd& energies,
                                                   const Eigen::MatrixXd& coefficients) const {
  // The field widths are filled in first, giving formats such as " %14s " and " %16.8f ". The
  // doubled percent signs survive that first pass as the ones mprintf needs.
  const std::string label = Format(" %%%ds ", 14);
  const std::string index = Format(" %%%dd ", 14);
  const std::string orbital = Format(" %%%dd ", 16);
  const std::string number = Format(" %%%d.8f ", 16);
  const int n = num_basis;
  for (int begin = 0; begin < n; begin += 4) {
    // The last block may be narrower: 10 basis functions give columns 0-3, 4-7 and 8-9.
    const int end = begin + 4 < n ? begin + 4 : n;
    mprintf(label.c_str(), "#");
    for (int j = begin; j < end; ++j) mprintf(orbital.c_str(), j);
    mprintf("\n");
    mprintf(label.c_str(), "Energy/Hartree");
    for (int j = begin; j < end; ++j) mprintf(number.c_str(), energies(j));
    mprintf("\n");
    mprintf(label.c_str(), "Occupancies");
    for (int j = begin; j < end; ++j) mprintf(number.c_str(), occupations(j));
    mprintf("\n");
    for (int i = 0; i < n; ++i) {
      mprintf(index.c_str(), i);
      for (int j = begin; j < end; ++j) mprintf(number.c_str(), coefficients(i, j));
      mprintf("\n");
    }
    mprintf("\n");
  }
}

void SelfConsistentField2::AssignResults(ComputationalData& data) const {
  auto& r = data.scf_results;
  // Both flags only tell type 0 from the rest, so a restricted open-shell run also counts as
  // unrestricted here. A reader that must tell the two apart has to use scf_type.
  r.open_shell = type != 0;
  r.unrestricted = type != 0;
  r.converged = converged;
  r.num_alpha_electrons = num_alpha;
  r.num_beta_electrons = num_beta;
  r.kinetic_energy = e_kinetic;
  r.electron_nuclear_energy = e_nuclear_attraction;
  r.pseudopotential_energy = e_pseudopotential;
  r.coulomb_energy = e_coulomb;
  r.exchange_energy = e_exchange;
  r.xc_energy = e_xc;
  r.nuclear_repulsion_energy = e_nuclear_repulsion;
  r.scf_energy = e_scf;
  r.mo_coefficients_alpha = mo_alpha;
  // A restricted run hands over zero beta coefficients and energies of full size, so readers must
  // use the alpha set for both spins. The beta occupations, densities and potentials below are
  // copied as they stand for every type.
  r.mo_coefficients_beta = type == 0 ? Eigen::MatrixXd::Zero(num_basis, num_basis) : mo_beta;
  r.mo_energies_alpha = mo_energy_alpha;
  r.mo_energies_beta = type == 0 ? Eigen::VectorXd::Zero(num_basis) : mo_energy_beta;
  r.occupancies_alpha = occupation_alpha;
  r.occupancies_beta = occupation_beta;
  r.density_alpha = density_alpha;
  r.density_beta = density_beta;
  r.spin2p1 = spin2p1;
  r.scf_type = type;
  r.coulomb_alpha = coulomb_alpha;
  r.coulomb_beta = coulomb_beta;
  r.exchange_alpha = exchange_alpha;
  r.exchange_beta = exchange_beta;
  r.vxc_alpha = vxc_alpha;
  r.vxc_beta = vxc_beta;
}

}  // namespace vexalo
