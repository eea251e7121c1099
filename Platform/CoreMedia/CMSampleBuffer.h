#pragma once

#include "CMTime.h"

#include <cstddef>
#include <memory>
#include <vector>

// A run of audio frames with their rate, channel count and time: the samples interleaved as doubles in
// -1 ... 1 (the minimal sample buffer that asset reading hands to asset writing).
class CMSampleBuffer {
public:
    CMSampleBuffer(double sampleRate, std::size_t channels, std::vector<double> interleaved, CMTime presentationTime)
        : sampleRate_(sampleRate), channels_(channels), samples_(std::move(interleaved)), time_(presentationTime) {}

    double sampleRate() const { return sampleRate_; }
    std::size_t channelCount() const { return channels_; }
    std::size_t numSamples() const { return channels_ ? samples_.size() / channels_ : 0; }  // frames
    const std::vector<double>& samples() const { return samples_; }
    CMTime presentationTimeStamp() const { return time_; }

private:
    double sampleRate_;
    std::size_t channels_;
    std::vector<double> samples_;
    CMTime time_;
};
