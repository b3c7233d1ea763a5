// The .mwfn reader: the record back from the file, with the basis rebuilt from its shells and
// the coefficients turned into this program's basis-function order.
#include <cmath>
#include <fstream>
#include <sstream>

#include "chem/PeriodicTable.h"
#include "system/Format.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/Utility.h"
#include "wfn/MWFN.h"

namespace vexalo {

void MWFN::ReorderCoefficientsToCode(const Wavefunction& wfn, Eigen::VectorXd& v) {
  const bool spherical = wfn.AngularType == 1;
  int start = 0;
  for (const auto& shell : wfn.BasisSet.GetContractedGaussianShells()) {
    const std::vector<int> order = FileOrderOfShell(shell.GetL(), spherical);
    const int count = static_cast<int>(order.size());
    Eigen::VectorXd slice = v.segment(start, count);
    for (int p = 0; p < count; ++p) v(start + order[p]) = slice(p);
    start += count;
  }
}

namespace {

// Limits of the values read: centre coordinates (Angstrom), primitive exponents (bohr^-2), and
// the slack of an occupation written with six decimals.
constexpr double kMaxCoordinate = 1e6;
constexpr double kMinExponent = 1e-10, kMaxExponent = 1e12;
constexpr double kOccupationRounding = 1e-6;
// Magnitudes beyond which a value is no result of a calculation but a damaged file: the total
// energy (Hartree; the molecules this program treats stay far below it), the virial ratio (2 for
// an exact state), an orbital energy (Hartree; above the kinetic energy of the tightest
// primitive allowed), and a coefficient of an orbital over normalised functions or of a
// normalised primitive in its contraction (the norm of a combination with larger coefficients
// would need a cancellation finer than the precision of a double).
constexpr double kMaxTotalEnergy = 1e7;
constexpr double kMaxVirialRatio = 1e3;
constexpr double kMaxOrbitalEnergy = 1e13;
constexpr double kMaxOrbitalCoefficient = 1e8;
constexpr double kMaxContraction = 1e8;
constexpr double kPi = 3.14159265358979323846;

// The file read line by line, positionally: every value is the last word of its line, every
// section runs to the next line that starts with "$" (or to the end of the file).
class MwfnLines {
 public:
  MwfnLines(const std::string& path, const std::string& text) : path_(path), in_(text) {}

