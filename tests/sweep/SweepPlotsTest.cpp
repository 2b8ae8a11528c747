// The plots: what each kind of sweep draws, how its series look and where its key goes, from
// results made by hand; and gnuplot run for real on each kind.
#include "sweep/SweepPlots.h"
#include "tests/sweep/SweepTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

namespace {

using namespace sweeptest;

// A prediction result; with a predictor, the statistics -predictor adds.
PointResult Prediction(const std::string& workload, const std::string& assoc,
                       const std::string& lvpt, const std::string& predicted,
                       const std::string& predictor = "", const std::string& coverage = "") {
    PointResult r = LocalityResult(workload, "1", "");
    r.simulator = "sim-zemlo.exe";
    r.options = {{"job", "prediction"}, {"memaddr", "1"}, {"history", "1"},
                 {"assoc", assoc},      {"lvpt", lvpt},   {"max_inst", "5000"}};
    r.statistics = {{"sim_num_insn", "5000"}, {"valuePrediction", predicted}};
    if (!predictor.empty()) {
        r.options.emplace_back("predictor", predictor);
        r.statistics.emplace_back("predictor", predictor);
        r.statistics.emplace_back("vp_coverage", coverage);
    }
    return r;
}

std::string Name(size_t i) {
    return "w" + std::to_string(100 + i) + ".ss";
}

const PlotFiles& Find(const std::vector<PlotFiles>& plots, const std::string& base) {
    for (const PlotFiles& p : plots)
        if (p.base == base)
            return p;
    ADD_FAILURE() << "no plot " << base;
    static const PlotFiles none;
    return none;
}

// The script as drawn into one file (both terminals draw the same body).
std::string PngPart(const std::string& script) {
    return script.substr(script.find("set terminal pngcairo"));
}

// Each plot command's series, as (colour, point type or fill) pairs.
std::vector<std::vector<std::pair<std::string, std::string>>>
SeriesLooks(const std::string& script) {
    static const std::regex series(
        R"(lc rgb '(#[0-9A-Fa-f]{6})' (?:dt (\d+) pt (\d+)|lw [0-9.]+ fs (solid [0-9.]+|pattern \d+)))");
    std::vector<std::vector<std::pair<std::string, std::string>>> commands;
    std::istringstream lines(PngPart(script));
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("plot "))
            continue;
        auto& looks = commands.emplace_back();
        for (std::sregex_iterator m(line.begin(), line.end(), series), end; m != end; ++m)
            looks.emplace_back((*m)[1], (*m)[3].matched
                                            ? "pt " + (*m)[3].str() + " dt " + (*m)[2].str()
                                            : (*m)[4].str());
    }
    return commands;
}

// Twelve workloads and more, histories, predictors: within each plot command every series has a
// (colour, point) or (colour, fill) pair of its own, and up to twelve a colour of its own.
TEST(SweepPlotsTest, EverySeriesLooksDifferentPastTwelve) {
    for (size_t count : {2u, 12u, 13u, 25u}) {
        std::vector<PointResult> lines, bars, predictors;
        for (size_t i = 0; i < count; ++i) {
            for (const char* size : {"256", "4096"})
                lines.push_back(Prediction(Name(i), "1", size, "50.00"));
            bars.push_back(LocalityResult("applu.ss", std::to_string(i + 1), "50.00"));
            predictors.push_back(
                Prediction("applu.ss", "1", "512", "50.00", "p" + std::to_string(i), "40.00"));
        }
        for (const auto& results : {lines, bars, predictors}) {
            const std::vector<PlotFiles> plots = ComposePlots(results);
            ASSERT_FALSE(plots.empty());
            const PlotFiles& plot = plots.back();
            for (const auto& looks : SeriesLooks(plot.script)) {
                ASSERT_EQ(looks.size(), count) << plot.script;
                const std::set<std::pair<std::string, std::string>> pairs(looks.begin(),
                                                                          looks.end());
                EXPECT_EQ(pairs.size(), count) << plot.base << " with " << count << " series";
                std::set<std::string> colours, pointTypes;
                for (const auto& [colour, mark] : looks) {
                    colours.insert(colour);
                    pointTypes.insert(mark.substr(0, mark.find(" dt")));
                }
                EXPECT_EQ(colours.size(), std::min<size_t>(count, 12)) << plot.base;
                // Lines have twelve point types, as many as colours.
                if (plot.base.starts_with("prediction")) {
                    EXPECT_EQ(pointTypes.size(), std::min<size_t>(count, 12)) << plot.base;
                }
            }
        }
    }
}

