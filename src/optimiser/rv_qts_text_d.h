// Reading and writing the instanton text files: numbers in free form, each group of values
// starting on a new line and running over as many lines as it needs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace rivevu {

// A real with 17 significant digits in 25 columns, after one blank: fixed-point for zero and
// for magnitudes from 0.1 up to below 1e17, else with a signed three-digit exponent.
std::string qts_format_real(double value);
// A right-aligned fixed-point field of width w and d decimals; a value too wide for the field
// fills it with asterisks, so that every column keeps its width.
std::string qts_format_fixed(double value, int w, int d);
// An integer right-aligned in 11 columns, after one blank.
std::string qts_format_int(int32_t value);

// Creates (or empties) a file for writing; a file that cannot be created ends the run.
std::FILE* qts_create(const std::string& name);
// One record of n reals in the layout of qts_format_real.
void qts_write_reals(std::FILE* f, const double* values, int64_t n);

class QtsTextReader {
 public:
  // The file's lines; eof_message and error_message are the failures of a missing or an
  // unreadable value. opened is false when the file cannot be read.
  QtsTextReader(const std::string& path, std::string eof_message, std::string error_message);
  bool opened() const { return opened_; }
  // Reads over one whole line; false at the end of the file.
  bool SkipLine();
  // Reads n values starting on the next line; the rest of the group's last line is dropped.
  void Reals(double* values, int64_t n);
  void Ints(int32_t* values, int64_t n);
  // The next line as it stands; false at the end of the file.
  bool Line(std::string& line);
  // As Reals and Ints, without ending the run: kRead, kBadValue or kEnd of the file.
  enum Status { kRead, kBadValue, kEnd };
  Status TryReals(double* values, int64_t n);
  Status TryInts(int32_t* values, int64_t n);

 private:
  Status Tokens(int64_t n, std::vector<std::string>& tokens);
  std::vector<std::string> lines_;
  size_t next_ = 0;
  bool opened_ = false;
  std::string eof_message_, error_message_;
};

// The values of a text, separated by blanks, commas or tabs.
std::vector<std::string> qts_split(const std::string& text);

// Parses a whole token as a number; false when it is not one.
bool qts_parse_real(const std::string& token, double& value);

}  // namespace rivevu
