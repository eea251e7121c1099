// The presets panel's list: stepping, loading, the list file, the factory merge, the meters and the lifecycle.
#include "PresetsController.h"

#include "AppGroup.h"
#include "Bundle.h"
#include "Conductor.h"
#include "DispatchQueue.h"
#include "FileManager.h"
#include "FilePersistence.h"
#include "FileWatcher.h"
#include "LocalNotificationCenter.h"
#include "NotificationCenter.h"
#include "PositiveModulo.h"
#include "PresetUIButton.h"
#include "PresetsList.h"
#include "PresetsListLock.h"
#include "PresetsListStartup.h"
#include "SaveFailureAlert.h"
#include "ScreenNotice.h"
#include "SubhowlPreset.h"
#include "Thread.h"
#include "UnchangedFactoryPresets.h"
#include "VUMeter.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <unordered_set>
#include <utility>

namespace {

// Runs `work` on the main queue with the controller, unless it is gone by then.
void laterOnMain(const std::weak_ptr<UIViewController>& weak, std::function<void(PresetsController&)> work) {
    DispatchQueue::main().async([weak, work = std::move(work)] {
        if (auto self = std::static_pointer_cast<PresetsController>(weak.lock())) work(*self);
    });
}

}  // namespace

PresetsController::PresetsController()
    : meterClock_([this] { return currentAmplitude(); },
                  [this] { return std::vector<std::shared_ptr<VUMeter>>{outlets_.vuMeterLeft.lock(), outlets_.vuMeterRight.lock()}; }) {}

PresetsController::~PresetsController() {
    LevelMeterClock::stopFollowingApplication(this);
    LocalNotificationCenter::shared()->center().removeObserver(this);
    if (storedListObserver_) NotificationCenter::defaultCenter().removeObserver(storedListObserver_);
    if (unsavedChangeObserver_) NotificationCenter::defaultCenter().removeObserver(unsavedChangeObserver_);
}

std::shared_ptr<PresetsList> PresetsController::presetsList() const {
    if (!presetsList_) presetsList_ = PresetsList::shared();
    return presetsList_;
}

std::shared_ptr<PresetsController> PresetsController::self() {
    return std::static_pointer_cast<PresetsController>(shared_from_this());
}

// MARK: Lifecycle

void PresetsController::viewDidLoad() {
    UIViewController::viewDidLoad();
    followStoredListChanges();
    notes_.setBox(outlets_.presetDescriptionField);
    if (auto field = outlets_.presetDescriptionField.lock()) {
        field->setDelegate(std::static_pointer_cast<UITextViewDelegate>(self()));
        field->layer().setCornerRadius(4);
    }
    if (auto table = outlets_.tableView.lock()) {
        table->setSeparatorColor(UIColor(0.369, 0.369, 0.388, 1));
        table->setRowHeight(rowHeight);
        table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self()));
        table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self()));
    }
    std::weak_ptr<UIViewController> weak = weak_from_this();
    auto with = [weak](void (PresetsController::*action)()) {
        return [weak, action](double) {
            if (auto me = std::static_pointer_cast<PresetsController>(weak.lock())) ((*me).*action)();
        };
    };
    if (auto button = outlets_.importButton.lock()) button->setCallback(with(&PresetsController::importPressed));
    if (auto button = outlets_.newPresetButton.lock()) button->setCallback(with(&PresetsController::newPresetPressed));
    if (auto button = outlets_.reorderButton.lock()) button->setCallback(with(&PresetsController::reorderPressed));
    for (const auto& view : std::initializer_list<std::shared_ptr<UIView>>{
             outlets_.tableView.lock(), outlets_.presetDescriptionField.lock(), outlets_.vuMeterLeft.lock(),
             outlets_.vuMeterRight.lock()})
        if (view) sceneFrames_.emplace_back(view, view->frame());
    layOutClearOfInsets();
}

void PresetsController::viewSafeAreaInsetsDidChange() {
    UIViewController::viewSafeAreaInsetsDidChange();
    layOutClearOfInsets();
}

void PresetsController::layOutClearOfInsets() {
    // Their tops move down by the inset, their bottoms stay: the buttons below them keep their places.
    const UIEdgeInsets top{additionalSafeAreaInsets().top, 0, 0, 0};
    for (const auto& [kept, scene] : sceneFrames_)
        if (auto view = kept.lock()) view->setFrame(UIEdgeInsetsInsetRect(scene, top));
}

