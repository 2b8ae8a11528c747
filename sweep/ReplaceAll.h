// The escaping the sweep's texts need (a shell's quote, sbatch's "%", CSV's quote, an indented
// message's line ends) is each the same step: every occurrence of one character replaced.
#pragma once

#include <string>
#include <string_view>

std::string ReplaceAll(std::string_view text, char c, std::string_view replacement);
