#pragma once

#include "URL.h"

#include <nlohmann/json.hpp>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

// Where FilePersistence keeps a file.
struct PersistenceDirectory {
    enum class Kind { documents, caches, temporary, sharedContainer };

    Kind kind = Kind::documents;
    std::string appGroupName;  // for the shared container

    static PersistenceDirectory documents() { return {Kind::documents, {}}; }
    static PersistenceDirectory caches() { return {Kind::caches, {}}; }
    static PersistenceDirectory temporary() { return {Kind::temporary, {}}; }
    static PersistenceDirectory sharedContainer(std::string appGroupName) {
        return {Kind::sharedContainer, std::move(appGroupName)};
    }

    // The folder; throws NSError when the shared container is unavailable.
    URL url() const;
};

// Saves, reads, tests and removes named files in a PersistenceDirectory. A name may hold subfolders
// ("temp/Bass.subhowl.json"), created as needed, but never leaves the directory: an absolute name or
// one with a ".." component is refused. Every failure throws an NSError.
//
// Writes are atomic: the bytes go to a temporary file in the same folder, which is flushed to disk and
// then renamed over the target, so a failed or interrupted save leaves the previous file whole.
class FilePersistence {
public:
    // Saves a JSON value as compact text (nlohmann::json or nlohmann::ordered_json).
    template <typename Json>
        requires requires(const Json& value) { value.dump(); }
    static void save(const Json& value, const PersistenceDirectory& directory, const std::string& path) {
        saveData(value.dump(), directory, path);
    }
    static void saveData(const std::string& bytes, const PersistenceDirectory& directory, const std::string& path);

    // The file's JSON; throws for a missing or unreadable file and for text that is not JSON.
    static nlohmann::json retrieve(const std::string& path, const PersistenceDirectory& directory);
    static std::string retrieveData(const std::string& path, const PersistenceDirectory& directory);

    // Never throws: an unavailable directory or an invalid name answers false.
    static bool exists(const std::string& path, const PersistenceDirectory& directory) noexcept;
    // Removes the file or folder; throws when there is nothing to remove.
    static void remove(const std::string& path, const PersistenceDirectory& directory);
    static URL url(const std::string& path, const PersistenceDirectory& directory);

    // The atomic write underneath saveData, for any file.
    static void writeAtomically(const URL& file, const std::string& bytes);
    // Its last step, for a complete file written some other way: flushes `temporary` to disk, renames it over
    // `target` (same folder) and flushes the folder, so that after a crash the target is either the old file or the
    // whole new one. On failure the temporary file is removed and an NSError thrown; a folder that cannot be
    // flushed fails it too, with the new file already under the target's name.
    static void renameDurably(const std::filesystem::path& temporary, const std::filesystem::path& target);
    // The read underneath retrieveData, for any file: its bytes, in large blocks, but never more than `limit` of
    // them (a caller that refuses a longer file asks for one byte more than it takes, which tells a file that
    // grew since it was looked at too). Throws NSError when it cannot be opened or read.
    static std::string readContents(const std::filesystem::path& file,
                                    std::size_t limit = std::numeric_limits<std::size_t>::max());
    // The same read from a descriptor the caller opened and still owns (it is left open); `name` names it in the
    // error. Throws NSError when it cannot be read.
    static std::string readContents(int descriptor, const std::string& name,
                                    std::size_t limit = std::numeric_limits<std::size_t>::max());

    // Tests: called with the temporary file once it is complete and flushed, just before the rename. A hook that
    // throws interrupts the write there: the temporary file is removed and the write fails, with the system's error
    // a thrown std::system_error carries (ENOSPC: a full disk), else as interrupted (none: no hook).
    static void setBeforeRenameForTesting(std::function<void(const std::filesystem::path& temporary)> hook);
    // Tests: what flushes an open file or folder to disk in place of fsync (none: fsync again). It answers as
    // fsync does (0, or -1 with errno set), so that a test sees each flush a durable rename makes, and in which
    // order, and can make one fail.
    static void setSyncForTesting(std::function<int(int descriptor)> sync);
};
