// The window's side of a simulator run: the launch of the composed line, the monitor thread
// that sees the simulator end, and the process work of Stop. The references of the run are
// process-wide (run/RunReferences.h); the monitor hands the end of a run to the window's
// thread, where a Stop that came first has already made it stale.
#include "dialog/ZemloDlg.h"

#include "job/RunFileNames.h"
#include "platform/AnimationControl.h"
#include "platform/DialogServices.h"
#include "res/ControlIds.h"
#include "results/StatisticsFile.h"
#include "run/BatchScript.h"
#include "run/ChildReaper.h"
#include "run/FileIdentity.h"
#include "run/RunReferences.h"
#include "run/SimulatorDiscovery.h"

#include <QMetaObject>
#include <atomic>
#include <sys/wait.h>

namespace {

using runfiles::kScript;
using runfiles::kStatistics;
constexpr const char* kLaunchFailed = "Program execution failed. Please try again.";
// Termination of a process we hold a pidfd to cannot fail but for its being gone, which
// counts as success; the bound only keeps Stop from ever spinning.
constexpr int kTerminationAttempts = 100;
// The interpreter has ended when the monitor reaps it; the bound only keeps a failing query
// from blocking the monitor.
constexpr int kReapBoundMs = 5000;

// Which launch the window is watching. Stop and every launch move it on, so that the end of
// a run queued before a Stop finds itself stale and leaves the window alone.
std::atomic<unsigned> watchedRun{0};
// The statistics file as it was before the run: unchanged afterwards means no new results.
FileIdentity statisticsBeforeRun;

void Terminate(const ProcessRef& process) {
    for (int i = 0; i < kTerminationAttempts && !process.terminate(); ++i) {
    }
}

void ShowStatistics(CZemloDlg* dlg) {
    if (IdentifyFile(kStatistics) == statisticsBeforeRun)
        return; // an old file, or none: this run's fields stay empty
    const SimulationMode mode = dlg->GetCheck(ids::IDC_PREDICTION_RADIO)
                                    ? SimulationMode::ValuePrediction
                                    : SimulationMode::ValueLocality;
    const bool onInstructions = dlg->GetCheck(ids::IDC_LOCALITY_ON_INSTRUCTIONS) == 1;
    ReadStatisticsFile(mode, onInstructions,
                       [dlg](int id, const std::string& text) { dlg->SetControlText(id, text); });
}

// The monitor's steps after the wait, on the window's thread. succeeded: the interpreter, whose
// last command the simulator is, exited with status 0. A run that failed says so whether or
// not the discovery saw its simulator; the fields it left are shown first.
void CompleteRun(CZemloDlg* dlg, unsigned run, bool succeeded, DialogServices& services) {
    if (run != watchedRun.load())
        return; // stopped meanwhile
    dlg->EnableRunEndList();
    dlg->ApplyModeRule();
    ShowStatistics(dlg);
    dlg->EnableComponents(true);
    dlg->animation()->Seek(0);
    if (!succeeded)
        services.ShowMessage(dlg, kLaunchFailed);
}

// The interpreter ends just after its simulator; reaped here, it gives the run's status.
// False when the monitor was cancelled first.
bool WaitForInterpreter(bool& succeeded) {
    if (prInfo.process.empty()) {
        succeeded = true; // the discovery reaped it, with status 0, before its child was seen
        return true;
    }
    if (!hThread.WaitForProcessEnd(prInfo.process))
        return false;
    const int status = prInfo.process.reap(kReapBoundMs);
    succeeded = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (status != -1)
        prInfo.process.release(); // reaped: nothing is left for the reaper
    return true;
}

} // namespace

// The monitor thread: waits for the watched simulator to end, then hands the rest to the
// window's thread, where the controls live.
uint32_t ThreadFunc(void* lpParam) {
    auto* dlg = static_cast<CZemloDlg*>(lpParam);
    if (!hThread.WaitForProcessEnd(hProc))
        return 0; // stopped
    bool succeeded = false;
    if (!WaitForInterpreter(succeeded))
        return 0; // stopped
    const unsigned run = watchedRun.load();
    QMetaObject::invokeMethod(
        dlg, [dlg, run, succeeded] { CompleteRun(dlg, run, succeeded, dlg->services()); },
        Qt::QueuedConnection);
    return 0;
}

void CZemloDlg::LaunchSimulator(const std::string& strCommandLine) {
    // A run that ended by itself still holds its references; they go before new ones come.
    hThread.Release();
    hProc.release();
    ChildReaper::Instance().Adopt(std::move(prInfo.process)); // if the monitor could not reap it
    statisticsBeforeRun = IdentifyFile(kStatistics);

    // A script that cannot be written is not run: a stale one would run an earlier job.
    std::optional<ProcessInformation> started;
    if (WriteBatchScript(kScript, strCommandLine))
        started = StartScript(kScript);
    if (!started) {
        m_services.ShowMessage(this, kLaunchFailed);
        return;
    }
    prInfo = std::move(*started);

    const DiscoveryResult found = DiscoverSimulator(prInfo.process);
    if (found.outcome == DiscoveryResult::Outcome::Failed) {
        prInfo.process.release(); // already reaped by the discovery
        // A simulator too quick to be seen may still have said why it failed: its fields are
        // shown as after any failed run, then the message.
        ShowStatistics(this);
        m_services.ShowMessage(this, kLaunchFailed);
        return;
    }
    if (found.outcome == DiscoveryResult::Outcome::Found)
        hProc = ProcessRef::Open(found.simulatorPid);
    // The interpreter stays ours: the monitor reaps it after the simulator for the run's
    // status, or Stop hands it to the reaper. One that ended before its child was seen has
    // been reaped already, with status 0: nothing is left to hold.
    if (found.outcome == DiscoveryResult::Outcome::EndedQuickly)
        prInfo.process.release();

    animation()->Play(0, 10, -1);
    ++watchedRun;
    if (!hThread.Start(ThreadFunc, this)) {
        // Unwatched, the simulator would run on with Start available again.
        Terminate(hProc);
        hProc.release();
        ChildReaper::Instance().Adopt(std::move(prInfo.process));
        animation()->Seek(0);
        DeleteBatchScript(kScript);
        m_services.ShowMessage(this, kLaunchFailed);
        return;
    }
    EnableComponents(false);
    DisableRunStartList();
    DeleteBatchScript(kScript);
}

void CZemloDlg::StopRun() {
    if (hThread.isRunning())
        hThread.Cancel();
    hThread.Release();
    // Only now, with the monitor gone, can no end of this run be queued any more; one queued
    // before finds itself stale.
    ++watchedRun;
    if (hProc.isRunning())
        Terminate(hProc);
    hProc.release();
    // The interpreter ends with its simulator; the reaper collects it.
    ChildReaper::Instance().Adopt(std::move(prInfo.process));
}
