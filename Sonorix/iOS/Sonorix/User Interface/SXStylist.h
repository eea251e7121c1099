#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "SXTheme.h"
#include "UIColor.h"

namespace SonorixUI {

// The UI module's colour source: per theme a background colour, a text colour and a palette that controls made
// in a row take from one after another, so that they differ without the caller choosing colours. Main thread
// only; nothing is locked.
class SXStylist {
public:
    // The one stylist of the process, made on first use.
    static SXStylist& sharedInstance();

    SXStylist();

    UIColor bgColor() const { return bgColors_.at(theme_); }
    UIColor fontColor() const { return fontColors_.at(theme_); }
    // Changes only what later lookups return; the palette keeps its place.
    SXTheme theme() const { return theme_; }
    void setTheme(SXTheme theme) { theme_ = theme; }

    const std::map<SXTheme, UIColor>& bgColors() const { return bgColors_; }
    const std::map<SXTheme, UIColor>& fontColors() const { return fontColors_; }
    const std::map<SXTheme, std::vector<UIColor>>& colorCycle() const { return colorCycle_; }
    // The index of the palette entry handed out last.
    int64_t counter() const { return counter_; }
    void setCounter(int64_t counter) { counter_ = counter; }

    // Advances first, so a new stylist hands out entry 1 first: 1, 2, 3, 4, 0, 1 … across both themes.
    UIColor nextColor();
    UIColor colorForTrueValue() const;
    UIColor colorForFalseValue() const;

private:
    SXTheme theme_ = SXTheme::midnight;
    std::map<SXTheme, UIColor> bgColors_;
    std::map<SXTheme, UIColor> fontColors_;
    std::map<SXTheme, std::vector<UIColor>> colorCycle_;
    int64_t counter_ = 0;
};

}  // namespace SonorixUI
