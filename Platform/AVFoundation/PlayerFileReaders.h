#pragma once

#include "AVAudioFile.h"
#include "AudioFileStamp.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

// The reader of a player node's last segment, kept open for the node's next segment of the same file: opening a long
// compressed file reads its container's whole index (milliseconds for an hour of MP4), seeking an open reader does
// not. A reader is reused only while its file on disk is the one it opened (the same AudioFileStamp); otherwise the
// file is opened again, which refuses a file that is gone or cannot be read.
//
// Threads: any; a segment gives its reader back on the thread that releases it (never the render thread).
class PlayerFileReaders {
public:
    struct Reader {
        std::unique_ptr<AVAudioFile> file;
        std::optional<AudioFileStamp> stamp;  // of the file it opened
    };

    // A reader of the file at `url`, at any position. Throws what opening the file throws.
    Reader take(const std::filesystem::path& url);
    // Keeps a reader that read without failing, for the next take (the one kept before is closed).
    void giveBack(Reader reader);

private:
    std::mutex mutex_;
    Reader kept_;
};
