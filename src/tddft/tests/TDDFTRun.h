// Runs the ground state and the response calculation of the "tddft" task in process, quietly,
// on water or its cation, in a scratch directory (the spectrum file lands there).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/ComputationalData.h"
#include "support/CaptureStdout.h"
#include "support/InputFromText.h"
#include "support/ScratchDirectory.h"
#include "tddft/SelfConsistentField2.h"
#include "tddft/TimeDependentDFT.h"

namespace vexalo {
namespace tddft_test {

inline std::string Library(const std::string& name) {
  const std::string data = TARNU_TEST_DATA_DIR;
  return data.substr(0, data.rfind("/src/tddft/tests/data")) + "/data/basis/" + name;
}

// Water at the geometry of the reference runs (Angstrom).
constexpr const char* kWater = "  O 0.0 0.0 0.0\n  H 0.0 0.757 0.587\n  H 0.0 -0.757 0.587\n";

struct JobSetup {
  std::string method = "hf";
  std::string basis = "sto-3g";
  std::string angular = "spherical";
  std::string scf;      // extra lines of "scf"
  std::string guess;    // lines of "scfguess"
  std::string tddft;    // lines of "tddft"
};

inline std::string InputText(const JobSetup& s) {
  return "task\n  tddft " + s.method + "\nend\nmol\n" + kWater + "end\nbasis\n  " +
         Library(s.basis) + "\nend\nbasinfo\n  angular_type " + s.angular +
         "\nend\nscf\n  energy_cov 1e-10\n  density_cov 1e-10\n  schwarz 1e-14\n" + s.scf +
         "end\nscfguess\n" + s.guess + "end\ntddft\n  vec_cov 1e-7\n  energy_cov 1e-10\n"
         "  schwarz 1e-14\n" + s.tddft + "end\n";
}

// The model, ground state and response object of one run.
struct Run {
  InputFile input;
  ComputationalData::Model model;
  std::unique_ptr<ComputationalData> data;
  TimeDependentDFT::TDDFTArgs args;
  std::unique_ptr<TimeDependentDFT> td;
  std::string log;
  // Off in fatal-message tests, whose message must reach the real standard output.
  bool quiet = true;
  template <typename Code>
  void Quietly(Code code) {
    if (quiet) log += tarnu_test::CaptureStdout(code);
    else code();
  }
  explicit Run(const JobSetup& s) : input(tarnu_test::InputFromText(InputText(s))) {}
  // Ground state only; then (with settle) Check settles the method.
  void Ground(const JobSetup& s, bool settle = true) {
    Quietly([&] {
      model.kind = 0;
      data = std::make_unique<ComputationalData>(model, input, false);
      SelfConsistentField2 scf;
      SelfConsistentField2::SCFArgs sa;
      SelfConsistentField2::SCFGuess sg;
      std::vector<std::string> lines;
      input.GetOption("scf", lines);
      sa.Set(lines);
      sa.method = s.method;
      sa.print_level = 2;
      input.GetOption("scfguess", lines);
      sg.Set(lines);
      scf.CalcEnergy(sa, sg, *data);
      input.GetOption("tddft", lines);
      args.Set(lines);
      args.method = s.method;
      if (settle) args.Check(*data);
    });
  }
  void Excite() {
    Quietly([&] {
      td = std::make_unique<TimeDependentDFT>();
      td->CalcExcitStates(args, *data);
    });
  }
};

inline std::unique_ptr<Run> RunAll(const JobSetup& s) {
  auto r = std::make_unique<Run>(s);
  r->Ground(s);
  r->Excite();
  return r;
}

// Each test works in a scratch directory of its own, removed afterwards.
class ScratchDirectory : public tarnu_test::InScratchDirectory<> {
 protected:
  ScratchDirectory() : InScratchDirectory("tddft-") {}
};

}  // namespace tddft_test
}  // namespace vexalo
