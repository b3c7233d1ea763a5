// Readable names for the cases of parameterised tests, so that ctest lists every case by name
// and a failure names its case: the fourth argument of INSTANTIATE_TEST_SUITE_P.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <string>

namespace tarnu_test {

// "NN_<text>": the case's position, which keeps names unique where two texts reduce alike, and
// its text (an input line, a keyword, a message) with letters and digits kept, a minus sign
// before a digit written "minus", a decimal point between digits "p", and every other run of
// characters one "_"; the text part is cut at 40 characters.
inline std::string CaseName(std::size_t index, const std::string& text) {
  auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  std::string name;
  for (std::size_t i = 0; i < text.size() && name.size() < 40; ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    const char prev = i > 0 ? text[i - 1] : '\0';
    if (alnum(c)) {
      name += c;
    } else if (c == '-' && digit(next) && !alnum(prev)) {
      name += "minus";
    } else if (c == '.' && digit(prev) && digit(next)) {
      name += 'p';
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  char number[16];
  std::snprintf(number, sizeof number, "%02zu", index);
  return name.empty() ? number : std::string(number) + "_" + name;
}

// The case's own name, for tables whose cases carry a readable `name`.
template <class Case>
std::string NameField(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

}  // namespace tarnu_test
