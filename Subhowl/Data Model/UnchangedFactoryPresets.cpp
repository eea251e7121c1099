/*
 * Indexes the factory presets by uid, then rewrites in place each listed preset not marked as the
 * user's that differs from its record. A preset whose uid the factory lacks is left alone.
 */
#include "UnchangedFactoryPresets.h"

#include <string>
#include <unordered_map>

bool UnchangedFactoryPresets::follow(const Presets& list, const Presets& factory) {
    std::unordered_map<std::string, const SubhowlPreset*> records;
    for (const auto& preset : factory)
        if (preset) records.emplace(preset->uid(), preset.get());
    bool changed = false;
    for (const auto& preset : list) {
        if (!preset || preset->isUser()) continue;
        const auto record = records.find(preset->uid());
        if (record == records.end()) continue;
        const SubhowlPreset& original = *record->second;
        // Equal presets are skipped, so true is returned only after a real change.
        if (preset->name() == original.name() && preset->infoText() == original.infoText() &&
            preset->soundsAs(original))
            continue;
        preset->setName(original.name());
        preset->setInfoText(original.infoText());
        // Pairs of its own: the factory's objects stay the factory's.
        SubhowlPreset::Pairs pairs;
        for (const auto& pair : original.parameterValues())
            if (pair) pairs.push_back(ParameterValuePair::make(pair->identifier(), pair->value()));
        preset->setParameterValues(std::move(pairs));
        preset->setModWheelDestination(original.modWheelDestination());
        changed = true;
    }
    return changed;
}
