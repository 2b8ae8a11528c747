/*
 * Checks an ELF image for a static 64-bit little-endian RISC-V executable, copies its loadable
 * segments into guest memory and lays out the stack the program starts with. CheckLoadable does
 * every check that needs no guest memory, and LoadElf calls it first, so a file it rejects never
 * reaches guest memory. LoadElf maps each PT_LOAD segment writable through LoadSegment, passing
 * mappedEnd along so that a page two neighbouring segments share is mapped once. Only then does
 * ProtectSegments give all pages their final access. BuildInitialStack takes the LoadedProgram
 * that LoadElf filled in and writes strings, fixed random bytes, argv, envp and the auxiliary
 * vector below AddressSpace::kStackTop.
 */
#include "sim/linux/ProgramLoader.h"

#include <algorithm>
#include <elf.h>
#include <sys/mman.h>
#include <unistd.h>

namespace sim {

namespace {

// Where a position-independent static program (static-pie) is placed.
constexpr uint64_t kPieBase = 0x10000000;

// Stores the message and returns false, so each check can end in a single return.
bool Fail(std::string& error, const std::string& message) {
    error = message;
    return false;
}

// The checks run in an order that makes each use of h sound: the magic and the file size come
// before any header field, because CheckLoadable passes a zero-padded copy of a file that may be
// shorter than a header. ET_DYN is accepted next to ET_EXEC so that static-pie programs load.
bool CheckHeader(const std::vector<uint8_t>& file, const Elf64_Ehdr& h, std::string& error) {
    if (file.size() < 4 || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0)
        return Fail(error, "not an ELF file");
    if (file.size() < sizeof(Elf64_Ehdr))
        return Fail(error, "truncated ELF file (incomplete header)");
    if (h.e_ident[EI_CLASS] != ELFCLASS64 || h.e_ident[EI_DATA] != ELFDATA2LSB ||
        h.e_machine != EM_RISCV)
        return Fail(error, "not a 64-bit little-endian RISC-V program (wrong architecture)");
    if (h.e_type != ET_EXEC && h.e_type != ET_DYN)
        return Fail(error, "not an executable ELF file");
    if (h.e_phentsize != sizeof(Elf64_Phdr) || h.e_phnum == 0)
        return Fail(error, "malformed ELF file (bad program header table)");
    const uint64_t tableEnd = h.e_phoff + uint64_t{h.e_phnum} * sizeof(Elf64_Phdr);
    // e_phoff is compared with the file size first. Once it lies within the file, at most 65535
    // entries of 56 bytes are added, so tableEnd cannot wrap.
    if (h.e_phoff > file.size() || tableEnd > file.size())
        return Fail(error, "truncated ELF file (program header table)");
    return true;
}

// Maps the segment's pages (those it shares with the segment before are mapped already,
// below mappedEnd) writable, and copies its bytes in; ProtectSegments gives them their access
// once every segment is written.
bool LoadSegment(const std::vector<uint8_t>& file, const Elf64_Phdr& ph, uint64_t bias,
                 GuestMemory& memory, uint64_t& mappedEnd, std::string& error) {
    // The part of p_memsz beyond p_filesz has no bytes in the file (such as .bss). The reverse
    // would leave file bytes with nowhere to go.
    if (ph.p_filesz > ph.p_memsz)
        return Fail(error, "malformed ELF file (segment larger in the file than in memory)");
    // Written as a subtraction rather than p_offset + p_filesz, so a huge p_filesz cannot wrap the
    // sum past the check.
    if (ph.p_offset > file.size() || ph.p_filesz > file.size() - ph.p_offset)
        return Fail(error, "truncated ELF file (segment data missing)");
    const uint64_t address = ph.p_vaddr + bias;
    // address < p_vaddr catches the bias addition wrapping. The segment must also lie inside guest
    // memory and end at or below kProgramLimit.
    if (address < ph.p_vaddr || !GuestMemory::Contains(address, ph.p_memsz) ||
        address + ph.p_memsz > AddressSpace::kProgramLimit)
        return Fail(error, "ELF segment outside the simulated memory");
    // Pages below mappedEnd already belong to an earlier segment's mapping. With 4 KiB pages, a
    // segment ending at 0x10800 leaves mappedEnd at 0x11000. The next one, at 0x10900 with memsz
    // 0x1000, gets first = max(0x10000, 0x11000) = 0x11000 and end = 0x12000, so only page 0x11000
    // is newly mapped.
    const uint64_t first = std::max(GuestMemory::PageFloor(address), mappedEnd);
    const uint64_t end = GuestMemory::PageCeil(address + ph.p_memsz);
    // When the segment lies wholly in pages that are already mapped, first >= end and no Map call
    // is made.
    if (first < end &&
        !memory.Map(first, end - first, GuestMemory::kReadable | GuestMemory::kWritable, true))
        return Fail(error, "not enough memory for the program's segments");
    mappedEnd = std::max(mappedEnd, end);
    // Only p_filesz bytes are copied; the rest of p_memsz keeps what the mapping already holds.
    memory.Write(address, file.data() + ph.p_offset, ph.p_filesz);
    return true;
}

// Turns the ELF segment flags into PROT_* bits and lets GuestMemory convert those into its own
// access bits; PF_R|PF_X, for example, becomes PROT_READ|PROT_EXEC.
uint8_t AccessOfSegment(const Elf64_Phdr& ph) {
    return GuestMemory::AccessOfProtection((ph.p_flags & PF_R ? PROT_READ : 0) |
                                           (ph.p_flags & PF_W ? PROT_WRITE : 0) |
                                           (ph.p_flags & PF_X ? PROT_EXEC : 0));
}

// Each segment's pages allow what its flags say; a page two segments share allows what
// either does.
void ProtectSegments(const std::vector<Elf64_Phdr>& headers, uint64_t bias, GuestMemory& memory) {
    // doneEnd is the page-rounded end of the segments handled so far. doneAccess is the access of
    // the last of them, used when the next segment starts in its final page.
    uint64_t doneEnd = 0;
    uint8_t doneAccess = 0;
    for (const Elf64_Phdr& ph : headers) {
        if (ph.p_type != PT_LOAD || ph.p_memsz == 0)
            continue;
        const uint8_t access = AccessOfSegment(ph);
        uint64_t first = GuestMemory::PageFloor(ph.p_vaddr + bias);
        const uint64_t end = GuestMemory::PageCeil(ph.p_vaddr + bias + ph.p_memsz);
        // A first page below doneEnd was already protected for the previous segment, so it gets
        // the union of both accesses. A read-execute segment followed by a read-write one on the
        // same page leaves that page readable, writable and executable.
        if (first < doneEnd) {
            memory.Protect(first, GuestMemory::kPageSize, access | doneAccess);
            first += GuestMemory::kPageSize;
        }
        // False when the segment's only page was the shared one.
        if (first < end)
            memory.Protect(first, end - first, access);
        doneEnd = std::max(doneEnd, end);
        doneAccess = access;
    }
}

} // namespace

bool CheckLoadable(const std::vector<uint8_t>& file, std::string& error) {
    // h starts zeroed and takes at most the file's bytes, so a file shorter than a header still
    // hands CheckHeader defined fields to reject.
    Elf64_Ehdr h{};
    if (!file.empty())
        std::memcpy(&h, file.data(), std::min(file.size(), sizeof h));
    if (!CheckHeader(file, h, error))
        return false;
    // CheckHeader has proved the table lies within the file, so this copy stays in bounds.
    std::vector<Elf64_Phdr> headers(h.e_phnum);
    std::memcpy(headers.data(), file.data() + h.e_phoff, headers.size() * sizeof(Elf64_Phdr));
    // A PT_INTERP header names a dynamic loader, which nothing here runs, so any program that has
    // one is refused.
    for (const Elf64_Phdr& ph : headers)
        if (ph.p_type == PT_INTERP)
            return Fail(error, "dynamically linked program (only static programs can be run)");
    return true;
}

bool LoadElf(const std::vector<uint8_t>& file, GuestMemory& memory, LoadedProgram& program,
             std::string& error) {
    if (!CheckLoadable(file, error))
        return false;
    // CheckLoadable has passed, so the file holds a full header and program header table, and
    // these copies need no size checks.
    Elf64_Ehdr h{};
    std::memcpy(&h, file.data(), sizeof h);
    std::vector<Elf64_Phdr> headers(h.e_phnum);
    std::memcpy(headers.data(), file.data() + h.e_phoff, headers.size() * sizeof(Elf64_Phdr));

    // ET_DYN is a static-pie program here, and every address shifts by kPieBase: an entry of 0x5a0
    // becomes 0x100005a0. ET_EXEC addresses are used as they stand.
    const uint64_t bias = h.e_type == ET_DYN ? kPieBase : 0;
    // Reset so that fields from an earlier load do not carry over; the max taken for end below
    // starts from 0.
    program = LoadedProgram{};
    program.entry = h.e_entry + bias;
    program.programHeaderCount = h.e_phnum;
    bool anyLoad = false;
    uint64_t mappedEnd = 0;
    for (const Elf64_Phdr& ph : headers) {
        // PT_PHDR gives the table's guest address directly. It takes precedence over the fallback
        // below, which applies only while programHeaders is still 0.
        if (ph.p_type == PT_PHDR)
            program.programHeaders = ph.p_vaddr + bias;
        // An empty segment maps nothing and counts toward neither anyLoad nor end.
        if (ph.p_type != PT_LOAD || ph.p_memsz == 0)
            continue;
        if (!LoadSegment(file, ph, bias, memory, mappedEnd, error))
            return false;
        anyLoad = true;
        program.end = std::max(program.end, ph.p_vaddr + bias + ph.p_memsz);
        // Without PT_PHDR, the table's address is found in the first loaded segment whose file
        // bytes contain e_phoff. With e_phoff 64, p_offset 0, p_vaddr 0x10000 and p_filesz 0x800,
        // the address is 0x10040.
        if (!program.programHeaders && h.e_phoff >= ph.p_offset &&
            h.e_phoff - ph.p_offset < ph.p_filesz)
            program.programHeaders = ph.p_vaddr + bias + (h.e_phoff - ph.p_offset);
    }
    if (!anyLoad)
        return Fail(error, "ELF file has nothing to load");
    // Access is set only after every segment is written, because a later segment may write into a
    // page that an earlier segment's flags make read-only.
    ProtectSegments(headers, bias, memory);
    return true;
}

namespace {

// Writes data downward from a top address in guest memory and keeps the current stack pointer;
// each push returns the address where its data starts.
class StackWriter {
public:
    StackWriter(GuestMemory& memory, uint64_t top) : memory_(memory), sp_(top) {}
    uint64_t PushBytes(const void* data, uint64_t size) {
        // The pointer moves first, so the data occupies [sp, sp + size), just below whatever was
        // pushed before it.
        sp_ -= size;
        memory_.Write(sp_, data, size);
        return sp_;
    }
    // The size includes the terminating NUL, so "ab" takes three bytes.
    uint64_t PushString(const std::string& s) { return PushBytes(s.c_str(), s.size() + 1); }
    // Rounds down, and the alignment must be a power of two: Align(16) turns 0x7ff3 into 0x7ff0.
    void Align(uint64_t alignment) { sp_ &= ~(alignment - 1); }
    uint64_t sp() const { return sp_; }
    void SetSp(uint64_t sp) { sp_ = sp; }

private:
    GuestMemory& memory_;
    uint64_t sp_;
};

// Sets bit (letter - 'A') for each ISA letter, which is the AT_HWCAP layout: A is bit 0, C 2, D 3,
// F 5, I 8 and M 12, giving 0x112D.
constexpr uint64_t HardwareCapabilities() {
    uint64_t caps = 0;
    for (char c : {'I', 'M', 'A', 'F', 'D', 'C'})
        caps |= uint64_t{1} << (c - 'A');
    return caps;
}

} // namespace

uint64_t BuildInitialStack(GuestMemory& memory, const LoadedProgram& program,
                           const std::vector<std::string>& argv,
                           const std::vector<std::string>& envp,
                           const std::string& executablePath) {
    // The strings go at the very top, the executable path first, so they lie above the pointer
    // block that refers to them.
    StackWriter stack(memory, AddressSpace::kStackTop);
    const uint64_t execfn = stack.PushString(executablePath);
    std::vector<uint64_t> argPointers, envPointers;
    for (const std::string& s : argv)
        argPointers.push_back(stack.PushString(s));
    for (const std::string& s : envp)
        envPointers.push_back(stack.PushString(s));
    // glibc reads 16 bytes at AT_RANDOM for its stack protector and pointer guard, and loads
    // them again and again (every mangled pointer, every guarded return). Fixed bytes, so that
    // the same run gives the same statistics every time; nothing here needs them secret.
    static constexpr uint8_t random[16] = {0x3b, 0x9f, 0x51, 0xc4, 0x7e, 0x12, 0xa8, 0x6d,
                                           0xe5, 0x20, 0x8b, 0xf7, 0x46, 0xd9, 0x0c, 0x93};
    // Aligns the start of the random bytes to 16 before they are pushed; their 16-byte size keeps
    // that alignment.
    stack.Align(16);
    const uint64_t randomAddress = stack.PushBytes(random, sizeof random);

    // AT_BASE is 0 because no interpreter is loaded. AT_NULL must come last, since readers stop at
    // it.
    const std::vector<std::pair<uint64_t, uint64_t>> auxv = {
        {AT_PHDR, program.programHeaders},
        {AT_PHENT, sizeof(Elf64_Phdr)},
        {AT_PHNUM, program.programHeaderCount},
        {AT_PAGESZ, GuestMemory::kPageSize},
        {AT_BASE, 0},
        {AT_FLAGS, 0},
        {AT_ENTRY, program.entry},
        {AT_UID, getuid()},
        {AT_EUID, geteuid()},
        {AT_GID, getgid()},
        {AT_EGID, getegid()},
        {AT_HWCAP, HardwareCapabilities()},
        {AT_CLKTCK, 100},
        {AT_SECURE, 0},
        {AT_RANDOM, randomAddress},
        {AT_EXECFN, execfn},
        {AT_NULL, 0},
    };
    // argc, argv..., 0, envp..., 0, auxv pairs: the whole block 16-byte aligned at argc.
    const uint64_t words = 1 + argPointers.size() + 1 + envPointers.size() + 1 + 2 * auxv.size();
    // The pointer block goes below everything pushed so far and is rounded down to 16, so it ends
    // at or below the random bytes. One argument, two environment strings and 17 auxv pairs make
    // 1+1+1+2+1+34 = 40 words, or 320 bytes.
    stack.SetSp((stack.sp() - words * 8) & ~uint64_t{15});
    uint64_t at = stack.sp();
    auto put = [&](uint64_t value) {
        memory.Store<uint64_t>(at, value);
        at += 8;
    };
    // Written upward from the aligned sp, in exactly the count that words reserved, so the last
    // auxv value ends at or below the random bytes.
    put(argPointers.size());
    for (uint64_t p : argPointers)
        put(p);
    put(0);
    for (uint64_t p : envPointers)
        put(p);
    put(0);
    for (const auto& [type, value] : auxv) {
        put(type);
        put(value);
    }
    // The returned sp points at argc, where the program's start code reads it.
    return stack.sp();
}

} // namespace sim
