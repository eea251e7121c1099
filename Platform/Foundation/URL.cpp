/*
 * Answers questions about a path's last component and builds new URLs with an extension added or
 * removed, working on the path's text without touching the disk.
 */
#include "URL.h"

namespace {

// The path without trailing separators, so that "/a/b/" has the last component "b".
std::filesystem::path trimmed(const std::filesystem::path& path) {
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

std::string URL::lastPathComponent() const {
    const auto path = trimmed(path_);
    if (path == "/") return "/";
    return path.filename().string();
}

std::string URL::pathExtension() const {
    const std::string name = lastPathComponent();
    const auto dot = name.rfind('.');
    // A leading dot marks a hidden name and a trailing dot has nothing after it, so ".profile" and
    // "a." have no extension.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "";
    return name.substr(dot + 1);
}

URL URL::appendingPathExtension(const std::string& extension) const {
    if (extension.empty()) return *this;
    return URL(trimmed(path_).string() + "." + extension);
}

URL URL::deletingPathExtension() const {
    const std::string extension = pathExtension();
    if (extension.empty()) return *this;
    std::string text = trimmed(path_).string();
    // The extra 1 takes the dot: "/a/b.json/" is trimmed to 9 characters, less 4 and 1, which
    // leaves "/a/b".
    return URL(text.substr(0, text.size() - extension.size() - 1));
}
