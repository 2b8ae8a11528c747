// The simulators' command line as the window composes it, and the lines they refuse.
#include "sim/SimOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace sim {
namespace {

// Splits only on whitespace, so "{uses TOMCATV.MODEL}" becomes two words and no empty word can
// come out; the tests that need an empty value build their word vectors by hand instead.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The line the window composes: every option must land in its own field, and the last word,
// "swim.ss", becomes the whole program vector.
TEST(SimOptions, PredictionLineOfTheWindow) {
    const ParsedOptions p = ParseSimOptions(Words(
        "-redir:sim simout.res -redir:prog progout.res -memaddr 1 -pred 1 -assoc 0 -lvpt 1024 "
        "-history 1 -max:inst 50000000 swim.ss"));
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.statisticsFile, "simout.res");
    EXPECT_EQ(p.options.programOutput, "progout.res");
    EXPECT_EQ(p.options.memoryAddress, 1);
    EXPECT_EQ(p.options.predict, 1);
    EXPECT_EQ(p.options.associative, 0);
    EXPECT_EQ(p.options.lvptEntries, 1024u);
    EXPECT_EQ(p.options.history, 1u);
    EXPECT_EQ(p.options.maxInstructions, 50000000u);
    EXPECT_EQ(p.options.program, std::vector<std::string>{"swim.ss"});
}

// The first word that is not an option ends option parsing: it and every word after it go to the
// program. The trailing "-history x" would be refused as an option, so ok being true shows that
// parsing stopped at tomcatv.ss, and history keeps the 32 given before it.
TEST(SimOptions, WordsAfterTheProgramAreItsArgumentsEvenWhenTheyLookLikeOptions) {
    const ParsedOptions p =
        ParseSimOptions(Words("-memaddr 1 -history 32 tomcatv.ss {uses TOMCATV.MODEL} -history x"));
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.history, 32u);
    EXPECT_EQ(p.options.program,
              (std::vector<std::string>{"tomcatv.ss", "{uses", "TOMCATV.MODEL}", "-history", "x"}));
}

