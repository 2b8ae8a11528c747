// Fuzzes the decoder, the interpreter and the translating engine together. The input is a
// byte of choices (the rounding mode, the model and its options) and a page of guest code,
// which is also what the data page holds at the start. It runs for a bounded number of
// instructions twice from the same starting state: on the translating engine, and on the
// interpreter alone. Whatever the words are, each run must end with a result, never with a host
// fault or a sanitizer report, and the two runs must end alike: the same stop, exit status,
// message and counts, the same registers, the same memory and the same model statistics.
#include "sim/StatisticsWriter.h"
#include "sim/interp/CodeCache.h"
#include "sim/interp/Interpreter.h"
#include "sim/isa/DecodedInstruction.h"
#include "sim/isa/Hart.h"
#include "sim/linux/GuestMemory.h"
#include "sim/models/EngineAlone.h"
#include "sim/models/LoadValuePredictionModel.h"

#include <sys/mman.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using sim::GuestMemory;

constexpr uint64_t kCode = 0x10000;
constexpr uint64_t kData = 0x20000;
constexpr uint64_t kPage = GuestMemory::kPageSize;
constexpr uint64_t kLimit = 20000;

// No host system calls from fuzzed code: exit ends the run, everything else fails with ENOSYS.
class RefusingSystem : public sim::SystemCallHandler {
public:
    sim::SyscallOutcome Call(sim::Hart& hart) override {
        sim::SyscallOutcome outcome;
        if (hart.x[17] == 93 || hart.x[17] == 94)
            outcome.kind = sim::SyscallOutcome::Kind::Exit;
        else
            hart.x[10] = static_cast<uint64_t>(-38);
        return outcome;
    }
};

// The first byte also says whether the prediction model runs, and with which options.
std::unique_ptr<sim::SimulationModel> ModelFor(uint8_t choice) {
    if ((choice & 0x10) == 0)
        return nullptr;
    sim::ModelSettings settings;
    settings.history = choice & 0x40 ? 4 : 1;
    settings.byDataAddress = choice >> 7;
    settings.associative = (choice >> 3) & 1;
    settings.tableEntries = choice & 0x20 ? 3 : 8; // small tables, so that entries are replaced
    return std::make_unique<sim::LoadValuePredictionModel>(settings);
}

// Every decoded word agrees with its table row.
void CheckDecoder(uint32_t word) {
    const sim::DecodedInstruction d = sim::Decode(word);
    if (d.op != sim::Op::Illegal) {
        const sim::InstructionInfo& info = sim::InfoOf(d.op);
        if ((word & info.mask) != info.match)
            __builtin_trap();
    }
    const uint32_t expanded = sim::ExpandCompressed(static_cast<uint16_t>(word));
    if (expanded != 0 && (expanded & 3) != 3)
        __builtin_trap();
}

// Each engine runs in a memory of its own, so that every page either run wrote can be
// compared afterwards.
struct Machine {
    GuestMemory memory;
    sim::CodeCache cache{memory};
};

struct Outcome {
    sim::RunResult result;
    sim::Hart hart;
    std::string statistics; // the model's
};

// ZEMLO_SIM_INTERPRET=1, read as each run starts, leaves every instruction to the interpreter.
void ChooseEngine(bool interpreterOnly) {
    if (interpreterOnly)
        setenv("ZEMLO_SIM_INTERPRET", "1", 1);
    else
        unsetenv("ZEMLO_SIM_INTERPRET");
}

// One run from the input's starting state: memory zero but for the code and the data page,
// nothing decoded, a new hart and a new model.
Outcome Run(Machine& machine, uint8_t choice, const uint8_t* page, bool interpreterOnly) {
    machine.memory.Unmap(GuestMemory::kLowest, GuestMemory::kSize - GuestMemory::kLowest);
    machine.cache.Flush();
    // Every other page is unmapped: an access there faults, in both engines alike.
    machine.memory.Map(kCode, kPage,
                       GuestMemory::kReadable | GuestMemory::kWritable | GuestMemory::kExecutable,
                       false);
    machine.memory.Map(kData, kPage, GuestMemory::kReadable | GuestMemory::kWritable, false);
    std::memcpy(machine.memory.Host(kCode), page, kPage);
    std::memcpy(machine.memory.Host(kData), page, kPage);

    sim::Hart hart;
    hart.pc = kCode;
    hart.x[2] = kData + kPage;    // a stack pointer into real memory
    for (int i = 10; i < 18; ++i) // arguments that point into memory
        hart.x[i] = kData + 64 * static_cast<uint64_t>(i);
    hart.frm = choice & 7;

    ChooseEngine(interpreterOnly);
    RefusingSystem system;
    sim::Interpreter interpreter(hart, machine.memory, machine.cache, system);
    const std::unique_ptr<sim::SimulationModel> model = ModelFor(choice);
    if (model)
        model->Start(hart);
    Outcome outcome;
    outcome.result =
        model ? model->Run(interpreter, kLimit) : sim::RunWithoutModel(interpreter, kLimit);
    if (outcome.result.instructions > kLimit) {
        std::fprintf(stderr, "%" PRIu64 " instructions counted (limit %" PRIu64 "), stop %d: %s\n",
                     outcome.result.instructions, kLimit, static_cast<int>(outcome.result.stop),
                     outcome.result.message.c_str());
        __builtin_trap();
    }
    outcome.hart = hart;
    if (model) {
        sim::StatisticsWriter statistics;
        model->ReportStatistics(statistics);
        outcome.statistics = statistics.Text();
    }
    return outcome;
}

