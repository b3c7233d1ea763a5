// Energy decomposition of an intermolecular interaction: the "eda" block, the partition of the
// complex into fragments, and the record the schemes fill. The complex is rebuilt with its atoms
// grouped fragment by fragment, so each fragment owns one contiguous block of the complex's
// basis functions. GKS-EDA splits the interaction into electrostatic, exchange, repulsion,
// polarisation, correlation and dispersion terms; TSO-EDA into electrostatic,
// exchange(-correlation), polarisation, charge-transfer and dispersion terms; both with and
// without the counterpoise correction of the basis-set superposition error. Every energy is an
// SCF energy, or the energy of a given determinant, of a model built from a rewritten copy of the
// task's input; the task's input is never changed.
#pragma once

#include <Eigen/Dense>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "chem/Molecule.h"
#include "scf/SCFOptions.h"

namespace vexalo {

class ComputationalData;

class EnergyDecomposition {
 public:
  // The GKS-EDA terms of one set of fragments, kcal/mol: without, then with the counterpoise
  // correction (the corrected tables reuse `disp`).
  struct GKSEDAResults {
    double ele, ex, rep, pol, corr, tot, disp;
    double ele_bsse, ex_bsse, rep_bsse, pol_bsse, corr_bsse, tot_bsse;
  };

  // The TSO-EDA terms of one set of fragments, kcal/mol; `bsse` is the counterpoise correction
  // (0 without it), and `tot` includes it.
  struct TSOEDAResults {
    double el, ex, pl, ct, bsse, disp, tot;
  };

  EnergyDecomposition();
  ~EnergyDecomposition();

  // The whole eda step on the task's model of the complex and its SCF options.
  void CalcEDA(const ComputationalData& data, const SCFArgs& args);

  // The block and the partition (steps before any SCF): reads the "eda" block of `data`'s
  // input, checks the fragments against the atoms and electrons of the complex and returns the
  // index of the first "type" line (the scheme itself is read after the re-ordering).
  int ReadBlockAndCheckPartition(const ComputationalData& data, const SCFArgs& args,
                                 const std::vector<std::string>& lines);
  // The "mol" lines of the complex with its atoms re-ordered fragment by fragment; fills
  // fragment_num_atoms and fragment_ranges.
  std::vector<std::string> ReorderedMolecule(const ComputationalData& data);

  // GKS-EDA and its shared steps; GKSWholeComplex runs every step of the whole complex but the
  // table.
  void CalcGKSEDA(const ComputationalData& complex);
  void GKSWholeComplex(const ComputationalData& complex);
  void FragmentsEnergy(const ComputationalData& complex);
  void FragmentsEnergyBSSE(const ComputationalData& complex);
  void SupermoleEnergy(const ComputationalData& complex);
  // The energy of the determinant held by `data` under `functional`, without iterating;
  // `exchange` receives its exchange energy (plus the exchange-correlation energy for a
  // functional other than "hf").
  double CalcSW(const ComputationalData& data, SCFArgs args, bool orthonormalise,
                const std::string& functional, double& exchange);
  // The combined wavefunction `model` holds under "hf", as built (comb_hf_energy and its
  // exchange) and re-orthonormalised (orth_hf_energy; for TSO-EDA frozen_energy, under the
  // task's method); `colon` ends the two log lines.
  void EvaluateCombination(const ComputationalData& model, const SCFArgs& args, const char* colon);
  void WavefunctionCombination(int basis_offset, int alpha_offset, int beta_offset,
                               bool exchange_spins, const ComputationalData& fragment);
  void PrintGKSEDAResults() const;

  // Many-body GKS-EDA: the whole complex, then every subset of 2 to `level` fragments in its
  // own basis and in the basis of the whole complex.
  void CalcManyBodyGKSEDA(const ComputationalData& complex, const int& level);
  void NBodyEnergy(const ComputationalData& complex, const std::vector<int>& subset);
  void NBodyEnergyBSSE(const ComputationalData& complex, const std::vector<int>& subset);
  void SaveGKSEDAResults(GKSEDAResults& out, const std::vector<int>& subset) const;
  void PrintManyBodyGKSEDAResults() const;
  // Charge, 2S+1 and spin exchange of a subset of fragments: 2S+1 is |alpha - beta| + 1, and a
  // subset with more beta than alpha electrons is computed with the spins exchanged.
  void SubsetState(const std::vector<int>& subset, int& subset_charge, int& subset_spin2p1,
                   bool& exchange_spins) const;
  // mb_subsets: every subset of 2 to `level` fragments, order by order, each order in
  // colexicographic order; and the log line that announces the runs of one subset.
  void GenerateSubsets(int level);
  static void AnnounceSubset(const std::vector<int>& subset);
  // The subset's key: its 0-based fragment indices, each followed by a full stop.
  static std::string SubsetKey(const std::vector<int>& subset);

