// A trajectory writer for HDF5 files laid out after the H5MD convention: metadata under
// "/h5md", per-frame step, time and positions in extendible datasets under
// "/particles/system/position".
#pragma once

#include <cstdint>
#include <string>

namespace vexalo {

class H5MD {
 public:
  H5MD() {}
  ~H5MD() {}

  // Switches off the HDF5 library's own error-stack printing for the whole process.
  static void Initialize();
  // Creates (replacing an existing file) and writes the layout for `natoms` atoms per frame.
  void Create(const std::string& file_name, int natoms);
  void Open(const std::string& file_name);
  // Appends one frame: 3 x natoms positions in Angstrom, atom by atom.
  void AddFrame(int step, double time, const double* positions);
  void Close() const;
  const std::string& GetFileName() const { return file_name; }
  int64_t OpenCreateGroup(const std::string& path) const;
  void CreateMetaData() const;

 private:
  std::string file_name;
  int64_t file_id = -1;  // the HDF5 file handle
  int num_atoms = 0;
};

}  // namespace vexalo
