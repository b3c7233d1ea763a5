// The rule of the derivative-transfer family (DerivativeTransferFamily.cpp), shared with the
// module that adds the family's members outside the dispatch tables.
#pragma once

#include "Emitter.h"
#include "TransferPlan.h"

namespace kernelgen {

// Plan of member (a, b): inputs (e, 0), e = a .. a+b; levels 1 .. b-1; the classes (a, b-1),
// (a+1, b-1) and, for b >= 3, (a+1, b-2) whole, the rest of each level as far as the level
// above reads it. Members with b <= 1 are empty.
TransferPlan DerivativeTransferPlan(int a, int b, DirectionRule rule = DirectionOnPair);

// Adds the members that stand in no table of DerivativeTransferFamily.cpp, after checking the
// counts known for them; `live` holds the (a, b) of the members already emitted per side.
void AddDerivativeTransfersOutsideTables(FamilyOutput& out, std::vector<std::pair<int, int>> const& liveBra,
                                         std::vector<std::pair<int, int>> const& liveKet);

}  // namespace kernelgen
