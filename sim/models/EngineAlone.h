// The program without a model, on the translating engine where there is one: how the engine's
// own speed is measured (sim-zemlo.exe -pred 0).
#pragma once

#include "sim/interp/Interpreter.h"

#include <cstdint>

namespace sim {

RunResult RunWithoutModel(Interpreter& interpreter, uint64_t maxInstructions);

} // namespace sim
