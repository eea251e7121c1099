#include "FileManager.h"

#include <cstdlib>

namespace {

constexpr const char* productFolder = "subhowl";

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

URL FileManager::temporaryDirectory() const {
    {
        std::lock_guard lock(mutex_);
        if (root_) return URL::fileURLWithPath(ensured(*root_ / "tmp"));
    }
    return URL::fileURLWithPath(std::filesystem::temp_directory_path());
}

std::optional<URL> FileManager::containerURL(const std::string& groupIdentifier) const {
    {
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
    if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
    return URL::fileURLWithPath(folder);
}

void FileManager::setRootForTesting(std::optional<std::filesystem::path> root) {
    std::lock_guard lock(mutex_);
    root_ = std::move(root);
}

void FileManager::setSharedContainersAvailable(bool available) {
    std::lock_guard lock(mutex_);
    containersAvailable_ = available;
}

bool FileManager::fileExists(const URL& url) const {
    std::error_code error;
    return std::filesystem::exists(url.fileSystemPath(), error);
}

bool FileManager::removeItem(const URL& url) const {
    std::error_code error;
    return std::filesystem::remove_all(url.fileSystemPath(), error) > 0 && !error;
}
