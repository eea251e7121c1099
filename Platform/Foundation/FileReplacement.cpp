#include "FileReplacement.h"

#include "NSError.h"
#include "UUID.h"

#include <cerrno>
#include <cstdio>
#include <string>

FileReplacement::FileReplacement(const std::filesystem::path& target) : target_(target) {
    const std::string tag = UUID().uuidString().substr(0, 8);
    // The extension is what follows the last dot, also in a name that starts with it (".caf", which the
    // library's own extension() takes for a stem).
    const std::string name = target_.filename().string();
    const auto dot = name.rfind('.');
    const std::string stem = name.substr(0, dot), extension = dot == std::string::npos ? "" : name.substr(dot);
    temporary_ = target_.parent_path() / ("." + stem + "." + tag + extension);
}

FileReplacement::~FileReplacement() {
    if (committed_) return;
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
}

void FileReplacement::commit() {
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        committed_ = true;
        throw NSError::withErrno(error, "Cannot replace " + target_.string());
    }
    committed_ = true;
}
