// The instanton rate from a converged instanton and the Hessians of its images: the closed
// path of 2N images is rebuilt, the Hessian of its discretised Euclidean action diagonalised,
// its modes analysed, and the rate assembled from the action, the eigenvalue product and the
// reactant's partition function, with the tunnelling splittings of a symmetric double well.
#include <cmath>
#include <cstdio>
#include <vector>

#include "optimiser/rv_allocate_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_linalg_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_time_d.h"
#include "optimiser/rv_util_d.h"

namespace rivevu {

namespace {

// Natural logarithms are divided by ln 10 for decimal ones, and ln 10^6 takes cubic metres to
// cubic centimetres.
constexpr double kLn10 = 2.302585092994046, kLnMillion = 13.815510557964274;

}  // namespace

// Everything is added up as logarithms, because the exponentials can leave the range of a double.
// The result stays in qts.ln_rate; without reactant data it is still multiplied by the reactant's
// partition function.
void report_qts_rate(const double& lnprod, const double& lnqrot_path, const double& det_tsplit) {
  double second_au = 0.0;
  rv_constants_get("SECOND_AU", second_au);
  double lnq_rs = 0.0, e_rs = 0.0, lnqrot_rs = 0.0;
  bool bimol = false, found = false;
  qts_reactant(lnq_rs, e_rs, lnqrot_rs, bimol, found);
  const double lnqrot_rel = lnqrot_path - lnqrot_rs;
  // Without reactant data the energies below count from zero.
  if (!found) e_rs = 0.0;
  const double s0 = qts.S_0, bh = beta_hbar;
  // The action relative to a reactant resting at e_rs for the whole time: S_pot = 30, S_0 = 8,
  // beta_hbar = 1000 and e_rs = 0.01 give 30 + 4 - 10 = 24.
  const double a = qts.S_pot + 0.5 * s0 - bh * e_rs;
  if (printl > 1) {
    std::printf("S_0                                %17.10E hbar\n", s0);
    std::printf("S_pot                              %17.10E hbar\n", qts.S_pot - bh * e_rs);
    std::printf("S_ins                              %17.10E hbar\n", qts.S_ins - bh * e_rs);
    std::printf("E_eff                              %17.10E\n", qts.S_ins / bh - e_rs);
    std::printf("beta*hbar                          %17.10E\n", bh);
    std::printf("ln SQRT(S_0/2pi)                   %17.10E\n", 0.5 * std::log(s0 / (2.0 * pi)));
    std::printf("  SQRT(S_0/2pi)                    %17.10E\n", std::sqrt(s0 / (2.0 * pi)));
    std::printf("-ln Prod( SQRT( eigvals))          %17.10E\n", -lnprod);
    std::printf("ln dtau                            %17.10E\n", std::log(bh / (2.0 * neb.nimage)));
    std::printf("-S_ins/hbar                        %17.10E\n", -a);
  }
  // The logarithm of SQRT(S_0 / 2pi) exp(-a) divided by the eigenvalue product, whose own
  // logarithm comes in as lnprod.
  qts.ln_rate = 0.5 * std::log(s0 / (2.0 * pi)) - a - lnprod;
  if (printl > 1) {
    std::printf("ln(RATE * Q(RS))                   %18.9E\n", qts.ln_rate);
    std::printf("   RATE * Q(RS)                    %18.9E\n", std::exp(qts.ln_rate));
  }
  if (!found) {
    if (printl > 1) std::printf("No rate information is printed, as no file qts_reactant.txt is present\n");
    return;
  }
  if (printl > 1) {
    std::printf("Energy of the Reactant             %17.10E Hartree\n", e_rs);
    std::printf("ln(Q(RS))                          %18.9E\n", lnq_rs);
    std::printf("ln Qrot_rel                        %18.9E\n", lnqrot_rel);
    std::printf(" The following should be as independent of nimage as possible:\n");
    std::printf("ln(Q_TS/Q_RS)_vib                  %18.9E\n", -lnprod - lnq_rs);
    std::printf("Q(RS)                              %18.9E\n", std::exp(lnq_rs));
    if (qts.tsplit) {
      double cm = 0.0;
      rv_constants_get("CM_INV_FROM_HARTREE", cm);
      // Both estimates use this formula and differ only in the value of S_0 put in.
      const auto split = [&](double s) {
        return 2.0 * std::sqrt(s / (4.0 * pi)) * std::exp(-s / 2.0 - det_tsplit);
      };
      // If the path runs at the reactant's energy, kinetic and potential parts are equal at every
      // point, so twice the potential action above e_rs stands in for S_0 without depending on the
      // path length.
      const double sp = 2.0 * (qts.S_pot - bh * e_rs);
      std::printf("\n");
      std::printf("Tunnelling splitting assuming a symmetric potential:\n");
      std::printf(" Tunnelling splitting with S_0 calculated from the path length\n");
      std::printf("S_0/2 from the path length         %18.9E\n", s0 / 2.0);
      std::printf("Tunnelling splitting linear path S0 %18.9E Hartree\n", split(s0));
      std::printf("Tunnelling splitting linear path S0 %18.9E cm^-1\n", split(s0) * cm);
      std::printf(" Tunnelling splitting with S_0 calculated from S_pot and E_RS (recommended)\n");
      std::printf("S_0/2 from S_pot and E_RS          %18.9E\n", qts.S_pot - bh * e_rs);
      std::printf("Tunnelling splitting linear path p  %18.9E Hartree\n", split(sp));
      std::printf("Tunnelling splitting linear path p  %18.9E cm^-1\n", split(sp) * cm);
      std::printf("\n");
    }
  }
  // Only the full report turns ln(RATE * Q(RS)) into the rate with the rotational factor.
  if (printl <= 1) return;
  qts.ln_rate += lnqrot_rel;
  const double lnk = qts.ln_rate - lnq_rs;
  std::printf("ln(Rate)                           %18.9E\n", lnk);
  std::printf("Rate                               %18.9E\n", std::exp(lnk));
  // The barrier that would give the same rate in the Eyring equation, whose prefactor in atomic
  // units is 1 / (2 pi beta_hbar). With beta_hbar = 1000 and lnk = -30 it is -(8.746 - 30) / 1000
  // = 0.02125 Hartree.
  std::printf("Effective free-energy barrier      %18.9E\n", -(std::log(2.0 * pi * bh) + lnk) / bh);
  std::printf("log10(second_au)                   %18.9E\n", std::log(second_au) / kLn10);
  const double t = glob.temperature;
  if (bimol) {
    double ang = 0.0;
    rv_constants_get("ANG_AU", ang);
    // A bimolecular rate is a volume per time, so besides the time unit the cube of the Bohr
    // radius in metres enters, followed by the step to cubic centimetres.
    const double l = lnk + std::log(second_au) + kLnMillion + 3.0 * std::log(ang * 1e-10);
    std::printf("ln(Rate)                           %18.9E cm^3 per second\n", l);
    std::printf("log10(Rate in cm^3 per second)     %18.9E at %10.5f K\n", l / kLn10, t);
  } else {
    const double l = lnk + std::log(second_au);
    std::printf("ln(Rate)                           %18.9E per second\n", l);
    std::printf("log10(Rate per second)             %18.9E at %10.5f K\n", l / kLn10, t);
  }
  // The abscissa is 1000 / T, 4.0 at 250 K, and the ordinate is the rate in atomic units, not per
  // second.
  std::printf("Arrhenius (log10)%12.6f%12.6f\n", 1000.0 / t, lnk / kLn10);
}

// Needs the final path, its intervals and actions, and a Hessian for every image in qts.vhessian.
// Only process 0 does the work; the others return before the clock starts, so start and stop stay
// paired.
void rv_qts_rate() {
  if (glob.iproc > 0) {
    if (printl > 3) std::printf("Process %4d returning. Rate is calculated by master\n", glob.iproc);
    return;
  }
  clock_start("COORDS");
  const int32_t nimage = neb.nimage, n = neb.varperimage, nvar2 = 2 * nimage * n;
  // The Hessians are saved before the large matrix is built and diagonalised, so they survive if
  // that step fails.
  if (glob.inithessian != 5)
    write_qts_hessian(glob.nat, nimage, n, glob.temperature, neb.ene.data(), neb.xcoords.data(),
                      qts.vhessian.data(), qts.etunnel, qts.dist.data(), glob.iopt == 12 ? "" : "upd");
  if (printl > 3) report_qts_pathlength();
  // Each image is weighted with half of the two intervals next to it, and total is the sum of
  // these weights. For three images with intervals 1, 2, 2, 1 it is 6 - 1 = 5, and the weights
  // 1.5, 2 and 1.5 divided by 5 add up to 1.
  double total = 0.0;
  for (int32_t j = 1; j <= nimage + 1; ++j) total += qts.dtau(j);
  total -= 0.5 * (qts.dtau(1) + qts.dtau(nimage + 1));
  double lnqrot_path = 0.0;
  for (int32_t i = 1; i <= nimage; ++i) {
    double qrot = 1.0;
    rotational_partition_function(glob.nat, glob.nzero, &neb.xcoords(1, i), qrot);
    // This averages the logarithm of the rotational partition function over imaginary time, not
    // over images, so unequal intervals do not bias it.
    lnqrot_path += 0.5 * (qts.dtau(i) + qts.dtau(i + 1)) / total * std::log(qrot);
  }
  Array<double> hessian, vec0, evals, evecs;
  allocate_r2(hessian, nvar2, nvar2);
  hessian.fill(0.0);
  for (int32_t i = 1; i <= nimage; ++i) {
    // The way back visits the images in reverse order, so every Hessian fills two diagonal blocks:
    // with three images, image 1 goes to blocks 1 and 6 and image 3 to blocks 3 and 4.
    const int32_t p = neb.cstart(i) - 1, q = nvar2 - neb.cend(i);
    for (int32_t b = 1; b <= n; ++b)
      for (int32_t a = 1; a <= n; ++a) hessian(p + a, p + b) = hessian(q + a, q + b) = qts.vhessian(a, b, i);
  }
  double det_tsplit = 0.0;
  // Has to come before qts_hessian_etos, which works on the same array, because it needs the plain
  // image Hessians.
  if (qts.tsplit) qts_det_tsplitting(nimage, n, qts.dtau.data(), hessian.data(), det_tsplit);
  const int32_t mode = 2;
  qts_hessian_etos(mode, nimage, n, qts.dtau.data(), hessian.data());
  if (printl > 5) {
    std::printf("Total Hessian\n");
    for (int32_t i = 1; i <= nvar2; ++i) {
      std::printf("%5d ", i);
      for (int32_t k = 1; k <= std::min(10, nvar2); ++k) std::printf("%10.5f", hessian(k, i));
      std::printf("\n");
    }
  }
  allocate_r1(vec0, nvar2);
  vec0.fill(0.0);
  for (int32_t i = 1; i <= nimage; ++i) {
    // The tangent of the path is a central difference. At an end the missing neighbour is the
    // image's own mirror image with the same coordinates, hence the image itself is used, still
    // over both intervals.
    const int32_t ip = i == 1 ? 1 : i - 1, in = i == nimage ? nimage : i + 1;
    const double d = qts.dtau(i) + qts.dtau(i + 1);
    for (int32_t a = 0; a < n; ++a) {
      const double t = (glob.icoords(neb.cstart(in) + a) - glob.icoords(neb.cstart(ip) + a)) / d;
      vec0(neb.cstart(i) + a) = t;
      // On the way back the same image is passed in the opposite direction, so the sign turns.
      vec0(nvar2 - neb.cend(i) + 1 + a) = -t;
    }
  }
  // Normalising to length one makes the product below a true expectation value.
  double norm = 0.0;
  for (int32_t k = 1; k <= nvar2; ++k) norm += vec0(k) * vec0(k);
  norm = std::sqrt(norm);
  for (int32_t k = 1; k <= nvar2; ++k) vec0(k) /= norm;
  // Shifting the instanton in imaginary time leaves its action unchanged, so along this tangent
  // the value should be close to zero for a well converged path with enough images.
  double expectation = 0.0;
  for (int32_t c = 1; c <= nvar2; ++c) {
    double hv = 0.0;
    for (int32_t r = 1; r <= nvar2; ++r) hv += hessian(c, r) * vec0(r);
    expectation += vec0(c) * hv;
  }
  std::printf("Expectation value of vec0:%18.9E\n", expectation);
  if (printl > 3) std::printf("Diagonalising the Hessian matrix ...\n");
  allocate_r1(evals, nvar2);
  allocate_r2(evecs, nvar2, nvar2);
  rv_matrix_diagonalise(nvar2, hessian.data(), evals.data(), evecs.data());
  // The matrix is released as soon as its eigenvectors exist, as each of the two is large: 40
  // images of 30 variables give 2400 squared doubles, about 46 MB.
  deallocate_r2(hessian);
  const double lnprod = analyse_qts_modes(nvar2, evals.data(), evecs.data(), vec0.data());
  deallocate_r2(evecs);
  deallocate_r1(vec0);
  report_qts_rate(lnprod, lnqrot_path, det_tsplit);
  deallocate_r1(evals);
  clock_stop("COORDS");
}

}  // namespace rivevu
