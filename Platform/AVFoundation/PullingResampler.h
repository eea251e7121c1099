#pragma once

#include "CoreAudioTypes.h"
#include "OwnClockPull.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

struct soxr;

// Resamples a stream that it pulls on an input clock of its own: a render call for `frames` output frames pulls
// as many input frames as the ratio (input frames per output frame) needs, in pulls of at most the call's length,
// and keeps what the resampler has not taken yet for the next call, so that no input frame is lost or pulled
// twice. libsoxr does the resampling: at a fixed ratio, or in its variable-rate mode where the ratio may change
// between calls and glides there.
//
// Set up and released off the render thread; `render` never allocates, locks or throws.
class PullingResampler {
public:
    static constexpr uint32_t kMaximumChannels = 16;

    PullingResampler() = default;
    ~PullingResampler();
    PullingResampler(const PullingResampler&) = delete;
    PullingResampler& operator=(const PullingResampler&) = delete;

    // A fixed ratio of inputRate / outputRate, or (variable) any ratio up to inputRate / outputRate.
    // Returns false, holding nothing, when libsoxr refuses (channels outside 1 ... 16, rates not positive and finite).
    bool allocate(uint32_t channels, uint32_t maxFrames, double inputRate, double outputRate, bool variable);
    void release();
    bool allocated() const { return resampler_ != nullptr; }
    uint32_t channels() const { return channels_; }
    uint32_t maxFrames() const { return maxFrames_; }
    double inputRate() const { return inputRate_; }
    double outputRate() const { return outputRate_; }

    // Variable-rate mode only: the ratio the next render call glides to over `slew` output frames.
    void setRatio(double ratio, std::size_t slew);

    // The input clock: the sample time of the next frame pulled, and the output's, which each render call
    // advances by its frames. Unset until the first anchor.
    bool anchored() const { return anchored_; }
    void anchor(double inputSampleTime, double outputSampleTime = 0) {
        inputTime_ = inputSampleTime;
        outputTime_ = outputSampleTime;
        anchored_ = true;
    }
    double inputTime() const { return inputTime_; }
    double outputTime() const { return outputTime_; }
    // Every frame pulled since the input last sounded was silence, long enough that the resampler's history has
    // died out too: what comes out is silence.
    bool quiet() const { return silentRun_ >= kQuietAfter; }

    // Fills `outputs` channels of `out` with `frames` frames (at most maxFrames; channels past the resampler's
    // are left alone, channels of the resampler past `outputs` are dropped). `pull(sampleTime, count, list,
    // silent)` renders `count` input frames from `sampleTime` into the list's buffers and returns a status; a
    // failed pull ends the call with that status. What the resampler still holds back at the start is silence.
    template <typename Pull>
    OSStatus render(float* const* out, uint32_t outputs, uint32_t frames, double ratio, Pull&& pull) noexcept;

private:
    static constexpr uint64_t kQuietAfter = 16384;

    // One resampler step from the pending input into out + produced; returns the frames made.
    std::size_t process(float* const* out, uint32_t outputs, uint32_t produced, uint32_t frames) noexcept;
    float* inputChannel(uint32_t c) { return input_.data() + std::size_t(c) * maxFrames_; }

    soxr* resampler_ = nullptr;
    uint32_t channels_ = 0;
    uint32_t maxFrames_ = 0;
    double inputRate_ = 0, outputRate_ = 0;
    std::vector<float> input_;  // channels × maxFrames: the last pull, of which pendingCount_ frames are untaken
    std::vector<float> spare_;  // where channels the caller does not want are written
    AudioBufferListStorage inputList_;
    uint32_t pendingStart_ = 0, pendingCount_ = 0;
    double inputTime_ = 0, outputTime_ = 0;
    bool anchored_ = false;
    uint64_t silentRun_ = 0;
};

template <typename Pull>
OSStatus PullingResampler::render(float* const* out, uint32_t outputs, uint32_t frames, double ratio,
                                  Pull&& pull) noexcept {
    outputs = std::min(outputs, kMaximumChannels);
    frames = std::min(frames, maxFrames_);
    uint32_t produced = 0;
    if (resampler_ && frames > 0) {
        // Enough rounds for the largest ratio: each pull brings at most `frames` input frames.
        const int rounds = 64 + 2 * int(std::ceil(std::clamp(ratio, 0.0, 1e4)));
        for (int round = 0; produced < frames && round < rounds; ++round) {
            if (pendingCount_ == 0) {
                const double wanted = std::ceil(double(frames - produced) * ratio) + 16;
                const auto count = uint32_t(std::clamp<double>(wanted, 1, frames));
                AudioBufferList* list = inputList_.list();
                list->mNumberBuffers = channels_;
                for (uint32_t c = 0; c < channels_; ++c)
                    list->mBuffers[c] = {1, UInt32(count * sizeof(float)), inputChannel(c)};
                bool silent = false;
                if (OSStatus status = pull(inputTime_, count, list, &silent); status != noErr) return status;
                inputTime_ += count;
                for (uint32_t c = 0; c < channels_; ++c) keepPulled(list, c, inputChannel(c), count, silent);
                silentRun_ = silent ? silentRun_ + count : 0;
                pendingStart_ = 0;
                pendingCount_ = count;
            }
            produced += uint32_t(process(out, outputs, produced, frames));
        }
    }
    for (uint32_t c = 0; c < outputs; ++c)
        if (out[c]) std::fill(out[c] + produced, out[c] + frames, 0.0f);
    outputTime_ += frames;
    return noErr;
}
