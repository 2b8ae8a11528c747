/* Child processes as the C library makes them: fork, vfork, posix_spawn, system and popen,
 * the waits and the statuses they report, pipes between parent and child, and execve of a
 * RISC-V program and of a host one. The mode is argv[1]; without one, the fork and wait checks
 * alone, whose every step is the same from run to run. A mode that execs this program again
 * finds it at argv[2], since a test may reach it through a wrapper. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static void describe(const char* what, int status) {
    if (WIFEXITED(status))
        printf("%s: exited with %d\n", what, WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        printf("%s: killed by signal %d%s\n", what, WTERMSIG(status),
               WCOREDUMP(status) ? " (core)" : "");
    else
        printf("%s: status %#x\n", what, status);
    fflush(stdout);
}

static pid_t start_child(int how) {
    fflush(stdout);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (getppid() != parent)
        printf("child: wrong parent\n");
    if (how == 0)
        exit(0);
    if (how == 1)
        _exit(7);
    if (how == 2)
        abort();
    return 0;
}

/* inspect_usage: read what wait4 wrote to the rusage, whose times differ from run to run (and
 * so would the value locality of the loads that read them). */
static void fork_and_wait(int inspect_usage) {
    int status;
    pid_t pid = start_child(0);
    printf("waitpid returned the child: %d\n", waitpid(pid, &status, 0) == pid);
    describe("exit(0)", status);

    pid = start_child(1);
    struct rusage usage;
    memset(&usage, 0xff, sizeof usage);
    printf("wait4 returned the child: %d\n", wait4(pid, &status, 0, &usage) == pid);
    describe("_exit(7)", status);
    if (inspect_usage)
        printf("rusage filled in: %d\n", usage.ru_utime.tv_usec >= 0 &&
                                             usage.ru_utime.tv_usec < 1000000 &&
                                             usage.ru_stime.tv_sec >= 0 && usage.ru_maxrss > 0);

    pid = start_child(2);
    siginfo_t info;
    memset(&info, 0, sizeof info);
    printf("waitid: %d\n", waitid(P_PID, pid, &info, WEXITED));
    printf("waitid: pid matches %d, signo %d, code %s, status %d\n", info.si_pid == pid,
           info.si_signo, info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED ? "killed" : "?",
           info.si_status);

    /* A child that waits for its parent's word, through a pipe. */
    int fds[2];
    if (pipe(fds) != 0)
        return;
    fflush(stdout);
    pid = fork();
    if (pid == 0) {
        char word;
        close(fds[1]);
        _exit(read(fds[0], &word, 1) == 1 ? word : 99);
    }
    close(fds[0]);
    printf("waitpid WNOHANG before the word: %d\n", waitpid(pid, &status, WNOHANG));
    write(fds[1], "\x21", 1);
    close(fds[1]);
    waitpid(pid, &status, 0);
    describe("child that read its exit status from a pipe", status);

    errno = 0;
    const pid_t none = wait(&status);
    printf("wait with no children: %d %s\n", (int)none, strerror(errno));
}

static void pipe_between(void) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    printf("pipe2(O_CLOEXEC) descriptors are close-on-exec: %d %d\n",
           fcntl(fds[0], F_GETFD) == FD_CLOEXEC, fcntl(fds[1], F_GETFD) == FD_CLOEXEC);
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        /* The child's standard output is the pipe from here on. */
        dup2(fds[1], 1);
        printf("dup2's copy is not close-on-exec: %d\n", fcntl(1, F_GETFD) == 0);
        printf("child's pid seen by the child: %d\n", (int)getpid());
        for (int i = 0; i < 20000; ++i)
            printf("line %05d of a long message through the pipe\n", i);
        exit(0);
    }
    close(fds[1]);
    FILE* in = fdopen(fds[0], "r");
    char line[256];
    unsigned long sum = 0, lines = 0;
    int seen = -1;
    while (fgets(line, sizeof line, in)) {
        if (sscanf(line, "child's pid seen by the child: %d", &seen) == 1) {
            printf("the child's getpid is fork's answer: %d\n", seen == pid);
            continue;
        }
        if (strncmp(line, "line ", 5) == 0)
            lines++;
        else
            printf("from the child: %s", line);
        for (const char* c = line; *c; ++c)
            sum = sum * 31 + (unsigned char)*c;
    }
    fclose(in);
    int status;
    waitpid(pid, &status, 0);
    describe("writer", status);
    printf("%lu lines, checksum %lx\n", lines, sum);
}

static void shell(void) {
    fflush(stdout);
    describe("system(echo)", system("echo from system: $((6 * 7))"));
    describe("system(exit 3)", system("exit 3"));
    describe("system(kill -TERM $$)", system("kill -TERM $$"));
    FILE* p = popen("echo one; echo two; exit 4", "r");
    char line[64];
    while (p && fgets(line, sizeof line, p))
        printf("popen read: %s", line);
    describe("pclose of a reader", p ? pclose(p) : -1);
    fflush(stdout);
    p = popen("tr a-z A-Z", "w");
    if (p) {
        fputs("written to popen\n", p);
        describe("pclose of a writer", pclose(p));
    }
}

