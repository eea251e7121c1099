#include "PresetsListMerge.h"

#include <map>
#include <set>
#include <string>

namespace {

std::string mergeUidOf(const nlohmann::json& encoded) {
    const auto uid = encoded.find("uid");
    return uid != encoded.end() && uid->is_string() ? uid->get<std::string>() : std::string();
}

// Whether the presets both lists hold come in a different order in `working` than in `base`.
bool reorderedAgainst(const std::vector<std::string>& baseOrder, const std::set<std::string>& inWorking,
                      const PresetsListMerge::Presets& working, const std::map<std::string, nlohmann::json>& base) {
    std::vector<std::string> before, after;
    for (const auto& uid : baseOrder)
        if (inWorking.count(uid)) before.push_back(uid);
    for (const auto& preset : working)
        if (base.count(preset->uid())) after.push_back(preset->uid());
    return before != after;
}

}  // namespace

nlohmann::json PresetsListMerge::content(nlohmann::json encoded) {
    if (encoded.is_object()) encoded.erase("position");
    return encoded;
}

PresetsListMerge::Presets PresetsListMerge::merge(const Presets& stored, const std::vector<nlohmann::json>& base,
                                                  const Presets& working) {
    std::map<std::string, nlohmann::json> baseContent;
    std::vector<std::string> baseOrder;
    for (const auto& encoded : base) {
        const auto uid = mergeUidOf(encoded);
        if (baseContent.emplace(uid, content(encoded)).second) baseOrder.push_back(uid);
    }
    std::map<std::string, std::shared_ptr<SubhowlPreset>> ours;
    std::set<std::string> inWorking;
    for (const auto& preset : working) {
        ours.emplace(preset->uid(), preset);
        inWorking.insert(preset->uid());
    }
    const auto changedHere = [&](const std::string& uid) {
        const auto own = ours.find(uid);
        if (own == ours.end()) return false;
        const auto known = baseContent.find(uid);
        return known == baseContent.end() || content(own->second->encode()) != known->second;
    };
    const auto deletedHere = [&](const std::string& uid) { return baseContent.count(uid) && !inWorking.count(uid); };

    // What each preset becomes, in the file's order, then this process's own that the file lacks.
    Presets fromStored, fromWorking;
    std::set<std::string> storedUids, taken;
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
        const bool deletedElsewhere = baseContent.count(uid) && !changedHere(uid);
        if (!deletedElsewhere) fromWorking.push_back(preset);
    }
    if (!reorderedAgainst(baseOrder, inWorking, working, baseContent)) {
        fromStored.insert(fromStored.end(), fromWorking.begin(), fromWorking.end());
        return fromStored;
    }
    // This process's order for what it holds; what only the file holds after it, in the file's order.
    std::map<std::string, std::vector<std::shared_ptr<SubhowlPreset>>> chosen;
    for (const auto& preset : fromStored) chosen[preset->uid()].push_back(preset);
    for (const auto& preset : fromWorking) chosen[preset->uid()].push_back(preset);
    Presets merged;
    std::set<const SubhowlPreset*> placed;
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