  std::string Next() {
    std::string line;
    if (std::getline(in_, line))
      ++line_;
    else
      line.clear();
    return line;
  }
  // The number of the line read last (1-based).
  int Line() const { return line_; }
  void Skip(int n) {
    for (int i = 0; i < n; ++i) Next();
  }
  std::string LastWord() {
    std::vector<std::string> words;
    Parser::SplitSentence(Next(), words);
    return words.empty() ? std::string() : words.back();
  }
  // The last word of the next line as a real number; `word` (when given) receives the word.
  // With `limit` and `what`, a value beyond the limit in magnitude stops with that line.
  double Real(std::string* word = nullptr, double limit = 0.0, const char* what = nullptr) {
    const std::string last = LastWord();
    double v = 0.0;
    if (!Parser::ParseRealNumber(last, v)) Fail(last, "A real number is needed.");
    if (what != nullptr && !(std::fabs(v) <= limit))
      FailAtLine(Line(), last, Format("%s must be at most %g in magnitude.", what, limit));
    if (word != nullptr) *word = last;
    return v;
  }
  // Stops with `what` at the last word of the next line unless it is an integer that `accept`
  // takes. A line without words (the end of a truncated file) passes: the value line after it
  // reports the end.
  template <typename Accept>
  void CheckInteger(Accept accept, const std::string& what) {
    const std::string word = LastWord();
    int v = 0;
    if (!word.empty() && (!Parser::ParseInteger(word, v) || !accept(v))) Fail(word, what.c_str());
  }
  int PositiveInteger() {
    const std::string word = LastWord();
    int v = 0;
    if (!Parser::ParseInteger(word, v) || v < 1) Fail(word, "A positive integer is needed.");
    return v;
  }
  // The words of all lines up to the next line whose first character is "$" (consumed).
  std::vector<std::string> Section() {
    std::vector<std::string> all, words;
    std::string line;
    while (std::getline(in_, line)) {
      ++line_;
      if (!line.empty() && line[0] == '$') break;
      Parser::SplitSentence(line, words);
      all.insert(all.end(), words.begin(), words.end());
    }
    return all;
  }
  // The words of all lines up to the first line that holds nothing once a "#" comment is cut
  // and blanks are trimmed (consumed), or to the end of the file; `closed` (when given) tells
  // whether such a line ended the list.
  // `lines` (when given) receives the line number of every word.
  std::vector<std::string> List(bool* closed = nullptr, std::vector<int>* lines = nullptr) {
    std::vector<std::string> all, words;
    std::string line;
    if (closed != nullptr) *closed = false;
    if (lines != nullptr) lines->clear();
    while (std::getline(in_, line)) {
      ++line_;
      const std::string kept = line.substr(0, line.find('#'));
      if (kept.find_first_not_of(" \t\r\n") == std::string::npos) {
        if (closed != nullptr) *closed = true;
        break;
      }
      Parser::SplitSentence(line, words);
      all.insert(all.end(), words.begin(), words.end());
      if (lines != nullptr) lines->insert(lines->end(), words.size(), line_);
    }
    return all;
  }
  std::vector<double> Reals(const std::vector<std::string>& words) const {
    std::vector<double> values(words.size());
    for (size_t i = 0; i < words.size(); ++i)
      if (!Parser::ParseRealNumber(words[i], values[i])) Fail(words[i], "A real number is needed.");
    return values;
  }
  [[noreturn]] void Fail(const std::string& at, const char* what) const {
    RunStatus::ErrorTerminate("Incorrect MWFN format in \"%s\" at \"%s\": %s (in %s at line %d, %s)",
                              path_.c_str(), at.c_str(), what, VEXALO_WHERE);
  }
  // A value out of bounds, or a block of the wrong size, at line `line` of the file.
  [[noreturn]] void FailAtLine(int line, const std::string& at, const std::string& what) const {
    RunStatus::ErrorTerminate(
        "Incorrect MWFN format in \"%s\" at \"%s\" (line %d): %s (in %s at line %d, %s)",
        path_.c_str(), at.c_str(), line, what.c_str(), VEXALO_WHERE);
  }
  [[noreturn]] void FailAtLine(int line, const std::string& what) const {
    RunStatus::ErrorTerminate("Incorrect MWFN format in \"%s\" at line %d: %s (in %s at line %d, %s)",
                              path_.c_str(), line, what.c_str(), VEXALO_WHERE);
  }
  [[noreturn]] void Fail(const std::string& what) const {
    RunStatus::ErrorTerminate("Incorrect MWFN format in \"%s\": %s (in %s at line %d, %s)",
                              path_.c_str(), what.c_str(), VEXALO_WHERE);
  }
  void CheckCount(const char* key, int expected, const char* of, size_t count) const {
    if (static_cast<size_t>(expected) != count)
      Fail(Format("Inconsistent %s (%d) and number of %s (%d).", key, expected, of,
                  static_cast<int>(count)));
  }

