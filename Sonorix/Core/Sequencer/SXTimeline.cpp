/*
 * Turns audio times into positions by subtraction: a position is the sample time minus the base
 * time, folded into the loop once it reaches the loop end. Control calls change their own copies
 * and post them as one unit; each render call first takes in the posted units, then places its
 * cycle by the last one and cuts it into segments for the callback. A stamp with one clock gains
 * the other through an anchor, the first render stamp that held both. SXTimelineInit must run
 * before the rest, as it makes the ring and sets the rate.
 */
#include "SXTimeline.h"

#include "MachTime.h"
#include "TPCircularBufferUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The whole control state in one flat unit, so the render thread never sees part of a change.
struct StateUnit {
    Float64 loopStart;
    Float64 loopEnd;
    AudioTimeStamp baseTime;
    AudioTimeStamp waitStart;
};
// Two 8-byte loop points and two 64-byte stamps fill the unit without padding.
static_assert(sizeof(StateUnit) == 144);

constexpr uint32_t kRingLength = 32 * sizeof(StateUnit);

// Seconds per host tick, read from the timebase once for the process.
double secondsPerTick() {
    // Zero means not read yet. Threads that race here compute the same value, so relaxed order is
    // enough.
    static std::atomic<double> cached{0};
    double seconds = cached.load(std::memory_order_relaxed);
    if (seconds == 0) {
        mach_timebase_info_data_t info;
        mach_timebase_info(&info);
        seconds = info.denom ? double(info.numer) / double(info.denom) * 1e-9 : 1e-9;
        cached.store(seconds, std::memory_order_relaxed);
    }
    return seconds;
}

// Half away from zero, held within the signed 64-bit range.
int64_t roundToInt64(double value) {
    if (!(value == value)) return 0;
    const double rounded = std::round(value);
    // The limit lies just below 2^63 (about 9.223e18), so the cast below cannot overflow.
    if (rounded >= 9.2e18) return INT64_MAX;
    if (rounded <= -9.2e18) return INT64_MIN;
    return int64_t(rounded);
}

Float64 rateOf(const SXTimeline* timeline) { return timeline->format.mSampleRate; }

bool hasAClock(const AudioTimeStamp& t) { return SampleTimeValid(t) || HostTimeValid(t); }

void shift(AudioTimeStamp& stamp, double samples, double rate) {
    if (SampleTimeValid(stamp)) stamp.mSampleTime += samples;
    if (HostTimeValid(stamp) && rate > 0) {
        const int64_t ticks = roundToInt64(samples / rate / secondsPerTick());
        // A negative shift is added as a wrapped unsigned value, so the host time must be at least
        // as large: -5 ticks need 5 or more, else it stays as it is. Adding 1 before negating
        // keeps INT64_MIN from overflowing.
        if (ticks >= 0 || stamp.mHostTime >= uint64_t(-(ticks + 1)) + 1) stamp.mHostTime += uint64_t(ticks);
    }
}

// Fills in the stamp's missing clock from the anchor. False (the stamp untouched) when the stamp has neither
// clock, the anchor does not hold both, or there is no rate.
bool extrapolate(AudioTimeStamp& stamp, const AudioTimeStamp& anchor, double rate) {
    if (!hasAClock(stamp) || !SampleAndHostTimeValid(anchor) || !(rate > 0)) return false;
    // Sample time takes precedence: a stamp that holds both clocks gets its host time recomputed
    // from the anchor.
    if (SampleTimeValid(stamp)) {
        const int64_t ticks = roundToInt64((stamp.mSampleTime - anchor.mSampleTime) / rate / secondsPerTick());
        stamp.mHostTime = uint64_t(ticks) + anchor.mHostTime;
        stamp.mFlags |= kAudioTimeStampHostTimeValid;
    } else {
        // The unsigned difference read as signed turns negative for a stamp before the anchor.
        const auto ticks = int64_t(stamp.mHostTime - anchor.mHostTime);
        stamp.mSampleTime = anchor.mSampleTime + std::round(double(ticks) * secondsPerTick() * rate);
        stamp.mFlags |= kAudioTimeStampSampleTimeValid;
    }
    return true;
}

bool loops(UInt32 loopStart, UInt32 loopEnd) { return loopEnd != 0 && loopEnd > loopStart; }

double wrapIntoLoop(double position, UInt32 loopStart, UInt32 loopEnd) {
    // With a loop from 100 to 300, position 650 gives fmod(550, 200) + 100 = 250. The position
    // must not lie before loopStart, because fmod keeps the sign of its first argument.
    return std::fmod(position - loopStart, double(loopEnd - loopStart)) + loopStart;
}

