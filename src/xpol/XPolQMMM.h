// Coupling of a quantum fragment with fixed point charges: attraction integrals of the QM
// atoms' orbital products in the field of each charge, the embedding matrix, the core-charge
// energy, and the gradients on both sides.
#pragma once

#include <vector>

class XPolAtom;
class XPolFrag;

class XPolQMMM {
 public:
  // Per atom pair: separation (dx, dy, dz) from the point charge to the QM atom and its
  // length R (Angstrom).
  std::vector<double> pair_geom;
  // Per atom pair: molecular values V(ij) (10 or 1), local values (4 or 1) and their distance
  // derivatives (4 or 1), at pair_offset[pair].
  std::vector<double> pair_ints;
  std::vector<int> pair_offset;
  double box[3] = {1e10, 1e10, 1e10};
  double box_inv[3] = {1e-10, 1e-10, 1e-10};
  double cut_off = 5e9;
  int num_frags = 0;
  int num_frag_pairs = 0;
  int num_atom_pairs = 0;
  std::vector<int> frag_pair_size;
  std::vector<int> frag_pair_offset;
  std::vector<bool> frag_pair_active;

  XPolQMMM() = default;

  void SetupQMMM(XPolFrag** frags, int count);
  void QMMM_CalcInts(XPolFrag* a, XPolFrag* b, int ia, int ib);
  void QMMM_Modify(XPolFrag* a, XPolFrag* b, int ia, int ib);
  void QMMM_ModifyFMO(XPolFrag* a, XPolFrag* b, int ia, int ib);
  double QMMM_NuclEnergy(XPolFrag* a, XPolFrag* b, int ia, int ib);
  void QMMM_CalcDeriv(XPolFrag* a, XPolFrag* b, int ia, int ib);
  void Prism(double* v) const;

 private:
  int FragPairIndex(int a, int b) const { return a * num_frags + b - (a + 1) * (a + 2) / 2; }
};

// Local values (s s|q), (s sigma|q), (sigma sigma|q), (pi pi|q) of QM atom a with a unit charge
// at atom b, distance r (Angstrom), and their derivatives with respect to r.
void XPolQMMMMultipoleLocalFrame(const XPolAtom* a, const XPolAtom* b, double r, double* ints,
                                 double* derivs);
// Molecular values V(ij) = -(ij|q) from the local values.
void XPolQMMMRotateIntsMonopole(int norbs, const double* sep, const double* ints, double* out);
// Frame term of their derivative with respect to component k of the separation vector.
void XPolQMMMRotateDerivsMonopole(int norbs, const double* sep, const double* ints, double* out,
                                  int k);
