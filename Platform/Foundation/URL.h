#pragma once

#include <filesystem>
#include <string>

// A file URL: a path on the local file system.
class URL {
public:
    URL() = default;
    static URL fileURLWithPath(const std::filesystem::path& path) { return URL(path); }

    const std::filesystem::path& fileSystemPath() const { return path_; }
    std::string path() const { return path_.string(); }
    // "file://" followed by the path.
    std::string absoluteString() const { return "file://" + path_.string(); }
    std::string description() const { return absoluteString(); }

    // The last component ("b.json" of "/a/b.json"), and its extension without the dot ("json"; "" for none).
    std::string lastPathComponent() const;
    std::string pathExtension() const;

    URL appendingPathComponent(const std::string& component) const { return URL(path_ / component); }
    URL appendingPathExtension(const std::string& extension) const;
    URL deletingLastPathComponent() const { return URL(path_.parent_path()); }
    URL deletingPathExtension() const;

    bool isEmpty() const { return path_.empty(); }
    bool operator==(const URL& other) const { return path_ == other.path_; }

private:
    explicit URL(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};
