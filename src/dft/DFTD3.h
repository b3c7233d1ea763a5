// The DFT-D3 dispersion correction of isolated molecules: coordination numbers, C6 and C8
// coefficients interpolated from the reference table, two-body energies with zero damping or
// Becke-Johnson damping, the optional three-body term, and analytic or numerical gradients.
// Method: S. Grimme, J. Antony, S. Ehrlich, H. Krieg, J. Chem. Phys. 132, 154104 (2010);
// Becke-Johnson damping: S. Grimme, S. Ehrlich, L. Goerigk, J. Comput. Chem. 32, 1456 (2011).
#pragma once

#include <string>
#include <vector>

namespace vexalo {

// The settings a calculator is made from.
struct dftd3_input {
  bool threebody = false;              // add the Axilrod-Teller-Muto three-body term
  bool numgrad = false;                // differentiate by central differences
  double cutoff = 94.86832980505137;   // pair cutoff, bohr (the square root of 9000)
  double cutoff_cn = 40.0;             // cutoff of the coordination-number sums, bohr
};

// One calculator: cutoffs and the damping parameters of one functional.
struct dftd3_calc {
  bool threebody = false;
  bool numgrad = false;
  double rthr = 9000.0;    // squared pair cutoff, bohr^2
  double cn_thr = 1600.0;  // squared coordination-number cutoff, bohr^2
  int version = 0;         // 3 zero damping, 4 Becke-Johnson; 0 until a functional is set
  // Zero damping: s6, rs6, s18 (s8), rs18 (rs8), alp. Becke-Johnson: s6, rs6 = a1, s18 = s8,
  // rs18 = a2 (bohr); alp serves only the three-body damping there.
  double s6 = 0.0, rs6 = 0.0, s18 = 0.0, rs18 = 0.0, alp = 0.0;
};

// Takes the cutoffs and switches of `input`; the damping parameters stay unset.
void dftd3_init(dftd3_calc& calc, const dftd3_input& input);
// Sets the damping parameters of the named functional for version 3 (zero damping) or 4
// (Becke-Johnson); tz selects the triple-zeta parameter set, which exists for zero damping
// only. Stops the run when no parameters exist.
void dftd3_set_functional(dftd3_calc& calc, const std::string& name, int version, bool tz);
// Dispersion energy (hartree) of natoms atoms at coords (3 x natoms, bohr, atom by atom);
// atomic numbers 1-94, atoms with atomic number 0 (dummies) take no part.
void dftd3_dispersion(const dftd3_calc& calc, int natoms, const double* coords,
                      const int* atnum, double& energy);
// The same with the gradient (hartree/bohr, layout of coords) written into grad.
void dftd3_dispersion(const dftd3_calc& calc, int natoms, const double* coords,
                      const int* atnum, double& energy, double* grad);

// The tables and the parts of the method.
class DFTD3 {
 public:
  static constexpr int MaxElement = 94;
  static constexpr int MaxReferences = 5;
  // Bohr in Angstrom as the method fixes it (used for its radii only).
  static constexpr double AutoAngstrom = 0.52917726;
  // Central-difference step of the numerical gradient, bohr.
  static constexpr double NumericalStep = 1e-5;

  struct Reference {
    double c6 = -1.0;  // negative: no reference
    double cn_i = 0.0;
    double cn_j = 0.0;
  };
  struct Functional {
    int version = 0;
    bool tz = false;
    std::string name;
    double s6 = 0.0, rs6 = 0.0, s18 = 0.0, rs18 = 0.0, alp = 0.0;
  };
  struct Tables {
    // references[((zi - 1) * MaxElement + (zj - 1)) * 25 + 5 * ri + rj]
    std::vector<Reference> references;
    int num_references[MaxElement + 1] = {};
    double r0ab[MaxElement][MaxElement] = {};  // bohr
    double r2r4[MaxElement] = {};
    double rcov[MaxElement] = {};              // bohr, scaled for the coordination number
    std::vector<Functional> functionals;
  };

  // The tables, read from the compiled-in texts at the first call.
  static const Tables& GetTables();

  // Coordination numbers of the atoms (atomic numbers > 0 only take part).
  static void CoordinationNumbers(const dftd3_calc& calc, int n, const double* xyz,
                                  const int* z, double* cn);
  // C6 of the pair (zi, zj) at coordination numbers (cni, cnj), with its derivatives.
  static double C6(int zi, int zj, double cni, double cnj, double& dcni, double& dcnj);
  // Energy and, when grad is not null, its analytic gradient.
  static double EnergyGradient(const dftd3_calc& calc, int n, const double* xyz, const int* z,
                               double* grad);
  // Stops the run for atomic numbers outside 0-94.
  static void CheckAtomicNumbers(int n, const int* z);
};

}  // namespace vexalo
