#include "PresetsListMerge.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

using Uids = std::unordered_set<std::string>;

// Whether the presets both lists hold come in a different order in `working` than in `base`.
bool reorderedAgainst(const std::vector<std::string>& baseOrder, const Uids& inWorking,
                      const PresetsListMerge::Presets& working, const Uids& inBase) {
    std::vector<std::string> before, after;
    for (const auto& uid : baseOrder)
        if (inWorking.count(uid)) before.push_back(uid);
    for (const auto& preset : working)
        if (inBase.count(preset->uid())) after.push_back(preset->uid());
    return before != after;
}

}  // namespace

PresetsListMerge::Presets PresetsListMerge::merge(const Presets& stored, const PresetsListImage& base,
                                                  const Presets& working) {
    std::unordered_map<std::string, const std::string*> baseContent;
    std::vector<std::string> baseOrder;
    Uids inBase;
    for (const auto& entry : base.entries()) {
        if (baseContent.emplace(entry.uid, &entry.content).second) {
            baseOrder.push_back(entry.uid);
            inBase.insert(entry.uid);
        }
    }
    // This process's preset of each uid (the first), and those it added or changed against the base.
    std::unordered_map<std::string, std::shared_ptr<SubhowlPreset>> ours;
    Uids inWorking, changed;
    for (const auto& preset : working) {
        if (!ours.emplace(preset->uid(), preset).second) continue;
        inWorking.insert(preset->uid());
        const auto known = baseContent.find(preset->uid());
        if (known == baseContent.end() || PresetsListImage::contentOf(*preset) != *known->second)
            changed.insert(preset->uid());
    }
    const auto changedHere = [&](const std::string& uid) { return changed.count(uid) > 0; };
    const auto deletedHere = [&](const std::string& uid) { return inBase.count(uid) && !inWorking.count(uid); };

    // What each preset becomes, in the file's order, then this process's own that the file lacks.
    Presets fromStored, fromWorking;
    Uids storedUids, taken;
    for (const auto& preset : stored) {
        const auto& uid = preset->uid();
        storedUids.insert(uid);
        if (deletedHere(uid)) continue;
        if (changedHere(uid) && taken.insert(uid).second) fromStored.push_back(ours.at(uid));
        else fromStored.push_back(preset);
    }
    for (const auto& preset : working) {
        const auto& uid = preset->uid();
        if (storedUids.count(uid)) continue;
        const bool deletedElsewhere = inBase.count(uid) && !changedHere(uid);
        if (!deletedElsewhere) fromWorking.push_back(preset);
    }
    if (!reorderedAgainst(baseOrder, inWorking, working, inBase)) {
        fromStored.insert(fromStored.end(), fromWorking.begin(), fromWorking.end());
        return fromStored;
    }
    // This process's order for what it holds; what only the file holds after it, in the file's order.
    std::unordered_map<std::string, std::vector<std::shared_ptr<SubhowlPreset>>> chosen;
    for (const auto& preset : fromStored) chosen[preset->uid()].push_back(preset);
    for (const auto& preset : fromWorking) chosen[preset->uid()].push_back(preset);
    Presets merged;
    std::unordered_set<const SubhowlPreset*> placed;
    for (const auto& preset : working) {
        auto& candidates = chosen[preset->uid()];
        for (const auto& candidate : candidates)
            if (placed.insert(candidate.get()).second) {
                merged.push_back(candidate);
                break;
            }
    }
    for (const auto& preset : fromStored)
        if (placed.insert(preset.get()).second) merged.push_back(preset);
    return merged;
}