void PresetsController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    auto& center = LocalNotificationCenter::shared()->center();
    center.removeObserver(this, LocalNotificationCenter::presetLoaded());
    center.addObserver(this, LocalNotificationCenter::presetLoaded(), nullptr,
                       [this](const Notification& notification) { presetChanged(notification); });
    // The list may have changed while the screen was away.
    followPlayingPreset();
    const auto current = conductor_ ? conductor_->currentPreset() : nullptr;
    if (current) displayPreset(current);
    // Also a screen made after the preset was forgotten (an interface opened again once another instance deleted
    // it) says there is none.
    else showNotes(nullptr);
}

void PresetsController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    startVUMeterTimer();
    // The destructor stops following.
    LevelMeterClock::followApplication(this, [this] { startVUMeterTimer(); }, [this] { stopVUMeterTimer(); });
}

void PresetsController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    // Another panel, the window closing, the plug-in's interface going away: typed notes are stored, also those a
    // pop-over held.
    if (isViewLoaded()) view()->endEditing(true);
    storeTypedNotes();
    stopVUMeterTimer();
    LevelMeterClock::stopFollowingApplication(this);
}

void PresetsController::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    // The share files live only while the screen is shown.
    FileManager::defaultManager().removeItem(FileManager::defaultManager().cachesDirectory().appendingPathComponent(tempFolder));
    LocalNotificationCenter::shared()->center().removeObserver(this);
}

void PresetsController::followStoredListChanges() {
    // Saves of this process, which the file watcher cannot tell from what the list already holds.
    if (!storedListObserver_) {
        std::weak_ptr<UIViewController> weak = weak_from_this();
        storedListObserver_ = NotificationCenter::defaultCenter().addObserver(
            PresetsList::storedListChanged(), nullptr, [weak](const Notification& notice) {
                if (Thread::isMainThread()) {
                    if (auto self = std::static_pointer_cast<PresetsController>(weak.lock())) self->storedListChanged(notice);
                    return;
                }
                laterOnMain(weak, [notice](PresetsController& me) { me.storedListChanged(notice); });
            });
    }
    std::filesystem::path folder;
    try {
        folder = AppGroup::sharedContainer().url().fileSystemPath();
    } catch (const std::exception&) {
        return;  // no shared container: nothing to follow
    }
    // A change the list kept for another program's lock, written later or not: told in every window of the list.
    if (!unsavedChangeObserver_) {
        std::weak_ptr<UIViewController> weak = weak_from_this();
        unsavedChangeObserver_ = NotificationCenter::defaultCenter().addObserver(
            PresetsList::unsavedChangeTried(), nullptr, [weak](const Notification& notice) {
                const auto* outcome = notice.value<PresetsList::SaveOutcome>("outcome");
                if (!outcome) return;
                laterOnMain(weak, [list = notice.object, outcome = *outcome](PresetsController& me) {
                    if (list == me.presetsList().get()) me.tellSaveOutcome(outcome);
                });
            });
    }
    std::weak_ptr<UIViewController> weak = weak_from_this();
    storedListWatcher_ = std::make_unique<FileWatcher>(folder, PresetsList::fileName, [weak] {
        if (auto self = std::static_pointer_cast<PresetsController>(weak.lock())) self->followStoredList();
    });
}

// MARK: Meters

void PresetsController::startVUMeterTimer() {
    if (!isViewLoaded() || !view()->window()) return;
    meterClock_.start();
}

void PresetsController::stopVUMeterTimer() { meterClock_.stop(); }

double PresetsController::currentAmplitude() const {
    return conductor_ ? conductor_->subhowl()->ampTracker()->amplitude() : 0;
}

// MARK: The list

std::optional<std::size_t> PresetsController::currentRow() const {
    const auto current = conductor_ ? conductor_->currentPreset() : nullptr;
    // A row of the uid of a preset the list does not hold as it plays holds another version of it.
    if (!current || current->isUnlisted()) return std::nullopt;
    const auto& sorted = presetsList()->sortedPresets();
    for (std::size_t row = 0; row < sorted.size(); ++row)
        if (sorted[row]->uid() == current->uid()) return row;
    return std::nullopt;
}

