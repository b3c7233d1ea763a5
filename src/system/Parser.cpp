// String helpers and number parsers.
#include "system/Parser.h"

#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "system/Format.h"

namespace vexalo {

const std::string Parser::BlockEndKeyword = "end";

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The string up to its first NUL byte, as the C-string readers see it.
std::string UpToNul(const std::string& s) { return std::string(s.c_str()); }

// Reads [sign] digits at s[pos]; no blanks. Stores the value; false on no digits or overflow.
bool ReadSignedInteger(const std::string& s, size_t& pos, int& value) {
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    negative = s[pos] == '-';
    ++pos;
  }
  if (pos >= s.size() || !IsDigit(s[pos])) return false;
  long long v = 0;
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  while (pos < s.size() && IsDigit(s[pos])) {
    v = v * 10 + (s[pos] - '0');
    if (v > limit) return false;
    ++pos;
  }
  value = static_cast<int>(negative ? -v : v);
  return true;
}
}  // namespace

std::string Parser::ToLowerCase(const std::string& s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string Parser::ToUpperCase(const std::string& s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

std::string Parser::Trim(char c, const std::string& s) {
  std::string r = s.substr(0, s.find(c));
  const char* strip = " \n\r\t";
  std::string::size_type last = r.find_last_not_of(strip);
  if (last == std::string::npos) return std::string();
  r.erase(last + 1);
  return r.substr(r.find_first_not_of(strip));
}

std::string Parser::Regularize(char c, const std::string& text) {
  // Every kept line is followed by a line feed, except a kept line that ends the text without
  // one after it.
  std::string out;
  std::string::size_type start = 0;
  while (start <= text.size()) {
    std::string::size_type lf = text.find('\n', start);
    std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    std::string trimmed = Trim(c, line);
    if (!trimmed.empty()) {
      out += trimmed;
      if (lf != std::string::npos) out += '\n';
    }
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return out;
}

void Parser::SplitSentence(const std::string& line, std::vector<std::string>& words) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
}

bool Parser::ParseInteger(const std::string& text, int& value) {
  std::string s = UpToNul(text);
  size_t pos = 0;
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
  if (!ReadSignedInteger(s, pos, value)) return false;
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
  return pos == s.size();
}

bool Parser::ParseRealNumber(const std::string& text, double& value) {
  std::string s = UpToNul(text);
  size_t pos = 0;
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    negative = s[pos] == '-';
    ++pos;
  }
  size_t mantissa_start = pos;
  while (pos < s.size() && IsDigit(s[pos])) ++pos;
  size_t int_digits = pos - mantissa_start;
  size_t frac_start = pos, frac_digits = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    frac_start = pos;
    while (pos < s.size() && IsDigit(s[pos])) ++pos;
    frac_digits = pos - frac_start;
  }
  if (int_digits == 0 && frac_digits == 0) return false;
  // An "e" without a complete exponent after it is not part of the number: the mantissa is
  // the number read, and the "e" is trailing text that makes the call fail.
  int exponent = 0;
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    size_t e = pos++;
    if (!ReadSignedInteger(s, pos, exponent)) pos = e;
  }
  size_t end = pos;
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
  // The mantissa is converted by the C library, which rounds correctly; the exponent is part of
  // the text it reads, so 1e1 is exactly 10 and 0.1 is the nearest double.
  std::string number = s.substr(mantissa_start, end - mantissa_start);
  double v = std::strtod(number.c_str(), nullptr);
  if (!std::isfinite(v)) return false;
  value = negative ? -v : v;
  return pos == s.size();
}

bool Parser::ParseNumberRange(const std::string& text, std::pair<int, int>& range) {
  std::string s = UpToNul(text);
  size_t pos = 0;
  int a = 0, b = 0;
  if (!ReadSignedInteger(s, pos, a)) return false;
  if (pos == s.size()) {
    range = {a, a};
    return true;
  }
  if (s[pos] != '-') return false;
  ++pos;
  if (!ReadSignedInteger(s, pos, b) || pos != s.size()) return false;
  range = {a, b};
  return true;
}

bool Parser::ParseNumberList(const std::string& s, std::vector<int>& list) {
  list.clear();
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type comma = s.find(',', start);
    std::string piece = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    int v = 0;
    if (!ParseInteger(piece, v)) return false;
    list.push_back(v);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

bool Parser::Analyze(const std::string& text, Result& result, std::string& error) {
  result.lines.clear();
  result.blocks.clear();
  error.clear();
  bool inside = false;
  std::string current;
  std::string::size_type start = 0;
  std::vector<std::string> words;
  while (start < text.size()) {
    std::string::size_type lf = text.find('\n', start);
    std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    start = lf == std::string::npos ? text.size() : lf + 1;
    if (inside) {
      if (ToLowerCase(line) == BlockEndKeyword)
        inside = false;
      else
        result.blocks[current].push_back(line);
      continue;
    }
    SplitSentence(line, words);
    // A line that holds no word (only vertical tabs or form feeds) carries nothing: skip it.
    if (words.empty()) continue;
    if (words.size() == 1) {
      current = ToLowerCase(words[0]);
      result.blocks[current];
      inside = true;
    } else {
      std::string key = ToLowerCase(words[0]);
      if (!result.lines.count(key))
        result.lines[key] = std::vector<std::string>(words.begin() + 1, words.end());
    }
  }
  if (inside) {
    error = Format("The block \"%s\" does not end with \"%s\".", current.c_str(),
                   BlockEndKeyword.c_str());
    return false;
  }
  return true;
}

}  // namespace vexalo
