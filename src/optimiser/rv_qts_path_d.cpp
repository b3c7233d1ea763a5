// The instanton record: its set-up when the band is laid out for coordinate code 190, its
// release, the named integer queries and the path file "qts_coords.txt".
#include <algorithm>
#include <cstdio>
#include <string>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hessian_d.h"
#include "optimiser/rv_lbfgs_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_qts_text_d.h"
#include "optimiser/rv_util_d.h"

namespace rivevu {

namespace {

// With more than one task the file lies one directory up, and since both the writer and the reader
// get the name here they cannot disagree about the place.
std::string CoordsFileName() {
  return glob.ntasks > 1 ? "../qts_coords.txt" : "qts_coords.txt";
}

}  // namespace

// An unknown label ends in rv_fail and leaves value as it was. For an all-blank label
// find_last_not_of gives npos, npos + 1 wraps to 0, and the empty name takes that same path.
void rv_qts_get_int(const std::string& label, int32_t& value) {
  // Labels compare as blank-padded texts: trailing blanks do not count.
  const std::string name = label.substr(0, label.find_last_not_of(' ') + 1);
  if (name == "TASKFARM_MODE") {
    value = taskfarm_mode;
  } else if (name == "IMAGE_STATUS") {
    value = qts.image_status;
  } else {
    rv_fail("Wrong label in rv_qts_get_int");
  }
}

// The order of records written here is the format that read_qts_coords expects, so a record added,
// dropped or moved has to change in both.
void write_qts_coords(int32_t nat, int32_t nimage, int32_t varperimage, double temperature,
                      double S_0, double S_pot, double S_ins, const double* ene,
                      const double* xcoords, const double* dtau, double etunnel,
                      const double* dist) {
  // Only process 0 writes, otherwise several processes would write to the same file.
  if (glob.iproc >= 1) return;
  const std::string name = CoordsFileName();
  std::FILE* f = qts_create(name);
  auto reals = [f](const double* v, int64_t n) { qts_write_reals(f, v, n); };
  std::fprintf(f, "Coordinates of the qTS path written by ri-vevu\n");
  std::fprintf(f, "%s%s%s\n", qts_format_int(nat).c_str(), qts_format_int(nimage).c_str(),
               qts_format_int(varperimage).c_str());
  reals(&temperature, 1);
  // S_0 and S_pot go out in one call because the reader looks for both on a single line and treats
  // a missing second number as an absent S_pot.
  const double s[2] = {S_0, S_pot};
  reals(s, 2);
  reals(&S_ins, 1);
  reals(ene, nimage);
  reals(xcoords, 3LL * nat * nimage);
  // The reader skips this heading without checking its text, but its presence tells it that
  // intervals, tunnelling energy and distances follow.
  std::fprintf(f, "Delta Tau\n");
  // There is one interval more than images: dtau(i + 1) lies between images i and i + 1, while the
  // first and last belong to the turning ends of the path.
  reals(dtau, nimage + 1LL);
  reals(&etunnel, 1);
  reals(dist, nimage + 1LL);
  std::fclose(f);
}

// On entry nimage is the number of images the arrays can hold, on return the number stated in the
// file. The caller has to compare the two, since a different count is not an error here.
void read_qts_coords(int32_t nat, int32_t& nimage, int32_t /*varperimage*/, double& temperature,
                     double& S_0, double& S_pot, double& S_ins, double* ene, double* xcoords,
                     double* dtau, double& etunnel, double* dist) {
  const int32_t capacity = nimage;
  // Slots for which the file has no image stay zero instead of holding old data.
  std::fill(ene, ene + capacity, 0.0);
  std::fill(xcoords, xcoords + 3LL * nat * capacity, 0.0);
  const std::string name = CoordsFileName();
  QtsTextReader in(name, "Error (EOF) reading qts_coords.txt file",
                   "Error reading qts_coords.txt file");
  if (!in.opened())
    rv_fail("qts_coords.txt does not exist! Start structure for qts hessian is missing.");
  if (!in.SkipLine()) rv_fail("Error (EOF) reading qts_coords.txt file");
  int32_t counts[3];
  in.Ints(counts, 3);
  if (counts[0] != nat) rv_fail("Error reading qts_coords.txt file: Number of atoms not consistent");
  // Limits the reads to the room in the arrays when the file holds more images than the caller
  // allows for.
  const int32_t m = std::min(counts[1], capacity);
  in.Reals(&temperature, 1);
  // S_pot may be missing from the action line; then it follows from S_ins and S_0.
  std::string line;
  if (!in.Line(line)) rv_fail("Error (EOF) reading qts_coords.txt file");
  const std::vector<std::string> tokens = qts_split(line.substr(0, 128));
  if (tokens.empty() || !qts_parse_real(tokens[0], S_0))
    rv_fail("Error reading qts_coords.txt file: no action on its fourth line");
  const bool have_pot = tokens.size() > 1 && qts_parse_real(tokens[1], S_pot);
  in.Reals(&S_ins, 1);
  if (!have_pot) {
    // The total action is S_pot + S_0 / 2, so S_ins = 12 and S_0 = 8 give S_pot = 8.
    S_pot = S_ins - 0.5 * S_0;
    if (printl >= 2) std::printf("Warning: could not read S_pot from qts_coords.txt\n");
  }
  in.Reals(ene, m);
  in.Reals(xcoords, 3LL * nat * m);
  // A file that ends after the coordinates is still accepted. The value -1 then marks intervals,
  // tunnelling energy and distances as unknown, and rv_qts_init tests the sign of dtau(1) to
  // replace the intervals.
  if (!in.SkipLine()) {
    if (printl >= 2) std::printf("Warning, dtau not read from qts_coords.txt, using constant dtau\n");
    std::fill(dtau, dtau + capacity + 1, -1.0);
    etunnel = -1.0;
    std::fill(dist, dist + capacity + 1, -1.0);
  } else {
    in.Reals(dtau, m + 1LL);
    in.Reals(&etunnel, 1);
    in.Reals(dist, m + 1LL);
  }
  nimage = counts[1];
  if (printl >= 4) std::printf("qts_coords.txt file successfully read\n");
}

// Needs the image count and the variables per image in neb, from which the arrays get their sizes.
// The flags needhessian and needupdate set here also decide what rv_qts_destroy releases.
void rv_qts_init() {
  if (glob.iopt == 13) return;
  const int32_t n = neb.nimage, v = neb.varperimage;
  allocate_r1(qts.tau_rot, glob.nivar);
  allocate_r1(qts.tau, glob.nivar);
  allocate_r1(qts.theta, glob.nivar);
  allocate_r1(qts.coords_mid, n * v);
  allocate_r1(qts.grad_mid, n * v);
  allocate_r1(qts.grad_action, n * v);
  allocate_r1(qts.dtau, n + 1);
  allocate_r1(qts.dist, n + 1);
  qts.needhessian = glob.iopt >= 10 && glob.iopt != 30;
  // The largest int32_t, so that the limit on Hessian updates is never reached in practice.
  if (qts.needhessian) glob.maxupdate = 2147483647;
  // The optimiser instance is known by this name, and rv_qts_destroy must select the same one.
  // Deselecting afterwards keeps later L-BFGS calls from working on it by accident.
  rv_lbfgs_select("dimer rotation", true);
  rv_lbfgs_init(glob.nivar, std::min(glob.maxrot, glob.nivar));
  rv_lbfgs_deselect();
  qts.status = 1;
  if (printl >= 2) {
    std::printf("%%%%%%%%%%%%%%%%%%%%%%\n");
    std::printf("Please include these references which describe the optimisation\n");
    std::printf("algorithms and the integration grid in published work using the instanton rate algorithms:\n");
    std::printf("  the description of the instanton path optimisation by an action gradient\n");
    std::printf("  the description of the imaginary-time grid and the rate integration\n");
    std::printf("along with the original references to instanton theory.\n");
    std::printf("%%%%%%%%%%%%%%%%%%%%%%\n");
  }
  double kboltz = 0.0;
  rv_constants_get("KBOLTZ_AU", kboltz);
  if (qts.needhessian) {
    if (glob.iopt == 12) {
      // The reader overwrites its image count, so it gets a copy and n stays valid for the
      // comparison below.
      int32_t m = n;
      read_qts_coords(glob.nat, m, v, glob.temperature, qts.S_0, qts.S_pot, qts.S_ins,
                      neb.ene.data(), neb.xcoords.data(), qts.dtau.data(), qts.etunnel,
                      qts.dist.data());
      if (m != n) rv_fail("Number of images in the file qts_coords.txt is inconsistent");
      // The temperature in the file has just replaced the configured one, and the constant
      // intervals below already need the matching beta_hbar.
      beta_hbar = 1.0 / (kboltz * glob.temperature);
      if (qts.dtau(1) < 0.0) {
        if (printl >= 2) std::printf("Warning, dtau not read from file, setting as constant\n");
        // The closed path runs through 2n equal intervals, so beta_hbar = 1000 with 10 images
        // gives 50 for each.
        qts.dtau.fill(beta_hbar / (2.0 * n));
      }
      // The path length below is measured in the internal coordinates, so these have to be derived
      // from the Cartesian ones first.
      for (int32_t i = 1; i <= n; ++i)
        rv_direct_xtoi(glob.nvar, v, neb.coreperimage, &neb.xcoords(1, i), glob.xgradient.data(),
                       &glob.icoords(neb.cstart(i)), &glob.igradient(neb.cstart(i)));
      // S_0 is computed afresh from the geometry and replaces the value read. Each step between
      // neighbours counts twice because the closed path goes there and back: a squared distance of
      // 0.04 over an interval of 2 adds 0.04. The two end intervals join an image to its own
      // mirror image and add nothing.
      qts.S_0 = 0.0;
      for (int32_t i = 1; i < n; ++i) {
        double d = 0.0;
        for (int32_t k = 0; k < v; ++k) {
          const double diff = glob.icoords(neb.cstart(i + 1) + k) - glob.icoords(neb.cstart(i) + k);
          d += diff * diff;
        }
        qts.S_0 += 2.0 * d / qts.dtau(i + 1);
      }
    }
    allocate_r3(qts.vhessian, v, v, n);
    qts.vhessian.fill(0.0);
    allocate_r2(qts.ihessian_image, v, v);
  }
  // Serves the runs that did not read a path; after a read it repeats the same value.
  beta_hbar = 1.0 / (kboltz * glob.temperature);
  qts.image_status = 1;
  rv_hessian.fd_hess_running = false;
  if (glob.xcoords.extent(1) != 3 || glob.xcoords.extent(2) != glob.nat) {
    if (glob.xcoords.allocated()) deallocate_r2(glob.xcoords);
    allocate_r2(glob.xcoords, 3, glob.nat);
  }
  // The geometry of the first image becomes the current one, through the linear index over the 3
  // by nat array.
  for (int32_t k = 1; k <= 3 * glob.nat; ++k) glob.xcoords(k) = neb.xcoords(k, 1);
  qts.hessian_mode = 33;
  qts.first_hessian = 1;
  if (glob.iopt == 12) qts.hessian_mode = 0;
  // Mode 33 passes the range test and mode 0 fails both tests, so the update arrays exist for
  // Hessian runs other than iopt 12.
  qts.needupdate = qts.needhessian && ((qts.hessian_mode >= 30 && qts.hessian_mode <= 39) ||
                                       qts.hessian_mode % 10 == 3);
  if (qts.needupdate) {
    allocate_r1(qts.igradient_pot, n * v);
    allocate_r2(qts.oldgradient, v, n);
    allocate_r2(qts.oldcoords, v, n);
  }
  qts.try_external_hessian = 1;
  // Only the last digit of iqts counts: 11 asks for the splitting, 12 does not.
  qts.tsplit = glob.iqts % 10 == 1;
  taskfarm_mode = 1;
  if (glob.ntasks > 1) {
    // Sharing out whole images is chosen only if no task would be left without one: 4 tasks with
    // 10 images get mode 2, 12 tasks stay in mode 1.
    if (glob.ntasks <= n && glob.iopt == 12) taskfarm_mode = 2;
    if (printl >= 2)
      std::printf(taskfarm_mode == 1 ? "Parallelisation of FD-Hessians within one image\n"
                                     : "Parallelisation of FD-Hessians over images\n");
  }
}

// Has to see the same iopt, needhessian and needupdate as rv_qts_init left behind, or arrays stay
// allocated. The allocated() tests let it pass over arrays that do not exist.
void rv_qts_destroy() {
  if (glob.iopt == 13) return;
  for (Array<double>* a : {&qts.tau_rot, &qts.tau, &qts.theta, &qts.coords_mid, &qts.grad_mid,
                           &qts.grad_action, &qts.dtau, &qts.dist})
    if (a->allocated()) deallocate_r1(*a);
  rv_lbfgs_select("dimer rotation", false);
  rv_lbfgs_destroy();
  rv_lbfgs_deselect();
  if (qts.needhessian) {
    if (qts.vhessian.allocated()) deallocate_r3(qts.vhessian);
    if (qts.ihessian_image.allocated()) deallocate_r2(qts.ihessian_image);
  }
  if (qts.needupdate) {
    if (qts.igradient_pot.allocated()) deallocate_r1(qts.igradient_pot);
    if (qts.oldgradient.allocated()) deallocate_r2(qts.oldgradient);
    if (qts.oldcoords.allocated()) deallocate_r2(qts.oldcoords);
  }
}

}  // namespace rivevu