// With nothing but the program, the limit stays 0, both redirections stay empty and history stays
// 1.
TEST(SimOptions, DefaultsWithoutOptions) {
    const ParsedOptions p = ParseSimOptions(Words("prog.ss"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.maxInstructions, 0u);
    EXPECT_TRUE(p.options.statisticsFile.empty());
    EXPECT_TRUE(p.options.programOutput.empty());
    EXPECT_EQ(p.options.history, 1u);
}

// The phases and reports are named in the options list only when the line gives them, so that
// the window's own line, which has none of them, describes its run as it always has; a 0
// given is named all the same.
TEST(SimOptions, PhasesAndReportsAreDescribedOnlyWhenGiven) {
    // The check runs over every line that DescribeOptions returns and matches substrings, so no
    // line may mention any of the four options in any form.
    const ParsedOptions plain = ParseSimOptions(Words("-max:inst 10 prog.ss"));
    ASSERT_TRUE(plain.ok);
    for (const std::string& line : DescribeOptions(plain.options, true))
        for (const char* name : {"-fastfwd", "-warmup", "-redir:loads", "-redir:alus"})
            EXPECT_EQ(line.find(name), std::string::npos) << line;

    // A value of 0 must still count as given, so whether an option was given cannot be read from
    // its value. 18446744073709551615 is 2^64 - 1, the largest warm-up that fits.
    const ParsedOptions given = ParseSimOptions(
        Words("-fastfwd 0 -warmup 18446744073709551615 -redir:loads l.csv -redir:alus a.csv p"));
    ASSERT_TRUE(given.ok) << given.error;
    EXPECT_EQ(given.options.fastForward, 0u);
    EXPECT_EQ(given.options.warmUp, UINT64_MAX);
    const std::vector<std::string> lines = DescribeOptions(given.options, false);
    for (const char* expected :
         {"-fastfwd 0", "-warmup 18446744073709551615", "-redir:loads l.csv", "-redir:alus a.csv"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
}

// One refused line: the words handed to the parser, and a fragment its error message must contain.
struct RefusedRow {
    const char* name;
    std::vector<std::string> words;
    const char* messagePart;
};

// Rows print as their names in test listings.
void PrintTo(const RefusedRow& row, std::ostream* os) {
    *os << row.name;
}

class RefusedLine : public testing::TestWithParam<RefusedRow> {};

// Only a fragment of the message is checked, so the wording around it can change as long as each
// fragment stays.
TEST_P(RefusedLine, NamesWhatIsWrong) {
    const ParsedOptions p = ParseSimOptions(GetParam().words);
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.error.find(GetParam().messagePart), std::string::npos) << p.error;
}

// "missing_value" also lacks a program, yet the error must name the missing value, so that check
// comes first. For "lvpt_overflows_64_bits", 18446744073709551617 is 2^64 + 1; had it wrapped to 1
// it would pass the 1 to 16777216 range, so the error must quote the word itself. The signed,
// negative and trailing-text rows show that -fastfwd, -warmup and -vpt2 take only plain digits.
INSTANTIATE_TEST_SUITE_P(
    Rows, RefusedLine,
    testing::Values(
        RefusedRow{"unknown_option", {"-fast", "1", "p.ss"}, "unknown option '-fast'"},
        RefusedRow{"missing_value", {"-max:inst"}, "needs a value"},
        RefusedRow{"negative", {"-lvpt", "-8", "p.ss"}, "'-8'"},
        RefusedRow{"empty_value", {"-max:inst", "", "p.ss"}, "expects"},
        RefusedRow{"history_zero", {"-history", "0", "p.ss"}, "from 1 to 1024"},
        RefusedRow{"history_too_deep", {"-history", "1025", "p.ss"}, "from 1 to 1024"},
        RefusedRow{"lvpt_zero", {"-lvpt", "0", "p.ss"}, "from 1 to 16777216"},
        RefusedRow{"lvpt_too_large", {"-lvpt", "16777217", "p.ss"}, "from 1 to 16777216"},
        RefusedRow{"lvpt_overflows_64_bits", {"-lvpt", "18446744073709551617", "p.ss"}, "'1844"},
        RefusedRow{"memaddr_two", {"-memaddr", "2", "p.ss"}, "0 or 1"},
        RefusedRow{"assoc_word", {"-assoc", "yes", "p.ss"}, "0 or 1"},
        RefusedRow{"number_too_large", {"-max:inst", "99999999999999999999999", "p.ss"}, "expects"},
        RefusedRow{"fastfwd_signed", {"-fastfwd", "+5", "p.ss"}, "a number of instructions"},
        RefusedRow{"fastfwd_trailing_text", {"-fastfwd", "10k", "p.ss"}, "'10k'"},
        RefusedRow{"warmup_negative", {"-warmup", "-1", "p.ss"}, "a number of instructions"},
        RefusedRow{
            "warmup_overflows_64_bits", {"-warmup", "18446744073709551616", "p.ss"}, "expects"},
        RefusedRow{"fastfwd_missing_value", {"-fastfwd"}, "needs a value"},
        RefusedRow{"load_report_empty_name", {"-redir:loads", "", "p.ss"}, "a file name"},
        RefusedRow{"alu_report_empty_name", {"-redir:alus", "", "p.ss"}, "a file name"},
        RefusedRow{"predictor_unknown",
                   {"-predictor", "tage", "p.ss"},
                   "one of lvp, stride, 2delta, fcm, dfcm, vtage, not 'tage'"},
        RefusedRow{"predictor_case", {"-predictor", "LVP", "p.ss"}, "not 'LVP'"},
        RefusedRow{"vpt2_not_power_of_two", {"-vpt2", "3000", "p.ss"}, "a power of two"},
        RefusedRow{"vpt2_zero", {"-vpt2", "0", "p.ss"}, "a power of two"},
        RefusedRow{"vpt2_too_large", {"-vpt2", "33554432", "p.ss"}, "from 1 to 16777216"},
        RefusedRow{"vpt2_trailing_text", {"-vpt2", "64k", "p.ss"}, "'64k'"},
        RefusedRow{"no_program", {"-memaddr", "0"}, "no program"},
        RefusedRow{"nothing_at_all", {}, "no program"}),
    [](const testing::TestParamInfo<RefusedRow>& info) { return std::string(info.param.name); });

// As the window's validation reads them: the leading integer, whatever follows it.
TEST(SimOptions, HistoryAndTableSizeTakeTheirLeadingInteger) {
    // "12abc" gives 12 and " 64" gives 64: these two options read a leading integer and ignore
    // whatever follows it. -fastfwd and -vpt2 refuse the same shapes in the rows above.
    const ParsedOptions p = ParseSimOptions({"-history", "12abc", "-lvpt", " 64", "p.ss"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.history, 12u);
    EXPECT_EQ(p.options.lvptEntries, 64u);
    // Both upper bounds are inclusive: 1024 and 16777216 pass, while 1025 and 16777217 are refused
    // above.
    const ParsedOptions bounds = ParseSimOptions({"-history", "1024", "-lvpt", "16777216", "p.ss"});
    ASSERT_TRUE(bounds.ok) << bounds.error;
    EXPECT_EQ(bounds.options.history, 1024u);
    EXPECT_EQ(bounds.options.lvptEntries, 16777216u);
}

// The predictor and its second-level table; the options list names them only when the line
// names a predictor, so that the window's own lines describe their runs as before.
TEST(SimOptions, PredictorAndSecondLevelTable) {
    // With no -predictor, the predictor stays empty, the second-level table stays at 4096 entries,
    // and the description does not name it.
    const ParsedOptions plain = ParseSimOptions(Words("p.ss"));
    ASSERT_TRUE(plain.ok);
    EXPECT_TRUE(plain.options.predictor.empty());
    EXPECT_EQ(plain.options.secondLevelEntries, 4096u);
    for (const std::string& line : DescribeOptions(plain.options, true))
        EXPECT_EQ(line.find("-predictor"), std::string::npos) << line;

    // For each predictor name, the description ends with "-predictor name" then "-vpt2 1".
    // SettingsOf must pass both values through unchanged. 1 is 2^0, so it counts as a power of
    // two.
    for (const char* name : {"lvp", "stride", "2delta", "fcm", "dfcm", "vtage"}) {
        const ParsedOptions p = ParseSimOptions({"-predictor", name, "-vpt2", "1", "p.ss"});
        ASSERT_TRUE(p.ok) << name << ": " << p.error;
        EXPECT_EQ(SettingsOf(p.options).predictor, name);
        EXPECT_EQ(SettingsOf(p.options).secondLevelEntries, 1u);
        const std::vector<std::string> lines = DescribeOptions(p.options, true);
        EXPECT_EQ(lines[lines.size() - 2], std::string("-predictor ") + name);
        EXPECT_EQ(lines.back(), "-vpt2 1");
    }
    // 16777216 is 2^24, the largest second-level size; 33554432 (2^25) is refused among the rows
    // above.
    EXPECT_EQ(ParseSimOptions(Words("-vpt2 16777216 p.ss")).options.secondLevelEntries, 16777216u);
}

TEST(SimOptions, LargestInstructionLimitIsAccepted) {
    // UINT64_MAX is accepted, and one more, 2^64, must be refused rather than wrapping to 0.
    const ParsedOptions p = ParseSimOptions({"-max:inst", "18446744073709551615", "p.ss"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.maxInstructions, UINT64_MAX);
    EXPECT_FALSE(ParseSimOptions({"-max:inst", "18446744073709551616", "p.ss"}).ok);
}

} // namespace
} // namespace sim
