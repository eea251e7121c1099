/*
 * Turns floats and texts into Turtle literals, using no state and no locale. Numbers are adjusted
 * after conversion so that they always show a point; texts are escaped byte by byte.
 */
#include "TurtleText.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

std::string TurtleText::number(float value) {
    if (!std::isfinite(value)) throw std::invalid_argument("a Turtle number must be finite");
    char text[64];
    // Gives the shortest digits that read back as the same float.
    auto result = std::to_chars(text, text + sizeof text, value);
    std::string out(text, result.ptr);
    // So 1 becomes "1.0" and 1e+20 becomes "1.0e+20", while "0.5" stays.
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    else if (out.find('e') != std::string::npos && out.find('.') == std::string::npos)
        out.insert(out.find('e'), ".0");
    return out;
}

std::string TurtleText::quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // Other control characters are no part of a Turtle string as they stand.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    out += "\\u00";
                    out += "0123456789ABCDEF"[(c >> 4) & 15];
                    out += "0123456789ABCDEF"[c & 15];
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}
