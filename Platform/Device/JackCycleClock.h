#pragma once

#include <jack/jack.h>

#include <cstdint>

// The host time (AudioGetCurrentHostTime's clock, which MIDI time stamps share) of the frames of a JACK client's
// cycles, locked to the frame count: cycles lie exactly their frames apart at the nominal rate. A time stamp made
// from a frame in one cycle and read back against another cycle's start then gives that frame exactly, which
// JACK's own estimate (its delay-locked loop, which moves by microseconds from cycle to cycle and by milliseconds
// on a late wake-up) does not. The clock follows JACK's estimate only when the two part by more than the slack:
// after an xrun, or as a sound card's clock drifts from the host's.
//
// Process thread only: the client sets it at the top of each cycle, its process handlers read it.
class JackCycleClock {
public:
    static constexpr int64_t kSlackNanoseconds = 1'000'000;

    void beginCycle(jack_client_t* handle, double sampleRate) noexcept;
    // The same from the cycle's first frame (JACK's frame counter, which wraps round at 2^32) and JACK's estimate
    // of that frame's host time.
    void beginCycle(jack_nframes_t frame, int64_t estimatedHostTime, double sampleRate) noexcept;

    // Of the current cycle's first frame.
    uint64_t cycleHostTime() const noexcept { return cycleHostTime_; }
    // Of the frame `offset` frames into the current cycle.
    uint64_t hostTime(jack_nframes_t offset) const noexcept;
    // How many frames into the current cycle a host time lies (negative before it).
    int64_t frameOffset(uint64_t hostTime) const noexcept;

private:
    bool anchored_ = false;
    double sampleRate_ = 0;
    double nanosecondsPerFrame_ = 0;
    jack_nframes_t lastFrame_ = 0;
    int64_t framesSinceAnchor_ = 0;
    int64_t anchorHostTime_ = 0;
    uint64_t cycleHostTime_ = 0;
};