// The key never lies over the data: beside a single panel gnuplot makes room for it outside;
// panels placed by hand leave it a column of its own at the right.
TEST(SweepPlotsTest, KeyIsOutsideThePlotArea) {
    const std::vector<PointResult> results = {
        LocalityResult("applu.ss", "1", "40.00"),
        LocalityResult("applu.ss", "16", "60.00"),
        Prediction("applu.ss", "0", "256", "20.00"),
        Prediction("applu.ss", "1", "4096", "40.00"),
        Prediction("swim.ss", "1", "512", "20.00", "lvp", "10.00"),
        Prediction("swim.ss", "1", "512", "30.00", "stride", "20.00")};
    const std::vector<PlotFiles> plots = ComposePlots(results);
    ASSERT_EQ(plots.size(), 5u); // locality, lines, a bar plot per predictor, the predictors'
    static const std::regex rightMargin(R"(set rmargin at screen ([0-9.]+))");
    static const std::regex keyAt(R"(set key at screen ([0-9.]+), [0-9.]+ left top)");
    for (const PlotFiles& plot : plots) {
        const std::string script = PngPart(plot.script);
        EXPECT_EQ(script.find("set key bottom"), std::string::npos) << plot.base;
        EXPECT_EQ(script.find("set key inside"), std::string::npos) << plot.base;
        std::smatch key;
        if (std::regex_search(script, key, keyAt)) {
            double rightmost = 0;
            for (std::sregex_iterator m(script.begin(), script.end(), rightMargin), end; m != end;
                 ++m)
                rightmost = std::max(rightmost, std::stod((*m)[1]));
            EXPECT_GT(rightmost, 0.5) << plot.base;
            EXPECT_GT(std::stod(key[1]), rightmost) << plot.base;
        } else {
            EXPECT_NE(script.find("set key outside right"), std::string::npos) << plot.base;
            EXPECT_EQ(script.find("set multiplot"), std::string::npos) << plot.base;
        }
    }
}

TEST(SweepPlotsTest, LocalityBarsPerWorkloadAtEachHistoryInNumericOrder) {
    PointResult failed = LocalityResult("swim.ss", "4", "99.00");
    failed.succeeded = false;
    const std::vector<PlotFiles> plots = ComposePlots(
        {LocalityResult("applu.ss", "16", "60.00"), LocalityResult("applu.ss", "4", "50.00"),
         LocalityResult("swim.ss", "16", "30.00"), failed});
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].base, "locality-registers-memaddr0");
    ASSERT_EQ(plots[0].dataFiles.size(), 1u);
    EXPECT_EQ(plots[0].dataFiles[0].second, "workload \"history 4\" \"history 16\"\n"
                                            "applu 50.00 60.00\n"
                                            "swim ? 30.00\n");
    EXPECT_NE(plots[0].script.find("set output 'locality-registers-memaddr0.svg'"),
              std::string::npos);
    EXPECT_NE(plots[0].script.find("set output 'locality-registers-memaddr0.png'"),
              std::string::npos);
    EXPECT_NE(plots[0].script.find("(% of loads)"), std::string::npos);
}

