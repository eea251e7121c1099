#pragma once

#include <string>

namespace SonorixUI {

// The value set with a printf-style format that takes one double ("%0.3f", "%.1f dB", "" …). The format is
// checked first, because it may come from a storyboard: one conversion of f, F, e, E, g, G, a or A with at
// most two-digit width and precision, "%%" for a percent sign, nothing else. Any other format shows the value
// in its shortest decimal form.
std::string formatValue(const std::string& format, double value);

}  // namespace SonorixUI
