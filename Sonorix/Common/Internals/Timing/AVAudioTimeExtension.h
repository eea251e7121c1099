#pragma once

#include "AVAudioTime.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>

// What the framework adds to the platform's audio time: the current time, host ticks and seconds,
// moving a time, completing a time from an anchor that has both fields, and the distance between two
// times. Every operation makes a new time; none changes one.
struct AVAudioTimeExtension {
    // Seconds per host tick, from the host clock's timebase; read once for the process.
    static double secondsPerHostTick();
    // h moved by k ticks (truncated toward zero), kept within the host clock's range.
    static uint64_t addHostTicks(uint64_t hostTime, double ticks);

    // A time carrying the current host time only.
    static std::shared_ptr<AVAudioTime> now();
    // Seconds from the host time h to the time's host time (negative when h lies later); 0 when the
    // time has no valid host time.
    static double toSeconds(const AVAudioTime& time, uint64_t hostTime);
    // The time moved by seconds (may be negative), in whichever fields it carries; a time carrying
    // neither is returned itself.
    static std::shared_ptr<AVAudioTime> offset(const std::shared_ptr<AVAudioTime>& time, double seconds);
    // The time completed from an anchor carrying both fields; the time itself when it already has both,
    // when the anchor lacks one, or when its sample rate differs from the anchor's.
    static std::shared_ptr<AVAudioTime> extrapolateTimeShimmed(const std::shared_ptr<AVAudioTime>& time,
                                                               const AVAudioTime& anchor);
    // Seconds from the other time to this one; none when the two cannot be compared.
    static std::optional<double> timeIntervalSince(const AVAudioTime& time, const AVAudioTime& otherTime);
    // A time carrying only the host time h plus t seconds.
    static std::shared_ptr<AVAudioTime> secondsToAudioTime(uint64_t hostTime, double time);
};

// Moving a time by seconds; the integer forms count whole seconds, not samples.
inline std::shared_ptr<AVAudioTime> operator+(const std::shared_ptr<AVAudioTime>& time, double seconds) {
    return AVAudioTimeExtension::offset(time, seconds);
}
inline std::shared_ptr<AVAudioTime> operator-(const std::shared_ptr<AVAudioTime>& time, double seconds) {
    return AVAudioTimeExtension::offset(time, -seconds);
}
template <std::integral Seconds>
std::shared_ptr<AVAudioTime> operator+(const std::shared_ptr<AVAudioTime>& time, Seconds seconds) {
    return AVAudioTimeExtension::offset(time, double(seconds));
}
template <std::integral Seconds>
std::shared_ptr<AVAudioTime> operator-(const std::shared_ptr<AVAudioTime>& time, Seconds seconds) {
    return AVAudioTimeExtension::offset(time, -double(seconds));
}
