// Harmonic thermal analysis: each projected vibration of the mass-weighted Hessian gives its
// wavenumber, vibrational temperature, zero-point energy, thermal energy and entropy (SI sums,
// printed in Hartree and J/mol); a minimum writes the reactant files, a transition state the
// transition-state files and, at file print levels above 3, the transition mode.
#include "optimiser/rv_thermal_d.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/ri_vevu.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hessian_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_util_d.h"

namespace rivevu {

namespace {

// The Hessian divided by the atomic mass unit in electron masses, for the rate files.
std::vector<double> PerElectronMass(const Array<double>& a, double amu) {
  std::vector<double> v(a.data(), a.data() + a.size());
  for (double& x : v) x /= amu;
  return v;
}

// Two frames in "tsmode_mov.xyz" (the geometry and the geometry displaced along the transition
// mode) and the mode handed to the host.
void TransitionModeOutput() {
  const hessian_module& hm = rv_hessian;
  const int32_t n = glob.nivar;
  std::FILE* f = std::fopen("tsmode_mov.xyz", "w");
  if (!f) rv_fail("Error opening tsmode_mov.xyz for writing");
  write_xyz(f, glob.nat, glob.znuc.data(), glob.xcoords.data());
  rv_cartesian_xtoi(glob.nat, n, glob.nicore, glob.massweight, glob.xcoords.data(),
                    glob.xgradient.data(), glob.icoords.data(), glob.igradient.data());
  double a = glob.distort;
  if (std::fabs(a) < 1.0e-7) {
    double largest = 0.0;
    for (int32_t j = 1; j <= n; ++j) largest = std::max(largest, std::fabs(hm.eigvec(j, 1)));
    a = 0.5 / largest;
  }
  for (int32_t j = 1; j <= n; ++j) glob.icoords(j) += a * hm.eigvec(j, 1);
  rv_cartesian_itox(glob.nat, n, glob.nicore, glob.massweight, glob.icoords.data(), glob.xcoords.data());
  write_xyz(f, glob.nat, glob.znuc.data(), glob.xcoords.data());
  std::fclose(f);
  if (glob.relative_coords2) {
    for (int32_t j = 1; j <= n; ++j) glob.icoords(j) = a * hm.eigvec(j, 1);
    rv_cartesian_itox(glob.nat, n, glob.nicore, glob.massweight, glob.icoords.data(),
                      glob.xcoords.data());
  }
  const int32_t mode = 2;
  rv_put_coords(&glob.nvar, &mode, &glob.energy, glob.xcoords.data(), &glob.iproc);
}

}  // namespace

void rv_thermal() {
  const hessian_module& hm = rv_hessian;
  if (glob.icoord != 0 || !glob.massweight)
    rv_fail("Thermal analysis only possible in mass-weighted cartesian coordinates");
  if (!glob.havehessian) rv_fail("No hessian present for thermal analysis");
  if (glob.imicroiter > 0) rv_fail("rv_thermal not compatible with microiter");
  if (printl < 0) return;
  // The Boltzmann factors divide by the temperature.
  if (!(glob.temperature > 0.0)) rv_fail("Thermal analysis needs a positive temperature");

  const int32_t nivar = glob.nivar;
  std::vector<double> peigval(nivar);
  int32_t npmodes = 0;
  bool projected = false;
  rv_thermal_project(npmodes, peigval.data(), projected);

  double sol, hartree, planck, wavenumber, kboltz, avogadro, amu;
  rv_constants_get("SOL", sol);
  rv_constants_get("HARTREE", hartree);
  rv_constants_get("PLANCK", planck);
  rv_constants_get("CM_INV_FOR_AMU", wavenumber);
  rv_constants_get("KBOLTZ", kboltz);
  rv_constants_get("AVOGADRO", avogadro);
  rv_constants_get("AMU", amu);
  const double t = glob.temperature;

  std::printf("\nThermochemical analysis\n");
  std::printf("Temperature: %10.2f Kelvin\n", t);
  if (!projected) std::printf("Modes assumed to have zero vibrational frequency:%3d\n", glob.nzero);
  std::printf(" Mode     Eigenvalue Frequency Vib.T.(K)        ZPE (H)   Vib. Ene.(H)      - T*S (H)\n");

  // Without the projection the nzero smallest magnitudes count as zero modes.
  double zero_limit = -0.1;
  if (!projected) {
    std::vector<double> ev2(nivar);
    for (int32_t i = 0; i < nivar; ++i) ev2[i] = std::fabs(hm.eigval(i + 1));
    for (int32_t z = 0; z < glob.nzero; ++z) {
      int32_t imin = 0;
      for (int32_t i = 1; i < nivar; ++i)
        if (ev2[i] < ev2[imin]) imin = i;
      zero_limit = ev2[imin];
      ev2[imin] = DBL_MAX;
    }
  }

  double zpe = 0.0, evib = 0.0, svib = 0.0;
  for (int32_t i = 1; i <= npmodes; ++i) {
    const double lambda = peigval[i - 1];
    const double w = std::sqrt(std::fabs(lambda)) * wavenumber;
    if (lambda < 0.0) {
      std::printf("%5d%15.10f%10.3fi\n", i, lambda, w);
      continue;
    }
    // A vibration of zero frequency has no finite entropy: it counts as a zero mode.
    if ((!projected && std::fabs(lambda) <= zero_limit) || lambda == 0.0) {
      std::printf("%5d%15.10f%10.3f\n", i, lambda, w);
      continue;
    }
    const double nu = sol * (w * 100.0);
    const double theta = planck * nu / kboltz;
    const double z = 0.5 * planck * nu;
    const double e = planck * nu / (std::exp(theta / t) - 1.0);
    const double x = theta / t;
    const double s = kboltz * (x / (1.0 / std::exp(-x) - 1.0) - std::log(1.0 - std::exp(-x)));
    std::printf("%5d%15.10f%10.3f%10.3f%15.10f%15.10f%15.10f\n", i, lambda, w, theta, z / hartree,
                e / hartree, -t * (s / hartree));
    zpe += z;
    evib += e;
    svib += s;
  }
  std::printf("total%35s%15.10f%15.10f%15.10f\n", "", zpe / hartree, evib / hartree, -t * (svib / hartree));
  std::printf("total vibrational energy correction to E_electronic%15.10f H\n",
              (zpe + evib - t * svib) / hartree);
  std::printf("total ZPE  %15.5f J/mol\n", avogadro * zpe);
  std::printf("total E vib%15.5f J/mol\n", avogadro * evib);
  std::printf("total S vib%15.5f J/mol/K\n", avogadro * svib);

  const std::vector<double> eig = PerElectronMass(hm.eigval, amu);
  const std::vector<double> hessian = PerElectronMass(glob.ihessian, amu);
  const double minus_one[2] = {-1.0, -1.0};
  const bool transition_state = npmodes > 0 && peigval[0] < 0.0 && std::fabs(peigval[0]) > zero_limit;
  if (!transition_state) {
    write_qts_reactant(glob.nat, nivar, glob.energy, glob.xcoords.data(), eig.data(), "");
    write_qts_hessian(glob.nat, 1, nivar, -1.0, &glob.energy, glob.xcoords.data(), hessian.data(), 0.0,
                      minus_one, "rs");
    return;
  }
  rv_print_wavenumber(hm.eigval(1), false);
  write_qts_reactant(glob.nat, nivar, glob.energy, glob.xcoords.data(), eig.data(), "ts");
  write_qts_hessian(glob.nat, 1, nivar, -1.0, &glob.energy, glob.xcoords.data(), hessian.data(), 0.0,
                    minus_one, "ts");
  if (printf_level > 3) TransitionModeOutput();
}

}  // namespace rivevu
