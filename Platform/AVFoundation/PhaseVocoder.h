#pragma once

#include "CoreAudioTypes.h"
#include "OwnClockPull.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

struct kiss_fftr_state;

// Changes a stream's speed at its pitch: a phase vocoder that reads analysis windows from its input `rate`
// synthesis hops apart and overlap-adds resynthesised windows one synthesis hop apart (a window's length over
// `overlap`), every partial's phase advanced by its own frequency. It pulls its input on a clock of its
// own, as far ahead as the next window reaches, in pulls of at most the call's length; input it skips over is
// pulled and dropped, so that what lies upstream keeps time.
//
// Each partial's frequency comes from the phase advance between two windows at most a quarter window apart
// (the previous window when it is that close, else one read for the purpose), so that it holds at any rate.
// Set up and released off the render thread; `render` never allocates, locks or throws.
class PhaseVocoder {
public:
    static constexpr uint32_t kMaximumChannels = 16;

    PhaseVocoder() = default;
    ~PhaseVocoder();
    PhaseVocoder(const PhaseVocoder&) = delete;
    PhaseVocoder& operator=(const PhaseVocoder&) = delete;

    // The window for a sample rate: about 46 ms, a power of two.
    static uint32_t windowSizeFor(double sampleRate);

    void allocate(uint32_t channels, uint32_t windowSize, uint32_t maxFrames);
    void release();
    bool allocated() const { return forward_ != nullptr; }
    uint32_t channels() const { return channels_; }
    uint32_t windowSize() const { return size_; }

    bool anchored() const { return anchored_; }
    // Starts the input clock at `inputSampleTime`: what lies before it counts as silence.
    void anchor(double inputSampleTime);

    // Fills `frames` frames (at most the maximum) of `outputs` channels; `pull(sampleTime, count, list, silent)`
    // as for the resampler. rate: input frames per output frame; overlap: windows overlapping at each output
    // frame.
    template <typename Pull>
    OSStatus render(float* const* out, uint32_t outputs, uint32_t frames, double rate, double overlap,
                    Pull&& pull) noexcept;

private:
    // The input from `from` on up to `to` is in the buffer (pulled as needed), and nothing much before `from`.
    template <typename Pull>
    OSStatus haveInput(int64_t from, int64_t to, uint32_t frames, Pull& pull) noexcept;
    void dropBefore(int64_t from) noexcept;
    // Reads the windows at the analysis position and adds one resynthesised window to the output.
    void synthesize(double rate, uint32_t hop) noexcept;
    void analyse(uint32_t channel, int64_t start, float* magnitude, float* phase) noexcept;
    float* channelOf(std::vector<float>& v, uint32_t c, std::size_t stride) { return v.data() + std::size_t(c) * stride; }

    kiss_fftr_state* forward_ = nullptr;
    kiss_fftr_state* inverse_ = nullptr;
    uint32_t channels_ = 0, size_ = 0, bins_ = 0, maxFrames_ = 0, near_ = 0;
    std::vector<float> window_;
    std::vector<float> frame_;   // size_: one windowed frame
    std::vector<float> complex_; // 2 × bins_: one spectrum (interleaved re, im)
    // Per channel:
    std::vector<float> input_;   // inputCapacity_ each
    std::vector<float> magnitude_, phase_, frequency_, synthesisPhase_, previousPhase_;  // bins_ each
    std::vector<float> sum_;     // size_ each: the overlap-add in progress
    std::vector<float> ready_;   // readyCapacity_ each: finished output not yet handed out
    std::vector<float> nearMagnitude_, nearPhase_;  // bins_, shared
    std::vector<float> windowSum_;  // size_: the squared windows added under each sample of sum_
    AudioBufferListStorage pullList_;
    uint32_t inputCapacity_ = 0, readyCapacity_ = 0, readyCount_ = 0;
    int64_t inputStart_ = 0;      // input clock time of input_[0]
    uint32_t inputCount_ = 0;
    double analysisTime_ = 0;     // where the next window is read, on the input clock
    int64_t previousStart_ = 0;
    bool primed_ = false, anchored_ = false;
};

template <typename Pull>
OSStatus PhaseVocoder::haveInput(int64_t from, int64_t to, uint32_t frames, Pull& pull) noexcept {
    dropBefore(from);  // what no window reads any more
    while (inputStart_ + int64_t(inputCount_) < to) {
        const int64_t end = inputStart_ + int64_t(inputCount_);
        const auto count = uint32_t(std::clamp<int64_t>(to - end, 1, std::max<uint32_t>(1, frames)));
        AudioBufferList* list = pullList_.list();
        list->mNumberBuffers = channels_;
        for (uint32_t c = 0; c < channels_; ++c)
            list->mBuffers[c] = {1, UInt32(count * sizeof(float)), channelOf(input_, c, inputCapacity_) + inputCount_};
        bool silent = false;
        if (OSStatus status = pull(double(end), count, list, &silent); status != noErr) return status;
        for (uint32_t c = 0; c < channels_; ++c)
            keepPulled(list, c, channelOf(input_, c, inputCapacity_) + inputCount_, count, silent);
        inputCount_ += count;
        dropBefore(from);  // skipped input: pulled for the clock's sake, then dropped
    }
    return noErr;
}

template <typename Pull>
OSStatus PhaseVocoder::render(float* const* out, uint32_t outputs, uint32_t frames, double rate, double overlap,
                              Pull&& pull) noexcept {
    outputs = std::min(outputs, kMaximumChannels);
    frames = std::min(frames, maxFrames_);
    if (allocated()) {
        const auto hop = uint32_t(std::clamp<double>(std::round(size_ / overlap), 1, size_ / 3));
        while (readyCount_ < frames) {
            const auto start = int64_t(std::llround(analysisTime_));
            const int64_t earliest = start - int64_t(near_);
            if (OSStatus status = haveInput(earliest, start + int64_t(size_), frames, pull); status != noErr)
                return status;
            synthesize(rate, hop);
        }
    }
    for (uint32_t c = 0; c < outputs; ++c) {
        if (!out[c]) continue;
        if (c < channels_) {
            float* ready = channelOf(ready_, c, readyCapacity_);
            std::copy_n(ready, frames, out[c]);
        } else {
            std::fill_n(out[c], frames, 0.0f);
        }
    }
    if (allocated()) {
        for (uint32_t c = 0; c < channels_; ++c) {
            float* ready = channelOf(ready_, c, readyCapacity_);
            std::copy(ready + frames, ready + readyCount_, ready);
        }
        readyCount_ -= frames;
    }
    return noErr;
}
