// What the Slurm engine writes for sbatch and reads back from Slurm's client commands, on text
// recorded from Slurm 22.05 (Debian's) in the form the engine asks for it; scontrol's lines
// keep the words around the ones read, the rest of each line left out. sacct's lines are in
// its documented "-P" form, which the test cluster (without accounting) cannot give.
#include "sweep/SlurmCommands.h"
#include "sweep/SlurmScript.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(SlurmScriptTest, ScriptRunsEachTasksPointWithTheRequestedLimits) {
    SlurmRequest request;
    request.partition = "short";
    request.timeLimit = "0-01:30:00";
    request.maxRunning = 4;
    // Paths are the user's: a quote and a space must survive the shell, "%" is no pattern here.
    const std::string script = JobScriptText("/opt/it's here/zemlo-sweep",
                                             "/data/out 1%/slurm/submission-2.points", 10, request);
    EXPECT_EQ(script, "#!/bin/sh\n"
                      "# zemlo-sweep: array task N runs point N of /data/out 1%/slurm/"
                      "submission-2.points\n"
                      "#SBATCH --job-name=zemlo-sweep\n"
                      "#SBATCH --array=0-9%4\n"
                      "#SBATCH --ntasks=1\n"
                      "#SBATCH --cpus-per-task=1\n"
                      "#SBATCH --partition=short\n"
                      "#SBATCH --time=0-01:30:00\n"
                      "exec '/opt/it'\\''s here/zemlo-sweep' task "
                      "'/data/out 1%/slurm/submission-2.points' \"$SLURM_ARRAY_TASK_ID\"\n");

    // Without a partition, a time limit or a throttle, the cluster's defaults apply.
    const std::string plain = JobScriptText("/z/zemlo-sweep", "/o/p", 1, SlurmRequest{});
    EXPECT_NE(plain.find("#SBATCH --array=0-0\n"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("--partition"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("--time"), std::string::npos) << plain;
}

TEST(SlurmScriptTest, SbatchGetsThePercentOfAFolderNameEscapedInItsFilePatterns) {
    EXPECT_EQ(SubmitCommand("/data/run 100%/slurm", "/data/run 100%/slurm/submission-1.sh"),
              (std::vector<std::string>{"sbatch", "--parsable", "--chdir=/data/run 100%/slurm",
                                        "--output=/data/run 100%%/slurm/%A_%a.out",
                                        "--error=/data/run 100%%/slurm/%A_%a.err",
                                        "/data/run 100%/slurm/submission-1.sh"}));
}

TEST(SlurmScriptTest, ValuesThatWouldBreakAnSbatchLineAreRefused) {
    struct Case {
        const char* partition;
        const char* time;
        int maxRunning;
        size_t refusals;
    };
    for (const Case& c : std::vector<Case>{{"debug", "1-00:00:00", 0, 0},
                                           {"", "", 8, 0},
                                           {"two words", "", 0, 1},
                                           {"short\n#SBATCH --mem=1T", "", 0, 1},
                                           {"", "10;reboot", 0, 1},
                                           {"a\tb", "$(id)", -1, 3}}) {
        SlurmRequest request;
        request.partition = c.partition;
        request.timeLimit = c.time;
        request.maxRunning = c.maxRunning;
        const std::vector<std::string> refusals = CheckSlurmRequest(request);
        EXPECT_EQ(refusals.size(), c.refusals) << c.partition << " / " << c.time;
    }
    SlurmRequest spaced;
    spaced.partition = "two words";
    EXPECT_EQ(CheckSlurmRequest(spaced),
              std::vector<std::string>{
                  "--partition \"two words\" refused: no white space or shell syntax"});
}

TEST(SlurmCommandsTest, JobIdOfSbatchParsable) {
    EXPECT_EQ(ParsedJobId("1\n"), "1"); // recorded
    EXPECT_EQ(ParsedJobId("4711;cluster2\n"), "4711");
    EXPECT_EQ(ParsedJobId(""), "");
    EXPECT_EQ(ParsedJobId("sbatch: error: Batch job submission failed: Invalid partition name "
                          "specified\n"),
              "");
}

// What squeue answered, as RunCommand collects it.
CommandOutput Squeue(int exitStatus, const std::string& out, const std::string& err = "") {
    return {.started = true, .exitStatus = exitStatus, .out = out, .err = err};
}

TEST(SlurmCommandsTest, QueueLooksAtEachTasksState) {
    // Just submitted, a throttled array of six: every task pending.
    const QueueLook pending = ReadQueueLook(Squeue(0, "PENDING\nPENDING\nPENDING\nPENDING\n"
                                                      "PENDING\nPENDING\n"));
    EXPECT_TRUE(pending.answered);
    EXPECT_TRUE(pending.queued);
    EXPECT_EQ(pending.running, 0u);

    // Two running under the throttle, one completing: those three count as running.
    const QueueLook running =
        ReadQueueLook(Squeue(0, "PENDING\nPENDING\nPENDING\nRUNNING\nRUNNING\nCOMPLETING\n"));
    EXPECT_TRUE(running.queued);
    EXPECT_EQ(running.running, 3u);

    // Ended: squeue lists nothing; once the controller has forgotten the job, it says so.
    for (const QueueLook& ended :
         {ReadQueueLook(Squeue(0, "")),
          ReadQueueLook(Squeue(1, "", "slurm_load_jobs error: Invalid job id specified\n"))}) {
        EXPECT_TRUE(ended.answered);
        EXPECT_FALSE(ended.queued);
    }
}

TEST(SlurmCommandsTest, AQueueThatDoesNotAnswerIsNoAnswer) {
    const QueueLook down = ReadQueueLook(Squeue(
        1, "", "slurm_load_jobs error: Unable to contact slurm controller (connect failure)\n"));
    EXPECT_TRUE(down.started);
    EXPECT_FALSE(down.answered);
    EXPECT_FALSE(down.queued);
    EXPECT_EQ(down.error, "slurm_load_jobs error: Unable to contact slurm controller (connect "
                          "failure)");

    const QueueLook missing = ReadQueueLook(CommandOutput{});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.answered);
    EXPECT_EQ(missing.error, "squeue cannot be run");
}

