#include "MirroredFile.h"

#include "SXLog.h"
#include "SXSettings.h"
#include "UnusableFile.h"

namespace {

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

}  // namespace

MirroredFile::Reading MirroredFile::read(const std::string& fileName, const PersistenceDirectory& shared,
                                         const std::optional<PersistenceDirectory>& copy, const Check& check,
                                         const Description& description, std::chrono::system_clock::time_point now) {
    const Found found[2] = {find(fileName, shared), copy ? find(fileName, *copy) : Found{}};
    const PersistenceDirectory* places[2] = {&shared, copy ? &*copy : nullptr};

    // Why each place's file cannot be used; none for a usable one or none at all. A copy holding the same bytes
    // as a usable shared file needs no second look.
    std::optional<std::string> problems[2];
    bool usable[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        const auto place = Place(i);
        if (found[i].state == Found::State::unreadable) problems[i] = "it cannot be read";
        if (found[i].state != Found::State::read) continue;
        const bool sameAsShared = place == Place::copy && usable[0] && found[i].bytes == found[0].bytes;
        problems[i] = sameAsShared ? std::nullopt : check(found[i].bytes, place);
        usable[i] = !problems[i];
    }

    Reading reading;
    if (usable[0]) reading.used = Place::shared;
    else if (usable[1]) reading.used = Place::copy;

    for (int i = 0; i < 2; ++i) {
        if (!problems[i]) continue;
        const auto place = Place(i);
        auto kept = UnusableFile::setAside(fileName, *places[i], now);
        const std::string where = (place == Place::copy ? "'s copy in " : " in ") + folderOf(*places[i]);
        const std::string instead = reading.used == Place::copy     ? "restored from its copy in " + folderOf(*places[1])
                                    : reading.used == Place::shared ? "written again from " + folderOf(*places[0])
                                                                    : description.fallback + " used";
        SXLogTo(SXSettings::fileHandling(), OSLogType::error, description.what, fileName + where, "is unusable:",
                *problems[i] + ";",
                kept ? "kept aside as " + kept->filename().string() + "," : "it could not be renamed,", instead);
        reading.unusable.push_back({place, *problems[i], std::move(kept),
                                    found[i].state == Found::State::unreadable ? std::optional(found[i].error)
                                                                               : std::nullopt});
    }

    // The usable file goes back where the other one failed, or was missing from the shared place.
    if (reading.used) {
        const int from = int(*reading.used), to = 1 - from;
        if (reading.used == Place::copy && found[0].state == Found::State::absent)
            SXLogTo(SXSettings::fileHandling(), OSLogType::info, description.what, fileName, "is missing in",
                    folderOf(shared) + "; restored from its copy in", folderOf(*copy));
        if (places[to] && (from == 1 || problems[to])) {
            try {
                FilePersistence::saveData(found[from].bytes, *places[to], fileName);
            } catch (const std::exception& error) {
                SXLogTo(SXSettings::fileHandling(), OSLogType::error, description.what, fileName,
                        "could not be written again in", folderOf(*places[to]) + ":", error.what());
            }
        }
    }
    return reading;
}
