/*
 * Changes the speed of audio while keeping its pitch, by reading spectra from the input at one
 * spacing and laying their resynthesis down at another. Once allocate has sized the buffers and
 * anchor has set the input clock, render fills input_ through haveInput, and synthesize turns one
 * window into one hop of finished samples in ready_. The channels share the scratch buffers,
 * analysisTime_ and primed_, so a window is worked through for every channel before the position
 * moves on.
 */
#include "PhaseVocoder.h"

#include <kissfft/kiss_fftr.h>

#include <numbers>

namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

float wrapped(float phase) { return phase - kTwoPi * std::nearbyint(phase / kTwoPi); }

}  // namespace

PhaseVocoder::~PhaseVocoder() { release(); }

// Doubles until the size reaches 0.046 s of samples: 44100 Hz asks for 2028.6 and gets 2048, 48000
// Hz asks for 2208 and gets 4096. It stops at 8192 whatever the rate.
uint32_t PhaseVocoder::windowSizeFor(double sampleRate) {
    uint32_t size = 256;
    while (size < 8192 && size < 0.046 * sampleRate) size *= 2;
    return size;
}

void PhaseVocoder::allocate(uint32_t channels, uint32_t windowSize, uint32_t maxFrames) {
    release();
    channels_ = std::clamp<uint32_t>(channels, 1, kMaximumChannels);
    // The real transform needs an even length, so an odd size loses its last sample.
    size_ = std::max<uint32_t>(16, windowSize & ~1u);
    bins_ = size_ / 2 + 1;
    near_ = size_ / 4;
    maxFrames_ = std::max<uint32_t>(1, maxFrames);
    // The longest span synthesize reads, near_ frames back plus one whole window, with room for
    // one pull.
    inputCapacity_ = size_ + near_ + maxFrames_;
    // render synthesizes only while fewer than maxFrames_ frames are ready, and a hop is at most a
    // third of a window, so one more hop still fits.
    readyCapacity_ = size_ / 3 + maxFrames_;
    window_.resize(size_);
    for (uint32_t n = 0; n < size_; ++n) window_[n] = 0.5f - 0.5f * std::cos(kTwoPi * float(n) / float(size_));
    frame_.assign(size_, 0.0f);
    complex_.assign(2 * std::size_t(bins_), 0.0f);
    input_.assign(std::size_t(channels_) * inputCapacity_, 0.0f);
    for (auto* perChannel : {&magnitude_, &phase_, &frequency_, &synthesisPhase_, &previousPhase_})
        perChannel->assign(std::size_t(channels_) * bins_, 0.0f);
    sum_.assign(std::size_t(channels_) * size_, 0.0f);
    ready_.assign(std::size_t(channels_) * readyCapacity_, 0.0f);
    for (auto* shared : {&nearMagnitude_, &nearPhase_}) shared->assign(bins_, 0.0f);
    windowSum_.assign(size_, 0.0f);
    pullList_ = AudioBufferListStorage(channels_);
    forward_ = kiss_fftr_alloc(int(size_), 0, nullptr, nullptr);
    inverse_ = kiss_fftr_alloc(int(size_), 1, nullptr, nullptr);
    readyCount_ = 0;
    anchored_ = primed_ = false;
}

// Clearing the pointers makes allocated() false and lets the destructor or the next allocate call
// this again without a double free.
void PhaseVocoder::release() {
    kiss_fftr_free(forward_);
    kiss_fftr_free(inverse_);
    forward_ = inverse_ = nullptr;
}

void PhaseVocoder::anchor(double inputSampleTime) {
    const auto start = int64_t(std::floor(inputSampleTime));
    // The windows before the first input frame read silence.
    inputStart_ = start - int64_t(near_);
    inputCount_ = near_;
    std::fill(input_.begin(), input_.end(), 0.0f);
    analysisTime_ = double(start);
    previousStart_ = start;
    // Makes the next window take its phases as read, instead of measuring an advance from a window
    // before the anchor.
    primed_ = false;
    anchored_ = true;
}

void PhaseVocoder::dropBefore(int64_t from) noexcept {
    if (from <= inputStart_) return;
    // Drops no more than is held, so the clock stays contiguous: with frames 100 to 109 held, a
    // `from` of 200 empties the buffer and leaves inputStart_ at 110, where haveInput goes on
    // pulling.
    const auto drop = uint32_t(std::min<int64_t>(from - inputStart_, inputCount_));
    for (uint32_t c = 0; c < channels_; ++c) {
        float* in = channelOf(input_, c, inputCapacity_);
        std::copy(in + drop, in + inputCount_, in);
    }
    inputCount_ -= drop;
    inputStart_ += drop;
}

