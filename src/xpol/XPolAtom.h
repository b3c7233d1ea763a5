// One atom of an X-Pol calculation: its element parameters under one of the nine NDDO
// Hamiltonians, the quantities derived from them, its position, fragment and point charge.
#pragma once

// Hamiltonian codes shared by the NDDO driver, the atoms and the fragments.
enum XPolHamiltonian {
  XPOL_MNDO = 0,
  XPOL_AM1 = 1,
  XPOL_AM1D = 2,
  XPOL_RM1 = 3,
  XPOL_PM3 = 4,
  XPOL_PM3D = 5,
  XPOL_PM6 = 6,
  XPOL_PMO = 7,
  XPOL_PMOW = 8
};

class XPolAtom {
 public:
  char sym[3];
  int hamiltonian;
  int atomic_num;
  int core_charge;
  int num_orbs;
  int num_fn;
  int frag;
  double s_orb_exp, p_orb_exp;  // bohr^-1
  double beta_s, beta_p;        // eV
  double u_ss, u_pp;            // eV
  double g_ss, g_sp, g_pp, g_p2, h_sp, h_pp;  // eV
  double dd, qq;                // bohr
  double rho0, rho1, rho2;      // bohr
  double eisol;                 // eV
  double heat_form;             // kcal/mol
  double alpha_exp;             // Angstrom^-1
  double fn1[4], fn2[4], fn3[4];
  double electroneg;
  double coord[3];  // Angstrom
  double grad[3];   // kcal/mol/Angstrom
  double charge;    // e, point charge of an MM atom

  XPolAtom();

  void SetSym(const char* s);
  // Element constants, then the values of the Hamiltonian `code` (AM1 for codes outside 0-8),
  // then the derived quantities. Unsupported elements end the process.
  void SetParams(int code);
  // A point charge of the environment: only the atomic number and the Hamiltonian code, which
  // the point-charge coupling reads; any element known to the periodic table is accepted.
  void SetPointCharge(int code, int z);

  void CommonParams(const char* s);
  void SetParamsMNDO(const char* s);
  void SetParamsAM1(const char* s);
  void SetParamsAM1D(const char* s);
  void SetParamsRM1(const char* s);
  void SetParamsPM3(const char* s);
  void SetParamsPM3D(const char* s);
  void SetParamsPM6(const char* s);
  void SetParamsPMO(const char* s);
  void SetParamsPMOw(const char* s);
  void DeriveParams();
};
