// The initial instanton path: what its set-up knows about the images before it fills the path,
// and the three stages that share it (the imaginary-time intervals, the path built around a
// midpoint, the path spread out from input images).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "optimiser/rv_allocate_d.h"

namespace rivevu {

struct QtsPathStart {
  // dist[i], i = 1 ... nimage+1: position of image i along the path, from image 1 or from the
  // Hessian file (dist[nimage+1] its total length); -1 where none is known. dist[0] is unused.
  std::vector<double> dist;
  int32_t nread = 0;         // images taken from "qts_hessian.txt"
  bool dist_read = false;    // the distances came from that file
  bool usehess = false;      // image Hessians travel with their images
  int32_t lastimage = 1;     // highest-numbered image with input coordinates
  int32_t nuse = 0;          // images with input coordinates
};

// qts.dtau(1 ... nimage+1): equal intervals, or (glob.neb_spring above 1e-20) intervals long
// where the energy of the path lies close to the reactant energy, blended with equal ones.
void qts_initial_dtau(int32_t nimage, const QtsPathStart& s);

// Every image on a sine profile of amplitude glob.distort about the first input structure,
// along the second one (or the lowest eigenvector of a single transition-state Hessian).
void qts_path_by_distortion(int32_t nimage, const QtsPathStart& s, Array<logical>& useimage);

// The input images spread evenly over the image slots, the slots between them interpolated.
void qts_path_from_images(int32_t nimage, const QtsPathStart& s, Array<logical>& useimage);

// A free-form report line: one blank, then the items, each number after one blank.
class QtsLine {
 public:
  QtsLine& operator<<(const char* text);
  QtsLine& operator<<(int32_t value);
  QtsLine& operator<<(double value);
  void Print() const;  // to standard output, with its line end

 private:
  std::string text_ = " ";
};

}  // namespace rivevu
