#include "sweep/SweepPlots.h"

#include "job/LeadingInteger.h"
#include "job/RunFileNames.h"
#include "sweep/CommandOutput.h"
#include "sweep/SimulatorExtras.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

std::string Option(const PointResult& r, const std::string& name) {
    return RecordValue(r.options, name);
}

std::string Statistic(const PointResult& r, const std::string& name) {
    return RecordValue(r.statistics, name);
}

std::string Stem(const std::string& workload) {
    return workload.ends_with(".ss") ? workload.substr(0, workload.size() - 3) : workload;
}

// gnuplot's double-quoted strings take backslash escapes.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text)
        out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

std::string KeyPhrase(const std::string& job, const std::string& memaddr) {
    if (memaddr == "1")
        return job == "prediction" ? "LVPT indexed by data address" : "loads keyed by data address";
    if (job == "registers")
        return "loads keyed by destination register";
    return job == "prediction" ? "LVPT indexed by instruction address"
                               : "loads keyed by instruction address";
}

std::string PlotName(const std::string& kind, const PointResult& r) {
    std::string base = kind + "-memaddr" + Option(r, "memaddr");
    if (!Option(r, "max_inst").empty())
        base += "-max" + Option(r, "max_inst");
    // Points that differ in an option the window does not offer are plotted apart; the values
    // passed the simulator's checks, so they are digits or a predictor's name.
    for (const std::string& extra : ExtraOptionNames())
        if (!Option(r, extra).empty())
            base += "-" + extra + Option(r, extra);
    return base;
}

// The same look in both files; SVG scales, PNG is for pages that take only bitmaps.
std::string BothTerminals(const std::string& base, const std::string& body) {
    return "set terminal svg size 960,540 dynamic font \"DejaVu Sans,12\" background rgb "
           "\"white\"\n"
           "set output '" +
           base + ".svg'\n" + body +
           "unset output\n"
           "set terminal pngcairo size 960,540 font \"DejaVu Sans,11\" background rgb \"white\"\n"
           "set output '" +
           base + ".png'\n" + body + "unset output\n";
}