  // Many-body TSO-EDA: the TSO-EDA of the whole complex and of every subset of 2 to `level`
  // fragments.
  void CalcManyBodyTSOEDA(const ComputationalData& complex, const int& level);
  void NBodyTSOEnergy(const ComputationalData& complex, const std::vector<int>& subset);
  void SaveTSOEDAResults(TSOEDAResults& out, const std::vector<int>& subset) const;
  void PrintManyBodyTSOEDAResults() const;

  // TSO-EDA: the complex under the block-localised constraint, then the shared steps.
  void CalcTSOEDA(const ComputationalData& complex);
  void TSOWholeComplex(const ComputationalData& complex);
  void TSOEnergy(const ComputationalData& complex);
  void PrintTSOEDAResults() const;

  // The terms of the two tables, Hartree: GKS electrostatic, exchange, repulsion,
  // polarisation, correlation, dispersion, total; TSO electrostatic, exchange(-correlation),
  // polarisation, charge transfer, dispersion, total.
  std::vector<double> GKSTerms(bool corrected) const;
  std::vector<double> TSOTerms(bool corrected) const;

  Molecule molecule;
  int num_fragments = 0;
  int charge = 0;
  int spin2p1 = 1;
  int bsse_stage = 0;
  bool bsse = true;
  bool dispersion = false;
  bool tso_for_guess = false;
  std::string method;
  int eda_type = 2;  // 2 none yet, 0 GKS family, 1 TSO family
  int unrestricted = 0;
  SCFArgs scf_args;
  // (charge, 2S+1, atoms): atoms 0-based in the input molecule's numbering, sorted, unique.
  std::vector<std::tuple<int, int, std::vector<int>>> fragments;
  std::vector<std::string> fragment_ranges;  // 1-based "first-last" in the re-ordered complex
  std::vector<int> fragment_num_atoms;
  std::vector<int> fragment_num_electrons;
  std::vector<int> fragment_num_alpha;
  std::vector<int> fragment_num_beta;
  // (basis functions, alpha columns, beta columns) before fragment i; one more entry at the end.
  std::vector<std::tuple<int, int, int>> fragment_offsets;
  Eigen::MatrixXd comb_alpha, comb_beta;
  Eigen::MatrixXd comb_bsse_alpha, comb_bsse_beta;
  Eigen::MatrixXd tso_alpha, tso_beta;
  Eigen::VectorXd frag_energy, frag_disp_energy, frag_hf_energy, frag_hf_exchange,
      frag_bsse_energy, frag_bsse_hf_energy, frag_bsse_hf_exchange;
  double super_energy = 0.0, super_disp_energy = 0.0, super_hf_energy = 0.0;
  double comb_hf_energy = 0.0, comb_hf_exchange = 0.0, orth_hf_energy = 0.0;
  double comb_bsse_hf_energy = 0.0, comb_bsse_hf_exchange = 0.0, orth_bsse_hf_energy = 0.0;
  double frozen_energy = 0.0, tso_energy = 0.0;
  double bsse_super_energy = 0.0, bsse_super_hf_energy = 0.0;
  GKSEDAResults mb_gks_total{};
  std::vector<std::vector<std::vector<int>>> mb_subsets;  // entry k-2: the k-fragment subsets
  std::map<std::string, GKSEDAResults> mb_gks_results;
  TSOEDAResults mb_tso_total{};
  std::map<std::string, TSOEDAResults> mb_tso_results;
  int mb_level = 2;

  // The printed values of a table: `terms` (the last one their total) in kcal/mol rounded to
  // `decimals` places so that the rounded terms add up exactly to the rounded total; each term
  // keeps the nearest value except where the sum needs it rounded the other way (the terms
  // nearest to the half-way mark give way first).
  static std::vector<double> RoundedToTotal(const std::vector<double>& terms, int decimals);

  // kcal/mol per Hartree of every EDA table.
  static constexpr double HartreeToKcal = 627.5095;
};

}  // namespace vexalo
