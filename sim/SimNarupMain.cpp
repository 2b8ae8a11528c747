// sim-narup.exe: value locality on instructions, loads and ALU instructions.
#include "sim/models/InstructionLocalityModel.h"
#include "sim/Simulator.h"

int main(int argc, char** argv) {
    // The factory turns the parsed options into an InstructionLocalityModel with the settings that
    // SettingsOf derives.
    const sim::SimulatorProgram program{"sim-narup.exe", false, [](const sim::SimOptions& options) {
                                            return std::make_unique<sim::InstructionLocalityModel>(sim::SettingsOf(options));
                                        }};
    // argv[0] is left out; the remaining words are what the option parser reads.
    return sim::RunSimulator(program, std::vector<std::string>(argv + 1, argv + argc));
}
