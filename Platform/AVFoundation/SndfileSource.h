#pragma once

#include "AudioFileSource.h"

#include "SndfileHandle.h"

#include <vector>

// A linear PCM file (WAV, AIFF/AIFC, CAF, AU) read through libsndfile. Its chunk list is checked before
// libsndfile sees it, and its header's counts against the file's size, so a truncated or lying file is
// refused at opening instead of being read short.
class SndfileSource : public AudioFileSource {
public:
    explicit SndfileSource(const std::filesystem::path& path);
    ~SndfileSource() override;

    const AudioStreamBasicDescription& dataFormat() const override { return format_; }
    AVAudioFramePosition length() const override { return length_; }
    AVAudioFrameCount read(double* interleaved, AVAudioFrameCount frames) override;
    void seek(AVAudioFramePosition frame) override;

private:
    [[noreturn]] void fail(OSStatus code, const std::string& why) const;

    std::filesystem::path path_;
    SndfileHandle file_;
    AudioStreamBasicDescription format_;
    AVAudioFramePosition length_ = 0, position_ = 0;
    bool isFloat_ = false;
    std::vector<int> ints_;  // integer data is read left-justified in 32 bits
};
