/* A child that runs for a while after a fork, its parent waiting: the child's simulator is
 * not the process the user started. argv[1]: the child's loop count. */
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const unsigned long count = argc > 1 ? strtoul(argv[1], NULL, 10) : 1000000;
    const pid_t pid = fork();
    if (pid == 0) {
        volatile unsigned long n = 0;
        while (n < count)
            ++n;
        _exit(7);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    printf("child exited with %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}
