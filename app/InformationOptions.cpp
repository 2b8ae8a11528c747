#include "app/InformationOptions.h"

namespace app {

std::optional<std::string> InformationRequested(const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        if (word == "--version")
            return std::string("zemlo " ZEMLO_VERSION "\n");
        if (word == "--help" || word == "-h")
            return std::string("usage: zemlo [-h|--help] [--version]\n"
                               "Opens the Zemlo window, in which simulator runs are set up, run "
                               "and their results read.\n"
                               "\n"
                               "options:\n"
                               "  -h, --help    print this help and exit\n"
                               "  --version     print the version and exit\n");
    }
    return std::nullopt;
}

} // namespace app
