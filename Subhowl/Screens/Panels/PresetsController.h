#pragma once

#include <memory>
#include <string>
#include <vector>

#include "UIViewController.h"

class Conductor;

// The presets panel (storyboard "PresetsPanel"): the main container's arrows step through its list, and the
// first appearance merges newer factory presets into it.
class PresetsController : public UIViewController {
public:
    const std::shared_ptr<Conductor>& conductor() const { return conductor_; }
    void setConductor(std::shared_ptr<Conductor> conductor) { conductor_ = std::move(conductor); }

    virtual void nextPreset() {}
    virtual void previousPreset() {}
    // Merges the presets of the named preset list resources of the main bundle.
    virtual void mergeResourcePresets(const std::vector<std::string>&) {}

private:
    std::shared_ptr<Conductor> conductor_;
};