void PhaseVocoder::analyse(uint32_t channel, int64_t start, float* magnitude, float* phase) noexcept {
    // The whole window must already be in input_, which haveInput sees to before synthesize runs.
    const float* in = channelOf(input_, channel, inputCapacity_) + (start - inputStart_);
    for (uint32_t n = 0; n < size_; ++n) frame_[n] = in[n] * window_[n];
    auto* spectrum = reinterpret_cast<kiss_fft_cpx*>(complex_.data());
    kiss_fftr(forward_, frame_.data(), spectrum);
    for (uint32_t k = 0; k < bins_; ++k) {
        magnitude[k] = std::hypot(spectrum[k].r, spectrum[k].i);
        phase[k] = std::atan2(spectrum[k].i, spectrum[k].r);
    }
}

void PhaseVocoder::synthesize(double rate, uint32_t hop) noexcept {
    const auto start = int64_t(std::llround(analysisTime_));
    const int64_t analysisHop = start - previousStart_;
    // The previous window measures the phase advance when it is near enough; else a window read for that.
    const bool fromPrevious = primed_ && analysisHop >= 1 && analysisHop <= int64_t(near_);
    const float distance = fromPrevious ? float(analysisHop) : float(near_);
    auto* spectrum = reinterpret_cast<kiss_fft_cpx*>(complex_.data());
    for (uint32_t c = 0; c < channels_; ++c) {
        float* magnitude = channelOf(magnitude_, c, bins_);
        float* phase = channelOf(phase_, c, bins_);
        float* frequency = channelOf(frequency_, c, bins_);
        float* previous = channelOf(previousPhase_, c, bins_);
        float* synthesis = channelOf(synthesisPhase_, c, bins_);
        analyse(c, start, magnitude, phase);
        const float* reference = previous;
        if (!fromPrevious) {
            analyse(c, start - int64_t(near_), nearMagnitude_.data(), nearPhase_.data());
            reference = nearPhase_.data();
        }
        for (uint32_t k = 0; k < bins_; ++k) {
            const float centre = kTwoPi * float(k) / float(size_);
            // The bin's centre predicts the advance, and the wrapped remainder corrects it. Over a
            // quarter window, an error of half a turn is two bins, so partials within two bins of
            // the centre are measured without ambiguity.
            frequency[k] = centre + wrapped(phase[k] - reference[k] - centre * distance) / distance;
            // Stored after the line above has read it, since `reference` may point at this same
            // array.
            previous[k] = phase[k];
        }
        // At first the phases as read; then each advances by its partial's frequency over the hop.
        for (uint32_t k = 0; k < bins_; ++k) {
            synthesis[k] = primed_ ? wrapped(synthesis[k] + frequency[k] * float(hop)) : phase[k];
            spectrum[k].r = magnitude[k] * std::cos(synthesis[k]);
            spectrum[k].i = magnitude[k] * std::sin(synthesis[k]);
        }
        kiss_fftri(inverse_, spectrum, frame_.data());
        float* sum = channelOf(sum_, c, size_);
        const float scale = 1.0f / float(size_);
        for (uint32_t n = 0; n < size_; ++n) sum[n] += frame_[n] * window_[n] * scale;
    }
    for (uint32_t n = 0; n < size_; ++n) windowSum_[n] += window_[n] * window_[n];

    // The first hop's samples have all their windows: normalise them by what the windows added up to (at the
    // start, where few windows overlap yet, no more than half the steady sum's gain) and hand them on.
    const float floor = 0.5f * 0.375f * float(size_) / float(hop);
    for (uint32_t c = 0; c < channels_; ++c) {
        float* sum = channelOf(sum_, c, size_);
        float* ready = channelOf(ready_, c, readyCapacity_) + readyCount_;
        for (uint32_t n = 0; n < hop; ++n) {
            const float y = sum[n] / std::max(windowSum_[n], floor);
            ready[n] = std::fabs(y) < 1e-30f ? 0.0f : y;  // no subnormals from rounding in the transforms
        }
        std::copy(sum + hop, sum + size_, sum);
        std::fill(sum + size_ - hop, sum + size_, 0.0f);
    }
    std::copy(windowSum_.begin() + hop, windowSum_.end(), windowSum_.begin());
    std::fill(windowSum_.end() - hop, windowSum_.end(), 0.0f);
    readyCount_ += hop;
    previousStart_ = start;
    primed_ = true;
    // The fraction is kept here and only `start` is rounded, so errors do not build up: steps of
    // 1126.4 from 0 read at 0, 1126, 2253 and 3379.
    analysisTime_ += double(hop) * rate;
}
