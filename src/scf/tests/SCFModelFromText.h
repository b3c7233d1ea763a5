// An SCF model (kind 0, method "hf") built from an input text, with its "scf" and "scfguess"
// blocks read at print level 2, for the tests that run the SCF on small inputs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/ComputationalData.h"
#include "scf/SCFOptions.h"
#include "support/InputFromText.h"

namespace vexalo {

struct SCFModelFromText {
  ComputationalData::Model model;
  InputFile input;
  std::unique_ptr<ComputationalData> data;
  SCFArgs args;
  SCFGuess guess;
  SCFModelFromText(const std::string& text, int derivative)
      : input(tarnu_test::InputFromText(text)) {
    model.kind = 0;
    model.derivative = derivative;
    model.scf_method = "hf";
    data = std::make_unique<ComputationalData>(model, input, false);
    std::vector<std::string> lines;
    input.GetOption("scf", lines);
    args.Set(lines);
    args.PrintLevel = 2;
    lines.clear();
    input.GetOption("scfguess", lines);
    guess.Set(lines);
  }
};

}  // namespace vexalo
