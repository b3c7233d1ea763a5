// The initial instanton path around one structure: the images lie on the straight line through
// the midpoint along a direction, at the signed distances distort sin(pi svar), closer together
// towards both turning points, as on the orbit of a harmonic barrier.
#include <cmath>
#include <cstdio>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_linalg_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_qts_initpath_d.h"

namespace rivevu {

// Builds all images from a midpoint and a direction scaled to the length distort. The direction is
// the lowest mode of a single Hessian that was read, or else comes from the second input
// structure. Each image is placed and converted to internal coordinates at once, and marking all
// of them as used tells the caller that the path is complete.
void qts_path_by_distortion(int32_t nimage, const QtsPathStart& s, Array<logical>& useimage) {
  if (s.lastimage > 2)
    rv_fail("Distort can only be used in qTS if only two images are defined, coords being the "
            "midpoint, coords2 the direction");
  if (printl >= 4) std::printf("Constructing initial qTS path midpoint+distortion\n");
  const int32_t nx = 3 * glob.nat, n = neb.varperimage;
  // A copy is needed because the first pass of the placing loop overwrites image 1.
  const std::vector<double> midpoint(&neb.xcoords(1, 1), &neb.xcoords(1, 1) + nx);
  std::vector<double> direction(static_cast<size_t>(nx), 0.0);
  if (s.nread == 1 && qts.needhessian) {
    if (printl >= 2)
      std::printf("The lowest eigenvector of qts_hessian.txt is used rather than the coordinates in coords2\n");
    std::vector<double> eigval(static_cast<size_t>(n)), eigvec(static_cast<size_t>(n) * n);
    rv_matrix_diagonalise(n, &qts.vhessian(1, 1, 1), eigval.data(), eigvec.data());
    // The start of eigvec is handed over, so the lowest mode has to be stored first.
    rv_cartesian_itox(glob.nat, n, n, glob.massweight, eigvec.data(), direction.data());
  } else {
    // The second structure is either the displacement itself or an end point: with midpoint 1.0
    // and end point 1.5 the component is 0.5.
    for (int32_t k = 0; k < nx; ++k)
      direction[k] = neb.xcoords(k + 1, 2) - (glob.relative_coords2 ? 0.0 : midpoint[k]);
  }
  double length = 0.0;
  for (double d : direction) length += d * d;
  length = std::sqrt(length);
  if (length < 1e-8) rv_fail("Start and endpoint too close in qTS search");
  for (double& d : direction) d *= glob.distort / length;
  for (int32_t i = 1; i <= nimage; ++i) {
    // Four images give svar = -0.375, -0.125, 0.125, 0.375 and f = -0.924, -0.383, 0.383, 0.924,
    // so the outer gaps (0.541) are narrower than the middle one (0.765).
    const double svar = (i - 0.5) / nimage - 0.5, f = std::sin(svar * pi);
    if (printl >= 4) std::printf("Distributing image %4d%10.5f%10.5f\n", i, glob.distort * f, svar);
    for (int32_t k = 0; k < nx; ++k) neb.xcoords(k + 1, i) = direction[k] * f + midpoint[k];
    rv_direct_xtoi(glob.nvar, n, neb.coreperimage, &neb.xcoords(1, i), glob.xgradient.data(),
                   &glob.icoords(neb.cstart(i)), &glob.igradient(neb.cstart(i)));
  }
  useimage.fill(1);
  for (int32_t k = 0; k < nx; ++k) glob.xcoords(k + 1) = neb.xcoords(k + 1, 1);
}

}  // namespace rivevu
