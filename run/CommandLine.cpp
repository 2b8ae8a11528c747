#include "run/CommandLine.h"

#include "job/RunFileNames.h"

namespace {

// The simulator's two files, under the names the readers look for them by. They come first,
// so that nothing typed into a field can be the line's first word, the only place the
// simulators read --help or --version (sim/SimOptions.cpp).
std::string Redirections() {
    return std::string(" -redir:sim ") + runfiles::kStatistics + " -redir:prog " +
           runfiles::kProgramOutput + " -memaddr ";
}

std::string MaxInstructionsPiece(const JobSettings& s) {
    return s.maxInstructions.empty() ? std::string() : " -max:inst " + s.maxInstructions;
}

// The prediction line always carries a history of 1; only value locality with a history of
// values passes the chosen one.
std::string HistoryValue(const JobSettings& s) {
    return (s.mode == SimulationMode::ValueLocality && s.useLocalityHistory) ? s.localityHistory
                                                                             : std::string("1");
}

} // namespace

std::string ComposeCommandLine(const JobSettings& s, const std::string& benchmarkTail) {
    const std::string memAddr = s.useDataAddress ? "1" : "0";
    const std::string tailPart = MaxInstructionsPiece(s) + benchmarkTail;

    if (s.mode == SimulationMode::ValuePrediction) {
        const std::string assoc = s.directMapped ? "0" : "1";
        return "sim-zemlo.exe" + Redirections() + memAddr + " -pred 1 -assoc " + assoc + " -lvpt " +
               s.lvptSize + " -history " + HistoryValue(s) + tailPart;
    }
    const char* executable = s.localityOnInstructions ? "sim-narup.exe" : "sim-tolva.exe";
    return executable + Redirections() + memAddr + " -history " + HistoryValue(s) + tailPart;
}