void PresetsController::loadPreset(const std::shared_ptr<SubhowlPreset>& preset) {
    if (!conductor_ || !preset) return;
    storeTypedNotes();
    conductor_->loadPreset(preset, false);
}

std::shared_ptr<SubhowlPreset> PresetsController::storedPreset(const std::string& uid) const {
    for (const auto& preset : presetsList()->presets())
        if (preset->uid() == uid) return preset;
    return nullptr;
}

bool PresetsController::lists(const std::string& uid) const {
    const auto& sorted = presetsList()->sortedPresets();
    return std::any_of(sorted.begin(), sorted.end(), [&](const auto& preset) { return preset->uid() == uid; });
}

std::optional<std::string> PresetsController::currentRowUid() const {
    const auto row = currentRow();
    return row ? std::optional(presetsList()->sortedPresets()[*row]->uid()) : std::nullopt;
}

void PresetsController::nextPreset() {
    storeTypedNotes();
    const auto& sorted = presetsList()->sortedPresets();
    if (!conductor_ || sorted.empty()) return;
    const auto row = currentRow();
    const auto index = row ? std::int64_t(*row) : -1;
    loadPreset(sorted[std::size_t(positiveModulo(index + 1, std::int64_t(sorted.size())))]);
}

void PresetsController::previousPreset() {
    storeTypedNotes();
    const auto& sorted = presetsList()->sortedPresets();
    if (!conductor_ || sorted.empty()) return;
    const auto row = currentRow();
    const auto index = row ? std::int64_t(*row) : 0;
    loadPreset(sorted[std::size_t(positiveModulo(index - 1, std::int64_t(sorted.size())))]);
}

void PresetsController::displayPreset(const std::shared_ptr<SubhowlPreset>& preset) {
    if (!preset) return;
    laterOnMain(weak_from_this(), [preset](PresetsController& me) {
        // Only while it still plays: another made current meanwhile (a save that failed names the preset before
        // again) is shown as it is announced, and what is typed is not stored away for one that plays no more.
        if (!me.conductor_ || me.conductor_->currentPreset() == preset) me.showNotes(preset);
    });
    if (auto table = outlets_.tableView.lock()) table->reloadData();
    selectCurrentPresetRow();
}

void PresetsController::showNotes(const std::shared_ptr<SubhowlPreset>& preset) {
    if (!preset) keepNotesOfPresetGone();
    if (!notes_.shows(preset)) storeTypedNotes();
    if (auto box = outlets_.presetDescriptionField.lock()) box->setPlaceholder(preset ? "" : noDescriptionText);
    if (!preset) {
        notes_.show(nullptr, "");
        return;
    }
    if (keepNotesOverLoad(*preset)) return;
    // A listed preset's notes as the list holds them: another window may have stored new ones. The preset takes
    // them too, unless they were typed over, so that what it shares, copies or saves is what the box shows.
    const auto notes = notesOf(*preset);
    if (!(notes_.shows(preset) && notes_.typed())) preset->setInfoText(notes);
    notes_.show(preset, notes);
}

std::string PresetsController::notesOf(const SubhowlPreset& preset) const {
    const auto stored = preset.isUnlisted() ? nullptr : storedPreset(preset.uid());
    return stored ? stored->infoText() : preset.infoText();
}

void PresetsController::keepNotesOfPresetGone() {
    const auto typed = notes_.typed();
    if (!typed || !typed->preset || typed->preset->isUnlisted() || lists(typed->preset->uid()) ||
        storedPreset(typed->preset->uid()))
        return;
    // Its preset was deleted in another window: what was typed stays in the box, typed for no preset, as the box
    // shows for none, and goes with the next Save.
    notes_.rebind(typed->preset, nullptr);
    ScreenNotice::show(self(), notesPresetGoneTitle,
                       "\u201c" + typed->preset->name() +
                           "\u201d was deleted in another window while you typed its notes. They stay in the box: "
                           "Save keeps them, with the sound playing, as a new preset.");
}

std::optional<TypedNotes::Typed> PresetsController::notesKeptForNextSave() const {
    return notes_.preset() ? std::nullopt : notes_.typed();
}

