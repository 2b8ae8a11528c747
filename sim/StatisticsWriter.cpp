#include "sim/StatisticsWriter.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

void StatisticsWriter::Add(const std::string& name, const std::string& value,
                           const std::string& description) {
    lines_.push_back({name, value, description});
}

void StatisticsWriter::Add(const std::string& name, uint64_t value,
                           const std::string& description) {
    Add(name, std::to_string(value), description);
}

void StatisticsWriter::Add(const std::string& name, double value, const std::string& description) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    Add(name, std::string(text), description);
}

void StatisticsWriter::AddPercent(const std::string& name, uint64_t count, uint64_t base,
                                  const std::string& description) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f",
                  base == 0 ? 0.0 : 100.0 * static_cast<double>(count) / static_cast<double>(base));
    Add(name, std::string(text), description);
}

void StatisticsWriter::AddComment(const std::string& text) {
    comments_.push_back(text);
}

std::string StatisticsWriter::Text() const {
    std::string text;
    for (const Line& line : lines_) {
        char row[512];
        std::snprintf(row, sizeof row, "%-28s %16s # %s\n", line.name.c_str(), line.value.c_str(),
                      line.description.c_str());
        text += row;
    }
    for (const std::string& comment : comments_)
        text += "# " + comment + "\n";
    return text;
}

bool StatisticsWriter::WriteTo(std::FILE* stream) const {
    const std::string text = Text();
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           std::fflush(stream) == 0;
}

// A regular file (or a new one) is written whole or not at all: under a temporary name beside
// it, then renamed over it, so that a reader, the window among them, never sees half of it.
// Anything else (/dev/null, a pipe, a terminal, a symbolic link) is written in place: renaming
// over it would replace the device, the pipe or the link with a file.
bool StatisticsWriter::WriteTo(const std::string& path) const {
    struct stat existing;
    bool inPlace = lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode);
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    std::FILE* file = inPlace ? nullptr : std::fopen(temporary.c_str(), "w");
    if (!file) { // also a file that may be written where no file may be added beside it
        inPlace = true;
        file = std::fopen(path.c_str(), "w");
    }
    if (!file)
        return false;
    const bool written = WriteTo(file);
    const bool closed = std::fclose(file) == 0;
    if (inPlace)
        return closed && written;
    if (!closed || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace sim
