// The value histories of loads keyed by their data address: a direct-mapped table of 2^20
// entries, tagged by the whole address and indexed by (address >> 3) mod 2^20. An address that
// finds its entry held by another address takes it over with an empty history, and the
// replacement is counted; so a program that touches gigabytes of distinct addresses costs the
// host a bounded table and not a history per address.
#pragma once

#include "sim/models/ValueHistory.h"
#include "sim/models/ZeroedArray.h"

#include <cstdint>

namespace sim {

class AddressHistoryTable {
public:
    static constexpr uint64_t kEntries = uint64_t{1} << 20;

    AddressHistoryTable() : entries_(kEntries) {}

    // The history of address (never 0: the lowest page of guest memory is never accessible).
    [[gnu::always_inline]] ValueHistory& HistoryOf(uint64_t address) {
        Entry& entry = entries_[(address >> 3) & (kEntries - 1)];
        if (entry.address != address) {
            if (entry.address != 0)
                ++replacements_;
            entry.address = address;
            entry.history.Clear();
        }
        return entry.history;
    }

    // Entries taken over from another address so far.
    uint64_t Replacements() const { return replacements_; }
    void ResetReplacements() { replacements_ = 0; }

    // An entry as translated code finds it (history_code::EmitAddressRecord): an entry whose
    // address matches has had a value recorded, so its history is not empty.
    struct Entry {
        uint64_t address; // 0: never used
        ValueHistory history;
    };
    const Entry* Entries() const { return entries_.data(); }

private:
    ZeroedArray<Entry> entries_;
    uint64_t replacements_ = 0;
};

} // namespace sim
