#pragma once

#include <algorithm>
#include <cstdint>

// A gain that follows its target in a straight line over a given number of frames, a render cycle at a time, so
// that a volume moved by a knob or a controller does not step. Render thread only.
class VolumeGlide {
public:
    // One cycle's gains: frame f < glidingFrames gets first + step x (f + 1), the frames after it `settled`.
    struct Cycle {
        float first = 1;
        float step = 0;
        uint32_t glidingFrames = 0;
        float settled = 1;
    };

    // The gains of the next `frames` frames towards `target`; a target new since the last cycle is reached
    // `rampFrames` frames on (at once for 0, and on the first cycle, which has nothing to glide from).
    Cycle advance(float target, uint32_t rampFrames, uint32_t frames) {
        if (!started_ || rampFrames == 0) {
            jumpTo(target);
        } else if (!(target == target_)) {
            target_ = target;
            left_ = rampFrames;
            step_ = (target - current_) / float(rampFrames);
        }
        Cycle cycle{current_, step_, std::min(left_, frames), target_};
        if (cycle.glidingFrames > 0) {
            left_ -= cycle.glidingFrames;
            current_ = left_ == 0 ? target_ : current_ + step_ * float(cycle.glidingFrames);
        }
        return cycle;
    }

    // Takes the target at once (a cycle that carries no sound has nothing to glide).
    void jumpTo(float target) {
        started_ = true;
        current_ = target_ = target;
        left_ = 0;
        step_ = 0;
    }

private:
    bool started_ = false;
    float current_ = 1;
    float target_ = 1;
    float step_ = 0;
    uint32_t left_ = 0;
};