template <typename T> void AddOnce(std::vector<T>& list, const T& item) {
    if (std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

PlotFiles LocalityPlot(const std::string& base, const std::vector<const PointResult*>& group) {
    std::vector<std::string> workloads, histories;
    std::map<std::pair<std::string, std::string>, std::string> locality;
    for (const PointResult* r : group) {
        AddOnce(workloads, r->workload);
        AddOnce(histories, Option(*r, "history"));
        locality[{r->workload, Option(*r, "history")}] =
            Statistic(*r, statnames::kLoadValueLocality);
    }
    std::stable_sort(histories.begin(), histories.end(), [](const auto& a, const auto& b) {
        return LeadingInteger(a) < LeadingInteger(b);
    });
    std::string data = "workload";
    for (const std::string& h : histories)
        data += " " + Quoted("history " + h);
    data += "\n";
    for (const std::string& w : workloads) {
        data += Stem(w);
        for (const std::string& h : histories) {
            const auto it = locality.find({w, h});
            data += " " + (it == locality.end() || it->second.empty() ? "?" : it->second);
        }
        data += "\n";
    }
    const PointResult& first = *group.front();
    std::string body =
        "set title " +
        Quoted("Load value locality on " + Option(first, "job") + " (" + first.simulator + "), " +
               KeyPhrase(Option(first, "job"), Option(first, "memaddr"))) +
        "\n"
        "set datafile missing \"?\"\n"
        "set style data histograms\n"
        "set style histogram clustered gap 1\n"
        "set style fill solid 0.85 border -1\n"
        "set ylabel \"value-local loads (%)\"\n"
        "set yrange [0:100]\n"
        "set grid ytics\n"
        "set key outside right top vertical\n"
        "set xtics nomirror rotate by -30\n"
        "plot ";
    for (size_t c = 0; c < histories.size(); ++c)
        body += std::string(c ? ", " : "") + "'" + base + ".dat' using " + std::to_string(c + 2) +
                (c == 0 ? ":xtic(1)" : "") + " title columnheader(" + std::to_string(c + 2) + ")";
    body += "\n";
    return PlotFiles{base, {{base + ".dat", data}}, BothTerminals(base, body)};
}

// One panel: a line per workload over the LVPT sizes, each workload in the same colour in both
// panels.
std::string PredictionPanel(const std::string& dataFile, const std::string& title,
                            const std::vector<std::string>& shown,
                            const std::vector<std::string>& allWorkloads) {
    std::string body = "set title " + Quoted(title) + "\nplot ";
    for (size_t i = 0; i < shown.size(); ++i) {
        const size_t colour = size_t(std::find(allWorkloads.begin(), allWorkloads.end(), shown[i]) -
                                     allWorkloads.begin()) +
                              1;
        body += std::string(i ? ", " : "") + "'" + dataFile + "' index " + std::to_string(i) +
                " using 1:2 with linespoints lw 2 pt 7 lc " + std::to_string(colour) + " title " +
                Quoted(Stem(shown[i]));
    }
    return body + "\n";
}

PlotFiles PredictionPlot(const std::string& base, const std::vector<const PointResult*>& group) {
    std::vector<std::string> workloads;
    // organisation -> workload -> (size, correctly predicted)
    std::map<std::string, std::map<std::string, std::vector<std::pair<int32_t, std::string>>>>
        lines;
    for (const PointResult* r : group) {
        AddOnce(workloads, r->workload);
        const std::string organisation = Option(*r, "assoc") == "0" ? "direct" : "associative";
        const std::string predicted = Statistic(*r, statnames::kValuePrediction);
        if (!predicted.empty())
            lines[organisation][r->workload].emplace_back(LeadingInteger(Option(*r, "lvpt")),
                                                          predicted);
    }
    PlotFiles plot{base, {}, {}};
    std::string body = "set logscale x 2\n"
                       "set format x \"%g\"\n"
                       "set xlabel \"LVPT entries\"\n"
                       "set ylabel \"loads correctly predicted (%)\"\n"
                       "set yrange [0:100]\n"
                       "set grid\n"
                       "set offsets graph 0.04, graph 0.04, 0, 0\n"
                       "set key bottom right\n";
    const size_t panels = lines.size();
    body += "set multiplot layout 1," + std::to_string(panels) + " title " +
            Quoted("Load value prediction, " +
                   KeyPhrase("prediction", Option(*group.front(), "memaddr"))) +
            "\n";
    for (const char* organisation : {"direct", "associative"}) {
        const auto it = lines.find(organisation);
        if (it == lines.end())
            continue;
        const std::string dataFile = base + "-" + organisation + ".dat";
        std::string data;
        std::vector<std::string> shown;
        for (const std::string& w : workloads) {
            auto points = it->second.find(w);
            if (points == it->second.end())
                continue;
            std::sort(points->second.begin(), points->second.end());
            data += (shown.empty() ? "# " : "\n\n# ") + Stem(w) + "\n";
            for (const auto& [size, predicted] : points->second)
                data += std::to_string(size) + " " + predicted + "\n";
            shown.push_back(w);
        }
        plot.dataFiles.emplace_back(dataFile, data);
        body += PredictionPanel(dataFile, it->first == "direct" ? "direct-mapped" : "associative",
                                shown, workloads);
    }
    body += "unset multiplot\n";
    plot.script = BothTerminals(base, body);
    return plot;
}

} // namespace

std::vector<PlotFiles> ComposePlots(const std::vector<PointResult>& results) {
    // Groups in order of first appearance, so that plots come out in the sweep's order.
    std::vector<std::string> order;
    std::map<std::string, std::vector<const PointResult*>> groups;
    for (const PointResult& r : results) {
        if (!r.succeeded)
            continue;
        const std::string job = Option(r, "job");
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
