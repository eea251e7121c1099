#include "SleepFade.h"

#include "AVAudioEngine.h"
#include "SXBooster.h"

#include <chrono>
#include <cmath>
#include <thread>

SleepFade::SleepFade(std::shared_ptr<SXBooster> amplifier, std::shared_ptr<AVAudioEngine> engine)
    : amplifier_(std::move(amplifier)), engine_(std::move(engine)), gain_(amplifier_->gain()) {
    amplifier_->setRampDuration(kSeconds);
    amplifier_->setGain(0);
    waitUntilRendered();
}

// The glide's length stays as it is: put back now, it would change the glide under way.
SleepFade::~SleepFade() { amplifier_->setGain(gain_); }

void SleepFade::waitUntilRendered() {
    if (!engine_ || !engine_->isRunning() || engine_->isInManualRenderingMode()) return;
    const auto node = amplifier_->avAudioNode();
    const auto before = node ? node->lastRenderTime() : nullptr;
    if (!before || !(before->sampleRate() > 0)) return;  // it never rendered: nothing sounds
    // The glide begins with the first cycle that starts after it was asked for, and is played once a cycle that
    // starts after its end (and the settling) has begun: the one under way now, the glide and the settling pass first.
    const auto device = engine_->device();
    const double cycleSeconds = device && device->sampleRate() > 0 ? device->bufferSize() / device->sampleRate() : 0;
    const double waitSeconds = cycleSeconds + kSeconds + kSettleSeconds;
    const int64_t played = before->sampleTime() + int64_t(std::ceil(waitSeconds * before->sampleRate()));
    // A device late by many cycles (a loaded machine) is still waited for; one that stopped calling is not.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(10 * waitSeconds + 0.2);
    for (;;) {
        const auto last = node->lastRenderTime();
        if (!last || last->sampleTime() >= played || !engine_->isRunning()) return;
        if (std::chrono::steady_clock::now() > deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
