#pragma once

// The equal-tempered pitch of a MIDI note (A4 = 69 at 440 Hz), optionally detuned by `tune` semitones.

#include <cmath>

inline double noteFrequency(int note, double tune = 0) { return 440.0 * std::exp2((note - 69 + tune) / 12.0); }
