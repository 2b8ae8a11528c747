// Decoded instructions, by guest page: an instruction is decoded the first time it is reached
// and executed from its decoded form after that. A page holds one slot per 16-bit parcel
// (compressed and full-size instructions mix), plus two slots past its end that send fetch
// on to the next page.
#pragma once

#include "sim/isa/DecodedInstruction.h"
#include "sim/linux/GuestMemory.h"
#include "sim/models/ZeroedArray.h"

#include <memory>
#include <vector>

namespace sim {

class CodeCache {
public:
    static constexpr uint64_t kSlotsPerPage = GuestMemory::kPageSize / 2;

    explicit CodeCache(const GuestMemory& memory);
    ~CodeCache();
    CodeCache(const CodeCache&) = delete;
    CodeCache& operator=(const CodeCache&) = delete;

    // The slot of pc, or null when pc is not in executable memory.
    DecodedInstruction* Lookup(uint64_t pc) {
        if (pc >= GuestMemory::kSize)
            return nullptr;
        Page* page = pages_[pc / GuestMemory::kPageSize];
        if (!page)
            page = Fill(pc);
        return page ? &page->slots[(pc % GuestMemory::kPageSize) / 2] : nullptr;
    }

    // Decodes the instruction at pc into its slot; false if its second half lies on a page
    // that cannot be executed.
    bool DecodeInto(DecodedInstruction& slot, uint64_t pc) const;

    // Decodes the instruction at pc (slot is Lookup(pc)) and those after it up to the end of
    // its basic block or its page, and gives each its run: the instructions left in the block
    // from it on. False if the first instruction cannot be fetched.
    bool DecodeRun(DecodedInstruction* slot, uint64_t pc) const;

    // A word of the model's own for the instruction whose slot is d (d = Lookup(pc)): zero
    // when the instruction's page was filled, kept until the page is flushed. It lets a model
    // find its state for a static instruction without a search.
    static uint32_t& ModelWord(DecodedInstruction* d, uint64_t pc) {
        const uint64_t index = (pc % GuestMemory::kPageSize) / 2;
        Page* page = reinterpret_cast<Page*>(d - index);
        return page->model[index];
    }

    // Forgets every decoded instruction (fence.i, code unmapped or made non-executable).
    void Flush();
    // Counts the flushes: whatever was made from decoded instructions of an older generation
    // is stale.
    uint64_t Generation() const { return generation_; }

private:
    struct Page {
        DecodedInstruction slots[kSlotsPerPage + 2]; // first: ModelWord finds the page by it
        uint32_t model[kSlotsPerPage + 2];
    };
    Page* Fill(uint64_t pc);

    const GuestMemory& memory_;
    ZeroedArray<Page*> pages_; // by guest page: most of the address space never holds code
    std::vector<uint64_t> filled_;
    uint64_t generation_ = 0;
};

} // namespace sim
