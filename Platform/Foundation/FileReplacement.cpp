#include "FileReplacement.h"

#include "FilePersistence.h"
#include "UUID.h"

#include <algorithm>
#include <climits>
#include <string>
#include <unistd.h>

namespace {

// The file a chain of symbolic links ends at, which need not exist yet; a chain longer than the system follows
// is left where it stopped.
std::filesystem::path linkedFile(std::filesystem::path path) {
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(path, error)) break;
        const auto link = std::filesystem::read_symlink(path, error);
        if (error) break;
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return path;
}

// The longest file name the folder takes.
std::size_t nameLimit(const std::filesystem::path& folder) {
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? std::size_t(limit) : NAME_MAX;
}

// A byte inside a UTF-8 character, after its first.
bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

FileReplacement::FileReplacement(const std::filesystem::path& target)
    : target_(target), destination_(linkedFile(target)) {
    const std::string tag = UUID().uuidString().substr(0, 8);
    // The extension is what follows the last dot, also in a name that starts with it (".caf", which the
    // library's own extension() takes for a stem).
    const std::string name = destination_.filename().string();
    const auto dot = name.rfind('.');
    std::string stem = name.substr(0, dot), extension = dot == std::string::npos ? "" : name.substr(dot);
    // The two dots and the tag are added to the name: a name near the limit gives up the end of its stem, whole
    // characters of it (an extension too long to leave room is no format's).
    const std::size_t room = nameLimit(destination_.parent_path()) - 2 - tag.size();
    if (extension.size() > room) extension.clear();
    std::size_t kept = std::min(stem.size(), room - extension.size());
    while (kept > 0 && kept < stem.size() && isContinuationByte(stem[kept])) --kept;
    stem.resize(kept);
    temporary_ = destination_.parent_path() / ("." + stem + "." + tag + extension);
}

FileReplacement::~FileReplacement() {
    if (committed_) return;
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
}

void FileReplacement::commit() {
    committed_ = true;  // from here on the temporary file is renamed or, on failure, removed
    FilePersistence::renameDurably(temporary_, destination_);
}
