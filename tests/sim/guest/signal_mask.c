/* The handler's mask: what sa_mask names is blocked while the handler runs, with the signal
   itself, and the mask before comes back when it returns; a handler interrupted by another
   signal, whose handler returns first. */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static volatile int usr2Blocked, usr1Blocked, order[4], steps;

static void Inner(int signal) {
    (void)signal;
    order[steps++] = 2;
}

static void Outer(int signal) {
    sigset_t now;
    sigprocmask(SIG_BLOCK, NULL, &now);
    usr2Blocked = sigismember(&now, SIGUSR2);
    usr1Blocked = sigismember(&now, signal);
    order[steps++] = 1;
    kill(getpid(), SIGWINCH); /* not in sa_mask: its handler runs inside this one */
    order[steps++] = 3;
}

int main(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = Outer;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGUSR2);
    sigaction(SIGUSR1, &action, NULL);
    action.sa_handler = Inner;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, NULL);
    kill(getpid(), SIGUSR1);
    printf("inside: SIGUSR2 blocked %d, SIGUSR1 blocked %d; order %d %d %d\n", usr2Blocked,
           usr1Blocked, order[0], order[1], order[2]);
    sigset_t now;
    sigprocmask(SIG_BLOCK, NULL, &now);
    printf("after: SIGUSR2 blocked %d, SIGUSR1 blocked %d\n", sigismember(&now, SIGUSR2),
           sigismember(&now, SIGUSR1));
    return 0;
}
