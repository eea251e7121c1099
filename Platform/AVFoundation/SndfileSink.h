#pragma once

#include "AudioFileSink.h"

#include "SndfileHandle.h"

#include <vector>

// A linear PCM file (WAV, AIFF/AIFC, CAF) written through libsndfile. Its header is kept true after every
// write, so a reader (or a crash) never meets a lying header.
class SndfileSink : public AudioFileSink {
public:
    SndfileSink(const std::filesystem::path& path, const AudioFileWriteFormat& format);
    ~SndfileSink() override;

    void write(const double* interleaved, AVAudioFrameCount frames) override;
    void seek(AVAudioFramePosition frame) override;
    void finish() override;

private:
    [[noreturn]] void fail(OSStatus code, const std::string& why) const;

    std::filesystem::path path_;
    SndfileHandle file_;
    UInt32 channels_ = 0;
    int bits_ = 0;
    bool isFloat_ = false;
    std::vector<int> ints_;
};
