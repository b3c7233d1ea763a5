// Free-form numbers of the instanton text files, written so that they read back unchanged.
#include "optimiser/rv_qts_text_d.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "optimiser/ri-vevu_d.h"

namespace rivevu {

// snprintf returns the length the whole text needs, so comparing it with w detects overflow:
// 1234.5 with w 6 and d 2 needs the seven characters of 1234.50 and becomes six asterisks.
std::string qts_format_fixed(double value, int w, int d) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%*.*f", w, d, value);
  if (n > w || n < 0) return std::string(static_cast<size_t>(w), '*');
  return buf;
}

std::string qts_format_real(double value) {
  char buf[64];
  const double a = std::fabs(value);
  if (std::isfinite(value) && (a == 0.0 || (a >= 0.1 && a < 1e17))) {
    // Significant digits decide the decimals; rounding may carry into the next decade.
    std::snprintf(buf, sizeof buf, "%.16e", a);
    // The text comes from the magnitude, so no sign shifts it: one digit, the point, 16 decimals
    // and the e fill positions 0 to 18, and the exponent starts at 19. For 123.4 that is +02,
    // giving 14 decimals and, with the three leading digits, 17 significant ones.
    int32_t exponent = a == 0.0 ? 0 : std::atoi(std::string(buf).substr(19).c_str());
    if (exponent < -1) exponent = -1;
    const int32_t decimals = 16 - exponent;
    // The five trailing blanks stand where the other form has its exponent, such as E+005, so both
    // forms fill 25 columns.
    std::snprintf(buf, sizeof buf, "%20.*f     ", decimals, value);
    return std::string(" ") + buf;
  }
  // These words hold no d or D, so qts_parse_real passes them to strtod unaltered and they read
  // back.
  if (!std::isfinite(value)) {
    std::snprintf(buf, sizeof buf, "%25s", std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity"));
    return std::string(" ") + buf;
  }
  std::snprintf(buf, sizeof buf, "%.16E", value);
  // C writes at least two exponent digits; the files carry three.
  std::string text(buf);
  const size_t e = text.find('E');
  // atoi takes the sign along: 1.5e-7 prints as E-07, which gives -7 and is rewritten as -007.
  const int exponent = std::atoi(text.c_str() + e + 1);
  std::snprintf(buf, sizeof buf, "%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
  text = text.substr(0, e + 1) + buf;
  std::snprintf(buf, sizeof buf, "%25s", text.c_str());
  return std::string(" ") + buf;
}

// The longest value, -2147483648, has exactly 11 characters, so the leading blank always separates
// neighbours.
std::string qts_format_int(int32_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, " %11d", value);
  return buf;
}

// The caller owns the returned stream and has to close it.
std::FILE* qts_create(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "w");
  if (f == nullptr) rv_fail("Error writing " + name + " file");
  return f;
}

// With n of zero only the line end is written, which keeps the record count in step with TryReals.
void qts_write_reals(std::FILE* f, const double* values, int64_t n) {
  for (int64_t i = 0; i < n; ++i) std::fputs(qts_format_real(values[i]).c_str(), f);
  std::fputs("\n", f);
}

std::vector<std::string> qts_split(const std::string& text) {
  std::vector<std::string> tokens;
  std::string token;
  // The loop runs one position past the end and sees a blank there, which flushes the last token.
  // Runs of separators yield no empty tokens, so 1,,2 gives two.
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    if (c == ' ' || c == ',' || c == '\t') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  return tokens;
}

// Accepts exponents written with D, as in 1.5D-3. An empty token leaves value untouched, but other
// rejected tokens may already have overwritten it.
bool qts_parse_real(const std::string& token, double& value) {
  std::string t = token;
  for (char& c : t)
    if (c == 'd' || c == 'D') c = 'E';
  if (t.empty()) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but never clears it, so an older error would otherwise
  // reject a good number.
  errno = 0;
  value = std::strtod(t.c_str(), &end);
  return end == t.c_str() + t.size() && errno != ERANGE;
}

QtsTextReader::QtsTextReader(const std::string& path, std::string eof_message,
                             std::string error_message)
    : eof_message_(std::move(eof_message)), error_message_(std::move(error_message)) {
  std::ifstream in(path);
  // lines_ stays empty here, so later reads report the end of the file.
  if (!in) return;
  opened_ = true;
  std::string line;
  while (std::getline(in, line)) {
    // qts_split does not separate at a carriage return; left in place, it would make the last
    // number of the line unreadable.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(line);
  }
}

bool QtsTextReader::SkipLine() {
  if (next_ >= lines_.size()) return false;
  ++next_;
  return true;
}

bool QtsTextReader::Line(std::string& line) {
  if (next_ >= lines_.size()) return false;
  line = lines_[next_++];
  return true;
}

// Lines are consumed whole, so the next group begins on a fresh line: for n = 3, the lines "1 2"
// and "3 4" give 1, 2, 3 and drop the 4.
QtsTextReader::Status QtsTextReader::Tokens(int64_t n, std::vector<std::string>& tokens) {
  tokens.clear();
  while (static_cast<int64_t>(tokens.size()) < n) {
    if (next_ >= lines_.size()) return kEnd;
    for (const std::string& t : qts_split(lines_[next_++])) {
      if (static_cast<int64_t>(tokens.size()) == n) break;
      tokens.push_back(t);
    }
  }
  return kRead;
}

QtsTextReader::Status QtsTextReader::TryReals(double* values, int64_t n) {
  // An empty group is still a record of its own: the writer puts an empty line there.
  if (n <= 0) {
    SkipLine();
    return kRead;
  }
  std::vector<std::string> tokens;
  if (Tokens(n, tokens) == kEnd) return kEnd;
  // On a bad value the numbers before it are already stored; at kEnd nothing has been.
  for (int64_t i = 0; i < n; ++i)
    if (!qts_parse_real(tokens[static_cast<size_t>(i)], values[i])) return kBadValue;
  return kRead;
}

QtsTextReader::Status QtsTextReader::TryInts(int32_t* values, int64_t n) {
  // Unlike TryReals, an empty group consumes no line here.
  if (n <= 0) return kRead;
  std::vector<std::string> tokens;
  if (Tokens(n, tokens) == kEnd) return kEnd;
  for (int64_t i = 0; i < n; ++i) {
    const std::string& t = tokens[static_cast<size_t>(i)];
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(t.c_str(), &end, 10);
    // Where long has 64 bits, 3000000000 parses without ERANGE, so the explicit limits keep the
    // cast below from changing the value.
    if (end != t.c_str() + t.size() || errno == ERANGE || v > 2147483647L || v < -2147483647L - 1)
      return kBadValue;
    values[i] = static_cast<int32_t>(v);
  }
  return kRead;
}

void QtsTextReader::Reals(double* values, int64_t n) {
  const Status s = TryReals(values, n);
  if (s == kEnd) rv_fail(eof_message_);
  if (s == kBadValue) rv_fail(error_message_);
}

void QtsTextReader::Ints(int32_t* values, int64_t n) {
  const Status s = TryInts(values, n);
  if (s == kEnd) rv_fail(eof_message_);
  if (s == kBadValue) rv_fail(error_message_);
}

}  // namespace rivevu
