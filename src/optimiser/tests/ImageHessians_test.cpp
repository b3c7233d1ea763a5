// The Hessians of the images of an instanton path, collected image by image from the host,
// by finite differences through repeated evaluations, from a file per image or as unit
// matrices, checked against the analytic mass-weighted Hessian of a model surface; the
// whole-path file, the classical propagation order and the refusals with their messages.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "InstantonSupport.h"
#include "TestHost.h"
#include "UnitTestSupport.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hessian_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "support/CaptureStdout.h"
#include "support/ScratchDirectory.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;
using rivevu_test::Fresh;
using rivevu_test::Host;
using rivevu_test::ResetInstantonRecords;

constexpr double kMassE = 1822.888484264545;  // one amu in electron masses

// An anharmonic surface of one atom (Cartesian x, y, z).
double Surface(const double* p, double* g) {
  const double x = p[0], y = p[1], z = p[2];
  if (g != nullptr) {
    g[0] = 0.08 * x * x * x + 0.01 * y * z;
    g[1] = 0.1 * y + 0.01 * x * z;
    g[2] = 0.06 * z + 0.01 * x * y + 0.004 * z * z * z;
  }
  return 0.02 * x * x * x * x + 0.05 * y * y + 0.03 * z * z + 0.01 * x * y * z + 0.001 * z * z * z * z;
}

// Its Cartesian Hessian (3 x 3, column by column).
void CartesianHessian(const double* p, double* h) {
  const double x = p[0], y = p[1], z = p[2];
  const double m[9] = {0.24 * x * x, 0.01 * z, 0.01 * y, 0.01 * z, 0.1, 0.01 * x,
                       0.01 * y, 0.01 * x, 0.06 + 0.012 * z * z};
  for (int k = 0; k < 9; ++k) h[k] = m[k];
}

// A path of nimage images of one free atom of mass 2 amu, mass-weighted, laid out as the
// set-up of a rate calculation leaves it (image 1 to be evaluated first).
void LayOutRatePath(int32_t nimage) {
  glob.nat = 1;
  glob.nvar = 3;
  glob.icoord = 190;
  glob.iopt = 12;
  glob.massweight = 1;
  glob.atoms_input = 1;
  glob.temperature = 100.0;
  glob.delta = 1e-3;
  Fresh(glob.mass, 1);
  glob.mass(1) = 2.0 * kMassE;
  glob.atom_spec.Release();
  glob.atom_spec.Acquire(1, 1, 1);
  glob.micspec.Release();
  glob.micspec.Acquire(1, 1, 1);
  glob.micspec(1) = 1;
  neb.nimage = nimage;
  neb.varperimage = 3;
  neb.coreperimage = 3;
  glob.nivar = 3 * nimage;
  neb.cstart.Release();
  neb.cend.Release();
  neb.cstart.Acquire(nimage, 1, 1);
  neb.cend.Acquire(nimage, 1, 1);
  Fresh(neb.ene, nimage);
  Fresh(neb.xcoords, 3, nimage);
  Fresh(glob.icoords, 3 * nimage);
  Fresh(glob.igradient, 3 * nimage);
  Fresh(glob.ihessian, 3 * nimage, 3 * nimage);
  Fresh(qts.vhessian, 3, 3, nimage);
  Fresh(qts.ihessian_image, 3, 3);
  Fresh(qts.dist, nimage + 1);
  Fresh(glob.xcoords, 3, 1);
  Fresh(glob.xgradient, 3, 1);
  Fresh(rv_hessian.storegrad, 3);
  rv_hessian.twopoint = true;
  for (int32_t i = 1; i <= nimage; ++i) {
    neb.cstart(i) = 3 * i - 2;
    neb.cend(i) = 3 * i;
    neb.xcoords(1, i) = -0.8 + 0.4 * i;
    neb.xcoords(2, i) = 0.3 - 0.1 * i;
    neb.xcoords(3, i) = 0.2 * i;
  }
  qts.image_status = 1;
  qts.hessian_mode = 0;
  qts.try_external_hessian = 1;
  for (int c = 1; c <= 3; ++c) glob.xcoords(c) = neb.xcoords(c, 1);
}

// The main cycle of a rate calculation: evaluate glob.xcoords, collect, until no further
// evaluation is asked for; returns the number of evaluations after the first.
int Collect() {
  int evaluations = 0;
  for (int guard = 0; guard < 1000; ++guard) {
    glob.energy = Surface(glob.xcoords.data(), glob.xgradient.data());
    bool again = false;
    rv_qts_get_hessian(again);
    if (!again) return evaluations;
    ++evaluations;
  }
  ADD_FAILURE() << "the collection does not end";
  return evaluations;
}

struct SourceCase {
  const char* name;
  int32_t inithessian;
  bool host_has_hessian, image_files;
  int evaluations, host_calls;  // for three images
  const char* line;             // at print level 4
};

