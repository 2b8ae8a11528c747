// sim-zemlo.exe: load value prediction; with -pred 0 the engine alone (to measure its speed).
#include "sim/models/LoadValuePredictionModel.h"
#include "sim/Simulator.h"

int main(int argc, char** argv) {
    const sim::SimulatorProgram program{
        "sim-zemlo.exe", true,
        [](const sim::SimOptions& options) -> std::unique_ptr<sim::SimulationModel> {
            if (options.predict == 0)
                return nullptr;
            return std::make_unique<sim::LoadValuePredictionModel>(sim::SettingsOf(options));
        }};
    return sim::RunSimulator(program, std::vector<std::string>(argv + 1, argv + argc));
}
