// Kernel generator driver: kernelgen --family NAME --prefix PREFIX --shards N --out DIR
// builds one registered family and writes its declarations, tables and N member files.
// Run by CMake at build time; every failed rule check ends with exit code 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Families.h"

int main(int argc, char** argv) {
  std::string family, prefix, dir;
  int shards = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--family")) family = argv[i + 1];
    else if (!std::strcmp(argv[i], "--prefix")) prefix = argv[i + 1];
    else if (!std::strcmp(argv[i], "--out")) dir = argv[i + 1];
    else if (!std::strcmp(argv[i], "--shards")) shards = std::atoi(argv[i + 1]);
    else {
      std::fprintf(stderr, "kernelgen: unknown option %s\n", argv[i]);
      return 1;
    }
  }
  if (family.empty() || prefix.empty() || dir.empty() || shards < 1) {
    std::fprintf(stderr, "usage: kernelgen --family NAME --prefix PREFIX --shards N --out DIR\n");
    return 1;
  }
  for (auto const& f : kernelgen::Families()) {
    if (family != f.name) continue;
    kernelgen::FamilyOutput out;
    f.build(out);
    if (!kernelgen::WriteFamily(out, dir, prefix, shards, family)) {
      std::fprintf(stderr, "kernelgen: cannot write the files of %s into %s\n", family.c_str(),
                   dir.c_str());
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "kernelgen: unknown family %s\n", family.c_str());
  return 1;
}
