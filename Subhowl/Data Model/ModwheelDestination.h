#pragma once

#include <array>
#include <optional>

// Where the mod wheel goes; carried by presets and the Conductor, stored as its raw value.
enum class ModwheelDestination : int {
    vibrato = 0,        // the mod wheel sets the samplers' vibrato depth
    noDestination = 1,  // the mod wheel changes nothing
};

inline std::optional<ModwheelDestination> modwheelDestinationFromRawValue(long long rawValue) {
    if (rawValue == 0) return ModwheelDestination::vibrato;
    if (rawValue == 1) return ModwheelDestination::noDestination;
    return std::nullopt;
}

inline constexpr std::array<ModwheelDestination, 2> allModwheelDestinations{ModwheelDestination::vibrato,
                                                                             ModwheelDestination::noDestination};
