// Runs a helper program (Slurm's client commands, gnuplot) with an argument vector, never
// through a shell, and collects what it prints.
#pragma once

#include <string>
#include <vector>

struct CommandOutput {
    bool started = false; // false: the program could not be run (not installed, say)
    int exitStatus = -1;  // 128 + signal for a signal death
    std::string out, err;
};

// The program is looked up on PATH. directory: where it runs ("" for here).
CommandOutput RunCommand(const std::vector<std::string>& argv, const std::string& directory = "");
