#include "PresetsList.h"

#include "LocalizedError.h"
#include "NotificationCenter.h"
#include "MirroredFile.h"
#include "DispatchQueue.h"
#include "PresetsListKeptChange.h"
#include "PresetsListLockWaiter.h"
#include "PresetsListMerge.h"
#include "PresetsListReader.h"
#include "PresetsListReading.h"
#include "PresetsListStartup.h"
#include "PresetsListStore.h"
#include "SXLog.h"
#include "UnchangedFactoryPresets.h"
#include "UnusableFile.h"

#include <algorithm>
#include <iostream>

namespace {

// Runs `work` on the main queue with the list, unless it is gone by then.
void laterOnMain(const std::weak_ptr<PresetsList>& weak, std::function<void(PresetsList&)> work) {
    DispatchQueue::main().async([weak, work = std::move(work)] {
        if (auto list = weak.lock()) work(*list);
    });
}

// Said to whoever reads the log (a host's messages, the terminal) in the user's words, without the code's place.
void tellLog(OSLogType type, const std::string& text) { os_log_write(SXSettings::fileHandling(), type, text); }

std::string reasonOf(const std::exception& error) {
    const auto* described = dynamic_cast<const LocalizedError*>(&error);
    return described ? described->localizedDescription() : error.what();
}

}  // namespace

PresetsList::PresetsList(std::shared_ptr<PresetsListStore> store)
    : store_(std::move(store)), listed_(std::make_shared<const Presets>()) {}

// The waiter's thread is stopped and joined here, before what it calls back may go.
PresetsList::~PresetsList() = default;

const std::shared_ptr<PresetsList>& PresetsList::shared() {
    static const auto* instance = new std::shared_ptr<PresetsList>(startReading(PresetsListStore::standard()));
    return *instance;
}

std::shared_ptr<PresetsList> PresetsList::make(std::shared_ptr<PresetsListStore> store) {
    auto list = std::make_shared<PresetsList>(std::move(store));
    list->loadAtStartup();
    return list;
}

std::shared_ptr<PresetsList> PresetsList::startReading(std::shared_ptr<PresetsListStore> store) {
    auto list = std::make_shared<PresetsList>(std::move(store));
    list->readEnded_ = false;
    // The reading ends before the list does (its last member): a plain pointer serves.
    list->reading_ = std::make_unique<PresetsListReading>([raw = list.get()] {
        raw->loadAtStartup();
        raw->readingEnded();
    });
    return list;
}

void PresetsList::readingEnded() {
    bool keptChangesAsked = false;
    {
        std::lock_guard lock(readEndMutex_);
        readEnded_ = true;
        keptChangesAsked = std::exchange(keptChangesAfterReading_, false);
    }
    if (keptChangesAsked) saveKeptChanges();
}

bool PresetsList::isRead() const { return !reading_ || reading_->isDone(); }

void PresetsList::waitUntilRead() const {
    if (reading_) reading_->wait();
}

void PresetsList::loadAtStartup() {
    sortedPresets_.clear();
    std::optional<FileStamp> readFrom;
    std::optional<Presets> stored = store_ && store_->container() ? readStoredList(readFrom) : std::nullopt;
    // Read once: what the factory presets the user never changed follow in every stored list this list reads.
    factoryBytes_ = store_ ? store_->factoryResource() : std::nullopt;
    if (!stored && factoryBytes_) stored = PresetsListStartup::parse(*factoryBytes_);
    if (stored) followFactory(*stored);
    if (stored && readFrom) {
        StoredAtStart atStart{*readFrom, {}};
        atStart.presets.reserve(stored->size());
        for (const auto& preset : *stored) atStart.presets.push_back(preset->copy());
        std::lock_guard lock(storedAtStartMutex_);
        storedAtStart_ = std::move(atStart);
    }
    setListed(stored ? std::move(*stored) : Presets{});
    // What the process starts from, the factory list too: none of it is this process's change.
    rememberStored(presets_);
    sortedPresets_ = presets_;
    sortPresetsByPosition(sortedPresets_);
}

