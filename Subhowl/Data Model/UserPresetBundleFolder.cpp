/*
 * Brings a bundle folder on disk in step with a list of entries, in steps that may be spread over
 * several holds of the lock. Construction takes a snapshot of the folder, changed compares entries
 * with it, and replace writes the files so picked out. After that, listWritten brings the manifest
 * up to date for a pause, or finish does so and completes the index. Each step updates the
 * snapshot along with the disk, so one object can serve further calls while isAsLeft holds.
 */
#include "UserPresetBundleFolder.h"

#include "FilePersistence.h"
#include "LocalizedError.h"
#include "SXLog.h"
#include "UserPresetBundle.h"

#include <system_error>

namespace {

// A failed read gives an empty optional, which equals no text: in changed, a preset file that
// cannot be read therefore counts as changed.
std::optional<std::string> contentsOf(const std::filesystem::path& file) {
    try {
        return FilePersistence::readContents(file);
    } catch (const std::exception&) {
        return std::nullopt;  // none, or unreadable: written anew
    }
}

void replaceFile(const std::filesystem::path& file, const std::string& text) {
    FilePersistence::writeAtomically(URL::fileURLWithPath(file), text);
}

}  // namespace

UserPresetBundleFolder::UserPresetBundleFolder(std::filesystem::path place) : place_(std::move(place)) {
    std::error_code error;
    // With the error code, a place that is missing gives false instead of throwing; the snapshot
    // stays empty and the first write creates the folder.
    exists_ = std::filesystem::is_directory(place_, error);
    if (!exists_) return;
    for (const auto& file : std::filesystem::directory_iterator(place_, error))
        names_.insert(file.path().filename().string());
    manifest_ = contentsOf(place_ / UserPresetBundle::fileName);
    if (const auto index = contentsOf(place_ / UserPresetBundle::indexFileName))
        index_ = UserPresetBundleLayout::parseIndex(*index);
    // Read under the list's lock: no writer replaced them in between.
    indexStamp_ = FileStamp::of(place_ / UserPresetBundle::indexFileName);
    manifestStamp_ = FileStamp::of(place_ / UserPresetBundle::fileName);
}

bool UserPresetBundleFolder::isAsLeft() const {
    return FileStamp::of(place_ / UserPresetBundle::indexFileName) == indexStamp_ &&
           FileStamp::of(place_ / UserPresetBundle::fileName) == manifestStamp_;
}

// The pointers lead into the caller's vector, which must stay alive and unaltered until replace
// has worked through them.
std::vector<const UserPresetBundleFolder::Entry*> UserPresetBundleFolder::changed(const std::vector<Entry>& entries,
                                                                                   bool compareContents,
                                                                                   const std::stop_token& stop) {
    std::vector<const Entry*> out;
    for (const auto& entry : entries) {
        if (stop.stop_requested()) break;
        // The name is looked up before the index, which can still hold a line for a file that
        // listWritten has removed.
        if (names_.contains(entry.fileName)) {
            if (index_) {
                const auto known = index_->find(entry.fileName);
                if (known != index_->end() && known->second == entry.fingerprint) continue;
            } else if (compareContents &&
                       contentsOf(place_ / entry.fileName) == UserPresetBundleLayout::presetFile(entry)) {
                compared_[entry.fileName] = entry.fingerprint;
                continue;
            }
        }
        out.push_back(&entry);
    }
    return out;
}

