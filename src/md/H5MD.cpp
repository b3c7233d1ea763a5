// The H5MD writer: file creation with its metadata and datasets, frames appended by extending
// the three datasets by one entry each.
//
// The HDF5 libraries (with the network and TLS libraries they pull in, some twenty shared
// objects) are opened on first use rather than linked: every job that writes no trajectory
// then starts without loading and relocating them.
#include "md/H5MD.h"

#include <hdf5.h>
#include <hdf5_hl.h>

#include "system/CodeInfo.h"
#include "system/RunStatus.h"
#include "system/RuntimeLibrary.h"

namespace vexalo {

namespace {

// The library entry points the writer calls, resolved once from the libraries found at
// configure time (TARNU_HDF5_LIBRARY, TARNU_HDF5_HL_LIBRARY).
struct HDF5Library {
  // Taking the type with decltype never evaluates or references the function, so each pointer
  // matches the header's signature while the program still needs no HDF5 library at link time.
  decltype(&::H5open) open;
  decltype(&::H5Eset_auto2) Eset_auto2;
  decltype(&::H5Fcreate) Fcreate;
  decltype(&::H5Fopen) Fopen;
  decltype(&::H5Fclose) Fclose;
  decltype(&::H5Lexists) Lexists;
  decltype(&::H5Gopen2) Gopen2;
  decltype(&::H5Gcreate2) Gcreate2;
  decltype(&::H5Gclose) Gclose;
  decltype(&::H5Screate_simple) Screate_simple;
  decltype(&::H5Sclose) Sclose;
  decltype(&::H5Sget_simple_extent_ndims) Sget_simple_extent_ndims;
  decltype(&::H5Sget_simple_extent_dims) Sget_simple_extent_dims;
  decltype(&::H5Sselect_hyperslab) Sselect_hyperslab;
  decltype(&::H5Pcreate) Pcreate;
  decltype(&::H5Pset_chunk) Pset_chunk;
  decltype(&::H5Pclose) Pclose;
  decltype(&::H5Dcreate2) Dcreate2;
  decltype(&::H5Dopen2) Dopen2;
  decltype(&::H5Dclose) Dclose;
  decltype(&::H5Dget_space) Dget_space;
  decltype(&::H5Dset_extent) Dset_extent;
  decltype(&::H5Dwrite) Dwrite;
  decltype(&::H5LTset_attribute_int) LTset_attribute_int;
  decltype(&::H5LTset_attribute_string) LTset_attribute_string;
  // These point at variables inside the library, not at functions. Their values are read through
  // the pointer at each use, because the identifiers are valid only after the library has been
  // opened.
  const hid_t* native_int;
  const hid_t* native_double;
  const hid_t* dataset_create;
};

// The first call opens both libraries and fills the table, and later calls return the same table.
// The function-local static makes this happen once, even when threads arrive together.
const HDF5Library& H5() {
  static const HDF5Library lib = [] {
    HDF5Library l{};
    const char* c_name = TARNU_HDF5_LIBRARY;
    const char* hl_name = TARNU_HDF5_HL_LIBRARY;
    // RTLD_NOW binds every function reference at load, so an unresolved one shows up here and not
    // in the middle of a write. RTLD_GLOBAL offers the symbols of this library to those loaded
    // later, which is why it is opened before the high-level one that builds on it.
    void* c = OpenRuntimeLibrary("HDF5", c_name, RTLD_NOW | RTLD_GLOBAL);
    void* hl = OpenRuntimeLibrary("HDF5", hl_name, RTLD_NOW | RTLD_GLOBAL);
// The symbol argument is turned into a string for the lookup, and the address found is stored in
// the given member. For the three identifier variables that address is the variable's own, hence
// their pointer members.
#define TARNU_H5_RESOLVE(member, symbol) ResolveRuntimeSymbol(c, "HDF5", c_name, #symbol, &l.member)
    TARNU_H5_RESOLVE(open, H5open);
    TARNU_H5_RESOLVE(Eset_auto2, H5Eset_auto2);
    TARNU_H5_RESOLVE(Fcreate, H5Fcreate);
    TARNU_H5_RESOLVE(Fopen, H5Fopen);
    TARNU_H5_RESOLVE(Fclose, H5Fclose);
    TARNU_H5_RESOLVE(Lexists, H5Lexists);
    TARNU_H5_RESOLVE(Gopen2, H5Gopen2);
    TARNU_H5_RESOLVE(Gcreate2, H5Gcreate2);
    TARNU_H5_RESOLVE(Gclose, H5Gclose);
    TARNU_H5_RESOLVE(Screate_simple, H5Screate_simple);
    TARNU_H5_RESOLVE(Sclose, H5Sclose);
    TARNU_H5_RESOLVE(Sget_simple_extent_ndims, H5Sget_simple_extent_ndims);
    TARNU_H5_RESOLVE(Sget_simple_extent_dims, H5Sget_simple_extent_dims);
    TARNU_H5_RESOLVE(Sselect_hyperslab, H5Sselect_hyperslab);
    TARNU_H5_RESOLVE(Pcreate, H5Pcreate);
    TARNU_H5_RESOLVE(Pset_chunk, H5Pset_chunk);
    TARNU_H5_RESOLVE(Pclose, H5Pclose);
    TARNU_H5_RESOLVE(Dcreate2, H5Dcreate2);
    TARNU_H5_RESOLVE(Dopen2, H5Dopen2);
    TARNU_H5_RESOLVE(Dclose, H5Dclose);
    TARNU_H5_RESOLVE(Dget_space, H5Dget_space);
    TARNU_H5_RESOLVE(Dset_extent, H5Dset_extent);
    TARNU_H5_RESOLVE(Dwrite, H5Dwrite);
    TARNU_H5_RESOLVE(native_int, H5T_NATIVE_INT_g);
    TARNU_H5_RESOLVE(native_double, H5T_NATIVE_DOUBLE_g);
    TARNU_H5_RESOLVE(dataset_create, H5P_CLS_DATASET_CREATE_ID_g);
#undef TARNU_H5_RESOLVE
    // The attribute helpers belong to the high-level library, so they are looked up through its
    // handle and not through the macro, which is tied to the core one.
    ResolveRuntimeSymbol(hl, "HDF5", hl_name, "H5LTset_attribute_int", &l.LTset_attribute_int);
    ResolveRuntimeSymbol(hl, "HDF5", hl_name, "H5LTset_attribute_string", &l.LTset_attribute_string);
    // The library's global type and class identifiers are set when it is opened.
    l.open();
    return l;
  }();
  return lib;
}

// The file access flags as numbers: the header's macros for them call the version check and
// start-up of a linked library.
constexpr unsigned kReadWrite = 0x0001u, kTruncate = 0x0002u;

// AddFrame pairs these paths by position with its data and type arrays, so the order step, time,
// value must stay the same there.
const char* const kStep = "/particles/system/position/step/values";
const char* const kTime = "/particles/system/position/time/values";
const char* const kValue = "/particles/system/position/value/values";

// Creates an empty dataset that can grow along its first dimension only; dims[0] is ignored. Rank
// may be at most 3, the size of the local arrays. With 10 atoms the positions start at {0, 10, 3},
// may grow to {unlimited, 10, 3} and are stored in chunks of {128, 10, 3}. The parent group must
// already exist, as default link properties create no missing groups.
void CreateExtendible(hid_t file, const char* path, hid_t type, int rank, const hsize_t* dims) {
  hsize_t size[3], max[3], chunk[3];
  for (int k = 0; k < rank; ++k) {
    size[k] = k == 0 ? 0 : dims[k];
    max[k] = k == 0 ? H5S_UNLIMITED : dims[k];
    // HDF5 allows an unlimited dimension only with chunked storage. One chunk holds 128 frames, so
    // file space is not allocated anew for each frame.
    chunk[k] = k == 0 ? 128 : dims[k];
  }
  hid_t space = H5().Screate_simple(rank, size, max);
  hid_t props = H5().Pcreate(*H5().dataset_create);
  H5().Pset_chunk(props, rank, chunk);
  hid_t set = H5().Dcreate2(file, path, type, space, H5P_DEFAULT, props, H5P_DEFAULT);
  H5().Dclose(set);
  H5().Pclose(props);
  H5().Sclose(space);
}

}  // namespace

void H5MD::Initialize() { H5().Eset_auto2(H5E_DEFAULT, nullptr, nullptr); }

void H5MD::Create(const std::string& name, int natoms) {
  file_name = name;
  file_id = H5().Fcreate(name.c_str(), kTruncate, H5P_DEFAULT, H5P_DEFAULT);
  if (file_id < 0)
    RunStatus::ErrorTerminate("Fail to create the H5MD file \"%s\". (in %s at line %d, %s)", name.c_str(),
                              VEXALO_WHERE);
  // Must be set before CreateMetaData, which sizes the position dataset from it.
  num_atoms = natoms;
  CreateMetaData();
}

// The atom count is left untouched here. AddFrame does not need it, since it reads the frame shape
// from the datasets.
void H5MD::Open(const std::string& name) {
  file_name = name;
  file_id = H5().Fopen(name.c_str(), kReadWrite, H5P_DEFAULT);
  if (file_id < 0)
    RunStatus::ErrorTerminate("Fail to open the HDF5 file \"%s\". (in %s at line %d, %s)", name.c_str(),
                              VEXALO_WHERE);
}

void H5MD::Close() const {
  if (H5().Fclose(file_id) < 0)
    RunStatus::ErrorTerminate(
        "Fail to close the H5MD file \"%s\". Maybe you have closed this file more than once. (in %s "
        "at line %d, %s)",
        file_name.c_str(), VEXALO_WHERE);
}

// Returns an open handle that the caller has to release with Gclose. Only the last part of the
// path is created, so its parent must exist; otherwise the creation fails and the run ends.
int64_t H5MD::OpenCreateGroup(const std::string& path) const {
  hid_t group = -1;
  if (H5().Lexists(file_id, path.c_str(), H5P_DEFAULT) > 0)
    group = H5().Gopen2(file_id, path.c_str(), H5P_DEFAULT);
  else
    group = H5().Gcreate2(file_id, path.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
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
  // Parents stand before their children in the list, as each call creates one level only.
  for (const char* g : groups) H5().Gclose(OpenCreateGroup(g));
  const int version[2] = {1, 1};
  H5().LTset_attribute_int(file_id, "/h5md", "version", version, 2);
  H5().LTset_attribute_string(file_id, "/h5md/author", "name", name.c_str());
  H5().LTset_attribute_string(file_id, "/h5md/author", "email", "tarnu-developers@vexalo.org");
  H5().LTset_attribute_string(file_id, "/h5md/creator", "name", name.c_str());
  H5().LTset_attribute_string(file_id, "/h5md/creator", "version", "0.4");
  H5().LTset_attribute_string(file_id, "/particles/system/position/time", "unit", "ps");
  H5().LTset_attribute_string(file_id, "/particles/system/position/value", "unit", "angstrom");
  // The two rank 1 datasets use only the first entry, which CreateExtendible replaces by zero
  // anyway; the atom count and the 3 matter for the positions alone.
  const hsize_t dims[3] = {0, static_cast<hsize_t>(num_atoms), 3};
  CreateExtendible(file_id, kStep, *H5().native_int, 1, dims);
  CreateExtendible(file_id, kTime, *H5().native_double, 1, dims);
  CreateExtendible(file_id, kValue, *H5().native_double, 3, dims);
}

// Extends each dataset by one entry and writes into the new one. The buffer must hold as many
// atoms as the dataset was created for, because the amount read from it comes from the file's
// extents.
void H5MD::AddFrame(int step, double time, const double* positions) {
  const char* paths[3] = {kStep, kTime, kValue};
  const void* data[3] = {&step, &time, positions};
  const hid_t types[3] = {*H5().native_int, *H5().native_double, *H5().native_double};
  for (int d = 0; d < 3; ++d) {
    hid_t set = H5().Lexists(file_id, "/particles", H5P_DEFAULT) > 0 ? H5().Dopen2(file_id, paths[d], H5P_DEFAULT) : -1;
    if (set < 0)
      RunStatus::ErrorTerminate("Fail to write data \"%s\" in the H5MD file \"%s\". (in %s at line %d, %s)",
                                paths[d], file_name.c_str(), VEXALO_WHERE);
    hid_t space = H5().Dget_space(set);
    const int rank = H5().Sget_simple_extent_ndims(space);
    // The zeros fill the dimensions a rank 1 dataset lacks; HDF5 reads only the first rank entries
    // of these arrays.
    hsize_t dims[3] = {0, 0, 0};
    H5().Sget_simple_extent_dims(space, dims, nullptr);
    H5().Sclose(space);
    // Taken before dims[0] grows, so the old length is the index of the new frame. With two frames
    // of 10 atoms stored, start is {2, 0, 0}, count is {1, 10, 3} and the new extent is {3, 10,
    // 3}.
    hsize_t start[3] = {dims[0], 0, 0}, count[3] = {1, dims[1], dims[2]};
    dims[0] += 1;
    H5().Dset_extent(set, dims);
    // The space fetched earlier is a copy with the old extent, in which the new frame would lie
    // out of bounds, so it is fetched again after the extension.
    space = H5().Dget_space(set);
    H5().Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, count, nullptr);
    hid_t memory = H5().Screate_simple(rank, count, nullptr);
    // The type given here describes the caller's memory; HDF5 converts if the stored type differs.
    H5().Dwrite(set, types[d], memory, space, H5P_DEFAULT, data[d]);
    H5().Sclose(memory);
    H5().Sclose(space);
    H5().Dclose(set);
  }
}

}  // namespace vexalo
