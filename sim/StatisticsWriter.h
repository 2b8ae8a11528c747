// The statistics file, SimpleScalar style: one "name value # description" line per
// statistic, in the order added, then the comment lines. The engine adds its counters and
// each model its own.
#pragma once

#include "sim/models/SimulationModel.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sim {

class StatisticsWriter final : public StatisticsSink {
public:
    void Add(const std::string& name, const std::string& value,
             const std::string& description) override;
    void Add(const std::string& name, uint64_t value, const std::string& description) override;
    void Add(const std::string& name, double value, const std::string& description);
    // count as a percentage of base with two decimals ("0.00" when base is 0).
    void AddPercent(const std::string& name, uint64_t count, uint64_t base,
                    const std::string& description) override;
    // A line of its own after the statistics: "# text".
    void AddComment(const std::string& text);

    std::string Text() const;
    // Writes the whole file; false if it could not be written completely.
    bool WriteTo(const std::string& path) const;
    bool WriteTo(std::FILE* stream) const;

private:
    struct Line {
        std::string name, value, description;
    };
    std::vector<Line> lines_;
    std::vector<std::string> comments_;
};

} // namespace sim
