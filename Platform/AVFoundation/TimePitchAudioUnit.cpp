#include "TimePitchAudioUnit.h"

#include "OSStatusError.h"
#include "OwnClockPull.h"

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
    : OwnClockAudioUnit(description, options) {}

void TimePitchAudioUnit::setRate(float rate) { storeClamped(rate_, rate, kMinimumRate, kMaximumRate); }
void TimePitchAudioUnit::setPitch(float cents) { storeClamped(pitch_, cents, kMinimumPitch, kMaximumPitch); }
void TimePitchAudioUnit::setOverlap(float overlap) { storeClamped(overlap_, overlap, kMinimumOverlap, kMaximumOverlap); }

void TimePitchAudioUnit::allocateRenderResources() {
    const RenderResourcesChange change(*this);
    if (renderResourcesAllocated()) return;
    const AVAudioFormat format = formatToAllocate("the time-pitch unit");
    AUAudioUnit::allocateRenderResources();
    vocoder_.allocate(std::max<uint32_t>(1, format.channelCount()), PhaseVocoder::windowSizeFor(format.sampleRate()),
                      maximumFramesToRender());
}

void TimePitchAudioUnit::deallocateRenderResources() {
    const RenderResourcesChange change(*this);
    AUAudioUnit::deallocateRenderResources();
    vocoder_.release();
}

OSStatus TimePitchAudioUnit::renderCall(const Call& call) noexcept {
    if (shouldBypassEffect() || !vocoder_.allocated()) {
        rejoin_ = true;
        return call.passThrough();
    }
    if (!call.writable) return kAudio_ParamError;
    // At first, and back from bypass, the vocoder's clock starts where the cycle's is.
    if (!vocoder_.anchored() || rejoin_) vocoder_.anchor(call.timestamp.mSampleTime);
    rejoin_ = false;
    const double pitchFactor = std::exp2(double(pitch()) / 1200.0);
    return vocoder_.render(call.out, call.outputs, call.frames, rate(), pitchFactor, overlap(),
                           ownClockPull(call.pull, call.timestamp));
}
