// The instanton force of one cycle: the action and its gradient over the evaluated path, the
// transition mode, the gradient the optimiser follows, the path length from the first turning
// point, the path file and, at higher print levels, the report "qtsinfo" and the trajectories
// "qtspath.xyz" and "qtspath2.xyz".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/ri_vevu.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_lbfgs_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_qts_text_d.h"
#include "optimiser/rv_util_d.h"

namespace rivevu {

namespace {

double Dot(const double* a, const double* b, int32_t n) {
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// |x_a - x_b| over one image's slice.
double Separation(const double* a, const double* b, int32_t n) {
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(s);
}

// The distance from the end image x_end to its turning point at E_ref, by linear extrapolation
// of the energy along the end segment towards the neighbour x_next; zero where the segment has
// no length or the energy no slope along it.
double TurningPointDistance(const double* x_end, const double* x_next, const double* g_end,
                            double e_end, double e_ref, int32_t n) {
  const double len = Separation(x_next, x_end, n);
  if (len == 0.0) return 0.0;
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s += (x_next[i] - x_end[i]) / len * g_end[i];
  if (s == 0.0) return 0.0;
  // With s as the energy change per unit length towards the neighbour, this is how far outside the
  // end image the reference energy is reached. An end energy of 0.5 against a reference of 0.3
  // with slope 0.1 gives 2; a negative result means that the image already lies beyond the turning
  // point.
  return (e_end - e_ref) / s;
}

void SetPathLength() {
  const int32_t n = neb.nimage, v = neb.varperimage;
  const double e_ref = std::max(qts.ers, qts.etunnel);
  auto x = [&](int32_t i) { return &glob.icoords(neb.cstart(i)); };
  auto g = [&](int32_t i) { return &glob.igradient(neb.cstart(i)); };
  // A single image has no neighbour to extrapolate along.
  if (n < 2) {
    for (int32_t i = 1; i <= n + 1; ++i) qts.dist(i) = 0.0;
    return;
  }
  qts.dist(1) = TurningPointDistance(x(1), x(2), g(1), neb.ene(1), e_ref, v);
  // Holds just the last piece for now; it becomes a length from the start once qts.dist(n) is
  // known and added below.
  qts.dist(n + 1) = TurningPointDistance(x(n), x(n - 1), g(n), neb.ene(n), e_ref, v);
  for (int32_t i = 2; i <= n; ++i) qts.dist(i) = qts.dist(i - 1) + Separation(x(i - 1), x(i), v);
  qts.dist(n + 1) += qts.dist(n);
}

std::FILE* Report(const std::string& name) {
  return qts_create(glob.ntasks > 1 ? "../" + name : name);
}

void WriteInfo() {
  const int32_t n = neb.nimage;
  std::FILE* f = Report("qtsinfo");
  std::fprintf(f, "# S_0:   %s\n", qts_format_fixed(qts.S_0, 20, 10).c_str());
  std::fprintf(f, "# S_pot: %s\n", qts_format_fixed(qts.S_pot, 20, 10).c_str());
  std::fprintf(f, "# S_ins: %s\n", qts_format_fixed(qts.S_ins, 20, 10).c_str());
  // Solves S_pot = S_0 / 2 + beta_hbar * E for E, an estimate to compare with the tunnelling
  // energy on the next line.
  std::fprintf(f, "# Etunnel from those:          %s\n",
               qts_format_fixed((qts.S_pot - 0.5 * qts.S_0) / beta_hbar, 18, 10).c_str());
  std::fprintf(f, "# Etunnel energy conservation: %s\n", qts_format_fixed(qts.etunnel, 18, 10).c_str());
  std::fprintf(f, "# Unit of path length: mass-weighted Cartesians (sqrt(m_e)*Bohr)\n\n");
  std::fprintf(f, "# Path length  Energy-E_b         Energy          dtau            deltay\n");
  for (int32_t i = 1; i <= n; ++i) {
    const double deltay = i == 1 ? qts.dist(1) : qts.dist(i) - qts.dist(i - 1);
    std::fprintf(f, "%s%s%s%s%s\n", qts_format_fixed(qts.dist(i), 10, 5).c_str(),
                 qts_format_fixed(neb.ene(i) - qts.etunnel, 17, 10).c_str(), qts_format_fixed(neb.ene(i), 17, 10).c_str(),
                 qts_format_fixed(qts.dtau(i), 17, 10).c_str(), qts_format_fixed(deltay, 17, 10).c_str());
  }
  // The far turning point has no image and so no energy: 34 blanks stand in for the two 17-wide
  // energy columns, and the leading "#" takes one character from the first column.
  std::fprintf(f, "#%s%34s%s%s\n", qts_format_fixed(qts.dist(n + 1), 9, 5).c_str(), "",
               qts_format_fixed(qts.dtau(n + 1), 17, 10).c_str(),
               qts_format_fixed(qts.dist(n + 1) - qts.dist(n), 17, 10).c_str());
  // After a blank line, a second data block of two points draws the tunnelling energy as a level
  // line from 0 to the full path length.
  std::fprintf(f, "\n%s%s%s\n", qts_format_fixed(0.0, 10, 5).c_str(), qts_format_fixed(0.0, 17, 10).c_str(),
               qts_format_fixed(qts.etunnel, 17, 10).c_str());
  std::fprintf(f, "%s%s%s\n", qts_format_fixed(qts.dist(n + 1), 10, 5).c_str(), qts_format_fixed(0.0, 17, 10).c_str(),
               qts_format_fixed(qts.etunnel, 17, 10).c_str());
  std::fclose(f);
}

void WriteFrame(std::FILE* f, int32_t i) {
  write_xyz(f, glob.nat, glob.znuc.data(), &neb.xcoords(1, i));
}

void WriteTrajectories() {
  const int32_t n = neb.nimage;
  std::FILE* f = Report("qtspath.xyz");
  for (int32_t i = 1; i <= n; ++i) {
    WriteFrame(f, i);
    const int32_t mode = -i;
    const double e = neb.nearimage > 0 ? neb.ene(n) : neb.ene(i);
    rv_put_coords(&glob.nat, &mode, &e, &neb.xcoords(1, i), &glob.iproc);
  }
  std::fclose(f);
  if (printf_level <= 3) return;
  // The path there and back, for a continuous loop: three images give the frames 1, 2, 3, 3, 2, 1.
  f = Report("qtspath2.xyz");
  for (int32_t i = 1; i <= n; ++i) WriteFrame(f, i);
  for (int32_t i = n; i >= 1; --i) WriteFrame(f, i);
  std::fclose(f);
}

}  // namespace

void rv_qts_trans_force(bool& evaluate_again, int32_t& found) {
  // The rotation tolerance comes in degrees; a value of 90 or more switches the dimer rotation
  // off.
  const double a = pi * (glob.tolrot / 180.0);
  const bool gradient_only = glob.iopt < 10 || glob.iopt == 30;
  const bool rotate = gradient_only && a < pi / 2.0;
  const int32_t nivar = neb.nimage * neb.varperimage;
  // Starts rv_qts_get_hessian again at the first image; with the counter left above the number of
  // images it would return at once.
  if (qts.hessian_mode % 10 == 0 || qts.hessian_mode % 10 == 3) qts.image_status = 1;
  found = 1;
  qts_gradient_etos(qts.grad_action.data());
  bool rotation_done = false;
  // Without rotation the direction tau comes from the path itself and the action gradient serves
  // directly as the midpoint gradient. Otherwise qts.status selects the stage of the rotation,
  // which can span several calls and reports its end through rotation_done.
  if (!rotate) {
    qts_tau_from_path();
    qts.grad_mid.Release();
    qts.grad_mid.Acquire(nivar, 1, 1);
    for (int32_t i = 1; i <= nivar; ++i) qts.grad_mid(i) = qts.grad_action(i);
    rotation_done = true;
  } else if (qts.status == 1) {
    rv_qts_phi_1(evaluate_again, rotation_done);
  } else if (qts.status == 2) {
    rv_qts_min_phi_part1(evaluate_again, rotation_done);
  } else if (qts.status == 3) {
    rv_qts_min_phi_part2(evaluate_again, rotation_done);
  } else {
    rv_fail("Wrong qts%status");
  }
  // Must come before the loops below, which overwrite glob.igradient: the end slopes are taken
  // from it.
  SetPathLength();
  if (rotation_done) {
    if (gradient_only) {
      const double s = Dot(qts.tau.data(), qts.grad_mid.data(), nivar);
      // Reverses the gradient component along tau, so that a minimiser climbs along tau and
      // descends in the other directions. This needs a tau of unit length: gradient (3, 4) with
      // tau (1, 0) becomes (-3, 4).
      for (int32_t i = 1; i <= nivar; ++i) glob.igradient(i) = qts.grad_mid(i) - 2.0 * s * qts.tau(i);
      if (rotate) {
        // The steps remembered from this rotation do not apply to the next one, which starts from
        // another midpoint.
        rv_lbfgs_select("dimer rotation", false);
        rv_lbfgs_restart();
        rv_lbfgs_deselect();
      }
      qts.status = 1;
    } else {
      // Keeps the potential gradient before the action gradient replaces it; the update of the
      // image Hessians reads it from qts.igradient_pot.
      if (qts.needupdate) {
        for (int32_t i = 1; i <= nivar; ++i) qts.igradient_pot(i) = glob.igradient(i);
      }
      for (int32_t i = 1; i <= nivar; ++i) glob.igradient(i) = qts.grad_action(i);
    }
  }
  write_qts_coords(glob.nat, neb.nimage, neb.varperimage, glob.temperature, qts.S_0, qts.S_pot,
                   qts.S_ins, neb.ene.data(), neb.xcoords.data(), qts.dtau.data(), qts.etunnel,
                   qts.dist.data());
  // While a rotation is under way the status is not 1, so these reports wait for its end.
  if (qts.status == 1 && printl > 1 && printf_level > 1) {
    WriteInfo();
    WriteTrajectories();
  }
  found = 1;
}

}  // namespace rivevu
