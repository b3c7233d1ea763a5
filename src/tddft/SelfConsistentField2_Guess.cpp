// Initial guesses of the response code's ground-state engine: the core Hamiltonian, and the
// superpositions of atomic and of molecular-fragment densities, each atom or fragment computed
// by a nested engine on a model object of its own.
#include <omp.h>

#include <memory>

#include "dft/XCMatrix.h"
#include "model/ComputationalData.h"
#include "system/ElapsedSeconds.h"
#include "system/Format.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"
#include "tddft/SelfConsistentField2.h"

namespace vexalo {

namespace {

// The job's input with "mol" replaced by the given atoms, "task" by one energy step of the
// method, and the ghost-atom lines of "basinfo" dropped (the atoms stand alone).
InputFile PartInput(const ComputationalData& data, int first, int last, const std::string& method) {
  InputFile input = *data.input;
  const auto& symbols = data.mol_qm.GetSymbols();
  const auto& coords = data.mol_qm.GetCRTcoordsAngstrom();
  std::vector<std::string> mol;
  for (int i = first; i <= last; ++i)
    mol.push_back(Format("%3s %10.8f %10.8f %10.8f\n", symbols[i].c_str(), coords[i].x,
                         coords[i].y, coords[i].z));
  input.SetOption("mol", mol);
  input.SetOption("task", {"energy " + method});
  std::vector<std::string> lines;
  if (input.GetOption("basinfo", lines)) {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
      if (Parser::ToLowerCase(Parser::Trim(' ', line)).compare(0, 5, "ghost") != 0)
        kept.push_back(line);
    input.SetOption("basinfo", kept);
  }
  return input;
}

double MaxAbs(const Eigen::MatrixXd& m) { return m.size() ? m.cwiseAbs().maxCoeff() : 0.0; }

// Runs the SCF of one atom on a single thread. An even-electron atom computed closed-shell
// with a partly filled p shell (C, O, Si, S ...) often never settles, and where its iterations
// stop then depends on the rounding of every sum; the split of the Coulomb/exchange and grid
// sums over threads changes that rounding from run to run and with the thread count. On one
// thread the atom, and so the guess, comes out the same in every run and for every thread
// count; an atom is too small to gain from more threads anyway.
void AtomOnOneThread(SelfConsistentField2& scf, const SelfConsistentField2::SCFArgs& args,
                     const SelfConsistentField2::SCFGuess& guess, ComputationalData& atom) {
  struct Restore {
    int threads = omp_get_max_threads();
    ~Restore() { omp_set_num_threads(threads); }
  } restore;
  omp_set_num_threads(1);
  if (atom.xc_matrix) atom.xc_matrix->NumThreads = 1;
  scf.CalcEnergy(args, guess, atom);
}

}  // namespace

void SelfConsistentField2::SetInitialGuess(const SCFArgs&, const SCFGuess& guess,
                                           const ComputationalData& data) {
  const bool p = print_details;
  timeval start{};
  RunStatus::GetTime(start);
  if (guess.type == 0) {
    lmprintf(p, "Initial guess: Diagonalization of the core matrix ...\n");
    GenerateCoreGuess(data);
  } else if (guess.type == 1) {
    lmprintf(p, "Initial guess: Superposition of atomic densities ...\n");
    if (data.mol_qm.GetNumAtoms() == 1) {
      lmprintf(p, " This is an atom, so still use diagonalization of the core matrix ...\n");
      GenerateCoreGuess(data);
    } else {
      GenerateSuperpositionOfAtomicDensitiesGuess(data);
    }
  } else {
    lmprintf(p, "Initial guess: Superposition of molecular fragments ...\n");
    GenerateSuperpositionOfMolecularFragmentsGuess(guess, data);
  }
  lmprintf(p, " Guess energy: %.8f Hartree\n", e_previous);
  const int n = num_basis;
  for (Eigen::MatrixXd* m : {&built_density_alpha, &built_density_beta, &coulomb_sum_alpha,
                             &coulomb_sum_beta, &exchange_sum_alpha, &exchange_sum_beta})
    m->setZero(n, n);
  lmprintf(p, " done (%.3f seconds)\n", ElapsedSeconds(start));
  lmprintf(p, "\n");
}

void SelfConsistentField2::GenerateCoreGuess(const ComputationalData&) {
  fock_alpha = core_hamiltonian;
  fock_beta = core_hamiltonian;
  DiagonalizeFockMatrices();
  NormalizeMOs();
  CalcDensityMatrices();
  CalcEnergies();
  e_previous = e_scf;
  max_density_previous = MaxAbs(density_alpha);
}

void SelfConsistentField2::GenerateSuperpositionOfAtomicDensitiesGuess(const ComputationalData& data) {
  e_previous = 0.0;
  int offset = 0;
  const auto& info = data.mol_qm.GetElementInformation();
  const auto& symbols = data.mol_qm.GetSymbols();
  // An atom alone has the same density matrix wherever it stands: the SCF of each element
  // (with its basis size) runs once and its results serve every atom of that element.
  struct AtomResult {
    std::string symbol;
    int num_basis;
    SCFArgs args;
    ComputationalData::SCFResults results;
  };
  std::vector<AtomResult> done;
  for (int i = 0; i < data.mol_qm.GetNumAtoms(); ++i) {
    InputFile input = PartInput(data, i, i, method);
    ComputationalData::Model model = *data.model;
    auto part = std::make_unique<ComputationalData>(model, input, false, ComputationalData::Unbuilt{});
    part->SetPrintDetails();
    part->SetBasisSetInfo();
    part->print_details = false;
    part->BuildMolecule();
    part->SetQMRegionToAllAtoms();
    part->BuildQuantumChemicalMolecule();
    part->BuildBasisSet();
    const AtomResult* found = nullptr;
    for (const AtomResult& a : done)
      if (a.symbol == symbols[i] && a.num_basis == part->num_basis) found = &a;
    if (!found) {
      part = std::make_unique<ComputationalData>(model, input, false);
      SCFArgs args;
      args.method = method;
      args.print_level = 2;
      const int Z = part->mol_qm.GetNumElectrons();
      if (type != 0) {
        args.spin2p1 = static_cast<int>(info[i].spin2p1);
        args.type = args.spin2p1 == 1 ? 0 : 1;
      } else {
        args.type = Z % 2 == 1 ? 1 : 0;
        args.spin2p1 = Z % 2 == 1 ? 2 : 1;
      }
      SelfConsistentField2 scf;
      SCFGuess atom_guess;
      AtomOnOneThread(scf, args, atom_guess, *part);
      if (part->eri_matrix) part->eri_matrix->Forget();
      done.push_back({symbols[i], part->num_basis, args, part->scf_results});
      found = &done.back();
    }
    part->num_basis = found->num_basis;
    part->scf_results = found->results;
    SuperposeFragmentDensities(offset, false, found->args, *part);
    offset += found->num_basis;
  }
  max_density_previous = MaxAbs(density_alpha);
}

void SelfConsistentField2::GenerateSuperpositionOfMolecularFragmentsGuess(
    const SCFGuess& guess, const ComputationalData& data) {
  const int natoms = data.mol_qm.GetNumAtoms();
  const auto& ranges = guess.fragment_ranges;
  const int nf = static_cast<int>(ranges.size());
  for (int i = 0; i < nf; ++i) {
    if (i == 0 && ranges[0].first != 1)
      RunStatus::ErrorTerminate("The first fragment must start with 1. (in %s at line %d, %s)",
                                VEXALO_WHERE);
    if (i + 1 < nf) {
      if (ranges[i].second < ranges[i].first)
        RunStatus::ErrorTerminate(
            "The fragment cannot be defined with the second index being smaller than the first "
            "one: \"%d-%d\". (in %s at line %d, %s)",
            ranges[i].first, ranges[i].second, VEXALO_WHERE);
      if (ranges[i + 1].first != ranges[i].second + 1)
        RunStatus::ErrorTerminate(
            "The fragments must be defined continuously so \"%d %d\" is invalid. (in %s at line "
            "%d, %s)",
            ranges[i].second, ranges[i + 1].first, VEXALO_WHERE);
    } else if (ranges[i].second != natoms) {
      RunStatus::ErrorTerminate("The last fragment must end with %d. (in %s at line %d, %s)", natoms,
                                VEXALO_WHERE);
    }
  }
  // An empty last range is refused too: it would give a model without atoms.
  if (nf > 0 && ranges[nf - 1].first > ranges[nf - 1].second)
    RunStatus::ErrorTerminate(
        "The fragment cannot be defined with the second index being smaller than the first one: "
        "\"%d-%d\". (in %s at line %d, %s)",
        ranges[nf - 1].first, ranges[nf - 1].second, VEXALO_WHERE);
  e_previous = 0.0;
  int offset = 0;
  for (int i = 0; i < nf; ++i) {
    const int charge = guess.fragment_states[i].first, m = guess.fragment_states[i].second;
    lmprintf(print_details, " Fragment %3d: Charge = %d, 2S+1 = %d%s, Indices = %d-%d ...", i + 1,
             charge, m < 0 ? -m : m, m < 0 ? " (Spin will be flipped)" : "", ranges[i].first,
             ranges[i].second);
    InputFile input = PartInput(data, ranges[i].first - 1, ranges[i].second - 1, method);
    ComputationalData::Model model = *data.model;
    auto part = std::make_unique<ComputationalData>(model, input, false);
    SCFArgs args;
    args.method = method;
    args.print_level = 2;
    args.charge = charge;
    args.spin2p1 = m < 0 ? -m : m;
    args.type = m == 1 ? 0 : 1;
    SelfConsistentField2 scf;
    SCFGuess part_guess;
    scf.CalcEnergy(args, part_guess, *part);
    SuperposeFragmentDensities(offset, m < 0, args, *part);
    offset += part->num_basis;
    if (part->eri_matrix) part->eri_matrix->Forget();
    lmprintf(print_details, " done\n");
  }
  max_density_previous = MaxAbs(density_alpha);
}

void SelfConsistentField2::SuperposeFragmentDensities(int offset, bool flip,
                                                      const SCFArgs& part_args,
                                                      const ComputationalData& part_data) {
  const auto& r = part_data.scf_results;
  e_previous += r.scf_energy;
  const int n = part_data.num_basis;
  const bool part_open = part_args.type != 0;
  if (type != 0) {
    if (part_open) {
      density_alpha.block(offset, offset, n, n) = flip ? r.density_beta : r.density_alpha;
      density_beta.block(offset, offset, n, n) = flip ? r.density_alpha : r.density_beta;
    } else {
      density_alpha.block(offset, offset, n, n) = 0.5 * r.density_alpha;
      density_beta.block(offset, offset, n, n) = 0.5 * r.density_alpha;
    }
  } else {
    density_alpha.block(offset, offset, n, n) =
        part_open ? Eigen::MatrixXd(r.density_alpha + r.density_beta) : r.density_alpha;
  }
}

}  // namespace vexalo
