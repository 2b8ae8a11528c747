/* Signal handlers as Linux runs them, at points that do not depend on timing: a signal the
   program sends itself runs its handler before the sending call returns; blocked signals wait
   and run when unblocked; the handler's mask, SA_NODEFER, SA_RESETHAND, SA_ONSTACK; a fault's
   handler that leaves with siglongjmp. The same on riscv64 and on the host. */
#define _GNU_SOURCE
#include <setjmp.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static volatile sig_atomic_t count[65];
static volatile int lastCode, samePid, selfBlockedInside;

static void Counting(int signal) {
    count[signal]++;
}

static void WithInfo(int signal, siginfo_t* info, void* context) {
    (void)context;
    count[signal]++;
    lastCode = info->si_code;
    samePid = info->si_pid == getpid();
    sigset_t now;
    sigprocmask(SIG_BLOCK, NULL, &now);
    selfBlockedInside = sigismember(&now, signal);
}

static void Install(int signal, void (*handler)(int), int flags) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, NULL);
}

static void SelfSentSignals(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = WithInfo;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, NULL);
    raise(SIGUSR1);
    printf("raise: handler ran %d time(s) before raise returned, si_code SI_TKILL %d, pid %d\n",
           count[SIGUSR1], lastCode == SI_TKILL, samePid);
    printf("inside the handler: the signal itself blocked %d\n", selfBlockedInside);
    Install(SIGUSR2, Counting, 0);
    const int result = kill(getpid(), SIGUSR2);
    printf("kill: returned %d after the handler ran %d time(s)\n", result, count[SIGUSR2]);

    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(SIGUSR1, &action, NULL);
    kill(getpid(), SIGUSR1);
    printf("SA_NODEFER: the signal itself blocked inside %d, si_code SI_USER %d\n",
           selfBlockedInside, lastCode == SI_USER);
    sigset_t now;
    sigprocmask(SIG_BLOCK, NULL, &now);
    printf("after the handlers: SIGUSR1 blocked %d, SIGUSR2 blocked %d\n",
           sigismember(&now, SIGUSR1), sigismember(&now, SIGUSR2));
}

static void BlockedSignalsWait(void) {
    sigset_t block, pending;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR2);
    sigprocmask(SIG_BLOCK, &block, NULL);
    const int before = count[SIGUSR2];
    raise(SIGUSR2);
    raise(SIGUSR2); /* a standard signal waits once */
    sigpending(&pending);
    printf("blocked: ran %d time(s), pending %d\n", count[SIGUSR2] - before,
           sigismember(&pending, SIGUSR2));
    sigprocmask(SIG_UNBLOCK, &block, NULL);
    printf("unblocked: ran %d time(s) by the time sigprocmask returned\n", count[SIGUSR2] - before);
}

static void Dispositions(void) {
    Install(SIGUSR1, SIG_IGN, 0);
    raise(SIGUSR1);
    raise(SIGCHLD);  /* ignored by default */
    raise(SIGWINCH); /* ignored by default */
    puts("ignored signals: still running");

    Install(SIGUSR1, Counting, SA_RESETHAND);
    const int before = count[SIGUSR1];
    raise(SIGUSR1);
    struct sigaction now;
    sigaction(SIGUSR1, NULL, &now);
    printf("SA_RESETHAND: ran %d time(s), then the default again %d\n", count[SIGUSR1] - before,
           now.sa_handler == SIG_DFL);
}

static sigjmp_buf escape;
static volatile uintptr_t faultAddress;
static volatile int faultCode;

static void LeaveFault(int signal, siginfo_t* info, void* context) {
    (void)signal;
    (void)context;
    faultAddress = (uintptr_t)info->si_addr;
    faultCode = info->si_code;
    siglongjmp(escape, 1);
}

static void FaultHandler(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = LeaveFault;
    action.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &action, NULL);
    for (int i = 0; i < 2; ++i) { /* twice: siglongjmp gave the mask back */
        if (sigsetjmp(escape, 1) == 0) {
            *(volatile int*)(uintptr_t)(0x18 + 8 * i) = 1;
            puts("the store went through");
        } else {
            printf("SIGSEGV: si_addr %#lx, SEGV_MAPERR %d\n", (unsigned long)faultAddress,
                   faultCode == SEGV_MAPERR);
        }
    }
}

static char alternate[16384] __attribute__((aligned(16)));
static volatile int onAlternate, reportedOnStack;

static void OnAlternateStack(int signal) {
    (void)signal;
    char here;
    onAlternate = &here > alternate && &here < alternate + sizeof alternate;
    stack_t now;
    sigaltstack(NULL, &now);
    reportedOnStack = (now.ss_flags & SS_ONSTACK) != 0;
}

static void AlternateStack(void) {
    stack_t stack = {.ss_sp = alternate, .ss_flags = 0, .ss_size = sizeof alternate};
    printf("sigaltstack: %d", sigaltstack(&stack, NULL));
    Install(SIGUSR2, OnAlternateStack, SA_ONSTACK);
    raise(SIGUSR2);
    printf(", handler on it %d, told SS_ONSTACK %d", onAlternate, reportedOnStack);
    Install(SIGUSR2, OnAlternateStack, 0);
    raise(SIGUSR2);
    stack_t now;
    sigaltstack(NULL, &now);
    printf("; without SA_ONSTACK on it %d; afterwards SS_ONSTACK %d\n", onAlternate,
           (now.ss_flags & SS_ONSTACK) != 0);
}

int main(void) {
    SelfSentSignals();
    BlockedSignalsWait();
    Dispositions();
    FaultHandler();
    AlternateStack();
    return 0;
}