// Several table sizes give lines over the sizes; one size would make each line a lone point,
// so it gives a group of bars per workload, a bar per organisation.
TEST(SweepPlotsTest, OneTableSizeGivesBarsSeveralGiveLines) {
    {
        const std::vector<PlotFiles> plots =
            ComposePlots({Prediction("applu.ss", "0", "4096", "40.00"),
                          Prediction("applu.ss", "0", "256", "20.00"),
                          Prediction("applu.ss", "1", "256", "25.00"),
                          Prediction("swim.ss", "1", "256", "70.00")});
        ASSERT_EQ(plots.size(), 1u);
        const PlotFiles& p = plots[0];
        EXPECT_EQ(p.base, "prediction-memaddr1-max5000");
        ASSERT_EQ(p.dataFiles.size(), 2u);
        EXPECT_EQ(p.dataFiles[0].first, "prediction-memaddr1-max5000-direct.dat");
        EXPECT_EQ(p.dataFiles[0].second, "# applu\n256 20.00\n4096 40.00\n");
        EXPECT_EQ(p.dataFiles[1].second, "# applu\n256 25.00\n\n\n# swim\n256 70.00\n");
        EXPECT_NE(p.script.find("set logscale x 2"), std::string::npos);
        EXPECT_EQ(p.script.find("histograms"), std::string::npos);
        // swim has no direct-mapped line but keeps its look (the second workload's) in both
        // panels, drawn as nothing where it has no data.
        const std::string swimLook = "title \"swim\" with linespoints lw 2 lc rgb '#E69F00'";
        EXPECT_NE(p.script.find("NaN " + swimLook), std::string::npos) << p.script;
        EXPECT_NE(p.script.find("'prediction-memaddr1-max5000-associative.dat' index 1 using 1:2 " +
                                swimLook),
                  std::string::npos)
            << p.script;
        EXPECT_NE(p.script.find("loads whose value was predicted correctly (% of loads)"),
                  std::string::npos);
    }
    {
        PointResult failed = Prediction("wave5.ss", "1", "1024", "90.00");
        failed.succeeded = false; // a failed run's size does not make the sweep one of two sizes
        const std::vector<PlotFiles> plots =
            ComposePlots({Prediction("applu.ss", "1", "512", "25.00"),
                          Prediction("swim.ss", "1", "512", "70.00"),
                          Prediction("swim.ss", "0", "512", "60.00"), failed});
        ASSERT_EQ(plots.size(), 1u);
        const PlotFiles& p = plots[0];
        ASSERT_EQ(p.dataFiles.size(), 1u);
        EXPECT_EQ(p.dataFiles[0].first, "prediction-memaddr1-max5000.dat");
        // Direct-mapped first, as the lines' panels are, whatever order the sweep ran them in.
        EXPECT_EQ(p.dataFiles[0].second, "workload \"direct-mapped\" \"associative\"\n"
                                         "applu ? 25.00\n"
                                         "swim 60.00 70.00\n");
        EXPECT_NE(p.script.find("set style data histograms"), std::string::npos);
        EXPECT_EQ(p.script.find("linespoints"), std::string::npos);
        EXPECT_NE(p.script.find("512-entry LVPT"), std::string::npos);
    }
}

