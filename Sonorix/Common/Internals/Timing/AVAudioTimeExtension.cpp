#include "AVAudioTimeExtension.h"

#include "MachTime.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kTwoTo64 = 18446744073709551616.0;
constexpr double kTwoTo63 = 9223372036854775808.0;

double timebaseSecondsPerTick() {
    mach_timebase_info_data_t info;
    mach_timebase_info(&info);
    return double(info.numer) / double(info.denom) * 1e-9;
}

// Seconds become ticks by multiplying with this rather than dividing by the seconds per tick: 1e-9 has
// no exact binary form, and dividing by it truncates whole seconds one tick short.
double timebaseTicksPerSecond() {
    mach_timebase_info_data_t info;
    mach_timebase_info(&info);
    return double(info.denom) / double(info.numer) * 1e9;
}

double hostTicksPerSecond() {
    static const double factor = timebaseTicksPerSecond();
    return factor;
}

// A count of samples that fits a sample time: truncated toward zero, held within the signed range.
int64_t samplesIn(double samples) {
    if (std::isnan(samples)) return 0;
    if (samples >= kTwoTo63) return std::numeric_limits<int64_t>::max();
    if (samples <= -kTwoTo63) return std::numeric_limits<int64_t>::min();
    return int64_t(samples);
}

int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

// Differences of host times as signed values: wraps of two's complement are what the clock means.
int64_t signedDifference(uint64_t a, uint64_t b) { return int64_t(a - b); }

}  // namespace

double AVAudioTimeExtension::secondsPerHostTick() {
    static const double factor = timebaseSecondsPerTick();
    return factor;
}

uint64_t AVAudioTimeExtension::addHostTicks(uint64_t hostTime, double ticks) {
    // The clock's range bounds every result: moving before its start or past its end stops there.
    if (std::isnan(ticks)) return hostTime;
    if (ticks >= 0) {
        if (ticks >= kTwoTo64) return std::numeric_limits<uint64_t>::max();
        uint64_t k = uint64_t(ticks);
        return k > std::numeric_limits<uint64_t>::max() - hostTime ? std::numeric_limits<uint64_t>::max()
                                                                    : hostTime + k;
    }
    if (-ticks >= kTwoTo64) return 0;
    uint64_t k = uint64_t(-ticks);
    return k > hostTime ? 0 : hostTime - k;
}

std::shared_ptr<AVAudioTime> AVAudioTimeExtension::now() { return AVAudioTime::make(uint64_t(mach_absolute_time())); }

double AVAudioTimeExtension::toSeconds(const AVAudioTime& time, uint64_t hostTime) {
    if (!time.isHostTimeValid()) return 0;
    // A later h gives a negative span rather than a wrapped, huge one.
    if (hostTime > time.hostTime()) return -AVAudioTime::secondsForHostTime(hostTime - time.hostTime());
    return AVAudioTime::secondsForHostTime(time.hostTime() - hostTime);
}

std::shared_ptr<AVAudioTime> AVAudioTimeExtension::offset(const std::shared_ptr<AVAudioTime>& time, double seconds) {
    if (!time) return time;
    const bool host = time->isHostTimeValid();
    const bool sample = time->isSampleTimeValid();
    auto movedHost = [&] { return addHostTicks(time->hostTime(), seconds * hostTicksPerSecond()); };
    auto movedSample = [&] { return saturatingAdd(time->sampleTime(), samplesIn(seconds * time->sampleRate())); };
    if (host && sample) return AVAudioTime::make(movedHost(), movedSample(), time->sampleRate());
    if (host) return AVAudioTime::make(movedHost());
    if (sample) return AVAudioTime::make(movedSample(), time->sampleRate());
    return time;
}

std::shared_ptr<AVAudioTime> AVAudioTimeExtension::extrapolateTimeShimmed(const std::shared_ptr<AVAudioTime>& time,
                                                                          const AVAudioTime& anchor) {
    if (!time) return time;
    const bool host = time->isHostTimeValid();
    const bool sample = time->isSampleTimeValid();
    if (host && sample) return time;
    if (!anchor.isHostTimeValid() || !anchor.isSampleTimeValid()) return time;
    if (host) {
        double ticks = double(signedDifference(time->hostTime(), anchor.hostTime()));
        double samples = std::round(ticks * secondsPerHostTick() * anchor.sampleRate());
        return AVAudioTime::make(time->hostTime(), saturatingAdd(anchor.sampleTime(), samplesIn(samples)),
                                 anchor.sampleRate());
    }
    if (sample) {
        if (time->sampleRate() != anchor.sampleRate()) return time;
        double seconds = double(time->sampleTime() - anchor.sampleTime()) / anchor.sampleRate();
        uint64_t hostTime = addHostTicks(anchor.hostTime(), seconds * hostTicksPerSecond());
        return AVAudioTime::make(hostTime, time->sampleTime(), anchor.sampleRate());
    }
    return time;
}

std::optional<double> AVAudioTimeExtension::timeIntervalSince(const AVAudioTime& time, const AVAudioTime& otherTime) {
    if (time.isHostTimeValid() && otherTime.isHostTimeValid())
        return double(signedDifference(time.hostTime(), otherTime.hostTime())) * secondsPerHostTick();
    if (time.isSampleTimeValid() && otherTime.isSampleTimeValid())
        return double(time.sampleTime() - otherTime.sampleTime()) / time.sampleRate();
    const bool timeHasBoth = time.isHostTimeValid() && time.isSampleTimeValid();
    const bool otherHasBoth = otherTime.isHostTimeValid() && otherTime.isSampleTimeValid();
    // A time that carries neither field cannot be completed, and so has no distance to anything.
    if (timeHasBoth) {
        auto completed = extrapolateTimeShimmed(std::make_shared<AVAudioTime>(otherTime), time);
        if (!completed->isSampleTimeValid()) return std::nullopt;
        return double(time.sampleTime() - completed->sampleTime()) / time.sampleRate();
    }
    if (otherHasBoth) {
        auto completed = extrapolateTimeShimmed(std::make_shared<AVAudioTime>(time), otherTime);
        if (!completed->isSampleTimeValid()) return std::nullopt;
        return double(completed->sampleTime() - otherTime.sampleTime()) / time.sampleRate();
    }
    return std::nullopt;
}

std::shared_ptr<AVAudioTime> AVAudioTimeExtension::secondsToAudioTime(uint64_t hostTime, double time) {
    // The timebase is read afresh here, as the host clock's own conversion would.
    double ticks = time * timebaseTicksPerSecond();
    return AVAudioTime::make(addHostTicks(hostTime, ticks > -1 && ticks < 0 ? 0 : ticks));
}