std::optional<PresetsList::Presets> PresetsList::readStoredList(std::optional<FileStamp>& readFrom) {
    const auto& shared = *store_->container();
    // A file restored from its copy is written under the savers' lock, as a save is.
    std::optional<std::filesystem::path> lockFile;
    try {
        lockFile = shared.url().fileSystemPath() / lockFileName;
    } catch (const std::exception&) {
    }
    const auto stamp = [&] { return lockFile ? FileStamp::of(lockFile->parent_path() / fileName) : std::nullopt; };
    const auto before = stamp();
    std::optional<Presets> parsed[2];
    const auto reading = MirroredFile::read(
        fileName, shared, store_->copy(),
        [&parsed](const std::string& bytes, MirroredFile::Place place) -> std::optional<std::string> {
            parsed[int(place)] = PresetsListStartup::parse(bytes);
            if (!parsed[int(place)]) return "it is not a JSON array of presets";
            return std::nullopt;
        },
        {"The preset list", "factory presets"}, lockFile);
    for (const auto& unusable : reading.unusable)
        if (unusable.readError && unusable.place == MirroredFile::Place::shared)
            std::cerr << "*** error loading " << fileName << std::endl;
    if (!reading.used) {
        if (!reading.unusable.empty()) unusableAtStartup_ = reading.unusable;
        return std::nullopt;
    }
    if (reading.used == MirroredFile::Place::shared && before && before == stamp()) readFrom = before;
    return std::move(parsed[int(*reading.used)]);
}

void PresetsList::loadFactoryPresets() {
    waitUntilRead();
    if (auto factory = factoryPresets()) setListed(std::move(*factory));
}

std::optional<PresetsList::StoredAtStart> PresetsList::takeStoredAtStart() const {
    waitUntilRead();
    std::lock_guard lock(storedAtStartMutex_);
    return std::exchange(storedAtStart_, std::nullopt);
}

std::shared_ptr<const PresetsList::Presets> PresetsList::listed() const {
    waitUntilRead();
    std::lock_guard lock(listedMutex_);
    return listed_;
}

void PresetsList::setListed(Presets value) {
    presets_ = std::move(value);
    auto published = std::make_shared<const Presets>(presets_);
    std::lock_guard lock(listedMutex_);
    listed_ = std::move(published);
}

std::optional<PresetsList::Presets> PresetsList::factoryPresets() const {
    auto bytes = store_ ? store_->factoryResource() : std::nullopt;
    if (!bytes) return std::nullopt;
    return PresetsListStartup::parse(*bytes);
}

void PresetsList::loadPresetsFromDevice(const std::string& name) {
    auto bytes = store_ ? store_->retrieve(name) : std::nullopt;
    if (!bytes) {
        std::cerr << "*** error loading " << name << std::endl;
        return;
    }
    loadPresets(*bytes);
}

std::optional<PresetsList::Presets> PresetsList::parseStored(const std::string& bytes, const std::stop_token& stop) const {
    waitUntilRead();  // the factory list as read at the start
    auto presets = PresetsListReader::read(bytes, stop);
    if (presets) followFactory(*presets);
    return presets;
}

void PresetsList::followFactory(const Presets& presets) const {
    if (!factoryBytes_) return;
    if (const auto factory = PresetsListStartup::parse(*factoryBytes_))
        UnchangedFactoryPresets::follow(presets, *factory);
}

bool PresetsList::loadPresets(const std::string& bytes) {
    waitUntilRead();
    auto presets = parseStored(bytes);
    if (!presets) return false;
    setListed(std::move(*presets));
    rememberStored(presets_);
    return true;
}

void PresetsList::rememberStored(const Presets& presets) { storedImage_ = PresetsListImage::of(presets); }

PresetsList::SaveOutcome PresetsList::saveMerged(Presets working, const PersistenceDirectory& shared,
                                                 const PersistenceDirectory& copy, double patienceSeconds) {
    waitUntilRead();
    bool changed = false;
    SaveOutcome outcome;
    bool keptChangesWritten = false;
    {
        std::lock_guard turn(saving_);
        outcome = save(std::move(working), shared, copy, patienceSeconds, changed, true);
        if (outcome.kept) waitForLock();
        keptChangesWritten = std::exchange(keptChangesWritten_, false);
    }
    postSaved(changed, keptChangesWritten);
    return outcome;
}

void PresetsList::postSaved(bool changed, bool keptChangesWritten) {
    if (changed) NotificationCenter::defaultCenter().post(storedListChanged(), this);
    if (keptChangesWritten) NotificationCenter::defaultCenter().post(keptChangesSaved(), this);
}

