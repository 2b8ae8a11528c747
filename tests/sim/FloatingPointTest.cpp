// The RISC-V floating-point rules that the host's unit does not give by itself.
#include "sim/isa/FloatingPoint.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>

namespace sim::fp {
namespace {

// Gives the raw bit pattern of a double, which is the form every function under test takes and
// returns; comparing bits instead of values tells -0.0 from 0.0 and one NaN payload from another.
uint64_t D(double v) {
    return std::bit_cast<uint64_t>(v);
}
// Gives the raw bit pattern of a float, for the single-precision functions, for the same reason as
// D.
uint32_t S(float v) {
    return std::bit_cast<uint32_t>(v);
}
// A signaling NaN input, set against kCanonicalNaN64, which these tests treat as quiet: equality
// with the canonical NaN raises nothing, while equality with this one raises NV.
constexpr uint64_t kSignalingNaN64 = 0x7FF4000000000000ull;
constexpr uint32_t kSignalingNaN32 = 0x7FA00000u;

// A single held in a 64-bit register counts only when its upper 32 bits are all ones. Upper bits
// of zero, upper bits with one bit clear, or a whole double's bits all read back as the canonical
// NaN.
TEST(NanBoxing, UnboxedSingleReadsAsCanonicalNaN) {
    EXPECT_EQ(UnboxS(BoxS(S(1.5f))), S(1.5f));
    EXPECT_EQ(UnboxS(0x000000003FC00000ull), kCanonicalNaN32);
    EXPECT_EQ(UnboxS(0xFFFFFFFE3FC00000ull), kCanonicalNaN32);
    EXPECT_EQ(UnboxS(D(1.0)), kCanonicalNaN32);
}

// Any NaN, whatever its sign or payload, must come out as the one canonical pattern in both
// widths.
TEST(CanonicalNaN, EveryNaNResultIsCanonical) {
    EXPECT_EQ(BitsOf(-std::numeric_limits<double>::quiet_NaN()), kCanonicalNaN64);
    EXPECT_EQ(BitsOf(std::bit_cast<double>(0xFFF8000000000123ull)), kCanonicalNaN64);
    EXPECT_EQ(BitsOf(-std::numeric_limits<float>::quiet_NaN()), kCanonicalNaN32);
    uint32_t flags = 0;
    // Host flags are cleared before the add, so the NV checked below can only come from this
    // operation.
    ClearHostFlags();
    EXPECT_EQ(ArithmeticD(Arith::Add, kSignalingNaN64, D(1.0), RTZ, flags), kCanonicalNaN64);
    // The host raised invalid itself; the guest's fflags take it from there.
    EXPECT_EQ((flags | TakeHostFlags()) & NV, NV);
}

// Operands and result are bit patterns, so signed zeros and NaN payloads are compared exactly; max
// chooses the maximum over the minimum, and flags is the exact fflags value expected.
struct MinMaxRow {
    const char* name;
    uint64_t a, b;
    bool max;
    uint64_t expected;
    uint32_t flags;
};

// Rows print as their names in test listings.
void PrintTo(const MinMaxRow& row, std::ostream* os) {
    *os << row.name;
}

class MinMaxDouble : public testing::TestWithParam<MinMaxRow> {};

// Each row starts from zero flags, so MinMaxD must set exactly the row's flags. A signaling NaN
// raises NV even though a number is returned.
TEST_P(MinMaxDouble, FollowsRiscVOrdering) {
    const MinMaxRow& row = GetParam();
    uint32_t flags = 0;
    EXPECT_EQ(MinMaxD(row.a, row.b, row.max, flags), row.expected);
    EXPECT_EQ(flags, row.flags);
}

// The last argument names each instantiated test after its row, to match PrintTo.
INSTANTIATE_TEST_SUITE_P(
    Rows, MinMaxDouble,
    testing::Values(MinMaxRow{"min_negative_zero_first", D(-0.0), D(0.0), false, D(-0.0), 0},
                    MinMaxRow{"min_negative_zero_second", D(0.0), D(-0.0), false, D(-0.0), 0},
                    MinMaxRow{"max_positive_zero_first", D(0.0), D(-0.0), true, D(0.0), 0},
                    MinMaxRow{"max_positive_zero_second", D(-0.0), D(0.0), true, D(0.0), 0},
                    MinMaxRow{"min_quiet_nan_gives_other", kCanonicalNaN64, D(2.0), false, D(2.0),
                              0},
                    MinMaxRow{"max_other_then_nan", D(-3.0), kCanonicalNaN64, true, D(-3.0), 0},
                    MinMaxRow{"signaling_nan_gives_other_and_invalid", kSignalingNaN64, D(2.0),
                              false, D(2.0), NV},
                    MinMaxRow{"two_nans_give_canonical", kSignalingNaN64, 0xFFF8000000000001ull,
                              true, kCanonicalNaN64, NV},
                    MinMaxRow{"ordinary_min", D(-1.0), D(1.0), false, D(-1.0), 0},
                    MinMaxRow{"ordinary_max", D(-1.0), D(1.0), true, D(1.0), 0}),
    [](const testing::TestParamInfo<MinMaxRow>& info) { return std::string(info.param.name); });

TEST(MinMaxSingle, NegativeZeroAndNaN) {
    // flags builds up across the calls: it is still 0 after a zero ordering and a quiet NaN, so
    // neither raises anything. Two signaling NaNs then give the canonical NaN and NV.
    uint32_t flags = 0;
    EXPECT_EQ(MinMaxS(S(0.0f), S(-0.0f), false, flags), S(-0.0f));
    EXPECT_EQ(MinMaxS(kCanonicalNaN32, S(5.0f), true, flags), S(5.0f));
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(MinMaxS(kSignalingNaN32, kSignalingNaN32, true, flags), kCanonicalNaN32);
    EXPECT_EQ(flags, NV);
}

struct ToIntRow {
    const char* name;
    double value;
    IntKind kind;
    int mode;
    uint64_t expected; // the register value: 32-bit results sign-extended
    uint32_t flags;
};

// Rows print as their names in test listings.
void PrintTo(const ToIntRow& row, std::ostream* os) {
    *os << row.name;
}

class ConvertToInteger : public testing::TestWithParam<ToIntRow> {};

// Host flags are cleared before the call and must still be clear after it, so ToInteger may report
// only through its own flags argument.
TEST_P(ConvertToInteger, SaturatesAndRounds) {
    const ToIntRow& row = GetParam();
    uint32_t flags = 0;
    ClearHostFlags();
    EXPECT_EQ(ToInteger(row.value, row.kind, row.mode, flags), row.expected);
    EXPECT_EQ(flags, row.flags);
    EXPECT_EQ(TakeHostFlags(), 0u) << "the conversion leaked host flags";
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Rows near the 32-bit edge: 2147483647.9 under RTZ truncates into range (NX only), but
// 2147483647.5 under RNE is a tie that goes to the even 2147483648, which is out of range, so the
// result saturates with NV. For WU, -0.5 truncates to 0 with NX, while -1.0 is out of range and
// gives NV.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConvertToInteger,
    testing::Values(
        ToIntRow{"w_nan_is_max", kNaN, IntKind::W, RNE, 0x7FFFFFFFull, NV},
        ToIntRow{"wu_nan_is_max_sign_extended", kNaN, IntKind::WU, RNE, ~0ull, NV},
        ToIntRow{"l_nan_is_max", kNaN, IntKind::L, RNE, 0x7FFFFFFFFFFFFFFFull, NV},
        ToIntRow{"lu_minus_inf_is_zero", -kInf, IntKind::LU, RNE, 0, NV},
        ToIntRow{"w_overflow", 3e9, IntKind::W, RTZ, 0x7FFFFFFFull, NV},
        ToIntRow{"w_underflow", -3e9, IntKind::W, RTZ, 0xFFFFFFFF80000000ull, NV},
        ToIntRow{"w_just_below_overflow_truncates", 2147483647.9, IntKind::W, RTZ, 0x7FFFFFFFull,
                 NX},
        ToIntRow{"w_rounds_up_into_overflow", 2147483647.5, IntKind::W, RNE, 0x7FFFFFFFull, NV},
        ToIntRow{"wu_negative_fraction_rounds_to_zero", -0.5, IntKind::WU, RTZ, 0, NX},
        ToIntRow{"wu_minus_one_is_invalid", -1.0, IntKind::WU, RTZ, 0, NV},
        ToIntRow{"wu_top_value_sign_extends", 4294967295.0, IntKind::WU, RNE, ~0ull, 0},
        ToIntRow{"l_two_to_63_overflows", 9223372036854775808.0, IntKind::L, RNE,
                 0x7FFFFFFFFFFFFFFFull, NV},
        ToIntRow{"l_minus_two_to_63_is_exact", -9223372036854775808.0, IntKind::L, RNE,
                 0x8000000000000000ull, 0},
        ToIntRow{"lu_two_to_64_overflows", 18446744073709551616.0, IntKind::LU, RNE, ~0ull, NV},
        ToIntRow{"rne_tie_to_even", 2.5, IntKind::L, RNE, 2, NX},
        ToIntRow{"rmm_tie_away", 2.5, IntKind::L, RMM, 3, NX},
        ToIntRow{"rmm_negative_tie_away", -2.5, IntKind::L, RMM, static_cast<uint64_t>(-3), NX},
        ToIntRow{"rdn_negative", -2.1, IntKind::L, RDN, static_cast<uint64_t>(-3), NX},
        ToIntRow{"rup_positive", 2.1, IntKind::L, RUP, 3, NX}),
    [](const testing::TestParamInfo<ToIntRow>& info) { return std::string(info.param.name); });

struct ArithRow {
    const char* name;
    Arith op;
    double a, b;
    int mode;
    double expected;
    uint32_t flags;
};

// Rows print as their names in test listings.
void PrintTo(const ArithRow& row, std::ostream* os) {
    *os << row.name;
}

class DoubleArithmetic : public testing::TestWithParam<ArithRow> {};

// Unlike the integer conversions, flags left in the host's unit are merged in here, and only the
// combined set must equal the row's flags. A wrong result prints in hexfloat so the last bit
// shows.
TEST_P(DoubleArithmetic, RoundsInTheGivenMode) {
    const ArithRow& row = GetParam();
    uint32_t flags = 0;
    ClearHostFlags();
    const uint64_t result = ArithmeticD(row.op, D(row.a), D(row.b), row.mode, flags);
    flags |= TakeHostFlags();
    EXPECT_EQ(result, D(row.expected)) << std::hexfloat << std::bit_cast<double>(result);
    EXPECT_EQ(flags, row.flags);
}

const double kTie = 0x1p-53; // 1 + kTie lies halfway between 1 and the next double

// Worked rows: 2^-54 is below half an ulp of 1, so even RMM stays at 1. 2^1023 times 2 overflows:
// RMM gives infinity and RTZ gives the largest finite double, both with OF and NX. 2^-1070 times
// 1.5*2^-4 is 1.5 times 2^-1074, the smallest subnormal, a tie that RMM carries away to 2^-1073
// with UF and NX.
INSTANTIATE_TEST_SUITE_P(
    Rows, DoubleArithmetic,
    testing::Values(
        ArithRow{"rmm_tie_goes_away", Arith::Add, 1.0, kTie, RMM, 1.0 + 0x1p-52, NX},
        ArithRow{"rne_tie_goes_even", Arith::Add, 1.0, kTie, RNE, 1.0, NX},
        ArithRow{"rmm_negative_tie", Arith::Sub, -1.0, kTie, RMM, -1.0 - 0x1p-52, NX},
        ArithRow{"rmm_below_tie_goes_near", Arith::Add, 1.0, 0x1p-54, RMM, 1.0, NX},
        ArithRow{"rtz_does_not_round_up", Arith::Div, 2.0, 3.0, RTZ, 0x1.5555555555555p-1, NX},
        ArithRow{"rup_rounds_up", Arith::Div, 2.0, 3.0, RUP, 0x1.5555555555556p-1, NX},
        ArithRow{"rmm_overflow_to_infinity", Arith::Mul, 0x1p1023, 2.0, RMM, kInf, OF | NX},
        ArithRow{"rtz_overflow_to_max", Arith::Mul, 0x1p1023, 2.0, RTZ,
                 std::numeric_limits<double>::max(), OF | NX},
        ArithRow{"rmm_exact_is_quiet", Arith::Mul, 1.5, 2.0, RMM, 3.0, 0},
        ArithRow{"rmm_divide_by_zero", Arith::Div, 1.0, 0.0, RMM, kInf, DZ},
        ArithRow{"rmm_tiny_inexact_underflows", Arith::Mul, 0x1p-1070, 0x1.8p-4, RMM, 0x1p-1073,
                 UF | NX},
        ArithRow{"rmm_sum_far_below_ulp_is_inexact", Arith::Add, 0x1p1023, 1.0, RMM, 0x1p1023, NX}),
    [](const testing::TestParamInfo<ArithRow>& info) { return std::string(info.param.name); });

TEST(Fused, InfinityTimesZeroIsInvalidEvenWithQuietNaNAddend) {
    uint32_t flags = 0;
    ClearHostFlags();
    // A quiet NaN addend would pass through quietly on its own; the infinity-times-zero product
    // must still raise NV, taken from either flags source.
    EXPECT_EQ(FusedD(Fused::MulAdd, D(kInf), D(0.0), kCanonicalNaN64, RNE, flags), kCanonicalNaN64);
    EXPECT_EQ((flags | TakeHostFlags()) & NV, NV);
}

TEST(Fused, NegatedFormsAndRoundTiesAway) {
    // flags is never checked in this test, only the results.
    uint32_t flags = 0;
    // -(2 * 3) - 1 and -(2 * 3) + 1
    EXPECT_EQ(FusedD(Fused::NegMulAdd, D(2.0), D(3.0), D(1.0), RNE, flags), D(-7.0));
    EXPECT_EQ(FusedD(Fused::NegMulSub, D(2.0), D(3.0), D(1.0), RNE, flags), D(-5.0));
    // MulSub is 2 * 3 - 1.
    EXPECT_EQ(FusedD(Fused::MulSub, D(2.0), D(3.0), D(1.0), RNE, flags), D(5.0));
    // 1 * 1 + 2^-53 is a tie: away from zero under RMM only.
    EXPECT_EQ(FusedD(Fused::MulAdd, D(1.0), D(1.0), D(kTie), RMM, flags), D(1.0 + 0x1p-52));
    EXPECT_EQ(FusedD(Fused::MulAdd, D(1.0), D(1.0), D(kTie), RNE, flags), D(1.0));
}

TEST(Compare, QuietEqualitySignalingOrder) {
    // Eq is a quiet comparison: it raises NV only for a signaling NaN. Lt signals for any NaN,
    // even a quiet one. flags is reset between cases so each NV can be traced to one call. -0.0
    // and 0.0 are equal, so Le holds and Lt does not.
    uint32_t flags = 0;
    EXPECT_EQ(CompareD(Compare::Eq, kCanonicalNaN64, D(1.0), flags), 0u);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(CompareD(Compare::Eq, kSignalingNaN64, D(1.0), flags), 0u);
    EXPECT_EQ(flags, NV);
    flags = 0;
    EXPECT_EQ(CompareD(Compare::Lt, kCanonicalNaN64, D(1.0), flags), 0u);
    EXPECT_EQ(flags, NV);
    flags = 0;
    EXPECT_EQ(CompareD(Compare::Le, D(-0.0), D(0.0), flags), 1u);
    EXPECT_EQ(CompareD(Compare::Lt, D(-0.0), D(0.0), flags), 0u);
    EXPECT_EQ(flags, 0u);
}

TEST(Classify, EveryClassHasItsBit) {
    // ClassifyD returns a single bit, in this order: -inf, negative normal, negative subnormal,
    // -0, +0, positive subnormal, positive normal, +inf, signaling NaN, quiet NaN.
    // 0x800FFFFFFFFFFFFF is a negative subnormal and 1 is the smallest positive subnormal.
    EXPECT_EQ(ClassifyD(D(-kInf)), 1u << 0);
    EXPECT_EQ(ClassifyD(D(-1.0)), 1u << 1);
    EXPECT_EQ(ClassifyD(0x800FFFFFFFFFFFFFull), 1u << 2);
    EXPECT_EQ(ClassifyD(D(-0.0)), 1u << 3);
    EXPECT_EQ(ClassifyD(D(0.0)), 1u << 4);
    EXPECT_EQ(ClassifyD(1), 1u << 5);
    EXPECT_EQ(ClassifyD(D(1.0)), 1u << 6);
    EXPECT_EQ(ClassifyD(D(kInf)), 1u << 7);
    EXPECT_EQ(ClassifyD(kSignalingNaN64), 1u << 8);
    EXPECT_EQ(ClassifyD(kCanonicalNaN64), 1u << 9);
    EXPECT_EQ(ClassifyS(kSignalingNaN32), 1u << 8);
    // A double's bits are not a boxed single, so they unbox to the canonical NaN and classify as
    // quiet.
    EXPECT_EQ(ClassifyS(UnboxS(D(1.0))), 1u << 9);
}

TEST(IntegerConversion, RoundsLargeIntegersInTheGivenMode) {
    uint32_t flags = 0;
    const uint64_t twoTo53Plus1 = (1ull << 53) + 1; // a tie between 2^53 and 2^53 + 2
    EXPECT_EQ(IntegerToD(twoTo53Plus1, IntKind::L, RNE, flags), D(0x1p53));
    EXPECT_EQ(IntegerToD(twoTo53Plus1, IntKind::L, RMM, flags), D(0x1p53 + 2));
    EXPECT_EQ(IntegerToD(twoTo53Plus1, IntKind::L, RUP, flags), D(0x1p53 + 2));
    // As LU, ~0 is 2^64 - 1; RTZ gives the largest double below 2^64. As L, the same bits are -1,
    // which converts exactly.
    EXPECT_EQ(IntegerToD(~0ull, IntKind::LU, RTZ, flags), D(0x1.fffffffffffffp63));
    EXPECT_EQ(IntegerToD(~0ull, IntKind::L, RNE, flags), D(-1.0));
    EXPECT_EQ(IntegerToD(0xFFFFFFFFull, IntKind::WU, RNE, flags), D(4294967295.0));
    // 0x1000001 is 2^24 + 1, halfway between the singles 2^24 and 2^24 + 2: RMM rounds away to
    // 16777218 and RNE rounds to the even 16777216.
    EXPECT_EQ(IntegerToS(0x1000001ull, IntKind::W, RMM, flags), S(16777218.0f));
    EXPECT_EQ(IntegerToS(0x1000001ull, IntKind::W, RNE, flags), S(16777216.0f));
}

TEST(Narrowing, DoubleToSingleRoundTiesAway) {
    uint32_t flags = 0;
    const double tie = 1.0 + 0x1p-24; // halfway between two singles
    EXPECT_EQ(DoubleToS(D(tie), RMM, flags), S(1.0f + 0x1p-23f));
    EXPECT_EQ(DoubleToS(D(tie), RNE, flags), S(1.0f));
    // flags builds up over all three calls, so only the NV bit from the signaling NaN is checked.
    EXPECT_EQ(DoubleToS(kSignalingNaN64, RMM, flags), kCanonicalNaN32);
    EXPECT_EQ(flags & NV, NV);
}

} // namespace
} // namespace sim::fp
