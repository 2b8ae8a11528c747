/* Recurses without end: Linux ends it with SIGSEGV when the stack reaches its limit. With the
   argument "catch" it catches its own overflow, as language runtimes do: a SIGSEGV handler on
   an alternate stack (the overflowed one has no room left) jumps back out of the recursion. */
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static sigjmp_buf out;
static char alternate[64 * 1024];

static int Deeper(int depth) {
    volatile char frame[256];
    frame[0] = (char)depth;
    if (depth < 0) /* never: only keeps the compiler from calling the recursion endless */
        return 0;
    return Deeper(depth + 1) + frame[0];
}

static void OnOverflow(int signal) {
    (void)signal;
    siglongjmp(out, 1);
}

static int CatchOverflow(void) {
    stack_t stack = {.ss_sp = alternate, .ss_flags = 0, .ss_size = sizeof alternate};
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = OnOverflow;
    action.sa_flags = SA_ONSTACK;
    if (sigaltstack(&stack, NULL) != 0 || sigaction(SIGSEGV, &action, NULL) != 0)
        return 1;
    if (sigsetjmp(out, 1) == 0)
        return Deeper(1);
    printf("caught the stack overflow\n");
    return 0;
}

int main(int argc, char** argv) {
    static const char start[] = "recursing\n";
    write(1, start, sizeof start - 1);
    if (argc > 1 && strcmp(argv[1], "catch") == 0)
        return CatchOverflow();
    return Deeper(argc);
}
