// CHARMM parameter files: finding and reading the files, the section parser and the line readers.
#include "charmm/CHARMMParameterFiles.h"

#include <fstream>
#include <sstream>

#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

// Loads CHARMM force-field parameters into tables keyed by atom types and answers look-ups from
// them. AddFile finds a file and passes its text to Parse, which tracks the current section and
// hands the words of a data line to the reader for that section. Files share the same tables, so
// what is read later adds to or replaces what came before. The Get functions for bonded terms
// search through Lookup, which also tries the reversed type order and wildcards, while
// Lennard-Jones entries are found by exact type.
const char* const CHARMMParameterFiles::AtomWildcard = "X";
const std::string CHARMMParameterFiles::InternalCHARMMParameterPath = "charmm/";

namespace {

// None covers the text before the first heading and the sections whose lines are dropped.
enum class Section { None, Bonds, Angles, Dihedrals, Impropers, LennardJones };

// Words that open the option lines of a NONBONDED or NBFIX keyword line in CHARMM's own files
// ("cutnb 14.0 ctofnb 12.0 ctonnb 10.0 eps 1.0 e14fac 1.0 wmin 1.5"). Such lines hold settings
// of the CHARMM program, not Lennard-Jones data.
bool IsNonbondedOptionWord(const std::string& word) {
  static const char* const options[] = {
      "NBXMOD", "ATOM",   "GROUP",  "CDIEL",  "RDIEL", "SHIFT",  "FSHIFT", "SWITCH", "FSWITCH",
      "VATOM",  "VGROUP", "VDISTANCE", "VSWITCH", "VFSWITCH", "VSHIFT", "CUTNB", "CTOFNB",
      "CTONNB", "EPS",    "E14FAC", "WMIN",   "CUTIM", "CTEXNB", "NBSCALE", "INBFRQ", "IMGFRQ"};
  std::string upper = Parser::ToUpperCase(word);
  for (const char* option : options)
    if (upper == option) return true;
  return false;
}

bool Real(const std::string& s, double& v) { return Parser::ParseRealNumber(s, v); }

}  // namespace

// The pointer refers to the last entry of filenames, so use it before another file is added. It is
// an empty string when Parse runs with no file recorded.
const char* CHARMMParameterFiles::CurrentFile() const {
  return filenames.empty() ? "" : filenames.back().c_str();
}

// The name is recorded before anything is read because the line readers quote CurrentFile() in
// their errors. The library directory is tried first, with the name in lower case; the name
// exactly as given is the fallback, so a library file wins over a local one of the same name.
void CHARMMParameterFiles::AddFile(const std::string& name) {
  filenames.push_back(name);
  std::string library =
      RunStatus::GetProgramAbsolutePath() + InternalCHARMMParameterPath + Parser::ToLowerCase(name);
  std::ifstream in;
  // The path is tested before opening because on Linux an ifstream can open a directory and fail
  // only when it is read.
  if (!IsNonRegularFile(library)) in.open(library, std::ios::binary);
  if (!in.is_open() && !IsNonRegularFile(name)) {
    in.clear();
    in.open(name, std::ios::binary);
  }
  if (!in.is_open())
    RunStatus::ErrorTerminate("Cannot open CHARMM parameter file \"%s\" or \"%s\". (in %s at line %d, %s)",
                              library.c_str(), name.c_str(), VEXALO_WHERE);
  std::ostringstream text;
  text << in.rdbuf();
  in.close();
  Parse(text.str());
}

