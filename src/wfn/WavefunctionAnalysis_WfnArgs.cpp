// The block "wfn": the file to analyse, the detail switch and the localisation options.
#include "system/BlockKeywords.h"
#include "wfn/WavefunctionAnalysis.h"

namespace vexalo {

void WavefunctionAnalysis::WfnArgs::Set(const std::vector<std::string>& lines) {
  using A = BlockKeywords::Argument;
  const BlockKeywords keywords(
      "wfn",
      {{"file", A::Text(FileName)},
       {"print_mo_details", A::Flag(PrintMODetails)},
       {"loc_max_it", A::NonNegativeInteger(LocMaxIt)},
       // A change of the localisation function is never below a negative threshold.
       {"loc_cov", A::Real([this](double v) { LocCov = v; }, "a real number.",
                           {A::NonNegative("real number")})},
       // The words in the order of LocWay.
       {"loc_way", A::Word({"Boys", "PM"}, "\"Boys\" or \"PM\".",
                           [this](int word) { Way = static_cast<LocWay>(word); })}});
  keywords.Read(lines, VEXALO_WHERE);
}

std::string WavefunctionAnalysis::LocalizedFileName(const std::string& file) {
  const std::string::size_type dot = file.rfind('.');
  return (dot == std::string::npos ? file : file.substr(0, dot)) + "-loc.mwfn";
}

}  // namespace vexalo
