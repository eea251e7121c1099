#include "FileReplacement.h"

#include "NSError.h"
#include "UUID.h"

#include <cerrno>
#include <cstdio>

FileReplacement::FileReplacement(const std::filesystem::path& target) : target_(target) {
    const std::string tag = UUID().uuidString().substr(0, 8);
    temporary_ = target_.parent_path() / ("." + target_.stem().string() + "." + tag + target_.extension().string());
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
