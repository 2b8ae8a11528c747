#include "sweep/SweepPlots.h"

#include "sweep/CommandOutput.h"
#include "sweep/LocalityPlot.h"
#include "sweep/PlotInputs.h"
#include "sweep/PredictionPlot.h"
#include "sweep/PredictorPlot.h"

#include <filesystem>
#include <map>

std::vector<PlotFiles> ComposePlots(const std::vector<PointResult>& results) {
    // Groups in order of first appearance, so that plots come out in the sweep's order.
    std::vector<std::string> order;
    std::map<std::string, std::vector<const PointResult*>> groups;
    for (const PointResult& r : results) {
        if (!r.succeeded)
            continue;
        const std::string job = OptionOf(r, "job");
        const std::string base =
            job == "prediction" ? PlotName("prediction", r) : PlotName("locality-" + job, r);
        AddOnce(order, base);
        groups[base].push_back(&r);
    }
    std::vector<PlotFiles> plots;
    for (const std::string& base : order) {
        const auto& group = groups[base];
        plots.push_back(base.starts_with("prediction") ? PredictionPlot(base, group)
                                                       : LocalityPlot(base, group));
    }
    for (PlotFiles& plot : PredictorPlots(results))
        plots.push_back(std::move(plot));
    return plots;
}

std::vector<std::string> DrawPlots(const std::string& outputDirectory,
                                   const std::vector<PointResult>& results) {
    const std::string folder = outputDirectory + "/plots";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    const std::vector<PlotFiles> plots = ComposePlots(results);
    if (plots.empty())
        return {};
    std::filesystem::create_directories(folder, ec);
    std::vector<std::string> warnings;
    bool gnuplotMissing = false;
    for (const PlotFiles& plot : plots) {
        bool written = WriteFileAtomically(folder + "/" + plot.base + ".gp", plot.script);
        for (const auto& [name, text] : plot.dataFiles)
            written = written && WriteFileAtomically(folder + "/" + name, text);
        if (!written) {
            warnings.push_back("cannot write the plot " + plot.base + " in " + folder);
            continue;
        }
        if (gnuplotMissing)
            continue;
        const CommandOutput g = RunCommand({"gnuplot", plot.base + ".gp"}, folder);
        if (!g.started) {
            gnuplotMissing = true;
            warnings.push_back("gnuplot cannot be run (Debian's gnuplot-nox): the plots' "
                               "scripts are in " +
                               folder);
        } else if (g.exitStatus != 0)
            warnings.push_back("gnuplot failed on " + plot.base +
                               ".gp: " + g.err.substr(0, g.err.find('\n')));
    }
    return warnings;
}
