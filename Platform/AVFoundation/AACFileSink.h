#pragma once

#include "AudioFileSink.h"

#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

// AAC-LC in an MP4 file of the M4A brand, through FFmpeg's own AAC encoder, looked up when a file is
// created: a build without it refuses with "AAC encoder not available", never writing something else.
// Frames gather into the encoder's frames of 1024; finish() encodes the last, shorter one, drains the
// encoder and writes the file's index, and only then is the file complete and readable.
class AACFileSink : public AudioFileSink {
public:
    AACFileSink(const std::filesystem::path& path, const AudioFileWriteFormat& format);
    ~AACFileSink() override;

    void write(const double* interleaved, AVAudioFrameCount frames) override;
    void finish() override;

    // The encoder looked up by name ("aac" unless a test asks for another, which may not exist).
    static void setEncoderNameForTesting(std::string name);

private:
    [[noreturn]] void fail(OSStatus code, const std::string& why);
    void encode(const AVFrame* frame);  // null: drain
    void release();

    std::filesystem::path path_;
    AVCodecContext* codec_ = nullptr;
    AVFormatContext* output_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int filled_ = 0;           // frames gathered in frame_
    int64_t nextPts_ = 0;      // of the next frame given to the encoder
    bool headerWritten_ = false;
    bool finished_ = false;
    bool failed_ = false;
};
