#pragma once

#include "URL.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The folders a process keeps its files in, under the XDG base folders:
//   documents         $XDG_DATA_HOME/subhowl/Documents
//   caches            $XDG_CACHE_HOME/subhowl
//   shared container  $XDG_DATA_HOME/subhowl/Shared/<group identifier>  (shared by the app and the plug-in)
//   temporary         <system temporary folder>/subhowl-<uid>: private to the user (mode 0700)
// ($XDG_DATA_HOME defaults to ~/.local/share and $XDG_CACHE_HOME to ~/.cache.) Tests move all of them, and the home
// under one root with setRootForTesting. Folders are created when asked for.
class FileManager {
public:
    static FileManager& defaultManager();

    URL documentsDirectory() const;
    URL cachesDirectory() const;
    // The process's own temporary folder, which the framework fills and cleans. It is never the shared
    // system folder: created with mode 0700 and checked on every call (a real folder, not a link, owned by
    // this user, closed to others); when the usual folder fails the check (someone else made it), a fresh
    // private one is made and used from then on.
    URL temporaryDirectory() const;
    // The shared container of an app group; none for an empty identifier, when containers are made
    // unavailable, or when the folder cannot be created.
    std::optional<URL> containerURL(const std::string& groupIdentifier) const;

    // The user's home folder ($HOME, under a test root its "home"), not created; none when HOME names no absolute
    // folder.
    std::optional<URL> homeDirectoryForCurrentUser() const;

    // Everything under `root` (none: back to the XDG folders).
    void setRootForTesting(std::optional<std::filesystem::path> root);
    std::optional<std::filesystem::path> rootForTesting() const;
    void setSharedContainersAvailable(bool available);

    bool fileExists(const URL& url) const;
    // Whether two URLs name the same file: the same entry (through links, "..", extra separators), or,
    // where neither exists yet, the same path once resolved (stand-in extra).
    bool isSameFile(const URL& a, const URL& b) const;
    // The names directly inside a folder (not recursive), in the order the system lists them. Throws
    // NSError (POSIX domain) when the folder cannot be listed.
    std::vector<std::string> contentsOfDirectory(const std::string& path) const;
    // Removes a file or a whole folder; true when something was removed.
    bool removeItem(const URL& url) const;

private:
    std::filesystem::path dataHome() const;
    std::filesystem::path cacheHome() const;
    static std::filesystem::path ensured(const std::filesystem::path& folder);
    std::filesystem::path privateTemporaryFolder(const std::filesystem::path& usual) const;

    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> root_;
    bool containersAvailable_ = true;
    mutable std::optional<std::filesystem::path> fallbackTemporary_;  // made when the usual one was not ours
};
