// The shared table code's arithmetic, run as emitted: a direct-mapped table whose size is not a
// power of two finds a data address's entry with a multiply by the size's reciprocal, which
// must give (address >> 3) mod N for every address a program can load from, the largest
// included, and keep the loaded value in rdx.
#include "sim/models/TableCode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace sim {
namespace {

using namespace x86;

// remainder(key, value): table_code::EmitRemainder's to for key, and the value it kept in rdx
// stored to kept.
class RemainderCode {
public:
    RemainderCode(uint32_t divisor, uint8_t shift) : reciprocal_(table_code::Reciprocal(divisor)) {
        void* code = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE | PROT_EXEC,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(code, MAP_FAILED);
        begin_ = static_cast<uint8_t*>(code);
        Emitter out(begin_, begin_ + kBytes);
        out.MovRegReg(R11, RDI); // the key, where a load's site moves its address
        out.MovRegReg(RDX, RSI); // the value, where a load's site has it
        table_code::EmitRemainder(out, R9, R11, shift, divisor, &reciprocal_);
        out.MovImm(RCX, reinterpret_cast<uint64_t>(&kept_));
        out.MovMemReg(RCX, 0, RDX);
        out.MovRegReg(RAX, R9);
        out.Ret();
        EXPECT_TRUE(out.Ok());
    }
    ~RemainderCode() { munmap(begin_, kBytes); }

    uint64_t operator()(uint64_t key, uint64_t value) {
        return reinterpret_cast<uint64_t (*)(uint64_t, uint64_t)>(begin_)(key, value);
    }
    uint64_t Kept() const { return kept_; }

private:
    static constexpr size_t kBytes = 4096;
    uint64_t reciprocal_;
    uint64_t kept_ = 0;
    uint8_t* begin_ = nullptr;
};

TEST(TableCode, RemainderIsTheDivisionsForEveryKey) {
    // The sizes -lvpt allows that are not powers of two, from the smallest to the largest, and
    // ones just off a power of two, where the reciprocal's rounding is largest.
    const uint32_t divisors[] = {3, 5, 7, 1000, 1023, 1025, 12345, (1u << 24) - 1};
    for (uint32_t d : divisors) {
        RemainderCode remainder(d, 3);
        // Around zero, around multiples of d, and the largest keys, whose quotient the
        // reciprocal's estimate falls one short of.
        std::vector<uint64_t> keys = {0, 7, 8, 8ull * d - 8, 8ull * d, 8ull * d + 8,
                                      ~uint64_t{0}, ~uint64_t{0} - 8ull * d, 0x8000000000000000ull};
        uint64_t x = 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < 2000; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            keys.push_back(x >> (i % 64));
            const uint64_t multiple = ((x >> 3) / d) * d;
            keys.push_back(multiple << 3);
            keys.push_back((multiple << 3) - 8);
        }
        for (uint64_t key : keys) {
            SCOPED_TRACE("divisor " + std::to_string(d) + ", key " + std::to_string(key));
            ASSERT_EQ((key >> 3) % d, remainder(key, key ^ 0x5555));
            ASSERT_EQ(key ^ 0x5555, remainder.Kept()) << "the value in rdx was not kept";
        }
    }
}

TEST(TableCode, RemainderHonoursTheShift) {
    // Keyed by instruction a table shifts by 1, not 3: the same code with another shift.
    RemainderCode remainder(1000, 1);
    for (uint64_t key : {uint64_t{0x10000}, uint64_t{0x10002}, uint64_t{2000}, ~uint64_t{0}})
        EXPECT_EQ((key >> 1) % 1000, remainder(key, 1));
}

} // namespace
} // namespace sim
