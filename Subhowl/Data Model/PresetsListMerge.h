#pragma once

#include "PresetsListImage.h"
#include "SubhowlPreset.h"

#include <memory>
#include <vector>

// How one process's preset list meets the preset list file that other processes (another app window, the plug-in
// in a host) write too. Presets are matched by uid and compared without their position, which every save
// renumbers. Against `base`, the file as this process last read or wrote it:
// - a preset this process added or changed is taken from `working`, even one deleted elsewhere meanwhile;
// - a preset this process deleted is left out, even one changed elsewhere meanwhile;
// - every other preset is taken as the file has it now, so that what was added, changed or deleted elsewhere
//   stays so.
// Two changes of the same preset: this process's wins. Order: when this process reordered its list, its order,
// with presets it does not know at the end; otherwise the file's order, with this process's new presets at the end.
class PresetsListMerge {
public:
    using Presets = std::vector<std::shared_ptr<SubhowlPreset>>;

    // `stored`: the file's presets now; `base`: the file as last read or written (empty when this process has
    // not read it); `working`: this process's list in its order. The result holds objects of `working` and of
    // `stored`; positions are left for the caller to renumber. Linear in the lists' length.
    static Presets merge(const Presets& stored, const PresetsListImage& base, const Presets& working);
};
