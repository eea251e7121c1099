#pragma once

#include <charconv>
#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// The text of one logged item, as the framework prints values: numbers in their shortest exact form
// (a whole double keeps its ".0"), booleans as true/false, empty items as "nil".
inline std::string SXLogText(std::nullptr_t) { return "nil"; }
inline std::string SXLogText(const std::string& s) { return s; }
inline std::string SXLogText(std::string_view s) { return std::string(s); }
inline std::string SXLogText(const char* s) { return s ? std::string(s) : std::string("nil"); }
inline std::string SXLogText(char c) { return std::string(1, c); }
inline std::string SXLogText(bool b) { return b ? "true" : "false"; }

template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
std::string SXLogText(T value) {
    return std::to_string(value);
}

template <std::floating_point T>
std::string SXLogText(T value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (text == "inf") return "inf";
    if (text == "-inf") return "-inf";
    if (text == "nan" || text == "-nan") return "nan";
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// Anything with a description() (errors, formats, nodes).
template <typename T>
    requires requires(const T& t) {
        { t.description() } -> std::convertible_to<std::string>;
    }
std::string SXLogText(const T& value) {
    return value.description();
}

template <typename T>
std::string SXLogText(const std::optional<T>& value) {
    return value ? SXLogText(*value) : std::string("nil");
}

template <typename T>
std::string SXLogText(const std::shared_ptr<T>& value) {
    return value ? SXLogText(*value) : std::string("nil");
}
