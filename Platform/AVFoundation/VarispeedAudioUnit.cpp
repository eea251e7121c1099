#include "VarispeedAudioUnit.h"

#include "AVAudioNode.h"
#include "OSStatusError.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Frames over which a new rate glides in, so that a change does not click.
constexpr size_t kRateSlew = 256;

}  // namespace

VarispeedAudioUnit::VarispeedAudioUnit(const AudioComponentDescription& description,
                                       AudioComponentInstantiationOptions options)
    : AUAudioUnit(description, options) {
    inputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::input,
                                        {AUAudioUnitBus::make(AVAudioNode::defaultFormat())});
    outputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::output,
                                         {AUAudioUnitBus::make(AVAudioNode::defaultFormat())});
    for (auto& busses : {inputs_, outputs_}) (*busses)[0]->setMaximumChannelCount(kMaximumChannels);
}

VarispeedAudioUnit::~VarispeedAudioUnit() { releaseResampler(); }

void VarispeedAudioUnit::setRate(float rate) {
    if (std::isnan(rate)) return;
    rate_.store(std::clamp(rate, kMinimumRate, kMaximumRate), std::memory_order_relaxed);
}

void VarispeedAudioUnit::releaseResampler() {
    if (resampler_) soxr_delete(resampler_);
    resampler_ = nullptr;
}

void VarispeedAudioUnit::allocateRenderResources() {
    const RenderResourcesChange change(*this);
    if (renderResourcesAllocated()) return;
    const AVAudioFormat format = (*outputs_)[0]->format();
    if (format.channelCount() > kMaximumChannels)
        throw OSStatusError(kAudioUnitErr_FormatNotSupported, "the varispeed unit processes at most 16 channels");
    AUAudioUnit::allocateRenderResources();
    channels_ = std::max<uint32_t>(1, format.channelCount());
    maxFrames_ = maximumFramesToRender();
    input_.assign(std::size_t(channels_) * maxFrames_, 0.0f);
    spare_.assign(std::size_t(channels_) * maxFrames_, 0.0f);
    inputList_ = AudioBufferListStorage(channels_);
    releaseResampler();
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_VR);
    // In variable-rate mode the rates give the largest ratio the stream will take.
    resampler_ = soxr_create(kMaximumRate, 1.0, channels_, &error, &io, &quality, nullptr);
    if (error || !resampler_) {
        releaseResampler();
        throw OSStatusError(kAudioUnitErr_FailedInitialization, "the varispeed unit has no resampler");
    }
    appliedRate_ = rate();
    soxr_set_io_ratio(resampler_, appliedRate_, 0);
    inputTimeSet_ = false;
}

void VarispeedAudioUnit::deallocateRenderResources() {
    const RenderResourcesChange change(*this);
    AUAudioUnit::deallocateRenderResources();
    releaseResampler();
}

AUInternalRenderBlock VarispeedAudioUnit::internalRenderBlock() {
    return [this](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp, AUAudioFrameCount frames, int64_t,
                  AudioBufferList* output, const AURenderEvent*, const AURenderPullInputBlock& pull) {
        return renderCycle(flags, timestamp, frames, output, pull);
    };
}

OSStatus VarispeedAudioUnit::renderCycle(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp,
                                         AUAudioFrameCount frames, AudioBufferList* output,
                                         const AURenderPullInputBlock& pull) noexcept {
    if (!pull) return kAudioUnitErr_NoConnection;
    if (!output || !timestamp) return kAudio_ParamError;
    const float speed = rate();
    // Bypassed, or never moved from rate 1: the input as it is, on the cycle's own clock.
    if (shouldBypassEffect() || !resampler_ || (speed == 1.0f && appliedRate_ == 1.0f && !inputTimeSet_))
        return pull(flags, timestamp, frames, 0, output);

    if (!inputTimeSet_) {
        inputTime_ = timestamp->mSampleTime;
        inputTimeSet_ = true;
    }
    if (speed != appliedRate_) {
        soxr_set_io_ratio(resampler_, speed, kRateSlew);
        appliedRate_ = speed;
    }
    const uint32_t outputs = std::min(output->mNumberBuffers, channels_);
    float* out[kMaximumChannels] = {};
    for (uint32_t c = 0; c < outputs; ++c) {
        out[c] = static_cast<float*>(output->mBuffers[c].mData);
        if (!out[c]) return kAudio_ParamError;
    }
    float* outPositions[kMaximumChannels] = {};
    const float* inPositions[kMaximumChannels] = {};
    std::vector<float>& scratch = input_;
    AUAudioFrameCount produced = 0;
    bool allSilent = true;
    // Each pull takes what the rate still needs, a little more for the resampler's own delay; a bounded number of
    // pulls, so that a resampler that holds everything back cannot keep the render thread here.
    for (int pulls = 0; produced < frames && pulls < 64; ++pulls) {
        const double wanted = std::ceil(double(frames - produced) * speed) + 16;
        // No pull is longer than this call: what the host asks of this unit it can render upstream too.
        const auto count = AUAudioFrameCount(std::clamp<double>(wanted, 1, std::min(frames, maxFrames_)));
        AudioBufferList* in = inputList_.list();
        in->mNumberBuffers = channels_;
        for (uint32_t c = 0; c < channels_; ++c)
            in->mBuffers[c] = {1, UInt32(count * sizeof(float)), scratch.data() + std::size_t(c) * maxFrames_};
        AudioTimeStamp inputTime = *timestamp;
        inputTime.mSampleTime = inputTime_;
        AudioUnitRenderActionFlags inputFlags = 0;
        if (OSStatus status = pull(&inputFlags, &inputTime, count, 0, in); status != noErr) return status;
        inputTime_ += count;
        allSilent = allSilent && (inputFlags & kAudioUnitRenderAction_OutputIsSilence) != 0;
        for (uint32_t c = 0; c < channels_; ++c) {
            inPositions[c] = static_cast<const float*>(in->mBuffers[c].mData);
            outPositions[c] = c < outputs ? out[c] + produced : nullptr;
        }
        // The resampler writes every channel; channels the output lacks go to spare memory and are dropped.
        for (uint32_t c = outputs; c < channels_; ++c) outPositions[c] = spare_.data() + std::size_t(c) * maxFrames_;
        size_t used = 0, made = 0;
        soxr_process(resampler_, inPositions, count, &used, outPositions, frames - produced, &made);
        produced += AUAudioFrameCount(made);
    }
    for (uint32_t c = 0; c < outputs; ++c) {
        std::fill(out[c] + produced, out[c] + frames, 0.0f);
        output->mBuffers[c].mDataByteSize = frames * sizeof(float);
    }
    (void)allSilent;  // the resampler's history may still sound: the output is never flagged silent
    return noErr;
}
