// The kinetic isotope effect, reference rate over current rate, for each rate column and
// temperature of a harmonic rate run, against the rate table "rate_H" of an earlier run with
// the same temperatures.
#include "optimiser/rv_qts_kie_d.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_qts_text_d.h"

namespace rivevu {

namespace {

// Columns two to five of the reference are base-10 logs; this factor turns them into natural logs.
constexpr double kLn10 = 2.302585092994046;
const char kShort[] = "Error reading rate_H: the file ends before the temperatures of class.in";

// The line as the reference holds it, cut at 128 characters.
bool NextLine(std::ifstream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The five fields end at column 100, so the cut takes nothing from them.
  if (line.size() > 128) line.resize(128);
  return true;
}

}  // namespace

// The first line without "#" stays in line_ for the first Add. With no usable reference active_
// stays false and Add returns at once.
void KieTable::Open() {
  const std::string name = glob.ntasks > 1 ? "../rate_H" : "rate_H";
  reference_.open(name);
  if (!reference_) return;
  bool found = false;
  while (NextLine(reference_, line_))
    if (line_.find('#') == std::string::npos) {
      found = true;
      break;
    }
  if (!found) {
    if (printl > 0) std::printf(" File rate_H found, but not readable, no KIE calculated.\n");
    reference_.close();
    return;
  }
  if (printl > 3) std::printf(" File rate_H found, calculating KIE and writing to file kie.\n");
  out_ = std::fopen("kie", "w");
  if (out_ == nullptr) {
    reference_.close();
    rv_fail("Error: the file kie cannot be written");
  }
  std::fprintf(out_, "#       T[K]              KIE  classical   KIE w. quant. vib   KIE simpl. Wigner   KIE Eckart\n");
  active_ = true;
}

// Uses the line already held in line_, then reads the next, so calls must follow the file's
// temperature order. Lines with "#" are skipped only in Open.
void KieTable::Add(double t, double lnk_cl, double lnk_q, double kappa_w, double kappa_e,
                   double ln_second, bool last) {
  if (!active_) return;
  double x[5];
  for (int i = 0; i < 5; ++i) {
    // The size test keeps substr within the line; a short line gives an empty field, which is
    // refused below.
    const std::string field = line_.size() > static_cast<size_t>(20 * i) ? line_.substr(20 * i, 20) : "";
    const std::vector<std::string> tokens = qts_split(field);
    if (tokens.size() != 1 || !qts_parse_real(tokens[0], x[i])) {
      Close();
      rv_fail("Error reading rate_H: a line needs five numbers of 20 columns each, as in arrhenius");
    }
  }
  // A log10 reference of -12 is -27.631; with lnk + ln_second = -28.324 the difference is 0.693, a
  // ratio of 2.
  const auto kie = [&](double x_ref, double lnk) { return std::exp(x_ref * kLn10 - (lnk + ln_second)); };
  std::fprintf(out_, "%20.12f%20.12f%20.12f%20.12f%20.12f\n", t, kie(x[1], lnk_cl), kie(x[2], lnk_q),
               kie(x[3], std::log(kappa_w) + lnk_q), kie(x[4], std::log(kappa_e) + lnk_q));
  // Column one holds 1000/T: at 300 K, 1e-6 allows about 0.00009 K. A mismatch ends the table but
  // not the run.
  if (std::fabs(x[0] - 1000.0 / t) > 1e-6) {
    std::fprintf(out_, " #Error: temperatures don't match. Here: %s, rate_H:%s\n", qts_format_real(t).c_str(),
                 qts_format_real(1000.0 / x[0]).c_str());
    Close();
    return;
  }
  // No read after the last point, where the reference may end.
  if (!last && !NextLine(reference_, line_)) {
    Close();
    rv_fail(kShort);
  }
}

// Clearing out_ lets the destructor call this again without a second fclose.
void KieTable::Close() {
  active_ = false;
  if (out_ != nullptr) std::fclose(out_);
  out_ = nullptr;
  if (reference_.is_open()) reference_.close();
}

}  // namespace rivevu
