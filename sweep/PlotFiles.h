// One plot as it goes into the plots folder: the data and the gnuplot script that draws it, so
// that a user can restyle and redraw it by hand.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct PlotFiles {
    std::string base; // the plot's file name without extension
    std::vector<std::pair<std::string, std::string>> dataFiles; // name, text
    std::string script; // gnuplot commands that write base.svg and base.png
};
