/*
 * Builds times from host time, sample time or both, and converts them to and from AudioTimeStamp,
 * with the flags telling which half counts. Conversion between host time and seconds is left to
 * the host clock functions.
 */
#include "AVAudioTime.h"

#include "HostTime.h"

AVAudioTime::AVAudioTime(uint64_t hostTime) : hostTime_(hostTime), hostValid_(true) {}

AVAudioTime::AVAudioTime(int64_t sampleTime, double sampleRate)
    : sampleTime_(sampleTime), sampleRate_(sampleRate), sampleValid_(true) {}

AVAudioTime::AVAudioTime(uint64_t hostTime, int64_t sampleTime, double sampleRate)
    : hostTime_(hostTime), sampleTime_(sampleTime), sampleRate_(sampleRate), hostValid_(true), sampleValid_(true) {}

AVAudioTime::AVAudioTime(const AudioTimeStamp& ts, double sampleRate)
    : hostTime_(ts.mHostTime), sampleTime_(int64_t(ts.mSampleTime)), sampleRate_(sampleRate),
      hostValid_(ts.mFlags & kAudioTimeStampHostTimeValid), sampleValid_(ts.mFlags & kAudioTimeStampSampleTimeValid) {}

AudioTimeStamp AVAudioTime::audioTimeStamp() const {
    AudioTimeStamp ts;
    ts.mSampleTime = double(sampleTime_);
    ts.mHostTime = hostTime_;
    ts.mFlags = (sampleValid_ ? UInt32(kAudioTimeStampSampleTimeValid) : 0u) | (hostValid_ ? UInt32(kAudioTimeStampHostTimeValid) : 0u);
    return ts;
}

double AVAudioTime::secondsForHostTime(uint64_t hostTime) { return AudioConvertHostTimeToSeconds(hostTime); }
uint64_t AVAudioTime::hostTimeForSeconds(double seconds) { return AudioConvertSecondsToHostTime(seconds); }
