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
// and keeps what it has pulled but not resampled yet for the next call, so that no input frame is lost or pulled
// twice. libsoxr does the resampling: at a fixed ratio, or in its variable-rate mode where the ratio may change
// between calls and glides there. libsoxr grows its buffers to what it is handed: it is handed the input in
// chunks of one length and room for all it makes, always, and its buffers are grown at set-up past anything such
// steps fill, so that it never grows them while rendering.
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

    static constexpr uint32_t kChunk = 64;            // input frames per resampler step
    static constexpr uint32_t kLargestBurst = 16384;  // room for what one step may make at most

    static constexpr uint32_t kGrowFrames = 8192;    // input frames of the one long step at each extreme ratio

    void warmUp(double ratio, bool variable);
    void growAtExtremes(double ratio);
    // One resampler step: up to a chunk of the pending input, all it makes into the made frames.
    void step() noexcept;
    // Hands out `frames` made frames (silence for what is missing).
    void handOut(float* const* out, uint32_t outputs, uint32_t frames) noexcept;
    float* inputChannel(uint32_t c) { return input_.data() + std::size_t(c) * maxFrames_; }
    float* madeChannel(uint32_t c) { return made_.data() + std::size_t(c) * madeCapacity_; }

    soxr* resampler_ = nullptr;
    uint32_t channels_ = 0;
    uint32_t maxFrames_ = 0;
    double inputRate_ = 0, outputRate_ = 0;
    std::vector<float> input_;  // channels × maxFrames: the last pull, of which pendingCount_ frames are untaken
    std::vector<float> made_;   // channels × madeCapacity_: resampled, not handed out yet
    uint32_t madeCapacity_ = 0, madeCount_ = 0;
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
    if (resampler_ && frames > 0) {
        // Enough pulls for the largest ratio: each brings at most `frames` input frames.
        const int rounds = 64 + 2 * int(std::ceil(std::clamp(ratio, 0.0, 1e4)));
        for (int round = 0; madeCount_ < frames && round < rounds; ++round) {
            if (pendingCount_ == 0) {
                const double wanted = std::ceil(double(frames - madeCount_) * ratio) + 16;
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
            while (pendingCount_ > 0 && madeCount_ < frames) step();
        }
    }
    handOut(out, outputs, frames);
    outputTime_ += frames;
    return noErr;
}
