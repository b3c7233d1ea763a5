// Helpers of the energy-decomposition tests: the basis library of the source tree, the eda step
// on an input text, separate SCF energies of this program for the reference interaction
// energies, and the values of the printed tables.
#pragma once

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "eda/EnergyDecomposition.h"
#include "model/ComputationalData.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SCFOptions.h"
#include "scf/SelfConsistentField.h"
#include "support/CaptureStdout.h"
#include "support/InputFromText.h"

namespace vexalo {
namespace eda_test {

inline std::string Library(const std::string& name) {
  const std::string data = TARNU_TEST_DATA_DIR;
  return data.substr(0, data.rfind("/src/eda/tests/data")) + "/data/basis/" + name;
}

// The water dimer (S22 geometry) and the third water of the trimer, Angstrom.
inline const char* const kWaterA =
    "O -1.551007 -0.114520 0.0\nH -1.934259 0.762503 0.0\nH -0.599677 0.040712 0.0\n";
inline const char* const kWaterB =
    "O 1.350625 0.111469 0.0\nH 1.680398 -0.373741 -0.758561\nH 1.680398 -0.373741 0.758561\n";
inline const char* const kWaterC = "O 0.0 2.900 0.0\nH -0.757 3.487 0.0\nH 0.757 3.487 0.0\n";

inline const char* const kConvergence = "scf\n energy_cov 1e-10\n density_cov 1e-8\n";

// An input of `method` on `mol` in `basis`, followed by `more` (further blocks).
inline std::string Input(const std::string& method, const std::string& mol,
                         const std::string& basis, const std::string& more) {
  return "task\n eda " + method + "\nend\nmol\n" + mol + "end\nbasis\n " + Library(basis) +
         "\nend\n" + more;
}

// The options the task handler hands to the analysis: the "scf" block with 2S+1 and type set.
inline SCFArgs TaskArgs(const InputFile& input, const std::string& method, int spin2p1,
                        int scf_type) {
  SCFArgs args;
  std::vector<std::string> lines;
  if (input.GetOption("scf", lines)) args.Set(lines);
  args.MethodName = method;
  args.Spin2p1 = spin2p1;
  args.SCFType = scf_type;
  return args;
}

// The eda step on `text`; `log` receives what it printed.
inline void RunEDA(EnergyDecomposition& eda, const std::string& text, const std::string& method,
                   int spin2p1, int scf_type, std::string& log) {
  InputFile input = tarnu_test::InputFromText(text);
  ComputationalData::Model model;
  model.scf_method = method;
  ComputationalData data(model, input, false);
  const SCFArgs args = TaskArgs(input, method, spin2p1, scf_type);
  log = tarnu_test::CaptureStdout([&] { eda.CalcEDA(data, args); });
}

// One SCF energy of this program from the atomic-density guess, with `ghost` (1-based range)
// as ghost atoms when not empty.
inline double SeparateEnergy(const std::string& method, const std::string& mol,
                             const std::string& basis, const std::string& ghost, int spin2p1,
                             int scf_type) {
  InputFile input = tarnu_test::InputFromText(
      Input(method, mol, basis,
            std::string(kConvergence) + "end\n" +
                (ghost.empty() ? "" : "basinfo\n ghost " + ghost + "\nend\n")));
  ComputationalData::Model model;
  model.scf_method = method;
  ComputationalData data(model, input, false);
  SCFArgs args = TaskArgs(input, method, spin2p1, scf_type);
  args.PrintLevel = 2;
  SCFGuess guess;
  double energy = 0.0;
  tarnu_test::CaptureStdout([&] {
    SelfConsistentField scf;
    scf.CalcEnergy(args, guess, data);
    data.eri_matrix->Forget();
    energy = data.scf_results.scf_energy;
  });
  return energy;
}

// The numbers of every line of the block that follows `heading` in `log` up to the first empty
// line, line by line (text before the first number and after the last is skipped).
inline std::vector<std::vector<double>> PrintedRows(const std::string& log,
                                                    const std::string& heading) {
  std::vector<std::vector<double>> rows;
  const size_t at = log.find(heading);
  if (at == std::string::npos) return rows;
  std::istringstream in(log.substr(at + heading.size()));
  std::string line;
  while (std::getline(in, line) && !line.empty()) {
    std::istringstream words(line);
    std::vector<double> numbers;
    for (std::string w; words >> w;) {
      char* end = nullptr;
      const double v = std::strtod(w.c_str(), &end);
      if (end != w.c_str() && *end == '\0' && w.find_first_of("0123456789") != std::string::npos)
        numbers.push_back(v);
    }
    if (!numbers.empty()) rows.push_back(numbers);
  }
  return rows;
}

// Half a unit of the last printed place of `v` printed with "%15.8E".
inline double HalfUnitOfE8(double v) {
  return v == 0.0 ? 0.0 : 0.5e-8 * std::pow(10.0, std::floor(std::log10(std::fabs(v))));
}

}  // namespace eda_test
}  // namespace vexalo
