#include "sim/SimOptions.h"

#include <functional>

namespace sim {

namespace {

// Digits only, no sign, no trailing text, no overflow: "12abc", "-8" and "" are refused.
bool ParseUnsigned(const std::string& text, uint64_t& value) {
    if (text.empty() || text.size() > 20)
        return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (v > (UINT64_MAX - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

struct OptionRule {
    const char* name;
    const char* expects; // for the message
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
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    uint64_t v = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        if (v > (max - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    if (digits == 0 || v < 1 || v > max)
        return false;
    out = v;
    return true;
}

const std::vector<OptionRule>& Rules() {
    static const std::vector<OptionRule> rules = {
        {"-redir:sim", "a file name",
         [](const std::string& v, SimOptions& o) {
             return !v.empty() && (o.statisticsFile = v, true);
         }},
        {"-redir:prog", "a file name",
         [](const std::string& v, SimOptions& o) {
             return !v.empty() && (o.programOutput = v, true);
         }},
        {"-max:inst", "a number of instructions (0 for no limit)",
         [](const std::string& v, SimOptions& o) { return ParseUnsigned(v, o.maxInstructions); }},
        {"-fastfwd", "a number of instructions",
         [](const std::string& v, SimOptions& o) {
             return ParseUnsigned(v, o.fastForward) && (o.fastForwardGiven = true);
         }},
        {"-warmup", "a number of instructions",
         [](const std::string& v, SimOptions& o) {
             return ParseUnsigned(v, o.warmUp) && (o.warmUpGiven = true);
         }},
        {"-redir:loads", "a file name",
         [](const std::string& v, SimOptions& o) {
             return !v.empty() && (o.loadReport = v, true);
         }},
        {"-redir:alus", "a file name",
         [](const std::string& v, SimOptions& o) { return !v.empty() && (o.aluReport = v, true); }},
        {"-memaddr", "0 or 1",
         [](const std::string& v, SimOptions& o) { return Flag(v, o.memoryAddress); }},
        {"-history", "a whole number from 1 to 1024",
         [](const std::string& v, SimOptions& o) {
             return LeadingIntegerWithin(v, kMaxHistory, o.history);
         }},
        {"-pred", "0 or 1", [](const std::string& v, SimOptions& o) { return Flag(v, o.predict); }},
        {"-assoc", "0 or 1",
         [](const std::string& v, SimOptions& o) { return Flag(v, o.associative); }},
        {"-lvpt", "a whole number of entries from 1 to 16777216",
         [](const std::string& v, SimOptions& o) {
             return LeadingIntegerWithin(v, kMaxLvptEntries, o.lvptEntries);
         }},
        {"-predictor", "one of lvp, stride, 2delta, fcm, dfcm, vtage",
         [](const std::string& v, SimOptions& o) {
             for (const char* name : kPredictorNames)
                 if (v == name)
                     return o.predictor = v, true;
             return false;
         }},
        {"-vpt2", "a power of two from 1 to 16777216",
         [](const std::string& v, SimOptions& o) {
             uint64_t n = 0;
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
    size_t i = 0;
    while (i < words.size() && words[i].size() > 1 && words[i][0] == '-') {
        const std::string& name = words[i];
        if (name == "-h" || name == "-help") {
            parsed.options.help = true;
            parsed.ok = true;
            return parsed;
        }
        const OptionRule* rule = nullptr;
        for (const OptionRule& r : Rules())
            if (name == r.name)
                rule = &r;
        if (!rule) {
            parsed.error = "unknown option '" + name + "'";
            return parsed;
        }
        if (i + 1 >= words.size()) {
            parsed.error = "option " + name + " needs a value (" + rule->expects + ")";
            return parsed;
        }
        const std::string& value = words[i + 1];
        if (!rule->apply(value, parsed.options)) {
            parsed.error = "option " + name + " expects " + rule->expects + ", not '" + value + "'";
            return parsed;
        }
        i += 2;
    }
    if (i >= words.size()) {
        parsed.error = "no program to simulate";
        return parsed;
    }
    parsed.options.program.assign(words.begin() + static_cast<long>(i), words.end());
    parsed.ok = true;
    return parsed;
}

std::vector<std::string> DescribeOptions(const SimOptions& o, bool withPrediction) {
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

ModelSettings SettingsOf(const SimOptions& options) {
    ModelSettings settings;
    settings.history = static_cast<uint32_t>(options.history);
    settings.byDataAddress = options.memoryAddress == 1;
    settings.associative = options.associative == 1;
    settings.tableEntries = options.lvptEntries;
    settings.predictor = options.predictor;
    settings.secondLevelEntries = options.secondLevelEntries;
    return settings;
}

} // namespace sim
