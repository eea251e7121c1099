#pragma once

#include <cstdint>

// The plug-in's ports: MIDI in, two audio outputs, then one control input per parameter.
namespace LV2PortLayout {
inline constexpr uint32_t midiInIndex = 0;
inline constexpr uint32_t leftOutIndex = 1;
inline constexpr uint32_t rightOutIndex = 2;
inline constexpr uint32_t firstParameterIndex = 3;
inline constexpr const char* midiInSymbol = "midi_in";
inline constexpr const char* leftOutSymbol = "out_left";
inline constexpr const char* rightOutSymbol = "out_right";
}  // namespace LV2PortLayout
