// The "scf" block parser.
#include "scf/SCFOptions.h"
#include "system/BlockKeywords.h"

namespace vexalo {

// Binds each keyword of the block to a setting, with the accepted values and error texts in one
// table, and then lets BlockKeywords read the lines into them.
void SCFArgs::Set(const std::vector<std::string>& lines) {
  using A = BlockKeywords::Argument;
  const BlockKeywords keywords(
      "scf",
      {{"charge", A::Integer(Charge)},
       {"spin2p1",
        A::Integer([this](int v) { Spin2p1 = v; }, "a non-zero integer.",
                   {A::Limit{[](double v) { return v != 0.0; }, "a non-zero integer."}})},
       {"temp", A::NonNegativeReal(Temperature)},
       {"type", A::Word({"r", "u"}, "\"R\" or \"U\".", SCFType)},
       {"max_it", A::NonNegativeInteger(MaxIterations)},
       {"energy_cov", A::Real(EnergyCov)},
       {"density_cov", A::Real(DensityCov)},
       {"schwarz", A::Real(SchwarzTolerance)},
       {"damping_factor", A::Real(DampingFactor)},
       {"no_diis", A::None([this]() { UseDIIS = false; }).WithCountMessage(A::kNoArguments)},
       {"print_mo", A::Flag(PrintMO).WithCountMessage(A::kNoArguments)},
       {"no_damping", A::None([this]() { UseDamping = false; }).WithCountMessage(A::kNoArguments)},
       // Either construction of the orbitals without iterations, never both.
       {"no_scf", A::Word({"tso", "ble"}, "\"tso\" or \"ble\".", [this](int w) {
          // w is the position in the word list, so "tso" is 0 and "ble" is 1. Both flags are
          // written each time, which keeps them exclusive. SCFType follows the same numbering, and
          // SetArguments takes 1 as unrestricted.
          UseTSO = w == 0;
          UseBLE = w == 1;
        })}});
  keywords.Read(lines, VEXALO_WHERE);
}

}  // namespace vexalo
