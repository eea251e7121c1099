#pragma once

#include "AUAudioUnit.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A control input port standing for one parameter of the unit: ports follow the parameter tree's order,
// named by the parameter's identifier (its symbol) and display name.
struct LV2ParameterPort {
    std::string symbol;
    std::string name;
    AUParameterAddress address = 0;
    float minimum = 0;
    float maximum = 1;
    float defaultValue = 0;
    bool integer = false;
    bool toggled = false;
    std::vector<std::string> valueStrings;  // an indexed parameter's names from its minimum on

    // The ports of a unit's tree, defaults from its current values (clamped to range). Throws
    // std::invalid_argument for a parameter whose identifier is no valid symbol (or is taken twice, or by
    // a fixed port) and for a range that is not finite and ordered.
    static std::vector<LV2ParameterPort> portsOf(const AUAudioUnit& unit);
    static bool isValidSymbol(const std::string& symbol);
};
