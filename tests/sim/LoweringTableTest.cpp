// The translator's lowering table against the instruction table: one row for every
// instruction, and rows that agree with what the instruction is.
#include "sim/isa/DecodedInstruction.h"
#include "sim/jit/Lowering.h"

#include <gtest/gtest.h>

#include <vector>

namespace sim {
namespace {

TEST(LoweringTable, EveryInstructionHasExactlyOneRow) {
    std::vector<int> rows(kOpCount, 0);
    for (const LoweringRow& row : LoweringRows())
        ++rows[static_cast<size_t>(row.op)];
    for (int op = 0; op < kOpCount; ++op) {
        const char* name = InfoOf(static_cast<Op>(op)).name;
        EXPECT_EQ(op >= kFirstInstruction ? 1 : 0, rows[static_cast<size_t>(op)]) << name;
    }
}

// The interpreter's loop keeps what ends a block other than a jump or a branch; a load or a
// store is translated with its access's size; a branch or a jump ends its block.
TEST(LoweringTable, RowsAgreeWithTheInstructionTable) {
    for (const LoweringRow& row : LoweringRows()) {
        const InstructionInfo& info = InfoOf(row.op);
        SCOPED_TRACE(info.name);
        const LoweringKind kind = row.lowering.kind;
        const bool endsBlock = EndsBlock(row.op);
        EXPECT_EQ(endsBlock && info.cls != InstructionClass::Branch,
                  kind == LoweringKind::Interpreter);
        if (kind == LoweringKind::Load || kind == LoweringKind::Store) {
            EXPECT_EQ(kind == LoweringKind::Load ? InstructionClass::Load : InstructionClass::Store,
                      info.cls);
            EXPECT_TRUE(row.lowering.size == 1 || row.lowering.size == 2 ||
                        row.lowering.size == 4 || row.lowering.size == 8);
            EXPECT_EQ(row.lowering.fp, info.destination == Destination::Float ||
                                           (info.cls == InstructionClass::Store &&
                                            info.format == OperandFormat::S &&
                                            info.name[0] == 'F'));
        }
        const bool transfer = kind == LoweringKind::Branch || kind == LoweringKind::Jump ||
                              kind == LoweringKind::JumpIndirect;
        EXPECT_EQ(info.cls == InstructionClass::Branch, transfer);
        if (transfer) {
            EXPECT_TRUE(endsBlock);
        }
        if (row.lowering.word) { // the W forms
            EXPECT_EQ('W', info.name[std::char_traits<char>::length(info.name) - 1]);
        }
        EXPECT_EQ(LoweringOf(row.op).kind, kind); // the index by op finds the row
    }
}

} // namespace
} // namespace sim
