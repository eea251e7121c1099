#include "VarispeedAudioUnit.h"

#include "OSStatusError.h"
#include "OwnClockPull.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Frames over which a new rate glides in, so that a change does not click.
constexpr size_t kRateSlew = 256;

}  // namespace

VarispeedAudioUnit::VarispeedAudioUnit(const AudioComponentDescription& description,
                                       AudioComponentInstantiationOptions options)
    : OwnClockAudioUnit(description, options) {}

VarispeedAudioUnit::~VarispeedAudioUnit() = default;

void VarispeedAudioUnit::setRate(float rate) {
    if (std::isnan(rate)) return;
    rate_.store(std::clamp(rate, kMinimumRate, kMaximumRate), std::memory_order_relaxed);
}

void VarispeedAudioUnit::allocateRenderResources() {
    const RenderResourcesChange change(*this);
    if (renderResourcesAllocated()) return;
    const AVAudioFormat format = formatToAllocate("the varispeed unit");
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

OSStatus VarispeedAudioUnit::renderCall(const Call& call) noexcept {
    const float speed = rate();
    // Bypassed, or never moved from rate 1: the input as it is, on the cycle's own clock.
    if (shouldBypassEffect() || !resampler_.allocated() || (speed == 1.0f && appliedRate_ == 1.0f && !resampler_.anchored()))
        return call.passThrough();
    if (!call.writable) return kAudio_ParamError;
    if (!resampler_.anchored()) resampler_.anchor(call.timestamp.mSampleTime);
    if (speed != appliedRate_) {
        resampler_.setRatio(speed, kRateSlew);
        appliedRate_ = speed;
    }
    // The resampler's history may still sound: the output is never flagged silent.
    return resampler_.render(call.out, call.outputs, call.frames, speed, ownClockPull(call.pull, call.timestamp));
}
