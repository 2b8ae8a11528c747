// Pieces of the gnuplot scripts every plot shares: quoting, the two output files, and the
// placement of panels and of the key on the canvas.
#pragma once

#include <string>

// A gnuplot double-quoted string (which takes backslash escapes).
std::string Quoted(const std::string& text);

// The body drawn twice, into base.svg and base.png, at the same size and with the same look.
std::string BothTerminals(const std::string& base, const std::string& body, int width = 960,
                          int height = 540);

// The plot area of one panel, as fractions of the canvas. Panels placed by hand rather than by
// a multiplot layout leave a column at the right free for one key shared by all of them.
std::string PanelMargins(double left, double right, double bottom, double top);

// The key's place when panels share it: its top left corner at (x, y) of the canvas, in the
// column the panels leave free, one entry a line.
std::string KeyAtScreen(double x, double y);

// The key of a single-panel plot: outside the plot area at the right, one entry a line; gnuplot
// narrows the plot area to make room for it, so it never covers a bar or a line.
extern const char* const kKeyOutsideRight;

// The x positions of panels placed with PanelMargins (their left edge, after the y label) and
// of the free column beside them.
constexpr double kPanelsLeft = 0.08;
constexpr double kPanelsRight = 0.80;
constexpr double kKeyLeft = 0.82;
