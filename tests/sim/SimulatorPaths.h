// Where the process tests find the simulators, the guest programs and qemu-riscv64 (the paths
// tests/sim/CMakeLists.txt gives them), and how they choose an engine.
#pragma once

#include <string>

namespace simtest {

inline const std::string kSimDir = ZEMLO_SIM_DIR;
inline const std::string kGuestDir = ZEMLO_GUEST_DIR;
inline const std::string kQemu = ZEMLO_QEMU; // empty where qemu-riscv64 was not found
// Every run in these tests has a budget, so that a fault cannot hang the suite.
inline const std::string kBudget = "2000000000";

inline std::string Simulator(const std::string& name = "sim-zemlo") {
    return kSimDir + "/" + name + ".exe";
}
inline std::string Guest(const std::string& name) {
    return kGuestDir + "/" + name;
}
// The environment entry that runs a simulator on its interpreter alone, or on the translator.
inline std::string Engine(bool interpreted) {
    return std::string("ZEMLO_SIM_INTERPRET=") + (interpreted ? "1" : "0");
}

} // namespace simtest
