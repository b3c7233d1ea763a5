// The .mwfn writer.
#include "wfn/MWFN.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "system/ReplacementFile.h"
#include "system/Format.h"
#include "system/RunStatus.h"

namespace vexalo {

// Lays a wave function out as .mwfn text. Write has NonFiniteValue screen the record before any
// file is opened, then prints header, centres, basis and orbitals in a fixed sequence and commits
// the result. Since MWFN::Read goes by position, the count and order of lines, captions and blank
// lines included, are part of the contract. FileOrderOfShell supplies the permutation of one
// shell, mapping file position to system index; ReorderCoefficientsToMultiwfn gathers through it
// and the reader scatters through the same table, so a change to it affects both directions.
std::vector<int> MWFN::FileOrderOfShell(int l, bool spherical) {
  std::vector<int> order;
  if (l == 0) return {0};
  // The file holds p functions as x, y, z. The spherical system order m = +1, 0, -1 is x, z, y, so
  // the last two swap.
  if (l == 1) return spherical ? std::vector<int>{0, 2, 1} : std::vector<int>{0, 1, 2};
  if (spherical) {
    // m = 0, +1, -1, +2, -2, ... ; the system stores m = +l .. -l, so m sits at index l - m.
    order.push_back(l);
    // For l = 2 the result is {2, 1, 3, 0, 4}.
    for (int m = 1; m <= l; ++m) {
      order.push_back(l - m);
      order.push_back(l + m);
    }
    return order;
  }
  // The system order is xx, xy, xz, yy, yz, zz; the file gets xx, yy, zz, xy, xz, yz.
  if (l == 2) return {0, 3, 5, 1, 2, 4};
  // In the file: xxx, yyy, zzz, xyy, xxy, xxz, xzz, yzz, yyz, xyz. GAMESS orders the mixed
  // functions differently and has its own table.
  if (l == 3) return {0, 6, 9, 3, 1, 2, 5, 8, 7, 4};
  // lx = 0 .. l, and for each ly = 0 .. l - lx; the system index of (lx, ly, lz) with lx
  // descending and lz ascending is (l - lx)(l - lx + 1)/2 + lz.
  for (int lx = 0; lx <= l; ++lx)
    for (int ly = 0; ly <= l - lx; ++ly) {
      int lz = l - lx - ly;
      // For l = 4 the first entry is 4 * 5 / 2 + 4 = 14 and the last is 0: the system order
      // reversed.
      order.push_back((l - lx) * (l - lx + 1) / 2 + lz);
    }
  return order;
}

// Works in place, shell by shell. The vector must hold one coefficient per basis function of the
// basis set under the wave function's angular type, since the shell sizes alone advance the
// position.
void MWFN::ReorderCoefficientsToMultiwfn(const Wavefunction& wfn, Eigen::VectorXd& v) {
  const bool spherical = wfn.AngularType == 1;
  int start = 0;
  for (const auto& shell : wfn.BasisSet.GetContractedGaussianShells()) {
    const int l = shell.GetL();
    const std::vector<int> order = FileOrderOfShell(l, spherical);
    const int count = static_cast<int>(order.size());
    // The copy is needed because the permutation overwrites entries it still has to read: with {0,
    // 2, 1}, position 1 is replaced before position 2 takes its old value.
    Eigen::VectorXd slice = v.segment(start, count);
    for (int p = 0; p < count; ++p) v(start + p) = slice(order[p]);
    start += count;
  }
}

namespace {

// Values of one section, `per_line` to a line, one line end after the last value.
template <typename T, typename F>
void WriteValues(FILE* f, const std::vector<T>& values, int per_line, F&& write_one) {
  const size_t n = values.size();
  for (size_t i = 0; i < n; ++i) {
    write_one(values[i]);
    // No break follows a last value that fills its line, because the final line end comes after
    // the loop. Fifteen values at 15 per line thus give one line end; a second would leave an
    // empty line, which ends a list for the reader.
    if ((i + 1) % per_line == 0 && i + 1 != n) std::fprintf(f, "\n");
  }
  std::fprintf(f, "\n");
}

}  // namespace

std::string MWFN::NonFiniteValue(const Wavefunction& wfn) {
  auto text = [](const char* what, double v) { return Format("%s (%g)", what, v); };
  if (!std::isfinite(wfn.TotalEnergy)) return text("E_tot", wfn.TotalEnergy);
  if (!std::isfinite(wfn.VirialRatio)) return text("VT_ratio", wfn.VirialRatio);
  for (const Vec3D& p : wfn.Structure.GetCRTcoordsAngstrom())
    for (double c : {p.x, p.y, p.z})
      if (!std::isfinite(c)) return text("a centre coordinate", c);
  for (double z : wfn.NuclearCharges)
    if (!std::isfinite(z)) return text("a nuclear charge", z);
  for (const auto& s : wfn.BasisSet.GetContractedGaussianShells())
    for (int k = 0; k < s.GetK(); ++k) {
      if (!std::isfinite(s.GetExponents()[k])) return text("a primitive exponent", s.GetExponents()[k]);
      if (!std::isfinite(s.GetCoefficients()[k]))
        return text("a contraction coefficient", s.GetCoefficients()[k]);
    }
  // Orbitals by their index in the file: the beta orbitals follow the alpha ones.
  const int nbasis = static_cast<int>(wfn.AlphaCoefficients.rows());
  // The beta set of a restricted wave function is not written, so it is not checked either.
  const int spins = wfn.IsUnrestricted ? 2 : 1;
  for (int spin = 0; spin < spins; ++spin) {
    const Eigen::MatrixXd& c = spin == 0 ? wfn.AlphaCoefficients : wfn.BetaCoefficients;
    const Eigen::VectorXd& e = spin == 0 ? wfn.AlphaEnergies : wfn.BetaEnergies;
    const Eigen::VectorXd& occ = spin == 0 ? wfn.AlphaOccupations : wfn.BetaOccupations;
    for (int j = 0; j < c.cols(); ++j) {
      // With 10 basis functions the first beta orbital is number 11, the index Write gives it.
      const int index = spin * nbasis + j + 1;
      // Energies and occupations may be shorter than the orbital set; Write prints 0 for the
      // absent ones.
      if (j < e.size() && !std::isfinite(e(j)))
        return Format("the energy of orbital %d (%g)", index, e(j));
      if (j < occ.size() && !std::isfinite(occ(j)))
        return Format("the occupation of orbital %d (%g)", index, occ(j));
      for (int i = 0; i < c.rows(); ++i)
        if (!std::isfinite(c(i, j))) return Format("a coefficient of orbital %d (%g)", index, c(i, j));
    }
  }
  return "";
}

void MWFN::Write(const std::string& path, const std::string& title, const Wavefunction& wfn) {
  // A value that is not a finite number would turn every later reading of the file into
  // nonsense: nothing is written.
  const std::string bad = NonFiniteValue(wfn);
  if (!bad.empty())
    RunStatus::ErrorTerminate(
        "Cannot write mwfn file \"%s\": %s is not a finite number. (in %s at line %d, %s)",
        path.c_str(), bad.c_str(), VEXALO_WHERE);
  ReplacementFile replacement;
  FILE* f = replacement.Open(path);
  if (!f)
    RunStatus::ErrorTerminate("Cannot write mwfn file \"%s\". (in %s at line %d, %s)",
                              path.c_str(), VEXALO_WHERE);
  const Molecule& mol = wfn.Structure;
  const BasisSetData& basis = wfn.BasisSet;
  const auto& shells = basis.GetContractedGaussianShells();
  const bool spherical = wfn.AngularType == 1;
  const int nbasis = static_cast<int>(wfn.AlphaCoefficients.rows());

  // The title must stay on one line, as the reader skips exactly one before Wfntype.
  std::fprintf(f, "# %s\n", title.c_str());
  std::fprintf(f, "Wfntype= %4d\n", wfn.IsUnrestricted ? 1 : 0);
  // The net charge as the electrons see the nuclei: a pseudopotential's core electrons and a
  // ghost atom's nucleus are not part of it, so a neutral molecule writes 0 in either case.
  int nuclear = mol.GetNumElectrons();
  if (static_cast<int>(wfn.NuclearCharges.size()) == mol.GetNumAtoms()) {
    double sum = 0.0;
    for (double z : wfn.NuclearCharges) sum += z;
    // Rounded, not truncated, so that a sum such as 9.9999999 still counts as 10.
    nuclear = static_cast<int>(std::lround(sum));
  }
  std::fprintf(f, "Charge= %12.6f\n",
               double(nuclear - wfn.NumAlphaElectrons - wfn.NumBetaElectrons));
  std::fprintf(f, "Naelec= %12.6f\n", double(wfn.NumAlphaElectrons));
  std::fprintf(f, "Nbelec= %12.6f\n", double(wfn.NumBetaElectrons));
  std::fprintf(f, "E_tot= %15.8E\n", wfn.TotalEnergy);
  std::fprintf(f, "VT_ratio=%12.8f\n", wfn.VirialRatio);
  std::fprintf(f, "\n");

  std::fprintf(f, "# Atom information\n");
  std::fprintf(f, "Ncenter= %8d\n", mol.GetNumAtoms());
  std::fprintf(f, "$Centers\n");
  const auto& coords = mol.GetCRTcoordsAngstrom();
  for (int i = 0; i < mol.GetNumAtoms(); ++i)
    std::fprintf(f, "%6d %2s%5d%6.1f %15.8f %15.8f %15.8f\n", i + 1, mol.GetSymbols()[i].c_str(),
                 mol.GetCharges()[i], i < int(wfn.NuclearCharges.size()) ? wfn.NuclearCharges[i] : 0.0,
                 coords[i].x, coords[i].y, coords[i].z);
  std::fprintf(f, "\n");

  std::fprintf(f, "# Basis function information\n");
  std::fprintf(f, "Nbasis=    %8d\n", nbasis);
  // Equal to Nbasis because one orbital per basis function is written for each spin.
  std::fprintf(f, "Nindbasis= %8d\n", nbasis);
  std::fprintf(f, "Nprims=    %8d\n", basis.GetNumPrimitiveCRTGTOsAsSegment());
  std::fprintf(f, "Nshell=    %8d\n", basis.GetNumContractedGaussianShells());
  std::fprintf(f, "Nprimshell=%8d\n", basis.GetNumPrimitiveGaussianShellsAsSegment());
  std::vector<int> types, centers, degrees;
  std::vector<double> exponents, coefficients;
  // The stored coefficients include the primitive normalisation (2a/pi)^(3/4) (4a)^(l/2) of
  // the x^l component; the file holds coefficients of normalised primitives.
  const double pi34 = 2.359730492414697;
  for (const auto& s : shells) {
    const int l = s.GetL();
    // The sign carries the angular type: a d shell is -2 when spherical and 2 when Cartesian. An s
    // or p shell keeps 0 or 1 in both cases, and the reader rejects -1.
    types.push_back(l >= 2 && spherical ? -l : l);
    centers.push_back(s.GetCenterIdx() + 1);
    degrees.push_back(s.GetK());
    for (int k = 0; k < s.GetK(); ++k) {
      const double a = s.GetExponents()[k];
      exponents.push_back(a);
      // Divides by the normalisation: its inverse is pi^(3/4) 2^(-l - 3/4) a^(-l/2 - 3/4), with
      // pi34 as the first factor. For l = 0 and a = 1 the stored coefficient is multiplied by
      // about 1.4031.
      coefficients.push_back(s.GetCoefficients()[k] * pi34 * std::pow(2.0, -l - 0.75) *
                             std::pow(a, -0.5 * l - 0.75));
    }
  }
  auto shell_int = [&](int v) { std::fprintf(f, " %3d", v); };
  auto real = [&](double v) { std::fprintf(f, " %15.8E", v); };
  std::fprintf(f, "$Shell types\n");
  WriteValues(f, types, 15, shell_int);
  std::fprintf(f, "$Shell centers\n");
  WriteValues(f, centers, 15, shell_int);
  std::fprintf(f, "$Shell contraction degrees\n");
  WriteValues(f, degrees, 15, shell_int);
  std::fprintf(f, "$Primitive exponents\n");
  WriteValues(f, exponents, 5, real);
  std::fprintf(f, "$Contraction coefficients\n");
  WriteValues(f, coefficients, 5, real);

  // This empty line ends the contraction coefficients for the reader, which then skips the caption
  // and the next empty line to reach the first orbital.
  std::fprintf(f, "\n");
  std::fprintf(f, "# Orbital information (nindbasis orbitals)\n");
  std::fprintf(f, "\n");
  auto orbitals = [&](const Eigen::MatrixXd& c, const Eigen::VectorXd& e, const Eigen::VectorXd& occ,
                      int type, int first_index) {
    for (int j = 0; j < nbasis; ++j) {
      std::fprintf(f, "Index=%10d\n", first_index + j);
      std::fprintf(f, "type= %1d\n", type);
      std::fprintf(f, "Energy= %15.8f\n", j < e.size() ? e(j) : 0.0);
      std::fprintf(f, "Occ= %9.6f\n", j < occ.size() ? occ(j) : 0.0);
      std::fprintf(f, "Sym= ?\n");
      std::fprintf(f, "$Coeff\n");
      // A copy, so that reordering leaves the caller's matrix untouched.
      Eigen::VectorXd v = c.col(j);
      ReorderCoefficientsToMultiwfn(wfn, v);
      std::vector<double> values(v.data(), v.data() + v.size());
      WriteValues(f, values, 5, real);
      // The empty line closes the block; without it the reader would run on into the next
      // orbital's header.
      std::fprintf(f, "\n");
    }
  };
  // The alpha type must agree with Wfntype: the reader demands 1 here and 2 for beta in an
  // unrestricted file.
  orbitals(wfn.AlphaCoefficients, wfn.AlphaEnergies, wfn.AlphaOccupations,
           wfn.IsUnrestricted ? 1 : 0, 1);
  if (wfn.IsUnrestricted)
    orbitals(wfn.BetaCoefficients, wfn.BetaEnergies, wfn.BetaOccupations, 2, nbasis + 1);
  std::fprintf(f, "\n");
  if (!replacement.Commit())
    RunStatus::ErrorTerminate("Cannot write mwfn file \"%s\". (in %s at line %d, %s)",
                              path.c_str(), VEXALO_WHERE);
}

}  // namespace vexalo
