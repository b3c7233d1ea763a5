// Emission of transfer kernels from a TransferPlan, in the two argument forms of the program:
// the pointer-list form (int n, Vec3D const& V, double** v) of the older and derivative
// families, and the row form (Vec3D const& V, int X, in, scratch, out) of the energy path.
#pragma once

#include <string>
#include <vector>

#include "Emitter.h"

#include "TransferPlan.h"

namespace kernelgen {

// Pointer-list form. Class (e, j) lives in slot SlotOf(e, j) = j(b+1) - j(j-1)/2 + (e-a).
// Bra layout: element P of copy k at P*n + k; ket layout: row r, element P at r*size + P.
// Returns the member and, for plans above ChunkSteps, its parts <name>_Part<k>, which the
// member calls in order (each part is its own unit of compilation work). A family whose ket
// members must stay one loop over the rows passes a larger chunkSteps.
const std::size_t ChunkSteps = 1200;
std::vector<Member> EmitListMember(std::string const& cls, std::string const& name, std::string const& comment,
                                   TransferPlan const& plan, bool bra, std::size_t chunkSteps = ChunkSteps);
int SlotOf(TransferPlan const& plan, int e, int j);

// Row form of the energy path, for the classes (e, 0), e = a .. a+b, concatenated in each input
// row and the result class (a, b) as the output row; intermediates are locals of one row.
// Ket: row r of the input at r*In, of the output at r*Out. Bra: component k of the input at
// k*X + x, result element P at P*X + x, for the ket index x.
std::string EmitRowKernel(std::string const& qualifiedName, TransferPlan const& plan, bool bra);

}  // namespace kernelgen
