/*
 * Turns the unit's parameter tree into control port descriptions, one per parameter in tree order.
 * Each symbol and range is checked as its port is built, and the first bad one throws, so a caller
 * gets the full list or none.
 */
#include "LV2ParameterPort.h"

#include "LV2PortLayout.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

bool LV2ParameterPort::isValidSymbol(const std::string& symbol) {
    if (symbol.empty() || std::isdigit(static_cast<unsigned char>(symbol[0]))) return false;
    return std::all_of(symbol.begin(), symbol.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::vector<LV2ParameterPort> LV2ParameterPort::portsOf(const AUAudioUnit& unit) {
    std::vector<LV2ParameterPort> ports;
    auto tree = unit.parameterTree();
    if (!tree) return ports;
    // Seeded with the fixed ports' symbols, so a parameter that reuses one fails the same insert
    // that catches duplicates.
    std::set<std::string> taken{LV2PortLayout::midiInSymbol, LV2PortLayout::leftOutSymbol,
                                LV2PortLayout::rightOutSymbol};
    for (const auto& parameter : tree->allParameters()) {
        LV2ParameterPort port;
        port.symbol = parameter->identifier();
        if (!isValidSymbol(port.symbol) || !taken.insert(port.symbol).second)
            throw std::invalid_argument("parameter identifier \"" + port.symbol + "\" cannot be a port symbol");
        port.name = parameter->displayName().empty() ? port.symbol : parameter->displayName();
        port.address = parameter->address();
        port.minimum = parameter->minValue();
        port.maximum = parameter->maxValue();
        // Must precede the clamp below, which is undefined when the minimum exceeds the maximum.
        if (!std::isfinite(port.minimum) || !std::isfinite(port.maximum) || port.minimum > port.maximum)
            throw std::invalid_argument("parameter \"" + port.symbol + "\" has no finite ordered range");
        const float value = parameter->value();
        // With a range of 0 to 1, a value of 1.5 becomes 1; NaN becomes 0, since clamp would let
        // it through.
        port.defaultValue = std::isfinite(value) ? std::clamp(value, port.minimum, port.maximum) : port.minimum;
        port.integer = parameter->unit() == kAudioUnitParameterUnit_Indexed;
        port.toggled = parameter->unit() == kAudioUnitParameterUnit_Boolean;
        if (port.integer && parameter->valueStrings()) port.valueStrings = *parameter->valueStrings();
        ports.push_back(std::move(port));
    }
    return ports;
}
