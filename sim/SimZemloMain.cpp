// sim-zemlo.exe: load value prediction, by the 1996 table (lvp) or the predictor -predictor
// names; with -pred 0 the engine alone (to measure its speed).
#include "sim/Simulator.h"
#include "sim/models/LoadValuePredictionModel.h"
#include "sim/models/ValuePredictionModel.h"

int main(int argc, char** argv) {
    const sim::SimulatorProgram program{
        "sim-zemlo.exe", true,
        [](const sim::SimOptions& options) -> std::unique_ptr<sim::SimulationModel> {
            if (options.predict == 0)
                return nullptr;
            const sim::ModelSettings settings = sim::SettingsOf(options);
            if (settings.predictor.empty() || settings.predictor == "lvp")
                return std::make_unique<sim::LoadValuePredictionModel>(settings);
            return std::make_unique<sim::ValuePredictionModel>(settings);
        }};
    return sim::RunSimulator(program, std::vector<std::string>(argv + 1, argv + argc));
}