void CHARMMParameterFiles::Parse(const std::string& text) {
  Section section = Section::None;
  // Set while the option lines continued ("-" at the end) from a NONBONDED keyword line or an
  // earlier option line are read.
  bool options_continue = false;
  std::vector<std::string> words;
  std::string::size_type start = 0;
  // An unterminated last line sets start to size + 1, which ends the loop. For "A\nB", of size 3,
  // start goes 0, 2, 4. Text that ends in a newline gives one more empty line, which is skipped
  // below.
  while (start <= text.size()) {
    std::string::size_type lf = text.find('\n', start);
    std::string raw = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    start = (lf == std::string::npos) ? text.size() + 1 : lf + 1;
    std::string line = Parser::Trim('!', raw);
    Parser::SplitSentence(line, words);
    // Blank lines leave the section and options_continue as they are, and words.back() below needs
    // at least one word.
    if (words.empty()) continue;
    std::string first = Parser::ToUpperCase(words[0]);
    bool continued = words.back() == "-";
    if (first == "BONDS" || first == "BOND") {
      section = Section::Bonds;
    } else if (first == "ANGLES" || first == "ANGLE") {
      section = Section::Angles;
    } else if (first == "DIHEDRALS" || first == "DIHEDRAL") {
      section = Section::Dihedrals;
    } else if (first == "IMPROPERS" || first == "IMPROPER") {
      section = Section::Impropers;
    } else if (first == "NONBONDED") {
      section = Section::LennardJones;
      options_continue = continued;
      // Skips the reset at the end of the loop, which would lose the continuation just recorded.
      continue;
    } else if (first == "CMAP" || first == "NBFIX") {
      // The lines of these sections are dropped. An NBFIX line such as "A B -0.1 3.0" has four
      // words and would otherwise be stored as the Lennard-Jones entry of type A.
      section = Section::None;
    } else if (first == "END") {
      // Text after END is ignored, even if it holds further sections.
      return;
    } else {
      switch (section) {
        case Section::Bonds: AddBondParams(words); break;
        case Section::Angles: AddAngleParams(words); break;
        case Section::Dihedrals: AddDihedralParams(words); break;
        case Section::Impropers: AddImproperParams(words); break;
        case Section::LennardJones:
          // After "NONBONDED nbxmod 5 -" the next line is an option line whatever its first word.
          // If that line does not end in "-", the flag falls, and the following line is data
          // unless it opens with an option word.
          if (options_continue || IsNonbondedOptionWord(words[0])) {
            options_continue = continued;
          } else {
            AddLennardJonesParams(words);
          }
          break;
        case Section::None: break;
      }
      continue;
    }
    options_continue = false;
  }
}

// A line with the wrong number of words is skipped silently, whereas one with the right number but
// an unreadable value is reported through ErrorTerminate. The other readers follow the same rule.
void CHARMMParameterFiles::AddBondParams(const std::vector<std::string>& w) {
  if (w.size() != 4) return;
  BondParam p;
  if (!Real(w[2], p.kb) || !Real(w[3], p.b0))
    RunStatus::ErrorTerminate(
        "The bond parameters in \"%s\" should be real numbers but not \"%s\" and \"%s\". (in %s at line %d, %s)",
        CurrentFile(), w[2].c_str(), w[3].c_str(), VEXALO_WHERE);
  // The key keeps the order written in the file, since Lookup tries both directions. Repeating a
  // key in the same order replaces the earlier values.
  bond_table[Key2(w[0], w[1])] = p;
}

// Five words are three types, ktheta and theta0; seven add the Urey-Bradley pair kUB and S0. In
// the short form those two keep whatever AngleParam starts them with.
void CHARMMParameterFiles::AddAngleParams(const std::vector<std::string>& w) {
  AngleParam p;
  if (w.size() == 5) {
    if (!Real(w[3], p.ktheta) || !Real(w[4], p.theta0))
      RunStatus::ErrorTerminate(
          "The angle parameters in \"%s\" should be real numbers but not \"%s\" and \"%s\". (in %s at line %d, %s)",
          CurrentFile(), w[3].c_str(), w[4].c_str(), VEXALO_WHERE);
  } else if (w.size() == 7) {
    if (!Real(w[3], p.ktheta) || !Real(w[4], p.theta0) || !Real(w[5], p.kUB) || !Real(w[6], p.S0))
      RunStatus::ErrorTerminate(
          "The angle and Urey-Bradley parameters in \"%s\" should be real numbers but not \"%s\", "
          "\"%s\", \"%s\", and \"%s\". (in %s at line %d, %s)",
          CurrentFile(), w[3].c_str(), w[4].c_str(), w[5].c_str(), w[6].c_str(), VEXALO_WHERE);
  } else {
    return;
  }
  angle_table[Key3(w[0], w[1], w[2])] = p;
}

void CHARMMParameterFiles::AddDihedralParams(const std::vector<std::string>& w) {
  if (w.size() != 7) return;
  DihedralParam p;
  if (!Real(w[4], p.kchi) || !Parser::ParseInteger(w[5], p.n) || !Real(w[6], p.delta))
    RunStatus::ErrorTerminate(
        "The dihedral parameters in \"%s\" should be real numbers but not \"%s\", \"%s\" and \"%s\". (in %s at line %d, %s)",
        CurrentFile(), w[4].c_str(), w[5].c_str(), w[6].c_str(), VEXALO_WHERE);
  // Appends instead of replacing, because a torsion may be a sum of terms: two lines for the same
  // four types with n = 1 and n = 2 leave two entries under one key.
  dihedral_table[Key4(w[0], w[1], w[2], w[3])].push_back(p);
}

