// The statistics file as the window reads it.
#include "sim/StatisticsWriter.h"
#include "results/StatisticsFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <unistd.h>

namespace sim {
namespace {

// Each line is split on whitespace into name, value, "#" and then the description's words, so a
// row's first three entries locate the fields regardless of spacing.
TEST(StatisticsWriter, OneLinePerStatisticNameValueHashDescription) {
    StatisticsWriter stats;
    stats.Add("sim_num_insn", uint64_t{1234567}, "total number of instructions executed");
    stats.Add("sim_inst_rate", 2.5e8, "simulation speed");
    stats.Add("classifiedUnpred", std::string("12"), "loads classified unpredictable");
    const std::string text = stats.Text();
    std::istringstream lines(text);
    std::string line;
    std::vector<std::vector<std::string>> rows;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;)
            row.push_back(w);
        rows.push_back(row);
    }
    // Three Adds must give exactly three lines, and a final newline adds no fourth row because
    // getline stops at the end of the input.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "sim_num_insn");
    EXPECT_EQ(rows[0][1], "1234567");
    EXPECT_EQ(rows[0][2], "#");
    // A double is written in fixed notation with four decimals, so 2.5e8 appears as
    // 250000000.0000.
    EXPECT_EQ(rows[1][1], "250000000.0000");
    EXPECT_EQ(rows[2][1], "12");
}

TEST(StatisticsWriter, WindowReaderFindsEngineStatistics) {
    StatisticsWriter stats;
    stats.Add("sim_num_insn", uint64_t{1000}, "total number of instructions executed");
    stats.Add("sim_num_loads", uint64_t{250}, "total number of loads executed");
    stats.Add("sim_num_stores", uint64_t{100}, "total number of stores executed");
    const std::string path = testing::TempDir() + "/engine-stats.res";
    ASSERT_TRUE(stats.WriteTo(path));
    std::map<int, std::string> fields;
    // The reader reports each field it recognises through the callback as a numeric id and its
    // text.
    ReadStatisticsFile(
        SimulationMode::ValuePrediction, false,
        [&](int id, const std::string& text) { fields[id] = text; }, path);
    // operator[] yields an empty string for an id the reader never reported, so a missing field
    // fails the comparison instead of crashing.
    EXPECT_EQ(fields[1020], "1000");
    EXPECT_EQ(fields[1021], "250");
    std::filesystem::remove(path);
}

TEST(StatisticsWriter, UnwritableFileIsReported) {
    StatisticsWriter stats;
    stats.Add("sim_num_insn", uint64_t{1}, "x");
    EXPECT_FALSE(stats.WriteTo("/nonexistent-directory/simout.res"));
    // /dev/full accepts the open but fails the write, so failures at write time must be reported
    // as well as failures at open.
    EXPECT_FALSE(stats.WriteTo("/dev/full"));
}

// A regular file is replaced whole, with nothing left beside it; a device and a symbolic link
// are written through, not replaced by a file.
TEST(StatisticsWriter, ReplacesFilesWholeAndWritesThroughOthers) {
    namespace fs = std::filesystem;
    StatisticsWriter stats;
    stats.Add("sim_num_insn", uint64_t{7}, "x");
    // The process id in the name keeps concurrent runs from sharing a directory.
    const fs::path dir = fs::temp_directory_path() / ("zemlo-writer-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "simout.res", target = dir / "target.res", link = dir / "link.res";
    std::FILE* old = std::fopen(file.c_str(), "w");
    ASSERT_NE(old, nullptr);
    // The old file is longer than the new text, so an overwrite in place would leave its tail
    // behind.
    std::fputs("an older, longer file that must not survive in part\n", old);
    std::fclose(old);
    ASSERT_TRUE(stats.WriteTo(file.string()));
    std::ifstream written(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), stats.Text());
    // A single entry means no temporary or backup file was left beside the result.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // The link's target does not exist yet, so writing through the link must create it.
    fs::create_symlink(target, link);
    ASSERT_TRUE(stats.WriteTo(link.string()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::file_size(target), stats.Text().size());

    ASSERT_TRUE(stats.WriteTo("/dev/null"));
    // /dev/null must still be a character device afterwards, not replaced by a regular file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    fs::remove_all(dir);
}

} // namespace
} // namespace sim
