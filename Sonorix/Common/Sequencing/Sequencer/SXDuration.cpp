/*
 * Stores a musical length as beats and derives samples, seconds and minutes from it through the
 * tempo and sample rate. The factories convert the other way, into beats, and then replace the
 * framework's sample rate with the one given. Seconds, minutes and the description all pass
 * through samples(), so they share its truncation and its limits.
 */
#include "SXDuration.h"

#include "SXLog.h"
#include "SXSettings.h"

#include <cmath>
#include <limits>

SXDuration::SXDuration(double beats, double tempo)
    : beats(beats), sampleRate(SXSettings::audioFormat().sampleRate()), tempo(tempo) {}

SXDuration SXDuration::fromSamples(int64_t samples, double sampleRate, double tempo) {
    // Samples to seconds to beats: 22050 samples at 44100 Hz last 0.5 seconds, which at tempo 120
    // is 1 beat.
    SXDuration d(double(samples) / sampleRate * tempo / 60.0, tempo);
    d.sampleRate = sampleRate;
    return d;
}

SXDuration SXDuration::fromSeconds(double seconds, double sampleRate, double tempo) {
    SXDuration d(seconds / 60.0 * tempo, tempo);
    d.sampleRate = sampleRate;
    return d;
}

int64_t SXDuration::samples() const {
    const double x = sampleRate * (beats / tempo * 60.0);
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (x > limit || std::isnan(x)) SXLog("Warning: Samples exceeds the maximum number.");
    // Not-a-number compares false with everything, so it would pass both range checks below and
    // reach the cast, whose result is then undefined.
    if (std::isnan(x)) return 0;
    // The largest 64-bit integer has no exact double, but 2^63 does. It is already one too many,
    // hence >= here.
    if (x >= limit) return std::numeric_limits<int64_t>::max();
    if (x <= -limit) return std::numeric_limits<int64_t>::min();
    return int64_t(x);
}

void SXDuration::setSamples(int64_t samples) { beats = tempo * (double(samples) / sampleRate / 60.0); }

double SXDuration::seconds() const { return double(samples()) / sampleRate; }

double SXDuration::minutes() const { return double(samples()) / sampleRate / 60.0; }

std::string SXDuration::description() const {
    const int64_t count = samples();
    return std::to_string(count) + " samples at " + SXLogText(sampleRate) + " = " + SXLogText(beats) +
           " Beats at " + SXLogText(tempo) + " BPM = " + SXLogText(double(count) / sampleRate) + "s";
}

SXDuration SXDuration::operator+(const SXDuration& other) const {
    SXDuration d = *this;
    d.beats += other.beats;
    return d;
}

SXDuration SXDuration::operator-(const SXDuration& other) const {
    SXDuration d = *this;
    d.beats -= other.beats;
    return d;
}

SXDuration SXDuration::operator%(const SXDuration& other) const {
    SXDuration d = *this;
    // 5.5 beats % 4 gives 1.5, and -1 % 4 gives -1 rather than 3. A right operand of 0 gives
    // not-a-number.
    d.beats = std::fmod(beats, other.beats);
    return d;
}

SXDuration& SXDuration::operator+=(const SXDuration& other) {
    beats += other.beats;
    return *this;
}

SXDuration& SXDuration::operator-=(const SXDuration& other) {
    beats -= other.beats;
    return *this;
}

SXDuration ceil(const SXDuration& duration) {
    SXDuration d = duration;
    d.beats = std::ceil(duration.beats);
    return d;
}
