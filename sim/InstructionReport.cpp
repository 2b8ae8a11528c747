/*
 * Builds the per-instruction CSV report and writes it to a file. InstructionReportText gathers the
 * tally table into rows, sorts them and renders one line each under a header that depends on the
 * layout. Counts derives the layout's columns from each tally's outcome array.
 * WriteInstructionReport puts that text into the file and turns a failure into the error text.
 */
#include "sim/InstructionReport.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace sim {

namespace {

// Two decimals of count over base as a percentage; a zero base gives 0.00 rather than a division
// by zero, and 1 of 3 gives 33.33.
std::string Percent(uint64_t count, uint64_t base) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f",
                  base == 0 ? 0.0 : 100.0 * static_cast<double>(count) / static_cast<double>(base));
    return text;
}

// A name with a comma or a quote in it (a demangled one, say) is quoted, as CSV quotes.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    // Each quote is doubled, so a"b becomes "a""b".
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string Counts(const InstructionTally& t, ReportLayout layout) {
    const uint64_t* o = t.outcomes;
    if (layout == ReportLayout::Locality)
        return std::to_string(o[0]) + "," + Percent(o[0], t.executions);
    // o[counter * 2 + correct]
    const uint64_t correct = o[1] + o[3] + o[5] + o[7];
    return std::to_string(correct) + "," + Percent(correct, t.executions) + "," +
           std::to_string(o[0] + o[1] + o[2] + o[3]) + "," + std::to_string(o[4] + o[5]) + "," +
           std::to_string(o[6] + o[7]);
}

} // namespace

std::string InstructionReportText(const InstructionTallies::Table& tallies,
                                  const FunctionSymbols& functions, ReportLayout layout) {
    std::vector<std::pair<uint64_t, const InstructionTally*>> rows;
    rows.reserve(tallies.size());
    for (const auto& [pc, tally] : tallies)
        rows.emplace_back(pc, &tally);
    // The most executed come first; equal counts fall back to the lower pc, so the order is fully
    // determined.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        if (a.second->executions != b.second->executions)
            return a.second->executions > b.second->executions;
        return a.first < b.first;
    });
    std::string text = layout == ReportLayout::Locality
                           ? "pc,function,executions,value_local,value_local_percent\n"
                           : "pc,function,executions,correct,correct_percent,unpredictable,"
                             "predictable,constant\n";
    for (const auto& [pc, tally] : rows) {
        char address[24];
        std::snprintf(address, sizeof address, "0x%" PRIx64, pc);
        text += std::string(address) + "," + CsvField(functions.NameAt(pc)) + "," +
                std::to_string(tally->executions) + "," + Counts(*tally, layout) + "\n";
    }
    return text;
}

bool WriteInstructionReport(const std::string& path, const InstructionTallies::Table& tallies,
                            const FunctionSymbols& functions, ReportLayout layout,
                            std::string& error) {
    const std::string text = InstructionReportText(tallies, functions, layout);
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        error = "cannot create report file '" + path + "': " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The close is checked as well, since buffered text may fail to reach the file only when it is
    // flushed there.
    if (std::fclose(file) != 0 || !written) {
        error = "cannot write report file '" + path + "'";
        return false;
    }
    return true;
}

} // namespace sim
