// Where a signal may take translated code's budget: a block's budget check written by the
// emitter as the translator writes it, with the budget the handler must leave at each of its
// instructions, so that the check's subtraction leaves zero rather than wrapping around.
#include "sim/jit/BudgetBreak.h"
#include "sim/jit/EngineAbi.h"
#include "sim/jit/X86Emitter.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

using namespace x86;

struct CheckRow {
    const char* name;
    int32_t count; // the block's instructions: an 8-bit or a 32-bit immediate
};

void PrintTo(const CheckRow& row, std::ostream* os) {
    *os << row.name;
}

class BudgetCheck : public testing::TestWithParam<CheckRow> {};

TEST_P(BudgetCheck, KeepsTheBlocksCountOnlyBetweenCompareAndSubtraction) {
    const int32_t count = GetParam().count;
    uint8_t code[64] = {};
    Emitter out(code, code + sizeof code);
    out.AluRegImm(kAdd, RAX, 1); // code before the block
    uint8_t* const compare = out.Here();
    out.AluRegImm(kCmp, abi::kBudget, count);
    uint8_t* const jump = out.Here();
    out.Jcc(B);
    uint8_t* const subtract = out.Here();
    out.AluRegImm(kSub, abi::kBudget, count);
    uint8_t* const after = out.Here();
    out.AluRegImm(kAdd, abi::kBudget, count); // a fault exit's give-back: no check of its own
    ASSERT_TRUE(out.Ok());

    EXPECT_EQ(budgetbreak::BudgetToKeep(compare), 0u);
    EXPECT_EQ(budgetbreak::BudgetToKeep(jump), static_cast<uint64_t>(count));
    EXPECT_EQ(budgetbreak::BudgetToKeep(subtract), static_cast<uint64_t>(count));
    EXPECT_EQ(budgetbreak::BudgetToKeep(after), 0u);

    uint64_t budget = 1000;
    EXPECT_EQ(budgetbreak::Take(jump, budget), 1000u - count);
    EXPECT_EQ(budget, static_cast<uint64_t>(count));
    EXPECT_EQ(budgetbreak::Take(jump, budget), 0u); // a second signal finds nothing to take
    budget = 1000;
    EXPECT_EQ(budgetbreak::Take(compare, budget), 1000u);
    EXPECT_EQ(budget, 0u);
    budget = 0; // a budget already spent
    EXPECT_EQ(budgetbreak::Take(compare, budget), 0u);
}

INSTANTIATE_TEST_SUITE_P(Counts, BudgetCheck,
                         testing::Values(CheckRow{"small_block", 5},
                                         CheckRow{"largest_8_bit_count", 127},
                                         CheckRow{"32_bit_count", 300}),
                         [](const testing::TestParamInfo<CheckRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace sim
