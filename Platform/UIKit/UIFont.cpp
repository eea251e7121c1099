#include "UIFont.h"

#include <array>
#include <string_view>

namespace {

// The platform's faces are not on Linux: each family the app names is set in a Debian-packaged face of about its
// widths, so that texts fit (or wrap) where the screens expect. The geometric sans sets about as wide as the
// grotesques whose widths the Liberation faces copy; its condensed cut, about as wide as their narrow cut.
//   Liberation Sans         fonts-liberation2
//   Liberation Sans Narrow  fonts-liberation
struct Family {
    std::string_view prefix;  // the platform's family, as the font name begins
    const char* pango;
    bool condensed;
};
// Longer prefixes first, so "AvenirNextCondensed" wins over "AvenirNext". The last entry is the system font.
constexpr std::array<Family, 9> families{{
    {"AvenirNextCondensed", "Liberation Sans Narrow", true},
    {"Avenir Next Condensed", "Liberation Sans Narrow", true},
    {"AvenirNext", "Liberation Sans", false},
    {"Avenir Next", "Liberation Sans", false},
    {"HelveticaNeue", "Liberation Sans", false},
    {"Helvetica Neue", "Liberation Sans", false},
    {"Helvetica", "Liberation Sans", false},
    {"Arial", "Liberation Sans", false},
    {".SystemFont", "Liberation Sans", false},
}};
const Family& systemFamily() { return families.back(); }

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

UIFont UIFont::systemFont(CGFloat size) { return *make(std::string(systemFamily().prefix), size); }
UIFont UIFont::boldSystemFont(CGFloat size) { return *make(std::string(systemFamily().prefix) + "-Bold", size); }

UIFont UIFont::withSize(CGFloat size) const {
    UIFont f = *this;
    f.pointSize_ = size;
    return f;
}
