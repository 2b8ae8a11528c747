/* Signals whose default action ends the program, with the status a shell reports (128 + the
   signal): sent by the program to itself, after a handler reset by SA_RESETHAND, and from a
   timer (ualarm: on riscv64 alarm() makes the same setitimer call, in whole seconds) the program
   waits for in pause. */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static void Once(int signal) {
    printf("handler for %d\n", signal);
}

int main(int argc, char** argv) {
    const char* how = argc > 1 ? argv[1] : "";
    puts(how);
    fflush(stdout);
    if (strcmp(how, "raise") == 0) {
        raise(SIGUSR1);
    } else if (strcmp(how, "kill") == 0) {
        kill(getpid(), SIGTERM);
    } else if (strcmp(how, "resethand") == 0) {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = Once;
        action.sa_flags = SA_RESETHAND;
        sigaction(SIGUSR2, &action, NULL);
        raise(SIGUSR2);
        fflush(stdout);
        raise(SIGUSR2);
    } else if (strcmp(how, "alarm") == 0) {
        ualarm(50000, 0);
        pause();
    }
    puts("still running");
    return 0;
}
