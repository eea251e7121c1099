/*
 * Holds a point in time that may have a host time, a sample time, both or neither, each with its
 * own validity flag. The constructor chosen sets the flags, and there are no setters, so an object
 * changes only by assignment. The make() functions mirror three of the constructors for callers
 * that share times by pointer.
 */
#pragma once

#include "CoreAudioTypes.h"

#include <cstdint>
#include <memory>

// A moment as host time (nanoseconds), as a sample time at a rate, or both.
class AVAudioTime {
public:
    AVAudioTime() = default;
    explicit AVAudioTime(uint64_t hostTime);
    AVAudioTime(int64_t sampleTime, double sampleRate);
    AVAudioTime(uint64_t hostTime, int64_t sampleTime, double sampleRate);
    AVAudioTime(const AudioTimeStamp& timestamp, double sampleRate);

    static std::shared_ptr<AVAudioTime> make(uint64_t hostTime) { return std::make_shared<AVAudioTime>(hostTime); }
    static std::shared_ptr<AVAudioTime> make(int64_t sampleTime, double sampleRate) {
        return std::make_shared<AVAudioTime>(sampleTime, sampleRate);
    }
    static std::shared_ptr<AVAudioTime> make(uint64_t hostTime, int64_t sampleTime, double sampleRate) {
        return std::make_shared<AVAudioTime>(hostTime, sampleTime, sampleRate);
    }

    // Returns 0 when no host time was given, which a real time could also be, so ask
    // isHostTimeValid() first; the same goes for sampleTime().
    uint64_t hostTime() const { return hostTime_; }
    int64_t sampleTime() const { return sampleTime_; }
    double sampleRate() const { return sampleRate_; }
    bool isHostTimeValid() const { return hostValid_; }
    bool isSampleTimeValid() const { return sampleValid_; }
    AudioTimeStamp audioTimeStamp() const;

    static double secondsForHostTime(uint64_t hostTime);
    static uint64_t hostTimeForSeconds(double seconds);

private:
    uint64_t hostTime_ = 0;
    int64_t sampleTime_ = 0;
    double sampleRate_ = 0;
    bool hostValid_ = false;
    bool sampleValid_ = false;
};
