#pragma once

#include "FilePersistence.h"
#include "FileStamp.h"
#include "PresetsListImage.h"
#include "PresetsListLock.h"
#include "MirroredFile.h"
#include "SubhowlPreset.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

class PresetsListLockWaiter;
class PresetsListReading;
class PresetsListStore;

// The one preset list of a process: from the preset list file of the shared container (or its copy, when that one
// cannot be used), or from the factory list when there is no usable file. The two lists hold the same preset objects.
// They belong to the interface's thread (the main queue's), which replaces them on every save and follow; other
// threads (a host's, which saves its state or loads a preset on a thread of its own) read listed() instead.
// Every stored list it reads, its factory presets that the user never changed are the factory list's as this build
// ships it (UnchangedFactoryPresets), read once at the start.
//
// The process's list is read at its start on a thread of its own (startReading()): a host's thread making the first
// instance goes on at once, however long the user's list. Every member that reads or changes the lists waits until
// it is read; store(), factoryPresets() and the follower's setter never do.
//
// Other processes write the same file (another app window, the plug-in in a host). The list keeps the file as it
// last read or wrote it, so that a save writes the file as it is now plus this process's own changes
// (PresetsListMerge), and a change made elsewhere can be followed.
class PresetsList : public std::enable_shared_from_this<PresetsList> {
public:
    using Presets = std::vector<std::shared_ptr<SubhowlPreset>>;
    static constexpr const char* fileName = "subSubhowl.json";
    // Beside the file: the lock that processes take around a save (PresetsListLock).
    static constexpr const char* lockFileName = PresetsListLock::fileName;

    // Built on first use from PresetsListStore::standard(), once, and kept for the process; read as startReading()
    // reads.
    static const std::shared_ptr<PresetsList>& shared();
    // A list built by the start-up steps from the given store (none: both lists empty).
    static std::shared_ptr<PresetsList> make(std::shared_ptr<PresetsListStore> store);
    // The same list, returned at once while the start-up steps run on a thread of their own.
    static std::shared_ptr<PresetsList> startReading(std::shared_ptr<PresetsListStore> store);
    // Whether the start-up steps are over: true once the members wait for nothing. Waits for nothing itself.
    bool isRead() const;

    explicit PresetsList(std::shared_ptr<PresetsListStore> store);
    ~PresetsList();

    // Where the list is stored and its factory list comes from; none: nowhere.
    const std::shared_ptr<PresetsListStore>& store() const { return store_; }

    const Presets& presets() const {
        waitUntilRead();
        return presets_;
    }
    void setPresets(Presets value) {
        waitUntilRead();
        setListed(std::move(value));
    }
    // presets() as the interface's thread last set it, for any thread: kept whole for as long as it is held,
    // whatever the interface's thread does to the list meanwhile. Held, that is: the pointer kept in a variable while
    // the list is read, never a loop over *listed() itself, whose pointer goes before the loop begins.
    std::shared_ptr<const Presets> listed() const;
    // By ascending position, equal positions in their presets() order; set at start-up and by its users.
    const Presets& sortedPresets() const {
        waitUntilRead();
        return sortedPresets_;
    }
    void setSortedPresets(Presets value) {
        waitUntilRead();
        sortedPresets_ = std::move(value);
    }

    // Refills presets() from the factory list; unchanged when it is missing, unreadable or not an array.
    void loadFactoryPresets();
    // The factory list as fresh preset objects, leaving this list alone; none when it is missing, unreadable or
    // not an array.
    std::optional<Presets> factoryPresets() const;
    // Refills presets() from the named file of the shared container; "*** error loading" on the console
    // and unchanged when it cannot be read.
    void loadPresetsFromDevice(const std::string& name);
    // Refills presets() from a preset list file's bytes, which become the file as last read; unchanged (false)
    // when they are not a JSON array. sortedPresets() is left alone.
    bool loadPresets(const std::string& bytes);
    // A stored list's bytes as presets, read as this list reads them, as fresh objects, its unchanged factory presets
    // following the factory list; none when they are not a list or `stop` was requested before the last preset.
    // Reads nothing this list changes: any thread.
    std::optional<Presets> parseStored(const std::string& bytes, const std::stop_token& stop = {}) const;

    // The file as this list last read or wrote it, or the factory list it started from: its presets' encodings.
    const PresetsListImage& storedImage() const {
        waitUntilRead();
        return storedImage_;
    }

    // The shared file as the start-up steps read it, for the first who offers it elsewhere (the user's presets
    // offered to hosts) to take instead of reading and parsing it again: its stamp as read, and its presets, as
    // stored, objects of their own that this list never changes. Once, then none; none when the start took
    // the copy or the factory list, or the file was replaced while it was read.
    struct StoredAtStart {
        FileStamp stamp;
        Presets presets;
    };
    std::optional<StoredAtStart> takeStoredAtStart() const;

