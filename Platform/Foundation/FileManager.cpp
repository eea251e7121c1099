/*
 * Works out the folders a process keeps its files in and answers simple questions about files on
 * disk. A folder call takes its base from the test root if one is set, else from the environment,
 * adds its own subfolder and wraps the result in a file URL. The mutex guards the root, the
 * container switch and the remembered fallback temporary folder. It is not recursive, so a method
 * that holds it must not call another that takes it. The file queries and the removal use none of
 * this state and take no lock.
 */
#include "FileManager.h"

#include "NSError.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* productFolder = "subhowl";

// The variable counts only when it holds an absolute path: XDG_DATA_HOME=share is ignored, and
// HOME=/home/u then gives /home/u/.local/share. With HOME unset or empty, the system's temporary
// folder serves as the base.
std::filesystem::path xdgFolder(const char* variable, const char* fallbackUnderHome) {
    if (const char* value = std::getenv(variable); value && *value == '/') return value;
    const char* home = std::getenv("HOME");
    std::filesystem::path base = home && *home ? home : std::filesystem::temp_directory_path().string();
    return base / fallbackUnderHome;
}

}  // namespace

FileManager& FileManager::defaultManager() {
    static FileManager manager;
    return manager;
}

std::filesystem::path FileManager::ensured(const std::filesystem::path& folder) {
    // The error is dropped: the caller gets the path even when the folder could not be made, and
    // finds out on first use.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder;
}

std::filesystem::path FileManager::dataHome() const {
    std::lock_guard lock(mutex_);
    return root_ ? *root_ / "data" : xdgFolder("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path FileManager::cacheHome() const {
    std::lock_guard lock(mutex_);
    return root_ ? *root_ / "cache" : xdgFolder("XDG_CACHE_HOME", ".cache");
}

URL FileManager::documentsDirectory() const {
    return URL::fileURLWithPath(ensured(dataHome() / productFolder / "Documents"));
}

URL FileManager::cachesDirectory() const { return URL::fileURLWithPath(ensured(cacheHome() / productFolder)); }

namespace {

// A folder only this user can enter: a real directory (not a link to one), owned by us, mode 0700.
bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

}  // namespace

// Must be called with the mutex held, since it reads and writes fallbackTemporary_. It tries the
// usual folder, then the fallback an earlier call made, then a new one.
std::filesystem::path FileManager::privateTemporaryFolder(const std::filesystem::path& usual) const {
    // mkdir never follows a link at the path and keeps an existing entry: the check decides whether it is ours.
    if (::mkdir(usual.c_str(), 0700) != 0 && errno != EEXIST) {
        // The parent may be missing, as under a new test root, so it is made and mkdir tried once
        // more. The second result is not looked at, because the check below decides.
        std::error_code error;
        std::filesystem::create_directories(usual.parent_path(), error);
        ::mkdir(usual.c_str(), 0700);
    }
    if (isPrivateFolder(usual)) return usual;
    // Checked again at each use: the folder may have been removed or changed since it was made.
    if (fallbackTemporary_ && isPrivateFolder(*fallbackTemporary_)) return *fallbackTemporary_;
    std::string pattern = usual.string() + "-XXXXXX";
    // mkdtemp creates the folder with mode 0700 and replaces the six X's in place, so pattern then
    // holds the real name, such as /tmp/subhowl-1000-a1B2c3.
    if (::mkdtemp(pattern.data())) {
        fallbackTemporary_ = pattern;
        return pattern;
    }
    return usual;  // nothing better could be made; the caller's writes will fail there rather than leak
}

URL FileManager::temporaryDirectory() const {
    std::lock_guard lock(mutex_);
    const auto usual = root_ ? *root_ / "tmp"
                             : std::filesystem::temp_directory_path() / ("subhowl-" + std::to_string(::geteuid()));
    return URL::fileURLWithPath(privateTemporaryFolder(usual));
}

std::optional<URL> FileManager::containerURL(const std::string& groupIdentifier) const {
    {
        // The lock ends with this block because dataHome() below takes the same mutex; holding it
        // until then would deadlock.
        std::lock_guard lock(mutex_);
        if (!containersAvailable_) return std::nullopt;
    }
    // The identifier names one folder: nothing that could climb out of the shared folder.
    if (groupIdentifier.empty() || groupIdentifier == "." || groupIdentifier == ".." ||
        groupIdentifier.find('/') != std::string::npos)
        return std::nullopt;
    const auto folder = dataHome() / productFolder / "Shared" / groupIdentifier;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // What counts is whether a folder stands there now, so the error of the creation itself is not
    // consulted.
    if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
    return URL::fileURLWithPath(folder);
}

std::optional<URL> FileManager::homeDirectoryForCurrentUser() const {
    std::lock_guard lock(mutex_);
    if (root_) return URL::fileURLWithPath(*root_ / "home");
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') return std::nullopt;
    return URL::fileURLWithPath(home);
}

void FileManager::setRootForTesting(std::optional<std::filesystem::path> root) {
    std::lock_guard lock(mutex_);
    root_ = std::move(root);
    // A fallback made under the old root would otherwise still be handed out under the new one.
    fallbackTemporary_.reset();
}

std::optional<std::filesystem::path> FileManager::rootForTesting() const {
    std::lock_guard lock(mutex_);
    return root_;
}

void FileManager::setSharedContainersAvailable(bool available) {
    std::lock_guard lock(mutex_);
    containersAvailable_ = available;
}

bool FileManager::fileExists(const URL& url) const {
    std::error_code error;
    return std::filesystem::exists(url.fileSystemPath(), error);
}

bool FileManager::isSameFile(const URL& a, const URL& b) const {
    std::error_code error;
    // This compares the entries on disk, so it can only succeed for files that exist. For the
    // others the paths are compared once resolved: /a/x/../f equals /a/f when x does not exist.
    if (std::filesystem::equivalent(a.fileSystemPath(), b.fileSystemPath(), error)) return true;
    return std::filesystem::weakly_canonical(a.fileSystemPath(), error) ==
           std::filesystem::weakly_canonical(b.fileSystemPath(), error);
}

bool FileManager::removeItem(const URL& url) const {
    std::error_code error;
    // On failure remove_all returns the largest count, which is also above zero, so the error has
    // to be tested as well. A missing path gives 0 without an error, hence false.
    return std::filesystem::remove_all(url.fileSystemPath(), error) > 0 && !error;
}

std::vector<std::string> FileManager::contentsOfDirectory(const std::string& path) const {
    std::vector<std::string> names;
    std::error_code error;
    // Opening and stepping both report through error instead of throwing. A failure midway ends
    // the loop and throws below, so a partial list is not returned.
    for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    if (error) throw NSError::withErrno(error.value(), "The folder \u201c" + path + "\u201d cannot be listed");
    return names;
}
