#pragma once

#include <memory>

class AVAudioEngine;
class SXBooster;

// The instrument's output glides to silence before the engine stops to sleep: a sound cut off mid-wave clicks.
// While this lives, the amplifier's gain is 0: made, it glides there over kSeconds on the running engine and waits
// until the engine has rendered the glide and kSettleSeconds more, in which the DC block after the amplifier lets
// what it holds of the glide die away (a few cycles at most: an engine whose device stopped calling has nothing left
// to play). Stop the engine meanwhile; when this goes, the amplifier takes its gain and glide back, at once
// while the engine is stopped, so that waking sounds as before. Main thread.
class SleepFadeOut {
public:
    static constexpr double kSeconds = 0.005;
    static constexpr double kSettleSeconds = 0.01;

    SleepFadeOut(std::shared_ptr<SXBooster> amplifier, std::shared_ptr<AVAudioEngine> engine);
    ~SleepFadeOut();
    SleepFadeOut(const SleepFadeOut&) = delete;
    SleepFadeOut& operator=(const SleepFadeOut&) = delete;

private:
    void waitUntilRendered();

    std::shared_ptr<SXBooster> amplifier_;
    std::shared_ptr<AVAudioEngine> engine_;
    double gain_;
    double rampDuration_;
};
