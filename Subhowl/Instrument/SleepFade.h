#pragma once

#include <memory>

class AVAudioEngine;
class SXBooster;

// The instrument's output glides to silence before the engine stops to sleep, and back up from it once the engine
// runs again on waking: a sound cut off, or begun, mid-wave clicks. This lives as long as the sleep, and meanwhile
// the amplifier's gain is 0.
// Made, it glides there over kSeconds on the running engine and waits until the engine has rendered the glide and
// kSettleSeconds more, in which the DC block after the amplifier lets what it holds of the glide die away (a few
// cycles at most: an engine whose device stopped calling has nothing left to play). Stop the engine meanwhile.
// Let go once the engine runs again: the amplifier glides back to its gain over kSeconds from the engine's next
// cycle, on the render thread, whatever sounds then (a note held through the sleep, one begun during the fade); a
// note begun after that finds the gain back and keeps its own attack. Let go while the engine does not run, the
// gain comes back at once. The amplifier keeps kSeconds as its glide: it is there for these fades. Main thread.
class SleepFade {
public:
    static constexpr double kSeconds = 0.005;
    static constexpr double kSettleSeconds = 0.01;

    SleepFade(std::shared_ptr<SXBooster> amplifier, std::shared_ptr<AVAudioEngine> engine);
    ~SleepFade();
    SleepFade(const SleepFade&) = delete;
    SleepFade& operator=(const SleepFade&) = delete;

private:
    void waitUntilRendered();

    std::shared_ptr<SXBooster> amplifier_;
    std::shared_ptr<AVAudioEngine> engine_;
    double gain_;
};
