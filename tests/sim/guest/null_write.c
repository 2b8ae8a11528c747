/* Writes through a null pointer (or, with an argument, reads one). */
#include <stdint.h>
#include <unistd.h>

int main(int argc, char** argv) {
    (void)argv;
    static const char start[] = "about to use a null pointer\n";
    write(1, start, sizeof start - 1);
    volatile uint64_t* volatile nowhere = 0;
    if (argc > 1)
        return (int)*nowhere;
    *nowhere = 1;
    return 0;
}
