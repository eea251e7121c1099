#pragma once

#include "AVAudioTime.h"

#include <memory>
#include <vector>

// Something that can be started at an audio time and knows its position in seconds. The start, stop and
// isStarted signatures match SXToggleable's, so a node adopting both has one start/stop state.
class SXTiming {
public:
    virtual ~SXTiming() = default;

    // Starts; with a time, so that the position set by setPosition is reached at that time.
    virtual void start(const std::shared_ptr<AVAudioTime>& at) = 0;
    // Stops, remembering the position.
    virtual void stop() = 0;
    virtual bool isStarted() const = 0;
    // The position to start from; stops first.
    virtual void setPosition(double position) = 0;
    // The position at the time (now when none).
    virtual double position(const std::shared_ptr<AVAudioTime>& at) const = 0;
    // The audio time at which the position is or was reached.
    virtual std::shared_ptr<AVAudioTime> audioTime(double at) const = 0;
    // Gets ready before a synchronized start; nothing to do unless an adopter needs it.
    virtual void prepare() {}

    // Stops each object, sets it to the position, prepares it, then starts them all at one time: the
    // engine output's last render time (or now) plus the session's I/O buffer duration. Returns that time.
    static std::shared_ptr<AVAudioTime> syncStart(const std::vector<std::shared_ptr<SXTiming>>& objects,
                                                  double at);
    // Stops this object and, when the other runs, starts it in step with the other: at the given time
    // (or the next start time as above), from the other's position at that time.
    void synchronizeWith(const std::shared_ptr<SXTiming>& other, const std::shared_ptr<AVAudioTime>& at);

    // The time a synchronized start happens when none is given.
    static std::shared_ptr<AVAudioTime> nextStartTime();
};
