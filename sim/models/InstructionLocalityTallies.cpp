// The tallied run of InstructionLocalityModel, in a file of its own: it instantiates the
// interpreter's loop once more, which takes a while to compile.
#include "sim/models/InstructionLocalityModel.h"
#include "sim/models/TallyingModel.h"

namespace sim {

template RunResult RunWithTallies<InstructionLocalityModel>(InstructionLocalityModel&, Interpreter&,
                                                            uint64_t, InstructionTallies&);

} // namespace sim
