#include "VarispeedAudioUnit.h"

#include "AVAudioNode.h"
#include "OSStatusError.h"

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

VarispeedAudioUnit::~VarispeedAudioUnit() = default;

void VarispeedAudioUnit::setRate(float rate) {
    if (std::isnan(rate)) return;
    rate_.store(std::clamp(rate, kMinimumRate, kMaximumRate), std::memory_order_relaxed);
}

void VarispeedAudioUnit::allocateRenderResources() {
    const RenderResourcesChange change(*this);
    if (renderResourcesAllocated()) return;
    const AVAudioFormat format = (*outputs_)[0]->format();
    if (format.channelCount() > kMaximumChannels)
        throw OSStatusError(kAudioUnitErr_FormatNotSupported, "the varispeed unit processes at most 16 channels");
    AUAudioUnit::allocateRenderResources();
    // In variable-rate mode the rates give the largest ratio the stream will take.
    if (!resampler_.allocate(std::max<uint32_t>(1, format.channelCount()), maximumFramesToRender(), kMaximumRate, 1.0,
                             true))
        throw OSStatusError(kAudioUnitErr_FailedInitialization, "the varispeed unit has no resampler");
    appliedRate_ = rate();
    resampler_.setRatio(appliedRate_, 0);
}

void VarispeedAudioUnit::deallocateRenderResources() {
    const RenderResourcesChange change(*this);
    AUAudioUnit::deallocateRenderResources();
    resampler_.release();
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
    if (shouldBypassEffect() || !resampler_.allocated() || (speed == 1.0f && appliedRate_ == 1.0f && !resampler_.anchored()))
        return pull(flags, timestamp, frames, 0, output);

    if (!resampler_.anchored()) resampler_.anchor(timestamp->mSampleTime);
    if (speed != appliedRate_) {
        resampler_.setRatio(speed, kRateSlew);
        appliedRate_ = speed;
    }
    const uint32_t outputs = std::min(output->mNumberBuffers, resampler_.channels());
    float* out[kMaximumChannels] = {};
    for (uint32_t c = 0; c < outputs; ++c) {
        out[c] = static_cast<float*>(output->mBuffers[c].mData);
        if (!out[c]) return kAudio_ParamError;
    }
    const OSStatus status = resampler_.render(
        out, outputs, frames, speed, [&](double sampleTime, uint32_t count, AudioBufferList* in, bool* silent) {
            AudioTimeStamp inputTime = *timestamp;
            inputTime.mSampleTime = sampleTime;
            AudioUnitRenderActionFlags inputFlags = 0;
            const OSStatus pulled = pull(&inputFlags, &inputTime, count, 0, in);
            *silent = (inputFlags & kAudioUnitRenderAction_OutputIsSilence) != 0;
            return pulled;
        });
    if (status != noErr) return status;
    // The resampler's history may still sound: the output is never flagged silent.
    for (uint32_t c = 0; c < outputs; ++c) output->mBuffers[c].mDataByteSize = frames * sizeof(float);
    return noErr;
}
