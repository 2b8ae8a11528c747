#include "sim/Simulator.h"

#include "job/RunFileNames.h"
#include "sim/ChildRunEnd.h"
#include "sim/InstructionReport.h"
#include "sim/RunPhases.h"
#include "sim/StatisticsWriter.h"
#include "sim/interp/CodeCache.h"
#include "sim/interp/Interpreter.h"
#include "sim/interp/Interruption.h"
#include "sim/interp/RunProgress.h"
#include "sim/isa/Hart.h"
#include "sim/linux/AddressSpace.h"
#include "sim/linux/ForkedChild.h"
#include "sim/linux/FunctionSymbols.h"
#include "sim/linux/GuestMemory.h"
#include "sim/linux/LinuxSystem.h"
#include "sim/linux/ProgramFile.h"
#include "sim/linux/ProgramLoader.h"
#include "sim/linux/SignalTermination.h"
#include "sim/models/EngineAlone.h"
#include "sim/models/InstructionTallies.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace sim {

namespace {

// Messages go to standard error as they happen, and are kept for the statistics file, where
// a user who opens it from the window sees why a run went wrong.
class Reporter {
public:
    explicit Reporter(std::string programName) : name_(std::move(programName)) {}
    int Error(const std::string& message, int status = kExitSimulationError) {
        std::fprintf(stderr, "%s: error: %s\n", name_.c_str(), message.c_str());
        kept_.push_back("error: " + message);
        return status;
    }
    void Note(const std::string& message) {
        std::fprintf(stderr, "%s: %s\n", name_.c_str(), message.c_str());
        kept_.push_back("note: " + message);
    }
    // For the file alone: what the program's own standard error may be mixed with.
    void Record(const std::string& message) { kept_.push_back("note: " + message); }
    const std::vector<std::string>& Kept() const { return kept_; }

private:
    std::string name_;
    std::vector<std::string> kept_;
};

// Guest descriptors 0, 1 and 2: the simulator's standard input, and the -redir:prog file
// (or the simulator's own stdout and stderr) for both outputs.
bool SetUpStandardFiles(FileTable& files, const std::string& programOutput, std::string& error) {
    files.Install(0, fcntl(0, F_DUPFD_CLOEXEC, 0));
    if (programOutput.empty()) {
        files.Install(1, fcntl(1, F_DUPFD_CLOEXEC, 0));
        files.Install(2, fcntl(2, F_DUPFD_CLOEXEC, 0));
        return true;
    }
    const int fd = open(programOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error =
            "cannot create program output file '" + programOutput + "': " + std::strerror(errno);
        return false;
    }
    files.Install(1, fd);
    files.Install(2, fcntl(fd, F_DUPFD_CLOEXEC, 0));
    return true;
}

std::vector<std::string> HostEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        env.emplace_back(*e);
    return env;
}

// The counts are the measured phase's; the time is the whole run's, and the speed the measured
// phase's (the fast-forward runs faster, the warm-up at the model's speed).
void AddEngineStatistics(StatisticsWriter& stats, const RunResult& run, double seconds,
                         double measuredSeconds) {
    stats.Add(statnames::kInstructions, run.instructions, "total number of instructions executed");
    stats.Add(statnames::kLoads, run.loads, "total number of loads executed");
    stats.Add("sim_num_stores", run.stores, "total number of stores executed");
    stats.Add("sim_num_refs", run.loads + run.stores, "total number of loads and stores executed");
    stats.Add("sim_elapsed_time", seconds, "total simulation time in seconds");
    stats.Add("sim_inst_rate", measuredSeconds > 0 ? run.instructions / measuredSeconds : 0.0,
              "simulation speed (in instructions per second)");
}

// The '#' lines after the statistics: how the file was made, then what went wrong.
void AddProvenance(StatisticsWriter& stats, const SimulatorProgram& simulator,
                   const std::vector<std::string>& words, const SimOptions* options,
                   const Reporter& report) {
    stats.AddComment("simulator: " + simulator.name);
    stats.AddComment("version: " ZEMLO_VERSION);
    std::string line = simulator.name;
    for (const std::string& word : words)
        line += " " + word;
    stats.AddComment("command line: " + line);
    if (options)
        for (const std::string& option : DescribeOptions(*options, simulator.predicts))
            stats.AddComment("option " + option);
    for (const std::string& message : report.Kept())
        stats.AddComment(message);
}