 private:
  std::string path_;
  std::istringstream in_;
  int line_ = 0;
};

}  // namespace

void MWFN::Read(const std::string& path, Wavefunction& wfn, int angular_type_without_d) {
  std::ifstream file;
  if (!IsNonRegularFile(path)) file.open(path, std::ios::binary);
  if (!file.is_open())
    RunStatus::ErrorTerminate("Cannot open MWFN file \"%s\". (in %s at line %d, %s)", path.c_str(),
                              VEXALO_WHERE);
  std::ostringstream text;
  text << file.rdbuf();
  file.close();
  MwfnLines in(path, text.str());

  in.Skip(1);
  int wfntype = 0;
  {
    const std::string word = in.LastWord();
    if (!Parser::ParseInteger(word, wfntype) || wfntype < 0 || wfntype > 4)
      in.Fail(word, "An integer in [0, 4] is needed.");
  }
  in.Real();  // the net charge: the electron counts below define the state
  // The electron counts: whole numbers, with the rounding of the six written decimals.
  std::string naelec_word, nbelec_word;
  auto count = [&](std::string& word, const char* key) {
    const double v = in.Real(&word);
    if (!(std::fabs(v - std::round(v)) <= kOccupationRounding))
      in.FailAtLine(in.Line(), word, Format("%s must be an integer.", key));
    return v;
  };
  const double naelec = count(naelec_word, "Naelec");
  const double nbelec = count(nbelec_word, "Nbelec");
  const double energy = in.Real(nullptr, kMaxTotalEnergy, "E_tot (Hartree)");
  const double virial = in.Real(nullptr, kMaxVirialRatio, "VT_ratio");

  in.Skip(2);
  const int ncenter = in.PositiveInteger();
  in.Skip(1);
  std::vector<std::string> symbols(ncenter), molecule_lines(ncenter);
  std::vector<double> nuclear_charges(ncenter);
  std::vector<std::string> words;
  for (int i = 0; i < ncenter; ++i) {
    const std::string line = in.Next();
    Parser::SplitSentence(line, words);
    if (words.size() != 7) in.Fail(line, "7 words are needed.");
    double x = 0.0, y = 0.0, z = 0.0;
    if (!Parser::ParseRealNumber(words[4], x) || !Parser::ParseRealNumber(words[5], y) ||
        !Parser::ParseRealNumber(words[6], z))
      in.Fail(line, "3 real numbers are expected.");
    // Beyond this the positions in bohr, their distances and the integrals overflow.
    for (double c : {x, y, z})
      if (!(std::fabs(c) <= kMaxCoordinate))
        in.Fail(line, Format("The coordinates must be at most %g Angstrom in magnitude.", kMaxCoordinate).c_str());
    if (!Parser::ParseRealNumber(words[3], nuclear_charges[i]))
      in.Fail(line, "1 real number is expected.");
    // The charge the electrons see: the atomic number, less a pseudopotential's core
    // electrons, 0 for a ghost atom; never more than the element's nucleus holds.
    PeriodicTable::ElementInformation element;
    const bool known = PeriodicTable::GetElementInformation(words[1], element) != PeriodicTable::UnknownElement;
    // The atomic number column: an integer, the element's own when the symbol names one.
    int atomic_number = 0;
    if (!Parser::ParseInteger(words[2], atomic_number) || atomic_number < 0)
      in.Fail(line, "The atomic number must be a non-negative integer.");
    if (known && atomic_number != element.charge)
      in.Fail(line, Format("The atomic number must be that of %s (%d).", words[1].c_str(), element.charge).c_str());
    if (known && !(nuclear_charges[i] >= 0.0 && nuclear_charges[i] <= element.charge))
      in.Fail(line, Format("The nuclear charge must lie between 0 and the atomic number of %s (%d).",
                           words[1].c_str(), element.charge)
                        .c_str());
    symbols[i] = words[1];
    molecule_lines[i] = Format("%s %15.8f %15.8f %15.8f", words[1].c_str(), x, y, z);
  }

  in.Skip(2);
  const int nbasis = in.PositiveInteger();
  in.PositiveInteger();  // Nindbasis: the orbitals are Nbasis per spin
  in.PositiveInteger();  // Nprims
  const int nshell = in.PositiveInteger();
  const int nprimshell = in.PositiveInteger();

  in.Skip(1);
  const std::vector<std::string> type_words = in.Section();
  std::vector<int> types(type_words.size());
  int kind = 0;  // 0 undecided, 1 spherical, 2 Cartesian
  for (size_t i = 0; i < type_words.size(); ++i) {
    if (!Parser::ParseInteger(type_words[i], types[i]))
      in.Fail(type_words[i], "An integer is needed.");
    if (types[i] == -1) in.Fail(type_words[i], "Shell type -1 is undefined.");
    const int this_kind = types[i] >= 2 ? 2 : types[i] <= -2 ? 1 : 0;
    if (this_kind != 0 && kind != 0 && this_kind != kind)
      in.Fail(type_words[i], "Mixed spherical and Cartesian GTOs are not allowed.");
    if (this_kind != 0) kind = this_kind;
  }
  in.CheckCount("Nshell", nshell, "shell types", types.size());
  auto positive_integers = [&](const std::vector<std::string>& w) {
    std::vector<int> values(w.size());
    for (size_t i = 0; i < w.size(); ++i)
      if (!Parser::ParseInteger(w[i], values[i]) || values[i] < 1)
        in.Fail(w[i], "A positive integer is needed.");
    return values;
  };
  std::vector<int> centers = positive_integers(in.Section());
  in.CheckCount("Nshell", nshell, "shell centers", centers.size());
  const std::vector<int> degrees = positive_integers(in.Section());
  in.CheckCount("Nshell", nshell, "shell contraction degrees", degrees.size());
  const std::vector<std::string> exponent_words = in.Section();
  const std::vector<double> exponents = in.Reals(exponent_words);
  in.CheckCount("Nprimshell", nprimshell, "exponents", exponents.size());
  // Outside this range the normalisation of the primitives overflows or underflows.
  for (size_t k = 0; k < exponents.size(); ++k)
    if (!(exponents[k] >= kMinExponent && exponents[k] <= kMaxExponent))
      in.Fail(exponent_words[k],
              Format("An exponent between %g and %g is needed.", kMinExponent, kMaxExponent).c_str());
  std::vector<int> contraction_lines;
  const std::vector<std::string> contraction_words = in.List(nullptr, &contraction_lines);
  const std::vector<double> contraction = in.Reals(contraction_words);
  in.CheckCount("Nprimshell", nprimshell, "contraction coefficients", contraction.size());

  // The shells must come centre by centre, every centre with at least one, and their
  // primitives must add up to the lists; anything else would index past the lists.
  long total_primitives = 0;
  for (int i = 0; i < nshell; ++i) {
    if (centers[i] > ncenter)
      in.Fail(Format("Shell %d is on center %d, but there are %d centers.", i + 1, centers[i],
                     ncenter));
    if ((i == 0 && centers[i] != 1) || (i > 0 && centers[i] != centers[i - 1] &&
                                        centers[i] != centers[i - 1] + 1))
      in.Fail(Format("The shells must be listed center by center from center 1 on, but shell %d "
                     "is on center %d.",
                     i + 1, centers[i]));
    total_primitives += degrees[i];
  }
  if (centers[nshell - 1] != ncenter)
    in.Fail(Format("Centers %d to %d carry no shell.", centers[nshell - 1] + 1, ncenter));
  if (total_primitives != nprimshell)
    in.Fail(Format("Inconsistent Nprimshell (%d) and sum of shell contraction degrees (%ld).",
                   nprimshell, total_primitives));
  // The file divides each coefficient by the primitive's normalisation (2a/pi)^(3/4) (4a)^(l/2);
  // multiplied back (in logarithms, which cannot overflow) it is the coefficient of a normalised
  // primitive. A shell needs one that is not zero, or its normalisation divides by zero.
  for (int i = 0, k = 0; i < nshell; ++i) {
    bool nonzero = false;
    for (int p = 0; p < degrees[i]; ++p, ++k) {
      const double a = exponents[k], c = contraction[k];
      const double log_norm = 0.75 * std::log(2.0 * a / kPi) + 0.5 * std::abs(types[i]) * std::log(4.0 * a);
      if (c != 0.0 && !(std::log(std::fabs(c)) + log_norm <= std::log(kMaxContraction)))
        in.FailAtLine(contraction_lines[k], contraction_words[k],
                      Format("A contraction coefficient of a normalised primitive must be at most %g "
                             "in magnitude.",
                             kMaxContraction));
      nonzero = nonzero || c != 0.0;
    }
    if (!nonzero)
      in.FailAtLine(contraction_lines[k - 1],
                    Format("The contraction coefficients of shell %d are all zero.", i + 1));
    // The shell's norm over its normalised primitives, summed over the primitive pairs with
    // their overlaps (2 sqrt(a b)/(a + b))^(l + 3/2). Coefficients so small that their products
    // vanish (subnormal numbers) leave no norm to divide by: the normalised shell would be
    // infinite.
    const int first = k - degrees[i];
    const double power = std::abs(types[i]) + 1.5;
    double norm = 0.0;
    for (int p = first; p < k; ++p)
      for (int q = first; q < k; ++q)
        norm += contraction[p] * contraction[q] *
                std::pow(2.0 * std::sqrt(exponents[p] * exponents[q]) / (exponents[p] + exponents[q]),
                         power);
    if (!(norm > 0.0 && std::isfinite(norm)))
      in.FailAtLine(contraction_lines[k - 1],
                    Format("The contraction coefficients of shell %d give the norm %g, which is not "
                           "a finite positive number.",
                           i + 1, norm));
  }

  // The basis text, centre by centre. The builder gives every atom of an element the shells of
  // the first section naming it, so atoms of one element must carry the same shells.
  std::vector<std::string> basis_lines;
  std::vector<std::string> first_text_of_element_symbol;
  std::vector<std::string> seen_symbols;
  int shell = 0, primitive = 0;
  for (int c = 0; c < ncenter; ++c) {
    std::string shells_text;
    for (; shell < nshell && centers[shell] == c + 1; ++shell) {
      shells_text += Format("%d %d 1.00\n", std::abs(types[shell]), degrees[shell]);
      for (int k = 0; k < degrees[shell]; ++k, ++primitive)
        shells_text += Format("%28.20E %28.20E\n", exponents[primitive], contraction[primitive]);
    }
    const std::string symbol = Parser::ToLowerCase(symbols[c]);
    size_t e = 0;
    while (e < seen_symbols.size() && seen_symbols[e] != symbol) ++e;
    if (e == seen_symbols.size()) {
      seen_symbols.push_back(symbol);
      first_text_of_element_symbol.push_back(shells_text);
    } else if (first_text_of_element_symbol[e] != shells_text) {
      in.Fail(Format("Center %d (%s) does not carry the same shells as the first %s center; atoms "
                     "of one element must share their basis set.",
                     c + 1, symbols[c].c_str(), symbols[c].c_str()));
    }
    basis_lines.push_back(symbols[c] + " 0");
    std::istringstream shell_lines(shells_text);
    for (std::string line; std::getline(shell_lines, line);) basis_lines.push_back(line);
    basis_lines.push_back(BasisSetData::BasisSetEndKeyWord);
  }

  Molecule structure;
  structure.Load(molecule_lines);
  structure.SetFilename(path);
  BasisSetData basis;
  basis.Build(structure, basis_lines);
  // Shells of l >= 2 state the angular type; with s and p shells only both types hold the same
  // functions and the caller's type decides, so that p keeps the order the caller's model uses.
  const int angular_type = kind == 2 ? 0 : kind == 1 ? 1 : (angular_type_without_d == 1 ? 1 : 0);
  const int functions = angular_type == 1 ? basis.GetNumContractedSphGTOs()
                                          : basis.GetNumContractedCRTGTOs();
  if (functions != nbasis)
    in.Fail(Format("Inconsistent Nbasis (%d) and number of basis functions of the shells (%d).",
                   nbasis, functions));
  if (!(naelec >= 0.0 && naelec <= nbasis && nbelec >= 0.0 && nbelec <= nbasis))
    in.Fail(Format("Naelec (%g) and Nbelec (%g) must lie between 0 and Nbasis (%d).", naelec,
                   nbelec, nbasis));
  // A closed-shell file has one set of doubly occupied orbitals: as many beta electrons as alpha.
  if (wfntype == 0 && std::lround(naelec) != std::lround(nbelec))
    in.Fail(Format("A closed-shell file (Wfntype 0) must have Naelec (%s) equal to Nbelec (%s).",
                   naelec_word.c_str(), nbelec_word.c_str()));

  in.Skip(2);
  const bool unrestricted = wfntype == 1 || wfntype == 4;
  Eigen::MatrixXd alpha = Eigen::MatrixXd::Zero(nbasis, nbasis);
  Eigen::MatrixXd beta = Eigen::MatrixXd::Zero(nbasis, nbasis);
  Eigen::VectorXd alpha_energies = Eigen::VectorXd::Zero(nbasis);
  Eigen::VectorXd beta_energies = Eigen::VectorXd::Zero(nbasis);
  Eigen::VectorXd alpha_occupations = Eigen::VectorXd::Zero(nbasis);
  Eigen::VectorXd beta_occupations = Eigen::VectorXd::Zero(nbasis);
  // Each block: its running index; its type (0 both spins, 1 alpha, 2 beta: any of them in a
  // restricted file, 1 and then 2 in an unrestricted one); its energy; its occupation (at most 2
  // electrons in a restricted orbital and 1 in a spin orbital, with the rounding of the six
  // written decimals); its coefficients, up to the empty line that closes the block.
  const double max_occupation = unrestricted ? 1.0 : 2.0;
  auto orbitals = [&](Eigen::MatrixXd& c, Eigen::VectorXd& e, Eigen::VectorXd& occ, int first,
                      int type) {
    for (int j = 0; j < nbasis; ++j) {
      const int index = first + j;
      in.CheckInteger([&](int v) { return v == index; }, Format("The orbital index %d is needed.", index));
      const int index_line = in.Line();
      in.CheckInteger([&](int v) { return type < 0 ? v >= 0 && v <= 2 : v == type; },
                      type < 0 ? std::string("An orbital type of 0, 1 or 2 is needed.")
                               : Format("An orbital type of %d is needed.", type));
      e(j) = in.Real(nullptr, kMaxOrbitalEnergy, "An orbital energy (Hartree)");
      std::string occ_word;
      occ(j) = in.Real(&occ_word);
      if (!(occ(j) >= -kOccupationRounding && occ(j) <= max_occupation + kOccupationRounding))
        in.Fail(occ_word, Format("An occupation between 0 and %g is needed.", max_occupation).c_str());
      in.Skip(2);
      bool closed = false;
      std::vector<int> lines;
      const std::vector<std::string> words = in.List(&closed, &lines);
      const std::vector<double> values = in.Reals(words);
      if (!closed) in.Fail(Format("The file ends inside the coefficients of orbital %d.", index));
      // Every orbital holds one coefficient per basis function: a missing line would leave
      // zeros that no caller can tell from coefficients.
      if (static_cast<int>(values.size()) != nbasis)
        in.FailAtLine(index_line, Format("Orbital %d holds %d coefficients, but Nbasis is %d.", index,
                                         static_cast<int>(values.size()), nbasis));
      for (size_t i = 0; i < values.size(); ++i) {
        if (!(std::fabs(values[i]) <= kMaxOrbitalCoefficient))
          in.FailAtLine(lines[i], words[i],
                        Format("An orbital coefficient must be at most %g in magnitude.",
                               kMaxOrbitalCoefficient));
        c(i, j) = values[i];
      }
    }
  };
  orbitals(alpha, alpha_energies, alpha_occupations, 1, unrestricted ? 1 : -1);
  if (unrestricted) orbitals(beta, beta_energies, beta_occupations, nbasis + 1, 2);

  // The occupations must hold the electrons the counts state: a caller takes the first Naelec
  // and Nbelec orbitals as the occupied ones. With whole occupations each spin is counted (in a
  // restricted file an orbital of occupation 2 holds one electron of each spin and one of
  // occupation 1 an alpha electron); fractional occupations (a finite electronic temperature,
  // which may also move electrons between the spins) and the spin-summed natural orbitals of
  // Wfntype 3 need only add up to the total, within the rounding of their written decimals.
  const long na = std::lround(naelec), nb = std::lround(nbelec);
  bool whole = true;
  double total = 0.0;
  long alpha_count = 0, beta_count = 0;
  for (const Eigen::VectorXd* occ : {&alpha_occupations, &beta_occupations})
    for (int j = 0; j < nbasis; ++j) {
      const double o = (*occ)(j);
      const long rounded = std::lround(o);
      whole = whole && std::fabs(o - rounded) <= kOccupationRounding;
      total += o;
      if (occ == &beta_occupations) beta_count += rounded;
      else if (unrestricted) alpha_count += rounded;
      else {
        alpha_count += rounded >= 1 ? 1 : 0;
        beta_count += rounded == 2 ? 1 : 0;
      }
    }
  const bool per_spin = whole && wfntype != 3;
  if (per_spin && (alpha_count != na || beta_count != nb))
    in.Fail(Format("The occupations hold %ld alpha and %ld beta electrons, but Naelec is %s and "
                   "Nbelec is %s.",
                   alpha_count, beta_count, naelec_word.c_str(), nbelec_word.c_str()));
  if (!per_spin && !(std::fabs(total - static_cast<double>(na + nb)) <= kOccupationRounding * (2 * nbasis + 1)))
    in.Fail(Format("The occupations add up to %.6f electrons, but Naelec and Nbelec to %ld.", total,
                   na + nb));

  wfn.IsSCFResult = false;
  wfn.Structure = structure;
  wfn.BasisSet = basis;
  wfn.AngularType = angular_type;
  wfn.NuclearCharges = nuclear_charges;
  wfn.TotalEnergy = energy;
  wfn.VirialRatio = virial;
  wfn.NumAlphaElectrons = static_cast<int>(na);
  wfn.NumBetaElectrons = static_cast<int>(nb);
  wfn.IsUnrestricted = unrestricted;
  wfn.AlphaEnergies = alpha_energies;
  wfn.BetaEnergies = beta_energies;
  wfn.AlphaOccupations = alpha_occupations;
  wfn.BetaOccupations = beta_occupations;
  for (int j = 0; j < nbasis; ++j) {
    Eigen::VectorXd a = alpha.col(j), b = beta.col(j);
    ReorderCoefficientsToCode(wfn, a);
    ReorderCoefficientsToCode(wfn, b);
    alpha.col(j) = a;
    beta.col(j) = b;
  }
  wfn.AlphaCoefficients = alpha;
  wfn.BetaCoefficients = beta;
}

}  // namespace vexalo
