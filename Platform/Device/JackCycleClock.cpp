#include "JackCycleClock.h"

#include <chrono>
#include <cmath>

namespace {

// JACK's clock against the host clock, in nanoseconds: host time = JACK time x 1000 + this.
int64_t hostMinusJackNanoseconds() noexcept {
    const int64_t host =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return host - int64_t(jack_get_time()) * 1000;
}

}  // namespace

void JackCycleClock::beginCycle(jack_client_t* handle, double sampleRate) noexcept {
    const jack_nframes_t frame = jack_last_frame_time(handle);
    beginCycle(frame, int64_t(jack_frames_to_time(handle, frame)) * 1000 + hostMinusJackNanoseconds(), sampleRate);
}

void JackCycleClock::beginCycle(jack_nframes_t frame, int64_t estimate, double sampleRate) noexcept {
    int64_t locked = 0;
    if (anchored_ && sampleRate == sampleRate_) {
        // Frame times wrap round at 2^32: each cycle's step as a signed count of frames, added up in 64 bits, so that
        // the lock holds however long ago it was taken.
        framesSinceAnchor_ += int64_t(int32_t(frame - lastFrame_));
        locked = anchorHostTime_ + std::llround(double(framesSinceAnchor_) * nanosecondsPerFrame_);
    }
    lastFrame_ = frame;
    if (!anchored_ || sampleRate != sampleRate_ || std::llabs(locked - estimate) > kSlackNanoseconds) {
        anchored_ = sampleRate > 0;
        sampleRate_ = sampleRate;
        nanosecondsPerFrame_ = sampleRate > 0 ? 1e9 / sampleRate : 0;
        framesSinceAnchor_ = 0;
        anchorHostTime_ = locked = estimate;
    }
    cycleHostTime_ = locked > 0 ? uint64_t(locked) : 1;
}

uint64_t JackCycleClock::hostTime(jack_nframes_t offset) const noexcept {
    return cycleHostTime_ + uint64_t(std::llround(double(offset) * nanosecondsPerFrame_));
}

int64_t JackCycleClock::frameOffset(uint64_t hostTime) const noexcept {
    if (nanosecondsPerFrame_ <= 0) return 0;
    return std::llround(double(int64_t(hostTime - cycleHostTime_)) / nanosecondsPerFrame_);
}
