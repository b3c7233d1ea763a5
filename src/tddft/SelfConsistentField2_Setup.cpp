// Set-up of the response code's ground-state engine: print switches, electron counts and spin,
// the functional, the set-up report, work matrices and the one-electron matrices.
#include "model/ComputationalData.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"
#include "tddft/SelfConsistentField2.h"

namespace vexalo {

// Prepares the ground-state engine from the parsed input block and the model data. SetPrintLevel
// has to run first, because SetArguments reads print_details for its report. SetArguments then
// settles electron counts, spin type, functional and num_basis, and AllocateSpaces sizes the work
// matrices from num_basis. The one-electron matrices are copied in last, since AllocateSpaces
// would set them back to zero. A print level outside 0 to 2 leaves both flags as they were.
void SelfConsistentField2::SetPrintLevel(const SCFArgs& args) {
  if (args.print_level == 0) {
    print_details = print_essentials = true;
  } else if (args.print_level == 1) {
    print_details = false;
    print_essentials = true;
  } else if (args.print_level == 2) {
    print_details = print_essentials = false;
  }
}

void SelfConsistentField2::SetArguments(const SCFArgs& args, const ComputationalData& data) {
  const bool p = print_details;
  const int neutral = data.mol_qm.GetNumElectrons();
  // Ghost atoms carry basis functions but no electrons.
  num_electrons = neutral - args.charge - data.ecp_data.GetTotalNumCoreElectrons() -
                  data.ghost_electrons;
  if (num_electrons < 0)
    RunStatus::ErrorTerminate(
        "The charge (%d) exceeds the number of electrons of the neutral molecule (%d). (in %s at "
        "line %d, %s)",
        args.charge, neutral, VEXALO_WHERE);
  // The requested spin and type may still be placeholders at this point. The two defaults below
  // must be resolved in this order, because the default type depends on the final multiplicity.
  spin2p1 = args.spin2p1;
  temperature = args.temp;
  type = args.type;
  // An unset multiplicity becomes the lowest one the electron count allows: a singlet for 10
  // electrons, a doublet for 9.
  if (spin2p1 == SCFArgs::UnsetSpin2p1) spin2p1 = num_electrons % 2 == 0 ? 1 : 2;
  // Type 3 means that none was chosen: a singlet runs restricted and anything else unrestricted.
  // Afterwards type must be 0, 1 or 2, as it indexes kAlignment below.
  if (type == 3) type = spin2p1 == 1 ? 0 : 1;
  // The electron count and 2S+1 must differ in parity, since 2S unpaired electrons leave an even
  // number to pair. Thus 10 electrons with 2S+1 = 2 are refused.
  if (num_electrons % 2 == spin2p1 % 2)
    RunStatus::ErrorTerminate(
        "The number of electrons (%d) cannot lead to the given spin multiplicity (%d). (in %s at "
        "line %d, %s)",
        num_electrons, spin2p1, VEXALO_WHERE);
  if (spin2p1 >= 2 && type == 0)
    RunStatus::ErrorTerminate(
        "Cannot perform a restricted SCF calculation for the given spin multiplicity (%d). (in %s "
        "at line %d, %s)",
        spin2p1, VEXALO_WHERE);
  // The alpha spin takes the 2S extra electrons. For 8 electrons and 2S+1 = 3 this gives (8 + 2) /
  // 2 = 5 alpha and 3 beta. The parity check above makes the division exact.
  num_alpha = (num_electrons + spin2p1 - 1) / 2;
  num_beta = num_electrons - num_alpha;
  num_basis = data.num_basis;
  // A multiplicity can pass the parity check and still ask for too many unpaired electrons: 1
  // electron with 2S+1 = 4 gives 2 alpha and -1 beta.
  if (num_beta < 0)
    RunStatus::ErrorTerminate("The spin multiplicity (%d) is too large. (in %s at line %d, %s)",
                              spin2p1, VEXALO_WHERE);
  // Each orbital holds one electron of a given spin, and there are at most num_basis orbitals.
  // Testing alpha is enough because beta is never the larger count.
  if (num_alpha > num_basis)
    RunStatus::ErrorTerminate(
        "The number of basis functions (%d) is too small to describe the molecule. (in %s at line "
        "%d, %s)",
        num_basis, VEXALO_WHERE);

  method = args.method;
  // Hartree-Fock is full exact exchange without a functional, so this branch creates no
  // XCFunctional. Code that uses functional must check is_kohn_sham first.
  if (method == "hf") {
    is_kohn_sham = false;
    needs_exact_exchange = true;
    is_gga = is_meta_gga = false;
    exact_exchange_coefficient = 1.0;
    lmprintf(p, "A Hartree-Fock SCF calculation is required.\n");
  } else {
    // The spin treatment of the functional is fixed when it is built, so type must already be
    // final here.
    functional = std::make_unique<XCFunctional>(
        method, type == 0 ? XCFunctional::Unpolarized : XCFunctional::Polarized);
    is_kohn_sham = true;
    needs_exact_exchange = functional->NeedHartreeExchange();
    exact_exchange_coefficient = functional->GetExxCoeff();
    is_gga = functional->NeedDensityGradients();
    is_meta_gga = functional->NeedKineticsDensity();
    lmprintf(p, "A Kohn-Sham SCF calculation is required.\n");
    lmprintf(p, " Exchange-correlation functional: %s\n", Parser::ToUpperCase(method).c_str());
    if (is_gga && is_meta_gga)
      RunStatus::ErrorTerminate("Meta GGA is not supported at the moment. (in %s at line %d, %s)",
                                VEXALO_WHERE);
    if (is_gga)
      lmprintf(p, "  which is a %sgeneralized gradient approximation (GGA) functional.\n",
               needs_exact_exchange ? "hybrid " : "");
    else
      lmprintf(p, "  which is a local density approximation (LDA) functional.\n");
    lmprintf(p, " Exact Hartree exchange coefficient: %.8f\n", exact_exchange_coefficient);
    lmprintf(p, " References:\n");
    const auto& refs = functional->GetReferences();
    for (size_t i = 0; i < refs.size(); ++i)
      lmprintf(p, "  [%d] %s\n", static_cast<int>(i + 1), refs[i].c_str());
  }
  static const char* const kAlignment[3] = {"Restricted", "Unrestricted", "Restricted Open"};
  lmprintf(p, "\n");
  lmprintf(p, "SCF Structure:\n");
  lmprintf(p, " # of electrons:       %d\n", num_electrons);
  lmprintf(p, " # of alpha electrons: %d\n", num_alpha);
  lmprintf(p, " # of beta electrons:  %d\n", num_beta);
  lmprintf(p, " 2S+1:                 %d\n", spin2p1);
  lmprintf(p, " Spin alignment:       %s\n", kAlignment[type]);
  lmprintf(p, " Temperature:          %.8f Kelvin\n", temperature);
  lmprintf(p, " # of basis functions: %d\n", num_basis);
  lmprintf(p, "\n");
  max_it = args.max_it;
  energy_cov = args.energy_cov;
  density_cov = args.density_cov;
  use_diis = args.use_diis;
  schwarz = args.schwarz;
  lmprintf(p, "SCF convergence conditions:\n");
  lmprintf(p, " Max # of iterations:           %d\n", max_it);
  lmprintf(p, " Energy convergence threshold:  %.1E\n", energy_cov);
  lmprintf(p, " Density convergence threshold: %.1E\n", density_cov);
  lmprintf(p, " DIIS convergence acceleration: %s\n", use_diis ? "Yes" : "No");
  lmprintf(p, " Schwarz estimate:              %.3E\n", schwarz);
  if (schwarz < 0.0) lmprintf(p, " A negative Schwarz estimate means no screening will be used.\n");
  lmprintf(p, "\n");
  e_nuclear_repulsion = data.nuclear_repulsion_energy;
}

// Sizes every matrix to num_basis squared and every vector to num_basis, and clears them, so
// repeating the call discards earlier orbitals and densities.
void SelfConsistentField2::AllocateSpaces(ComputationalData&) {
  const int n = num_basis;
  for (Eigen::MatrixXd* m :
       {&overlap, &kinetic, &nuclear_attraction, &pseudopotential, &core_hamiltonian, &vxc_alpha,
        &vxc_beta, &coulomb_alpha, &coulomb_beta, &exchange_alpha, &exchange_beta, &fock_alpha,
        &fock_beta, &mo_alpha, &mo_beta, &density_alpha, &density_beta, &built_density_alpha,
        &built_density_beta, &coulomb_sum_alpha, &coulomb_sum_beta, &exchange_sum_alpha,
        &exchange_sum_beta})
    m->setZero(n, n);
  for (Eigen::VectorXd* v : {&mo_energy_alpha, &mo_energy_beta, &occupation_alpha, &occupation_beta})
    v->setZero(n);
}

// The matrices are taken over unchanged, with no transformation applied. The core Hamiltonian is
// copied as a whole and not summed from its parts here.
void SelfConsistentField2::TransformOneElectronMatrixToKSpace(const ComputationalData& data) {
  overlap = data.overlap_matrix;
  kinetic = data.kinetic_matrix;
  nuclear_attraction = data.attraction_matrix;
  // Without a pseudopotential the model's matrix is empty. A zero matrix of full size keeps later
  // products and sums valid.
  pseudopotential = data.pseudopotential_matrix.size() ? data.pseudopotential_matrix
                                                       : Eigen::MatrixXd::Zero(num_basis, num_basis);
  core_hamiltonian = data.core_matrix;
}

}  // namespace vexalo
