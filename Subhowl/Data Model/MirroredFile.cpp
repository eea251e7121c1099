#include "MirroredFile.h"

#include "FileLock.h"
#include "SXLog.h"
#include "SXSettings.h"
#include "UnusableFile.h"

namespace {

using Place = MirroredFile::Place;

struct Found {
    enum class State { absent, unreadable, read };
    State state = State::absent;
    std::string bytes;  // when read
    std::string error;  // when unreadable
};

Found find(const std::string& fileName, const PersistenceDirectory& directory) {
    if (!FilePersistence::exists(fileName, directory)) return {};
    try {
        return {Found::State::read, FilePersistence::retrieveData(fileName, directory), {}};
    } catch (const std::exception& error) {
        return {Found::State::unreadable, {}, error.what()};
    }
}

std::string folderOf(const PersistenceDirectory& directory) {
    try {
        return directory.url().fileSystemPath().string();
    } catch (const std::exception&) {
        return "its folder";
    }
}

// Both places as found, each file's problem (none for a usable one or none at all) and the place to use.
struct Look {
    Found found[2];
    std::optional<std::string> problems[2];
    std::optional<Place> used;

    // Something to keep aside, or a place to write again.
    bool needsChange() const {
        return problems[0] || problems[1] || (used == Place::copy && found[0].state == Found::State::absent);
    }
};

Look look(const std::string& fileName, const PersistenceDirectory& shared,
          const std::optional<PersistenceDirectory>& copy, const MirroredFile::Check& check) {
    Look look{{find(fileName, shared), copy ? find(fileName, *copy) : Found{}}, {}, {}};
    bool usable[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        const Found& found = look.found[i];
        if (found.state == Found::State::unreadable) look.problems[i] = "it cannot be read";
        if (found.state != Found::State::read) continue;
        // A copy holding the same bytes as a usable shared file needs no second look.
        const bool sameAsShared = i == 1 && usable[0] && found.bytes == look.found[0].bytes;
        look.problems[i] = sameAsShared ? std::nullopt : check(found.bytes, Place(i));
        usable[i] = !look.problems[i];
    }
    if (usable[0]) look.used = Place::shared;
    else if (usable[1]) look.used = Place::copy;
    return look;
}

}  // namespace

MirroredFile::Reading MirroredFile::read(const std::string& fileName, const PersistenceDirectory& shared,
                                         const std::optional<PersistenceDirectory>& copy, const Check& check,
                                         const Description& description,
                                         const std::optional<std::filesystem::path>& lockFile,
                                         std::chrono::system_clock::time_point now) {
    Look found = look(fileName, shared, copy, check);
    // Files are renamed and written under the savers' lock, as they last were when it was taken.
    std::optional<FileLock> lock;
    if (found.needsChange() && lockFile) {
        lock.emplace(*lockFile);
        found = look(fileName, shared, copy, check);
    }
    // What writers hold the lock around is never written without it: the files are left as they are, for the next
    // reading to mend.
    const bool mayWrite = !lock || lock->isLocked();
    if (!mayWrite)
        SXLogTo(SXSettings::fileHandling(), OSLogType::error, description.what, fileName,
                "is left as it is: its lock", lockFile->string(), "could not be taken");
    const PersistenceDirectory* places[2] = {&shared, copy ? &*copy : nullptr};

    Reading reading{found.used, {}};
    for (int i = 0; i < 2; ++i) {
        if (!found.problems[i]) continue;
        const auto place = Place(i);
        auto kept = mayWrite ? UnusableFile::setAside(fileName, *places[i], now) : std::nullopt;
        const std::string where = (place == Place::copy ? "'s copy in " : " in ") + folderOf(*places[i]);
        const std::string instead = found.used == Place::copy     ? "restored from its copy in " + folderOf(*places[1])
                                    : found.used == Place::shared ? "written again from " + folderOf(*places[0])
                                                                  : description.fallback + " used";
        SXLogTo(SXSettings::fileHandling(), OSLogType::error, description.what, fileName + where, "is unusable:",
                *found.problems[i] + ";",
                kept ? "kept aside as " + kept->filename().string() + "," : "it could not be renamed,", instead);
        reading.unusable.push_back({place, *found.problems[i], std::move(kept),
                                    found.found[i].state == Found::State::unreadable
                                        ? std::optional(found.found[i].error)
                                        : std::nullopt});
    }

    // The usable file goes back where the other one failed, or was missing from the shared place.
    if (found.used) {
        const int from = int(*found.used), to = 1 - from;
        if (found.used == Place::copy && found.found[0].state == Found::State::absent)
            SXLogTo(SXSettings::fileHandling(), OSLogType::info, description.what, fileName, "is missing in",
                    folderOf(shared) + "; restored from its copy in", folderOf(*copy));
        if (mayWrite && places[to] && (from == 1 || found.problems[to])) {
            try {
                FilePersistence::saveData(found.found[from].bytes, *places[to], fileName);
            } catch (const std::exception& error) {
                SXLogTo(SXSettings::fileHandling(), OSLogType::error, description.what, fileName,
                        "could not be written again in", folderOf(*places[to]) + ":", error.what());
            }
        }
    }
    return reading;
}
