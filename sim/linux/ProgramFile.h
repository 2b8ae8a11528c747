// Reading a program's file from the host, for the program the simulator starts and for the
// programs a guest executes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// The whole file at path; false with a message (which names the path) when it cannot be read
// or is not a regular file.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// path made absolute with links resolved, or path itself when it cannot be.
std::string AbsolutePath(const std::string& path);

} // namespace sim
