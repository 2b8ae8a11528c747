// The simulators as a user at a terminal meets them: --help and --version, and the status line
// a run draws while its standard error is a terminal (and only then).
#include "sim/SimOptions.h"
#include "tests/sim/ProcessRunner.h"
#include "tests/sim/SimulatorPaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using simtest::kSimDir;
using simtest::ProcessResult;
using simtest::RunProcess;

const std::string kSpin = simtest::Guest("spin");
const char* const kSimulators[] = {"sim-tolva.exe", "sim-narup.exe", "sim-zemlo.exe"};

TEST(InformationOptions, HelpAndVersionGoToStandardOutputAndExitZero) {
    const std::string dir = simtest::MakeTempDirectory("info");
    for (const char* simulator : kSimulators) {
        const std::string path = kSimDir + "/" + simulator;
        for (const char* help : {"-h", "--help"}) {
            SCOPED_TRACE(std::string(simulator) + " " + help);
            const ProcessResult r = RunProcess({path, help}, dir);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.rfind(std::string("usage: ") + simulator + " ", 0), 0u) << r.out;
            // One line for each option the parser takes, and for the two words themselves.
            for (const char* option : {"-redir:sim ", "-max:inst ", "-history ", "-lvpt ",
                                       "-predictor ", "-vpt2 ", "-h, --help ", "--version "})
                EXPECT_NE(r.out.find(std::string("\n  ") + option), std::string::npos) << option;
        }
        SCOPED_TRACE(simulator);
        const ProcessResult v = RunProcess({path, "--version"}, dir);
        EXPECT_EQ(v.status, 0);
        EXPECT_EQ(v.out, std::string(simulator) + " " + ZEMLO_VERSION_TEXT + "\n");
        EXPECT_EQ(v.err, "");
    }
}

// After other options the words are unknown options, as before: a line the window composes
// always starts with -redir:sim, and its statistics file must say why the run did not happen.
TEST(InformationOptions, AfterTheFirstWordTheyAreRefusedWithAStatisticsFile) {
    const std::string dir = simtest::MakeTempDirectory("info-late");
    for (const char* word : {"--help", "--version", "-h"}) {
        SCOPED_TRACE(word);
        const ProcessResult r = RunProcess(
            {kSimDir + "/sim-zemlo.exe", "-redir:sim", dir + "/s.res", "-lvpt", "16", word, kSpin},
            dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        const std::string unknown = std::string("unknown option '") + word + "'";
        EXPECT_NE(r.err.find(unknown), std::string::npos) << r.err;
        EXPECT_NE(simtest::ReadFile(dir + "/s.res").find(unknown), std::string::npos);
    }
}

struct TerminalRun {
    int status = -1;
    std::string screen; // all the simulator wrote to the terminal
};

// Runs argv with a pseudo-terminal as its standard input, output and error, and sends it SIGINT
// after interruptAfterMilliseconds, as a user's ^C would.
TerminalRun RunOnTerminal(const std::vector<std::string>& argv, int interruptAfterMilliseconds) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execv(args[0], args.data());
        _exit(127);
    }
    TerminalRun run;
    if (pid < 0)
        return run;
    const auto start = std::chrono::steady_clock::now();
    bool interrupted = false;
    for (;;) {
        const auto waited = std::chrono::steady_clock::now() - start;
        if (!interrupted && waited >= std::chrono::milliseconds(interruptAfterMilliseconds)) {
            kill(pid, SIGINT);
            interrupted = true;
        }
        if (waited >= std::chrono::seconds(60)) {
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0 && !(n < 0 && errno == EINTR))
            break; // EIO: the simulator has closed the terminal's last descriptor
        if (n > 0)
            run.screen.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

size_t Count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// A run of a second and a half redraws its line several times, with the share of -max:inst
// done, and erases it before the note of the interruption; the statistics file holds none of it.
TEST(ProgressLine, DrawnOnATerminalAndErasedBeforeTheRunsNote) {
    const std::string dir = simtest::MakeTempDirectory("progress-tty");
    const TerminalRun run = RunOnTerminal({kSimDir + "/sim-zemlo.exe", "-redir:sim", dir + "/s.res",
                                           "-max:inst", "1000000000000", kSpin},
                                          1500);
    EXPECT_EQ(run.status, 128 + SIGINT) << run.screen;
    const std::string drawn = "\rsim-zemlo.exe: ";
    EXPECT_GE(Count(run.screen, drawn), 3u) << run.screen;
    EXPECT_LE(Count(run.screen, drawn), 8u) << "redrawn more often than every 0.25 s";
    const size_t lastLine = run.screen.rfind(drawn);
    ASSERT_NE(lastLine, std::string::npos);
    const std::string line =
        run.screen.substr(lastLine, run.screen.find('\x1b', lastLine) - lastLine);
    EXPECT_NE(line.find(" instructions, "), std::string::npos) << line;
    EXPECT_NE(line.find(" MIPS, "), std::string::npos) << line;
    EXPECT_NE(line.find(" s, 0%"), std::string::npos) << line;
    const size_t erased = run.screen.find("\r\x1b[K", lastLine);
    const size_t note = run.screen.find("sim-zemlo.exe: interrupted by SIGINT", lastLine);
    ASSERT_NE(erased, std::string::npos) << run.screen;
    ASSERT_NE(note, std::string::npos) << run.screen;
    EXPECT_LT(erased, note);
    EXPECT_EQ(run.screen.find(" MIPS", note), std::string::npos) << "drawn after the note";
    EXPECT_EQ(simtest::ReadFile(dir + "/s.res").find("MIPS"), std::string::npos);
}

// The guest's child runs for half a second or more (two redraws of the line and then some) while
// its parent waits in the same terminal: only the started simulator draws, and it has nothing to
// draw while it waits.
TEST(ProgressLine, NotDrawnByAGuestsForkedChild) {
    const std::string dir = simtest::MakeTempDirectory("progress-child");
    const TerminalRun run = RunOnTerminal({kSimDir + "/sim-zemlo.exe", "-redir:sim", dir + "/s.res",
                                           simtest::Guest("child_spin"), "150000000"},
                                          60000);
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_NE(run.screen.find("child exited with 7"), std::string::npos) << run.screen;
    EXPECT_EQ(run.screen.find("MIPS"), std::string::npos) << run.screen;
}

TEST(ProgressLine, NotDrawnWhenStandardErrorIsAFile) {
    const std::string dir = simtest::MakeTempDirectory("progress-file");
    const ProcessResult r = RunProcess({kSimDir + "/sim-zemlo.exe", "-redir:sim", dir + "/s.res",
                                        "-max:inst", "1000000000000", kSpin},
                                       dir, "/dev/null", 60, {}, SIGINT, 1000);
    EXPECT_EQ(r.status, 128 + SIGINT);
    EXPECT_NE(r.err.find("interrupted by SIGINT"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("MIPS"), std::string::npos) << r.err;
}

} // namespace
