#include "PullingResampler.h"

#include <soxr.h>

#include <span>

PullingResampler::~PullingResampler() { release(); }

bool PullingResampler::allocate(uint32_t channels, uint32_t maxFrames, double inputRate, double outputRate,
                                bool variable) {
    release();
    if (channels == 0 || channels > kMaximumChannels || maxFrames == 0) return false;
    if (!std::isfinite(inputRate) || !std::isfinite(outputRate) || inputRate <= 0 || outputRate <= 0) return false;
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, variable ? SOXR_VR : 0);
    resampler_ = soxr_create(inputRate, outputRate, channels, &error, &io, &quality, nullptr);
    if (error || !resampler_) {
        release();
        return false;
    }
    channels_ = channels;
    maxFrames_ = maxFrames;
    inputRate_ = inputRate;
    outputRate_ = outputRate;
    input_.assign(std::size_t(channels) * maxFrames, 0.0f);
    madeCapacity_ = maxFrames + kLargestBurst;
    made_.assign(std::size_t(channels) * madeCapacity_, 0.0f);
    madeCount_ = 0;
    inputList_ = AudioBufferListStorage(channels);
    warmUp(inputRate / outputRate, variable);
    pendingStart_ = pendingCount_ = 0;
    anchored_ = false;
    silentRun_ = 0;
    outputTime_ = 0;
    return true;
}

void PullingResampler::growAtExtremes(double ratio) {
    // libsoxr's variable-rate stages keep their frames in buffers that only grow, and move what they still hold
    // to the front only once enough has been taken: how large each must become depends on where in a glide the
    // steps fell, which no run of short steps is sure to reach. One long step through silence at each extreme
    // ratio grows every one of them well past anything a step of a chunk can fill; what it makes is dropped.
    const double widest = std::max(ratio, 1 / ratio);
    const std::size_t room = std::size_t(std::ceil(kGrowFrames * widest)) + kGrowFrames;
    const std::vector<float> silence(kGrowFrames, 0.0f);
    std::vector<float> sink(std::size_t(channels_) * room);
    const float* in[kMaximumChannels] = {};
    float* to[kMaximumChannels] = {};
    for (uint32_t c = 0; c < channels_; ++c) {
        in[c] = silence.data();
        to[c] = sink.data() + std::size_t(c) * room;
    }
    for (const double at : {ratio, 1 / ratio}) {
        setRatio(at, 0);
        size_t used = 0, made = 0;
        soxr_process(resampler_, in, kGrowFrames, &used, to, room, &made);
        for (int round = 0; round < 8; ++round) soxr_process(resampler_, in, 0, &used, to, room, &made);
    }
    setRatio(ratio, 0);
}

void PullingResampler::warmUp(double ratio, bool variable) {
    if (variable) growAtExtremes(ratio);
    // libsoxr sizes its buffers over its first steps (in variable-rate mode, at each ratio): steps through silence
    // at the extreme ratios now make them as large as they will be. What it keeps of the silence is the stream's
    // start: its delay, heard as silence.
    const double extremes[] = {ratio, 1 / ratio, ratio, 1 / ratio, ratio};
    for (const double at : variable ? std::span<const double>(extremes) : std::span<const double>(extremes, 1)) {
        if (variable) setRatio(at, 256);  // gliding there, as a change of ratio does
        for (int round = 0; round < 256; ++round) {
            for (uint32_t c = 0; c < channels_; ++c) std::fill_n(inputChannel(c), kChunk, 0.0f);
            pendingStart_ = 0;
            pendingCount_ = std::min(kChunk, maxFrames_);
            step();
            madeCount_ = 0;
        }
    }
    if (variable) setRatio(1, 0);
}

void PullingResampler::release() {
    if (resampler_) soxr_delete(resampler_);
    resampler_ = nullptr;
}

void PullingResampler::setRatio(double ratio, std::size_t slew) {
    if (resampler_) soxr_set_io_ratio(resampler_, ratio, slew);
}

void PullingResampler::step() noexcept {
    const float* in[kMaximumChannels] = {};
    float* to[kMaximumChannels] = {};
    for (uint32_t c = 0; c < channels_; ++c) {
        in[c] = inputChannel(c) + pendingStart_;
        to[c] = madeChannel(c) + madeCount_;
    }
    size_t used = 0, made = 0;
    soxr_process(resampler_, in, std::min(pendingCount_, kChunk), &used, to, madeCapacity_ - madeCount_, &made);
    pendingStart_ += uint32_t(used);
    pendingCount_ -= uint32_t(used);
    madeCount_ += uint32_t(made);
}

void PullingResampler::handOut(float* const* out, uint32_t outputs, uint32_t frames) noexcept {
    const uint32_t ready = std::min(madeCount_, frames);
    for (uint32_t c = 0; c < outputs; ++c) {
        if (!out[c]) continue;
        if (c < channels_) std::copy_n(madeChannel(c), ready, out[c]);
        std::fill(out[c] + (c < channels_ ? ready : 0), out[c] + frames, 0.0f);
    }
    for (uint32_t c = 0; c < channels_; ++c) std::copy(madeChannel(c) + ready, madeChannel(c) + madeCount_, madeChannel(c));
    madeCount_ -= ready;
}
