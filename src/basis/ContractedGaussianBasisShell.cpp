// Contracted shell: parsing of the shell text, normalisation and the text dump.
#include "basis/ContractedGaussianBasisShell.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "system/Format.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

namespace {
// pi^(-3/4)
constexpr double PiToMinusThreeQuarters = 0.4237772081237576;
}  // namespace

ContractedGaussianBasisShell::ContractedGaussianBasisShell(const std::string& text,
                                                           const Vec3D& centre, int centreIdx)
    : centre(centre), centreIdx(centreIdx) {
  std::istringstream in(text);
  std::string header;
  std::getline(in, header);
  std::vector<std::string> words;
  Parser::SplitSentence(header, words);
  if ((words.size() != 2 && words.size() != 3) || !Parser::ParseInteger(words[1], K))
    RunStatus::ErrorTerminate(
        "Basis format at \"%s\" is incorrect. It should be like \"P(angular momentum) "
        "5(contraction degree) 1.00(real number)\" or \"0  10  1.00\". (in %s at line %d, %s)",
        header.c_str(), VEXALO_WHERE);
  if (K < 1)
    RunStatus::ErrorTerminate(
        "The contraction degree should be a positive integer but not \"%d\". (in %s at line %d, "
        "%s)",
        K, VEXALO_WHERE);
  const std::string label = Parser::ToUpperCase(words[0]);
  if (Parser::ParseInteger(label, L)) {
    if (L < 0)
      RunStatus::ErrorTerminate(
          "The angular momentum should be a non-negative integer but not \"%d\". (in %s at line "
          "%d, %s)",
          L, VEXALO_WHERE);
  } else {
    static const std::string letters = "SPDFGHI";
    if (label.size() != 1 || letters.find(label[0]) == std::string::npos)
      RunStatus::ErrorTerminate(
          "The angular momentum \"%s\" is invalid. It should be zero or a positive number, or "
          "\"S\", \"P\", \"D\", \"F\", \"G\", \"H\", \"I\". (in %s at line %d, %s)",
          label.c_str(), VEXALO_WHERE);
    L = static_cast<int>(letters.find(label[0]));
  }
  // The contraction degree sizes nothing beyond the lines that follow the header, so a huge
  // one stops at its first missing line instead of exhausting memory.
  const std::streamoff pos = in.tellg();
  const std::string rest = pos < 0 ? std::string() : text.substr(static_cast<size_t>(pos));
  size_t dataLines = static_cast<size_t>(std::count(rest.begin(), rest.end(), '\n'));
  if (!rest.empty() && rest.back() != '\n') ++dataLines;
  exponents.reserve(std::min(static_cast<size_t>(K), dataLines));
  originCoefficients.reserve(std::min(static_cast<size_t>(K), dataLines));
  for (int k = 0; k < K; ++k) {
    std::string line;
    if (!std::getline(in, line)) line.clear();
    Parser::SplitSentence(line, words);
    double a = 0.0, d = 0.0;
    if (words.size() != 2 || !Parser::ParseRealNumber(words[0], a) ||
        !Parser::ParseRealNumber(words[1], d))
      RunStatus::ErrorTerminate(
          "Basis format at \"%s\" is incorrect. It should be %d lines of arguments like "
          "\"1.3244(exponent) 4.9528(contraction coefficient)\". (in %s at line %d, %s)",
          line.c_str(), K, VEXALO_WHERE);
    if (!(a > 0.0))
      RunStatus::ErrorTerminate(
          "Gaussian exponent should be a positive number but not \"%.15f\". (in %s at line %d, "
          "%s)",
          a, VEXALO_WHERE);
    exponents.push_back(a);
    originCoefficients.push_back(d);
  }
  coefficients = originCoefficients;
  Normalize();
}

void ContractedGaussianBasisShell::Normalize() {
  mLFactors.clear();
  for (int lx = L; lx >= 0; --lx)
    for (int ly = L - lx; ly >= 0; --ly) {
      const int lz = L - lx - ly;
      mLFactors.push_back(1.0 / std::sqrt(doublefactorial(2 * lx - 1) *
                                          doublefactorial(2 * ly - 1) *
                                          doublefactorial(2 * lz - 1)));
    }
  if (K == 0) return;
  // The norm is summed over the coefficients divided by the power of two next above the
  // largest of them, so that a contraction written with very small or very large coefficients
  // neither underflows nor overflows. The factor cancels in the normalised coefficients, and
  // being a power of two it changes no digit of them.
  double largest = 0.0;
  for (int i = 0; i < K; ++i) largest = std::max(largest, std::abs(originCoefficients[i]));
  auto zeroNorm = [&]() {
    RunStatus::ErrorTerminate(
        "The contraction coefficients of a shell of angular momentum %d with %d primitives give "
        "a function of zero norm, which cannot be normalised. (in %s at line %d, %s)",
        L, K, VEXALO_WHERE);
  };
  if (!(largest > 0.0)) zeroNorm();
  int exponent = 0;
  std::frexp(largest, &exponent);
  const double scale = std::ldexp(1.0, exponent);
  std::vector<double> d(K);
  for (int i = 0; i < K; ++i) d[i] = originCoefficients[i] / scale;
  const double power = L + 1.5;
  double S = 0.0;
  for (int i = 0; i < K; ++i) S += d[i] * d[i];
  for (int i = 0; i < K; ++i)
    for (int j = i + 1; j < K; ++j)
      S += 2.0 * d[i] * d[j] *
           std::pow(2.0 * std::sqrt(exponents[i] * exponents[j]) / (exponents[i] + exponents[j]),
                    power);
  // Coefficients that cancel (equal exponents with opposite coefficients) leave nothing but
  // rounding: with the largest scaled coefficient near 1 the sum is then of the order of 1e-16.
  if (!(S > 1e-14)) zeroNorm();
  const double f = std::pow(2.0, L + 0.75) * PiToMinusThreeQuarters / std::sqrt(S) / scale;
  coefficients.resize(K);
  for (int k = 0; k < K; ++k)
    coefficients[k] = originCoefficients[k] * f * std::pow(exponents[k], 0.5 * L + 0.75);
}

std::string ContractedGaussianBasisShell::ToStr(int indent) const {
  const std::string prefix(indent > 0 ? indent : 0, ' ');
  std::string s;
  if (L <= 6)
    s = Format("%s%3c %5d\n", prefix.c_str(), "SPDFGHI"[L], K);
  else
    s = Format("%s%3d %5d\n", prefix.c_str(), L, K);
  for (int k = 0; k < K; ++k)
    s += Format("%s%17.8f   %17.8f   %17.8f\n", prefix.c_str(), exponents[k],
                originCoefficients[k], coefficients[k]);
  return s;
}

}  // namespace vexalo