// Each task's state as read, nothing for a task of which the text says nothing.
using ExpectedStates = std::vector<std::pair<size_t, std::optional<std::string>>>;

void ExpectStates(const TaskStates& states, const ExpectedStates& expected) {
    for (const auto& [task, state] : expected)
        EXPECT_EQ(states.Of(task), state) << "task " << task;
}

TEST(SlurmCommandsTest, SacctStatesOfTasksAndOfRangesThatNeverStarted) {
    const TaskStates states = ParseSacctStates("123_0|COMPLETED|0:0\n"
                                               "123_1|FAILED|3:0\n"
                                               "123_2|CANCELLED by 1000|0:15\n"
                                               "123_3|TIMEOUT|0:0\n"
                                               "123_4|NODE_FAIL|0:0\n"
                                               "123_12|OUT_OF_MEMORY|0:125\n"
                                               "123_[5-9]|CANCELLED by 1000|0:0\n"
                                               "123_[10-11%2]|PENDING|0:0\n"
                                               "123_13|RUNNING|0:0\n");
    ExpectStates(states, {{0, "COMPLETED 0:0"},
                          {1, "FAILED 3:0"},
                          {2, "CANCELLED by 1000 0:15"},
                          {3, "TIMEOUT 0:0"},
                          {4, "NODE_FAIL 0:0"},
                          {5, "CANCELLED by 1000 0:0"},
                          {7, "CANCELLED by 1000 0:0"},
                          {9, "CANCELLED by 1000 0:0"},
                          {10, "PENDING 0:0"},
                          {11, "PENDING 0:0"},
                          {12, "OUT_OF_MEMORY 0:125"},
                          {13, "RUNNING 0:0"},
                          {14, std::nullopt}});
}

TEST(SlurmCommandsTest, SacctLinesOfNoArrayTaskNameNone) {
    const TaskStates states = ParseSacctStates("123|COMPLETED|0:0\n"
                                               "123_[x-y]|FAILED|1:0\n"
                                               "123_4.batch|FAILED|1:0\n"
                                               "\n"
                                               "Slurm accounting storage is disabled\n");
    ExpectStates(states, {{0, std::nullopt}, {4, std::nullopt}, {123, std::nullopt}});
}

// A line of "scontrol -o show job" for a record of the array, as Slurm 22.05 prints it, the
// words around the ones read kept and the rest of the line left out. The array's own record
// (job id = array job id) holds the tasks not yet started, as a range with the throttle.
std::string ScontrolLine(int jobId, const std::string& taskId, const std::string& state,
                         const std::string& reason, const std::string& exitCode,
                         const std::string& node) {
    return "JobId=" + std::to_string(jobId) + " ArrayJobId=1 ArrayTaskId=" + taskId +
           " ArrayTaskThrottle=2 JobName=zemlo-sweep JobState=" + state + " Reason=" + reason +
           " ExitCode=" + exitCode + " RunTime=00:00:02 Partition=sweeps NodeList=" + node +
           " StdOut=/o/slurm/1_" + (node.empty() ? "4294967294" : taskId) + ".out Power= \n";
}

TEST(SlurmCommandsTest, ScontrolStatesOfACancelledThrottledArray) {
    // scancel while tasks 0 and 1 ran and 2-5 waited for the throttle.
    ExpectStates(
        ParseScontrolStates(ScontrolLine(1, "2-5%2", "CANCELLED", "JobArrayTaskLimit", "0:0", "") +
                            ScontrolLine(3, "1", "CANCELLED", "None", "0:15", "zemlonode") +
                            ScontrolLine(2, "0", "CANCELLED", "None", "0:15", "zemlonode")),
        {{0, "CANCELLED 0:15"},
         {1, "CANCELLED 0:15"},
         {2, "CANCELLED 0:0"},
         {3, "CANCELLED 0:0"},
         {5, "CANCELLED 0:0"},
         {6, std::nullopt}});
}

TEST(SlurmCommandsTest, ScontrolStatesOfAFinishedArray) {
    // The array's own record ends as its last task's. Task 2's line is left out: a task that
    // scontrol says nothing of has no state.
    ExpectStates(
        ParseScontrolStates(ScontrolLine(1, "3", "COMPLETED", "None", "0:0", "zemlonode") +
                            ScontrolLine(3, "1", "FAILED", "NonZeroExitCode", "3:0", "zemlonode") +
                            ScontrolLine(2, "0", "COMPLETED", "None", "0:0", "zemlonode")),
        {{0, "COMPLETED 0:0"}, {1, "FAILED 3:0"}, {2, std::nullopt}, {3, "COMPLETED 0:0"}});
    // What scontrol says of a job it has forgotten is no task's state.
    ExpectStates(ParseScontrolStates("slurm_load_jobs error: Invalid job id specified\n"),
                 {{0, std::nullopt}});
}

} // namespace
