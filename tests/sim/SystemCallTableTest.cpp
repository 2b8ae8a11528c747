// The one list of riscv64 system call numbers and names: its rows, and the same rows against
// the riscv64 kernel headers of the cross C library.
#include "sim/linux/SystemCallTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>

namespace sim {
namespace {

// A name listed twice cannot happen: the SystemCall enumeration would not compile.
TEST(SystemCallTable, NoNumberIsListedTwice) {
    std::set<uint64_t> numbers;
    for (const SystemCallInfo& call : kSystemCalls)
        EXPECT_TRUE(numbers.insert(call.number).second)
            << call.number << " is listed again as " << call.name;
}

// Numbers from the riscv64 asm-generic unistd.h, riscv64's own call among them, and a call
// that asm-generic numbers apart from its name (__NR3264_fstatat).
TEST(SystemCallTable, KnownNumbersHaveTheirRiscv64Names) {
    struct Known {
        SystemCall call;
        uint64_t number;
        const char* name;
    };
    const Known known[] = {
        {SystemCall::read, 63, "read"},
        {SystemCall::write, 64, "write"},
        {SystemCall::newfstatat, 79, "newfstatat"},
        {SystemCall::exit, 93, "exit"},
        {SystemCall::exit_group, 94, "exit_group"},
        {SystemCall::clone, 220, "clone"},
        {SystemCall::mmap, 222, "mmap"},
        {SystemCall::riscv_flush_icache, 259, "riscv_flush_icache"},
        {SystemCall::faccessat2, 439, "faccessat2"},
    };
    for (const Known& k : known) {
        EXPECT_EQ(NumberOf(k.call), k.number) << k.name;
        EXPECT_STREQ(SystemCallName(k.number), k.name);
    }
}

TEST(SystemCallTable, NumbersOutsideTheListHaveNoName) {
    // 2^32 + 63 is read's number in its low 32 bits: a7 is compared whole.
    for (uint64_t number : {uint64_t{999}, (uint64_t{1} << 32) + 63, ~uint64_t{0}})
        EXPECT_EQ(SystemCallName(number), nullptr) << number;
}

// asm/unistd.h adds riscv64's own calls to asm-generic's, which it includes.
constexpr const char* kGenericHeader = "/usr/riscv64-linux-gnu/include/asm-generic/unistd.h";
constexpr const char* kRiscvHeader = "/usr/riscv64-linux-gnu/include/asm/unistd.h";

// Each "#define __NR..." of the headers by symbol, its value written as a number, as another
// symbol (__NR_mmap is __NR3264_mmap on a 64-bit machine) or as a symbol plus an offset
// (riscv64's own calls count from __NR_arch_specific_syscall).
struct Definition {
    std::string base; // empty: the offset is the number
    uint64_t offset = 0;
};

void ReadDefinitions(const char* path, std::map<std::string, Definition>& definitions) {
    static const std::regex define(R"(^\s*#\s*define\s+(__NR\w+)\s+(.+?)\s*$)");
    static const std::regex number(R"(^(\d+)$)");
    static const std::regex symbol(R"(^(__NR\w+)$)");
    static const std::regex symbolPlus(R"(^\(\s*(__NR\w+)\s*\+\s*(\d+)\s*\)$)");
    std::ifstream in(path);
    std::string line;
    std::smatch m, v;
    while (std::getline(in, line)) {
        if (!std::regex_match(line, m, define))
            continue;
        const std::string value = m[2];
        if (std::regex_match(value, v, number))
            definitions[m[1]] = {"", std::stoull(v[1])};
        else if (std::regex_match(value, v, symbol))
            definitions[m[1]] = {v[1], 0};
        else if (std::regex_match(value, v, symbolPlus))
            definitions[m[1]] = {v[1], std::stoull(v[2])};
    }
}

std::optional<uint64_t> Resolve(const std::map<std::string, Definition>& definitions,
                                const std::string& symbol, int depth = 0) {
    const auto it = definitions.find(symbol);
    if (it == definitions.end() || depth > 8)
        return std::nullopt;
    if (it->second.base.empty())
        return it->second.offset;
    const std::optional<uint64_t> base = Resolve(definitions, it->second.base, depth + 1);
    return base ? std::optional<uint64_t>(*base + it->second.offset) : std::nullopt;
}

struct HeaderCalls {
    std::map<std::string, uint64_t> byName;
    std::map<uint64_t, std::string> byNumber;
};

HeaderCalls ReadHeaderCalls() {
    std::map<std::string, Definition> definitions;
    ReadDefinitions(kGenericHeader, definitions);
    ReadDefinitions(kRiscvHeader, definitions);
    // Markers, not calls: the first of the architecture's own numbers, and one past the last.
    const std::set<std::string> markers = {"arch_specific_syscall", "syscalls"};
    const std::string prefix = "__NR_";
    HeaderCalls calls;
    for (const auto& [symbol, definition] : definitions) {
        if (symbol.rfind(prefix, 0) != 0)
            continue;
        const std::string name = symbol.substr(prefix.size());
        if (markers.count(name))
            continue;
        if (const std::optional<uint64_t> number = Resolve(definitions, symbol)) {
            calls.byName[name] = *number;
            calls.byNumber.emplace(*number, name);
        }
    }
    return calls;
}

TEST(SystemCallTable, AgreesWithTheRiscv64KernelHeaders) {
    if (!std::ifstream(kGenericHeader) || !std::ifstream(kRiscvHeader))
        GTEST_SKIP() << "the riscv64 kernel headers are not installed (" << kRiscvHeader << ")";
    const HeaderCalls header = ReadHeaderCalls();
    // Each form a number is written in must have been understood, or the calls written in it
    // would pass below as calls the headers do not know.
    for (const char* name : {"read", "mmap", "riscv_flush_icache"})
        ASSERT_TRUE(header.byName.count(name)) << name << " was not found in the headers";

    for (const SystemCallInfo& call : kSystemCalls) {
        const auto byName = header.byName.find(call.name);
        if (byName != header.byName.end()) {
            EXPECT_EQ(call.number, byName->second) << call.name;
            continue;
        }
        // A call newer than the installed headers (riscv_hwprobe came with Linux 6.4): its
        // number must at least not be another call's there.
        const auto byNumber = header.byNumber.find(call.number);
        if (byNumber != header.byNumber.end())
            ADD_FAILURE() << call.name << " is listed as " << call.number << ", which is "
                          << byNumber->second << " in the headers";
    }
}

} // namespace
} // namespace sim
