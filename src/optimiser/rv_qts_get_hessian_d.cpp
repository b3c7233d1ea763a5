// The potential-energy Hessian of every image of an instanton path, in the coordinates of its
// image: from the whole-path Hessian file, from a classical propagation or an update of earlier
// image Hessians, or image by image from a file per image, the host, a unit matrix or finite
// differences. Finite differences need one evaluation per displaced geometry: the routine
// leaves that geometry in glob.xcoords, asks for its evaluation and resumes on the next call.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/ri_vevu.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hessian_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_serial_d.h"
#include "optimiser/rv_util_d.h"

namespace rivevu {

namespace {

std::string ImageLabel(int32_t k) { return "image" + std::to_string(k); }

// The whole path from "qts_hessian.txt": its image energies, coordinates, tunnelling energy
// and distances replace those of the path.
void ReadWholePath() {
  int32_t nimage = neb.nimage;
  std::vector<double> mass(static_cast<size_t>(glob.nat), 0.0);
  bool ok = false;
  read_qts_hessian(glob.nat, nimage, neb.varperimage, glob.temperature, neb.ene.data(),
                   neb.xcoords.data(), qts.vhessian.data(), qts.etunnel, qts.dist.data(),
                   mass.data(), "", ok);
  if (!ok) rv_fail("Error reading qts_hessian.txt");
  if (nimage != neb.nimage) rv_fail("Wrong number of images read from qts_hessian.txt");
  if (*std::min_element(mass.begin(), mass.end()) > 0.0) {
    bool differ = false;
    for (int32_t i = 1; i <= glob.nat; ++i) {
      const double m = mass[static_cast<size_t>(i - 1)];
      if (std::fabs(m - glob.mass(i)) <= 1e-7) continue;
      differ = true;
      if (printl > 5)
        std::printf(" Mass of atom %d differs from Hessian file. File: %.10g input %.10g\n", i, m,
                    glob.mass(i));
    }
    // The image Hessians are weighted with the file's masses: weight them with the input's.
    if (differ) {
      double amu = 0.0;
      rv_constants_get("AMU", amu);
      std::vector<double> from(mass), to(static_cast<size_t>(glob.nat));
      for (int32_t a = 1; a <= glob.nat; ++a)
        from[static_cast<size_t>(a - 1)] /= amu, to[static_cast<size_t>(a - 1)] = glob.mass(a) / amu;
      for (int32_t i = 1; i <= neb.nimage; ++i)
        rv_re_mass_weight_hessian(glob.nat, neb.varperimage, from.data(), to.data(), &qts.vhessian(1, 1, i));
    }
  }
  glob.havehessian = 1;
}

// Mode 31, first call: each image takes the Hessian of its neighbour towards the middle of the
// path, updated over the step between them, first downwards and then upwards.
void PropagateClassically() {
  const int32_t nimage = neb.nimage;
  bool fracrec = false;
  for (int32_t direction : {-1, 1}) {
    const int32_t start = nimage % 2 == 1 ? (nimage + 1) / 2 : (direction < 0 ? nimage / 2 : nimage / 2 + 1);
    const int32_t end = direction < 0 ? 1 : nimage;
    int32_t ref = start;
    for (int32_t i = start; direction < 0 ? i >= end : i <= end; i += direction) {
      if (printl > 3) std::printf(" Updating hessian %d from image %d (classical)\n", i, ref);
      const int32_t v = neb.varperimage, s = neb.cstart(i);
      for (int32_t b = 1; b <= v; ++b)
        for (int32_t a = 1; a <= v; ++a) qts.vhessian(a, b, i) = qts.vhessian(a, b, ref);
      bool present = true, updated = false;
      rv_hessian_update(v, &glob.icoords(s), &qts.oldcoords(1, ref), &qts.igradient_pot(s),
                        &qts.oldgradient(1, ref), &qts.vhessian(1, 1, i), present, fracrec, updated);
      if (!updated) continue;
      for (int32_t k = 0; k < v; ++k) {
        qts.oldcoords(k + 1, i) = glob.icoords(s + k);
        qts.oldgradient(k + 1, i) = qts.igradient_pot(s + k);
      }
      ref = i;
    }
  }
  qts.first_hessian = 0;
}

// The Hessian file of image k; true when it was read.
bool ReadImageFile(int32_t k, int32_t& count_calc) {
  const int32_t v = neb.varperimage;
  int32_t status = 0;
  qts.ihessian_image.fill(0.0);
  if (glob.dotask) {
    int32_t one = 1;
    double dist[2] = {0.0, 0.0};
    std::vector<double> mass(static_cast<size_t>(glob.nat), 0.0);
    bool ok = false;
    read_qts_hessian(glob.nat, one, v, glob.temperature, &neb.ene(k), &neb.xcoords(1, k),
                     qts.ihessian_image.data(), qts.etunnel, dist, mass.data(), ImageLabel(k), ok);
    if (ok) status = 1;
  }
  if (glob.ntasks > 1) {
    if (taskfarm_mode == 1) rv_tasks_int_sum(&status, 1);
    if (status <= 0) return false;
    if (taskfarm_mode == 1) rv_tasks_real_sum(qts.ihessian_image.data(), v * v);
    if (taskfarm_mode == 2 && !glob.dotask) qts.ihessian_image.fill(0.0);
  } else if (status == 0) {
    return false;
  }
  if (printl > 3) std::printf(" Hessian of image %4d read from file\n", k);
  count_calc += 2 * v + 1;
  return true;
}

// The host's analytic Hessian of image k, converted into the image's coordinates.
void AskHost(int32_t k) {
  int32_t status = 1;
  std::vector<double> xhessian;
  if (qts.try_external_hessian && glob.dotask) {
    xhessian.assign(static_cast<size_t>(glob.nvar) * glob.nvar, 0.0);
    if (printl > 3) std::printf("Calculating analytic Hessian for image %4d\n", k);
    rv_get_hessian(&glob.nvar, &neb.xcoords(1, k), xhessian.data(), &status);
  }
  if (status != 0) {
    if (qts.try_external_hessian && printl > 1 && glob.dotask)
      std::printf(" External Hessian not available, using two point FD.\n");
    glob.havehessian = 0;
    if (glob.dotask) qts.try_external_hessian = 0;
    return;
  }
  rv_cartesian_hessian_xtoi(glob.nat, neb.varperimage, neb.coreperimage, glob.massweight,
                            xhessian.data(), qts.ihessian_image.data());
  glob.havehessian = 1;
}

}  // namespace

void rv_qts_get_hessian(bool& evaluate_again) {
  static int32_t count_calc = 0;
  hessian_module& hm = rv_hessian;
  const int32_t v = neb.varperimage, nimage = neb.nimage;
  if (glob.inithessian == 5) {
    ReadWholePath();
    return;
  }
  if (qts.hessian_mode == 31 || qts.hessian_mode == 33) {
    if (qts.hessian_mode == 31 && qts.first_hessian)
      PropagateClassically();
    else
      rv_qts_update_hessian();
    return;
  }
  const int32_t k = qts.image_status;
  if (k < 1 || k > nimage) return;  // every image has its Hessian
  if (k == 1 && !hm.fd_hess_running) count_calc = 1;
  if (glob.inithessian == 6 && !hm.fd_hess_running && ReadImageFile(k, count_calc))
    glob.havehessian = 1;
  if (glob.inithessian == 4) {
    glob.ihessian.fill(0.0);
    for (int32_t i = 1; i <= v * nimage; ++i) glob.ihessian(i, i) = 1.0;
    // The image itself gets the unit matrix of its own variables as well.
    qts.ihessian_image.fill(0.0);
    for (int32_t i = 1; i <= v; ++i) qts.ihessian_image(i, i) = 1.0;
    glob.havehessian = 1;
  }
  if (!glob.havehessian && (glob.inithessian == 0 || glob.inithessian == 6) &&
      (glob.ntasks == 1 || taskfarm_mode == 2))
    AskHost(k);
  if (!glob.havehessian) {
    const int32_t s = neb.cstart(k);
    if (glob.inithessian != 0 && glob.inithessian != 2 && glob.inithessian != 6)
      rv_fail("QTS rate calculation only possible for inithessian 0, 2, or 6");
    if (taskfarm_mode == 1 && !hm.fd_hess_running) {
      rv_tasks_real_sum(glob.xgradient.data(), glob.nvar);
      rv_tasks_real_sum(&glob.energy, 1);
    }
    const int32_t level = printl;
    printl = std::min(printl, 3);
    rv_direct_xtoi(glob.nvar, v, neb.coreperimage, glob.xcoords.data(), glob.xgradient.data(),
                   &glob.icoords(s), &glob.igradient(s));
    bool present = false;
    rv_fdhessian(v, false, glob.energy, &glob.icoords(s), &glob.igradient(s),
                 qts.ihessian_image.data(), present);
    glob.havehessian = present;
    if (level > 3 && glob.dotask)
      std::printf("Finite-difference Hessian: calculation %6d of %6d, image %4d\n", count_calc,
                  nimage * (2 * v + 1), k);
    count_calc += 1;
    printl = level;
    evaluate_again = hm.fd_hess_running;
    if (evaluate_again) {
      bool back_ok = true;
      rv_direct_itox(glob.nvar, v, neb.coreperimage, &glob.icoords(s), glob.xcoords.data(), back_ok);
      return;
    }
  }
  for (int32_t b = 1; b <= v; ++b)
    for (int32_t a = 1; a <= v; ++a) qts.vhessian(a, b, k) = qts.ihessian_image(a, b);
  if (glob.dotask || taskfarm_mode == 1)
    write_qts_hessian(glob.nat, 1, v, glob.temperature, &neb.ene(k), &neb.xcoords(1, k),
                      &qts.vhessian(1, 1, k), qts.etunnel, qts.dist.data(), ImageLabel(k));
  glob.havehessian = 0;
  qts.image_status += 1;
  if (k < nimage) {
    std::copy(&neb.xcoords(1, k + 1), &neb.xcoords(1, k + 1) + glob.nvar, glob.xcoords.data());
    evaluate_again = true;
  } else if (taskfarm_mode == 2) {
    rv_tasks_real_sum(qts.vhessian.data(), v * v * nimage);
  }
}

}  // namespace rivevu
