#pragma once

#include "AudioFileSource.h"

#include <memory>
#include <vector>

// A compressed file (M4A/MP4/M4V/MOV, ADTS AAC, MP3) decoded through FFmpeg, opened as FFmpegInput
// allows. Opening decodes the whole stream once: that finds its exact length (the encoder's priming
// and padding left out where the file says how much there is) and refuses a file whose stream is
// damaged or changes its rate or channel count midway, so that reading later meets no surprise.
class FFmpegSource : public AudioFileSource {
public:
    explicit FFmpegSource(const std::filesystem::path& path);
    ~FFmpegSource() override;

    const AudioStreamBasicDescription& dataFormat() const override { return format_; }
    AVAudioFramePosition length() const override { return length_; }
    AVAudioFrameCount read(double* interleaved, AVAudioFrameCount frames) override;
    // Backwards starts decoding over from the beginning; forwards decodes up to the frame.
    void seek(AVAudioFramePosition frame) override;

private:
    class Decoding;
    // The next decoded frames, interleaved; false at the end of the stream.
    bool decodeNext(std::vector<double>& frames);

    std::filesystem::path path_;
    std::unique_ptr<Decoding> decoding_;
    AudioStreamBasicDescription format_;
    AVAudioFramePosition length_ = 0, position_ = 0;
    std::vector<double> pending_;  // decoded, not yet read
    std::size_t pendingAt_ = 0;    // in samples
};
