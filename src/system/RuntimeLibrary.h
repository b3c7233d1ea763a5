// Shared libraries opened at run time, when a job first needs them, instead of linked: jobs
// that never use one start without loading it. The caller's subsystem links the platform's
// dynamic-loading library.
#pragma once

#include <dlfcn.h>

#include "system/RunStatus.h"

namespace vexalo {

// Opens the library file `path` with the dlopen `flags`; `kind` names it in the message
// ("HDF5", "xtb"). Stops the run when it cannot be loaded.
inline void* OpenRuntimeLibrary(const char* kind, const char* path, int flags) {
  void* handle = dlopen(path, flags);
  if (!handle)
    RunStatus::ErrorTerminate("Fail to load the %s library \"%s\": %s. (in %s at line %d, %s)", kind,
                              path, dlerror(), VEXALO_WHERE);
  return handle;
}

// *target = the entry point `name` of the library opened from `path`; stops the run when the
// library has no such symbol.
template <typename T>
void ResolveRuntimeSymbol(void* handle, const char* kind, const char* path, const char* name,
                          T* target) {
  *target = reinterpret_cast<T>(dlsym(handle, name));
  if (!*target)
    RunStatus::ErrorTerminate("The %s library \"%s\" has no symbol \"%s\". (in %s at line %d, %s)", kind,
                              path, name, VEXALO_WHERE);
}

}  // namespace vexalo
