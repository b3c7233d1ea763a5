// A stand-in for a PLUMED kernel, loaded by the tests through PLUMED_KERNEL: it exports the
// C interface (plumed_create, plumed_cmd, plumed_cmd_nothrow, plumed_finalize), appends every
// command with its value to the file named by FAKE_PLUMED_RECORD, and at "calc" writes the
// constant force given by FAKE_PLUMED_FORCE ("fx fy fz") on every atom. "init" fails, through
// the error handler, when the input file does not exist.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct State {
  int natoms = 0;
  std::string dat;
  double* forces = nullptr;
};

void Record(const char* text) {
  const char* path = std::getenv("FAKE_PLUMED_RECORD");
  if (path == nullptr) return;
  FILE* f = std::fopen(path, "a");
  if (f == nullptr) return;
  std::fputs(text, f);
  std::fputc('\n', f);
  std::fclose(f);
}

std::string Doubles(const void* v, int n) {
  std::string out;
  char buffer[64];
  for (int i = 0; i < n; ++i) {
    std::snprintf(buffer, sizeof buffer, " %.10g", static_cast<const double*>(v)[i]);
    out += buffer;
  }
  return out;
}

// Returns an error message, or an empty string.
std::string Command(State* s, const char* key, const void* v) {
  std::string k = key;
  std::string line = k;
  if (k == "setRealPrecision" || k == "setNatoms" || k == "setStep") {
    line += " " + std::to_string(*static_cast<const int*>(v));
    if (k == "setNatoms") s->natoms = *static_cast<const int*>(v);
  } else if (k == "setMDEnergyUnits" || k == "setMDLengthUnits" || k == "setMDTimeUnits" ||
             k == "setTimestep" || k == "setEnergy" || k == "setMDMassUnits") {
    line += Doubles(v, 1);
  } else if (k == "setMDEngine" || k == "setLogFile" || k == "setPlumedDat" || k == "readInputLines") {
    line += std::string(" ") + static_cast<const char*>(v);
    if (k == "setPlumedDat") s->dat = static_cast<const char*>(v);
  } else if (k == "setPositions") {
    line += Doubles(v, 3 * s->natoms);
  } else if (k == "setMasses") {
    line += Doubles(v, s->natoms);
  } else if (k == "setBox") {
    line += Doubles(v, 9);
  } else if (k == "setForces") {
    s->forces = static_cast<double*>(const_cast<void*>(v));
  } else if (k == "init") {
    FILE* f = std::fopen(s->dat.c_str(), "r");
    if (f == nullptr) {
      Record(line.c_str());
      return "cannot find file " + s->dat;
    }
    std::fclose(f);
  } else if (k == "calc") {
    double fx = 0.0, fy = 0.0, fz = 0.0;
    const char* force = std::getenv("FAKE_PLUMED_FORCE");
    if (force != nullptr) std::sscanf(force, "%lf %lf %lf", &fx, &fy, &fz);
    for (int i = 0; s->forces != nullptr && i < s->natoms; ++i) {
      s->forces[3 * i] += fx;
      s->forces[3 * i + 1] += fy;
      s->forces[3 * i + 2] += fz;
    }
  }
  Record(line.c_str());
  return std::string();
}

}  // namespace

extern "C" {

struct plumed {
  void* p;
};

struct plumed_nothrow_handler {
  void* ptr;
  void (*handler)(void*, int, const char*, const void*);
};

plumed plumed_create() {
  Record("create");
  return plumed{new State()};
}

void plumed_cmd(plumed p, const char* key, const void* val) {
  std::string error = Command(static_cast<State*>(p.p), key, val);
  if (!error.empty()) {
    std::fprintf(stderr, "fake PLUMED: %s\n", error.c_str());
    std::abort();
  }
}

void plumed_cmd_nothrow(plumed p, const char* key, const void* val, plumed_nothrow_handler h) {
  std::string error = Command(static_cast<State*>(p.p), key, val);
  if (!error.empty() && h.handler != nullptr) h.handler(h.ptr, 1, error.c_str(), nullptr);
}

void plumed_finalize(plumed p) {
  Record("finalize");
  delete static_cast<State*>(p.p);
}

}  // extern "C"
