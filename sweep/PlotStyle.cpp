#include "sweep/PlotStyle.h"

#include <array>

namespace {

// Okabe and Ito's colour-blind-safe set without its yellow (too pale on white), then five more
// of distinct hue and lightness; the most distinct come first, since most plots have few
// series.
constexpr std::array<const char*, kPaletteSize> kColours = {
    "#0072B2", "#E69F00", "#009E73", "#CC3311", "#7B3294", "#56B4E9",
    "#000000", "#E7298A", "#8C510A", "#8DB600", "#999999", "#332288"};

// Filled shapes first (they read best at a small size), then the same shapes open.
constexpr std::array<int, kPaletteSize> kPointTypes = {7, 5, 9, 11, 13, 15, 6, 4, 8, 10, 12, 14};

// A solid bar, then hatchings that stay apart from each other.
constexpr std::array<const char*, 6> kFills = {"solid 0.9", "pattern 4", "pattern 2",
                                               "pattern 5", "pattern 6", "pattern 7"};

} // namespace

SeriesLook LookOfSeries(size_t index) {
    const size_t round = index / kPaletteSize;
    // Shifting the pattern by the round keeps (colour, pattern) pairs apart past twelve series.
    const size_t shifted = index + round;
    return SeriesLook{kColours[index % kPaletteSize], kPointTypes[shifted % kPaletteSize],
                      int(round % 5) + 1, kFills[shifted % kFills.size()]};
}

std::string LineStyle(size_t index) {
    const SeriesLook look = LookOfSeries(index);
    return "lw 2 lc rgb '" + look.colour + "' dt " + std::to_string(look.dashType) + " pt " +
           std::to_string(look.pointType) + " ps 1.2";
}

std::string BarStyle(size_t index) {
    const SeriesLook look = LookOfSeries(index);
    return "lc rgb '" + look.colour + "' lw 1.5 fs " + look.fill + " border lc rgb '" +
           look.colour + "'";
}
