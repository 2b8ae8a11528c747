// Each model's inline code against the C++ it mirrors: the same stream of loads and
// computations goes through one model's hooks (OnLoad, OnAlu, as the interpreter calls them)
// and through a second model's probe, emitted into host code as the translator emits it and
// run through the engine's own trampolines; both models must end with the same statistics and
// the same register files. The stream is long and skewed enough to take every path of the
// inline code: hits and misses, entries taken over by another key, a full queue of uses, and
// now and then a code cache flush, after which every static instruction is new to the code
// cache while the models still hold its state.
#include "sim/jit/ModelProbe.h"
#include "sim/StatisticsWriter.h"
#include "sim/interp/CodeCache.h"
#include "sim/jit/EngineAbi.h"
#include "sim/linux/GuestMemory.h"
#include "sim/models/InstructionLocalityModel.h"
#include "sim/models/LoadValuePredictionModel.h"
#include "sim/models/ModelBinding.h"
#include "sim/models/RegisterLocalityModel.h"
#include "sim/models/ValuePredictionModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <sys/mman.h>
#include <tuple>

namespace sim {
namespace {

constexpr uint64_t kCode = 0x10000;
constexpr int kStaticInstructions = 24; // a load, then a computation, in turn
constexpr size_t kCodeBytes = size_t{64} << 20;

struct Event {
    bool load;
    bool branch; // a conditional branch, taken when reg is 1
    uint64_t pc;
    unsigned reg;
    uint64_t value;
    uint64_t address;
};

// A program of loads and computations (ld a0, 8(a1); add a0, a0, a1; ...), decoded into a code
// cache of the model's own: the models keep words of their own in it.
class Program {
public:
    Program() : cache_(memory_) {
        memory_.Map(kCode, GuestMemory::kPageSize,
                    GuestMemory::kReadable | GuestMemory::kWritable | GuestMemory::kExecutable,
                    false);
        for (int i = 0; i < kStaticInstructions; ++i) {
            const uint32_t word = i % 2 == 0 ? 0x0085B503u : 0x00B50533u;
            std::memcpy(memory_.Host(kCode + 4 * i), &word, 4);
        }
        DecodedInstruction* first = cache_.Lookup(kCode);
        EXPECT_TRUE(cache_.DecodeRun(first, kCode));
    }
    DecodedInstruction* At(uint64_t pc) { return cache_.Lookup(pc); }
    // Forgets the decoded instructions and the models' words in them, as fence.i does.
    void Flush() {
        cache_.Flush();
        EXPECT_TRUE(cache_.DecodeRun(cache_.Lookup(kCode), kCode));
    }

private:
    GuestMemory memory_;
    CodeCache cache_;
};

// Skewed toward a few static instructions, registers and values, so that histories hit and
// table entries are reused, with a rare odd value and an odd key now and then.
// With branches, a conditional branch now and then, taken or not by a pattern with some noise.
// Loads read from addresses of their own (and an odd one 8 MiB on now and then).
std::vector<Event> MakeStream(size_t count, uint32_t seed, bool branches = false,
                              int addresses = 5) {
    std::mt19937_64 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint64_t>(n)); };
    std::vector<Event> events;
    events.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        Event e{};
        if (branches && pick(4) == 0) {
            e.branch = true;
            e.reg = (i % 3 == 0) != (pick(16) == 0);
            events.push_back(e);
            continue;
        }
        const int slot = pick(4) != 0 ? pick(6) : pick(kStaticInstructions / 2);
        e.load = pick(3) != 0;
        e.pc = kCode + 8 * static_cast<uint64_t>(slot) + (e.load ? 0 : 4);
        const int regChoice = pick(10);
        e.reg = regChoice == 0   ? kDiscardRegister
                : regChoice == 1 ? kFloatRegisterBase + static_cast<unsigned>(pick(32))
                                 : 1 + static_cast<unsigned>(pick(4));
        e.value = pick(8) == 0 ? random() : static_cast<uint64_t>(pick(3));
        // Now and then an address 8 MiB on, whose entry in a table of data-address histories
        // is the same: it takes the entry over, and the first address takes it back.
        e.address = 0x20000 + 8 * static_cast<uint64_t>(pick(addresses)) +
                    (pick(8) == 0 ? uint64_t{8} << 20 : 0);
        events.push_back(e);
    }
    return events;
}

