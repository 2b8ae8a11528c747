// The tallied run of LoadValuePredictionModel, in a file of its own: it instantiates the
// interpreter's loop once more, which takes a while to compile.
#include "sim/models/LoadValuePredictionModel.h"
#include "sim/models/TallyingModel.h"

namespace sim {

template RunResult RunWithTallies<LoadValuePredictionModel>(LoadValuePredictionModel&, Interpreter&,
                                                            uint64_t, InstructionTallies&);

} // namespace sim
