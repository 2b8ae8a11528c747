#include "sweep/PointRecords.h"

#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace {

// Appends each field to a record, formatted as the record keeps it.
class RecordWriter {
public:
    void Text(const char* key, const std::string& value) { record_.emplace_back(key, value); }
    void Texts(const char* key, const std::vector<std::string>& values) {
        for (const std::string& value : values)
            record_.emplace_back(key, value);
    }
    void Pairs(const char* prefix, const Record& pairs) {
        for (const auto& [name, value] : pairs)
            record_.emplace_back(prefix + name, value);
    }
    void Flag(const char* key, bool value, const char* yes, const char* no) {
        record_.emplace_back(key, value ? yes : no);
    }
    void Integer(const char* key, int value) { record_.emplace_back(key, std::to_string(value)); }
    void Seconds(const char* key, double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", value);
        record_.emplace_back(key, text);
    }
    Record Take() { return std::move(record_); }

private:
    Record record_;
};

// Reads each field back from a record; a field the record lacks stays empty or zero.
class RecordReader {
public:
    explicit RecordReader(const Record& record) : record_(record) {}
    void Text(const char* key, std::string& value) { value = RecordValue(record_, key); }
    void Texts(const char* key, std::vector<std::string>& values) {
        for (const auto& [k, value] : record_)
            if (k == key)
                values.push_back(value);
    }
    void Pairs(const char* prefix, Record& pairs) {
        const std::string_view start(prefix);
        for (const auto& [key, value] : record_)
            if (key.starts_with(start))
                pairs.emplace_back(key.substr(start.size()), value);
    }
    void Flag(const char* key, bool& value, const char* yes, const char*) {
        value = RecordValue(record_, key) == yes;
    }
    void Integer(const char* key, int& value) {
        value = std::atoi(RecordValue(record_, key).c_str());
    }
    void Seconds(const char* key, double& value) {
        value = std::atof(RecordValue(record_, key).c_str());
    }

private:
    const Record& record_;
};

// The fields, for both directions: Point is const for writing, Fields the writer or the reader.
// A description's identity and options come first and its digests last, around what the plan
// or the run adds.
template <typename Point, typename Fields> void IdentityFields(Point& p, Fields& f) {
    f.Text("id", p.id);
    f.Text("workload", p.workload);
    f.Text("simulator", p.simulator);
    f.Text("command_line", p.commandLine);
    f.Pairs(kOptionKeyPrefix, p.options);
}

template <typename Point, typename Fields> void DigestFields(Point& p, Fields& f) {
    f.Text("simulator_sha256", p.simulatorSha256);
    f.Text("program_sha256", p.programSha256);
    f.Text("inputs_sha256", p.inputsSha256);
}

// Each record's fields, overloaded on the point's type, const or not.
template <typename Point, typename Fields>
requires std::same_as<std::remove_const_t<Point>, PlannedPoint>
void PointFields(Point& p, Fields& f) {
    IdentityFields(p, f);
    f.Text("program", p.program);
    f.Texts("input", p.inputs);
    DigestFields(p, f);
}

template <typename Result, typename Fields>
requires std::same_as<std::remove_const_t<Result>, PointResult>
void PointFields(Result& r, Fields& f) {
    IdentityFields(r, f);
    f.Flag("status", r.succeeded, "ok", "failed");
    f.Integer("exit_status", r.exitStatus);
    f.Text("message", r.message);
    f.Seconds("wall_seconds", r.wallSeconds);
    DigestFields(r, f);
    f.Pairs(kStatisticKeyPrefix, r.statistics);
}

template <typename Point> Record Written(const Point& point) {
    RecordWriter writer;
    PointFields(point, writer);
    return writer.Take();
}

template <typename Point> Point Read(const Record& record) {
    Point point;
    RecordReader reader(record);
    PointFields(point, reader);
    return point;
}

} // namespace

Record PlannedPointRecord(const PlannedPoint& point) {
    return Written(point);
}

PlannedPoint PlannedPointFromRecord(const Record& record) {
    return Read<PlannedPoint>(record);
}

Record ResultRecord(const PointResult& result) {
    return Written(result);
}

PointResult ResultFromRecord(const Record& record) {
    return Read<PointResult>(record);
}
