// The initial instanton path: images and Hessians reused from "qts_hessian.txt", the reactant
// energy from "qts_reactant.txt", the distances along the input images, the imaginary-time
// intervals, and then the path built around a midpoint or spread out from the input images.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_qts_initpath_d.h"
#include "optimiser/rv_qts_text_d.h"
#include "optimiser/rv_util_d.h"

namespace rivevu {

// Prepares the starting path in a fixed order: data of an earlier run are read first, then the
// images in use are converted to internal coordinates and measured, then the time intervals are
// chosen, and last the images are built or taken over. A QtsPathStart record carries the findings
// from step to step, while useimage marks the slots that hold coordinates. The images themselves
// live in neb.xcoords (Cartesian) and glob.icoords (internal), which the helpers share. QtsLine
// gathers mixed text and numbers for the messages printed on the way.
QtsLine& QtsLine::operator<<(const char* text) {
  text_ += text;
  return *this;
}

QtsLine& QtsLine::operator<<(int32_t value) {
  text_ += qts_format_int(value);
  return *this;
}

QtsLine& QtsLine::operator<<(double value) {
  text_ += qts_format_real(value);
  return *this;
}

void QtsLine::Print() const { std::printf("%s\n", text_.c_str()); }

namespace {

double* ImageSlice(int32_t i) { return &glob.icoords(neb.cstart(i)); }

// The weighted distance between images a and b in the path's internal coordinates.
double ImageDistance(int32_t a, int32_t b) {
  // The weights come from the first varperimage entries of glob.iweight whichever images are
  // compared, so one set of weights serves the whole path.
  const double *xa = ImageSlice(a), *xb = ImageSlice(b);
  double s = 0.0;
  for (int32_t k = 0; k < neb.varperimage; ++k) s += std::pow((xa[k] - xb[k]) * glob.iweight(k + 1), 2);
  return std::sqrt(s);
}

// Fills the block of image i in glob.icoords from its Cartesian coordinates; the conversion
// handles gradients too, so the matching block of glob.igradient is passed along.
void ToInternal(int32_t i) {
  rv_direct_xtoi(glob.nvar, neb.varperimage, neb.coreperimage, &neb.xcoords(1, i),
                 glob.xgradient.data(), ImageSlice(i), &glob.igradient(neb.cstart(i)));
}

// Step 2: images, energies, distances and Hessians left in "qts_hessian.txt" by an earlier run.
void ReadHessianFile(int32_t nimage, QtsPathStart& s, Array<logical>& useimage) {
  const int32_t n = neb.varperimage;
  s.nread = nimage;
  std::vector<double> mass(static_cast<size_t>(glob.nat));
  Array<double> dropped;
  // The reader needs room for the Hessians even when nobody wants them, so they go to a scratch
  // array that is released after reading.
  if (!qts.needhessian) allocate_r3(dropped, n, n, nimage);
  Array<double>& hessians = qts.needhessian ? qts.vhessian : dropped;
  double etunnel = 0.0;
  bool ok = false;
  read_qts_hessian(glob.nat, s.nread, n, glob.temperature, neb.ene.data(), neb.xcoords.data(),
                   hessians.data(), etunnel, &s.dist[1], mass.data(), "", ok);
  // The masses start at zero, so they are compared only if each atom has received a positive one.
  if (ok && *std::min_element(mass.begin(), mass.end()) > 0.0) {
    bool differ = false;
    for (int32_t a = 1; a <= glob.nat; ++a) {
      if (std::fabs(mass[a - 1] - glob.mass(a)) <= 1e-7) continue;
      differ = true;
      if (printl >= 6)
        (QtsLine() << "Mass of atom " << a << " differs from Hessian file. File:" << mass[a - 1]
                   << " input" << glob.mass(a)).Print();
    }
    if (differ) {
      double amu = 0.0;
      rv_constants_get("AMU", amu);
      std::vector<double> from(mass), to(static_cast<size_t>(glob.nat));
      // Both sets are divided by the same constant, which leaves the ratio of old to new mass
      // unchanged.
      for (int32_t a = 1; a <= glob.nat; ++a) from[a - 1] /= amu, to[a - 1] = glob.mass(a) / amu;
      // The stored Hessians are mass-weighted with the file's masses and must be converted before
      // use. The bound keeps the loop inside the array when the file reports more images than
      // nimage.
      for (int32_t i = 1; i <= std::min(s.nread, nimage); ++i)
        rv_re_mass_weight_hessian(glob.nat, n, from.data(), to.data(), &hessians(1, 1, i));
    }
  }
  if (!qts.needhessian) deallocate_r3(dropped);
  if (ok && nimage < s.nread) {
    if (printl >= 2) {
      (QtsLine() << "Read " << s.nread << " images, using only " << nimage).Print();
      std::printf("Sorry, reduction of the number of images not yet implemented\n");
    }
    rv_fail("Reading more images from qts_hessian.txt than used is not implemented");
  }
  if (!ok) {
    // nread entered the reader as nimage, so it must go back to zero or later steps would believe
    // that images had been read.
    s.nread = 0;
    if (qts.needhessian) rv_fail("File qts_hessian.txt is required but could not be found.");
    return;
  }
  if (printl >= 4) std::printf("Using the qTS hessian for          %10.5f K\n", glob.temperature);
  s.usehess = qts.needhessian;
  // Replaces the caller's flags: with nimage = 10 and 3 images read, slots 1 to 3 are marked and 4
  // to 10 cleared.
  for (int32_t i = 1; i <= nimage; ++i) useimage(i) = i <= s.nread ? 1 : 0;
  // Path distances start at zero and the array was filled with -1, so a first entry above -0.5
  // means that the file supplied them.
  s.dist_read = s.dist[1] > -0.5;
  if (printl >= 2) std::printf(s.dist_read ? "Distances read from file\n" : "Distances not read from file\n");
  if (s.nread == nimage && printl >= 4)
    std::printf("All images and their Hessians read from file qts_hessian.txt\n");
  qts.first_hessian = 0;
  if (s.nread == 1 && qts.needhessian) {
    // One transition-state Hessian serves every image until the updates take over.
    std::vector<double> at(static_cast<size_t>(n));
    rv_direct_xtoi(glob.nvar, n, neb.coreperimage, &neb.xcoords(1, 1), glob.xgradient.data(),
                   at.data(), &glob.igradient(neb.cstart(1)));
    const bool keep = qts.oldcoords.allocated();
    // Each image also gets the transition state as its old point, so a later update sees the
    // displacement from where the Hessian was really computed. The old gradient is zero there
    // because the structure is stationary.
    for (int32_t i = 1; i <= nimage; ++i) {
      if (i > 1) std::copy(&qts.vhessian(1, 1, 1), &qts.vhessian(1, 1, 1) + n * n, &qts.vhessian(1, 1, i));
      if (keep) std::copy(at.begin(), at.end(), &qts.oldcoords(1, i));
    }
    if (qts.oldgradient.allocated()) qts.oldgradient.fill(0.0);
    qts.hessian_mode = 31;
    qts.first_hessian = 1;
    s.usehess = true;
  }
}

// Step 3: the reactant energy, or minus the largest double when there is none.
void ReadReactantEnergy() {
  const int32_t n = neb.varperimage;
  std::vector<double> x(3 * static_cast<size_t>(glob.nat)), eig(static_cast<size_t>(n)),
      mass(static_cast<size_t>(glob.nat));
  int32_t nvar_read = 0;
  double incoming = 0.0;
  bool ok = false;
  read_qts_reactant(glob.nat, n, qts.ers, nvar_read, x.data(), eig.data(), incoming, "",
                    mass.data(), ok);
  // The largest double in qts.ers stands for a missing energy. It is turned negative, which is the
  // marker used from here on.
  if (qts.ers >= std::numeric_limits<double>::max()) {
    qts.ers = -std::numeric_limits<double>::max();
    if (printl >= 2) std::printf("No file qts_reactant.txt present, no reactant energy used\n");
  } else if (printl >= 2) {
    (QtsLine() << "Reactant energy read: " << qts.ers).Print();
  }
}

}  // namespace

void rv_qts_definepath(int32_t nimage, Array<logical>& useimage) {
  // Nothing is touched in this mode, neither the coordinate arrays nor the image flags.
  if (glob.iopt == 13) return;
  const int32_t n = neb.varperimage;
  glob.igradient.fill(0.0);
  glob.icoords.fill(0.0);
  if (qts.needupdate) {
    qts.oldcoords.fill(0.0);
    qts.oldgradient.fill(0.0);
  }
  QtsPathStart s;
  // Index 0 stays unused and the entries 1 to nimage + 1 are valid, as the reader is handed the
  // address of entry 1.
  s.dist.assign(static_cast<size_t>(nimage) + 2, -1.0);
  if (glob.iopt != 12) ReadHessianFile(nimage, s, useimage);
  ReadReactantEnergy();

  // Step 4: distances along the images that hold coordinates.
  double r = 0.0;
  for (int32_t i = 1; i <= nimage; ++i) {
    if (!useimage(i)) continue;
    ToInternal(i);
    // With a single image read, the old points already hold the transition state and must not be
    // overwritten here.
    if (s.nread > 1 && qts.needupdate) std::copy(ImageSlice(i), ImageSlice(i) + n, &qts.oldcoords(1, i));
    if (i > 1) {
      // Distances accumulate over the images in use and skip the gaps: if images 1, 4 and 6 are
      // used with separations 0.5 and 0.7, entry 4 becomes 0.5 and entry 6 becomes 1.2, while
      // unused entries stay at -1.
      if (!s.dist_read) s.dist[i] = r + ImageDistance(i, s.lastimage);
      r = s.dist[i];
    }
    s.lastimage = i;
    ++s.nuse;
  }
  // The loop leaves the first entry at its -1 filler, which must become the origin before the
  // intervals are derived.
  if (!s.dist_read) s.dist[1] = 0.0;

  qts_initial_dtau(nimage, s);

  if (glob.distort > 1e-10) {
    qts_path_by_distortion(nimage, s, useimage);
  } else {
    if (printl >= 4) {
      std::printf("Constructing initial qTS path from input images\n");
      std::printf("Length of the initial path: %10.5f\n", s.dist[s.lastimage]);
      std::printf("Using %3d input images to construct a path of %3d total images\n", s.nuse, nimage);
      double previous = 0.0;
      for (int32_t i = 1; i <= s.lastimage; ++i) {
        if (!useimage(i)) continue;
        std::printf("Image %3d along path: %10.5f dist to prev. image:%10.5f\n", i, s.dist[i],
                    s.dist[i] - previous);
        previous = s.dist[i];
      }
    }
    // Distances are cumulative, so the last entry is the length of the path. A lone image without
    // distances from the file has length zero and stops here as well.
    if (glob.iopt != 12 && s.dist[s.lastimage] < 1e-5) rv_fail("Start and endpoint too close in qTS search");
  }

  // The distortion branch marks each slot as used, so only a path with gaps goes on to be spread
  // out from the input images.
  bool all = true;
  for (int32_t i = 1; i <= nimage; ++i) all = all && useimage(i);
  if (!all) {
    qts_path_from_images(nimage, s, useimage);
    return;
  }
  // Image 1 becomes the current Cartesian structure.
  std::copy(&neb.xcoords(1, 1), &neb.xcoords(1, 1) + 3 * glob.nat, glob.xcoords.data());
  if (s.usehess && s.nread > 1 && qts.needupdate) {
    for (int32_t i = 1; i <= nimage; ++i) {
      std::copy(ImageSlice(i), ImageSlice(i) + n, &qts.oldcoords(1, i));
      std::fill(&qts.oldgradient(1, i), &qts.oldgradient(1, i) + n, 0.0);
    }
  }
}

}  // namespace rivevu
