/* Waits for a signal from another process: in pause() ("pause") or computing ("spin"). With
   "handle" it has handlers for SIGUSR1 and SIGTERM, which say which one came; without, the
   signal's default action ends it. */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static volatile sig_atomic_t received;

static void Receive(int signal) {
    received = signal;
}

int main(int argc, char** argv) {
    const int spin = argc > 1 && strcmp(argv[1], "spin") == 0;
    const int handle = argc > 2 && strcmp(argv[2], "handle") == 0;
    if (handle) {
        signal(SIGUSR1, Receive);
        signal(SIGTERM, Receive);
    }
    puts("waiting");
    fflush(stdout);
    unsigned long spins = 0;
    while (received == 0) {
        if (spin)
            spins++;
        else
            pause();
    }
    printf("received signal %d\n", (int)received);
    return 0;
}
