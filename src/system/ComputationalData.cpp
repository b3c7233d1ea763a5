// Construction of the model of one task step.
#include "system/ComputationalData.h"

namespace vexalo {

ComputationalData::ComputationalData(const Model& model, const InputFile& input,
                                     bool print_details)
    : model(&model), input(&input), print_details(print_details) {}

}  // namespace vexalo
