// CHARMM parameter files: five ordered tables keyed by atom-type names, and their lookups.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

// True when each of the first N elements of `key` equals the same element of `query` or is the
// wildcard type.
template <typename Tuple, int N>
struct TupleMatch {
  // Elements are compared from the Nth down to the first, stopping at the first mismatch. The
  // wildcard counts only in `key`: the key (X, CA, CA, X) matches the query (HA, CA, CA, HA),
  // while a query element "X" matches nothing but a key element "X".
  static bool Match(const Tuple& key, const Tuple& query);
};

namespace vexalo {

// The public maps hold one entry per ordered key of type names. The Get functions are const and
// return their result through `out`; CHARMMPotential takes a false return as "not found" and stops
// the run.
class CHARMMParameterFiles {
 public:
  struct BondParam {
    double kb = 0.0;  // kcal/mol/Angstrom^2
    double b0 = 0.0;  // Angstrom
  };
  // kUB and S0 belong to the Urey-Bradley term, a spring between the two outer atoms of the angle;
  // with kUB left at 0 it contributes nothing.
  struct AngleParam {
    double ktheta = 0.0;  // kcal/mol/rad^2
    double theta0 = 0.0;  // degrees
    double kUB = 0.0;     // kcal/mol/Angstrom^2
    double S0 = 0.0;      // Angstrom
  };
  // One cosine term of a torsion. A quadruple of types can carry several with different n, hence
  // the vectors in dihedral_table and GetDihedralParam.
  struct DihedralParam {
    double kchi = 0.0;  // kcal/mol
    int n = 0;          // multiplicity
    double delta = 0.0;  // degrees
  };
  struct ImproperParam {
    double kpsi = 0.0;  // kcal/mol/rad^2
    double psi0 = 0.0;  // degrees
  };
  struct LennardJonesParam {
    double epsilon = 0.0;  // kcal/mol, negative as written
    double rmin = 0.0;     // Rmin/2, Angstrom
    // The 1-4 values: CHARMMPotential builds the coefficients of its 1-4 pairs from these two, not
    // from epsilon and rmin.
    double epsilon14 = 0.0;
    double rmin14 = 0.0;
  };

  using Key2 = std::tuple<std::string, std::string>;
  using Key3 = std::tuple<std::string, std::string, std::string>;
  using Key4 = std::tuple<std::string, std::string, std::string, std::string>;

  static const char* const AtomWildcard;                 // "X"
  static const std::string InternalCHARMMParameterPath;  // "charmm/"

  CHARMMParameterFiles() = default;

  void AddFile(const std::string& name);
  void Parse(const std::string& text);
  void AddBondParams(const std::vector<std::string>& words);
  void AddAngleParams(const std::vector<std::string>& words);
  void AddDihedralParams(const std::vector<std::string>& words);
  void AddImproperParams(const std::vector<std::string>& words);
  void AddLennardJonesParams(const std::vector<std::string>& words);

  bool GetBondParam(const std::string& a, const std::string& b, BondParam& out) const;
  bool GetAngleParam(const std::string& a, const std::string& b, const std::string& c,
                     AngleParam& out) const;
  bool GetDihedralParam(const std::string& a, const std::string& b, const std::string& c,
                        const std::string& d, std::vector<DihedralParam>& out) const;
  bool GetImproperParam(const std::string& a, const std::string& b, const std::string& c,
                        const std::string& d, ImproperParam& out) const;
  bool GetLennardJonesParam(const std::string& type, LennardJonesParam& out) const;
  const std::vector<std::string>& GetFilenames() const { return filenames; }

  std::vector<std::string> filenames;
  std::map<Key2, BondParam> bond_table;
  std::map<Key3, AngleParam> angle_table;
  std::map<Key4, std::vector<DihedralParam>> dihedral_table;
  std::map<Key4, ImproperParam> improper_table;
  std::map<std::string, LennardJonesParam> lennard_jones_table;

 private:
  const char* CurrentFile() const;
};

}  // namespace vexalo

template <typename Tuple, int N>
bool TupleMatch<Tuple, N>::Match(const Tuple& key, const Tuple& query) {
  // An ordinary `if` would still instantiate std::get<-1> at N = 0, which does not compile.
  if constexpr (N <= 0) {
    return true;
  } else {
    const auto& k = std::get<N - 1>(key);
    if (k != vexalo::CHARMMParameterFiles::AtomWildcard && k != std::get<N - 1>(query))
      return false;
    return TupleMatch<Tuple, N - 1>::Match(key, query);
  }
}
