// The guest's layout, brk and the mmap family, and what GuestMemory lets through.
#include "sim/linux/AddressSpace.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace sim {
namespace {

constexpr uint64_t kPage = GuestMemory::kPageSize;
constexpr uint8_t kReadWrite = GuestMemory::kReadable | GuestMemory::kWritable;

// Each test gets a fresh GuestMemory and an AddressSpace built over it; memory is declared before
// space, so it is constructed first and already exists when space's initializer receives it.
class AddressSpaceTest : public testing::Test {
protected:
    GuestMemory memory;
    AddressSpace space{memory};
};

// A 100-byte request still takes a whole page. The second, three-page mapping is expected to end
// exactly where the first begins, so the test expects placement downward from MmapTop with no gap.
TEST_F(AddressSpaceTest, MappingsAreDisjointPageAlignedAndTopDown) {
    const uint64_t a = space.Map(100, kReadWrite);
    const uint64_t b = space.Map(3 * kPage, kReadWrite);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(a % kPage, 0u);
    EXPECT_EQ(b + 3 * kPage, a);
    EXPECT_LE(a + kPage, space.MmapTop());
}

TEST_F(AddressSpaceTest, UnmappedMemoryFaultsAndComesBackZeroed) {
    // One MiB is mapped, written, unmapped and mapped again. The fresh mapping is expected at the
    // same address, and the word written earlier must read back as zero rather than 0xDEADBEEF.
    const uint64_t a = space.Map(1 << 20, kReadWrite);
    memory.Store<uint64_t>(a + 64, 0xDEADBEEF);
    ASSERT_TRUE(space.Unmap(a, 1 << 20));
    uint64_t value = 0;
    EXPECT_FALSE(memory.Read(a + 64, &value, 8)) << "an unmapped page cannot be read";
    const uint64_t again = space.Map(1 << 20, kReadWrite);
    EXPECT_EQ(again, a);
    EXPECT_EQ(memory.Load<uint64_t>(a + 64), 0u);
}

TEST_F(AddressSpaceTest, RemapKeepsContentAndAccessWhenMoving) {
    const uint64_t a = space.Map(kPage, kReadWrite);
    // The second mapping is placed directly below a, so the remap is expected to move a rather
    // than extend it.
    const uint64_t blocker = space.Map(kPage, kReadWrite); // just below a: a cannot grow down
    (void)blocker;
    memory.Store<uint64_t>(a, 42);
    // The last argument permits moving; the test expects the stored 42, read-write access for all
    // 64 pages, and no mapping left at the old address.
    const uint64_t grown = space.Remap(a, kPage, 64 * kPage, true);
    ASSERT_NE(grown, 0u);
    EXPECT_EQ(memory.Load<uint64_t>(grown), 42u);
    EXPECT_TRUE(memory.Allows(grown, 64 * kPage, kReadWrite));
    EXPECT_FALSE(memory.IsMapped(a, 1)) << "the old place is given back";
    // Growing grown from 64 to 128 pages without permission to move is expected to fail and return
    // 0.
    EXPECT_EQ(space.Remap(grown, 64 * kPage, 128 * kPage, false), 0u)
        << "cannot grow in place into the mapping above without MREMAP_MAYMOVE";
}

TEST_F(AddressSpaceTest, RequestsBeyondFourGibibytesWorkAndBeyondTheAddressSpaceFail) {
    // A request the size of the whole guest space cannot fit, because the lowest addresses are
    // excluded from it.
    EXPECT_EQ(space.Map(GuestMemory::kSize, kReadWrite), 0u);
    const uint64_t six = uint64_t{6} << 30;
    const uint64_t a = space.Map(six, kReadWrite, false);
    const uint64_t b = space.Map(six, kReadWrite, false);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // Two 6 GiB regions must not overlap: one ends at or below where the other starts.
    EXPECT_TRUE(b + six <= a || a + six <= b);
    memory.Store<uint8_t>(a + six - 1, 7); // the last page is there
    EXPECT_EQ(memory.Load<uint8_t>(a + six - 1), 7);
}

TEST_F(AddressSpaceTest, BrkGrowsIntoFreeSpaceOnly) {
    // The break start 0x80123 rounds up to the next page, 0x81000, which Brk(0) reports.
    space.SetBrkStart(0x80123);
    EXPECT_EQ(space.Brk(0), 0x81000u);
    EXPECT_EQ(space.Brk(0x90000), 0x90000u);
    // Raising the break to 0x90000 maps 0x90000 - 0x81000 = 0xF000 bytes, that is 15 pages,
    // read-write.
    EXPECT_TRUE(memory.Allows(0x81000, 0xF000, kReadWrite));
    EXPECT_EQ(space.Brk(0x1000), 0x90000u) << "below the start: unchanged";
    // 5 GiB + 0x81000 checks that the break may move past the 32-bit range.
    const uint64_t beyond = (uint64_t{5} << 30) + 0x81000;
    EXPECT_EQ(space.Brk(beyond), beyond) << "past 4 GiB";
    ASSERT_TRUE(space.MapFixed(beyond + (1 << 20), kPage, kReadWrite));
    // Moving the break 2 MiB past beyond would cover the page mapped 1 MiB past it, so the break
    // is expected to stay at beyond.
    EXPECT_EQ(space.Brk(beyond + (2 << 20)), beyond) << "into a mapping: refused";
    EXPECT_EQ(space.Brk(0x90000), 0x90000u);
    EXPECT_FALSE(memory.IsMapped(0x90000, 1)) << "the heap's pages above the break are gone";
}

TEST_F(AddressSpaceTest, ProtectionIsKeptPerPage) {
    const uint64_t a = space.Map(2 * kPage, kReadWrite);
    ASSERT_TRUE(memory.Protect(a, kPage, GuestMemory::kReadable));
    EXPECT_FALSE(memory.Allows(a, 1, GuestMemory::kWritable));
    EXPECT_TRUE(memory.Allows(a, 1, GuestMemory::kReadable));
    // The 8 bytes from a + kPage - 4 cover the read-only first page and the writable second page,
    // so write access is refused.
    EXPECT_FALSE(memory.Allows(a + kPage - 4, 8, GuestMemory::kWritable)) << "straddles both";
    EXPECT_TRUE(memory.Allows(a + kPage, 8, GuestMemory::kWritable));
    // a is the lowest mapping, so the page below it is unmapped and the whole Protect is expected
    // to fail.
    EXPECT_FALSE(memory.Protect(a - kPage, 2 * kPage, kReadWrite)) << "a page is not mapped";
}

// The stack as Linux lays it out for a stack limit: at the top, that large, then a guard gap
// that no mapping takes, then the mmap area.
struct LayoutRow {
    // Stack resource limit in bytes, as passed to StackSizeFor.
    uint64_t limit;
    // Stack size expected from StackSizeFor for that limit.
    uint64_t stackSize;
};

class StackLayout : public testing::TestWithParam<LayoutRow> {};

TEST_P(StackLayout, StackGuardGapAndMmapArea) {
    const LayoutRow row = GetParam();
    GuestMemory memory;
    AddressSpace space(memory, AddressSpace::StackSizeFor(row.limit));
    EXPECT_EQ(space.StackSize(), row.stackSize);
    const uint64_t bottom = AddressSpace::kStackTop - row.stackSize;
    EXPECT_EQ(space.StackBottom(), bottom);
    EXPECT_TRUE(memory.Allows(bottom, row.stackSize, kReadWrite));
    EXPECT_FALSE(memory.IsMapped(bottom - 1, 1));
    EXPECT_FALSE(memory.IsMapped(AddressSpace::kStackTop, 1)) << "beyond the top";
    // Addresses from just below the stack bottom down to bottom - kStackGuardGap, inclusive, are
    // expected to count as overflow, but the bottom itself is not.
    EXPECT_TRUE(space.IsStackOverflow(bottom - 1));
    EXPECT_TRUE(space.IsStackOverflow(bottom - AddressSpace::kStackGuardGap));
    EXPECT_FALSE(space.IsStackOverflow(bottom));
    EXPECT_LE(space.MmapTop(), bottom - AddressSpace::kStackGuardGap);
    EXPECT_GE(AddressSpace::kStackTop - space.MmapTop(), AddressSpace::kSmallestStackGap);
    const uint64_t mapped = space.Map(kPage, kReadWrite);
    EXPECT_EQ(mapped, space.MmapTop() - kPage) << "the first mapping lies just below the gap";
}

// An 8 MiB limit is kept as it is; 8 MiB + 1 rounds up to the next page; 4096 is raised to
// kSmallestStackSize; RLIM_INFINITY gives kUnlimitedStackSize; and 1 TiB is capped at
// kLargestStackSize.
INSTANTIATE_TEST_SUITE_P(
    Limits, StackLayout,
    testing::Values(LayoutRow{uint64_t{8} << 20, uint64_t{8} << 20},
                    LayoutRow{(uint64_t{8} << 20) + 1, (uint64_t{8} << 20) + kPage},
                    LayoutRow{uint64_t{1} << 30, uint64_t{1} << 30},
                    LayoutRow{4096, AddressSpace::kSmallestStackSize},
                    LayoutRow{RLIM_INFINITY, AddressSpace::kUnlimitedStackSize},
                    LayoutRow{uint64_t{1} << 40, AddressSpace::kLargestStackSize}));

TEST(GuestMemory, BoundsExcludeTheNullGuardAndTheTop) {
    EXPECT_FALSE(GuestMemory::Contains(0, 1));
    EXPECT_FALSE(GuestMemory::Contains(GuestMemory::kLowest - 1, 1));
    EXPECT_TRUE(GuestMemory::Contains(GuestMemory::kLowest, 8));
    EXPECT_TRUE(GuestMemory::Contains(GuestMemory::kSize - 8, 8));
    // Eight bytes from kSize - 7 end one byte past kSize.
    EXPECT_FALSE(GuestMemory::Contains(GuestMemory::kSize - 7, 8));
    // Eight bytes from ~0 - 3 would wrap past zero, yet must still be rejected.
    EXPECT_FALSE(GuestMemory::Contains(~0ull - 3, 8));
}

TEST(GuestMemory, SystemCallCopiesStopAtPagesThatDoNotAllowThem) {
    GuestMemory memory;
    const uint64_t a = uint64_t{5} << 30;
    ASSERT_TRUE(memory.Map(a, kPage, GuestMemory::kReadable, false));
    uint64_t word = 1;
    EXPECT_FALSE(memory.Write(a, &word, 8)) << "read-only";
    // The page is freshly mapped, so its last word reads as zero and overwrites the 1 in word.
    EXPECT_TRUE(memory.Read(a + kPage - 8, &word, 8));
    EXPECT_EQ(word, 0u);
    // The 8 bytes from a + kPage - 4 reach four bytes into the unmapped page above, so the whole
    // read fails.
    EXPECT_FALSE(memory.Read(a + kPage - 4, &word, 8)) << "runs onto an unmapped page";
    ASSERT_TRUE(memory.Protect(a, kPage, kReadWrite));
    const char unterminated[] = {'o', 'k'};
    ASSERT_TRUE(memory.Write(a + kPage - 2, unterminated, 2));
    std::string text;
    // The page's last two bytes are 'o' and 'k' with no NUL before the unmapped page, so the
    // string read fails.
    EXPECT_FALSE(memory.ReadString(a + kPage - 2, text)) << "no NUL before the unmapped page";
    // One byte earlier, the byte is still zero from mapping, so the read succeeds and yields the
    // empty string.
    EXPECT_TRUE(memory.ReadString(a + kPage - 3, text));
    EXPECT_EQ(text, "");
}

} // namespace
} // namespace sim
