// The presets panel's table and its editing: rows, taps, delete, move, reorder mode, duplicate, favourite, rename
// and the description.
#include "PresetsController.h"

#include "Conductor.h"
#include "PresetCell.h"
#include "PresetUIButton.h"
#include "PresetsList.h"
#include "SubhowlPreset.h"
#include "UIButton.h"
#include "UIDevice.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UITableViewCellReorderControl.h"

#include <utility>

namespace {

constexpr UIColor reorderingGround{0.902, 0.533, 0.0078, 1};

}  // namespace

int PresetsController::numberOfRows(UITableView&, int) { return int(presetsList()->sortedPresets().size()); }

std::shared_ptr<UITableViewCell> PresetsController::cellForRow(UITableView& table, const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<PresetCell>(table.dequeueReusableCell(cellIdentifier));
    if (!cell) return std::make_shared<PresetCell>();
    cell->setDelegate(std::static_pointer_cast<PresetCellDelegate>(self()));
    const auto& sorted = presetsList()->sortedPresets();
    if (indexPath.row >= 0 && std::size_t(indexPath.row) < sorted.size()) cell->configure(sorted[std::size_t(indexPath.row)]);
    return cell;
}

void PresetsController::didSelectRow(UITableView& table, const IndexPath& indexPath) {
    if (isViewLoaded()) view()->endEditing(true);
    auto cell = std::dynamic_pointer_cast<PresetCell>(table.cellForRow(indexPath));
    const auto preset = cell ? cell->currentPreset() : nullptr;
    if (!conductor_ || !preset) return;
    // Only the row that is the preset playing is not loaded again; one of its uid with another version is.
    if (const auto row = currentRow(); row && int(*row) == indexPath.row) return;
    loadPreset(preset);
}

void PresetsController::commit(UITableView& table, UITableViewCell::EditingStyle style, const IndexPath& indexPath) {
    if (style != UITableViewCell::EditingStyle::remove) return;
    storeTypedNotes();
    auto& list = *presetsList();
    // The last preset stays.
    if (list.sortedPresets().size() < 2) return;
    auto cell = std::dynamic_pointer_cast<PresetCell>(table.cellForRow(indexPath));
    const auto preset = cell ? cell->currentPreset() : nullptr;
    if (!preset) return;
    PresetsList::Presets kept;
    for (const auto& p : list.sortedPresets())
        if (p->uid() != preset->uid()) kept.push_back(p);
    auto renumbered = kept;
    PresetsList::sortPresetsByPosition(renumbered);
    for (std::size_t i = 0; i < renumbered.size(); ++i) renumbered[i]->setPosition(std::int64_t(i));
    const auto place = tablePlace();
    const auto current = conductor_ ? conductor_->currentPreset() : nullptr;
    list.setSortedPresets(std::move(kept));
    // The current preset deleted: nothing to show and select any more, and the table stays where it was.
    followPlayingPreset();
    savePresetsList();
    // Still stored (the list could not be written): the preset is current again.
    if (current && !conductor_->currentPreset()) makeStoredPresetCurrent(current->uid());
    reloadAt(place);
}

void PresetsController::moveRow(UITableView&, const IndexPath& from, const IndexPath& to) {
    storeTypedNotes();
    auto& list = *presetsList();
    auto sorted = list.sortedPresets();
    if (from.row < 0 || std::size_t(from.row) >= sorted.size()) return;
    const auto moved = sorted[std::size_t(from.row)];
    sorted.erase(sorted.begin() + from.row);
    const auto destination = std::min(std::size_t(std::max(to.row, 0)), sorted.size());
    sorted.insert(sorted.begin() + std::ptrdiff_t(destination), moved);
    for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i]->setPosition(std::int64_t(i));
    list.setSortedPresets(std::move(sorted));
    savePresetsList();
}

void PresetsController::willDisplay(UITableView&, UITableViewCell& cell, const IndexPath&) {
    // The platform's drag handle is a private subview; it is found by its description and given the app's picture.
    for (const auto& sub : cell.subviews()) {
        if (sub->description().find("Reorder") == std::string::npos) continue;
        for (const auto& inner : sub->subviews()) {
            auto image = std::dynamic_pointer_cast<UIImageView>(inner);
            if (!image) continue;
            image->setImage(UIImage::named(PresetCell::handleImageName));
            image->setContentMode(UIViewContentMode::center);
            const CGFloat side = cell.bounds().height();
            image->setFrame({image->frame().origin, CGSize{side, side}});
            break;
        }
        break;
    }
}