PresetsList::SaveOutcome PresetsList::save(Presets working, const PersistenceDirectory& shared,
                                           const PersistenceDirectory& copy, double patienceSeconds, bool& changed,
                                           bool own) {
    SaveOutcome outcome;
    std::string bytes;
    // A change this list promised to write later is never dropped by a later failure: it is kept in a file.
    const bool promised = unsaved_ && unsaved_->own;
    const Presets promisedList = promised ? working : Presets{};
    std::filesystem::path folder;
    std::vector<std::filesystem::path> keptApplied;
    KeptChangesSaved keptSaved;
    // Held until the copy and the follower have the list written: what they write lands in the order the lists were
    // stored, whichever process stored them.
    std::optional<PresetsListLock> lock;
    try {
        folder = shared.url().fileSystemPath();
        lock.emplace(folder, patienceSeconds);
        // Only another holder keeps a change for later; a lock file that cannot be opened fails the save as the
        // file would.
        if (lock->failed()) throw std::runtime_error(lock->failure());
        if (!lock->isLocked()) {
            // Expected, and no fault: another program is saving the list (or holds it for long, which the screens
            // tell once the save's patience is over). Said once for the change, not at each later try.
            if (!unsaved_)
                tellLog(OSLogType::info, "Another program is saving the preset list just now; your change is kept "
                                         "and saved as soon as it is done.");
            return keepUnsaved(std::move(working), shared, copy, folder, own || promised);
        }
        // No file, or none that can be read as a list: nothing was stored elsewhere that could be kept.
        std::optional<Presets> current;
        if (FilePersistence::exists(fileName, shared)) {
            try {
                current = parseStored(FilePersistence::retrieveData(fileName, shared));
            } catch (const std::exception&) {
            }
            if (!current) {
                const auto kept = UnusableFile::setAside(fileName, shared, std::chrono::system_clock::now());
                SXLogTo(SXSettings::fileHandling(), OSLogType::error, "The preset list", fileName,
                        "is unusable; kept aside as", kept ? kept->filename().string() : std::string("nothing"));
            }
        }
        keptApplied = applyKeptChanges(current, working, shared, keptSaved);
        Presets merged = current ? PresetsListMerge::merge(*current, storedImage_, working) : std::move(working);
        for (std::size_t i = 0; i < merged.size(); ++i) merged[i]->setPosition(std::int64_t(i));
        bytes = encode(merged).dump();
        FilePersistence::saveData(bytes, shared, fileName);
        outcome.stored = true;
    } catch (const std::exception& error) {
        lock.reset();
        outcome.failure = reasonOf(error);
        tellLog(OSLogType::error, "The preset list could not be saved: " + outcome.failure);
        // A change that was to be written later goes into a file of its own before the lists show what is stored.
        if (promised && !folder.empty()) {
            std::string notKept;
            outcome.keptIn = keepInFile(folder, promisedList, notKept);
        }
        // Told as failed, the change is no longer kept: the lists show what is stored.
        unsaved_.reset();
        waiter_.reset();
        takeStoredList(shared, copy);
        changed = true;
        return outcome;
    }
    // Written into the list: what was kept beside it goes, still under the lock, so that no other process applies
    // it again, and the screens are to be told.
    for (const auto& file : keptApplied) {
        std::error_code error;
        if (!std::filesystem::remove(file, error) && error)
            tellLog(OSLogType::error, "A change kept in " + file.string() +
                                          " is saved into the preset list, but the file could not be removed: " +
                                          error.message());
    }
    if (keptSaved.saved > 0) {
        std::lock_guard news(keptNewsMutex_);
        if (!keptNews_) keptNews_.emplace();
        keptNews_->saved += keptSaved.saved;
        keptNews_->notApplied.insert(keptNews_->notApplied.end(), keptSaved.notApplied.begin(),
                                     keptSaved.notApplied.end());
        keptChangesWritten_ = true;
    }
    unsaved_.reset();
    waiter_.reset();
    // Read back as the file holds it: fresh objects, as every other process reads them.
    loadPresets(bytes);
    outcome.followerFailure = follow(presets_);
    try {
        FilePersistence::saveData(bytes, copy, fileName);
        outcome.copied = true;
    } catch (const std::exception& error) {
        outcome.copyFailure = reasonOf(error);
    }
    lock.reset();
    sortedPresets_ = presets_;
    sortPresetsByPosition(sortedPresets_);
    changed = true;
    return outcome;
}

std::string PresetsList::follow(const Presets& stored) const {
    const auto follower = follower_.lock();
    if (!follower || !*follower) return {};
    try {
        return (*follower)(stored);
    } catch (const std::exception& error) {
        return error.what();
    }
}