// The names of the fields in which the two outcomes differ; empty when they agree.
std::string Differences(const Outcome& a, const Outcome& b) {
    std::string fields;
    const auto check = [&](bool same, const std::string& name) {
        if (!same)
            fields += " " + name;
    };
    check(a.result.stop == b.result.stop, "stop");
    check(a.result.exitStatus == b.result.exitStatus, "exit-status");
    check(a.result.message == b.result.message, "message");
    check(a.result.instructions == b.result.instructions, "instructions");
    check(a.result.loads == b.result.loads, "loads");
    check(a.result.stores == b.result.stores, "stores");
    for (int i = 0; i < 32; ++i) {
        check(a.hart.x[i] == b.hart.x[i], "x" + std::to_string(i));
        check(a.hart.f[i] == b.hart.f[i], "f" + std::to_string(i));
    }
    check(a.hart.pc == b.hart.pc, "pc");
    check(a.hart.fflags == b.hart.fflags, "fflags");
    check(a.hart.frm == b.hart.frm, "frm");
    check(a.statistics == b.statistics, "statistics");
    return fields;
}

void Print(const char* engine, const Outcome& o) {
    std::fprintf(stderr, "--- %s: stop %d, exit status %d, message '%s'\n", engine,
                 static_cast<int>(o.result.stop), o.result.exitStatus, o.result.message.c_str());
    std::fprintf(stderr, "instructions %" PRIu64 ", loads %" PRIu64 ", stores %" PRIu64 "\n",
                 o.result.instructions, o.result.loads, o.result.stores);
    std::fprintf(stderr, "pc %#" PRIx64 ", fflags %#x, frm %u\n", o.hart.pc, o.hart.fflags,
                 o.hart.frm);
    for (int i = 0; i < 32; ++i)
        std::fprintf(stderr, "x%-2d %016" PRIx64 "   f%-2d %016" PRIx64 "\n", i, o.hart.x[i], i,
                     o.hart.f[i]);
    std::fprintf(stderr, "statistics:\n%s", o.statistics.c_str());
}

[[noreturn]] void Mismatch(const std::string& what, const Outcome& engine,
                           const Outcome& interpreter) {
    std::fprintf(stderr, "the translating engine and the interpreter differ in:%s\n", what.c_str());
    Print("translating engine", engine);
    Print("interpreter alone", interpreter);
    __builtin_trap();
}

// mincore's answer for the guest's memory, a byte a page: its lowest bit is set when the page
// is mapped in (written, or read and so mapped to zeros).
void ResidentPages(const GuestMemory& memory, std::vector<unsigned char>& pages) {
    pages.resize(GuestMemory::kPageCount);
    if (mincore(memory.Base(), GuestMemory::kSize, pages.data()) != 0)
        __builtin_trap();
}

// The first page, in address order, that one run left with other contents than the other;
// 0 when there is none. A page neither run mapped in is zero in both. This code is compiled
// without optimisation and with coverage tracing, where a loop over a million pages takes
// longer than the runs: the library's memcmp skips the runs of pages that are not mapped in.
uint64_t FirstDifferingPage(const GuestMemory& a, const GuestMemory& b) {
    static std::vector<unsigned char> residentA, residentB;
    ResidentPages(a, residentA);
    ResidentPages(b, residentB);
    constexpr uint64_t kGroup = 4096; // pages
    static const unsigned char kNoneMapped[kGroup] = {};
    const unsigned char* inA = residentA.data();
    const unsigned char* inB = residentB.data();
    for (uint64_t first = 0; first < GuestMemory::kPageCount; first += kGroup) {
        if (std::memcmp(inA + first, kNoneMapped, kGroup) == 0 &&
            std::memcmp(inB + first, kNoneMapped, kGroup) == 0)
            continue;
        for (uint64_t page = std::max(first, GuestMemory::kLowest / kPage); page < first + kGroup;
             ++page) {
            const uint64_t address = page * kPage;
            if ((inA[page] | inB[page]) & 1 &&
                std::memcmp(a.Host(address), b.Host(address), kPage) != 0)
                return address;
        }
    }
    return 0;
}

void PrintBytes(const char* engine, const GuestMemory& memory, uint64_t address) {
    std::fprintf(stderr, "%s at %#" PRIx64 ":", engine, address);
    for (uint64_t i = 0; i < 32; ++i)
        std::fprintf(stderr, " %02x", memory.Host(address)[i]);
    std::fprintf(stderr, "\n");
}

void CompareMemory(const Machine& engine, const Machine& interpreter) {
    const uint64_t page = FirstDifferingPage(engine.memory, interpreter.memory);
    if (page == 0)
        return;
    uint64_t at = page;
    while (*engine.memory.Host(at) == *interpreter.memory.Host(at))
        ++at;
    std::fprintf(stderr, "the translating engine and the interpreter left different memory:\n");
    const uint64_t from = std::max(page, (at & ~uint64_t{15}) - 16);
    PrintBytes("translating engine", engine.memory, from);
    PrintBytes("interpreter alone ", interpreter.memory, from);
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Machine engineMachine, interpreterMachine;
    if (size < 1)
        return 0;
    for (size_t i = 0; i + 4 <= size; i += 2) {
        uint32_t word;
        std::memcpy(&word, data + i, 4);
        CheckDecoder(word);
    }

    uint8_t page[kPage] = {};
    std::memcpy(page, data + 1, std::min<size_t>(size - 1, kPage));
    const Outcome engine = Run(engineMachine, data[0], page, false);
    const Outcome interpreter = Run(interpreterMachine, data[0], page, true);
    const std::string differences = Differences(engine, interpreter);
    if (!differences.empty())
        Mismatch(differences, engine, interpreter);
    CompareMemory(engineMachine, interpreterMachine);
    return 0;
}
