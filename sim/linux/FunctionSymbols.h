// The functions a program's ELF symbol table names, to say which function an instruction
// address belongs to: the STT_FUNC symbol whose [value, value + size) holds it. A stripped
// program, or an address outside every function, has no name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class FunctionSymbols {
public:
    // The symbols of the ELF image in file, moved by bias (where a position-independent
    // program was loaded). A file without a symbol table gives none.
    static FunctionSymbols FromElf(const std::vector<uint8_t>& file, uint64_t bias);

    // The function holding pc, or "".
    std::string NameAt(uint64_t pc) const;

private:
    struct Function {
        uint64_t start, end;
        std::string name;
    };
    std::vector<Function> functions_; // by start
};

} // namespace sim
