#include "sweep/LocalEngine.h"

#include "sweep/InterruptSignals.h"
#include "sweep/PointResult.h"
#include "sweep/ResultFile.h"
#include "sweep/RunLauncher.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <poll.h>

namespace {

// One wait of the engine: the runs of the points queued, the signals blocked meanwhile.
class LocalRuns {
public:
    LocalRuns(const SweepPlan& plan, const std::vector<size_t>& todo, size_t parallelRuns,
              ProgressLine& progress)
        : plan_(plan), waiting_(todo.begin(), todo.end()), parallelRuns_(parallelRuns),
          progress_(progress), environment_(RunEnvironment(plan.simulatorDirectory)),
          started_(std::chrono::steady_clock::now()) {
        counts_.total = todo.size();
    }

    EngineOutcome Run() {
        while (!outcome_.interruption && (!waiting_.empty() || !running_.empty())) {
            StartWhileRoom();
            ShowProgress();
            if (!running_.empty())
                WaitForEvents();
        }
        if (outcome_.interruption) {
            StopAll();
            outcome_.end = EngineOutcome::End::Interrupted;
        }
        progress_.Clear();
        return outcome_;
    }

private:
    void StartWhileRoom() {
        while (running_.size() < parallelRuns_ && !waiting_.empty()) {
            const size_t index = waiting_.front();
            waiting_.pop_front();
            Start(index);
        }
    }

    // A point that cannot run still gets a result that says why, so that the table and the
    // report show it; only a folder that cannot be made leaves it without one.
    void Start(size_t index) {
        const PlannedPoint& point = plan_.points[index];
        if (const auto error = PrepareRunFolder(plan_, point)) {
            std::fprintf(stderr, "zemlo-sweep: %s: %s\n", point.id.c_str(), error->c_str());
            Count(false);
            return;
        }
        if (point.programSha256.empty()) {
            Finish(point, UnstartedResult(point, "no workload program " + point.program));
            return;
        }
        std::string error;
        auto run = StartRun(plan_, index, environment_, error);
        if (!run) {
            Finish(point, UnstartedResult(point, error));
            return;
        }
        running_.push_back(std::move(*run));
        counts_.running = running_.size();
    }

    void WaitForEvents() {
        std::vector<pollfd> fds{{signals_.fd(), POLLIN, 0}};
        for (const RunningPoint& run : running_)
            fds.push_back({run.interpreter.fd(), POLLIN, 0});
        // Once a second on a terminal, so that the time left keeps moving; otherwise only an
        // event wakes the sweep.
        const int timeout = progress_.enabled() ? 1000 : -1;
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN) {
            outcome_.interruption = signals_.Take();
            if (outcome_.interruption != 0)
                return; // the runs still going are stopped by Run()
        }
        // Backwards, so that erasing a finished run leaves the indices still to visit intact.
        for (size_t i = fds.size() - 1; i >= 1; --i)
            if (fds[i].revents != 0)
                Reap(i - 1);
    }

    void Reap(size_t slot) {
        RunningPoint run = std::move(running_[slot]);
        running_.erase(running_.begin() + long(slot));
        counts_.running = running_.size();
        const int status = ReapRun(run);
        const PlannedPoint& point = plan_.points[run.index];
        Finish(point, FinishedResult(plan_, point, status, SecondsSince(run.started)));
    }

    void Finish(const PlannedPoint& point, const PointResult& result) {
        if (!SaveResult(plan_, point, result))
            std::fprintf(stderr, "zemlo-sweep: %s: cannot write its result\n", point.id.c_str());
        Count(result.succeeded);
    }

    void Count(bool succeeded) {
        ++outcome_.ran;
        ++counts_.done;
        if (!succeeded) {
            ++outcome_.failed;
            ++counts_.failed;
        }
    }

    void StopAll() {
        for (const RunningPoint& run : running_)
            KillRun(run);
        for (const RunningPoint& run : running_)
            ReapRun(run);
        running_.clear();
    }

    void ShowProgress() {
        const double elapsed = SecondsSince(started_);
        progress_.Show(counts_, EstimateSecondsLeft(counts_, elapsed));
    }

    const SweepPlan& plan_;
    std::deque<size_t> waiting_;
    size_t parallelRuns_;
    ProgressLine& progress_;
    const std::vector<std::string> environment_;
    const std::chrono::steady_clock::time_point started_;
    InterruptSignals signals_;
    std::vector<RunningPoint> running_;
    ProgressCounts counts_;
    EngineOutcome outcome_;
};

} // namespace

LocalEngine::LocalEngine(const SweepPlan& plan, size_t parallelRuns, ProgressLine& progress)
    : plan_(plan), parallelRuns_(parallelRuns < 1 ? 1 : parallelRuns), progress_(progress) {}

bool LocalEngine::Submit(const std::vector<size_t>& todo) {
    queued_.insert(queued_.end(), todo.begin(), todo.end());
    return true;
}

EngineOutcome LocalEngine::Wait() {
    const EngineOutcome outcome = LocalRuns(plan_, queued_, parallelRuns_, progress_).Run();
    queued_.clear();
    return outcome;
}
