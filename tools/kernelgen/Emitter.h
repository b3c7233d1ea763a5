// Common emitter of the kernel generator: the output of one family (declarations, tables,
// members), the shard writer and small formatting helpers shared by every family module.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kernelgen {

// One generated function: its declaration inside the class body, its definition, and an
// estimate of its compile cost (statements), used to balance the translation units.
struct Member {
  std::string declaration;  // e.g. "static void DoHRR_X_1_1(vexalo::Vec3D const&, int, ...);"
  std::string definition;   // full definition, qualified with the class name
  std::size_t weight = 1;
};

// Everything one family contributes. The driver writes:
//   <prefix>.inc        declarations, included inside the class body of `className`;
//   <prefix>_Tables.cpp `tables` (dispatch tables, constant data), with `includes`;
//   <prefix>_<k>.cpp    the members, spread over the shards by weight.
struct FamilyOutput {
  std::string className;              // e.g. "GTOHorizontalRecursionRelation"
  std::vector<std::string> includes;  // headers every generated file of the family includes
  std::string summary;                // one line, opens every generated file
  std::vector<std::string> extraDeclarations;  // tables, typedef-dependent members
  std::string tables;
  std::vector<Member> members;
};

// Double literal that reads back to exactly the same double ("%.17g", always a floating literal).
std::string Literal(double v);
// printf into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Writes the family's files into `dir`; a file whose content is unchanged is not rewritten, so
// nothing recompiles after a generator rebuild that emits the same code. Returns false on an
// I/O error.
bool WriteFamily(FamilyOutput const& out, std::string const& dir, std::string const& prefix,
                 int shards, std::string const& familyName);

}  // namespace kernelgen

namespace kernelgen {
// Stops the generator with a message when a rule check fails (exit code 1 fails the build).
void Require(bool ok, std::string const& what);
}  // namespace kernelgen
