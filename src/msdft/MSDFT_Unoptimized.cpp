// The unoptimised run: one SCF for the ground state; every excited configuration is the ground
// state's determinant with other occupations, its energy the SCF energy expression evaluated for
// those orbitals and occupations.
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dft/XCFunctional.h"
#include "dft/XCMatrix.h"
#include "model/ComputationalData.h"
#include "msdft/MSDFT.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/TraceOfProduct.h"
#include "system/ComputationalResource.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"
#include "wfn/MWFN.h"

namespace vexalo {

double MSDFT::CalcEnergyUnoptimized(Eigen::MatrixXd& alphaCoefficients,
                                    Eigen::MatrixXd& betaCoefficients,
                                    Eigen::VectorXd& alphaOccupations,
                                    Eigen::VectorXd& betaOccupations, const MSDFTArgs& args,
                                    ComputationalData& data) const {
  const SCFArgs& scf = args.scf_args;
  const int n = data.num_basis;
  const Eigen::MatrixXd pa =
      alphaCoefficients * alphaOccupations.asDiagonal() * alphaCoefficients.transpose();
  const Eigen::MatrixXd pb =
      betaCoefficients * betaOccupations.asDiagonal() * betaCoefficients.transpose();
  Eigen::MatrixXd ja = Eigen::MatrixXd::Zero(n, n), jb = ja, ka = ja, kb = ja;
  data.eri_matrix->CalcJK(data.basis, data.angular_type, scf.SCFType, scf.SchwarzTolerance,
                          data.pair_data, pa, pb, true, ja, jb, ka, kb);
  double exc = 0.0;
  if (scf.MethodName != "hf") {
    const XCFunctional functional(
        scf.MethodName, scf.SCFType == 0 ? XCFunctional::Unpolarized : XCFunctional::Polarized);
    const double c = functional.NeedHartreeExchange() ? functional.GetExxCoeff() : 0.0;
    Eigen::MatrixXd va, vb;
    exc = scf.SCFType == 0
              ? data.xc_matrix->CalcMatrixAndEnergy(functional, pa + pb, pb, va, vb)
              : data.xc_matrix->CalcMatrixAndEnergy(functional, pa, pb, va, vb);
    ka *= c;
    kb *= c;
  }
  // The core Hamiltonian holds the kinetic, nuclear-attraction and pseudopotential terms, as in
  // the SCF's own energy.
  return TraceOfProduct(pa + pb, data.core_matrix) +
         0.5 * (TraceOfProduct(pa, ja) + TraceOfProduct(pb, jb) + TraceOfProduct(pa, ka) +
                TraceOfProduct(pb, kb)) +
         exc + data.nuclear_repulsion_energy + data.dispersion_energy;
}

std::string MSDFT::UnoptimizedGroundState(const MSDFTArgs& args, ComputationalData& data,
                                          Wavefunction& w, const char* compare) const {
  // The energy expression has no continuum-solvation or MM-environment term: the configurations
  // would not be comparable with the ground state's SCF energy.
  if (data.pcm.IsActive())
    RunStatus::ErrorTerminate(
        "Unoptimized MSDFT configurations (\"optimization none\" in block \"msdft\") cannot be "
        "used with continuum solvation. Use \"optimization tso\". (in %s at line %d, %s)",
        VEXALO_WHERE);
  if (data.model->kind != 0)
    RunStatus::ErrorTerminate(
        "Unoptimized MSDFT configurations (\"optimization none\" in block \"msdft\") cannot be "
        "used with a CHARMM environment. Use \"optimization tso\". (in %s at line %d, %s)",
        VEXALO_WHERE);
  SCFArgs options = args.scf_args;
  SCFGuess guess = args.scf_guess;
  const std::string ground_file = RunStatus::GetJobName() + "-gs.mwfn";
  CalcGroundState(options, guess, data, ground_file);
  // The orbitals of an SCF of this run are taken at full precision (the file keeps 9 digits);
  // a reused file leaves the model without an SCF result.
  const bool in_memory = data.wavefunction.IsSCFResult;
  if (in_memory)
    w = data.wavefunction;
  else
    MWFN::Read(ground_file, w, data.angular_type);
  const double scf_energy = in_memory ? data.scf_results.scf_energy : w.TotalEnergy;
  // With a new orbital order the ground configuration is the permuted determinant: it is
  // written to a file of its own with its own energy, and the SCF file stays as it was.
  const std::string ground =
      ReorderMO(ground_file, RunStatus::GetJobName() + "-gs-reordered.mwfn",
                args.mo_reorder_alpha, args.mo_reorder_beta, data.angular_type);
  if (ground != ground_file) MWFN::Read(ground, w, data.angular_type);
  Eigen::VectorXd na = w.AlphaOccupations, nb = w.BetaOccupations;
  double energy = 0.0;
  if (ground != ground_file)
    energy = WriteUnoptimized(ground, "Ground State with orbitals reordered", w, na, nb, args, data);
  else
    energy = CalcEnergyUnoptimized(w.AlphaCoefficients, w.BetaCoefficients, na, nb, args, data);
  mprintf(compare, scf_energy, energy);
  return ground;
}

double MSDFT::WriteUnoptimized(const std::string& file, const std::string& title,
                               const Wavefunction& w, Eigen::VectorXd& a, Eigen::VectorXd& b,
                               const MSDFTArgs& args, ComputationalData& data) const {
  Wavefunction c = w;
  c.AlphaOccupations = a;
  c.BetaOccupations = b;
  // The file states the electrons its occupations hold (a triplet partner has one alpha
  // electron more and one beta electron fewer than the ground state).
  c.NumAlphaElectrons = static_cast<int>(std::lround(a.sum()));
  c.NumBetaElectrons = static_cast<int>(std::lround(b.sum()));
  c.TotalEnergy =
      CalcEnergyUnoptimized(c.AlphaCoefficients, c.BetaCoefficients, a, b, args, data);
  if (ComputationalResource::GetMPIRank() == ComputationalResource::MasterRank)
    MWFN::Write(file, title, c);
  return c.TotalEnergy;
}

void MSDFT::RunUnoptimized(const MSDFTArgs& args, ComputationalData& data) const {
  const std::vector<int> single_from = args.single_ex_from, single_to = args.single_ex_to;
  const std::vector<int> double_from = args.double_ex_from, double_to = args.double_ex_to;
  const std::string job = RunStatus::GetJobName();
  Wavefunction w;
  const std::string ground = UnoptimizedGroundState(
      args, data, w,
      "Compare SCF energy: %15.8f Hartree with energy calculated now:  %15.8f Hartree \n");
  CheckExcitations(args, w.NumAlphaElectrons, w.NumBetaElectrons, data.num_basis);
  std::vector<std::pair<std::string, std::string>> coupling;
  coupling.emplace_back(ground, ground);

  // One configuration: the ground-state determinant with occupations `a` and `b`.
  auto write = [&](const std::string& file, const std::string& title, Eigen::VectorXd& a,
                   Eigen::VectorXd& b) {
    const double e = WriteUnoptimized(file, title, w, a, b, args, data);
    mprintf("Write wave function information to %s.\n", file.c_str());
    mprintf("The configuration energy for %s is: %15.8f Hartree\n", title.c_str(), e);
  };

  mprintf("Generate single excitation configurations:\n");
  for (int from : single_from) {
    for (int to : single_to) {
      const std::string f = std::to_string(from + 1), t = std::to_string(to + 1);
      mprintf("Single excitation from alpha orbital %s to %s calculating ...n", f.c_str(),
              t.c_str());
      Eigen::VectorXd a = w.AlphaOccupations, b = w.BetaOccupations;
      a[from] = 0.0;
      a[to] = 1.0;
      const std::string title = f + "-to-" + t + "unoptimized single excitation";
      write(job + "-" + f + "-to-" + t + "-se-unoptimized.mwfn", title, a, b);
      mprintf("Single excitation from alpha orbital %s to %s calculation done.\n", f.c_str(),
              t.c_str());
      mprintf("\n");
      mprintf(
          "For this single excitation, the corresponding triplet excited states need to be "
          "calculated.\n");
      a = w.AlphaOccupations;
      b = w.BetaOccupations;
      a[to] = 1.0;
      b[from] = 0.0;
      write(job + "-" + f + "-to-" + t + "-t-unoptimized.mwfn",
            "the corresponding triplet excited states of " + title, a, b);
      coupling.emplace_back(job + "-" + f + "-to-" + t + "-se-unoptimized.mwfn",
                            job + "-" + f + "-to-" + t + "-t-unoptimized.mwfn");
      mprintf("The corresponding triplet excited states calculation done.\n");
      mprintf("\n");
    }
  }
  for (int from : double_from) {
    for (int to : double_to) {
      const std::string f = std::to_string(from + 1), t = std::to_string(to + 1);
      mprintf("Double excitation from alpha orbital %s to %s calculating ...\n", f.c_str(),
              t.c_str());
      Eigen::VectorXd a = w.AlphaOccupations, b = w.BetaOccupations;
      a[from] = b[from] = 0.0;
      a[to] = b[to] = 1.0;
      const std::string file = job + "-" + f + "-to-" + t + "-de-unoptimized.mwfn";
      write(file, f + "-to-" + t + "unoptimized double excitation", a, b);
      coupling.emplace_back(file, file);
      mprintf("Double excitation from alpha orbital %s to %s calculation done.\n", f.c_str(),
              t.c_str());
      mprintf("\n");
    }
  }
  CalcNOSI(coupling, data);
}

}  // namespace vexalo
