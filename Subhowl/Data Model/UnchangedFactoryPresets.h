#pragma once

#include "SubhowlPreset.h"

#include <memory>
#include <vector>

// A factory preset the user never changed (not marked as the user's) is the factory's: it follows the record the
// factory list holds now, so that a build that changes a factory preset changes it in every stored list too. Its
// name, notes, values and mod-wheel routing are the factory's; its place in the list and its favourite mark stay.
// One the user changed, renamed or wrote notes into is the user's and keeps what the user made of it.
class UnchangedFactoryPresets {
public:
    using Presets = std::vector<std::shared_ptr<SubhowlPreset>>;

    // Brings each such preset of `list` in step with the preset of its uid in `factory`, in place; true when one
    // changed.
    static bool follow(const Presets& list, const Presets& factory);
};