std::vector<std::filesystem::path> PresetsList::applyKeptChanges(std::optional<Presets>& current,
                                                                 const Presets& working,
                                                                 const PersistenceDirectory& shared,
                                                                 KeptChangesSaved& saved) {
    const auto files = PresetsListKeptChange::found(shared.url().fileSystemPath());
    if (files.empty()) return {};
    // No stored list to apply them to: this list's own, as it is written then.
    if (!current) current = working;
    std::vector<std::filesystem::path> applied;
    for (const auto& file : files) {
        const auto kept =
            PresetsListKeptChange::read(file, [this](const std::string& bytes) { return parseStored(bytes); });
        if (!kept) {
            const auto name = file.filename().string();
            const auto aside = UnusableFile::setAside(name, shared, std::chrono::system_clock::now());
            tellLog(OSLogType::error, "A change kept beside the preset list in " + name +
                                          " cannot be read; it was kept aside as " +
                                          (aside ? aside->filename().string() : std::string("nothing")));
            continue;
        }
        *current = kept->applyTo(*current, saved.notApplied);
        applied.push_back(file);
        ++saved.saved;
    }
    return applied;
}

PresetsList::SaveOutcome PresetsList::keepUnsaved(Presets working, const PersistenceDirectory& shared,
                                                  const PersistenceDirectory& copy,
                                                  const std::filesystem::path& folder, bool own) {
    // The file as last read stays the base of the save that writes this change.
    setListed(std::move(working));
    sortedPresets_ = presets_;
    sortPresetsByPosition(sortedPresets_);
    const auto since = unsaved_ ? unsaved_->since : std::chrono::steady_clock::now();
    unsaved_ = Unsaved{shared, copy, folder, since, own};
    SaveOutcome outcome;
    outcome.kept = true;
    return outcome;
}

std::optional<std::filesystem::path> PresetsList::keepInFile(const std::filesystem::path& folder,
                                                             const Presets& working, std::string& failure) const {
    try {
        auto file = PresetsListKeptChange::keep(folder, storedImage_, working);
        tellLog(OSLogType::defaultType, "Your change of the preset list is kept in " + file.string() +
                                            " until a Subhowl app or plug-in can write the list.");
        return file;
    } catch (const std::exception& error) {
        failure = reasonOf(error);
        tellLog(OSLogType::error, "Your change of the preset list could not be kept either: " + failure);
        return std::nullopt;
    }
}

void PresetsList::saveKeptChanges() {
    if (!store_ || !store_->container()) return;
    {
        // Merged onto a list not read yet, they would be saved beside none of its presets: the reading asks again.
        std::lock_guard lock(readEndMutex_);
        if (!readEnded_) {
            keptChangesAfterReading_ = true;
            return;
        }
    }
    std::lock_guard turn(saving_);
    // A save already waiting writes them with its change.
    if (unsaved_) return;
    const auto& shared = *store_->container();
    std::filesystem::path folder;
    try {
        folder = shared.url().fileSystemPath();
    } catch (const std::exception&) {
        return;
    }
    if (PresetsListKeptChange::found(folder).empty()) return;
    unsaved_ = Unsaved{shared, store_->copy().value_or(PersistenceDirectory::documents()), folder,
                       std::chrono::steady_clock::now(), false};
    waitForLock();
}

std::optional<PresetsList::KeptChangesSaved> PresetsList::takeKeptChangesSaved() {
    std::lock_guard news(keptNewsMutex_);
    return std::exchange(keptNews_, std::nullopt);
}

std::string PresetsList::heldElsewhere() {
    return "Another program held the preset list for more than " +
           std::to_string(int(PresetsListLock::savePatienceSeconds())) + " seconds while saving it.";
}

bool PresetsList::hasUnsavedChange() const {
    std::lock_guard turn(saving_);
    return unsaved_ && unsaved_->own;
}

void PresetsList::waitForLock() {
    if (waiter_ || !unsaved_) return;
    const std::weak_ptr<PresetsList> weak = weak_from_this();
    waiter_ = std::make_unique<PresetsListLockWaiter>(
        unsaved_->folder, patienceLeft(),
        [weak] { laterOnMain(weak, [](PresetsList& list) { list.tellHeld(); }); },
        [weak] { laterOnMain(weak, [](PresetsList& list) { list.tryUnsavedAgain(); }); });
}

void PresetsList::tellHeld() {
    {
        std::lock_guard turn(saving_);
        // Only a change made here was promised to the user; changes kept in files wait without a word.
        if (!unsaved_ || !unsaved_->own) return;
    }
    SaveOutcome outcome;
    outcome.kept = true;
    outcome.failure = heldElsewhere();
    postTried(outcome);
}

void PresetsList::tryUnsavedAgain() {
    bool changed = false;
    bool own = false;
    bool keptChangesWritten = false;
    SaveOutcome outcome;
    {
        std::lock_guard turn(saving_);
        // The waiter has done its part; one is made again if the lock is taken once more before the save gets it.
        const auto ended = std::move(waiter_);
        if (!unsaved_) return;
        own = unsaved_->own;
        outcome = saveKept(PresetsListLock::briefPatienceSeconds, changed);
        if (outcome.kept) waitForLock();
        keptChangesWritten = std::exchange(keptChangesWritten_, false);
    }
    postSaved(changed, keptChangesWritten);
    if (own && !outcome.kept) postTried(outcome);
}

