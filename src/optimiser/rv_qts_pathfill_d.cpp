// The initial instanton path from input images: they are spread evenly over the image slots in
// their order (an image that would share a slot with a lower one is dropped), and the slots
// between them are filled by linear interpolation, image Hessians with their images.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_qts_initpath_d.h"

namespace rivevu {

namespace {

// Column i of a matrix of nrow rows held column by column.
double* Column(Array<double>& a, int32_t nrow, int32_t i) {
  return a.data() + static_cast<size_t>(i - 1) * nrow;
}

void CopyColumn(Array<double>& a, int32_t nrow, int32_t from, int32_t to) {
  std::copy(Column(a, nrow, from), Column(a, nrow, from) + nrow, Column(a, nrow, to));
}

// Column k = t column j + (1 - t) column i.
void BlendColumn(Array<double>& a, int32_t nrow, int32_t i, int32_t j, int32_t k, double t) {
  const double *ci = Column(a, nrow, i), *cj = Column(a, nrow, j);
  double* ck = Column(a, nrow, k);
  for (int32_t p = 0; p < nrow; ++p) ck[p] = t * cj[p] + (1.0 - t) * ci[p];
}

}  // namespace

void qts_path_from_images(int32_t nimage, const QtsPathStart& s, Array<logical>& useimage) {
  const int32_t N = nimage, n = neb.varperimage, nx = 3 * glob.nat, last = s.lastimage;
  const bool moved_coords = s.nread > 1 && qts.needupdate;
  std::vector<int32_t> map(static_cast<size_t>(N) + 1, 0);
  map[1] = 1;
  for (int32_t i = last; i >= 2; --i) {
    if (!useimage(i)) continue;
    const double svar = 1.0 + static_cast<double>(i - 1) / (last - 1) * (N - 1);
    map[i] = static_cast<int32_t>(std::lround(svar));
    if (printl >= 2) (QtsLine() << "Image" << i << "svar" << svar << "map(iimage)" << map[i]).Print();
  }
  for (int32_t i = last; i >= 2; --i) {
    if (!useimage(i)) continue;
    bool shared = map[i] == 1;
    for (int32_t j = 1; j <= last && !shared; ++j) shared = j != i && map[j] == map[i];
    if (shared) {
      map[i] = 0;
      useimage(i) = 0;
      if (printl >= 2)
        std::printf("Dropping input image %3d because there are too may input images in this area\n", i);
      continue;
    }
    if (printl >= 4) std::printf("Using input image%4d as image%4d\n", i, map[i]);
    const int32_t m = map[i];
    if (m == i) continue;
    if (printl >= 2) (QtsLine() << "moving coords" << i << " to " << m).Print();
    CopyColumn(glob.icoords, n, i, m);
    CopyColumn(neb.xcoords, nx, i, m);
    useimage(m) = 1;
    useimage(i) = 0;
    if (s.usehess) {
      CopyColumn(qts.vhessian, n * n, i, m);
      if (moved_coords) CopyColumn(qts.oldcoords, n, i, m);
    }
  }
  if (printl >= 4)
    for (int32_t i = 1; i <= N; ++i)
      std::printf("Image%3d%s\n", i, useimage(i) ? " is obtained from input" : " is interpolated");
  if (!useimage(1)) rv_fail("First image undefined in qTS");
  if (!useimage(N)) rv_fail("Last image undefined in qTS");
  for (int32_t i = 1; i <= N; ++i) {
    if (!useimage(i)) continue;
    int32_t j = i + 1;
    while (j <= N && !useimage(j)) ++j;
    for (int32_t k = i + 1; k < j; ++k) {
      if (printl >= 2) (QtsLine() << "interpolating image" << k << " between " << i << " and " << j).Print();
      const double t = static_cast<double>(k - i) / (j - i);
      BlendColumn(glob.icoords, n, i, j, k, t);
      BlendColumn(neb.xcoords, nx, i, j, k, t);
      if (s.usehess) {
        BlendColumn(qts.vhessian, n * n, i, j, k, t);
        if (qts.needupdate) BlendColumn(qts.oldcoords, n, i, j, k, t);
      }
    }
  }
  if (s.usehess) std::copy(Column(neb.xcoords, nx, 1), Column(neb.xcoords, nx, 1) + nx, glob.xcoords.data());
}

}  // namespace rivevu