// Two predictors or more: each still has its own plot, and one more puts them side by side, for
// each table organisation and size, with a column per predictor in the order swept.
TEST(SweepPlotsTest, TwoPredictorsGiveThePredictorsPlot) {
    const std::vector<PlotFiles> plots =
        ComposePlots({Prediction("applu.ss", "1", "512", "40.00", "stride", "30.00"),
                      Prediction("applu.ss", "1", "512", "45.00", "lvp", "35.00"),
                      Prediction("swim.ss", "1", "512", "70.00", "lvp", "60.00"),
                      Prediction("applu.ss", "0", "64", "10.00", "stride", "5.00"),
                      Prediction("applu.ss", "0", "64", "12.00", "vtage", "6.00")});
    std::vector<std::string> bases;
    for (const PlotFiles& p : plots)
        bases.push_back(p.base);
    EXPECT_EQ(bases, (std::vector<std::string>{"prediction-memaddr1-max5000-predictorstride",
                                               "prediction-memaddr1-max5000-predictorlvp",
                                               "prediction-memaddr1-max5000-predictorvtage",
                                               "predictors-memaddr1-max5000-assoc1-lvpt512",
                                               "predictors-memaddr1-max5000-assoc0-lvpt64"}));
    const PlotFiles& p = Find(plots, "predictors-memaddr1-max5000-assoc1-lvpt512");
    ASSERT_EQ(p.dataFiles.size(), 2u);
    EXPECT_EQ(p.dataFiles[0].first,
              "predictors-memaddr1-max5000-assoc1-lvpt512-valuePrediction.dat");
    EXPECT_EQ(p.dataFiles[0].second, "workload \"stride\" \"lvp\"\n"
                                     "applu 40.00 45.00\n"
                                     "swim ? 70.00\n");
    EXPECT_EQ(p.dataFiles[1].first, "predictors-memaddr1-max5000-assoc1-lvpt512-vp_coverage.dat");
    EXPECT_EQ(p.dataFiles[1].second, "workload \"stride\" \"lvp\"\n"
                                     "applu 30.00 35.00\n"
                                     "swim ? 60.00\n");
    for (const auto& [file, data] : p.dataFiles)
        for (const char* column :
             {"using 2:xtic(1) title columnheader(2)", "using 3 title columnheader(3)"})
            EXPECT_NE(p.script.find("'" + file + "' " + column), std::string::npos)
                << file << " " << column;
    EXPECT_NE(p.script.find("512-entry associative"), std::string::npos);

    // One predictor alone is nothing to compare.
    for (const PlotFiles& q :
         ComposePlots({Prediction("applu.ss", "1", "512", "40.00", "fcm", "30.00"),
                       Prediction("swim.ss", "1", "512", "70.00", "fcm", "60.00")}))
        EXPECT_FALSE(q.base.starts_with("predictors")) << q.base;
}

TEST(SweepPlotsTest, NoPlotWithoutASuccessfulRun) {
    PointResult failed = LocalityResult("swim.ss", "4", "");
    failed.succeeded = false;
    EXPECT_TRUE(ComposePlots({failed}).empty());
}

// gnuplot itself draws every kind: its scripts must be ones it accepts (a wrong option order
// is only a warning, an unknown one fails), and a workload missing from a panel must not stop
// the panel.
TEST(SweepPlotsTest, GnuplotDrawsEveryKindIntoSvgAndPng) {
    const std::string out = MakeTempDirectory("plots");
    const std::vector<PointResult> results = {
        LocalityResult("applu.ss", "1", "40.00"),
        LocalityResult("swim.ss", "16", "60.00"),
        Prediction("applu.ss", "0", "256", "20.00"),
        Prediction("applu.ss", "1", "256", "25.00"),
        Prediction("applu.ss", "1", "4096", "45.00"),
        Prediction("swim.ss", "1", "4096", "65.00"),
        Prediction("applu.ss", "1", "512", "40.00", "lvp", "30.00"),
        Prediction("applu.ss", "1", "512", "50.00", "dfcm", "20.00"),
        Prediction("swim.ss", "1", "512", "60.00", "dfcm", "50.00")};
    const std::vector<std::string> warnings = DrawPlots(out, results);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    const std::vector<PlotFiles> plots = ComposePlots(results);
    ASSERT_EQ(plots.size(), 5u);
    for (const PlotFiles& plot : plots) {
        const std::string png = ReadFile(out + "/plots/" + plot.base + ".png");
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << plot.base;
        const std::string svg = ReadFile(out + "/plots/" + plot.base + ".svg");
        EXPECT_NE(svg.find("</svg>"), std::string::npos) << plot.base;
        // The key's entries are drawn: the series' titles are in the picture.
        const std::string title = plot.base.starts_with("locality")     ? "history 16"
                                  : plot.base.starts_with("predictors") ? "dfcm"
                                  : plot.base.ends_with("max5000")      ? "swim"
                                                                        : "associative";
        EXPECT_NE(svg.find(">" + title + "<"), std::string::npos) << plot.base;
    }
    std::filesystem::remove_all(out);
}

} // namespace