bool PresetsController::keepNotesOverLoad(const SubhowlPreset& current) {
    if (!notesKeptForNextSave()) {
        toldNotesKept_ = false;
        return false;
    }
    if (!std::exchange(toldNotesKept_, true))
        ScreenNotice::show(self(), notesKeptTitle,
                           "The notes you typed belong to no preset, so they stay in the box while \u201c" +
                               current.name() +
                               "\u201d plays: the next Save keeps them in the preset it saves. To drop them, click "
                               "into the box and press Cancel.");
    return true;
}

std::optional<TypedNotes::Typed> PresetsController::notesTypedFor(const std::shared_ptr<SubhowlPreset>& preset) const {
    return notes_.shows(preset) || !notes_.preset() ? notes_.typed() : std::nullopt;
}

void PresetsController::followStoredNotes() {
    if (const auto shown = notes_.preset()) showNotes(shown);
}

void PresetsController::selectCurrentPresetRow() {
    auto table = outlets_.tableView.lock();
    if (!table) return;
    const auto row = currentRow();
    if (!row) {
        // No row is the preset that plays, also not one that was before.
        table->selectRow(std::nullopt, false, UITableView::ScrollPosition::none);
        table->setContentOffset({0, 0}, false);
        return;
    }
    laterOnMain(weak_from_this(), [row = *row](PresetsController& me) {
        auto table = me.outlets_.tableView.lock();
        // The list may have shrunk, or another preset become current, meanwhile.
        if (!table || table->numberOfSections() < 1 || int(row) >= table->numberOfRows(0) || me.currentRow() != row)
            return;
        table->selectRow(IndexPath(int(row), 0), true, UITableView::ScrollPosition::middle);
    });
}

void PresetsController::appendPreset(const std::shared_ptr<SubhowlPreset>& preset) {
    auto& list = *presetsList();
    auto sorted = list.sortedPresets();
    preset->setPosition(std::int64_t(sorted.size()));
    sorted.push_back(preset);
    list.setSortedPresets(std::move(sorted));
}

void PresetsController::publishPreset(const std::shared_ptr<SubhowlPreset>& preset) { publish(preset); }

bool PresetsController::publish(const std::shared_ptr<SubhowlPreset>& preset) {
    if (!conductor_ || !preset) return false;
    preset->setIsUser(true);
    if (auto stored = storedPreset(preset->uid())) stored->setIsUser(true);
    announce(preset);
    return savePresetsList();
}

void PresetsController::announce(const std::shared_ptr<SubhowlPreset>& preset) {
    LocalNotificationCenter::shared()->postPresetLoaded(conductor_->notificationObject(), preset);
}

bool PresetsController::publishAsCurrent(const std::shared_ptr<SubhowlPreset>& made) {
    const auto before = conductor_->currentPreset();
    conductor_->setCurrentPreset(made);
    if (publish(made)) return true;
    // The list now shows what is stored, without `made`: the preset that played before is named again, as stored
    // when it is a listed one, as it plays when it is not.
    if (!before) return false;
    if (before->isUnlisted()) {
        conductor_->setCurrentPreset(before);
        announce(before);
    } else {
        makeStoredPresetCurrent(before->uid());
    }
    return false;
}

bool PresetsController::savePresetsList() {
    auto& list = *presetsList();
    auto sorted = list.sortedPresets();
    PresetsList::sortPresetsByPosition(sorted);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        sorted[i]->setPosition(std::int64_t(i));
        sorted[i]->setName(SubhowlPreset::trimmedName(sorted[i]->name()));
    }
    // The file is written as other processes left it plus this list's changes, and the list then holds what was
    // written; when it could not be written, what is stored. Another program's save is waited for only briefly:
    // past that the list keeps the change and writes it once the lock is free, telling if that takes long.
    savingList_ = true;
    const auto outcome = list.saveMerged(sorted, AppGroup::sharedContainer(), PersistenceDirectory::documents(),
                                         PresetsListLock::briefPatienceSeconds);
    savingList_ = false;
    if (!outcome.copied && !outcome.kept)
        std::cout << "error saving " << PresetsList::fileName << ": "
                  << (outcome.failure.empty() ? outcome.copyFailure : outcome.failure) << std::endl;
    if (outcome.stored) followPlayingPreset();
    tellSaveOutcome(outcome);
    if (conductor_)
        if (auto current = conductor_->currentPreset()) displayPreset(current);
    return outcome.stored || outcome.kept;
}

