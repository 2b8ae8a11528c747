/* A breakpoint whose handler steps over it and changes a0 and fa0 through its ucontext: the
   program goes on where the handler says, with the registers it wrote. */
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ucontext.h>

static volatile int count, lastCode, addressIsPc;

static void SkipBreakpoint(int signal, siginfo_t* info, void* context) {
    ucontext_t* uc = context;
    (void)signal;
    count++;
    lastCode = info->si_code;
    addressIsPc = info->si_addr == (void*)uc->uc_mcontext.__gregs[REG_PC];
    uc->uc_mcontext.__gregs[REG_PC] += 4;
    uc->uc_mcontext.__gregs[REG_A0] = 42;
    uc->uc_mcontext.__fpregs.__d.__f[10] = 0x4004000000000000ull; /* 2.5 */
}

int main(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = SkipBreakpoint;
    action.sa_flags = SA_SIGINFO;
    sigaction(SIGTRAP, &action, NULL);
    register long a0 asm("a0") = 1;
    register double fa0 asm("fa0") = 1.5;
    asm volatile(".option push\n.option norvc\nebreak\n.option pop"
                 : "+r"(a0), "+f"(fa0)::"memory");
    printf("ebreak: handler ran %d time(s), TRAP_BRKPT %d, si_addr is the pc %d; a0 %ld fa0 %.1f\n",
           count, lastCode == TRAP_BRKPT, addressIsPc, a0, fa0);
    return 0;
}
