#pragma once

class AVAudioUnitEffect;

// How long a change of a built-in effect unit's parameter takes to reach its output, in seconds, per unit: 0 (every
// unit's default) takes it at the next cycle; a ramp makes a filter or a threshold moved by a knob or a controller
// glide instead of stepping. Units other than the built-in effects keep their own ways.
class EffectParameterRamps {
public:
    static void setDuration(const AVAudioUnitEffect& effect, double seconds);
};
