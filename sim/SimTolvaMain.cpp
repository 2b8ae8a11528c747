// sim-tolva.exe: value locality on registers.
#include "sim/models/RegisterLocalityModel.h"
#include "sim/Simulator.h"

// Runs sim-tolva.exe without the prediction options (-pred, -assoc, -lvpt), making a
// RegisterLocalityModel from the parsed options' settings for the words after the program name.
int main(int argc, char** argv) {
    const sim::SimulatorProgram program{"sim-tolva.exe", false, [](const sim::SimOptions& options) {
                                            return std::make_unique<sim::RegisterLocalityModel>(sim::SettingsOf(options));
                                        }};
    return sim::RunSimulator(program, std::vector<std::string>(argv + 1, argv + argc));
}
