// The "NDDO" block parser.
#include "nddo/NDDO.h"
#include "system/BlockKeywords.h"

namespace vexalo {

void NDDO::NDDOArgs::Set(const std::vector<std::string>& lines) {
  using A = BlockKeywords::Argument;
  auto flag = [](bool& target) {
    return A::Flag(target).WithCountMessage("There should be no arguments for \"%s\".");
  };
  // The print levels in the order of the word list: details, essentials, none.
  auto set_print_level = [this](int level) {
    print_details = level == 0;
    print_essentials = level <= 1;
  };
  const BlockKeywords keywords(
      "NDDO",
      {{"charge", A::Integer([this](int c) { charge = c; }, "an integer.")},
       // A multiplicity is at least 1: zero and negative values would give negative or swapped
       // electron counts.
       {"spin2p1", A::PositiveInteger(spin2p1)},
       {"max_it", A::NonNegativeInteger(max_it)},
       // The number parser refuses infinities and NaN, so the threshold is always finite. A
       // threshold of zero or below is never met and one of 1 or more accepts any density: both
       // would leave the SCF without a convergence test.
       {"density_cov",
        A::Real([this](double v) { density_cov = v; }, "a real number.",
                {A::Limit{[](double v) { return v > 0.0 && v < 1.0; },
                          "a real number between 0 and 1 (both excluded)."}})},
       {"print_mo", flag(print_mo)},
       {"use_hcore", flag(use_hcore)},
       {"print_level", A::Word({"printdetails", "printessentials", "printnone"},
                               "\"printdetails\", \"printessentials\" or \"printnone\".",
                               set_print_level)}});
  keywords.Read(lines, VEXALO_WHERE);
}

}  // namespace vexalo
