#include "sweep/ResultsTable.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <regex>

namespace {

const std::vector<std::string> kOptionColumns = {"job",   "memaddr", "history",
                                                 "assoc", "lvpt",    "max_inst"};

// Options and statistics are in the result as the simulator and the line had them; the table
// looks them up by column.
std::optional<std::string> Cell(const PointResult& r, const std::string& column) {
    if (column == "point")
        return r.id;
    if (column == "workload")
        return r.workload;
    if (column == "simulator")
        return r.simulator;
    if (column == "command_line")
        return r.commandLine;
    if (column == "status")
        return std::string(r.succeeded ? "ok" : "failed");
    if (column == "exit_status")
        return std::to_string(r.exitStatus);
    if (column == "message")
        return r.message;
    if (column == "wall_seconds") {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", r.wallSeconds);
        return std::string(text);
    }
    if (column == "simulator_sha256")
        return r.simulatorSha256;
    if (column == "program_sha256")
        return r.programSha256;
    if (column == "inputs_sha256")
        return r.inputsSha256;
    const bool isOption =
        std::find(kOptionColumns.begin(), kOptionColumns.end(), column) != kOptionColumns.end();
    for (const auto& [name, value] : isOption ? r.options : r.statistics)
        if (name == column)
            return value;
    return std::nullopt;
}

// RFC 4180's quoting (a field with a comma, a quote or a line end is quoted, its quotes
// doubled), with Unix line ends between the rows.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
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

const std::vector<std::string>& FixedColumns() {
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> c = {"point", "workload", "simulator"};
        c.insert(c.end(), kOptionColumns.begin(), kOptionColumns.end());
        for (const char* name : {"command_line", "status", "exit_status", "message", "wall_seconds",
                                 "simulator_sha256", "program_sha256", "inputs_sha256"})
            c.push_back(name);
        return c;
    }();
    return columns;
}

} // namespace

std::vector<std::string> TableColumns(const std::vector<PointResult>& results) {
    std::vector<std::string> columns = FixedColumns();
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
        for (size_t i = 0; i < columns.size(); ++i)
            text += (i ? "," : "") + CsvField(Cell(r, columns[i]).value_or(""));
        text += "\n";
    }
    return text;
}

std::string FormatJsonLines(const std::vector<PointResult>& results) {
    const std::vector<std::string> columns = TableColumns(results);
    const size_t fixed = FixedColumns().size();
    std::string text;
    for (const PointResult& r : results) {
        text += "{";
        for (size_t i = 0; i < columns.size(); ++i) {
            const auto cell = Cell(r, columns[i]);
            const bool number =
                i >= fixed || columns[i] == "exit_status" || columns[i] == "wall_seconds";
            text += (i ? "," : "") + JsonString(columns[i]) + ":" +
                    (cell ? JsonValue(*cell, number) : std::string("null"));
        }
        text += "}\n";
    }
    return text;
}
