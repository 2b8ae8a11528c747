// The tallied run of RegisterLocalityModel, in a file of its own: it instantiates the interpreter's
// loop once more, which takes a while to compile.
#include "sim/models/RegisterLocalityModel.h"
#include "sim/models/TallyingModel.h"

namespace sim {

template RunResult RunWithTallies<RegisterLocalityModel>(RegisterLocalityModel&, Interpreter&,
                                                         uint64_t, InstructionTallies&);

} // namespace sim
