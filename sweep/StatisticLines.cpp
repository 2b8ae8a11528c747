#include "sweep/StatisticLines.h"

#include <sstream>

Record ReadStatisticLines(const std::string& path) {
    Record statistics;
    const auto text = ReadWholeFile(path);
    if (!text)
        return statistics;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name, value;
        if (!(words >> name >> value) || name.front() == '#' || value.front() == '#')
            continue;
        statistics.emplace_back(name, value);
    }
    return statistics;
}