void PresetsController::tellSaveOutcome(const PresetsList::SaveOutcome& outcome) {
    if (outcome.kept) {
        // Said only once another program has held the list for long; until then the change is written as soon as
        // it lets go, without a word.
        if (!outcome.failure.empty()) {
            toldNotSavedYet_ = true;
            SaveFailureAlert::show(self(), notSavedYetTitle, outcome.failure,
                                   "Nothing was written yet. The list keeps your change and saves it as soon as the "
                                   "other program lets go.");
        }
        return;
    }
    // What the window said of the change waiting is over: whatever it says now takes that alert's place.
    const auto replacing = std::exchange(toldNotSavedYet_, false) ? std::optional<std::string>(notSavedYetTitle)
                                                                   : std::nullopt;
    if (!outcome.stored) {
        showStoredAfterFailedSave(outcome.failure, outcome.keptIn, replacing);
        return;
    }
    if (replacing)
        ScreenNotice::show(self(), savedAtLastTitle,
                           "The other program let go of the preset list, and your change is saved now.", replacing);
    // Once for the window: a folder that cannot be written fails alike every time.
    if (!outcome.followerFailure.empty() && !std::exchange(toldNotOfferedToHosts_, true))
        SaveFailureAlert::show(self(), notOfferedToHostsTitle, outcome.followerFailure,
                               "Your presets are saved, but plug-in hosts still list them as they were; this is "
                               "not told again.");
}

void PresetsController::followStoredList() {
    std::string bytes;
    try {
        bytes = FilePersistence::retrieveData(PresetsList::fileName, AppGroup::sharedContainer());
    } catch (const std::exception&) {
        return;  // none yet, or gone: the list stays as this process has it
    }
    // Where the table stood is taken before the list changes: its selected row names a preset of the old list.
    placeBeforeFollow_ = tablePlace();
    presetsList()->followStoredList(bytes);  // a change is shown as every screen of the list is told of it
    placeBeforeFollow_.reset();
}

void PresetsController::storedListChanged(const Notification& notice) {
    // Another list of this process wrote the file: this one follows it like any other process's save.
    if (notice.object != presetsList().get()) {
        followStoredList();
        return;
    }
    // This screen's own save shows the list once it is done.
    if (savingList_) return;
    followPlayingPreset();
    // Told of a change another screen of this list took in, the table keeps its scroll and selects the current
    // preset's row, if any.
    auto place = placeBeforeFollow_.value_or(TablePlace{tableOffset(), {}});
    place.selectedUid = currentRowUid();
    reloadAt(place);
    followStoredNotes();
}

CGPoint PresetsController::tableOffset() const {
    auto table = outlets_.tableView.lock();
    return table ? table->contentOffset() : CGPoint{};
}

PresetsController::TablePlace PresetsController::tablePlace() const {
    auto table = outlets_.tableView.lock();
    if (!table) return {};
    const auto path = table->indexPathForSelectedRow();
    const auto& sorted = presetsList()->sortedPresets();
    const bool listed = path && path->row >= 0 && std::size_t(path->row) < sorted.size();
    return {table->contentOffset(), listed ? std::optional(sorted[std::size_t(path->row)]->uid()) : std::nullopt};
}

void PresetsController::reloadAt(const TablePlace& place) {
    auto table = outlets_.tableView.lock();
    if (!table) return;
    table->reloadData();
    const CGFloat furthest = std::max<CGFloat>(0, table->contentSize().height - table->bounds().height());
    table->setContentOffset({place.offset.x, std::clamp<CGFloat>(place.offset.y, 0, furthest)}, false);
    std::optional<IndexPath> row;
    const auto& sorted = presetsList()->sortedPresets();
    for (std::size_t i = 0; i < sorted.size() && place.selectedUid && !row; ++i)
        if (sorted[i]->uid() == *place.selectedUid) row = IndexPath(int(i), 0);
    table->selectRow(row, false, UITableView::ScrollPosition::none);
}

