#pragma once

// The main container as the mod-wheel pop-over's delegate: the pop-over reaches the instrument and the settings
// save through it.
class ModWheelDelegate {
public:
    virtual ~ModWheelDelegate() = default;
};
