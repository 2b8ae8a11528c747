/*
 * Parses the simulators' command lines and describes them back. A table of option rules drives
 * ParseSimOptions, and HelpText lists the same table. Each rule has a name, help text, the value
 * it expects and a function that checks and stores that value. ParseSimOptions reads name-value
 * pairs up to the first word that is not an option and takes the rest as the program and its
 * arguments. DescribeOptions turns parsed options back into lines, and SettingsOf copies them into
 * a model's settings.
 */
#include "sim/SimOptions.h"

#include <functional>

namespace sim {

namespace {

// Digits only, no sign, no trailing text, no overflow: "12abc", "-8" and "" are refused.
bool ParseUnsigned(const std::string& text, uint64_t& value) {
    // UINT64_MAX has 20 digits, so longer text cannot fit and is refused before the loop.
    if (text.empty() || text.size() > 20)
        return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // The check comes before multiplying: v * 10 + digit stays within UINT64_MAX exactly when
        // v <= (UINT64_MAX - digit) / 10.
        if (v > (UINT64_MAX - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

struct OptionRule {
    const char* name;
    const char* purpose; // for the help
    const char* expects; // for the message and the help
    // Each rule's function writes its field only when it accepts the value.
    std::function<bool(const std::string&, SimOptions&)> apply;
};

bool Flag(const std::string& text, int& out) {
    if (text != "0" && text != "1")
        return false;
    out = text == "1";
    return true;
}

// The leading integer of text, as the window's own validation reads a history or a table size
// (so "12abc" is 12, as the window has accepted it), within [1, max]. No digits, a sign, or a
// number too large for 64 bits all fall outside the bounds.
bool LeadingIntegerWithin(const std::string& text, uint64_t max, uint64_t& out) {
    size_t i = 0;
    // Leading blanks and one plus sign are skipped, and any text after the digits is ignored.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    uint64_t v = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // The bound is max, not 64 bits: with max 1024, "1025" fails at its last digit, since 102
        // > (1024 - 5) / 10 = 101.
        if (v > (max - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    // Zero is out of range, and text with no digits, such as "-5", is refused.
    if (digits == 0 || v < 1 || v > max)
        return false;
    out = v;
    return true;
}

bool IsInformationWord(const std::string& word) {
    return word == "-h" || word == "-help" || word == "--help" || word == "--version";
}

const std::vector<OptionRule>& Rules() {
    static const std::vector<OptionRule> rules = {
        {"-redir:sim", "the statistics file (default: standard error)", "a file name",
         [](const std::string& v, SimOptions& o) {
             // The comma expression stores the name and yields true, so an empty name is refused
             // and leaves the field unset.
             return !v.empty() && (o.statisticsFile = v, true);
         }},
        {"-redir:prog", "the program's standard output and error (default: the simulator's own)",
         "a file name",
         [](const std::string& v, SimOptions& o) {
             return !v.empty() && (o.programOutput = v, true);
         }},
        {"-max:inst", "stop after this many measured instructions",
         "a number of instructions (0 for no limit)",
         [](const std::string& v, SimOptions& o) { return ParseUnsigned(v, o.maxInstructions); }},
        {"-fastfwd", "first run this many instructions with no model", "a number of instructions",
         [](const std::string& v, SimOptions& o) {
             // The Given flag records that the option appeared, even with the value 0, so
             // DescribeOptions lists it.
             return ParseUnsigned(v, o.fastForward) && (o.fastForwardGiven = true);
         }},
        {"-warmup", "then teach the model this many instructions without counting them",
         "a number of instructions",
         [](const std::string& v, SimOptions& o) {
             return ParseUnsigned(v, o.warmUp) && (o.warmUpGiven = true);
         }},
        {"-redir:loads", "a report of the measured run by load instruction", "a file name",
         [](const std::string& v, SimOptions& o) {
             return !v.empty() && (o.loadReport = v, true);
         }},
        {"-redir:alus", "a report by ALU instruction (sim-narup.exe)", "a file name",
         [](const std::string& v, SimOptions& o) { return !v.empty() && (o.aluReport = v, true); }},
        {"-memaddr", "key the tables by instruction (0) or data address (1)", "0 or 1",
         [](const std::string& v, SimOptions& o) { return Flag(v, o.memoryAddress); }},
        {"-history", "distinct values remembered", "a whole number from 1 to 1024",
         [](const std::string& v, SimOptions& o) {
             return LeadingIntegerWithin(v, kMaxHistory, o.history);
         }},
        {"-pred", "predict (1) or run the engine alone (0) (sim-zemlo.exe)", "0 or 1",
         [](const std::string& v, SimOptions& o) { return Flag(v, o.predict); }},
        {"-assoc", "a direct-mapped (0) or fully associative (1) table (sim-zemlo.exe)", "0 or 1",
         [](const std::string& v, SimOptions& o) { return Flag(v, o.associative); }},
        {"-lvpt", "the entries of the value prediction table (sim-zemlo.exe)",
         "a whole number of entries from 1 to 16777216",
         [](const std::string& v, SimOptions& o) {
             return LeadingIntegerWithin(v, kMaxLvptEntries, o.lvptEntries);
         }},
        {"-predictor", "the predictor (sim-zemlo.exe; default lvp)",
         "one of lvp, stride, 2delta, fcm, dfcm, vtage",
         [](const std::string& v, SimOptions& o) {
             // The value must match one of kPredictorNames exactly, and it is stored only when it
             // does.
             for (const char* name : kPredictorNames)
                 if (v == name)
                     return o.predictor = v, true;
             return false;
         }},
        {"-vpt2", "the second-level table of fcm and dfcm (sim-zemlo.exe)",
         "a power of two from 1 to 16777216",
         [](const std::string& v, SimOptions& o) {
             uint64_t n = 0;
             // Zero is refused on its own, since 0 & (0 - 1) is 0 and would pass the power-of-two
             // test.
             if (!ParseUnsigned(v, n) || n == 0 || n > kMaxVpt2Entries || (n & (n - 1)) != 0)
                 return false;
             o.secondLevelEntries = n;
             return true;
         }},
    };
    return rules;
}

} // namespace

ParsedOptions ParseSimOptions(const std::vector<std::string>& words) {
    ParsedOptions parsed;
    // Help and version only as the first word: the window's lines always begin with -redir:sim
    // (run/CommandLine.cpp), and a value typed into one of its fields may hold spaces ("16
    // --help" passes its validation, as the leading integer is all it reads), so a later word
    // like these is an unknown option, refused with a statistics file that says so, rather than
    // a run that ends at once with no statistics.
    if (!words.empty() && IsInformationWord(words.front())) {
        (words.front() == "--version" ? parsed.options.version : parsed.options.help) = true;
        parsed.ok = true;
        return parsed;
    }
    size_t i = 0;
    // A lone "-" or any word without a leading dash ends the options, and that word starts the
    // program's command.
    while (i < words.size() && words[i].size() > 1 && words[i][0] == '-') {
        const std::string& name = words[i];
        const OptionRule* rule = nullptr;
        for (const OptionRule& r : Rules())
            if (name == r.name)
                rule = &r;
        if (!rule) {
            parsed.error = "unknown option '" + name + "'";
            return parsed;
        }
        // Every option takes a value, so an option as the last word is an error rather than the
        // program.
        if (i + 1 >= words.size()) {
            parsed.error = "option " + name + " needs a value (" + rule->expects + ")";
            return parsed;
        }
        const std::string& value = words[i + 1];
        // A repeated option overwrites the value it stored before, so the last occurrence counts.
        if (!rule->apply(value, parsed.options)) {
            parsed.error = "option " + name + " expects " + rule->expects + ", not '" + value + "'";
            return parsed;
        }
        i += 2;
    }
    // Options with no program after them, or no words at all, are an error.
    if (i >= words.size()) {
        parsed.error = "no program to simulate";
        return parsed;
    }
    // The program name and all its arguments are kept as given, even words that look like options.
    parsed.options.program.assign(words.begin() + static_cast<long>(i), words.end());
    parsed.ok = true;
    return parsed;
}

std::vector<std::string> DescribeOptions(const SimOptions& o, bool withPrediction) {
    // An empty file name means the default stream, so the line names that stream instead.
    const auto orNone = [](const std::string& file, const char* none) {
        return file.empty() ? std::string(none) : file;
    };
    std::vector<std::string> lines = {
        "-redir:sim " + orNone(o.statisticsFile, "(standard error)"),
        "-redir:prog " + orNone(o.programOutput, "(the simulator's own output)"),
        "-max:inst " + std::to_string(o.maxInstructions),
        "-memaddr " + std::to_string(o.memoryAddress),
        "-history " + std::to_string(o.history),
    };
    // Named only when given, so that a line without them describes its run as it always has.
    if (o.fastForwardGiven)
        lines.push_back("-fastfwd " + std::to_string(o.fastForward));
    if (o.warmUpGiven)
        lines.push_back("-warmup " + std::to_string(o.warmUp));
    if (!o.loadReport.empty())
        lines.push_back("-redir:loads " + o.loadReport);
    if (!o.aluReport.empty())
        lines.push_back("-redir:alus " + o.aluReport);
    // withPrediction adds the table options; -pred, -assoc and -lvpt are listed with their values
    // whether or not they were given.
    if (withPrediction) {
        lines.push_back("-pred " + std::to_string(o.predict));
        lines.push_back("-assoc " + std::to_string(o.associative));
        lines.push_back("-lvpt " + std::to_string(o.lvptEntries));
        // Only a line that names its predictor lists these: the window's own lines stay as
        // they were.
        if (!o.predictor.empty()) {
            lines.push_back("-predictor " + o.predictor);
            lines.push_back("-vpt2 " + std::to_string(o.secondLevelEntries));
        }
    }
    return lines;
}

std::string UsageText(const std::string& programName) {
    return "usage: " + programName +
           " [-redir:sim FILE] [-redir:prog FILE] [-max:inst N] [-fastfwd N] [-warmup N]\n"
           "       [-redir:loads FILE] [-redir:alus FILE] [-memaddr 0|1] [-history N]\n"
           "       [-pred 0|1] [-assoc 0|1] [-lvpt N] [-predictor NAME] [-vpt2 N]\n"
           "       PROGRAM [ARGUMENTS...]\n";
}

std::string HelpText(const std::string& programName) {
    std::string text = UsageText(programName) + "\noptions:\n";
    const auto line = [&text](const std::string& name, const std::string& what) {
        text +=
            "  " + name + std::string(name.size() < 14 ? 14 - name.size() : 1, ' ') + what + "\n";
    };
    for (const OptionRule& rule : Rules())
        line(rule.name, std::string(rule.purpose) + ": " + rule.expects);
    // Help and version are not in the rule table, since they are taken only as the first word, so
    // their lines are added here.
    line("-h, --help", "print this help and exit");
    line("--version", "print the version and exit");
    return text;
}

ModelSettings SettingsOf(const SimOptions& options) {
    ModelSettings settings;
    // The narrowing keeps the value, as the parser bounds history by kMaxHistory.
    settings.history = static_cast<uint32_t>(options.history);
    // After parsing these flags hold 0 or 1, and comparing with 1 turns them into booleans.
    settings.byDataAddress = options.memoryAddress == 1;
    settings.associative = options.associative == 1;
    settings.tableEntries = options.lvptEntries;
    settings.predictor = options.predictor;
    settings.secondLevelEntries = options.secondLevelEntries;
    return settings;
}

} // namespace sim
