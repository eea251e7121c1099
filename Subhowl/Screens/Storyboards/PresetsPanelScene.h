#pragma once

#include <memory>

class PresetsController;
class UIView;

// The presets panel's view: the preset table on the left with its "PresetCell" rows, the current preset's
// description with its done and cancel buttons on the right, the new-preset, import and reorder buttons under it,
// and a level meter at each side. Connects the panel's outlets and the description buttons' actions.
class PresetsPanelScene {
public:
    // On the phone the same arrangement in the phone's 812 x 182 panel area.
    static std::shared_ptr<UIView> build(PresetsController& controller, bool phone = false);
};
