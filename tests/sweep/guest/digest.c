/* A small stand-in workload for the sweep tests: reads the files its arguments name (words
 * that start with "-", and words that name no file, are skipped, as the catalogue's option
 * words and notes are) or else standard input, then mixes the bytes through a table for a
 * number of rounds, so that loads repeat values as a real program's do. */
#include "freestanding.h"

enum { kMaxInput = 1 << 16, kRounds = 40 };

static unsigned char input[kMaxInput];
static unsigned table[256];

static long ReadStream(long fd, long used) {
    long n;
    while (used < kMaxInput &&
           (n = SystemCall(kRead, fd, (long)(input + used), kMaxInput - used, 0)) > 0)
        used += n;
    return used;
}

static char* Decimal(unsigned long value, char* end) {
    *--end = '\0';
    do
        *--end = (char)('0' + value % 10);
    while ((value /= 10) != 0);
    return end;
}

static char* Hexadecimal(unsigned value, char* end) {
    *--end = '\0';
    for (int i = 0; i < 8; ++i, value >>= 4)
        *--end = "0123456789abcdef"[value & 15];
    return end;
}

int GuestMain(int argc, char** argv) {
    long used = 0;
    unsigned long files = 0;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            continue;
        const long fd = SystemCall(kOpenAt, kAtCwd, (long)argv[i], 0, 0);
        if (fd < 0)
            continue;
        used = ReadStream(fd, used);
        SystemCall(kClose, fd, 0, 0, 0);
        ++files;
    }
    if (files == 0)
        used = ReadStream(0, used);
    if (used <= 0) {
        Write(2, "digest: no input\n");
        return 1;
    }
    for (unsigned i = 0; i < 256; ++i)
        table[i] = i * 2654435761u;
    unsigned h = 2166136261u;
    for (int r = 0; r < kRounds; ++r)
        for (long i = 0; i < used; ++i) {
            const unsigned char c = input[i];
            h = (h ^ table[c]) * 16777619u;
            table[c] += h >> 24;
        }
    char a[24], b[24], c[16];
    Write(1, "bytes ");
    Write(1, Decimal((unsigned long)used, a + sizeof a));
    Write(1, " files ");
    Write(1, Decimal(files, b + sizeof b));
    Write(1, " digest ");
    Write(1, Hexadecimal(h, c + sizeof c));
    Write(1, "\n");
    return 0;
}
