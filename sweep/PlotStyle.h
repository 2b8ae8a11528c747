// How the series of a plot look. Twelve workloads are the common case, so the palette holds
// twelve colours that stay apart on white (gnuplot's own cycle has eight, and gave two
// workloads of twelve the same colour); each series also has its own point type (lines) or
// fill pattern (bars), which changes in step with the colour and shifts by one at every
// repetition of the palette, so that no two series of a plot share both, and a plot printed in
// grey still tells them apart.
#pragma once

#include <cstddef>
#include <string>

struct SeriesLook {
    std::string colour; // "#rrggbb"
    int pointType;      // gnuplot's pt
    int dashType;       // gnuplot's dt: solid for the first twelve series, dashed after
    std::string fill;   // gnuplot's fill style for a bar
};

constexpr size_t kPaletteSize = 12;

SeriesLook LookOfSeries(size_t index);

// The style options of series `index`, to follow "with linespoints" in a plot command.
std::string LineStyle(size_t index);
// The style options of series `index` as a bar of a histogram.
std::string BarStyle(size_t index);