void takeStateUnits(SXTimeline* timeline) {
    std::unique_lock lock(timeline->messageQueueLock, std::try_to_lock);
    if (!lock.owns_lock()) return;  // the control side is dropping old units: this cycle keeps its copies
    // Drains the ring, so the last unit posted wins. Each payload is copied out before it is
    // consumed, as its space may then be written again.
    while (void* payload = TPCircularBufferUnitTail(&timeline->messageQueue, nullptr, nullptr)) {
        StateUnit unit;
        std::memcpy(&unit, payload, sizeof unit);
        timeline->_loopStart = UInt32(unit.loopStart);
        timeline->_loopEnd = UInt32(unit.loopEnd);
        timeline->_baseTime = unit.baseTime;
        timeline->_waitStart = unit.waitStart;
        TPCircularBufferUnitConsume(&timeline->messageQueue);
    }
}

}  // namespace

void SXTimelineInit(SXTimeline* timeline, const AudioStreamBasicDescription& format, SXTimelineCallback callback,
                    void* callbackRef) {
    timeline->loopStart = timeline->loopEnd = timeline->_loopStart = timeline->_loopEnd = 0;
    timeline->baseTime = timeline->waitStart = timeline->_baseTime = timeline->_waitStart = AudioTimeStamp{};
    timeline->format = format;
    timeline->anchorTime.store(AudioTimeStamp{});
    timeline->lastRenderTime.store(AudioTimeStamp{});
    timeline->lastRenderFrames.store(0, std::memory_order_relaxed);
    timeline->idleTime = 0;
    // Without memory the timeline runs on its control copies alone: nothing is posted or taken.
    TPCircularBufferInit(&timeline->messageQueue, kRingLength);
    timeline->callBack = callback;
    timeline->callbackRef = callbackRef;
}

bool SXTimelineIsStarted(const SXTimeline* timeline) { return hasAClock(timeline->baseTime); }

void SXTimelineStartAtTime(SXTimeline* timeline, AudioTimeStamp audioTime) {
    if (SXTimelineIsStarted(timeline) || !hasAClock(audioTime)) return;
    extrapolate(audioTime, timeline->anchorTime.load(), rateOf(timeline));
    const AudioTimeStamp previousWait = timeline->waitStart;
    // Set before the call below, which posts base time and wait together; the render side so never
    // gets the new base without its start point.
    timeline->waitStart = audioTime;
    SXTimelineSetState(timeline, int64_t(timeline->idleTime), timeline->loopStart, timeline->loopEnd, audioTime);
    if (!SXTimelineIsStarted(timeline)) timeline->waitStart = previousWait;
}

void SXTimelineSetState(SXTimeline* timeline, int64_t position, UInt32 loopStart, UInt32 loopEnd,
                        AudioTimeStamp audioTime) {
    if (!hasAClock(audioTime)) return;
    // Moves the stamp back to where position 0 falls: position 1000 at sample time 5000 gives a
    // base of 4000. The host time is then derived from the moved sample time.
    shift(audioTime, -double(position), rateOf(timeline));
    extrapolate(audioTime, timeline->anchorTime.load(), rateOf(timeline));
    timeline->baseTime = audioTime;
    timeline->loopStart = loopStart;
    timeline->loopEnd = loopEnd;
    SXTimelineSynchronize(timeline);
}

void SXTimelineSynchronize(SXTimeline* timeline) {
    TPCircularBuffer* ring = &timeline->messageQueue;
    if (!ring->buffer) return;
    const StateUnit state{double(timeline->loopStart), double(timeline->loopEnd), timeline->baseTime,
                          timeline->waitStart};
    void* payload = TPCircularBufferUnitHead(ring, nullptr, int32_t(sizeof state));
    if (!payload) {
        // Full: the oldest pending states go, never the newest.
        const std::lock_guard lock(timeline->messageQueueLock);
        // Dropping makes this thread a second consumer, hence the lock. Room is tried again first,
        // since a render cycle may have emptied the ring meanwhile; if it is empty and still has
        // no room, nothing is posted.
        while (!(payload = TPCircularBufferUnitHead(ring, nullptr, int32_t(sizeof state)))) {
            if (!TPCircularBufferUnitTail(ring, nullptr, nullptr)) return;
            TPCircularBufferUnitConsume(ring);
        }
    }
    std::memcpy(payload, &state, sizeof state);
    // Only now can the render thread see the unit, so it must be fully copied by here.
    TPCircularBufferUnitProduce(ring);
}

Float64 SXTimelineTimeAtTime(SXTimeline* timeline, AudioTimeStamp audioTime) {
    const AudioTimeStamp anchor = timeline->anchorTime.load();
    if (!hasAClock(timeline->baseTime) || !SampleAndHostTimeValid(anchor)) return timeline->idleTime;
    // Completes the control copy itself, so this query writes to the record and belongs on the
    // control thread.
    if (!SampleTimeValid(timeline->baseTime)) extrapolate(timeline->baseTime, anchor, rateOf(timeline));
    if (!SampleTimeValid(audioTime) && !extrapolate(audioTime, anchor, rateOf(timeline))) return timeline->idleTime;
    if (!SampleTimeValid(timeline->baseTime)) return timeline->idleTime;
    const double d = audioTime.mSampleTime - timeline->baseTime.mSampleTime;
    // Positions before the loop start play straight through; folding begins only at the loop end.
    // Ahead of a start from 0 the result is negative.
    if (!loops(timeline->loopStart, timeline->loopEnd) || d < timeline->loopEnd) return d;
    return wrapIntoLoop(d, timeline->loopStart, timeline->loopEnd);
}

