#pragma once

#include <memory>

class Conductor;

// The main container as the mod-wheel pop-over's delegate: the pop-over reaches the instrument and the settings
// save through it.
class ModWheelDelegate {
public:
    virtual ~ModWheelDelegate() = default;
    virtual const std::shared_ptr<Conductor>& conductor() const = 0;
    virtual void collectAndSaveAppSettings() = 0;
};
