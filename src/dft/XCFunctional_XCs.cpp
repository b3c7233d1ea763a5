// The table of named functionals and their set-up members: which libxc records each uses and
// which ingredients (density gradients, kinetic-energy density, exact exchange) it needs.
#include "dft/XCFunctional.h"

namespace vexalo {

// The table is filled during dynamic initialization, and the order of that between source files is
// not fixed by the language. A static object in another file must therefore not construct a
// functional. With insert, a repeated name would keep its first entry.
const std::map<std::string, XCFunctional::Initializer> XCFunctional::AvailableFunctionals = [] {
  std::map<std::string, Initializer> table;
  table.insert({"lda", &XCFunctional::InitializeLDA});
  table.insert({"pbe", &XCFunctional::InitializePBE});
  table.insert({"blyp", &XCFunctional::InitializeBLYP});
  table.insert({"bp86", &XCFunctional::InitializeBP86});
  table.insert({"olyp", &XCFunctional::InitializeOLYP});
  table.insert({"pw91", &XCFunctional::InitializePW91});
  table.insert({"pbe0", &XCFunctional::InitializePBE0});
  table.insert({"b3lyp", &XCFunctional::InitializeB3LYP});
  table.insert({"o3lyp", &XCFunctional::InitializeO3LYP});
  table.insert({"b3pw91", &XCFunctional::InitializeB3PW91});
  table.insert({"x3lyp", &XCFunctional::InitializeX3LYP});
  table.insert({"tpss", &XCFunctional::InitializeTPSS});
  table.insert({"m06l", &XCFunctional::InitializeM06L});
  table.insert({"tpssh", &XCFunctional::InitializeTPSSH});
  table.insert({"m06", &XCFunctional::InitializeM06});
  table.insert({"m062x", &XCFunctional::InitializeM062X});
  table.insert({"m06hf", &XCFunctional::InitializeM06HF});
  return table;
}();

// Spin is already set here because the constructor assigns it in its initializer list before
// calling a set-up member. The flag marks the record as live for evaluation, for the references
// and for xc_func_end.
void XCFunctional::InitX(int number) {
  xc_func_init(&FuncX, number, Spin);
  HasX = true;
}

void XCFunctional::InitC(int number) {
  xc_func_init(&FuncC, number, Spin);
  HasC = true;
}

void XCFunctional::InitXC(int number) {
  xc_func_init(&FuncXC, number, Spin);
  HasXC = true;
}

// Slater exchange alone, without correlation.
void XCFunctional::InitializeLDA() { InitX(1); }  // lda_x

void XCFunctional::InitializePBE() {
  InitX(101);  // gga_x_pbe
  InitC(130);  // gga_c_pbe
  // Evaluation goes by the record's libxc family, but XCMatrix goes by this flag. Without it the
  // gradient part of the matrix would be dropped silently while the energy still contained it.
  DensityGradients = true;
}

void XCFunctional::InitializeBLYP() {
  InitX(106);  // gga_x_b88
  InitC(131);  // gga_c_lyp
  DensityGradients = true;
}

void XCFunctional::InitializeBP86() {
  InitX(106);  // gga_x_b88
  InitC(132);  // gga_c_p86
  DensityGradients = true;
}

void XCFunctional::InitializeOLYP() {
  InitX(110);  // gga_x_optx
  InitC(131);  // gga_c_lyp
  DensityGradients = true;
}

void XCFunctional::InitializePW91() {
  InitX(109);  // gga_x_pw91
  InitC(134);  // gga_c_pw91
  DensityGradients = true;
}

void XCFunctional::InitializeTPSS() {
  InitX(202);  // mgga_x_tpss
  InitC(231);  // mgga_c_tpss
  // A meta-GGA sets both flags: its matrix has gradient terms as well as the kinetic-energy
  // density term.
  DensityGradients = true;
  KineticsDensity = true;
}

void XCFunctional::InitializeM06L() {
  InitX(203);  // mgga_x_m06_l
  InitC(233);  // mgga_c_m06_l
  DensityGradients = true;
  KineticsDensity = true;
}

void XCFunctional::InitializePBE0() {
  // One combined record holds exchange and correlation, so HasX and HasC stay false; adding a
  // separate correlation record would count correlation twice.
  InitXC(406);  // hyb_gga_xc_pbeh
  DensityGradients = true;
  HartreeExchange = true;
  // The coefficient is read from the record, so this has to come after InitXC. For this functional
  // it is 0.25, a quarter of exact exchange.
  ExxCoeff = xc_hyb_exx_coef(&FuncXC);
}

void XCFunctional::InitializeB3LYP() {
  InitXC(402);  // hyb_gga_xc_b3lyp
  DensityGradients = true;
  HartreeExchange = true;
  ExxCoeff = xc_hyb_exx_coef(&FuncXC);
}

void XCFunctional::InitializeO3LYP() {
  InitXC(404);  // hyb_gga_xc_o3lyp
  DensityGradients = true;
  HartreeExchange = true;
  ExxCoeff = xc_hyb_exx_coef(&FuncXC);
}

void XCFunctional::InitializeB3PW91() {
  InitXC(401);  // hyb_gga_xc_b3pw91
  DensityGradients = true;
  HartreeExchange = true;
  ExxCoeff = xc_hyb_exx_coef(&FuncXC);
}

void XCFunctional::InitializeX3LYP() {
  InitXC(411);  // hyb_gga_xc_x3lyp
  DensityGradients = true;
  HartreeExchange = true;
  ExxCoeff = xc_hyb_exx_coef(&FuncXC);
}

void XCFunctional::InitializeTPSSH() {
  InitXC(457);  // hyb_mgga_xc_tpssh
  DensityGradients = true;
  KineticsDensity = true;
  HartreeExchange = true;
  ExxCoeff = xc_hyb_exx_coef(&FuncXC);
}

void XCFunctional::InitializeM06() {
  // Here the hybrid part sits in the exchange record and correlation is a separate one. The
  // exact-exchange coefficient must therefore come from FuncX; FuncXC is not initialized and holds
  // only zero bytes.
  InitX(449);  // hyb_mgga_x_m06
  InitC(235);  // mgga_c_m06
  DensityGradients = true;
  KineticsDensity = true;
  HartreeExchange = true;
  ExxCoeff = xc_hyb_exx_coef(&FuncX);
}

void XCFunctional::InitializeM062X() {
  InitX(450);  // hyb_mgga_x_m06_2x
  InitC(236);  // mgga_c_m06_2x
  DensityGradients = true;
  KineticsDensity = true;
  HartreeExchange = true;
  ExxCoeff = xc_hyb_exx_coef(&FuncX);
}

void XCFunctional::InitializeM06HF() {
  InitX(444);  // hyb_mgga_x_m06_hf
  InitC(234);  // mgga_c_m06_hf
  DensityGradients = true;
  KineticsDensity = true;
  HartreeExchange = true;
  ExxCoeff = xc_hyb_exx_coef(&FuncX);
}

}  // namespace vexalo