std::size_t UserPresetBundleFolder::replace(const std::vector<const Entry*>& entries, const std::function<bool()>& goOn) {
    // Nothing to write must not create a folder; what changed found equal stays in compared_, and
    // finish covers it.
    if (entries.empty()) return 0;
    std::filesystem::create_directories(place_);
    exists_ = true;
    // A host that starts meanwhile finds a bundle that names no preset yet, rather than one without a manifest.
    if (!manifest_) writeManifest(UserPresetBundleLayout::manifest({}));
    // Vouched for from here on: what was compared, but no file about to change.
    auto vouched = index_.value_or(std::map<std::string, std::string>{});
    vouched.insert(compared_.begin(), compared_.end());
    compared_.clear();
    bool named = false;
    // The erase stands before the "or": the other way round, the first hit would short-circuit the
    // rest and leave their old fingerprints vouched for.
    for (const auto* entry : entries) named = vouched.erase(entry->fileName) > 0 || named;
    // No index vouches for a file while it changes: a write cut short leaves none, and the next one compares every
    // file with what it should say.
    if (named && index_) {
        std::filesystem::remove(place_ / UserPresetBundle::indexFileName);
        index_.reset();
        indexStamp_.reset();
    }
    std::size_t written = 0;
    while (written < entries.size()) {
        const auto* entry = entries[written++];
        replaceFile(place_ / entry->fileName, UserPresetBundleLayout::presetFile(*entry));
        names_.insert(entry->fileName);
        vouched[entry->fileName] = entry->fingerprint;
        // Asked only after a write, so each call gets at least one file done even when time is
        // already up. With five entries and a false answer after the second, it returns 2 and the
        // caller drops the first two.
        if (goOn && !goOn()) break;
    }
    writeIndex(vouched);
    return written;
}

void UserPresetBundleFolder::listWritten(const std::vector<Entry>& entries) {
    std::vector<Entry> there;
    std::set<std::string> named;
    // With a and b on disk and entries a and c, the manifest lists a, the file of b goes, and c
    // waits until it is written.
    for (const auto& entry : entries) {
        named.insert(entry.fileName);
        if (names_.contains(entry.fileName)) there.push_back(entry);
    }
    std::filesystem::create_directories(place_);
    exists_ = true;
    // The files first: a host reading the new manifest finds every file it names.
    const std::string manifest = UserPresetBundleLayout::manifest(there);
    if (manifest_ != manifest) writeManifest(manifest);
    for (auto name = names_.begin(); name != names_.end();) {
        if (UserPresetBundleLayout::isPresetFileName(*name) && !named.contains(*name)) {
            std::filesystem::remove(place_ / *name);
            name = names_.erase(name);
        } else {
            ++name;
        }
    }
}

// Call it only when replace has nothing left to write: the index made here takes every entry's
// fingerprint without looking at its file.
void UserPresetBundleFolder::finish(const std::vector<Entry>& entries) {
    listWritten(entries);
    // Under the list's lock no write is under way: a temporary file is one left by a write cut short.
    for (auto name = names_.begin(); name != names_.end();) {
        if (UserPresetBundleLayout::isTemporaryFileName(*name)) {
            std::filesystem::remove(place_ / *name);
            name = names_.erase(name);
        } else {
            ++name;
        }
    }
    std::map<std::string, std::string> all;
    for (const auto& entry : entries) all[entry.fileName] = entry.fingerprint;
    // A missing index differs even from an empty map, so an empty list still gets an index.
    if (index_ != all) writeIndex(all);
}

void UserPresetBundleFolder::writeIndex(const std::map<std::string, std::string>& fingerprints) {
    const auto file = place_ / UserPresetBundle::indexFileName;
    replaceFile(file, UserPresetBundleLayout::index(fingerprints));
    // Set only after the write has succeeded, so a throw leaves the old value; the new stamp keeps
    // isAsLeft from taking this write for another writer's.
    index_ = fingerprints;
    indexStamp_ = FileStamp::of(file);
}

void UserPresetBundleFolder::writeManifest(const std::string& manifest) {
    const auto file = place_ / UserPresetBundle::fileName;
    replaceFile(file, manifest);
    manifest_ = manifest;
    manifestStamp_ = FileStamp::of(file);
}

std::string UserPresetBundleFolder::failed(const std::exception& failure) const {
    const auto* described = dynamic_cast<const LocalizedError*>(&failure);
    const std::string why = described ? described->localizedDescription() : failure.what();
    SXLogTo(SXSettings::fileHandling(), OSLogType::error, "The presets for plug-in hosts", place_.string(),
            "could not be written:", why);
    return why;
}
