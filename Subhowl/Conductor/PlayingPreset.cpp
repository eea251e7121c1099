#include "PlayingPreset.h"

#include "Conductor.h"
#include "LocalNotificationCenter.h"

#include <algorithm>
#include <charconv>

namespace {

bool sameName(const SubhowlPreset& a, const std::string& name) {
    return SubhowlPreset::trimmedName(a.name()) == SubhowlPreset::trimmedName(name);
}

// Whether `name` is `base` numbered as nameApart() numbers it: "base 2", "base 3" …
bool numbered(const std::string& name, const std::string& base) {
    const auto trimmed = SubhowlPreset::trimmedName(name), stem = SubhowlPreset::trimmedName(base) + " ";
    if (!trimmed.starts_with(stem) || trimmed.size() == stem.size()) return false;
    unsigned long number = 0;
    const char* first = trimmed.data() + stem.size();
    const char* last = trimmed.data() + trimmed.size();
    const auto [end, error] = std::from_chars(first, last, number);
    return error == std::errc() && end == last && *first != '0' && number >= 2;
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
    for (const auto& preset : list)
        if (preset && preset->soundsAs(added) && preset->infoText() == added.infoText() &&
            (sameName(*preset, added.name()) || numbered(preset->name(), added.name())))
            return preset;
    return nullptr;
}

std::string PlayingPreset::nameApart(const Presets& list, const std::string& name) {
    const auto carried = [&](const std::string& candidate) {
        return std::any_of(list.begin(), list.end(), [&](const auto& p) { return p && sameName(*p, candidate); });
    };
    if (!carried(name)) return name;
    const auto stem = SubhowlPreset::trimmedName(name);
    for (std::size_t number = 2;; ++number)
        if (const auto candidate = stem + " " + std::to_string(number); !carried(candidate)) return candidate;
}