// Runs a model's hooks, as the interpreter does.
template <class Model> class HookPath {
public:
    explicit HookPath(const ModelSettings& settings) : model_(settings) {}
    void Run(const Event& e) {
        if (e.branch) {
            model_.OnBranch(e.reg == 1);
            return;
        }
        DecodedInstruction* d = program_.At(e.pc);
        if (e.load)
            model_.OnLoad(d, e.pc, e.address, e.reg, e.value, registers_[e.reg]);
        else
            model_.OnAlu(d, e.pc, e.reg, e.value);
        registers_[e.reg] = e.value;
    }
    Model& Of() { return model_; }
    const uint64_t* Registers() const { return registers_; }
    void Flush() { program_.Flush(); }

private:
    Program program_;
    Model model_;
    uint64_t registers_[65] = {};
};

// Runs a model's probe: for each (kind, pc, register) the code the translator would emit at
// that event, entered through the engine's trampolines with the value and address in place.
template <class Model> class EmittedPath {
public:
    explicit EmittedPath(const ModelSettings& settings) : model_(settings) {
        void* code = mmap(nullptr, kCodeBytes, PROT_READ | PROT_WRITE | PROT_EXEC,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(code, MAP_FAILED);
        begin_ = static_cast<uint8_t*>(code);
        Emitter out(begin_, begin_ + kCodeBytes);
        trampolines_ = WriteTrampolines(out);
        model_.Probe().EmitSharedCode(out);
        free_ = out.Here();
        hooks_.context = &bound_;
        hooks_.load = &BoundModel<Model>::Load;
        hooks_.alu = &BoundModel<Model>::Alu;
        state_.registers = registers_;
    }
    ~EmittedPath() { munmap(begin_, kCodeBytes); }

    void Run(const Event& e) {
        value_ = e.value;
        address_ = e.address;
        const ModelProbe& probe = model_.Probe();
        uint64_t* home = probe.RegisterHome();
        state_.modelRegister = home ? *home : 0;
        trampolines_.enter(&state_, CodeFor(e));
        if (home)
            *home = state_.modelRegister;
        probe.AfterSlice();
    }
    Model& Of() { return model_; }
    const uint64_t* Registers() const { return registers_; }
    int InlineEvents() const { return inlineEvents_; }
    // The code emitted so far named the old words: it goes too, as the engine's does.
    void Flush() {
        program_.Flush();
        code_.clear();
    }

private:
    using Emitter = x86::Emitter;

    const uint8_t* CodeFor(const Event& e) {
        const auto key = std::make_tuple(e.load, e.branch, e.pc, e.reg);
        auto [it, added] = code_.try_emplace(key, free_);
        if (added)
            Emit(e);
        return it->second;
    }

    // As BlockTranslator::EmitLoad and EmitResult do: the value in rdx (a computation's in
    // rax), a load's address in rax, then the probe, or the hook where it does nothing inline.
    void Emit(const Event& e) {
        Emitter out(free_, begin_ + kCodeBytes);
        if (e.branch) {
            ASSERT_TRUE(model_.Probe().EmitBranch(out, e.reg == 1));
            Finish(out);
            return;
        }
        const x86::Reg value = e.load ? x86::RDX : x86::RAX;
        out.MovImm(x86::RCX, reinterpret_cast<uint64_t>(&value_));
        out.MovRegMem(value, x86::RCX, 0);
        if (e.load) {
            out.MovImm(x86::RCX, reinterpret_cast<uint64_t>(&address_));
            out.MovRegMem(x86::RAX, x86::RCX, 0);
        }
        ProbeSite site(out, hooks_, model_.Probe(), program_.At(e.pc), e.pc, e.reg, value);
        const ModelProbe& probe = model_.Probe();
        const bool inlined = e.load ? probe.EmitLoad(site) : probe.EmitAlu(site);
        if (!inlined)
            site.CallHook();
        inlineEvents_ += inlined;
        Finish(out);
    }
    void Finish(Emitter& out) {
        Emitter::Patch(out.Jmp(), trampolines_.epilogue);
        ASSERT_TRUE(out.Ok());
        free_ = out.Here();
    }

    Program program_;
    Model model_;
    uint64_t registers_[65] = {};
    BoundModel<Model> bound_{&model_, nullptr, registers_};
    ModelHooks hooks_;
    uint8_t* begin_ = nullptr;
    uint8_t* free_ = nullptr;
    Trampolines trampolines_;
    TranslatedState state_;
    uint64_t value_ = 0, address_ = 0;
    std::map<std::tuple<bool, bool, uint64_t, unsigned>, const uint8_t*> code_;
    int inlineEvents_ = 0;
};

std::string StatisticsOf(const SimulationModel& model) {
    StatisticsWriter writer;
    model.ReportStatistics(writer);
    return writer.Text();
}

template <class Model>
void ExpectSamePaths(const ModelSettings& settings, size_t events, bool branches = false,
                     size_t flushEvery = 4999, int addresses = 5) {
    HookPath<Model> hooks(settings);
    EmittedPath<Model> emitted(settings);
    const std::vector<Event> stream =
        MakeStream(events, settings.history * 7 + settings.tableEntries, branches, addresses);
    for (size_t i = 0; i < stream.size(); ++i) {
        if (i % flushEvery == flushEvery - 1) {
            hooks.Flush();
            emitted.Flush();
        }
        hooks.Run(stream[i]);
        emitted.Run(stream[i]);
        if (i % 4096 == 0 || i + 1 == stream.size()) {
            ASSERT_EQ(StatisticsOf(hooks.Of()), StatisticsOf(emitted.Of())) << "after event " << i;
            ASSERT_EQ(0, std::memcmp(hooks.Registers(), emitted.Registers(), 65 * 8))
                << "after event " << i;
        }
    }
    EXPECT_GT(emitted.InlineEvents(), 0) << "the probe emitted nothing inline";
}

ModelSettings Settings(uint32_t history, bool byDataAddress, bool associative = true,
                       uint64_t entries = 512, const std::string& predictor = "") {
    ModelSettings s;
    s.predictor = predictor;
    s.history = history;
    s.byDataAddress = byDataAddress;
    s.associative = associative;
    s.tableEntries = entries;
    return s;
}

// Depth 1, the plain layout's depths (blocks of 2, 4, 8 and 16 words, whose full histories
// record in the probes' shared code where the host's kernel is the AVX-512 one), the first
// indexed one and the deepest, keyed by register or instruction and by data address: the front
// check inline, the rest through the shared code or the model's C++.
const uint32_t kProbedDepths[] = {
    1, 2, 3, 4, 6, ValueHistory::kPlainValues, ValueHistory::kPlainValues + 1, kMaxHistoryDepth};

TEST(ModelProbes, RegisterLocalityInlineIsItsHook) {
    for (uint32_t depth : kProbedDepths) {
        for (bool byDataAddress : {false, true}) {
            SCOPED_TRACE("depth " + std::to_string(depth) + (byDataAddress ? ", data keys" : ""));
            ExpectSamePaths<RegisterLocalityModel>(Settings(depth, byDataAddress), 50000);
        }
    }
}

TEST(ModelProbes, InstructionLocalityInlineIsItsHook) {
    for (uint32_t depth : kProbedDepths) {
        for (bool byDataAddress : {false, true}) {
            SCOPED_TRACE("depth " + std::to_string(depth) + (byDataAddress ? ", data keys" : ""));
            ExpectSamePaths<InstructionLocalityModel>(Settings(depth, byDataAddress), 50000);
        }
    }
}

TEST(ModelProbes, DirectMappedPredictionInlineIsItsHook) {
    // Aliasing entries, and a size not a power of 2 (keyed by data address, an index found by
    // a multiply by its reciprocal).
    for (uint64_t entries : {1, 5, 8, 1024}) {
        for (uint32_t depth : {1u, 4u, 1024u}) {
            for (bool byDataAddress : {false, true}) {
                SCOPED_TRACE(std::to_string(entries) + " entries, depth " + std::to_string(depth) +
                             (byDataAddress ? ", data keys" : ""));
                ExpectSamePaths<LoadValuePredictionModel>(
                    Settings(depth, byDataAddress, false, entries), 50000);
            }
        }
    }
}

TEST(ModelProbes, AssociativePredictionInlineIsItsHook) {
    // Three entries for six hot loads (or five hot addresses): entries are taken over all the
    // time; eight: now and then, so that after a flush the loads that search the key map find
    // few takeovers since its last search; 512: every key keeps its entry, hits run inline
    // until the queue of uses (2^16) fills and is compacted, more than once.
    for (uint64_t entries : {3, 8, 512}) {
        for (uint32_t depth : {1u, 16u}) {
            for (bool byDataAddress : {false, true}) {
                SCOPED_TRACE(std::to_string(entries) + " entries, depth " + std::to_string(depth) +
                             (byDataAddress ? ", data keys" : ""));
                ExpectSamePaths<LoadValuePredictionModel>(
                    Settings(depth, byDataAddress, true, entries), 300000);
            }
        }
    }
    // Flushes in quick succession: the loads that search the key map after one find the few
    // entries that translated code took over since the last search only in its notes.
    ExpectSamePaths<LoadValuePredictionModel>(Settings(1, false, true, 8), 30000, false, 61);
}

// Keyed by data address, with three times as many hot addresses as entries: most loads find
// their address away from its home slot in the key map or take the least recently used entry
// over, whose key leaves the map (the keys after it in its chain moving back) as the new one
// goes in; depth 1 does both in the shared code, deeper depths search there and leave the
// takeover to the model's C++.
TEST(ModelProbes, AssociativeDataAddressesTakeEntriesOverInline) {
    for (uint64_t entries : {1, 2, 64}) {
        for (uint32_t depth : {1u, 4u}) {
            SCOPED_TRACE(std::to_string(entries) + " entries, depth " + std::to_string(depth));
            ExpectSamePaths<LoadValuePredictionModel>(Settings(depth, true, true, entries), 100000,
                                                      false, 4999,
                                                      3 * static_cast<int>(entries) + 2);
        }
    }
}

// The predictors after the 1996 table: entries found inline (fixed, an index away, or named
// by the code cache's word or the key map's home slot) and the predictor called for them, or
// the hook; keyed by instruction in an associative table, the shared code's recency list,
// takeovers and the inline prediction of stride and 2delta, and of fcm and dfcm with a context
// of up to 16 items (history 1, 2, and 5, whose ring wraps at an odd count; history 17 goes to
// their C++); vtage with its branch history shifted inline. fcm and dfcm run with 4096
// second-level slots and with 2, where contexts collide all the time and a slot another
// context wrote must predict. Two and three associative entries
// are taken over all the time (two: the list's both ends are one entry apart); one is left to
// the C++ (no list to take an entry from and keep another); a direct-mapped table of 5 entries
// keyed by data address finds its index with a multiply by 5's reciprocal.
// Then flushes in quick succession: loads whose word names no entry search the key map, which
// must find the entries the shared code took over only in its notes.
TEST(ModelProbes, ValuePredictorsInlineAreTheirHooks) {
    struct Table {
        bool associative;
        uint64_t entries;
    };
    struct Context {
        uint32_t history;
        uint64_t secondLevelEntries;
    };
    for (const char* predictor : {"stride", "2delta", "fcm", "dfcm", "vtage"}) {
        const std::string name = predictor;
        const bool vtage = name == "vtage";
        const bool contexts = name == "fcm" || name == "dfcm";
        std::vector<Context> shapes = {{2, 4096}};
        if (contexts)
            shapes = {{1, 4096}, {1, 2}, {2, 4096}, {5, 2}, {5, 4096}, {17, 4096}};
        for (Context shape : shapes) {
            for (Table table : {Table{true, 1}, Table{true, 2}, Table{true, 3}, Table{true, 512},
                                Table{false, 5}, Table{false, 8}}) {
                for (bool byDataAddress : {false, true}) {
                    SCOPED_TRACE(name + ", history " + std::to_string(shape.history) + ", " +
                                 std::to_string(shape.secondLevelEntries) + " second-level, " +
                                 std::to_string(table.entries) +
                                 (table.associative ? " associative" : " direct") +
                                 (byDataAddress ? ", data keys" : ""));
                    ModelSettings settings = Settings(shape.history, byDataAddress,
                                                      table.associative, table.entries, predictor);
                    settings.secondLevelEntries = shape.secondLevelEntries;
                    ExpectSamePaths<ValuePredictionModel>(settings, 60000, vtage);
                }
            }
            SCOPED_TRACE(name + ", history " + std::to_string(shape.history) +
                         ", 8 associative, flushed often");
            ModelSettings settings = Settings(shape.history, false, true, 8, predictor);
            settings.secondLevelEntries = shape.secondLevelEntries;
            ExpectSamePaths<ValuePredictionModel>(settings, 30000, vtage, 61);
        }
    }
}

} // namespace
} // namespace sim