// The word w[5] counts towards the seven but is not read.
void CHARMMParameterFiles::AddImproperParams(const std::vector<std::string>& w) {
  if (w.size() != 7) return;
  ImproperParam p;
  if (!Real(w[4], p.kpsi) || !Real(w[6], p.psi0))
    RunStatus::ErrorTerminate(
        "The improper parameters in \"%s\" should be real numbers but not \"%s\" and \"%s\". (in %s at line %d, %s)",
        CurrentFile(), w[4].c_str(), w[6].c_str(), VEXALO_WHERE);
  improper_table[Key4(w[0], w[1], w[2], w[3])] = p;
}

// The words w[1] and, in the long form, w[4] are not read. Values are stored as written, with no
// change of sign or scale.
void CHARMMParameterFiles::AddLennardJonesParams(const std::vector<std::string>& w) {
  if (w.size() != 4 && w.size() != 7) return;
  LennardJonesParam p;
  if (!Real(w[2], p.epsilon) || !Real(w[3], p.rmin))
    RunStatus::ErrorTerminate(
        "The Lennard-Jones parameters in \"%s\" should be real numbers but not \"%s\" and \"%s\". (in %s at line %d, %s)",
        CurrentFile(), w[2].c_str(), w[3].c_str(), VEXALO_WHERE);
  if (w.size() == 7) {
    if (!Real(w[5], p.epsilon14) || !Real(w[6], p.rmin14))
      RunStatus::ErrorTerminate(
          "The Lennard-Jones parameters in \"%s\" should be real numbers but not \"%s\" and \"%s\". (in %s at line %d, %s)",
          CurrentFile(), w[5].c_str(), w[6].c_str(), VEXALO_WHERE);
  } else {
    // Without separate 1-4 values, the ordinary ones serve for 1-4 pairs too.
    p.epsilon14 = p.epsilon;
    p.rmin14 = p.rmin;
  }
  lennard_jones_table[w[0]] = p;
}

namespace {

// Exact, then reversed, then the first table entry in key order that matches either way.
template <typename Map, typename Key, int N>
const typename Map::mapped_type* Lookup(const Map& table, const Key& query, const Key& reversed) {
  // Both direct searches come before the scan so that an entry naming the types themselves beats a
  // wildcard entry. If several wildcard entries match, key order decides, not file order. The
  // result points into the table, and the callers copy it.
  auto it = table.find(query);
  if (it != table.end()) return &it->second;
  it = table.find(reversed);
  if (it != table.end()) return &it->second;
  for (const auto& entry : table)
    if (TupleMatch<Key, N>::Match(entry.first, query) ||
        TupleMatch<Key, N>::Match(entry.first, reversed))
      return &entry.second;
  return nullptr;
}

}  // namespace

// Returns false and leaves out untouched when nothing matches; the other Get functions do the
// same.
bool CHARMMParameterFiles::GetBondParam(const std::string& a, const std::string& b,
                                        BondParam& out) const {
  auto p = Lookup<decltype(bond_table), Key2, 2>(bond_table, Key2(a, b), Key2(b, a));
  if (!p) return false;
  out = *p;
  return true;
}

bool CHARMMParameterFiles::GetAngleParam(const std::string& a, const std::string& b,
                                         const std::string& c, AngleParam& out) const {
  // An angle reads the same from either end, so the reversal swaps the outer types and keeps b in
  // the middle.
  auto p = Lookup<decltype(angle_table), Key3, 3>(angle_table, Key3(a, b, c), Key3(c, b, a));
  if (!p) return false;
  out = *p;
  return true;
}

bool CHARMMParameterFiles::GetDihedralParam(const std::string& a, const std::string& b,
                                            const std::string& c, const std::string& d,
                                            std::vector<DihedralParam>& out) const {
  auto p = Lookup<decltype(dihedral_table), Key4, 4>(dihedral_table, Key4(a, b, c, d),
                                                     Key4(d, c, b, a));
  if (!p) return false;
  // Replaces the caller's list with all terms of the one matching entry; terms from a specific and
  // a wildcard entry are not merged.
  out = *p;
  return true;
}

bool CHARMMParameterFiles::GetImproperParam(const std::string& a, const std::string& b,
                                            const std::string& c, const std::string& d,
                                            ImproperParam& out) const {
  // Apart from wildcards, only the full reversal is tried, so a query with just b and c swapped
  // does not find the entry.
  auto p = Lookup<decltype(improper_table), Key4, 4>(improper_table, Key4(a, b, c, d),
                                                     Key4(d, c, b, a));
  if (!p) return false;
  out = *p;
  return true;
}

bool CHARMMParameterFiles::GetLennardJonesParam(const std::string& type,
                                                LennardJonesParam& out) const {
  auto it = lennard_jones_table.find(type);
  if (it == lennard_jones_table.end()) return false;
  out = it->second;
  return true;
}

}  // namespace vexalo
