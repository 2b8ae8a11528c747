// The window's only command-line words: --help and --version, which answer and end the program
// before the application object is made, so that they work where no window can open (over ssh,
// in a script). Every other word is left to Qt as before.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

// What the program prints for one of words (the arguments after the program's name), if it
// names --help, -h or --version; nothing when the window should open.
std::optional<std::string> InformationRequested(const std::vector<std::string>& words);

} // namespace app
