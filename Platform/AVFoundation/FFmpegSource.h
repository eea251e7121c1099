#pragma once

#include "AudioFileSource.h"
#include "FFmpegStreamIndex.h"

#include <memory>
#include <vector>

class FFmpegDecoding;

// A compressed file (M4A/MP4/M4V/MOV, ADTS AAC, MP3) decoded through FFmpeg, opened as FFmpegInput allows. Its
// format, exact length and seek points come from one counting pass over the whole stream, taken at the file's first
// opening and kept for the process (FFmpegStreamIndexCache): opening it again decodes nothing.
//
// A seek starts the decoder afresh at the latest seek point that leaves it the preroll it needs (unless decoding on
// from the read position is shorter) and decodes from there to the frame: a seek costs the same anywhere in the file,
// and gives the samples a decoding from the start gives. (Bands an AAC encoder filled with noise are an exception: the
// decoder draws their noise from a generator that has run through every frame before, so after a seek they hold
// other noise of the same level.)
class FFmpegSource : public AudioFileSource {
public:
    explicit FFmpegSource(const std::filesystem::path& path);
    ~FFmpegSource() override;

    const AudioStreamBasicDescription& dataFormat() const override { return format_; }
    AVAudioFramePosition length() const override { return length_; }
    AVAudioFrameCount read(double* interleaved, AVAudioFrameCount frames) override;
    void seek(AVAudioFramePosition frame) override;

private:
    // The next decoded frames, interleaved; false at the end of the stream.
    bool decodeNext(std::vector<double>& frames);
    // Decoding starts afresh at the point (a fresh opening without one, or when the demuxer cannot land on it).
    void restartFrom(const FFmpegStreamIndex::SeekPoint* point);

    std::filesystem::path path_;
    std::shared_ptr<const FFmpegStreamIndex> index_;
    std::unique_ptr<FFmpegDecoding> decoding_;
    AudioStreamBasicDescription format_;
    AVAudioFramePosition length_ = 0, position_ = 0;
    std::vector<double> pending_;  // decoded, not yet read
    std::size_t pendingAt_ = 0;    // in samples
};
