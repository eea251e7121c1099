#include "SXValueFormat.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "SXLogText.h"

namespace SonorixUI {

namespace {

// Skips at most two digits.
size_t skipDigits(const std::string& s, size_t i) {
    for (int n = 0; n < 2 && i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++n) ++i;
    return i;
}

bool takesOneDouble(const std::string& format) {
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (++i < format.size() && format[i] == '%') continue;
        while (i < format.size() && std::strchr("-+ #0", format[i])) ++i;
        i = skipDigits(format, i);
        if (i < format.size() && format[i] == '.') i = skipDigits(format, i + 1);
        if (i >= format.size() || !std::strchr("fFeEgGaA", format[i])) return false;
        ++conversions;
    }
    return conversions <= 1;
}

}  // namespace

std::string formatValue(const std::string& format, double value) {
    if (!takesOneDouble(format)) return SXLogText(value);
    const int length = std::snprintf(nullptr, 0, format.c_str(), value);
    if (length < 0) return SXLogText(value);
    std::vector<char> text(size_t(length) + 1);
    std::snprintf(text.data(), text.size(), format.c_str(), value);
    return std::string(text.data(), size_t(length));
}

}  // namespace SonorixUI
