// Analysis of a PI-FEP log: exponential averages of the light and heavy quantum corrections over
// the logged configurations and their ratio, the isotope effect, without any model evaluation.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "pi/PathIntegral.h"
#include "pi/Variance.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/Utility.h"
#include "system/mprintf.h"

namespace vexalo {

void PathIntegral::Run_PIFEP_Analysis(const PIArgs& args) const {
  const double T = args.temp;
  const double kT = 3.16681520371153e-06 * T;
  const double beta = 315774.6618204917 / T;
  mprintf("temperature = %f\n", T);
  mprintf("num classical coordinates = %d\n", args.num_classical_coords);

  Variance::BlockAverageEvalVar bl, bh;
  Variance::DoubleAverageEvalVar sl, sh;
  bl.InitVar(bl);
  bh.InitVar(bh);
  sl.Init(sl);
  sh.Init(sh);
  int accepted = 0;
  std::ifstream in;
  if (!IsNonRegularFile(args.log_fn)) in.open(args.log_fn);
  if (!in.is_open())
    RunStatus::ErrorTerminate("Cannot open PI-FEP log file \"%s\". %s. (in %s at line %d, %s)", args.log_fn.c_str(),
                              WhyUnreadable(args.log_fn).c_str(), VEXALO_WHERE);
  const char* file = args.log_fn.c_str();
  std::string line;
  std::vector<std::string> w;
  int line_number = 0;
  int last_index = 0;
  std::vector<std::string> last_words;
  while (std::getline(in, line)) {
    ++line_number;
    Parser::SplitSentence(line, w);
    if (w.empty()) continue;
    if (w[0] == "mean") {
      if (accepted < args.num_classical_coords)
        mprintf("Warning: Mean delta G is expected to be obtained based on %d samples, however only %d valid "
                "(positive value) samples presents.",
                args.num_classical_coords, accepted);
      break;
    }
    int index = 0;
    if (!Parser::ParseInteger(w[0], index)) {
      // Not a configuration line of the log: reading its numbers would take whatever stands there.
      RunStatus::Warn("Line %d of \"%s\" is not a configuration line and is skipped.", line_number, file);
      continue;
    }
    // A configuration line: "<number> dG_L +/- error dG_H +/- error", as the PI-FEP run writes it
    // (a value that is not a finite number does not parse).
    double gl = 0.0, el = 0.0, gh = 0.0, eh = 0.0;
    if (w.size() != 7 || w[2] != "+/-" || w[5] != "+/-" || !Parser::ParseRealNumber(w[1], gl) ||
        !Parser::ParseRealNumber(w[3], el) || !Parser::ParseRealNumber(w[4], gh) ||
        !Parser::ParseRealNumber(w[6], eh))
      RunStatus::ErrorTerminate(
          "Line %d of the PI-FEP log \"%s\" should read \"<configuration> <dG(L)> +/- <error> <dG(H)> +/- "
          "<error>\": \"%s\". (in %s at line %d, %s)",
          line_number, file, line.c_str(), VEXALO_WHERE);
    // The run numbers its configurations from 1 upwards. A run restarted from the checkpoint of
    // a finished configuration logs that configuration again, with the same numbers: the copy
    // is left out. Any other repeated or earlier number (logs joined, a damaged line) would
    // enter the means twice.
    if (index == last_index && w == last_words) {
      RunStatus::Warn("Line %d of \"%s\" repeats configuration %d and is skipped.", line_number, file, index);
      continue;
    }
    if (index <= last_index)
      RunStatus::ErrorTerminate(
          "Line %d of the PI-FEP log \"%s\" holds configuration %d after configuration %d: the configurations "
          "are numbered from 1 upwards, each once. (in %s at line %d, %s)",
          line_number, file, index, last_index, VEXALO_WHERE);
    last_index = index;
    last_words = w;
    if (el < 0.0 || eh < 0.0)
      RunStatus::ErrorTerminate(
          "Line %d of the PI-FEP log \"%s\" should hold errors of 0 or more: \"%s\". (in %s at line %d, %s)",
          line_number, file, line.c_str(), VEXALO_WHERE);
    if (gl <= 0.0 || gh <= 0.0) {
      mprintf("Skip classical coordinate # %d due to its negative mean delta G value.\n", index);
      continue;
    }
    bl.StepVarUpdate(bl, std::exp(-beta * gl));
    bh.StepVarUpdate(bh, std::exp(-beta * gh));
    sl.UpdateSum(sl, gl);
    sh.UpdateSum(sh, gh);
    ++accepted;
  }
  // Means over no configuration would print the logarithm of zero as the free energies.
  if (accepted == 0)
    RunStatus::ErrorTerminate(
        "No configuration of \"%s\" has positive delta G values, so no mean can be formed. (in %s at line %d, %s)",
        args.log_fn.c_str(), VEXALO_WHERE);

  const double ml = bl.block_mean, mh = bh.block_mean;
  const double GL = -kT * std::log(ml), EL = 2.0 * kT * sl.CalcSigma(sl);
  const double GH = -kT * std::log(mh), EH = 2.0 * kT * sh.CalcSigma(sh);
  const double IE = ml / mh;
  const double EIE = 2.0 * std::sqrt((0.5 * EL / GL) * (0.5 * EL / GL) + (0.5 * EH / GH) * (0.5 * EH / GH));
  // Boltzmann factors that underflow (a low temperature against large delta G values) leave
  // no logarithm to take.
  if (!std::isfinite(GL) || !std::isfinite(GH) || !std::isfinite(IE))
    RunStatus::ErrorTerminate(
        "The PI-FEP free energies of \"%s\" are not finite numbers at %g K: the Boltzmann factors of its delta G "
        "values are beyond the range of a double. (in %s at line %d, %s)",
        args.log_fn.c_str(), T, VEXALO_WHERE);
  mprintf("============== Total mean obtained from %d samples ===============\n", accepted);
  mprintf("   delta G (cm -> qm) = %15.8e +/- %15.8e Hartree\n", GL, EL);
  mprintf("   delta G (cm -> qm) = %15.8e +/- %15.8e Hartree\n", GH, EH);
  mprintf("   IE = %15.8e +/- %15.8e\n", IE, EIE);
  mprintf("==================================================================\n\n");
}

}  // namespace vexalo
