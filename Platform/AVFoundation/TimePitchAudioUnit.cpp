#include "TimePitchAudioUnit.h"

#include "AVAudioNode.h"
#include "OSStatusError.h"

#include <algorithm>
#include <cmath>

namespace {

void storeClamped(std::atomic<float>& to, float value, float lowest, float highest) {
    if (std::isnan(value)) return;
    to.store(std::clamp(value, lowest, highest), std::memory_order_relaxed);
}

}  // namespace

TimePitchAudioUnit::TimePitchAudioUnit(const AudioComponentDescription& description,
                                       AudioComponentInstantiationOptions options)
    : AUAudioUnit(description, options) {
    inputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::input,
                                        {AUAudioUnitBus::make(AVAudioNode::defaultFormat())});
    outputs_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::output,
                                         {AUAudioUnitBus::make(AVAudioNode::defaultFormat())});
    for (auto& busses : {inputs_, outputs_}) (*busses)[0]->setMaximumChannelCount(kMaximumChannels);
}

void TimePitchAudioUnit::setRate(float rate) { storeClamped(rate_, rate, kMinimumRate, kMaximumRate); }
void TimePitchAudioUnit::setPitch(float cents) { storeClamped(pitch_, cents, kMinimumPitch, kMaximumPitch); }
void TimePitchAudioUnit::setOverlap(float overlap) { storeClamped(overlap_, overlap, kMinimumOverlap, kMaximumOverlap); }

void TimePitchAudioUnit::allocateRenderResources() {
    const RenderResourcesChange change(*this);
    if (renderResourcesAllocated()) return;
    const AVAudioFormat format = (*outputs_)[0]->format();
    if (format.channelCount() > kMaximumChannels)
        throw OSStatusError(kAudioUnitErr_FormatNotSupported, "the time-pitch unit processes at most 16 channels");
    AUAudioUnit::allocateRenderResources();
    vocoder_.allocate(std::max<uint32_t>(1, format.channelCount()), PhaseVocoder::windowSizeFor(format.sampleRate()),
                      maximumFramesToRender());
}

void TimePitchAudioUnit::deallocateRenderResources() {
    const RenderResourcesChange change(*this);
    AUAudioUnit::deallocateRenderResources();
    vocoder_.release();
}

AUInternalRenderBlock TimePitchAudioUnit::internalRenderBlock() {
    return [this](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp, AUAudioFrameCount frames, int64_t,
                  AudioBufferList* output, const AURenderEvent*, const AURenderPullInputBlock& pull) {
        return renderCycle(flags, timestamp, frames, output, pull);
    };
}

OSStatus TimePitchAudioUnit::renderCycle(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp,
                                         AUAudioFrameCount frames, AudioBufferList* output,
                                         const AURenderPullInputBlock& pull) noexcept {
    if (!pull) return kAudioUnitErr_NoConnection;
    if (!output || !timestamp) return kAudio_ParamError;
    if (shouldBypassEffect() || !vocoder_.allocated()) {
        // Back from bypass, the vocoder's clock starts again where the cycle's is.
        if (vocoder_.allocated() && vocoder_.anchored()) vocoder_.anchor(timestamp->mSampleTime);
        return pull(flags, timestamp, frames, 0, output);
    }
    if (!vocoder_.anchored()) vocoder_.anchor(timestamp->mSampleTime);
    const uint32_t outputs = std::min(output->mNumberBuffers, kMaximumChannels);
    float* out[kMaximumChannels] = {};
    for (uint32_t c = 0; c < outputs; ++c) {
        out[c] = static_cast<float*>(output->mBuffers[c].mData);
        if (!out[c]) return kAudio_ParamError;
    }
    const double pitchFactor = std::exp2(double(pitch()) / 1200.0);
    const OSStatus status = vocoder_.render(
        out, outputs, frames, rate(), pitchFactor, overlap(),
        [&](double sampleTime, uint32_t count, AudioBufferList* in, bool* silent) {
            AudioTimeStamp inputTime = *timestamp;
            inputTime.mSampleTime = sampleTime;
            AudioUnitRenderActionFlags inputFlags = 0;
            const OSStatus pulled = pull(&inputFlags, &inputTime, count, 0, in);
            *silent = (inputFlags & kAudioUnitRenderAction_OutputIsSilence) != 0;
            return pulled;
        });
    if (status != noErr) return status;
    for (uint32_t c = 0; c < outputs; ++c) output->mBuffers[c].mDataByteSize = frames * sizeof(float);
    return noErr;
}
