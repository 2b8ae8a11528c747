// -redir:loads and -redir:alus: a CSV file of the static loads (or computations) a tallied run
// met, one line each, the most executed first (ties by pc), after a header line naming the
// columns:
//
//   locality:   pc,function,executions,value_local,value_local_percent
//   prediction: pc,function,executions,correct,correct_percent,unpredictable,predictable,
//               constant
//
// pc in hex; function from the program's symbol table (empty when there is none); the counts
// exact; the percentage of executions with two decimals. The prediction columns after the
// percentage split the executions by the class the classification counter gave them:
// unpredictable (0 and 1), predictable (2) and constant (3).
#pragma once

#include "sim/linux/FunctionSymbols.h"
#include "sim/models/InstructionTallies.h"

#include <string>

namespace sim {

enum class ReportLayout { Locality, Prediction };

std::string InstructionReportText(const InstructionTallies::Table& tallies,
                                  const FunctionSymbols& functions, ReportLayout layout);

// False when path could not be written, with why in error.
bool WriteInstructionReport(const std::string& path, const InstructionTallies::Table& tallies,
                            const FunctionSymbols& functions, ReportLayout layout,
                            std::string& error);

} // namespace sim
