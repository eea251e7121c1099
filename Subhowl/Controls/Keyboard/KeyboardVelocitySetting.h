#pragma once

#include <optional>

// How the on-screen keyboard chooses a key's velocity. The settings file stores the raw value.
enum class KeyboardVelocitySetting : int {
    fixed = 0,     // every key plays the keyboard's currentVelocity
    normal = 1,    // the further down on a key, the louder
    inverted = 2,  // the further up, the louder
};

// The case of a raw value; none for any value but 0, 1 and 2.
constexpr std::optional<KeyboardVelocitySetting> makeKeyboardVelocitySetting(int rawValue) {
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return KeyboardVelocitySetting(rawValue);
}
