#pragma once

#include <string>

// Numbers and texts as Turtle literals, for the preset descriptions of the plug-in's bundle and of the user's
// preset bundle.
class TurtleText {
public:
    // A float as a Turtle decimal, the same in every locale (always with a point or an exponent);
    // std::invalid_argument for a value that is not finite.
    static std::string number(float value);
    // Text as a quoted Turtle string; every control character escaped.
    static std::string quoted(const std::string& text);
};