// A program that gave up tells why on its own output, which the window does not show: the
// statistics file says that it failed and names the files it could not open, since a missing
// input is the usual reason.
void NoteFailure(Reporter& report, int status, const std::vector<std::string>& failedOpens) {
    report.Record("the program exited with status " + std::to_string(status));
    for (const std::string& failed : failedOpens)
        report.Record("the program could not open " + failed);
}

// The -redir:sim file named among the options of a line that could not be parsed, if any.
std::string StatisticsFileOf(const std::vector<std::string>& words) {
    for (size_t i = 0; i + 1 < words.size() && words[i].size() > 1 && words[i][0] == '-'; i += 2)
        if (words[i] == "-redir:sim")
            return words[i + 1];
    return std::string();
}

// A run that stops before the program runs leaves a statistics file that says why.
int Refuse(Reporter& report, int status, const SimulatorProgram& simulator,
           const std::vector<std::string>& words, const SimOptions* options,
           const std::string& statisticsFile) {
    if (statisticsFile.empty())
        return status;
    StatisticsWriter stats;
    AddProvenance(stats, simulator, words, options, report);
    stats.WriteTo(statisticsFile);
    return status;
}

std::string SignalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(signal);
    }
}

std::string SizeText(uint64_t bytes) {
    if (bytes % (uint64_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes >> 10) + " KiB";
}

// A fault the program has no handler for ends it as the signal ends a Linux process: the
// shell's words and status, the statistics written as usual. A system call the simulator
// cannot carry out raises no signal: an error, status 1.
int EndByFault(Reporter& report, const RunResult& run, const AddressSpace& space) {
    if (run.fault.signal == 0)
        return report.Error(run.message);
    std::string detail = run.message;
    if (run.fault.signal == SIGSEGV && space.IsStackOverflow(run.fault.address))
        detail += " (stack overflow: the stack's limit is " + SizeText(space.StackSize()) + ")";
    report.Note(TerminatedBySignal(run.fault.signal, detail));
    return StatusOfSignal(run.fault.signal);
}

// A program that ended before the measured run: the statistics count nothing, and say why.
void NotePhaseEnd(Reporter& report, const PhasedRun& phased) {
    if (phased.endedIn == PhasedRun::Phase::FastForward)
        report.Record("the run ended during the fast-forward, after " +
                      std::to_string(phased.fastForwarded) + " instructions: nothing was measured");
    else if (phased.endedIn == PhasedRun::Phase::WarmUp)
        report.Record("the run ended during the warm-up, after " +
                      std::to_string(phased.fastForwarded + phased.warmedUp) +
                      " instructions: nothing was measured");
}

// The entry point the ELF header names, before a position-independent program is moved.
uint64_t ElfEntry(const std::vector<uint8_t>& image) {
    uint64_t entry = 0;
    constexpr size_t kEntryOffset = 24; // e_entry in an ELF64 header
    if (image.size() >= kEntryOffset + sizeof entry)
        std::memcpy(&entry, image.data() + kEntryOffset, sizeof entry);
    return entry;
}

// Where a run with -max:inst stops, counted as the hart counts: the fast-forward and the
// warm-up come first. 0: the run has no limit, so its status line gives no percentage.
uint64_t ProgressTarget(const SimOptions& options) {
    if (options.maxInstructions == 0)
        return 0;
    return options.fastForward + options.warmUp + options.maxInstructions;
}

} // namespace

