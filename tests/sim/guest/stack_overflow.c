/* Recurses without end: Linux ends it with SIGSEGV when the stack reaches its limit. */
#include <stdio.h>
#include <unistd.h>

static int Deeper(int depth) {
    volatile char frame[256];
    frame[0] = (char)depth;
    if (depth < 0) /* never: only keeps the compiler from calling the recursion endless */
        return 0;
    return Deeper(depth + 1) + frame[0];
}

int main(int argc, char** argv) {
    (void)argv;
    static const char start[] = "recursing\n";
    write(1, start, sizeof start - 1);
    return Deeper(argc);
}
