// The NOSI run: its driver, the one-electron matrices of the model, the loading of the
// configurations from .mwfn files or coefficient data files, and the result storage.
#include "nosi/NOSI.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "model/ComputationalData.h"
#include "scf/SCFOptions.h"
#include "system/InputFile.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/Utility.h"
#include "system/mprintf.h"
#include "wfn/MWFN.h"
#include "wfn/Wavefunction.h"

namespace vexalo {

namespace {

// What of a molecule and its basis set differs from another's: an empty text when they agree to
// the precision of a .mwfn file (positions written with eight decimals, exponents and
// coefficients with nine significant digits).
std::string Difference(const Molecule& m1, const BasisSetData& b1, int t1, const Molecule& m2,
                       const BasisSetData& b2, int t2) {
  if (m1.GetNumAtoms() != m2.GetNumAtoms() || m1.GetCharges() != m2.GetCharges()) return "atoms";
  for (int i = 0; i < m1.GetNumAtoms(); ++i) {
    const Vec3D& p = m1.GetCRTcoordsBohr()[i];
    const Vec3D& q = m2.GetCRTcoordsBohr()[i];
    if (!(std::fabs(p.x - q.x) < 1e-5 && std::fabs(p.y - q.y) < 1e-5 &&
          std::fabs(p.z - q.z) < 1e-5))
      return "geometry";
  }
  const auto& s1 = b1.GetContractedGaussianShells();
  const auto& s2 = b2.GetContractedGaussianShells();
  if (t1 != t2 || s1.size() != s2.size()) return "basis set";
  auto close = [](double x, double y) { return std::fabs(x - y) <= 1e-6 * std::fabs(y) + 1e-10; };
  for (std::size_t i = 0; i < s1.size(); ++i) {
    if (s1[i].GetL() != s2[i].GetL() || s1[i].GetK() != s2[i].GetK() ||
        s1[i].GetCenterIdx() != s2[i].GetCenterIdx())
      return "basis set";
    for (int p = 0; p < s1[i].GetK(); ++p)
      if (!close(s1[i].GetExponents()[p], s2[i].GetExponents()[p]) ||
          !close(s1[i].GetCoefficients()[p], s2[i].GetCoefficients()[p]))
        return "basis set";
  }
  return "";
}

bool Listed(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Every spin_flip name must be a configuration of the list, and every member of a spin group a
// configuration or the spin-flipped copy of one: a name that matches nothing would drop its
// configuration or its coupling without a word.
void CheckConfigurationNames(const NOSI::NOSIArgs& args) {
  const char* block = args.dets_type == 0 ? "nosi_dets_mwfn" : "nosi_dets_gmsblw";
  for (const std::string& name : args.spin_flip_files)
    if (!Listed(args.files, name))
      RunStatus::ErrorTerminate(
          "The configuration \"%s\" of a \"spin_flip\" line in block \"%s\" is not given on a "
          "\"file\" line. (in %s at line %d, %s)",
          name.c_str(), block, VEXALO_WHERE);
  const std::string flipped = "jvd_sf_";
  for (const std::vector<std::string>& group : args.spin_groups) {
    const char* key = group.size() == 4 ? "quartet" : "triplet";
    for (std::size_t k = 1; k < group.size(); ++k) {
      const std::string& name = group[k];
      if (Listed(args.files, name)) continue;
      const std::string parent = name.substr(0, flipped.size()) == flipped
                                     ? name.substr(flipped.size())
                                     : std::string();
      if (!parent.empty() && Listed(args.files, parent) && Listed(args.spin_flip_files, parent))
        continue;
      if (!parent.empty() && Listed(args.files, parent))
        RunStatus::ErrorTerminate(
            "The \"%s\" line of \"%s\" in block \"%s\" names the spin-flipped copy of \"%s\", "
            "but no \"spin_flip\" line asks for it. (in %s at line %d, %s)",
            key, group[0].c_str(), block, parent.c_str(), VEXALO_WHERE);
      RunStatus::ErrorTerminate(
          "The \"%s\" line of \"%s\" in block \"%s\" names \"%s\", which is not given on a "
          "\"file\" line. (in %s at line %d, %s)",
          key, group[0].c_str(), block, (parent.empty() ? name : parent).c_str(), VEXALO_WHERE);
    }
  }
}

}  // namespace

void NOSI::DoNOSI(const NOSIArgs& args, const ComputationalData& data) {
  TransformOneElectronMatrixToKSpace(data);
  SetArguments(args, data);
  // Without configurations there is nothing to couple: empty tables and a zero energy would
  // read as a result.
  if (num_configurations == 0)
    RunStatus::ErrorTerminate(
        "There is no configuration for the non-orthogonal state interaction: block \"NOSI\" "
        "needs \"dets_type\" and its sub-block a \"file\" line. (in %s at line %d, %s)",
        VEXALO_WHERE);
  AllocateSpaces();
  CalcNonorthHamiltonMatrix(data);
  DiagonalizeNonorthHamiltonMatrix();
  CalcOscillatorStrength();
}

void NOSI::TransformOneElectronMatrixToKSpace(const ComputationalData& data) {
  // Only the Gamma point exists: the matrices are taken over unchanged.
  ao_overlap = data.overlap_matrix;
  core_hamiltonian = data.core_matrix;
}

void NOSI::SetArguments(const NOSIArgs& args, const ComputationalData& data) {
  schwarz_threshold = args.schwarz_threshold;
  zero_threshold = args.zero_threshold;
  offdiag_correlation = args.offdiag_correlation;
  nuclear_repulsion = data.nuclear_repulsion_energy;
  const int model_basis = static_cast<int>(ao_overlap.cols());
  if (args.dets_type == 0 || args.dets_type == 1) CheckConfigurationNames(args);

  if (args.dets_type == 0) {
    Wavefunction first;
    for (std::size_t f = 0; f < args.files.size(); ++f) {
      const std::string& name = args.files[f];
      Wavefunction w;
      MWFN::Read(name, w, data.angular_type);
      num_alpha_electrons = w.NumAlphaElectrons;
      num_beta_electrons = w.NumBetaElectrons;
      num_basis_functions = static_cast<int>(w.AlphaCoefficients.cols());
      configurations.emplace_back(name, w.TotalEnergy);
      if (num_basis_functions != model_basis)
        RunStatus::ErrorTerminate(
            "The number of basis functions ( \"%d\") in file  \"%s\" is not consistent with the "
            "basis you define. (in %s at line %d, %s)",
            num_basis_functions, name.c_str(), VEXALO_WHERE);
      // Every configuration must be a determinant of the same molecule, basis set and electron
      // counts: the first file against the model, every further one against the first.
      if (f == 0) {
        const std::string d = Difference(w.Structure, w.BasisSet, w.AngularType, data.mol_qm,
                                         data.basis, data.angular_type);
        if (!d.empty())
          RunStatus::ErrorTerminate(
              "The %s in file \"%s\" is not consistent with the molecule and basis you define. "
              "(in %s at line %d, %s)",
              d.c_str(), name.c_str(), VEXALO_WHERE);
        first = w;
      } else {
        std::string d = Difference(w.Structure, w.BasisSet, w.AngularType, first.Structure,
                                   first.BasisSet, first.AngularType);
        if (d.empty() && (w.NumAlphaElectrons != first.NumAlphaElectrons ||
                          w.NumBetaElectrons != first.NumBetaElectrons))
          d = "numbers of alpha and beta electrons";
        if (!d.empty())
          RunStatus::ErrorTerminate(
              "The configurations in files \"%s\" and \"%s\" differ in their %s. (in %s at line "
              "%d, %s)",
              args.files[0].c_str(), name.c_str(), d.c_str(), VEXALO_WHERE);
      }
      // The restricted formulas hold only when every configuration has equal spin blocks.
      if (w.IsUnrestricted || num_alpha_electrons != num_beta_electrons) spin_alignment = 1;

      // Columns: occupation 1 of a spin gives that spin's orbital, occupation 2 of a restricted
      // orbital one column of each spin.
      const int n = static_cast<int>(w.AlphaEnergies.size());
      std::vector<int> alpha, beta;
      for (int i = 0; i < n; ++i) {
        const double oa = w.AlphaOccupations(i), ob = w.BetaOccupations(i);
        if (oa == 1.0) alpha.push_back(i);
        if (ob == 1.0) beta.push_back(-1 - i);
        if (oa == 2.0) {
          alpha.push_back(i);
          beta.push_back(i);
        }
      }
      if (static_cast<int>(alpha.size()) != num_alpha_electrons ||
          static_cast<int>(beta.size()) != num_beta_electrons)
        RunStatus::ErrorTerminate(
            "The occupations in file \"%s\" give %d alpha and %d beta orbitals, but it holds %d "
            "alpha and %d beta electrons: only occupations of exactly 1 and 2 are used. (in %s "
            "at line %d, %s)",
            name.c_str(), static_cast<int>(alpha.size()), static_cast<int>(beta.size()),
            num_alpha_electrons, num_beta_electrons, VEXALO_WHERE);
      Eigen::MatrixXd ca(num_basis_functions, num_alpha_electrons);
      Eigen::MatrixXd cb(num_basis_functions, num_beta_electrons);
      for (std::size_t k = 0; k < alpha.size(); ++k) ca.col(k) = w.AlphaCoefficients.col(alpha[k]);
      // Negative entries are beta orbitals, the others restricted orbitals of both spins.
      for (std::size_t k = 0; k < beta.size(); ++k)
        cb.col(k) =
            beta[k] < 0 ? w.BetaCoefficients.col(-1 - beta[k]) : w.AlphaCoefficients.col(beta[k]);
      alpha_occupied_mos.push_back(ca);
      beta_occupied_mos.push_back(cb);
      AppendSpinFlipped(args, name, w.TotalEnergy);
    }
    num_configurations = static_cast<int>(alpha_occupied_mos.size());
  } else if (args.dets_type == 1) {
    if (args.alpha_elec < 0 || args.beta_elec < 0)
      RunStatus::ErrorTerminate(
          "There should be \"alpha_elec\" and \"beta_elec\" in block \"nosi_dets_gmsblw\". (in "
          "%s at line %d, %s)",
          VEXALO_WHERE);
    // The data files hold the occupied orbitals of the molecule: as many as it has electrons,
    // with the charge of block "scf".
    SCFArgs scf;
    std::vector<std::string> lines;
    if (data.input != nullptr && data.input->GetOption("scf", lines)) scf.Set(lines);
    const long long electrons = data.NumSCFElectrons(scf.Charge);
    if (static_cast<long long>(args.alpha_elec) + args.beta_elec != electrons)
      RunStatus::ErrorTerminate(
          "The electron counts of block \"nosi_dets_gmsblw\" (alpha_elec %d and beta_elec %d) "
          "do not add up to the %lld electrons of the molecule. (in %s at line %d, %s)",
          args.alpha_elec, args.beta_elec, electrons, VEXALO_WHERE);
    num_basis_functions = model_basis;
    num_alpha_electrons = args.alpha_elec;
    num_beta_electrons = args.beta_elec;
    spin_alignment = 1;
    std::cout << "num_basis_functions: " << num_basis_functions << std::endl;
    std::cout << "num_alpha_electrons:" << num_alpha_electrons << std::endl;
    std::cout << "num_beta_electrons:" << num_beta_electrons << std::endl;
    ReadGAMESSDeterminants(args);
    num_configurations = static_cast<int>(alpha_occupied_mos.size());
    for (int c = 0; c < num_configurations; ++c)
      for (Eigen::MatrixXd* m : {&alpha_occupied_mos[c], &beta_occupied_mos[c]})
        for (int k = 0; k < m->cols(); ++k) {
          Eigen::VectorXd v = m->col(k);
          MWFN::ReorderGAMESSCoefficientsToCode(data.basis, data.angular_type, v);
          m->col(k) = v;
        }
    // Data files carry no energies: each configuration keeps its computed diagonal element.
    energies_from_diagonal_ = true;
  }

  // The high-spin reference of a group is a determinant of the same molecule and basis set
  // with one alpha electron more and one beta electron fewer than the group's configurations.
  const char* block = args.dets_type == 0 ? "nosi_dets_mwfn" : "nosi_dets_gmsblw";
  for (const std::vector<std::string>& group : args.spin_groups) {
    Wavefunction reference;
    MWFN::Read(group[0], reference, data.angular_type);
    const char* key = group.size() == 4 ? "quartet" : "triplet";
    const std::string d = Difference(reference.Structure, reference.BasisSet, reference.AngularType,
                                     data.mol_qm, data.basis, data.angular_type);
    if (!d.empty())
      RunStatus::ErrorTerminate(
          "The %s in the high-spin reference file \"%s\" of a \"%s\" line in block \"%s\" is "
          "not consistent with the molecule and basis you define. (in %s at line %d, %s)",
          d.c_str(), group[0].c_str(), key, block, VEXALO_WHERE);
    if (reference.NumAlphaElectrons != num_alpha_electrons + 1 ||
        reference.NumBetaElectrons != num_beta_electrons - 1)
      RunStatus::ErrorTerminate(
          "The high-spin reference file \"%s\" of a \"%s\" line in block \"%s\" holds %d alpha "
          "and %d beta electrons, but its configurations of %d alpha and %d beta electrons need "
          "%d and %d: one alpha electron more and one beta electron fewer. (in %s at line %d, %s)",
          group[0].c_str(), key, block, reference.NumAlphaElectrons, reference.NumBetaElectrons,
          num_alpha_electrons, num_beta_electrons, num_alpha_electrons + 1,
          num_beta_electrons - 1, VEXALO_WHERE);
    std::vector<int> indices;
    for (int i = 0; i < static_cast<int>(configurations.size()); ++i)
      for (std::size_t k = 1; k < group.size(); ++k)
        if (configurations[i].first == group[k]) indices.push_back(i);
    spin_groups.emplace_back(indices, reference.TotalEnergy);
    AddSpinGroupReference(reference);
  }

  lmprintf(true, "\n");
  lmprintf(true, "NOSI Structure:\n");
  lmprintf(true, " # of electrons:       %d\n", num_alpha_electrons + num_beta_electrons);
  lmprintf(true, " # of alpha electrons: %d\n", num_alpha_electrons);
  lmprintf(true, " # of beta electrons:  %d\n", num_beta_electrons);
  lmprintf(true, " Spin alignment:       %s\n", spin_alignment ? "Unrestricted" : "Restricted");
  lmprintf(true, " # of basis functions: %d\n", num_basis_functions);
  lmprintf(true, "\n");
}

void NOSI::ReadGAMESSDeterminants(const NOSIArgs& args) {
  const int nb = num_basis_functions, na = num_alpha_electrons, nbt = num_beta_electrons;
  for (const std::string& name : args.files) {
    // The file is read whole: a device or a pipe (one that never ends) is refused as unreadable.
    std::ifstream in;
    if (!IsNonRegularFile(name)) in.open(name);
    if (!in.is_open())
      RunStatus::ErrorTerminate("Cannot open data file \"%s\". (in %s at line %d, %s)",
                                name.c_str(), VEXALO_WHERE);
    std::stringstream whole;
    whole << in.rdbuf();
    in.close();
    Eigen::MatrixXd ca = Eigen::MatrixXd::Zero(nb, na), cb = Eigen::MatrixXd::Zero(nb, nbt);
    int orbital = 0, filled = 0;  // orbital being read (alpha first) and its coefficients so far
    std::string line;
    std::vector<std::string> words;
    while (orbital < na + nbt && std::getline(whole, line)) {
      Parser::SplitSentence(line, words);
      if (words.empty()) continue;
      if (filled + static_cast<int>(words.size()) > nb)
        RunStatus::ErrorTerminate(
            "A line of data file \"%s\" holds more coefficients than orbital %d of %d basis "
            "functions needs. (in %s at line %d, %s)",
            name.c_str(), orbital + 1, nb, VEXALO_WHERE);
      for (const std::string& word : words) {
        double v = 0.0;
        if (!Parser::ParseRealNumber(word, v))
          RunStatus::ErrorTerminate(
              "Incorrect MWFN format in \"%s\" at \"%s\": A real number is needed. (in %s at line "
              "%d, %s)",
              name.c_str(), word.c_str(), VEXALO_WHERE);
        if (orbital < na)
          ca(filled, orbital) = v;
        else
          cb(filled, orbital - na) = v;
        ++filled;
      }
      if (filled == nb) {
        ++orbital;
        filled = 0;
      }
    }
    if (orbital < na + nbt)
      RunStatus::ErrorTerminate(
          "The data file \"%s\" ends before its %d alpha and %d beta orbitals of %d coefficients "
          "are complete. (in %s at line %d, %s)",
          name.c_str(), na, nbt, nb, VEXALO_WHERE);
    // Values beyond the last orbital mean a line too many (a repeated line shifts every value
    // after it) or electron counts that are not the file's.
    while (std::getline(whole, line)) {
      Parser::SplitSentence(line, words);
      if (!words.empty())
        RunStatus::ErrorTerminate(
            "The data file \"%s\" holds more values than its %d alpha and %d beta orbitals of %d "
            "coefficients. (in %s at line %d, %s)",
            name.c_str(), na, nbt, nb, VEXALO_WHERE);
    }
    alpha_occupied_mos.push_back(ca);
    beta_occupied_mos.push_back(cb);
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    configurations.emplace_back(name, unknown);
    AppendSpinFlipped(args, name, unknown);
  }
}

void NOSI::AppendSpinFlipped(const NOSIArgs& args, const std::string& name, double energy) {
  if (!Listed(args.spin_flip_files, name)) return;
  if (num_alpha_electrons != num_beta_electrons)
    RunStatus::ErrorTerminate(
        "The alpha electrons ( \"%d\") not equals to beta electrons  \"%d\" so that spin filp "
        "is not supported. (in %s at line %d, %s)",
        num_alpha_electrons, num_beta_electrons, VEXALO_WHERE);
  configurations.emplace_back("jvd_sf_" + name, energy);
  const Eigen::MatrixXd a = alpha_occupied_mos.back(), b = beta_occupied_mos.back();
  alpha_occupied_mos.push_back(b);
  beta_occupied_mos.push_back(a);
}

void NOSI::AllocateSpaces() {
  const int n = num_configurations;
  hamiltonian = Eigen::MatrixXd::Zero(n, n);
  overlap = Eigen::MatrixXd::Zero(n, n);
  state_coefficients = Eigen::MatrixXd::Zero(n, n);
  state_energies = Eigen::VectorXd::Zero(n);
  oscillator_strengths = Eigen::VectorXd::Zero(n);
  excitation_energies = Eigen::VectorXd::Zero(n);
  for (int k = 0; k < 3; ++k) dipole_matrices.push_back(Eigen::MatrixXd::Zero(n, n));
}

}  // namespace vexalo
