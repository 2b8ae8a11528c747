/*
 * Runs a program with stdin from /dev/null and collects its standard output, standard error and
 * exit status: two close-on-exec pipes become the child's fds 1 and 2, the parent closes its write
 * ends, reads both to end of file together, then waits for the child.
 */
#include "sweep/CommandOutput.h"

#include "sweep/ExitStatus.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Reads both pipes to their ends together: reading one to its end first could block a child
// that fills the other.
void Drain(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            // A poll failure other than EINTR gives up, keeping what was already read.
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

} // namespace

CommandOutput RunCommand(const std::vector<std::string>& argv, const std::string& directory) {
    CommandOutput result;
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the pipes' original fds out of the child, which holds only its dup2'd 1
    // and 2, so no extra write end keeps a pipe open.
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]), ::close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]), ::close(errPipe[1]);
    if (rc == 0)
        Drain(outPipe[0], errPipe[0], result.out, result.err);
    ::close(outPipe[0]), ::close(errPipe[0]);
    // A failed spawn returns before started is set, with no child to wait for.
    if (rc != 0)
        return result;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = ShellExitStatus(status);
    // glibc's posix_spawnp reports a program that cannot be executed as its own error, so a
    // child that ran at all is a started program.
    result.started = true;
    return result;
}