double PresetsList::patienceLeft() const {
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - unsaved_->since).count();
    return std::max(0.0, PresetsListLock::savePatienceSeconds() - waited);
}

PresetsList::SaveOutcome PresetsList::saveKept(double patienceSeconds, bool& changed) {
    const auto unsaved = *unsaved_;
    auto working = sortedPresets_;
    sortPresetsByPosition(working);
    return save(std::move(working), unsaved.shared, unsaved.copy, patienceSeconds, changed, unsaved.own);
}

void PresetsList::postTried(const SaveOutcome& outcome) {
    NotificationCenter::defaultCenter().post(unsavedChangeTried(), this, {{"outcome", outcome}});
}

std::string PresetsList::finishUnsavedChange() {
    // The reading is over before a plug-in's last instance goes, as this waits for it.
    waitUntilRead();
    bool changed = false;
    bool keptChangesWritten = false;
    SaveOutcome outcome;
    std::string notKept;
    {
        std::lock_guard turn(saving_);
        waiter_.reset();
        if (!unsaved_) return {};
        // Changes kept in files stay there for the next process that can write the list.
        if (!unsaved_->own) {
            unsaved_.reset();
            return {};
        }
        const auto folder = unsaved_->folder;
        // As long as a window may wait, and no longer: this may be a host's thread.
        outcome = saveKept(std::min(patienceLeft(), PresetsListLock::briefPatienceSeconds), changed);
        if (outcome.kept) {
            outcome.failure = "Another program held the preset list as Subhowl ended.";
            auto working = sortedPresets_;
            sortPresetsByPosition(working);
            outcome.keptIn = keepInFile(folder, working, notKept);
            // Nothing waits any more: the file carries the change on.
            unsaved_.reset();
        }
        keptChangesWritten = std::exchange(keptChangesWritten_, false);
    }
    postSaved(changed, keptChangesWritten);
    if (outcome.stored) return {};
    const auto said = outcome.keptIn ? outcome.failure + " Your last change of the preset list is kept in " +
                                           outcome.keptIn->string() +
                                           "; the next Subhowl app or plug-in that can write the list saves it."
                                     : outcome.failure + (notKept.empty() ? "" : " It could not be kept: " + notKept);
    // No window may be left to say it in.
    std::cerr << "Subhowl: your last change of the preset list was not saved yet. " << said << std::endl;
    return said;
}

void PresetsList::takeStoredList(const PersistenceDirectory& shared, const PersistenceDirectory& copy) {
    std::optional<Presets> stored;
    for (const auto* place : {&shared, &copy}) {
        try {
            if (!stored) stored = parseStored(FilePersistence::retrieveData(fileName, *place));
        } catch (const std::exception&) {
        }
    }
    if (!stored) stored = factoryPresets();
    setListed(stored ? std::move(*stored) : Presets{});
    rememberStored(presets_);
    sortedPresets_ = presets_;
    sortPresetsByPosition(sortedPresets_);
}

bool PresetsList::followStoredList(const std::string& bytes) {
    waitUntilRead();
    auto current = parseStored(bytes);
    if (!current) return false;
    auto image = PresetsListImage::of(*current);
    if (image == storedImage_) return false;
    auto merged = PresetsListMerge::merge(*current, storedImage_, sortedPresets_);
    for (std::size_t i = 0; i < merged.size(); ++i) merged[i]->setPosition(std::int64_t(i));
    storedImage_ = std::move(image);
    setListed(merged);
    sortedPresets_ = std::move(merged);
    NotificationCenter::defaultCenter().post(storedListChanged(), this);
    return true;
}

const std::string& PresetsList::storedListChanged() {
    static const std::string name = "PresetsListStoredListChanged";
    return name;
}

const std::string& PresetsList::keptChangesSaved() {
    static const std::string name = "PresetsListKeptChangesSaved";
    return name;
}

const std::string& PresetsList::unsavedChangeTried() {
    static const std::string name = "PresetsListUnsavedChangeTried";
    return name;
}

void PresetsList::sortPresetsByPosition(Presets& presets) {
    std::stable_sort(presets.begin(), presets.end(),
                     [](const auto& a, const auto& b) { return a->position() < b->position(); });
}

nlohmann::json PresetsList::encode(const Presets& presets) {
    auto array = nlohmann::json::array();
    for (const auto& preset : presets) array.push_back(preset->encode());
    return array;
}
