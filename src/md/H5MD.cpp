// The H5MD writer: file creation with its metadata and datasets, frames appended by extending
// the three datasets by one entry each.
#include "md/H5MD.h"

#include <hdf5.h>
#include <hdf5_hl.h>

#include "system/CodeInfo.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

const char* const kStep = "/particles/system/position/step/values";
const char* const kTime = "/particles/system/position/time/values";
const char* const kValue = "/particles/system/position/value/values";

void CreateExtendible(hid_t file, const char* path, hid_t type, int rank, const hsize_t* dims) {
  hsize_t size[3], max[3], chunk[3];
  for (int k = 0; k < rank; ++k) {
    size[k] = k == 0 ? 0 : dims[k];
    max[k] = k == 0 ? H5S_UNLIMITED : dims[k];
    chunk[k] = k == 0 ? 128 : dims[k];
  }
  hid_t space = H5Screate_simple(rank, size, max);
  hid_t props = H5Pcreate(H5P_DATASET_CREATE);
  H5Pset_chunk(props, rank, chunk);
  hid_t set = H5Dcreate2(file, path, type, space, H5P_DEFAULT, props, H5P_DEFAULT);
  H5Dclose(set);
  H5Pclose(props);
  H5Sclose(space);
}

}  // namespace

void H5MD::Initialize() { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); }

void H5MD::Create(const std::string& name, int natoms) {
  file_name = name;
  file_id = H5Fcreate(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  if (file_id < 0)
    RunStatus::ErrorTerminate("Fail to create the H5MD file \"%s\". (in %s at line %d, %s)", name.c_str(),
                              VEXALO_WHERE);
  num_atoms = natoms;
  CreateMetaData();
}

void H5MD::Open(const std::string& name) {
  file_name = name;
  file_id = H5Fopen(name.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  if (file_id < 0)
    RunStatus::ErrorTerminate("Fail to open the HDF5 file \"%s\". (in %s at line %d, %s)", name.c_str(),
                              VEXALO_WHERE);
}

void H5MD::Close() const {
  if (H5Fclose(file_id) < 0)
    RunStatus::ErrorTerminate(
        "Fail to close the H5MD file \"%s\". Maybe you have closed this file more than once. (in %s "
        "at line %d, %s)",
        file_name.c_str(), VEXALO_WHERE);
}

int64_t H5MD::OpenCreateGroup(const std::string& path) const {
  hid_t group = -1;
  if (H5Lexists(file_id, path.c_str(), H5P_DEFAULT) > 0)
    group = H5Gopen2(file_id, path.c_str(), H5P_DEFAULT);
  else
    group = H5Gcreate2(file_id, path.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  if (group < 0)
    RunStatus::ErrorTerminate("Fail to write the group \"%s\" in the H5MD file \"%s\". (in %s at line %d, %s)",
                              path.c_str(), file_name.c_str(), VEXALO_WHERE);
  return group;
}

void H5MD::CreateMetaData() const {
  const std::string name = CodeInfo::GetName();
  const char* groups[] = {"/h5md", "/h5md/author", "/h5md/creator", "/particles", "/particles/system",
                          "/particles/system/position", "/particles/system/position/step",
                          "/particles/system/position/time", "/particles/system/position/value"};
  for (const char* g : groups) H5Gclose(OpenCreateGroup(g));
  const int version[2] = {1, 1};
  H5LTset_attribute_int(file_id, "/h5md", "version", version, 2);
  H5LTset_attribute_string(file_id, "/h5md/author", "name", name.c_str());
  H5LTset_attribute_string(file_id, "/h5md/author", "email", "tarnu-developers@vexalo.org");
  H5LTset_attribute_string(file_id, "/h5md/creator", "name", name.c_str());
  H5LTset_attribute_string(file_id, "/h5md/creator", "version", "0.4");
  H5LTset_attribute_string(file_id, "/particles/system/position/time", "unit", "ps");
  H5LTset_attribute_string(file_id, "/particles/system/position/value", "unit", "angstrom");
  const hsize_t dims[3] = {0, static_cast<hsize_t>(num_atoms), 3};
  CreateExtendible(file_id, kStep, H5T_NATIVE_INT, 1, dims);
  CreateExtendible(file_id, kTime, H5T_NATIVE_DOUBLE, 1, dims);
  CreateExtendible(file_id, kValue, H5T_NATIVE_DOUBLE, 3, dims);
}

void H5MD::AddFrame(int step, double time, const double* positions) {
  const char* paths[3] = {kStep, kTime, kValue};
  const void* data[3] = {&step, &time, positions};
  const hid_t types[3] = {H5T_NATIVE_INT, H5T_NATIVE_DOUBLE, H5T_NATIVE_DOUBLE};
  for (int d = 0; d < 3; ++d) {
    hid_t set = H5Lexists(file_id, "/particles", H5P_DEFAULT) > 0 ? H5Dopen2(file_id, paths[d], H5P_DEFAULT) : -1;
    if (set < 0)
      RunStatus::ErrorTerminate("Fail to write data \"%s\" in the H5MD file \"%s\". (in %s at line %d, %s)",
                                paths[d], file_name.c_str(), VEXALO_WHERE);
    hid_t space = H5Dget_space(set);
    const int rank = H5Sget_simple_extent_ndims(space);
    hsize_t dims[3] = {0, 0, 0};
    H5Sget_simple_extent_dims(space, dims, nullptr);
    H5Sclose(space);
    hsize_t start[3] = {dims[0], 0, 0}, count[3] = {1, dims[1], dims[2]};
    dims[0] += 1;
    H5Dset_extent(set, dims);
    space = H5Dget_space(set);
    H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, count, nullptr);
    hid_t memory = H5Screate_simple(rank, count, nullptr);
    H5Dwrite(set, types[d], memory, space, H5P_DEFAULT, data[d]);
    H5Sclose(memory);
    H5Sclose(space);
    H5Dclose(set);
  }
}

}  // namespace vexalo