void SXTimelineStop(SXTimeline* timeline) {
    AudioTimeStamp now;
    now.mHostTime = mach_absolute_time();
    now.mFlags = kAudioTimeStampHostTimeValid;
    // Must come before the base time is cleared, because the position is worked out from it.
    timeline->idleTime = SXTimelineTimeAtTime(timeline, now);
    timeline->baseTime = AudioTimeStamp{};
    timeline->waitStart = AudioTimeStamp{};
    SXTimelineSynchronize(timeline);
}

void SXTimelineSetTimeAtTime(SXTimeline* timeline, int64_t position, AudioTimeStamp audioTime) {
    if (!hasAClock(audioTime)) return;
    // A wait left from an earlier start would hold back positions that fall before it. Without
    // one, rendering still begins no earlier than position 0.
    timeline->waitStart = AudioTimeStamp{};
    SXTimelineSetState(timeline, position, timeline->loopStart, timeline->loopEnd, audioTime);
}

void SXTimelineRender(SXTimeline* timeline, const AudioTimeStamp* timeStamp, UInt32 frames, AudioBufferList*) {
    if (!timeStamp) return;
    takeStateUnits(timeline);
    const AudioTimeStamp stamp = *timeStamp;
    AudioTimeStamp anchor = timeline->anchorTime.load();
    // Each cycle's stamp replaces the anchor until one holds both clocks; from then on it stays
    // fixed.
    if (!SampleAndHostTimeValid(anchor)) {
        anchor = stamp;
        timeline->anchorTime.store(stamp);
    }
    timeline->lastRenderTime.store(stamp);
    timeline->lastRenderFrames.store(frames, std::memory_order_relaxed);

    AudioTimeStamp& base = timeline->_baseTime;
    if (!hasAClock(base)) return;  // stopped
    const double rate = rateOf(timeline);
    if (!SampleAndHostTimeValid(base) && SampleAndHostTimeValid(stamp)) extrapolate(base, stamp, rate);
    if (!SampleTimeValid(base) || !SampleTimeValid(stamp)) return;  // no way to place this cycle

    double start = 0;
    AudioTimeStamp& wait = timeline->_waitStart;
    if (HostTimeValid(wait) && !SampleTimeValid(wait) && !extrapolate(wait, anchor, rate)) return;
    // The start point becomes a position: a wait at 5000 with a base of 4000 gives 1000.
    if (SampleTimeValid(wait)) start = wait.mSampleTime - base.mSampleTime;
    start = std::trunc(std::max(start, 0.0));

    const double position = stamp.mSampleTime - base.mSampleTime;
    AudioTimeStamp segment;
    segment.mSampleTime = position;
    segment.mHostTime = stamp.mHostTime;
    segment.mFlags = kAudioTimeStampSampleHostTimeValid;

    // With start 1000, a cycle of 256 frames at position 900 waits 100 frames, then renders 156
    // from buffer offset 100.
    const double waiting = position < start ? start - position : 0;
    if (waiting >= frames) return;  // the whole cycle lies before the start point
    if (waiting > 0) shift(segment, waiting, rate);
    const auto offset = UInt32(waiting);
    UInt32 remaining = frames - offset;

    const UInt32 loopStart = timeline->_loopStart, loopEnd = timeline->_loopEnd;
    if (!loops(loopStart, loopEnd)) {
        if (timeline->callBack) timeline->callBack(timeline->callbackRef, &segment, remaining, offset, nullptr);
        return;
    }
    double unwrapped = segment.mSampleTime;
    // The unwrapped position runs on and is folded afresh for each segment. In a loop from 100 to
    // 300, 128 frames from 250 become 50 frames at offset 0, then 78 at offset 50 starting from
    // position 100. The segment's host time keeps moving forward across the loop point.
    while (remaining > 0) {
        if (unwrapped >= loopEnd) segment.mSampleTime = wrapIntoLoop(unwrapped, loopStart, loopEnd);
        const double toEnd = std::trunc(double(loopEnd) - segment.mSampleTime);
        // At least one frame, so that a loop end less than a frame away cannot stall the cycle.
        const auto length = UInt32(std::clamp(toEnd, 1.0, double(remaining)));
        if (timeline->callBack)
            timeline->callBack(timeline->callbackRef, &segment, length, frames - remaining, nullptr);
        shift(segment, length, rate);
        unwrapped += length;
        remaining -= length;
    }
}
