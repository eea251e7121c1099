#include "PullingResampler.h"

#include <soxr.h>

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
    spare_.assign(std::size_t(channels) * maxFrames, 0.0f);
    inputList_ = AudioBufferListStorage(channels);
    pendingStart_ = pendingCount_ = 0;
    anchored_ = false;
    silentRun_ = 0;
    return true;
}

void PullingResampler::release() {
    if (resampler_) soxr_delete(resampler_);
    resampler_ = nullptr;
}

void PullingResampler::setRatio(double ratio, std::size_t slew) {
    if (resampler_) soxr_set_io_ratio(resampler_, ratio, slew);
}

std::size_t PullingResampler::process(float* const* out, uint32_t outputs, uint32_t produced,
                                      uint32_t frames) noexcept {
    const float* in[kMaximumChannels] = {};
    float* to[kMaximumChannels] = {};
    for (uint32_t c = 0; c < channels_; ++c) {
        in[c] = inputChannel(c) + pendingStart_;
        to[c] = c < outputs && out[c] ? out[c] + produced : spare_.data() + std::size_t(c) * maxFrames_ + produced;
    }
    size_t used = 0, made = 0;
    soxr_process(resampler_, in, pendingCount_, &used, to, frames - produced, &made);
    pendingStart_ += uint32_t(used);
    pendingCount_ -= uint32_t(used);
    return made;
}
