// A load or store to an unmapped page is a precise fault in both engines: it has not retired
// when the program's handler is offered it, at the faulting instruction, and the program goes
// on from there once the handler has mapped the page (as a handler that grows a region does).
#include "sim/interp/CodeCache.h"
#include "sim/interp/Interpreter.h"
#include "sim/linux/GuestMemory.h"
#include "sim/models/EngineAlone.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <vector>

namespace sim {
namespace {

constexpr uint64_t kProgramAt = 0x10000;
constexpr uint64_t kStoreTarget = 0x50000000; // lui a0, 0x50000
constexpr uint64_t kLoadTarget = 0x60000000;  // lui a3, 0x60000
constexpr uint64_t kPageBytes = GuestMemory::kPageSize;
constexpr uint8_t kMappedReadWrite = GuestMemory::kReadable | GuestMemory::kWritable;

// Twice round a loop, so that the translating engine runs the accesses from a translated
// block: the store and the load fault on the first round only.
const std::vector<uint32_t> kProgram = {
    0x00200713, //     addi a4, zero, 2
    0x50000537, //     lui a0, 0x50000
    0x600006B7, //     lui a3, 0x60000
    0x02A00593, // l:  addi a1, zero, 42
    0x00B53023, //     sd a1, 0(a0)
    0x0086B603, //     ld a2, 8(a3)
    0xFFF70713, //     addi a4, a4, -1
    0xFE0718E3, //     bne a4, zero, l
    0x05D00893, //     addi a7, zero, 93
    0x00000073, //     ecall (exit)
};
constexpr uint64_t kStorePc = kProgramAt + 4 * 4;
constexpr uint64_t kLoadPc = kProgramAt + 5 * 4;

// Exits on ecall; takes every fault by mapping the page it names, and keeps what it saw.
class MappingSystem : public SystemCallHandler {
public:
    explicit MappingSystem(GuestMemory& memory) : memory_(memory) {}
    SyscallOutcome Call(Hart& hart) override {
        SyscallOutcome outcome;
        outcome.kind = SyscallOutcome::Kind::Exit;
        outcome.status = static_cast<int>(hart.x[10]);
        return outcome;
    }
    bool TakeFault(Hart& hart, const GuestFault& fault) override {
        faults.push_back({fault, hart.pc, hart.instret});
        return memory_.Map(GuestMemory::PageFloor(fault.address), kPageBytes, kMappedReadWrite,
                           false);
    }
    struct Seen {
        GuestFault fault;
        uint64_t pc, retired;
    };
    std::vector<Seen> faults;

private:
    GuestMemory& memory_;
};

// The engine the runs that follow use: the interpreter alone, or the translating engine.
void SelectEngine(bool interpreted) {
    if (interpreted)
        setenv("ZEMLO_SIM_INTERPRET", "1", 1);
    else
        unsetenv("ZEMLO_SIM_INTERPRET");
}

// kProgram at kProgramAt, on a page of its own; false when the page cannot be mapped.
bool MapProgram(GuestMemory& memory) {
    if (!memory.Map(kProgramAt, kPageBytes, kMappedReadWrite | GuestMemory::kExecutable, false))
        return false;
    for (size_t i = 0; i < kProgram.size(); ++i)
        memory.Store<uint32_t>(kProgramAt + 4 * i, kProgram[i]);
    return true;
}

TEST(FaultResume, BothEnginesFaultPreciselyAndGoOnWhenTheHandlerMapsThePage) {
    uint64_t instructions[2] = {}, loads[2] = {}, stores[2] = {};
    for (int interpreted = 0; interpreted < 2; ++interpreted) {
        SCOPED_TRACE(interpreted ? "interpreter alone" : "translating engine");
        SelectEngine(interpreted);
        GuestMemory memory;
        ASSERT_TRUE(MapProgram(memory));
        CodeCache cache(memory);
        MappingSystem system(memory);
        Hart hart;
        hart.pc = kProgramAt;
        Interpreter interpreter(hart, memory, cache, system);
        const RunResult run = RunWithoutModel(interpreter, 1000);

        EXPECT_EQ(run.stop, RunResult::Stop::Exited) << run.message;
        ASSERT_EQ(system.faults.size(), 2u);
        EXPECT_EQ(system.faults[0].pc, kStorePc);
        EXPECT_EQ(system.faults[0].fault.signal, SIGSEGV);
        EXPECT_EQ(system.faults[0].fault.code, SEGV_MAPERR);
        EXPECT_EQ(system.faults[0].fault.address, kStoreTarget);
        EXPECT_EQ(system.faults[0].retired, 4u) << "the store has not retired";
        EXPECT_EQ(system.faults[1].pc, kLoadPc);
        EXPECT_EQ(system.faults[1].fault.address, kLoadTarget + 8);
        EXPECT_EQ(system.faults[1].retired, 5u);
        EXPECT_EQ(memory.Load<uint64_t>(kStoreTarget), 42u) << "the store ran again and retired";
        instructions[interpreted] = run.instructions;
        loads[interpreted] = run.loads;
        stores[interpreted] = run.stores;
    }
    unsetenv("ZEMLO_SIM_INTERPRET");
    EXPECT_EQ(instructions[0], 3u + 2 * 5 + 2);
    EXPECT_EQ(instructions[0], instructions[1]);
    EXPECT_EQ(loads[0], 2u);
    EXPECT_EQ(loads[1], 2u);
    EXPECT_EQ(stores[0], 2u);
    EXPECT_EQ(stores[1], 2u);
}

// A store to a page the program made read-only faults with SEGV_ACCERR in both engines; the
// host's protection of the page is what the translating engine sees.
TEST(FaultResume, StoreToReadOnlyPageIsAnAccessError) {
    for (int interpreted = 0; interpreted < 2; ++interpreted) {
        SCOPED_TRACE(interpreted ? "interpreter alone" : "translating engine");
        SelectEngine(interpreted);
        GuestMemory memory;
        ASSERT_TRUE(MapProgram(memory));
        ASSERT_TRUE(memory.Map(kStoreTarget, kPageBytes, GuestMemory::kReadable, false));
        CodeCache cache(memory);
        struct NoHandler : SystemCallHandler {
            SyscallOutcome Call(Hart&) override { return {}; }
        } system;
        Hart hart;
        hart.pc = kProgramAt;
        Interpreter interpreter(hart, memory, cache, system);
        const RunResult run = RunWithoutModel(interpreter, 1000);
        EXPECT_EQ(run.stop, RunResult::Stop::Fault);
        EXPECT_EQ(run.fault.signal, SIGSEGV);
        EXPECT_EQ(run.fault.code, SEGV_ACCERR);
        EXPECT_EQ(run.fault.address, kStoreTarget);
        EXPECT_EQ(hart.pc, kStorePc);
        EXPECT_EQ(run.instructions, 4u);
        EXPECT_NE(run.message.find("store to read-only address 0x50000000"), std::string::npos)
            << run.message;
    }
    unsetenv("ZEMLO_SIM_INTERPRET");
}

} // namespace
} // namespace sim
