#pragma once

#include <cstdint>
#include <string>

// A length or position in beats, tied to a tempo and a sample rate so that it converts to samples, seconds
// and minutes. A plain value; comparisons and arithmetic look at beats alone and keep the left operand's
// tempo and sample rate.
struct SXDuration {
    double beats = 0;
    double sampleRate = 0;  // Hz
    double tempo = 60;      // beats per minute

    // The sample rate is the framework format's.
    SXDuration(double beats, double tempo);
    static SXDuration fromSamples(int64_t samples, double sampleRate, double tempo);
    static SXDuration fromSeconds(double seconds, double sampleRate, double tempo);

    // sampleRate × beats / tempo × 60, truncated. Never fails: a count past the 64-bit range (with a warning
    // above it) gives the nearest end of the range, and one that is not a number (also with the warning) 0.
    int64_t samples() const;
    // Keeps the sample rate and tempo.
    void setSamples(int64_t samples);
    // From the truncated sample count.
    double seconds() const;
    double minutes() const;
    double musicTimeStamp() const { return beats; }
    // "22050 samples at 44100.0 = 1.0 Beats at 120.0 BPM = 0.5s"
    std::string description() const;

    SXDuration operator+(const SXDuration& other) const;
    SXDuration operator-(const SXDuration& other) const;
    // The floating remainder, with the sign of the left operand.
    SXDuration operator%(const SXDuration& other) const;
    SXDuration& operator+=(const SXDuration& other);
    SXDuration& operator-=(const SXDuration& other);
    bool operator==(const SXDuration& other) const { return beats == other.beats; }
    bool operator<(const SXDuration& other) const { return beats < other.beats; }
    bool operator<=(const SXDuration& other) const { return beats <= other.beats; }
    bool operator>(const SXDuration& other) const { return beats > other.beats; }
    bool operator>=(const SXDuration& other) const { return beats >= other.beats; }
};

// A copy with beats rounded up to the next whole number.
SXDuration ceil(const SXDuration& duration);
