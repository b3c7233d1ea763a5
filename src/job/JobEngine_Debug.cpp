// The "debug" task: a small H5MD file, "x.h5md", of 30 frames of 5 atoms, which checks the
// trajectory writer and the HDF5 library it is built with.
#include <vector>

#include "job/JobEngine.h"
#include "md/H5MD.h"

namespace vexalo {

void JobEngine::DoDebug(const std::vector<std::string>&, const InputFile&) {
  H5MD::Initialize();
  H5MD writer;
  writer.Create("x.h5md", 5);
  std::vector<double> positions(15);
  for (int k = 0; k < 15; ++k) positions[k] = 0.5 * k;
  for (int step = 0; step < 30; ++step) writer.AddFrame(step, 0.4 * step, positions.data());
  writer.Close();
}

}  // namespace vexalo