    struct SaveOutcome {
        bool stored = false;  // the file of the shared folder holds the list
        bool copied = false;  // and so does the copy
        // Nothing was written, as another process held the list's lock all the time the save waited for it: the
        // list keeps this change, not stored, and writes it as soon as the lock is free (unsavedChangeTried()).
        bool kept = false;
        std::string failure;  // why the shared file could not be written, in the system's words; empty when it was
        std::string followerFailure;  // why the stored list's follower could not keep up; empty when it could
        std::string copyFailure;      // why the copy could not be written, in the system's words; empty when it was
        // A change that was to be written later (kept for the lock) and could not be, kept instead in a file of its
        // own beside the list for the next app or plug-in instance that can write the list (PresetsListKeptChange).
        std::optional<std::filesystem::path> keptIn;
    };

    // What keeps something else in step with the stored list (the user's presets offered to plug-in hosts): called
    // with the list as the shared file holds it, while the file's lock is held, so that what it writes lands in the
    // order the lists were stored, whichever process stored them. Returns why it could not keep up, in the system's
    // words; empty when it could. Throws nothing. Followed for as long as its holder keeps it.
    using StoredListFollower = std::function<std::string(const Presets& stored)>;
    void setStoredListFollower(const std::shared_ptr<const StoredListFollower>& follower) { follower_ = follower; }
    // Saves `working` (this process's list, in order) as the preset list file of `shared`: under the file's lock
    // the file is read again and written merged with this list's changes, renumbered and trimmed, atomically;
    // then, still under the lock, the same is written to `copy`. A file there that is not a preset list is kept
    // aside first. Once the shared file is written, presets() and sortedPresets() are what it holds, as fresh
    // objects, and storedListChanged() is posted; before the lock is let go, the follower is handed the list written. When it
    // cannot be written, they become what is stored instead, so that no screen shows a change as saved that is
    // not: the shared file, else its copy, else the factory list, as a start would read them; storedListChanged()
    // is posted too; so it is when the lock cannot be taken for another reason than another holder (the folder is
    // read-only …). When another process holds the lock for all of `patienceSeconds`, nothing is written and the
    // lists become `working`, kept: a thread waits for the lock, and the list saves its change on the main queue as
    // soon as it is free, with whatever was kept meanwhile. Throws nothing.
    SaveOutcome saveMerged(Presets working, const PersistenceDirectory& shared, const PersistenceDirectory& copy,
                           double patienceSeconds = PresetsListLock::savePatienceSeconds());
    // Whether the lists hold a change made here and kept because another process held the lock, not written yet.
    bool hasUnsavedChange() const;
    // Posted on the main queue's thread with the list as its object once a kept change was tried again, with its
    // SaveOutcome under "outcome": written, or failed (the lists then hold what is stored); or once another process
    // has held the lock for the save's patience (PresetsListLock::savePatienceSeconds()) since the change was kept:
    // kept, its failure saying so. Every screen of the list tells its user.
    static const std::string& unsavedChangeTried();  // "PresetsListUnsavedChangeTried"
    // The last attempt, as the app ends or a plug-in's last instance goes: a kept change is saved when the lock is
    // free within what a window may wait (PresetsListLock::briefPatienceSeconds), else it is kept in a file of its
    // own beside the list (PresetsListKeptChange) for the next app or plug-in instance that can write the list, and
    // no thread waits any more. What became of it (where it is kept, or why it could not be), also said on standard
    // error, as no window may be left to say it in; empty when it was written, or nothing was kept. Any thread,
    // a host's too: it waits no longer than a window may.
    std::string finishUnsavedChange();

    // Changes kept in files beside the list (by this process or another, PresetsListKeptChange) are saved into the
    // list as soon as it can be written: a thread waits for the lock, as for a change kept here, and the save runs
    // on the main queue. Nothing waits on the calling thread. Called as the app or a plug-in instance starts; every
    // save of the list that takes the lock saves them too.
    void saveKeptChanges();
    // What a save did with changes kept in files: how many it wrote into the list, and the names of presets whose
    // kept change could not be applied as they were deleted after it was kept (the deletion stands).
    struct KeptChangesSaved {
        std::size_t saved = 0;
        std::vector<std::string> notApplied;
    };
    // What saves did with kept changes since it was last taken; none when nothing. Taken once: one window says it.
    std::optional<KeptChangesSaved> takeKeptChangesSaved();
    // Posted on the thread of the save, with the list as its object, when a save wrote kept changes into the list.
    static const std::string& keptChangesSaved();  // "PresetsListKeptChangesSaved"
    // Follows the file as another process left it (its bytes): when it differs from the file as last read, both
    // lists become it merged with this list's changes not saved yet, in file order and renumbered, and
    // storedListChanged() is posted. True when the lists changed; false for the same file or bytes that are not a
    // preset list.
    bool followStoredList(const std::string& bytes);

    // Posted on the process's default centre, on the calling thread, with the list as its object, whenever a list
    // took in a change of the stored file: its own save or one it followed. A file watcher cannot tell the other
    // screens of this process (another plug-in instance in the same host) of a save made here: the file then
    // holds what their list already holds.
    static const std::string& storedListChanged();  // "PresetsListStoredListChanged"
    // The stored files found unusable in both places at start-up, each kept aside, when the factory list was used
    // instead; once, then none.
    std::optional<std::vector<MirroredFile::Unusable>> takeUnusableFiles() {
        waitUntilRead();
        return std::exchange(unusableAtStartup_, std::nullopt);
    }

