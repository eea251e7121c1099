#pragma once

#include "FFmpegStreamIndex.h"

#include <filesystem>
#include <memory>

// The counting passes of compressed files, kept for the process and keyed by the file's path, size and modification
// time (its AudioFileStamp): a file is counted once however often it is opened (by any thread: a second opening waits
// for the pass under way), and again once it has changed. A pass that fails is not kept. The passes of the kFiles
// files opened last are kept.
class FFmpegStreamIndexCache {
public:
    static constexpr std::size_t kFiles = 16;

    // The file's index, counted now unless it is kept; throws what the counting pass throws.
    static std::shared_ptr<const FFmpegStreamIndex> indexOf(const std::filesystem::path& path);
};
