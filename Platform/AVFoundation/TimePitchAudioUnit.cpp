/*
 * Changes speed and pitch separately by chaining two stages. In each render the resampler pulls
 * stretched frames from the vocoder, which in turn pulls the unit's input. Setters only store
 * clamped atomics; renderCall reads them and works out both stages' ratios, so the stages
 * themselves are touched only by rendering and by allocation, which keep out of each other's way
 * through RenderResourcesChange.
 */
#include "TimePitchAudioUnit.h"

#include "OSStatusError.h"
#include "OwnClockPull.h"

#include <algorithm>
#include <cmath>

namespace {

void storeClamped(std::atomic<float>& to, float value, float lowest, float highest) {
    // clamp would return NaN unchanged, as its comparisons are all false.
    if (std::isnan(value)) return;
    to.store(std::clamp(value, lowest, highest), std::memory_order_relaxed);
}

// Frames over which a new pitch glides in, so that a change does not click.
constexpr std::size_t kPitchSlew = 256;

}  // namespace

TimePitchAudioUnit::TimePitchAudioUnit(const AudioComponentDescription& description,
                                       AudioComponentInstantiationOptions options)
    : OwnClockAudioUnit(description, options) {}

void TimePitchAudioUnit::setRate(float rate) { storeClamped(rate_, rate, kMinimumRate, kMaximumRate); }
void TimePitchAudioUnit::setPitch(float cents) { storeClamped(pitch_, cents, kMinimumPitch, kMaximumPitch); }
void TimePitchAudioUnit::setOverlap(float overlap) { storeClamped(overlap_, overlap, kMinimumOverlap, kMaximumOverlap); }

void TimePitchAudioUnit::allocateRenderResources() {
    // Closes the unit to new renders and waits out running ones before the stages change; its
    // destructor reopens the unit if resources are allocated.
    const RenderResourcesChange change(*this);
    if (renderResourcesAllocated()) return;
    const AVAudioFormat format = formatToAllocate("the time-pitch unit");
    AUAudioUnit::allocateRenderResources();
    const uint32_t channels = std::max<uint32_t>(1, format.channelCount());
    vocoder_.allocate(channels, PhaseVocoder::windowSizeFor(format.sampleRate()), maximumFramesToRender());
    // Variable rate up to the largest pitch factor, two octaves.
    if (!resampler_.allocate(channels, maximumFramesToRender(), 4.0, 1.0, true))
        throw OSStatusError(kAudioUnitErr_FailedInitialization, "the time-pitch unit has no resampler");
    // 1200 cents give a factor of 2, -2400 give 0.25. The ratio is set without a glide, as nothing
    // has played yet.
    appliedPitch_ = std::exp2(double(pitch()) / 1200.0);
    resampler_.setRatio(appliedPitch_, 0);
}

void TimePitchAudioUnit::deallocateRenderResources() {
    const RenderResourcesChange change(*this);
    AUAudioUnit::deallocateRenderResources();
    vocoder_.release();
    resampler_.release();
}

OSStatus TimePitchAudioUnit::renderCall(const Call& call) noexcept {
    if (shouldBypassEffect() || !vocoder_.allocated() || !resampler_.allocated()) {
        // Remembered so that the next processed call anchors the vocoder anew, as the cycle's
        // clock ran on without it.
        rejoin_ = true;
        return call.passThrough();
    }
    if (!call.writable) return kAudio_ParamError;
    // At first, and back from bypass, the vocoder's clock starts where the cycle's is.
    if (!vocoder_.anchored() || rejoin_) vocoder_.anchor(call.timestamp.mSampleTime);
    rejoin_ = false;
    const double factor = std::exp2(double(pitch()) / 1200.0);
    // An exact comparison is enough: an unchanged pitch computes the same factor again.
    if (factor != appliedPitch_) {
        resampler_.setRatio(factor, kPitchSlew);
        appliedPitch_ = factor;
    }
    // At rate 1 and 1200 cents this is 0.5: the vocoder makes the sound twice as long, and the
    // resampler, playing at factor 2, brings it back to its original duration an octave up.
    const double stretch = double(rate()) / factor, overlapping = overlap();
    const uint32_t channels = resampler_.channels();
    return resampler_.render(call.out, call.outputs, call.frames, factor,
                             [&](double, uint32_t count, AudioBufferList* list, bool* silent) {
                                 // The vocoder writes straight into the resampler's buffers, one
                                 // per channel.
                                 float* stretched[kMaximumChannels] = {};
                                 for (uint32_t c = 0; c < channels; ++c)
                                     stretched[c] = static_cast<float*>(list->mBuffers[c].mData);
                                 *silent = false;
                                 return vocoder_.render(stretched, channels, count, stretch, overlapping,
                                                        ownClockPull(call.pull, call.timestamp));
                             });
}
