/*
 * Writes a sweep's bar table as a gnuplot data file, and the plot command that draws one cluster
 * of bars per workload from that file.
 */
#include "sweep/BarTable.h"

#include "sweep/GnuplotScript.h"
#include "sweep/PlotInputs.h"
#include "sweep/PlotStyle.h"

const char* const kClusteredBars = "set datafile missing \"?\"\n"
                                   "set style data histograms\n"
                                   "set style histogram clustered gap 1\n"
                                   "set xtics nomirror rotate by -30\n";

std::string FormatBarTable(const BarTable& table) {
    std::string data = "workload";
    for (const std::string& s : table.series)
        data += " " + Quoted(s);
    data += "\n";
    for (const std::string& w : table.workloads) {
        data += WorkloadStem(w);
        for (const std::string& s : table.series) {
            const auto it = table.values.find({w, s});
            // A missing or empty value becomes "?", the mark kClusteredBars declares as missing,
            // so that bar is left empty.
            data += " " + (it == table.values.end() || it->second.empty() ? "?" : it->second);
        }
        data += "\n";
    }
    return data;
}

std::string BarPlotCommand(const std::string& dataFile, size_t seriesCount) {
    std::string command = "plot ";
    for (size_t c = 0; c < seriesCount; ++c) {
        // Column 1 is the workload, so series c is column c + 2; only the first series adds
        // xtic(1) for the group labels, e.g. "using 2:xtic(1) title columnheader(2)".
        const std::string column = std::to_string(c + 2);
        command += std::string(c ? ", " : "") + "'" + dataFile + "' using " + column +
                   (c == 0 ? ":xtic(1)" : "") + " title columnheader(" + column + ") " +
                   BarStyle(c);
    }
    return command + "\n";
}
