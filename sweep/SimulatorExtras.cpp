#include "sweep/SimulatorExtras.h"

#include "sim/SimOptions.h"

namespace {

// " NAME VALUE" for a value given, nothing for an empty one.
std::string Piece(const char* option, const std::string& value) {
    return value.empty() ? std::string() : std::string(" ") + option + " " + value;
}

// Each value of a list, checked as the simulator checks its option: one line of a program run
// under that option alone, so that the sweep cannot disagree with the simulator's rules.
void CheckValues(const std::string& sweepOption, const char* simOption,
                 const std::vector<std::string>& values, std::vector<std::string>& refusals) {
    for (const std::string& value : values) {
        const sim::ParsedOptions parsed = sim::ParseSimOptions({simOption, value, "program"});
        if (!parsed.ok)
            refusals.push_back(sweepOption + " \"" + value + "\" refused: " + parsed.error);
    }
}

} // namespace

std::vector<std::string> CheckExtraLists(const SweepRequest& r) {
    std::vector<std::string> refusals;
    if (r.job != SweepJob::Prediction) {
        if (!r.predictors.empty())
            refusals.push_back("--predictor refused with a locality job: only prediction "
                               "(sim-zemlo.exe) has a value predictor");
        if (!r.vpt2Sizes.empty())
            refusals.push_back("--vpt2 refused with a locality job: only prediction "
                               "(sim-zemlo.exe) has a second-level table");
    }
    CheckValues("--predictor", "-predictor", r.predictors, refusals);
    CheckValues("--vpt2", "-vpt2", r.vpt2Sizes, refusals);
    CheckValues("--fastfwd", "-fastfwd", r.fastForwards, refusals);
    CheckValues("--warmup", "-warmup", r.warmUps, refusals);
    return refusals;
}

std::string ExtraOptionsText(const SimulatorExtras& e) {
    return Piece("-fastfwd", e.fastForward) + Piece("-warmup", e.warmUp) +
           Piece("-predictor", e.predictor) + Piece("-vpt2", e.vpt2) +
           Piece("-redir:loads", e.perLoad ? kPerLoadFile : "");
}

Record ExtraOptionsRecord(const SimulatorExtras& e) {
    Record record;
    const std::vector<std::pair<std::string, std::string>> all = {{"fastfwd", e.fastForward},
                                                                  {"warmup", e.warmUp},
                                                                  {"predictor", e.predictor},
                                                                  {"vpt2", e.vpt2}};
    for (const auto& [name, value] : all)
        if (!value.empty())
            record.emplace_back(name, value);
    return record;
}

const std::vector<std::string>& ExtraOptionNames() {
    static const std::vector<std::string> names = {"fastfwd", "warmup", "predictor", "vpt2"};
    return names;
}
