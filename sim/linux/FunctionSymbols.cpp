#include "sim/linux/FunctionSymbols.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <iterator>

namespace sim {

namespace {

// A copy of the T at offset in file, false when the file does not hold it whole.
template <class T> bool ReadAt(const std::vector<uint8_t>& file, uint64_t offset, T& out) {
    if (offset > file.size() || file.size() - offset < sizeof(T))
        return false;
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

bool SectionHeader(const std::vector<uint8_t>& file, const Elf64_Ehdr& h, uint64_t index,
                   Elf64_Shdr& out) {
    return index < h.e_shnum && ReadAt(file, h.e_shoff + index * sizeof(Elf64_Shdr), out);
}

// The NUL-terminated name at offset in the string table, cut at its end.
std::string NameIn(const std::vector<uint8_t>& file, const Elf64_Shdr& strings, uint64_t offset) {
    if (offset >= strings.sh_size || strings.sh_offset + strings.sh_size > file.size())
        return std::string();
    const char* begin = reinterpret_cast<const char*>(file.data() + strings.sh_offset + offset);
    return std::string(begin, strnlen(begin, strings.sh_size - offset));
}

} // namespace

FunctionSymbols FunctionSymbols::FromElf(const std::vector<uint8_t>& file, uint64_t bias) {
    FunctionSymbols symbols;
    Elf64_Ehdr h;
    if (!ReadAt(file, 0, h) || std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0 ||
        h.e_shentsize != sizeof(Elf64_Shdr))
        return symbols;
    for (uint64_t s = 0; s < h.e_shnum; ++s) {
        Elf64_Shdr table, strings;
        if (!SectionHeader(file, h, s, table) || table.sh_type != SHT_SYMTAB ||
            !SectionHeader(file, h, table.sh_link, strings))
            continue;
        for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= table.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            if (!ReadAt(file, table.sh_offset + at, sym))
                break;
            if (ELF64_ST_TYPE(sym.st_info) == STT_FUNC && sym.st_size > 0)
                symbols.functions_.push_back({sym.st_value + bias,
                                              sym.st_value + bias + sym.st_size,
                                              NameIn(file, strings, sym.st_name)});
        }
    }
    // Aliases of one function (a weak and a strong name) share a start: the first name in the
    // table is kept, so that the answer does not depend on the sort.
    auto& f = symbols.functions_;
    std::stable_sort(f.begin(), f.end(),
                     [](const Function& a, const Function& b) { return a.start < b.start; });
    f.erase(std::unique(f.begin(), f.end(),
                        [](const Function& a, const Function& b) { return a.start == b.start; }),
            f.end());
    return symbols;
}

// Functions do not overlap in a linked program: the last one starting at or before pc.
std::string FunctionSymbols::NameAt(uint64_t pc) const {
    auto after = std::upper_bound(functions_.begin(), functions_.end(), pc,
                                  [](uint64_t p, const Function& f) { return p < f.start; });
    if (after == functions_.begin() || pc >= std::prev(after)->end)
        return std::string();
    return std::prev(after)->name;
}

} // namespace sim
