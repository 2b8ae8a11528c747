#include "sweep/ResultsTable.h"

#include "sweep/PointRecords.h"
#include "sweep/ReplaceAll.h"
#include "sweep/SimulatorExtras.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <regex>

namespace {

// A fixed column and the key of the result record whose value it shows: the record formats the
// values (status, exit status, wall time) as the table shows them.
struct FixedColumn {
    std::string name, key;
};

// In the table's order: the point, its options, the run's outcome and the digests of what it
// ran. The table calls the point's folder "point" and the options by their own names.
const std::vector<FixedColumn>& FixedColumns() {
    static const std::vector<FixedColumn> columns = [] {
        std::vector<FixedColumn> c = {
            {"point", "id"}, {"workload", "workload"}, {"simulator", "simulator"}};
        for (const char* option : {"job", "memaddr", "history", "assoc", "lvpt", "max_inst"})
            c.push_back({option, kOptionKeyPrefix + std::string(option)});
        for (const char* name : {"command_line", "status", "exit_status", "message", "wall_seconds",
                                 "simulator_sha256", "program_sha256", "inputs_sha256"})
            c.push_back({name, name});
        return c;
    }();
    return columns;
}

bool IsExtraOption(const std::string& column) {
    const std::vector<std::string>& names = ExtraOptionNames();
    return std::find(names.begin(), names.end(), column) != names.end();
}

// The extra options some point of the table was given: their columns follow max_inst, and a
// table of points without them has the columns it always had.
std::vector<std::string> ExtraOptionColumns(const std::vector<PointResult>& results) {
    std::vector<std::string> columns;
    for (const std::string& name : ExtraOptionNames())
        for (const PointResult& r : results)
            if (std::any_of(r.options.begin(), r.options.end(),
                            [&](const auto& option) { return option.first == name; })) {
                columns.push_back(name);
                break;
            }
    return columns;
}

// A row's cell; a statistic is any column but the fixed ones and the extra options. The
// statistic "predictor" repeats the option of that name, so its column is the option's.
std::optional<std::string> Cell(const Record& row, const std::string& column) {
    std::string key = (IsExtraOption(column) ? kOptionKeyPrefix : kStatisticKeyPrefix) + column;
    for (const FixedColumn& fixed : FixedColumns())
        if (fixed.name == column)
            key = fixed.key;
    for (const auto& [name, value] : row)
        if (name == key)
            return value;
    return std::nullopt;
}

// RFC 4180's quoting (a field with a comma, a quote or a line end is quoted, its quotes
// doubled), with Unix line ends between the rows.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    return "\"" + ReplaceAll(text, '"', "\"\"") + "\"";
}

// Length of the well-formed UTF-8 sequence at text[i], or 0 if there is none.
size_t Utf8SequenceLength(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const size_t length = lead >= 0xf0 && lead <= 0xf4 ? 4
                          : lead >= 0xe0               ? 3
                          : lead >= 0xc2               ? 2
                                                       : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k)
        if ((byte(i + k) & 0xc0) != 0x80)
            return 0;
    return length;
}

// JSON text must be UTF-8, but option values are the user's 8-bit bytes: a byte that is not
// part of a well-formed sequence is written as the Latin-1 character of the same number.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        char escape[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else if (c < 0x80) {
            out += char(c);
        } else if (const size_t n = Utf8SequenceLength(text, i)) {
            out += text.substr(i, n);
            i += n - 1;
        } else {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        }
    }
    return out + "\"";
}

// Statistics are numbers where JSON's grammar allows it; option values stay the texts they are.
std::string JsonValue(const std::string& text, bool maybeNumber) {
    static const std::regex kNumber(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?)");
    return maybeNumber && std::regex_match(text, kNumber) ? text : JsonString(text);
}

} // namespace

std::vector<std::string> TableColumns(const std::vector<PointResult>& results) {
    std::vector<std::string> columns;
    for (const FixedColumn& fixed : FixedColumns()) {
        columns.push_back(fixed.name);
        if (fixed.name == "max_inst")
            for (const std::string& extra : ExtraOptionColumns(results))
                columns.push_back(extra);
    }
    for (const PointResult& r : results)
        for (const auto& [name, value] : r.statistics)
            if (std::find(columns.begin(), columns.end(), name) == columns.end())
                columns.push_back(name);
    return columns;
}

std::string FormatCsv(const std::vector<PointResult>& results) {
    const std::vector<std::string> columns = TableColumns(results);
    std::string text;
    for (size_t i = 0; i < columns.size(); ++i)
        text += (i ? "," : "") + CsvField(columns[i]);
    text += "\n";
    for (const PointResult& r : results) {
        const Record row = ResultRecord(r);
        for (size_t i = 0; i < columns.size(); ++i)
            text += (i ? "," : "") + CsvField(Cell(row, columns[i]).value_or(""));
        text += "\n";
    }
    return text;
}

std::string FormatJsonLines(const std::vector<PointResult>& results) {
    const std::vector<std::string> columns = TableColumns(results);
    const size_t fixed = FixedColumns().size() + ExtraOptionColumns(results).size();
    std::string text;
    for (const PointResult& r : results) {
        const Record row = ResultRecord(r);
        text += "{";
        for (size_t i = 0; i < columns.size(); ++i) {
            const auto cell = Cell(row, columns[i]);
            const bool number =
                i >= fixed || columns[i] == "exit_status" || columns[i] == "wall_seconds";
            text += (i ? "," : "") + JsonString(columns[i]) + ":" +
                    (cell ? JsonValue(*cell, number) : std::string("null"));
        }
        text += "}\n";
    }
    return text;
}
