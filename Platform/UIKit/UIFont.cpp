#include "UIFont.h"

#include <array>
#include <string_view>

namespace {
constexpr const char* geometricSans = "DejaVu Sans";
constexpr const char* grotesqueSans = "Liberation Sans";

struct Family {
    std::string_view prefix;  // the platform's family, as the font name begins
    const char* pango;
    bool condensed;
};
// Longer prefixes first, so "AvenirNextCondensed" wins over "AvenirNext".
constexpr std::array<Family, 8> families{{
    {"AvenirNextCondensed", geometricSans, true},
    {"Avenir Next Condensed", geometricSans, true},
    {"AvenirNext", geometricSans, false},
    {"Avenir Next", geometricSans, false},
    {"HelveticaNeue", grotesqueSans, false},
    {"Helvetica Neue", grotesqueSans, false},
    {"Helvetica", grotesqueSans, false},
    {"Arial", grotesqueSans, false},
}};

struct Style {
    std::string_view suffix;
    int weight;
    bool italic;
};
constexpr std::array<Style, 10> styles{{
    {"", 400, false},         {"Regular", 400, false}, {"Medium", 500, false}, {"DemiBold", 600, false},
    {"Bold", 700, false},     {"Heavy", 800, false},   {"Italic", 400, true},  {"MediumItalic", 500, true},
    {"BoldItalic", 700, true}, {"UltraLight", 200, false},
}};
}  // namespace

std::optional<UIFont> UIFont::make(const std::string& name, CGFloat size) {
    const std::string_view n(name);
    for (const Family& f : families) {
        if (n.substr(0, f.prefix.size()) != f.prefix) continue;
        std::string_view rest = n.substr(f.prefix.size());
        if (!rest.empty() && (rest.front() == '-' || rest.front() == ' ')) rest.remove_prefix(1);
        else if (!rest.empty()) continue;  // another family that merely starts alike
        for (const Style& s : styles)
            if (rest == s.suffix) return UIFont(name, f.pango, s.weight, f.condensed, s.italic, size);
        return std::nullopt;
    }
    return std::nullopt;
}

UIFont UIFont::systemFont(CGFloat size) { return UIFont(".SystemFont", grotesqueSans, 400, false, false, size); }
UIFont UIFont::boldSystemFont(CGFloat size) { return UIFont(".SystemFont-Bold", grotesqueSans, 700, false, false, size); }

UIFont UIFont::withSize(CGFloat size) const {
    UIFont f = *this;
    f.pointSize_ = size;
    return f;
}
