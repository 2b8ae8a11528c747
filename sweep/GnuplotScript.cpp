#include "sweep/GnuplotScript.h"

#include <cstdio>

const char* const kKeyOutsideRight = "set key outside right top vertical Left reverse\n";

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text)
        out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

std::string BothTerminals(const std::string& base, const std::string& body, int width, int height) {
    const std::string size = std::to_string(width) + "," + std::to_string(height);
    // SVG scales; PNG is for pages that take only bitmaps.
    return "set terminal svg size " + size +
           " dynamic noenhanced font \"DejaVu Sans,12\" background rgb \"white\"\n"
           "set output '" +
           base + ".svg'\n" + body +
           "unset output\n"
           "set terminal pngcairo size " +
           size +
           " noenhanced font \"DejaVu Sans,11\" background rgb \"white\"\n"
           "set output '" +
           base + ".png'\n" + body + "unset output\n";
}

namespace {

std::string Fraction(double value) {
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

} // namespace

std::string PanelMargins(double left, double right, double bottom, double top) {
    return "set lmargin at screen " + Fraction(left) + "\nset rmargin at screen " +
           Fraction(right) + "\nset bmargin at screen " + Fraction(bottom) +
           "\nset tmargin at screen " + Fraction(top) + "\n";
}

std::string KeyAtScreen(double x, double y) {
    return "set key at screen " + Fraction(x) + ", " + Fraction(y) +
           " left top vertical Left reverse\n";
}
