#include "sweep/RunLauncher.h"

#include "run/BatchScript.h"
#include "sweep/RunFolder.h"
#include "sweep/WorkloadFiles.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Spawn settings: a process group of its own, and the signals the sweep keeps blocked for its
// signalfd unblocked and at their defaults again, so that the simulator can be stopped as usual.
struct SpawnAttributes {
    posix_spawnattr_t attr;
    SpawnAttributes() {
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETSIGDEF);
        posix_spawnattr_setpgroup(&attr, 0);
        sigset_t none, defaults;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        sigemptyset(&defaults);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
            sigaddset(&defaults, s);
        posix_spawnattr_setsigdefault(&attr, &defaults);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
};

// In the run's folder; no terminal input (a program reads its input through the tail's "<" or
// not at all); its own output and errors to files of the folder.
struct SpawnActions {
    posix_spawn_file_actions_t actions;
    explicit SpawnActions(const std::string& dir) {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, runfolder::kOutput,
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, runfolder::kErrors,
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

bool LinkInto(const std::string& dir, const std::string& target, std::string& error) {
    const std::string link = dir + "/" + BaseName(target);
    if (::symlink(target.c_str(), link.c_str()) == 0)
        return true;
    error = "cannot link " + target + " into " + dir + ": " + std::strerror(errno);
    return false;
}

} // namespace

std::vector<std::string> RunEnvironment(const std::string& simulatorDirectory) {
    return {"PATH=" + simulatorDirectory + ":/usr/local/bin:/usr/bin:/bin"};
}

std::optional<std::string> PrepareRunFolder(const SweepPlan& plan, const PlannedPoint& point) {
    const std::string dir = plan.RunDirectory(point);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (ec || !std::filesystem::create_directories(dir, ec))
        return "cannot make the run folder " + dir + ": " + ec.message();
    std::string error;
    if (!LinkInto(dir, point.program, error))
        return error;
    for (const std::string& input : point.inputs)
        if (!LinkInto(dir, input, error))
            return error;
    if (!WriteBatchScript(dir + "/" + runfolder::kScript, point.commandLine))
        return "cannot write " + dir + "/" + runfolder::kScript;
    return std::nullopt;
}

std::optional<RunningPoint> StartRun(const SweepPlan& plan, size_t index,
                                     const std::vector<std::string>& environment,
                                     std::string& error) {
    const std::string dir = plan.RunDirectory(plan.points[index]);
    std::vector<char*> envp;
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char sh[] = "/bin/sh";
    std::string script = runfolder::kScript;
    char* argv[] = {sh, script.data(), nullptr};

    SpawnAttributes attributes;
    SpawnActions actions(dir);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, sh, &actions.actions, &attributes.attr, argv, envp.data());
    if (rc != 0) {
        error = std::string("cannot start /bin/sh: ") + std::strerror(rc);
        return std::nullopt;
    }
    RunningPoint run{index, ProcessRef::Open(pid), std::chrono::steady_clock::now()};
    if (run.interpreter.empty()) {
        // Without a reference it could not be watched: stop it now rather than lose it.
        ::kill(-pid, SIGKILL);
        int status;
        ::waitpid(pid, &status, 0);
        error = "cannot watch /bin/sh";
        return std::nullopt;
    }
    return run;
}

void KillRun(const RunningPoint& run) {
    // The interpreter is our unreaped child, so its id (the group's id) cannot have been reused.
    ::kill(-run.interpreter.pid(), SIGKILL);
}

int ReapRun(const RunningPoint& run) {
    return run.interpreter.reap(-1);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
