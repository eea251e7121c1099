#pragma once

class AVAudioMixerNode;

// How long a change of a mixer's outputVolume takes to reach its output, in seconds, per mixer: 0 (every mixer's
// default) takes it at the next cycle; a ramp makes a volume moved by a knob or a controller glide instead of
// stepping. An engine reads it when it builds its render graph, so set it before the mixer is connected.
class MixerVolumeRamps {
public:
    static void setDuration(const AVAudioMixerNode& mixer, double seconds);
    static double duration(const AVAudioMixerNode& mixer);
};
