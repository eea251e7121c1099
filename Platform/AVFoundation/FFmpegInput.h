#pragma once

#include <filesystem>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVStream;

// A compressed audio file opened for demuxing, with the care outside input needs: only the given path
// is opened (the "file" protocol alone, whatever the name looks like), only the MP4/MOV, ADTS AAC and
// MP3 demuxers may take it (so a crafted file cannot make the library reach other files or addresses,
// or run a demuxer of another format), its audio must be AAC or MP3, and its rate and channel count
// are checked before a decoder is made for it. Failures throw AVAudioFileError naming the path.
class FFmpegInput {
public:
    explicit FFmpegInput(const std::filesystem::path& path);
    ~FFmpegInput();
    FFmpegInput(const FFmpegInput&) = delete;
    FFmpegInput& operator=(const FFmpegInput&) = delete;

    AVFormatContext* context() const { return context_; }
    // The file's audio stream (the others are discarded while demuxing).
    AVStream* audioStream() const;
    int audioStreamIndex() const { return streamIndex_; }

    // "Invalid data found when processing input" ...
    static std::string errorText(int code);
    // The library's process-wide settings (quiet logging, a bound on any one allocation), set once.
    static void configureLibrary();

private:
    std::filesystem::path path_;
    AVFormatContext* context_ = nullptr;
    int streamIndex_ = -1;
};