class ImageHessians : public tarnu_test::InScratchDirectory<>,
                      public ::testing::WithParamInterface<SourceCase> {
 protected:
  ImageHessians() : InScratchDirectory("image_hessians") {}
};

TEST_P(ImageHessians, EveryImageGetsTheMassWeightedHessianOfItsGeometry) {
  ResetInstantonRecords reset;
  const SourceCase& c = GetParam();
  Host().Reset();
  if (c.host_has_hessian)
    Host().hessian = [](const double* x, double* h, int32_t) {
      CartesianHessian(x, h);
      return true;
    };
  const int32_t nimage = 3;
  LayOutRatePath(nimage);
  glob.inithessian = c.inithessian;
  if (c.image_files) {
    // Files of earlier runs, holding the analytic Hessians at the images.
    for (int32_t i = 1; i <= nimage; ++i) {
      double h[9], e = 0.0, dist[2] = {0.0, 0.0};
      CartesianHessian(&neb.xcoords(1, i), h);
      for (double& v : h) v /= glob.mass(1);
      write_qts_hessian(1, 1, 3, 100.0, &e, &neb.xcoords(1, i), h, 0.0, dist, "image" + std::to_string(i));
    }
  }
  printl = 4;
  int evaluations = -1;
  const std::string out = tarnu_test::CaptureStdout([&] {
    EXPECT_EQ(FailureOf([&] { evaluations = Collect(); }), "(no failure)");
  });
  EXPECT_EQ(evaluations, c.evaluations);
  EXPECT_EQ(Host().hessian_calls, c.host_calls);
  EXPECT_EQ(qts.image_status, nimage + 1);
  EXPECT_NE(out.find(c.line), std::string::npos) << out;
  for (int32_t i = 1; i <= nimage; ++i) {
    double h[9];
    CartesianHessian(&neb.xcoords(1, i), h);
    for (int32_t b = 1; b <= 3; ++b)
      for (int32_t a = 1; a <= 3; ++a) {
        const double expected = c.inithessian == 4 ? (a == b ? 1.0 : 0.0) : h[(a - 1) + 3 * (b - 1)] / glob.mass(1);
        // Central differences over 1e-3 sqrt(m_e) bohr leave errors far below 1e-6 of the
        // largest element, 0.24 / m.
        EXPECT_NEAR(qts.vhessian(a, b, i), expected, 1e-6 * 0.24 / glob.mass(1)) << i << " " << a << " " << b;
      }
    // Every image's file is written as it is stored.
    EXPECT_TRUE(std::ifstream("qts_hessian_image" + std::to_string(i) + ".txt").good());
  }
  Host().Reset();
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ImageHessians,
    ::testing::Values(
        SourceCase{"host", 0, true, false, 2, 3, "Calculating analytic Hessian for image    2\n"},
        SourceCase{"finite_differences_after_the_host_refuses", 0, false, false, 2 + 3 * 6, 1,
                   " External Hessian not available, using two point FD.\n"},
        SourceCase{"finite_differences_without_asking_the_host", 2, true, false, 2 + 3 * 6, 0,
                   "Finite-difference Hessian: calculation     21 of     21, image    3\n"},
        SourceCase{"file_per_image", 6, false, true, 2, 0, " Hessian of image    2 read from file\n"},
        SourceCase{"host_when_image_files_are_missing", 6, true, false, 2, 3,
                   "Calculating analytic Hessian for image    1\n"},
        SourceCase{"unit_matrices", 4, false, false, 2, 0, ""}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

class WholePath : public tarnu_test::InScratchDirectory<> {
 protected:
  WholePath() : InScratchDirectory("image_hessians_path") {}
};

// "qts_hessian.txt" of nimage images of the path with Hessians k I at image k, written with
// the masses of glob.
void WritePathFile(int32_t nimage) {
  std::vector<double> h(9 * static_cast<size_t>(nimage), 0.0), e(nimage), x(3 * static_cast<size_t>(nimage)),
      dist(nimage + 1, 0.5);
  for (int32_t k = 0; k < nimage; ++k) {
    for (int a = 0; a < 3; ++a) h[9 * k + 4 * a] = k + 1.0;
    e[k] = 0.01 * (k + 1);
    for (int c = 0; c < 3; ++c) x[3 * k + c] = 0.1 * (k + 1) + c;
  }
  write_qts_hessian(1, nimage, 3, 100.0, e.data(), x.data(), h.data(), 0.004, dist.data(), "");
}

TEST_F(WholePath, FileReplacesTheImagesAndTheirHessians) {
  ResetInstantonRecords reset;
  LayOutRatePath(3);
  WritePathFile(3);
  glob.inithessian = 5;
  bool again = false;
  ASSERT_EQ(FailureOf([&] { rv_qts_get_hessian(again); }), "(no failure)");
  EXPECT_FALSE(again);
  EXPECT_TRUE(glob.havehessian);
  EXPECT_DOUBLE_EQ(qts.etunnel, 0.004);
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_DOUBLE_EQ(neb.ene(k), 0.01 * k);
    EXPECT_DOUBLE_EQ(neb.xcoords(3, k), 0.1 * k + 2.0);
    EXPECT_DOUBLE_EQ(qts.vhessian(2, 2, k), k);
    EXPECT_EQ(qts.vhessian(1, 2, k), 0.0);
  }
}

struct RefusalCase {
  const char* name;
  int32_t inithessian, file_images;  // file_images 0: no file
  double file_mass_amu;
  const char* message;
};

class ImageHessianRefusal : public WholePath, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ImageHessianRefusal, EndsTheRunWithItsMessage) {
  ResetInstantonRecords reset;
  const RefusalCase& c = GetParam();
  LayOutRatePath(3);
  if (c.file_images > 0) {
    glob.mass(1) = c.file_mass_amu * kMassE;
    WritePathFile(c.file_images);
    glob.mass(1) = 2.0 * kMassE;
  }
  glob.inithessian = c.inithessian;
  Host().Reset();
  bool again = false;
  std::string message;
  tarnu_test::CaptureStdout([&] { message = FailureOf([&] { rv_qts_get_hessian(again); }); });
  EXPECT_EQ(message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ImageHessianRefusal,
    ::testing::Values(
        RefusalCase{"no_image_source_for_the_code", 1, 0, 0.0,
                    "QTS rate calculation only possible for inithessian 0, 2, or 6"},
        RefusalCase{"path_file_missing", 5, 0, 0.0, "Error reading qts_hessian.txt"},
        RefusalCase{"path_file_of_other_image_count", 5, 2, 2.0,
                    "Wrong number of images read from qts_hessian.txt"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

struct PropagationCase {
  const char* name;
  int32_t nimage;
  const char* order;  // the update lines at print level 4
};

class ClassicalPropagation : public ::testing::TestWithParam<PropagationCase> {};

// From the set-up's zero reference points every step is long enough to update, so each image
// becomes the reference of the next; both passes start in the middle of the path.
TEST_P(ClassicalPropagation, RunsOutwardsFromTheMiddle) {
  ResetInstantonRecords reset;
  const PropagationCase& c = GetParam();
  LayOutRatePath(c.nimage);
  Fresh(qts.oldcoords, 3, c.nimage);
  Fresh(qts.oldgradient, 3, c.nimage);
  Fresh(qts.igradient_pot, 3 * c.nimage);
  for (int32_t i = 1; i <= 3 * c.nimage; ++i) glob.icoords(i) = 0.1 * i, qts.igradient_pot(i) = 0.02 * i * i;
  for (int32_t i = 1; i <= c.nimage; ++i)
    for (int a = 1; a <= 3; ++a) qts.vhessian(a, a, i) = 1.0;
  qts.hessian_mode = 31;
  qts.first_hessian = 1;
  glob.update = 1;
  glob.maxupdate = 2147483647;
  rv_hessian.minstep = 1e-8;
  printl = 4;
  bool again = false;
  std::string out = tarnu_test::CaptureStdout([&] { rv_qts_get_hessian(again); });
  std::string order;
  for (size_t at = out.find(" Updating hessian"); at != std::string::npos; at = out.find(" Updating hessian", at + 1))
    order += out.substr(at, out.find('\n', at) - at + 1);
  EXPECT_EQ(order, c.order) << out;
  EXPECT_FALSE(qts.first_hessian);
  EXPECT_FALSE(again);
  // The last image of each pass is the reference point of its own last update.
  EXPECT_EQ(qts.oldcoords(1, 1), glob.icoords(1));
  EXPECT_EQ(qts.oldcoords(1, c.nimage), glob.icoords(3 * c.nimage - 2));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ClassicalPropagation,
    ::testing::Values(
        PropagationCase{"even_image_count", 4,
                        " Updating hessian 2 from image 2 (classical)\n Updating hessian 1 from image 2 (classical)\n"
                        " Updating hessian 3 from image 3 (classical)\n Updating hessian 4 from image 3 (classical)\n"},
        PropagationCase{"odd_image_count", 5,
                        " Updating hessian 3 from image 3 (classical)\n Updating hessian 2 from image 3 (classical)\n"
                        " Updating hessian 1 from image 2 (classical)\n Updating hessian 3 from image 3 (classical)\n"
                        " Updating hessian 4 from image 3 (classical)\n Updating hessian 5 from image 4 (classical)\n"}),
    [](const ::testing::TestParamInfo<PropagationCase>& info) { return std::string(info.param.name); });

}  // namespace
