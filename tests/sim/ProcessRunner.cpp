/*
 * Runs a program for the simulator tests and collects what it left behind. RunProcess builds argv,
 * the environment and the three standard descriptors before forking, so the child only redirects,
 * changes directory and execs. The parent polls waitpid every 5 ms, sends the optional signal once
 * its time comes, and kills the child at the deadline. Output goes through .stdout and .stderr
 * files in the run's directory, which are read back once the child has ended.
 */
#include "tests/sim/ProcessRunner.h"

#include "tests/TemporaryDirectories.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace simtest {

// A file that is missing or cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An empty name means creation failed. The run then falls back to the shared temporary directory
// rather than a fresh one.
std::string MakeTempDirectory(const std::string& tag) {
    const std::string directory = testsupport::MakeTemporaryDirectory("zemlo-sim-" + tag);
    return directory.empty() ? testing::TempDir() : directory;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& directory,
                         const std::string& stdinPath, int timeoutSeconds,
                         const std::vector<std::string>& extraEnvironment, int signal,
                         int signalAfterMilliseconds, bool toProcessGroup,
                         const std::string& signalOnceOutputHas) {
    // Everything the child needs is prepared before fork: it only redirects and execs.
    const std::string outPath = directory + "/.stdout", errPath = directory + "/.stderr";
    // These pointers point into argv's strings, which live until execve has copied them.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The inherited variables come first and the extra ones are appended after them.
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    envStrings.insert(envStrings.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> env;
    for (std::string& e : envStrings)
        env.push_back(e.data());
    env.push_back(nullptr);
    // Close-on-exec keeps these originals out of the program; the dup2 copies on 0 to 2 do not
    // carry the flag, so they survive the exec.
    const int in = open(stdinPath.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ProcessResult result;
    if (in < 0 || out < 0 || err < 0)
        return result;
    const pid_t pid = fork();
    if (pid == 0) {
        if (toProcessGroup)
            setpgid(0, 0);
        // Status 126 marks a failed redirection or chdir, and 127 below marks a failed exec, both
        // seen through the normal exit status.
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(directory.c_str()) != 0)
            _exit(126);
        // Nothing the test runner itself holds open (ctest's pipes among them) reaches the
        // program: programs that test which descriptors they were given must see only 0 to 2.
        closefrom(3);
        execve(args[0], args.data(), env.data());
        _exit(127);
    }
    close(in);
    close(out);
    close(err);
    if (pid < 0)
        return result;
    if (toProcessGroup)
        setpgid(pid, pid); // as the child does, so that the group exists whichever runs first
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + std::chrono::seconds(timeoutSeconds);
    const auto delay = std::chrono::milliseconds(signalAfterMilliseconds);
    // Left unset, the send time is fixed only once stdout holds the awaited text.
    std::optional<std::chrono::steady_clock::time_point> signalAt;
    if (signalOnceOutputHas.empty())
        signalAt = started + delay;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        // Each poll rereads the whole stdout file, and the delay starts from the moment the text
        // is first seen.
        if (signal != 0 && !signalAt &&
            ReadFile(outPath).find(signalOnceOutputHas) != std::string::npos)
            signalAt = std::chrono::steady_clock::now() + delay;
        if (signal != 0 && signalAt && std::chrono::steady_clock::now() >= *signalAt) {
            kill(toProcessGroup ? -pid : pid, signal);
            // Zeroing the signal makes sure it is sent only once.
            signal = 0;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // Only the child is killed, not its group; the result then reports 128 + SIGKILL.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.killedBySignal = WIFSIGNALED(status);
    // A death by SIGINT (2), for example, gives 130, as a shell would report it.
    result.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

std::map<std::string, std::string> ReadStatistics(const std::string& path) {
    std::map<std::string, std::string> stats;
    std::istringstream in(ReadFile(path));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, value;
        // Only lines with at least two words count; a later line with the same name replaces the
        // earlier value.
        if (!line.empty() && line[0] != '#' && words >> name >> value)
            stats[name] = value;
    }
    return stats;
}

} // namespace simtest
