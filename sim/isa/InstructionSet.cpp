/*
 * Builds the table that InfoOf reads. It has three rows for the interpreter's own ops, then one
 * row for each ZEMLO_RV_INSTRUCTIONS entry, expanded in the same order as the Op enum, so an Op's
 * numeric value is directly its row index.
 */
#include "sim/isa/InstructionSet.h"

namespace sim {

namespace {
const InstructionInfo kTable[] = {
    {"(not decoded)", 0, 0, OperandFormat::None, InstructionClass::Other, Destination::None},
    {"(page end)", 0, 0, OperandFormat::None, InstructionClass::Other, Destination::None},
    {"(illegal)", 0, 0, OperandFormat::None, InstructionClass::Other, Destination::None},
#define ZEMLO_RV_ROW(name, match, mask, format, cls, dest)                                         \
    {#name, match, mask, OperandFormat::format, InstructionClass::cls, Destination::dest},
    ZEMLO_RV_INSTRUCTIONS(ZEMLO_RV_ROW)
#undef ZEMLO_RV_ROW
};
// A row added to or dropped from one list but not the other fails to compile here.
static_assert(sizeof(kTable) / sizeof(kTable[0]) == kOpCount);
} // namespace

const InstructionInfo& InfoOf(Op op) {
    return kTable[static_cast<int>(op)];
}

} // namespace sim
