/* Timers and waiting: ualarm() and setitimer's SIGALRM reach a handler while the program
   computes (alarm() makes the same setitimer call on riscv64, in whole seconds, which would only
   make every run a second longer); pause() and sigsuspend() return once a handler ran; a sleep
   a handler interrupts returns EINTR with the time left; getitimer reads a timer back. Only what
   does not depend on the timing is printed. */
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t ticks;

static void Tick(int signal) {
    (void)signal;
    ticks++;
}

static void Arm(long firstMicroseconds, long intervalMicroseconds) {
    struct itimerval timer = {{0, intervalMicroseconds}, {0, firstMicroseconds}};
    setitimer(ITIMER_REAL, &timer, NULL);
}

int main(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = Tick;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, NULL);

    ualarm(50000, 0);
    unsigned long spins = 0;
    while (ticks == 0)
        spins++;
    printf("ualarm: the handler ran while the program computed (%d)\n", spins > 0);

    ticks = 0;
    Arm(20000, 20000);
    struct itimerval now;
    getitimer(ITIMER_REAL, &now);
    printf("getitimer: interval %ld us, armed %d\n", (long)now.it_interval.tv_usec,
           now.it_value.tv_sec > 0 || now.it_value.tv_usec > 0);
    while (ticks < 3)
        spins++;
    Arm(0, 0);
    getitimer(ITIMER_REAL, &now);
    printf("setitimer: 3 ticks, then disarmed %d\n",
           now.it_value.tv_sec == 0 && now.it_value.tv_usec == 0);

    ticks = 0;
    Arm(30000, 0);
    const int paused = pause();
    printf("pause: returned %d errno EINTR %d after %d tick(s)\n", paused, errno == EINTR,
           (int)ticks);

    sigset_t block, empty, after;
    sigemptyset(&block);
    sigaddset(&block, SIGALRM);
    sigemptyset(&empty);
    sigprocmask(SIG_BLOCK, &block, NULL);
    ticks = 0;
    Arm(30000, 0);
    const int suspended = sigsuspend(&empty);
    sigprocmask(SIG_BLOCK, NULL, &after);
    printf("sigsuspend: returned %d errno EINTR %d after %d tick(s); SIGALRM blocked again %d\n",
           suspended, errno == EINTR, (int)ticks, sigismember(&after, SIGALRM));
    sigprocmask(SIG_UNBLOCK, &block, NULL);

    ticks = 0;
    Arm(30000, 0);
    struct timespec nap = {5, 0}, left = {0, 0};
    const int slept = nanosleep(&nap, &left);
    printf("nanosleep: returned %d errno EINTR %d, more than 4 s left %d\n", slept, errno == EINTR,
           left.tv_sec >= 4);
    return 0;
}
