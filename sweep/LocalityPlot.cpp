#include "sweep/LocalityPlot.h"

#include "job/LeadingInteger.h"
#include "job/RunFileNames.h"
#include "sweep/BarTable.h"
#include "sweep/GnuplotScript.h"
#include "sweep/PlotInputs.h"

#include <algorithm>

PlotFiles LocalityPlot(const std::string& base, const std::vector<const PointResult*>& group) {
    std::vector<std::string> histories;
    BarTable table;
    for (const PointResult* r : group) {
        AddOnce(table.workloads, r->workload);
        AddOnce(histories, OptionOf(*r, "history"));
        table.values[{r->workload, "history " + OptionOf(*r, "history")}] =
            StatisticOf(*r, statnames::kLoadValueLocality);
    }
    std::stable_sort(histories.begin(), histories.end(), [](const auto& a, const auto& b) {
        return LeadingInteger(a) < LeadingInteger(b);
    });
    for (const std::string& h : histories)
        table.series.push_back("history " + h);
    const PointResult& first = *group.front();
    const std::string body =
        "set title " +
        Quoted("Load value locality on " + OptionOf(first, "job") + " (" + first.simulator + "), " +
               KeyPhrase(OptionOf(first, "job"), OptionOf(first, "memaddr"))) +
        "\n" + kClusteredBars +
        "set ylabel \"loads whose value was in the history (% of loads)\"\n"
        "set yrange [0:100]\n"
        "set grid ytics\n" +
        kKeyOutsideRight + BarPlotCommand(base + ".dat", table.series.size());
    return PlotFiles{base, {{base + ".dat", FormatBarTable(table)}}, BothTerminals(base, body)};
}
