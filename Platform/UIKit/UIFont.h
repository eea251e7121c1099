#pragma once

#include <optional>
#include <string>

#include "CGGeometry.h"

// A font by the platform's name and a point size. The platform's faces are not on Linux: each family the app
// names is mapped (in one table, in the source) to a Debian-packaged face of about the same widths.
class UIFont {
public:
    // The font with this platform name, or none when the name is unknown.
    static std::optional<UIFont> make(const std::string& name, CGFloat size);
    static UIFont systemFont(CGFloat size);
    static UIFont boldSystemFont(CGFloat size);
    // The platform's standard sizes.
    static constexpr CGFloat systemFontSize = 14;
    static constexpr CGFloat labelFontSize = 17;

    const std::string& fontName() const { return fontName_; }
    CGFloat pointSize() const { return pointSize_; }
    UIFont withSize(CGFloat size) const;

    // What Pango draws: a family, a weight (100...900) and whether the condensed width is asked for.
    const std::string& pangoFamily() const { return family_; }
    int pangoWeight() const { return weight_; }
    bool condensed() const { return condensed_; }
    bool italic() const { return italic_; }

    bool operator==(const UIFont&) const = default;

private:
    UIFont(std::string name, std::string family, int weight, bool condensed, bool italic, CGFloat size)
        : fontName_(std::move(name)), family_(std::move(family)), weight_(weight), condensed_(condensed),
          italic_(italic), pointSize_(size) {}

    std::string fontName_;
    std::string family_;
    int weight_;
    bool condensed_;
    bool italic_;
    CGFloat pointSize_;
};