int RunSimulator(const SimulatorProgram& simulator, const std::vector<std::string>& words) {
    Reporter report(simulator.name);
    const ParsedOptions parsed = ParseSimOptions(words);
    if (!parsed.ok) {
        report.Error(parsed.error);
        std::fputs(UsageText(simulator.name).c_str(), stderr);
        return Refuse(report, kExitUsage, simulator, words, nullptr, StatisticsFileOf(words));
    }
    const SimOptions& options = parsed.options;
    if (options.help) {
        std::fputs(HelpText(simulator.name).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s %s\n", simulator.name.c_str(), ZEMLO_VERSION);
        return 0;
    }

    // Fail before running when the statistics or a report could not be written afterwards.
    const std::pair<const std::string*, const char*> outputs[] = {
        {&options.statisticsFile, "statistics file"},
        {&options.loadReport, "report file"},
        {&options.aluReport, "report file"}};
    for (const auto& [path, what] : outputs) {
        if (path->empty())
            continue;
        std::FILE* probe = std::fopen(path->c_str(), "w");
        if (!probe)
            return report.Error(std::string("cannot create ") + what + " '" + *path +
                                "': " + std::strerror(errno));
        std::fclose(probe);
    }
    const auto refuse = [&](const std::string& message) {
        report.Error(message);
        return Refuse(report, kExitSimulationError, simulator, words, &options,
                      options.statisticsFile);
    };

    const std::string& programPath = options.program.front();
    std::vector<uint8_t> image;
    std::string error;
    if (!ReadWholeFile(programPath, image, error))
        return refuse(error);

    GuestMemory memory;
    AddressSpace space(memory, AddressSpace::StackSizeOfHost());
    LoadedProgram program;
    if (!LoadElf(image, memory, program, error))
        return refuse("'" + programPath + "': " + error);
    const bool tallied = !options.loadReport.empty() || !options.aluReport.empty();
    const FunctionSymbols functions =
        tallied ? FunctionSymbols::FromElf(image, program.entry - ElfEntry(image))
                : FunctionSymbols();
    image.clear();
    image.shrink_to_fit();

    space.SetBrkStart(program.end);
    CodeCache cache(memory);
    const std::string absolutePath = AbsolutePath(programPath);
    // Code the program maps, unmaps or reprotects must be decoded again.
    const auto forgetDecodedCode = [&cache] { cache.Flush(); };
    LinuxSystem system(memory, space, forgetDecodedCode, absolutePath);
    if (!SetUpStandardFiles(system.Files(), options.programOutput, error))
        return refuse(error);

    Hart hart;
    hart.pc = program.entry;
    hart.x[2] = BuildInitialStack(memory, program, options.program, HostEnvironment(), programPath);
    // a0 holds the function that static start-up code registers with atexit: none.
    hart.x[10] = 0;

    std::unique_ptr<SimulationModel> model =
        simulator.makeModel ? simulator.makeModel(options) : nullptr;
    Interpreter interpreter(hart, memory, cache, system);
    if (tallied && !model)
        return refuse("-redir:loads needs a model: it is not written with -pred 0");
    if (!options.aluReport.empty() && !model->TalliesComputations())
        return refuse("-redir:alus is for sim-narup.exe, whose model watches ALU instructions");

    // From here on a SIGINT, SIGTERM or SIGHUP ends the run with its statistics written, unless
    // the program handles it; the signals the program handles or dies of are caught for it.
    system.Signals().FollowOnHost();
    const auto start = std::chrono::steady_clock::now();
    if (isatty(2))
        runprogress::Begin(2, simulator.name, ProgressTarget(options));
    InstructionTallies tallies;
    const PhasedRun phased = RunInPhases(
        model.get(), interpreter, {options.fastForward, options.warmUp, options.maxInstructions},
        tallied ? &tallies : nullptr);
    runprogress::End(); // before any of the run's messages
    const RunResult& run = phased.result;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // A guest's child (the simulator forked itself for it) is not the run measured.
    if (forkedchild::IsChild())
        return EndChildRun(run, simulator.name);
    for (const std::string& change : system.ProgramSwitches())
        report.Record(change);
    NotePhaseEnd(report, phased);

    int status = 0;
    switch (run.stop) {
    case RunResult::Stop::Exited:
        status = run.exitStatus;
        if (!run.message.empty())
            report.Note(run.message);
        if (status != 0)
            NoteFailure(report, status, system.FailedOpens());
        break;
    case RunResult::Stop::InstructionLimit:
        break;
    case RunResult::Stop::Fault:
        status = EndByFault(report, run, space);
        break;
    case RunResult::Stop::Interrupted:
        // As a shell reports a death by the signal, though the simulator ends by itself.
        status = 128 + run.signal;
        report.Note("interrupted by " + SignalName(run.signal) + " after " +
                    std::to_string(run.instructions) + " instructions");
        break;
    }

    if (tallied) {
        const ReportLayout layout =
            simulator.predicts ? ReportLayout::Prediction : ReportLayout::Locality;
        if (!options.loadReport.empty() &&
            !WriteInstructionReport(options.loadReport, tallies.Loads(), functions, layout, error))
            status = report.Error(error);
        if (!options.aluReport.empty() &&
            !WriteInstructionReport(options.aluReport, tallies.Computations(), functions, layout,
                                    error))
            status = report.Error(error);
    }

    StatisticsWriter stats;
    AddEngineStatistics(stats, run, seconds, phased.measuredSeconds);
    if (model)
        model->ReportStatistics(stats);
    AddProvenance(stats, simulator, words, &options, report);
    const bool written = options.statisticsFile.empty() ? stats.WriteTo(stderr)
                                                        : stats.WriteTo(options.statisticsFile);
    if (!written)
        return report.Error("cannot write statistics file '" + options.statisticsFile + "'");
    return status;
}

} // namespace sim
