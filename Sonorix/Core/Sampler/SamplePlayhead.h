#pragma once

namespace SonorixCore {

// Where a voice is in its sample buffer and how fast it moves.
struct SamplePlayhead {
    bool isLooping = false;          // the loop is still honoured (cleared at release unless looping through it)
    double index = 0.0;              // fractional frame position
    double increment = 1.0;          // frames per output frame at the note's own pitch
    double pitchMultiplier = 1.0;    // 2^(semitones / 12), per chunk
};

} // namespace SonorixCore
