// K-edge X-ray absorption spectra by the core-hole route: for each selected atom, the 1s orbital
// of an unrestricted ground state is found by localisation, then constrained SCFs give the
// core-ionised state and core-excited states (the beta core electron promoted to successive
// virtual orbitals). Excitation energies are total-energy differences to the ground state;
// oscillator strengths come from the transition density between the ground-state and
// core-excited determinants. Every state is written as a .mwfn file, every element's spectrum
// as a table in the log and a "<job>-<El>-XAS.txt" file.
#pragma once

#include <string>
#include <vector>

#include "chem/Vec3D.h"
#include "scf/SCFOptions.h"
#include "wfn/Wavefunction.h"

namespace vexalo {

class ComputationalData;

class XASPredictor {
 public:
  // The options of block "xas" and the SCF options of the run.
  struct XASArgs {
    std::vector<std::string> elements;  // symbols as typed, sorted byte-wise, no repeats
    int num_states = 1;                 // core-excited states per core hole, >= 1
    std::vector<int> excluded_atoms;    // 0-based, ascending, no repeats
    SCFArgs scf_args;
    SCFGuess scf_guess;

    XASArgs() = default;
    // Reads the lines of block "xas"; the element and exclusion lists start empty.
    void Set(const std::vector<std::string>& lines);
  };

  // One state: energy (Hartree), oscillator strength, label, wave-function file, transition
  // dipole (atomic units).
  struct XASState {
    double energy = 0.0;
    double strength = 0.0;
    std::string label;
    std::string file;
    Vec3D dipole;
  };

  // The results of one element.
  struct XASData {
    double ground_energy = 0.0;  // Hartree
    std::vector<XASState> ionized_states;
    std::vector<XASState> excited_states;
  };

  XASPredictor() {}
  ~XASPredictor() {}

  void Run(const XASArgs& args, ComputationalData& data) const;

  // The selected symbols present in the molecule (H and He never) with the ascending 0-based
  // indices of their atoms; returns the number of 1s core orbitals of the molecule (atoms other
  // than H, He, ghosts and pseudopotential centres). Stops when a pseudopotential sits on an
  // atom of a selected element.
  int ExtractElements(const ComputationalData& data, const std::vector<std::string>& elements,
                      std::vector<std::string>& symbols,
                      std::vector<std::vector<int>>& atoms) const;
  // Localises the `count` lowest orbitals of each spin of `wfn` (Foster-Boys) and assigns to
  // each listed atom the localised orbital with its largest weight on it (-1: none); `wfn`
  // receives the localised orbitals.
  void IdentifyCoreOrbitals(int count, const std::vector<std::vector<int>>& atoms,
                            const std::vector<Eigen::MatrixXd>& multipoles, Wavefunction& wfn,
                            std::vector<std::vector<int>>& alpha,
                            std::vector<std::vector<int>>& beta) const;
  // One SCF of the state the records describe, its wave function written to `file`; returns
  // the state's energy (the QM/MM total for the SCF/CHARMM kind), Hartree.
  double CalcEnergyAndWavefunction(const SCFArgs& args, const SCFGuess& guess,
                                   ComputationalData& data, const std::string& file,
                                   const std::string& title) const;

  // The oscillator strength between the states of the two files, from their transition density
  // and the model's dipole integrals; `dipole` receives the transition dipole (atomic units).
  double CalcOscillatorStrength(const ComputationalData& data, const std::string& ground_file,
                                const std::string& excited_file, Vec3D& dipole) const;
  // The table of one element in the log.
  void PrintXASData(const std::string& symbol, const std::string& ground_file,
                    const XASData& xas) const;
  // One element's comma-separated result file; an existing file is replaced.
  void ExportXASToFile(const XASData& xas, const std::string& file) const;
};

}  // namespace vexalo
