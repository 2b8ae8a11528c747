// The sweep's own files (its plan, each point's result) are records: ordered "key=value" lines,
// one record after another with an empty line between. The values are option texts and
// messages, which may hold any byte a user typed (spaces, tabs, 8-bit letters), so a
// backslash, a line end, a carriage return and a tab are escaped; nothing else is.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using Record = std::vector<std::pair<std::string, std::string>>;

std::string FormatRecord(const Record& record);
// Records in the order written; lines without "=" are ignored.
std::vector<Record> ParseRecords(std::string_view text);

// The value of the first pair with that key, or "" when there is none.
std::string RecordValue(const Record& record, std::string_view key);

// Writes the whole text under a temporary name beside the file and renames it over the file,
// so that a reader (or a sweep interrupted while writing) never sees part of it.
bool WriteFileAtomically(const std::string& path, const std::string& text);
std::optional<std::string> ReadWholeFile(const std::string& path);
