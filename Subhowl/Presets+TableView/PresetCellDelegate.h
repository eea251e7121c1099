#pragma once

#include <any>

// What a preset row's buttons ask of the presets screen; each acts on the current preset.
class PresetCellDelegate {
public:
    virtual ~PresetCellDelegate() = default;
    virtual void duplicatePreset() = 0;
    virtual void sharePreset() = 0;
    virtual void toggleFavorite() = 0;
    // Opens the rename pop-over ("SegueToEdit") with the cell as sender.
    virtual void performRenameSegue(const std::any& sender) = 0;
};
