#include "SXStylist.h"

namespace SonorixUI {

namespace {

UIColor bytes(int red, int green, int blue) { return UIColor(red / 255.0, green / 255.0, blue / 255.0, 1); }

std::vector<UIColor> palette() {
    return {bytes(165, 26, 216), bytes(238, 66, 102), bytes(244, 96, 54), bytes(36, 110, 185), bytes(14, 173, 105)};
}

}  // namespace

SXStylist& SXStylist::sharedInstance() {
    static SXStylist shared;
    return shared;
}

SXStylist::SXStylist()
    : bgColors_{{SXTheme::basic, UIColor::white()}, {SXTheme::midnight, bytes(26, 26, 26)}},
      fontColors_{{SXTheme::basic, UIColor::black()}, {SXTheme::midnight, UIColor::white()}},
      colorCycle_{{SXTheme::basic, palette()}, {SXTheme::midnight, palette()}} {}

UIColor SXStylist::nextColor() {
    const auto& colors = colorCycle_.at(theme_);
    ++counter_;
    // A counter set out of the palette from outside starts it over rather than reading past it.
    if (counter_ < 0 || counter_ >= int64_t(colors.size())) counter_ = 0;
    return colors[size_t(counter_)];
}

UIColor SXStylist::colorForTrueValue() const { return bytes(35, 206, 92); }
UIColor SXStylist::colorForFalseValue() const { return bytes(255, 22, 22); }

}  // namespace SonorixUI
