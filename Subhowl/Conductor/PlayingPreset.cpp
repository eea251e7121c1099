#include "PlayingPreset.h"

#include "Conductor.h"
#include "LocalNotificationCenter.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

namespace {

bool sameName(const SubhowlPreset& a, const std::string& name) {
    return SubhowlPreset::trimmedName(a.name()) == SubhowlPreset::trimmedName(name);
}

// A name as nameApart() counts: its stem and the number it ends in ("Bass 2": "Bass" and 2), none for a name that
// ends in no number.
struct Numbered {
    std::string stem;
    std::optional<unsigned long> number;
};
Numbered numbered(const std::string& name) {
    const auto trimmed = SubhowlPreset::trimmedName(name);
    const auto space = trimmed.rfind(' ');
    if (space == std::string::npos || space + 1 == trimmed.size() || trimmed[space + 1] == '0') return {trimmed, {}};
    unsigned long number = 0;
    const char* last = trimmed.data() + trimmed.size();
    const auto [end, error] = std::from_chars(trimmed.data() + space + 1, last, number);
    if (error != std::errc() || end != last || number == std::numeric_limits<unsigned long>::max())
        return {trimmed, {}};
    return {SubhowlPreset::trimmedName(trimmed.substr(0, space)), number};
}

}  // namespace

std::shared_ptr<SubhowlPreset> PlayingPreset::listedAs(const Presets& list, const SubhowlPreset& named) {
    for (const auto& preset : list)
        if (preset && preset->uid() == named.uid() && preset->name() == named.name() && preset->soundsAs(named))
            return preset;
    return nullptr;
}

std::shared_ptr<SubhowlPreset> PlayingPreset::take(Conductor& conductor, const Presets& list,
                                                   const std::shared_ptr<SubhowlPreset>& named, bool load) {
    const auto listed = listedAs(list, *named);
    const auto playing = listed ? listed : named;
    playing->setIsUnlisted(!listed);
    if (load) {
        conductor.loadPreset(playing, false);
    } else {
        conductor.setCurrentPreset(playing);
        LocalNotificationCenter::shared()->postPresetLoaded(conductor.notificationObject(), playing);
    }
    return playing;
}

std::shared_ptr<SubhowlPreset> PlayingPreset::namedByUid(const Presets& list, const std::string& uid,
                                                         const SubhowlPreset& played) {
    const auto listed = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p && p->uid() == uid; });
    if (listed == list.end()) return nullptr;
    if ((*listed)->soundsAs(played)) return *listed;
    // Saved as the listed preset edited, or as another version of it: which, the state does not say. Named apart
    // from the list, a save adds it rather than writing the values over the listed one.
    auto version = SubhowlPreset::make((*listed)->name());
    version->setUid(uid);
    version->setOriginalUid((*listed)->originalUid());
    version->setInfoText((*listed)->infoText());
    version->setParameterValues(played.parameterValues());
    version->setModWheelDestination(played.modWheelDestination());
    return version;
}

PlayingPreset::Change PlayingPreset::follow(Conductor& conductor, const Presets& list) {
    const auto current = conductor.currentPreset();
    if (!current) return Change::none;
    if (current->isUnlisted()) {
        const auto listed = listedAs(list, *current);
        if (!listed) return Change::none;
        listed->setIsUnlisted(false);
        conductor.setCurrentPreset(listed);
        return Change::listed;
    }
    std::shared_ptr<SubhowlPreset> sameUid, sameSound;
    for (const auto& preset : list) {
        if (!preset || preset->uid() != current->uid()) continue;
        if (preset == current) return Change::none;
        if (!sameUid) sameUid = preset;
        if (!sameSound && preset->soundsAs(*current)) sameSound = preset;
    }
    if (!sameUid) {
        conductor.setCurrentPreset(nullptr);
        return Change::gone;
    }
    if (!sameSound) {
        current->setIsUnlisted(true);
        return Change::unlisted;
    }
    // The list read again holds fresh objects: the current preset becomes the listed one, so that what the list
    // changes of it is what plays.
    sameSound->setIsUnlisted(false);
    conductor.setCurrentPreset(sameSound);
    const bool shownAlike = sameSound->name() == current->name() && sameSound->infoText() == current->infoText();
    return shownAlike ? Change::none : Change::followed;
}

std::shared_ptr<SubhowlPreset> PlayingPreset::copyListed(const Presets& list, const SubhowlPreset& added) {
    const auto stem = numbered(added.name()).stem;
    for (const auto& preset : list)
        if (preset && preset->soundsAs(added) && preset->infoText() == added.infoText() &&
            numbered(preset->name()).stem == stem)
            return preset;
    return nullptr;
}

std::string PlayingPreset::nameApart(const Presets& list, const std::string& name) {
    const auto carried = [&](const std::string& candidate) {
        return std::any_of(list.begin(), list.end(), [&](const auto& p) { return p && sameName(*p, candidate); });
    };
    if (!carried(name)) return name;
    // A name that ends in a number counts on from it: "Bass 2" is followed by "Bass 3".
    const auto [stem, last] = numbered(name);
    for (auto number = last ? *last + 1 : 2;; ++number)
        if (const auto candidate = stem + " " + std::to_string(number); !carried(candidate)) return candidate;
}
