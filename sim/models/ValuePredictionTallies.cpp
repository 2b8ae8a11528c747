// The tallied run of ValuePredictionModel, in a file of its own: it instantiates the
// interpreter's loop once more, which takes a while to compile.
#include "sim/models/TallyingModel.h"
#include "sim/models/ValuePredictionModel.h"

namespace sim {

template RunResult RunWithTallies<ValuePredictionModel>(ValuePredictionModel&, Interpreter&,
                                                        uint64_t, InstructionTallies&);

} // namespace sim
