// The presets panel and the preset playing: following it as the list changes, and saving the sound when the list
// does not hold it as it plays (an unlisted preset, or none).
#include "PresetsController.h"

#include "Conductor.h"
#include "PlayingPreset.h"
#include "PresetsList.h"
#include "ScreenNotice.h"
#include "SubhowlPreset.h"
#include "UITableView.h"
#include "UITextView.h"

namespace {

std::string quoted(const std::string& text) { return "\u201c" + text + "\u201d"; }

}  // namespace

void PresetsController::followPlayingPreset() {
    if (!conductor_) return;
    const auto before = conductor_->currentPreset();
    const auto change = PlayingPreset::follow(*conductor_, presetsList()->sortedPresets());
    const auto now = conductor_->currentPreset();
    // Text typed for the preset stays its text, in whichever object the list now holds it.
    if (before && now && before != now) notes_.rebind(before, now);
    switch (change) {
        case PlayingPreset::Change::none: return;
        case PlayingPreset::Change::gone:
            showNoPreset();
            // Announced with no preset: the container's display stops naming it.
            announce(nullptr);
            return;
        case PlayingPreset::Change::unlisted:
            // The same preset, its name and notes as they were: only its row is no longer it.
            if (auto table = outlets_.tableView.lock())
                table->selectRow(std::nullopt, false, UITableView::ScrollPosition::none);
            return;
        case PlayingPreset::Change::followed:
        case PlayingPreset::Change::listed:
            // What is typed stays in the box; the rest shows the preset as the list now holds it.
            if (notes_.typed()) {
                selectCurrentPresetRow();
                return;
            }
            announce(now);
            return;
    }
}

bool PresetsController::saveUnlistedAsOwn(const std::shared_ptr<SubhowlPreset>& unlisted,
                                          const std::function<void(SubhowlPreset&)>& change,
                                          const std::string& untouched) {
    auto own = SubhowlPreset::make(unlisted->name());
    own->setOriginalUid(unlisted->originalUid());
    // The notes as the box shows them: typed over, or kept for the next Save, they go into this one preset with
    // the change.
    const auto typed = notesTypedFor(unlisted);
    own->setInfoText(typed ? typed->text : unlisted->infoText());
    own->setParameterValues(unlisted->parameterValues());
    own->setModWheelDestination(unlisted->modWheelDestination());
    change(*own);
    // One a host has replaced meanwhile is added to the list only: the preset playing stays current.
    const bool playing = unlisted == conductor_->currentPreset();
    const auto& sorted = presetsList()->sortedPresets();
    if (const auto listed = PlayingPreset::copyListed(sorted, *own)) {
        if (playing) {
            conductor_->setCurrentPreset(listed);
            announce(listed);
        }
        if (typed) notes_.take();
        ScreenNotice::show(self(), alreadyListedTitle,
                           quoted(listed->name()) + " in your list is " + quoted(unlisted->name()) +
                               " with this change already, so nothing was added" +
                               (playing ? "; it is now the current preset." : "."));
        return true;
    }
    const bool versionListed = lists(unlisted->uid());
    if (!versionListed) own->setUid(unlisted->uid());
    own->setName(PlayingPreset::nameApart(sorted, own->name()));
    // Said before the save may swap the objects: whether it still sounds as what plays.
    const bool asItPlays = playing && own->matchesValues(conductor_.get());
    appendPreset(own);
    // Not written: what was typed stays typed, in the box.
    if (playing) {
        if (!publishAsCurrent(own)) return false;
    } else {
        own->setIsUser(true);
        if (!savePresetsList()) return false;
    }
    if (typed) notes_.take();
    std::string message = quoted(unlisted->name()) + (asItPlays ? " as it plays" : playing ? "" : " as it played") +
                          " was added at the end of your list as " + quoted(own->name()) + ", as your list " +
                          (versionListed ? "holds another version of it." : "did not hold it.");
    if (!untouched.empty()) message += " " + quoted(untouched) + " in the list is unchanged.";
    else if (versionListed) message += " The version in your list is unchanged.";
    ScreenNotice::show(self(), addedToListTitle, message);
    return true;
}

bool PresetsController::saveSoundAsNew(const std::string& name) {
    auto preset = SubhowlPreset::make(name);
    // The notes the screen shows, whether or not it is open (its box then shows what it last showed): those typed,
    // else the preset playing's. With none current and nothing typed, a new preset's own.
    const auto current = conductor_->currentPreset();
    if (const auto typed = notes_.typed()) preset->setInfoText(typed->text);
    else if (current) preset->setInfoText(notesOf(*current));
    preset->storeValues(*conductor_);
    appendPreset(preset);
    // The sound already matches it: it becomes current without loading. Not written, what was typed stays typed,
    // in the box, for the preset it was typed for or for the next Save.
    if (!publishAsCurrent(preset)) return false;
    // Taken into the new preset: no longer typed for the one they were typed over.
    notes_.take();
    return true;
}
