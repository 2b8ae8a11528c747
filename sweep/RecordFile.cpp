#include "sweep/RecordFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        default:
            out += text[i];
        }
    }
    return out;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

std::string FormatRecord(const Record& record) {
    std::string out;
    for (const auto& [key, value] : record)
        out += key + "=" + Escape(value) + "\n";
    return out;
}

std::vector<Record> ParseRecords(std::string_view text) {
    std::vector<Record> records;
    Record current;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty()) {
            if (!current.empty())
                records.push_back(std::move(current));
            current.clear();
            continue;
        }
        const size_t eq = line.find('=');
        if (eq != std::string_view::npos)
            current.emplace_back(std::string(line.substr(0, eq)), Unescape(line.substr(eq + 1)));
    }
    if (!current.empty())
        records.push_back(std::move(current));
    return records;
}

std::string RecordValue(const Record& record, std::string_view key) {
    for (const auto& [k, v] : record)
        if (k == key)
            return v;
    return std::string();
}

bool WriteFileAtomically(const std::string& path, const std::string& text) {
    // The process id keeps two writers of the same file (a local sweep and a Slurm task on
    // another node, say) from sharing a temporary name.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, text);
    if (::close(fd) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rbe");
    if (!f)
        return std::nullopt;
    std::string text;
    char chunk[8192];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    std::fclose(f);
    return text;
}
