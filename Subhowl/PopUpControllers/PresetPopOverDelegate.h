#pragma once

#include <string>

// What the save pop-over hands the presets screen: the name typed, and whether it renames the current preset; or
// that it was closed without saving.
class PresetPopOverDelegate {
public:
    virtual ~PresetPopOverDelegate() = default;
    virtual void savePreset(const std::string& name, bool isEditing) = 0;
    virtual void presetPopOverCancelled() {}
};
