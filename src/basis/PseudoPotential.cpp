// Pseudopotential of one atom: parsing, radial functions and the text dump.
#include "basis/PseudoPotential.h"

#include <cmath>
#include <sstream>

#include "system/Format.h"
#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

// Turns the text of one effective core potential into a local operator and maxL projected ones,
// then evaluates them at given radii or prints them. The constructor reads the header and calls
// ReadOperator once per block on the same stream, so the blocks must come in the order local, then
// l = 0 upwards. NextLine returns an empty string once the text runs out, so a cut-off block fails
// the checks on its count or its words. Such errors go to RunStatus::ErrorTerminate.
std::string NextLine(std::istringstream& in) {
  std::string line;
  if (!std::getline(in, line)) line.clear();
  return line;
}

// A string of blanks alone returns early, so the last search always finds a character. For "  5\r"
// both searches give 2, hence length 2 - 2 + 1 = 1.
std::string TrimAll(const std::string& s) {
  const char* blanks = " \t\r\n";
  const std::string::size_type b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

void ReadOperator(std::istringstream& in, int l, PseudoPotential::Operator& op) {
  // The title is skipped unread, so the block's l comes from its position, not from this text.
  NextLine(in);  // title line, e.g. "s-f potential"
  const std::string countLine = NextLine(in);
  int count = 0;
  if (!Parser::ParseInteger(TrimAll(countLine), count) || count < 1)
    RunStatus::ErrorTerminate(
        "The pseudopotential contraction degree \"%s\" is invalid. It should a positive "
        "integer. (in %s at line %d, %s)",
        countLine.c_str(), VEXALO_WHERE);
  op.l = l;
  op.contractionDegree = count;
  std::vector<std::string> words;
  for (int k = 0; k < count; ++k) {
    const std::string line = NextLine(in);
    Parser::SplitSentence(line, words);
    int n = 0;
    double zeta = 0.0, d = 0.0;
    // The word count is tested first, so the three words are indexed only when they exist.
    if (words.size() != 3 || !Parser::ParseInteger(words[0], n) ||
        !Parser::ParseRealNumber(words[1], zeta) || !Parser::ParseRealNumber(words[2], d))
      RunStatus::ErrorTerminate(
          "Pseudopotential format at \"%s\" is incorrect. It should be %d lines of arguments "
          "like \"2 10.4200000 158.70941159\". (in %s at line %d, %s)",
          line.c_str(), count, VEXALO_WHERE);
    // Written as a negation so that a NaN exponent is rejected too.
    if (!(zeta > 0.0))
      RunStatus::ErrorTerminate(
          "Pseudopotential exponent should be a positive number but not \"%.15f\" at \"%s\". "
          "(in %s at line %d, %s)",
          zeta, line.c_str(), VEXALO_WHERE);
    // The power includes the r^2 of the radial volume element: below 0 the radial integrals
    // diverge at the nucleus, and the quadrature would return a finite but meaningless number.
    if (n < 0)
      RunStatus::ErrorTerminate(
          "Pseudopotential power of r should be a non-negative integer but not \"%d\" at \"%s\". "
          "(in %s at line %d, %s)",
          n, line.c_str(), VEXALO_WHERE);
    // The three vectors are appended to, not reset, so op must arrive empty for their length to
    // match contractionDegree.
    op.powers.push_back(n);
    op.exponents.push_back(zeta);
    op.coefficients.push_back(d);
  }
}

}  // namespace

PseudoPotential::PseudoPotential(std::string const& text, Vec3D const& center, int centerIdx)
    : center(center), centerIdx(centerIdx) {
  std::istringstream in(text);
  const std::string header = NextLine(in);
  std::vector<std::string> words;
  Parser::SplitSentence(header, words);
  // The words are indexed below without another test, which relies on ErrorTerminate not
  // returning.
  if (words.size() != 3)
    RunStatus::ErrorTerminate(
        "Pseudopotential format at \"%s\" is incorrect. It should be like \"Rh-ECP 3 28\". (in "
        "%s at line %d, %s)",
        header.c_str(), VEXALO_WHERE);
  title = words[0];
  if (!Parser::ParseInteger(words[1], maxL) || !Parser::ParseInteger(words[2], numCoreElectrons) ||
      maxL < 0 || numCoreElectrons < 0)
    RunStatus::ErrorTerminate(
        "The maximum angular momentum and number of core electrons should be non-negative "
        "integers but not \"%s\" and \"%s\". (in %s at line %d, %s)",
        words[1].c_str(), words[2].c_str(), VEXALO_WHERE);
  if (maxL > MaxL)
    RunStatus::ErrorTerminate(
        "The maximum angular momentum %d of pseudopotential \"%s\" is not supported. It should "
        "be at most %d. (in %s at line %d, %s)",
        maxL, title.c_str(), MaxL, VEXALO_WHERE);
  // A header such as "Rh-ECP 3 28" leads to four blocks: the local one with l = 3, then l = 0, 1
  // and 2. With maxL = 0 only the local block is read.
  ReadOperator(in, maxL, maxLOp);
  projectedOps.resize(maxL);
  for (int l = 0; l < maxL; ++l) ReadOperator(in, l, projectedOps[l]);
}

void PseudoPotential::CalcOp(int n, double const* r, Operator const& op, double* out) const {
  for (int k = 0; k < n; ++k) {
    double v = 0.0;
    // At r = 0 a term of power 0 gives its full coefficient, since pow(0, 0) is 1, while higher
    // powers give 0.
    for (int i = 0; i < op.contractionDegree; ++i)
      v += op.coefficients[i] * std::pow(r[k], op.powers[i]) * std::exp(-op.exponents[i] * r[k] * r[k]);
    out[k] = v;
  }
}

void PseudoPotential::Calc(int n, double const* r, double* outLocal, double* outProjected) const {
  CalcOp(n, r, maxLOp, outLocal);
  // outProjected needs maxL * n values; with n = 50 operator l = 2 starts at 100. It stays
  // untouched when maxL is 0.
  for (int l = 0; l < maxL; ++l) CalcOp(n, r, projectedOps[l], outProjected + l * n);
}

std::string PseudoPotential::ToStr(int indent) const {
  // A negative indent counts as none; passed on directly it would convert to a huge string length.
  const std::string P(indent > 0 ? indent : 0, ' ');
  std::string s = Format("%s%s %5d %5d\n", P.c_str(), title.c_str(), maxL, numCoreElectrons);
  auto lines = [&](const Operator& op) {
    std::string t = Format("%s%5d\n", P.c_str(), op.contractionDegree);
    // Eight decimals are printed, so values given with more digits appear rounded.
    for (int i = 0; i < op.contractionDegree; ++i)
      t += Format("%s%5d %17.8f %17.8f\n", P.c_str(), op.powers[i], op.exponents[i],
                  op.coefficients[i]);
    return t;
  };
  s += Format("%sOperator      U%d\n", P.c_str(), maxL);
  s += lines(maxLOp);
  // Labels name the difference stored: with maxL = 3 the first projected block reads U0-U3.
  for (int l = 0; l < maxL; ++l) {
    s += Format("%sOperator |lm>(U%d-U%d)<lm|\n", P.c_str(), l, maxL);
    s += lines(projectedOps[l]);
  }
  return s;
}

}  // namespace vexalo