    // Stable sort by ascending position.
    static void sortPresetsByPosition(Presets& presets);

    // The preset list file's form: a JSON array of the presets' encodable forms, in list order;
    // EncodingError for a value that is not finite.
    static nlohmann::json encode(const Presets& presets);

private:
    void loadAtStartup();
    // On the reading thread, once the start's reading is over: kept changes asked for meanwhile are saved now.
    void readingEnded();
    void waitUntilRead() const;
    // The stored list from the shared container, or from its copy when that one cannot be used (MirroredFile);
    // none when neither can. `readFrom`: the shared file's stamp, when it was the one read and stayed as it was.
    std::optional<Presets> readStoredList(std::optional<FileStamp>& readFrom);

    void rememberStored(const Presets& presets);
    // presets() becomes `value`, listed() too.
    void setListed(Presets value);
    // What is said of a change kept for another holder of the lock, past the save's patience.
    static std::string heldElsewhere();
    // saveMerged() without posting storedListChanged() (`changed` tells whether to), nor waiting on a thread.
    // `own`: the list holds a change made here. Kept changes in files beside the list are written with it.
    SaveOutcome save(Presets working, const PersistenceDirectory& shared, const PersistenceDirectory& copy,
                     double patienceSeconds, bool& changed, bool own);
    // Under the lock, `current` being the stored list: the kept changes beside it applied, oldest first, into
    // `current`, what was applied in `saved`; the files applied, to be removed once the list is written.
    std::vector<std::filesystem::path> applyKeptChanges(std::optional<Presets>& current, const Presets& working,
                                                        const PersistenceDirectory& shared, KeptChangesSaved& saved);
    // Nothing saved: the lists become `working`, kept until the lock is free.
    SaveOutcome keepUnsaved(Presets working, const PersistenceDirectory& shared, const PersistenceDirectory& copy,
                            const std::filesystem::path& folder, bool own);
    // `working`, against the file as last read, kept in a file of its own beside the list; none, with why in
    // `failure` and in the log, when it cannot be.
    std::optional<std::filesystem::path> keepInFile(const std::filesystem::path& folder, const Presets& working,
                                                    std::string& failure) const;
    // The posts a save leaves to make, made outside saving_.
    void postSaved(bool changed, bool keptChangesWritten);
    // A thread waits for the lock for the change kept, unless one does.
    void waitForLock();
    // With a change kept: what is left of the save's patience since it was kept.
    double patienceLeft() const;
    // Under saving_, with a change kept: the lists saved as they are now, where the kept change goes.
    SaveOutcome saveKept(double patienceSeconds, bool& changed);
    // On the main queue, once the lock was free: the kept change is saved.
    void tryUnsavedAgain();
    // On the main queue, once another process held the lock for the save's patience: the screens are told.
    void tellHeld();
    void postTried(const SaveOutcome& outcome);
    // The presets of a stored list that the user never changed follow the factory list this list started from.
    void followFactory(const Presets& presets) const;
    // The follower's failure to keep up with `stored`; empty when it did or there is none.
    std::string follow(const Presets& stored) const;
    // Both lists from what is stored, after a save that could not be written.
    void takeStoredList(const PersistenceDirectory& shared, const PersistenceDirectory& copy);

    std::shared_ptr<PresetsListStore> store_;
    PresetsListImage storedImage_;
    std::optional<std::vector<MirroredFile::Unusable>> unusableAtStartup_;
    std::optional<std::string> factoryBytes_;  // the factory list as read at the start
    std::weak_ptr<const StoredListFollower> follower_;
    Presets presets_;
    Presets sortedPresets_;
    mutable std::mutex listedMutex_;
    std::shared_ptr<const Presets> listed_;

    // A change kept for want of the lock: where it goes, and since when it waits. Not `own`: only changes kept in
    // files beside the list wait to be written.
    struct Unsaved {
        PersistenceDirectory shared, copy;
        std::filesystem::path folder;
        std::chrono::steady_clock::time_point since;
        bool own = true;
    };
    std::optional<Unsaved> unsaved_;
    bool keptChangesWritten_ = false;  // under saving_: a save wrote kept changes, not posted yet
    mutable std::mutex keptNewsMutex_;
    std::optional<KeptChangesSaved> keptNews_;
    std::unique_ptr<PresetsListLockWaiter> waiter_;
    // Saves take turns: the last attempt of a plug-in's last instance runs on the host's thread, while the thread
    // that drains the main queue may still be trying the kept change again.
    mutable std::mutex saving_;

    mutable std::mutex storedAtStartMutex_;
    mutable std::optional<StoredAtStart> storedAtStart_;
    // Kept changes asked for before the start's reading ended wait for it: they merge onto the list it reads.
    std::mutex readEndMutex_;
    bool readEnded_ = true;                // false from startReading() until its reading is over
    bool keptChangesAfterReading_ = false;  // under readEndMutex_
    // Last: gone first, once it has read what the members above hold.
    std::unique_ptr<PresetsListReading> reading_;
};
