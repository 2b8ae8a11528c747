#include "sweep/LocalityPlot.h"

#include "job/LeadingInteger.h"
#include "job/RunFileNames.h"
#include "sweep/GnuplotScript.h"
#include "sweep/PlotInputs.h"
#include "sweep/PlotStyle.h"

#include <algorithm>
#include <map>

PlotFiles LocalityPlot(const std::string& base, const std::vector<const PointResult*>& group) {
    std::vector<std::string> workloads, histories;
    std::map<std::pair<std::string, std::string>, std::string> locality;
    for (const PointResult* r : group) {
        AddOnce(workloads, r->workload);
        AddOnce(histories, OptionOf(*r, "history"));
        locality[{r->workload, OptionOf(*r, "history")}] =
            StatisticOf(*r, statnames::kLoadValueLocality);
    }
    std::stable_sort(histories.begin(), histories.end(), [](const auto& a, const auto& b) {
        return LeadingInteger(a) < LeadingInteger(b);
    });
    std::string data = "workload";
    for (const std::string& h : histories)
        data += " " + Quoted("history " + h);
    data += "\n";
    for (const std::string& w : workloads) {
        data += WorkloadStem(w);
        for (const std::string& h : histories) {
            const auto it = locality.find({w, h});
            data += " " + (it == locality.end() || it->second.empty() ? "?" : it->second);
        }
        data += "\n";
    }
    const PointResult& first = *group.front();
    std::string body =
        "set title " +
        Quoted("Load value locality on " + OptionOf(first, "job") + " (" + first.simulator + "), " +
               KeyPhrase(OptionOf(first, "job"), OptionOf(first, "memaddr"))) +
        "\n"
        "set datafile missing \"?\"\n"
        "set style data histograms\n"
        "set style histogram clustered gap 1\n"
        "set ylabel \"loads whose value was in the history (% of loads)\"\n"
        "set yrange [0:100]\n"
        "set grid ytics\n" +
        std::string(kKeyOutsideRight) +
        "set xtics nomirror rotate by -30\n"
        "plot ";
    for (size_t c = 0; c < histories.size(); ++c)
        body += std::string(c ? ", " : "") + "'" + base + ".dat' using " + std::to_string(c + 2) +
                (c == 0 ? ":xtic(1)" : "") + " title columnheader(" + std::to_string(c + 2) + ") " +
                BarStyle(c);
    body += "\n";
    return PlotFiles{base, {{base + ".dat", data}}, BothTerminals(base, body)};
}
