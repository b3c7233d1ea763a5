// A named exchange-correlation functional: one, two or three libxc records (exchange,
// correlation, or one combined record) evaluated as their sum on arrays of grid points.
#pragma once

#include <xc.h>

#include <map>
#include <string>
#include <vector>

namespace vexalo {

class XCFunctional {
 public:
  // libxc's spin settings, handed to it unchanged.
  enum SpinForm { Unpolarized = 1, Polarized = 2 };

  bool HasX = false;
  bool HasC = false;
  bool HasXC = false;
  bool DensityGradients = false;   // GGA and meta-GGA
  bool KineticsDensity = false;    // meta-GGA
  bool HartreeExchange = false;    // hybrid
  SpinForm Spin = Unpolarized;
  xc_func_type FuncX;
  xc_func_type FuncC;
  xc_func_type FuncXC;
  double ExxCoeff = 0.0;
  std::vector<std::string> References;  // citation texts, sorted, without repeats

  // Stops the run when the name is not one of the table's (compared exactly).
  XCFunctional(const std::string& name, SpinForm spin);
  ~XCFunctional();
  XCFunctional(const XCFunctional&) = delete;
  XCFunctional& operator=(const XCFunctional&) = delete;

  static bool IsAvailable(const std::string& name);
  bool NeedDensityGradients() const { return DensityGradients; }
  bool NeedKineticsDensity() const { return KineticsDensity; }
  bool NeedHartreeExchange() const { return HartreeExchange; }
  double GetExxCoeff() const { return ExxCoeff; }
  SpinForm GetSpinForm() const { return Spin; }
  const std::vector<std::string>& GetReferences() const { return References; }

  // Energy per particle and first derivatives of the summed records at np points, in libxc's
  // layouts. Outputs are zeroed first and always sized for the polarized layout (vrho 2 np,
  // vsigma 3 np, vlapl and vtau 2 np); sigma, lapl and tau may be null when not read; vsigma
  // may be null for LDA; vlapl and vtau are both given or both null (meta-GGA needs them).
  void CalcEXCVXC(int np, const double* rho, const double* sigma, const double* lapl,
                  const double* tau, double* exc, double* vrho, double* vsigma, double* vlapl,
                  double* vtau) const;

  // First and second derivatives of the summed records in libxc's polarized layouts (vrho 2 np,
  // vsigma 3 np, v2rho2 3 np, v2rhosigma 6 np, v2sigma2 6 np), zeroed first; vsigma and the
  // second gradient derivatives may be null for a functional without gradients. Records of a
  // family other than LDA and GGA contribute nothing. Defined with the response code.
  void CalcVXCFXC(int np, const double* rho, const double* sigma, const double* lapl,
                  const double* tau, double* vrho, double* vsigma, double* v2rho2,
                  double* v2rhosigma, double* v2sigma2) const;

  // Lower-case name -> set-up member, in the order lda, pbe, blyp, bp86, olyp, pw91, pbe0,
  // b3lyp, o3lyp, b3pw91, x3lyp, tpss, m06l, tpssh, m06, m062x, m06hf.
  using Initializer = void (XCFunctional::*)();
  static const std::map<std::string, Initializer> AvailableFunctionals;

 private:
  void CollectReferences();
  void InitX(int number);
  void InitC(int number);
  void InitXC(int number);

  void InitializeLDA();
  void InitializePBE();
  void InitializeBLYP();
  void InitializeBP86();
  void InitializeOLYP();
  void InitializePW91();
  void InitializePBE0();
  void InitializeB3LYP();
  void InitializeO3LYP();
  void InitializeB3PW91();
  void InitializeX3LYP();
  void InitializeTPSS();
  void InitializeM06L();
  void InitializeTPSSH();
  void InitializeM06();
  void InitializeM062X();
  void InitializeM06HF();
};

}  // namespace vexalo
