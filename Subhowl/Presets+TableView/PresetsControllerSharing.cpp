// The presets panel's ways in and out of the list: the save pop-over's result, sharing the current preset as a
// file, and importing a picked preset file.
#include "PresetsController.h"

#include "Conductor.h"
#include "FilePersistence.h"
#include "PlayingPreset.h"
#include "PresetSavePopOver.h"
#include "PresetsList.h"
#include "SXLog.h"
#include "ScreenNotice.h"
#include "SubhowlPreset.h"
#include "UIActivityViewController.h"
#include "UIAlertController.h"
#include "UIPopoverPresentationController.h"
#include "UIStoryboardSegue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

namespace {

constexpr const char* shareSuffix = ".subhowl.json";
// The file system's limit, less what the atomic write adds for its temporary file beside it ("." and ".XXXXXX").
constexpr std::size_t maximumFileNameBytes = 255 - 8;
constexpr CGSize savePopOverSize{360, 190};

std::function<void(const std::string&)>& beforeImportRead() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// The length of the longest prefix of `text` that ends on a UTF-8 character boundary and fits `bytes`.
std::size_t boundaryAtMost(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text.size();
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

// Centred on `anchor` without an arrow, over the list it names a preset of.
void centreOn(UIPopoverPresentationController& popover, const std::shared_ptr<UIView>& anchor) {
    popover.setSourceView(anchor);
    popover.setSourceRect({anchor->bounds().midX(), anchor->bounds().midY(), 0, 0});
    popover.setPermittedArrowDirections(UIPopoverArrowDirection(0));
}

void framePopOver(PresetSavePopOver& popOver, const std::shared_ptr<UIView>& anchor) {
    popOver.setPreferredContentSize(savePopOverSize);
    if (auto popover = popOver.popoverPresentationController()) {
        popover->setBackgroundColor(UIColor::white(0.133, 0));
        centreOn(*popover, anchor);
    }
}

}  // namespace

std::string PresetsController::shareFilePath(const std::string& presetName) {
    // One file name in "temp", whatever the user typed: no separators or control characters, never empty, not
    // hidden (file choosers, the import's too, leave out names that begin with a dot), and short enough for the
    // file system with the suffix.
    std::string name;
    for (const char c : presetName) {
        const auto byte = static_cast<unsigned char>(c);
        name += (c == '/' || byte < 0x20 || byte == 0x7F) ? '_' : c;
    }
    if (name.empty()) name = "Unnamed";
    if (name.front() == '.') name.front() = '_';
    name.resize(boundaryAtMost(name, maximumFileNameBytes - std::string(shareSuffix).size()));
    return std::string(tempFolder) + "/" + name + shareSuffix;
}

// MARK: The save pop-over

void PresetsController::prepare(UIStoryboardSegue& segue, const std::any&) {
    auto popOver = std::dynamic_pointer_cast<PresetSavePopOver>(segue.destination());
    if (!popOver) return;
    const auto current = conductor_ ? conductor_->currentPreset() : nullptr;
    if (segue.identifier() == "SegueToEdit") {
        if (!current) return;
        popOver->setDelegate(std::static_pointer_cast<PresetPopOverDelegate>(self()));
        popOver->setIsEditingPreset(true);
        popOver->setPresetName(current->name());
        framePopOver(*popOver, view());
    } else if (segue.identifier() == "SegueToSave") {
        popOver->setDelegate(std::static_pointer_cast<PresetPopOverDelegate>(self()));
        popOver->setPresetName(current ? current->name() : "New Preset");
        framePopOver(*popOver, view());
    }
}

void PresetsController::savePreset(const std::string& name, bool isEditing) {
    if (!conductor_) return;
    const auto& sorted = presetsList()->sortedPresets();
    const bool taken = std::any_of(sorted.begin(), sorted.end(), [&](const auto& p) { return p->name() == name; });
    const auto current = conductor_->currentPreset();
    // One save, one preset, made of what the screen shows. Notes typed for a preset that no longer plays (a host
    // replaced it meanwhile) are stored into it first. A listed preset saved in place or renamed takes them first
    // as Done does; a preset the save adds takes them with everything else: one saved under a new name, one added
    // from a preset the list does not hold as it plays, and one saved while none is current, for which the box
    // keeps them. Notes kept from when none was current go into whichever preset the save stores the sound of.
    if (current && (!notes_.shows(current) || (!current->isUnlisted() && (isEditing || taken)))) storeTypedNotes();
    if (isEditing) {
        if (!current) return;
        if (current->isUnlisted()) {
            saveUnlistedAsOwn(current, [&name](SubhowlPreset& own) { own.setName(name); }, "");
            return;
        }
        current->setName(name);
        if (auto stored = storedPreset(current->uid())) stored->setName(name);
        publishPreset(current);
        return;
    }
    if (taken) {
        // A name already listed saves the sound into the current preset, which keeps its own name; the preset of
        // that name is left alone, and the user is told which one was written. With none current, or a current
        // preset the list does not hold as it plays, the sound is saved as a preset of its own, under the name
        // typed made apart.
        if (!current) {
            const auto apart = PlayingPreset::nameApart(sorted, name);
            if (saveSoundAsNew(apart))
                ScreenNotice::show(self(), savedAsNewTitle,
                                   "No preset was current, so the sound was saved as a new preset at the end of "
                                   "your list, \u201c" + apart + "\u201d. \u201c" + name +
                                       "\u201d in the list is unchanged.");
            return;
        }
        if (current->isUnlisted()) {
            saveUnlistedAsOwn(current,
                              [this, &name](SubhowlPreset& own) {
                                  own.storeValues(*conductor_);
                                  own.setName(name);
                              },
                              name);
            return;
        }
        // Notes kept for the next Save go into the preset it saves, with the sound.
        const auto kept = notesKeptForNextSave();
        const auto stored = storedPreset(current->uid());
        for (const auto& preset : {current, stored}) {
            if (!preset) continue;
            preset->storeValues(*conductor_);
            if (kept) preset->setInfoText(kept->text);
        }
        if (!publish(current)) return;
        if (kept) {
            notes_.rebind(nullptr, current);
            notes_.take();
        }
        if (SubhowlPreset::trimmedName(name) != current->name())
            ScreenNotice::show(self(), savedIntoPlayingTitle,
                               "The sound was saved into \u201c" + current->name() + "\u201d, the preset playing. \u201c" +
                                   name + "\u201d is another preset and is unchanged.");
        return;
    }
    saveSoundAsNew(name);
}

// MARK: Sharing

void PresetsController::sharePreset() {
    // The file holds the notes as typed, stored first into the preset they were typed for.
    storeTypedNotes();
    const auto current = conductor_ ? conductor_->currentPreset() : nullptr;
    if (!current) return;
    const auto path = shareFilePath(current->name());
    std::string file;
    try {
        FilePersistence::saveData(current->encodedText(), PersistenceDirectory::caches(), path);
        file = FilePersistence::url(path, PersistenceDirectory::caches()).path();
    } catch (const std::exception& error) {
        // Offering a missing or stale file would share the wrong thing.
        std::cout << "error sharing preset: " << error.what() << std::endl;
        return;
    }
    auto sheet = std::make_shared<UIActivityViewController>(std::vector<std::string>{file});
    sheet->setExcludedActivityTypes({UIActivityViewController::copyToPasteboardActivity});
    if (auto popover = sheet->popoverPresentationController()) centreOn(*popover, view());
    present(sheet, true);
}

// MARK: Import

void PresetsController::importPressed() {
    storeTypedNotes();
    auto picker = std::make_shared<UIDocumentPickerViewController>(std::vector<std::string>{"json", "txt"},
                                                                   UIDocumentPickerViewController::Mode::importMode);
    picker->setDelegate(std::static_pointer_cast<UIDocumentPickerDelegate>(self()));
    present(picker, true);
}

void PresetsController::documentPickerDidPick(UIDocumentPickerViewController&, const std::vector<std::string>& paths) {
    if (!paths.empty()) importFile(paths.front());
}

void PresetsController::setBeforeImportReadForTesting(std::function<void(const std::string& path)> hook) {
    beforeImportRead() = std::move(hook);
}

void PresetsController::importFile(const std::string& path) {
    // A picked file is outside input: only a regular file is read, never more than a preset's size of it, and only
    // an object with a preset's fields becomes one. Whatever is refused is said in the window as well as logged.
    // Opened first, without waiting, and then looked at: a path that became a pipe or a device meanwhile cannot
    // block the window, and what is read is what was looked at.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat opened {};
    const bool isFile = descriptor >= 0 && ::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode);
    bool notAFile = descriptor >= 0 && !isFile;
    std::optional<std::string> bytes;
    if (isFile) {
        if (beforeImportRead()) beforeImportRead()(path);
        try {
            bytes = FilePersistence::readContents(descriptor, path, maximumImportBytes + 1);
        } catch (const std::exception&) {
        }
    } else if (descriptor < 0) {
        // Not opened (missing, not readable): a folder or the like is still told as not a file.
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        notAFile = !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
    }
    if (descriptor >= 0) ::close(descriptor);
    if (!bytes) {
        const std::string reason = notAFile ? "it is not a file" : "it cannot be read";
        std::cout << "*** error loading " << path << ": " << reason << std::endl;
        refuseImport(path, reason);
        return;
    }
    if (bytes->size() > maximumImportBytes) {
        std::cout << "*** error loading " << path << ": larger than 1 MiB" << std::endl;
        refuseImport(path, "it is larger than 1 MiB");
        return;
    }
    const auto json = nlohmann::json::parse(*bytes, nullptr, false);
    if (json.is_discarded()) {
        std::cout << "*** error parsing presets in " << path << std::endl;
        refuseImport(path, "it is not JSON");
        return;
    }
    if (!json.is_object()) {
        refuseImport(path, "it does not hold one preset");
        return;
    }
    if (!SubhowlPreset::hasPresetField(json)) {
        refuseImport(path, "it holds none of a preset's fields");
        return;
    }
    auto preset = SubhowlPreset::fromDictionary(json);
    preset->setIsUser(true);
    preset->setIsFavorite(false);
    while (lists(preset->uid())) preset->setUid(SubhowlPreset::newUUIDText());
    appendPreset(preset);
    loadPreset(preset);
    savePresetsList();
}

void PresetsController::refuseImport(const std::string& path, const std::string& reason) {
    SXLogTo(SXSettings::fileHandling(), OSLogType::error, "Import of", path, "refused:", reason);
    const auto name = std::filesystem::path(path).filename().string();
    auto alert = UIAlertController::make(std::string(importRefusedTitle),
                                         "\u201c" + (name.empty() ? path : name) + "\u201d was not imported: " + reason + ".",
                                         UIAlertController::Style::alert);
    alert->addAction(UIAlertAction::make("OK", UIAlertAction::Style::defaultStyle));
    present(alert, true);
}