void PresetsController::reorderPressed() {
    auto table = outlets_.tableView.lock();
    auto button = outlets_.reorderButton.lock();
    if (!table) return;
    table->setEditing(!table->isEditing(), true);
    table->reloadData();
    if (table->isEditing()) {
        if (button) {
            button->setTitle("I'M DONE!");
            button->setTitleColor(UIColor::black());
            button->setBackgroundColor(reorderingGround);
        }
    } else {
        if (button) {
            button->setTitle("Reorder");
            button->setTitleColor(UIColor::white(0.733, 1));
            button->setBackgroundColor(UIColor::white(0.176, 1));
        }
        selectCurrentPresetRow();
    }
}

void PresetsController::duplicatePreset() {
    // The copy takes the notes as typed, and so does the preset they were typed for.
    storeTypedNotes();
    const auto current = conductor_ ? conductor_->currentPreset() : nullptr;
    if (!current) return;
    auto copy = SubhowlPreset::make(current->name() + " [copy]");
    copy->setInfoText(current->infoText());
    // The sound as it is now, which may differ from the stored preset.
    copy->storeValues(*conductor_);
    appendPreset(copy);
    loadPreset(copy);
    savePresetsList();
}

void PresetsController::toggleFavorite() {
    storeTypedNotes();
    // A preset the list does not hold as it plays has no row to mark.
    if (const auto current = conductor_ ? conductor_->currentPreset() : nullptr; current && !current->isUnlisted()) {
        current->setIsFavorite(!current->isFavorite());
        if (auto stored = storedPreset(current->uid())) stored->setIsFavorite(current->isFavorite());
    }
    savePresetsList();
}

void PresetsController::performRenameSegue(const std::any& sender) { performSegue("SegueToEdit", sender); }

void PresetsController::textViewDidBeginEditing(UITextView&) {
    if (auto button = outlets_.cancelEditingButton.lock()) button->setHidden(false);
    if (auto button = outlets_.doneEditingButton.lock()) button->setHidden(false);
    // The phone's keyboard would cover the description: the new-preset button makes room.
    if (UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::phone)
        if (auto button = outlets_.newPresetButton.lock()) button->setHidden(true);
}

void PresetsController::textViewDidEndEditing(UITextView&) {
    if (auto button = outlets_.doneEditingButton.lock()) button->setHidden(true);
    if (auto button = outlets_.cancelEditingButton.lock()) button->setHidden(true);
    if (auto button = outlets_.newPresetButton.lock()) button->setHidden(false);
    // A click elsewhere stores what was typed. Only a pop-over of this screen that takes the keyboard (Save,
    // Rename) leaves it typed: what it does decides.
    if (!presentedViewController()) storeTypedNotes();
}

void PresetsController::storeTypedNotes() {
    // Typed for no preset, they have none to go into: the box keeps them for the next Save.
    if (!notes_.preset()) return;
    if (auto typed = notes_.take()) storeNotes(*typed);
}

void PresetsController::storeNotes(const TypedNotes::Typed& typed) {
    const auto& preset = typed.preset;
    if (!conductor_ || !preset) return;
    const auto& text = typed.text;
    if (preset->isUnlisted()) {
        saveUnlistedAsOwn(preset, [text](SubhowlPreset& own) { own.setInfoText(text); }, "");
        return;
    }
    const auto stored = storedPreset(preset->uid());
    preset->setInfoText(text);
    if (stored) stored->setInfoText(text);
    const auto current = conductor_->currentPreset();
    if (current && !current->isUnlisted() && current->uid() == preset->uid()) {
        current->setInfoText(text);
        publishPreset(current);
        return;
    }
    // Replaced by another (a host's load): stored as the user's own, as publishing marks it, unless it was deleted
    // meanwhile.
    if (!stored) return;
    stored->setIsUser(true);
    savePresetsList();
}

void PresetsController::doneEditingPressed() {
    if (isViewLoaded()) view()->endEditing(true);
    // Also what a pop-over held once editing had ended.
    storeTypedNotes();
}

void PresetsController::cancelEditingPressed() {
    notes_.drop();
    if (isViewLoaded()) view()->endEditing(true);
    showNotes(conductor_ ? conductor_->currentPreset() : nullptr);
}

void PresetsController::presetPopOverCancelled() {
    if (!notes_.typed()) return;
    if (auto field = outlets_.presetDescriptionField.lock()) field->becomeFirstResponder();
}

void PresetsController::touchesBegan(const UITouchSet&, UIEvent*) {
    if (isViewLoaded()) view()->endEditing(true);
}
