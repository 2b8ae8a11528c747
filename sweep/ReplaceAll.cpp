#include "sweep/ReplaceAll.h"

std::string ReplaceAll(std::string_view text, char c, std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    for (char t : text) {
        if (t == c)
            out += replacement;
        else
            out += t;
    }
    return out;
}