void PresetsController::showNoPreset() {
    // After a description still queued for the preset gone.
    laterOnMain(weak_from_this(), [](PresetsController& me) {
        if (!me.conductor_ || !me.conductor_->currentPreset()) me.showNotes(nullptr);
    });
    if (auto table = outlets_.tableView.lock()) table->selectRow(std::nullopt, false, UITableView::ScrollPosition::none);
}

bool PresetsController::makeStoredPresetCurrent(const std::string& uid) {
    auto stored = conductor_ ? storedPreset(uid) : nullptr;
    if (!stored) return false;
    conductor_->setCurrentPreset(stored);
    announce(stored);
    return true;
}

void PresetsController::showStoredAfterFailedSave(const std::string& failure,
                                                  const std::optional<std::filesystem::path>& keptIn,
                                                  const std::optional<std::string>& replacing) {
    const auto current = conductor_ ? conductor_->currentPreset() : nullptr;
    // A preset the list does not hold as it plays stays as it plays.
    if (current && !current->isUnlisted() && !makeStoredPresetCurrent(current->uid())) followPlayingPreset();
    reloadAt({tableOffset(), currentRowUid()});
    SaveFailureAlert::show(self(), saveFailedTitle, failure,
                           keptIn ? "The list shows the presets as they are saved. Your change is kept in " +
                                        keptIn->string() +
                                        ", and the next Subhowl app or plug-in that can write the list saves it."
                                  : "The list shows the presets as they are saved.",
                           replacing);
}

bool PresetsController::restoreFactoryPresets() {
    storeTypedNotes();
    auto& list = *presetsList();
    const auto factory = list.factoryPresets();
    if (!factory) return false;
    auto sorted = list.sortedPresets();
    std::int64_t end = 0;
    std::unordered_set<std::string> listed;
    for (const auto& preset : sorted) {
        end = std::max(end, preset->position() + 1);
        listed.insert(preset->uid());
    }
    // Those the user never changed take back the factory's record, as every list read does.
    UnchangedFactoryPresets::follow(sorted, *factory);
    for (const auto& original : *factory) {
        if (!listed.insert(original->uid()).second) continue;
        original->setPosition(end++);
        sorted.push_back(original);
    }
    list.setSortedPresets(std::move(sorted));
    const bool written = savePresetsList();
    if (auto table = outlets_.tableView.lock()) table->reloadData();
    selectCurrentPresetRow();
    return written;
}

void PresetsController::mergeResourcePresets(const std::vector<std::string>& names) {
    auto& list = *presetsList();
    auto bundle = Bundle::main();
    for (const auto& name : names) {
        const auto url = bundle ? bundle->url(name, "json") : std::nullopt;
        if (!url) continue;
        std::optional<PresetsList::Presets> resource;
        try {
            resource = PresetsListStartup::parse(FilePersistence::readContents(url->fileSystemPath()));
        } catch (const std::exception&) {
        }
        if (!resource) return;
        std::unordered_set<std::string> listed;
        for (const auto& preset : list.sortedPresets()) listed.insert(preset->name());
        auto sorted = list.sortedPresets();
        for (const auto& preset : *resource)
            if (!listed.count(preset->name())) sorted.push_back(preset);
        list.setSortedPresets(std::move(sorted));
        savePresetsList();
    }
}

void PresetsController::presetChanged(const Notification& notification) {
    if (!Thread::isMainThread()) {
        auto copy = notification;
        laterOnMain(weak_from_this(), [copy](PresetsController& me) { me.presetChanged(copy); });
        return;
    }
    const void* own = conductor_ ? conductor_->notificationObject() : nullptr;
    if (notification.object != own) return;
    const auto* preset = notification.value<std::shared_ptr<SubhowlPreset>>(LocalNotificationCenter::presetKey);
    if (!preset) return;
    // Announced with none (a state restored with values of no preset): none is shown.
    if (*preset) displayPreset(*preset);
    else showNoPreset();
}

void PresetsController::newPresetPressed() {
    storeTypedNotes();
    auto preset = SubhowlPreset::make(newPresetName);
    preset->setIsUser(true);
    appendPreset(preset);
    loadPreset(preset);
    // Its record holds the sound it loaded, every value written out: a host loading it later plays it too.
    if (conductor_) preset->storeValues(*conductor_);
    savePresetsList();
}