static void spawn(void) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    char* argv[] = {"sh", "-c", "echo spawned with $# arguments: $*", "sh", "a b", "c", NULL};
    pid_t pid;
    int r = posix_spawn(&pid, "/bin/sh", &actions, NULL, argv, environ);
    printf("posix_spawn /bin/sh: %s\n", strerror(r));
    close(fds[1]);
    char text[256] = {0};
    ssize_t n, got = 0;
    while ((n = read(fds[0], text + got, sizeof text - 1 - got)) > 0)
        got += n;
    printf("read through the pipe: %s", text);
    int status;
    printf("waitpid returned the child: %d\n", waitpid(pid, &status, 0) == pid);
    describe("spawned shell", status);
    posix_spawn_file_actions_destroy(&actions);

    char* echo[] = {"echo", "found on the PATH", NULL};
    fflush(stdout);
    r = posix_spawnp(&pid, "echo", NULL, NULL, echo, environ);
    printf("posix_spawnp echo: %s\n", strerror(r));
    waitpid(pid, &status, 0);
    describe("echo", status);
}

/* Linux's posix_spawn says that the program is missing; qemu-riscv64, whose vfork child has
 * memory of its own, leaves that to the child's exit status. */
static void spawn_missing(void) {
    char* argv[] = {"missing", NULL};
    pid_t pid = 0;
    int r = posix_spawn(&pid, "/nonexistent/program", NULL, NULL, argv, environ);
    printf("posix_spawn of a missing program: %s\n", strerror(r));
    r = posix_spawnp(&pid, "zemlo-no-such-program", NULL, NULL, argv, environ);
    printf("posix_spawnp of a missing program: %s\n", strerror(r));
    int status;
    errno = 0;
    const pid_t left = waitpid(-1, &status, WNOHANG);
    printf("no child was left behind: %d %s\n", (int)left, strerror(errno));
}

static void vfork_children(void) {
    int status;
    fflush(stdout);
    pid_t pid = vfork();
    if (pid == 0)
        _exit(9);
    waitpid(pid, &status, 0);
    describe("vfork child that called _exit(9)", status);
    pid = vfork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", "echo shell in a vfork child; exit 4", (char*)NULL);
        _exit(126);
    }
    waitpid(pid, &status, 0);
    describe("vfork child that executed a shell", status);
    pid = vfork();
    if (pid == 0) {
        execl("/nonexistent/program", "missing", (char*)NULL);
        _exit(errno == ENOENT ? 127 : 126);
    }
    waitpid(pid, &status, 0);
    describe("vfork child whose exec failed", status);
}

/* Descriptor 5 is kept across exec, 6 is close-on-exec. */
static void prepare_descriptors(int keep) {
    dup2(keep, 5);
    int closing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup3(closing, 6, O_CLOEXEC);
    close(closing);
}

static void exec_children(const char* self) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        prepare_descriptors(fds[1]);
        errno = 0;
        execl("/nonexistent/program", "missing", (char*)NULL);
        printf("exec of a missing program: %s\n", strerror(errno));
        execl("/", "root", (char*)NULL);
        printf("exec of a directory: %s\n", strerror(errno));
        execl("/dev/null", "null", (char*)NULL);
        printf("exec of a file without execute permission: %s\n", strerror(errno));
        fflush(stdout);
        execl(self, "self", "descriptors", (char*)NULL);
        _exit(126);
    }
    int status;
    waitpid(pid, &status, 0);
    describe("child that executed a RISC-V program", status);

    fflush(stdout);
    pid = fork();
    if (pid == 0) {
        prepare_descriptors(fds[1]);
        execl("/bin/sh", "sh", "-c",
              "echo shell in a child; echo to descriptor 5 >&5; "
              "if (: >&6) 2>/dev/null; then echo 6 open; else echo 6 closed; fi; exit 6",
              (char*)NULL);
        _exit(126);
    }
    close(fds[1]);
    waitpid(pid, &status, 0);
    describe("child that executed a shell", status);
    char text[256] = {0};
    ssize_t n, got = 0;
    while ((n = read(fds[0], text + got, sizeof text - 1 - got)) > 0)
        got += n;
    printf("read from descriptor 5's pipe: %s", text);
}

/* What the new image of exec_children's first child finds. */
static int descriptors(void) {
    printf("in the new image: descriptor 5 %s, descriptor 6 %s\n",
           fcntl(5, F_GETFD) >= 0 ? "open" : "closed", fcntl(6, F_GETFD) >= 0 ? "open" : "closed");
    write(5, "written by the new image\n", 25);
    return 33;
}

/* A child that computes for ever while its parent waits: a signal to the process group
 * ends both. */
static void interrupted(void) {
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0)
        for (volatile unsigned long i = 0;; ++i) {
        }
    printf("child %d\n", (int)pid);
    fflush(stdout);
    int status;
    waitpid(pid, &status, 0);
    printf("waitpid came back\n");
}

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "fork";
    if (strcmp(mode, "fork") == 0)
        fork_and_wait(argc > 1);
    else if (strcmp(mode, "pipe") == 0)
        pipe_between();
    else if (strcmp(mode, "shell") == 0)
        shell();
    else if (strcmp(mode, "spawn") == 0)
        spawn();
    else if (strcmp(mode, "spawn_missing") == 0)
        spawn_missing();
    else if (strcmp(mode, "vfork") == 0)
        vfork_children();
    else if (strcmp(mode, "exec") == 0 && argc > 2)
        exec_children(argv[2]);
    else if (strcmp(mode, "interrupted") == 0)
        interrupted();
    else if (strcmp(mode, "descriptors") == 0)
        return descriptors();
    else
        return 2;
    return 0;
}
