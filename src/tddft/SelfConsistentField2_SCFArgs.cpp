// The "scf" block as the response code's ground-state engine reads it.
#include "system/BlockKeywords.h"
#include "tddft/SelfConsistentField2.h"

namespace vexalo {

void SelfConsistentField2::SCFArgs::Set(const std::vector<std::string>& lines) {
  using A = BlockKeywords::Argument;
  const BlockKeywords keywords(
      "scf", {{"charge", A::Integer(charge)},
              {"spin2p1", A::PositiveInteger(spin2p1)},
              // "RO" is taken though the refusal names only the two usual kinds.
              {"type", A::Word({"r", "u", "ro"}, "\"R\" or \"U\".", type)},
              {"temp", A::NonNegativeReal(temp)},
              {"max_it", A::NonNegativeInteger(max_it)},
              {"energy_cov", A::Real(energy_cov)},
              {"density_cov", A::Real(density_cov)},
              {"schwarz", A::Real(schwarz)},
              {"nodiis", A::None([this]() { use_diis = false; }).WithCountMessage(A::kNoArguments)},
              {"print_mo", A::Flag(print_mo).WithCountMessage(A::kNoArguments)}});
  keywords.Read(lines, VEXALO_WHERE);
}

}  // namespace vexalo
