#pragma once

#include "AudioFileSink.h"

#include <memory>
#include <vector>

struct sf_private_tag;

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
    struct Closer {
        void operator()(sf_private_tag* file) const;
    };
    [[noreturn]] void fail(OSStatus code, const std::string& why) const;

    std::filesystem::path path_;
    std::unique_ptr<sf_private_tag, Closer> file_;
    UInt32 channels_ = 0;
    int bits_ = 0;
    bool isFloat_ = false;
    std::vector<int> ints_;
};
