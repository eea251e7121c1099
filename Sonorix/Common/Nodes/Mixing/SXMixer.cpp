/*
 * Wraps a platform mixer node, keeping volume and pan in atomics and passing each change on. There
 * is no separate started flag: a volume of 0 is the stopped state, so setVolume alone can also
 * start or stop the mixer.
 */
#include "SXMixer.h"

#include "SXInputConnection.h"
#include "SXManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

SXMixer::SXMixer() : SXNode(std::shared_ptr<AVAudioNode>(AVAudioMixerNode::make()), true) {
    mixerAU_ = std::static_pointer_cast<AVAudioMixerNode>(avAudioNode());
    publish("volume", this, &SXMixer::volume, &SXMixer::setVolume);
    publish("pan", this, &SXMixer::pan, &SXMixer::setPan);
}

std::shared_ptr<SXMixer> SXMixer::make(const std::vector<std::shared_ptr<SXNode>>& inputs) {
    auto mixer = make();
    for (auto& input : inputs)
        if (input) mixer->connectInput(input);
    return mixer;
}

void SXMixer::setVolume(double volume) {
    if (volume == std::numeric_limits<double>::infinity()) return;  // no gain to play at: the volume stays
    const double stored = volume > 0 ? volume : 0.0;                 // also keeps a NaN out of the render
    volume_.store(stored, std::memory_order_relaxed);
    mixerAU_->setOutputVolume(float(stored));
    didChangeValue("volume");
}

void SXMixer::setPan(double pan) {
    // Clamping cannot settle a NaN, so it is sent to the centre; 1.5 becomes 1.
    const double stored = std::isnan(pan) ? 0.0 : std::clamp(pan, -1.0, 1.0);
    pan_.store(stored, std::memory_order_relaxed);
    mixerAU_->setPan(float(stored));
    didChangeValue("pan");
}

void SXMixer::start() {
    // Restores what stop saved: a mixer stopped at 0.8 returns to 0.8. When already audible, the
    // current volume is kept.
    if (!isStarted()) setVolume(lastKnownVolume_.load(std::memory_order_relaxed));
}

void SXMixer::stop() {
    // Without this check a second stop would save 0 as the last known volume, and start would then
    // bring back silence.
    if (!isStarted()) return;
    lastKnownVolume_.store(volume_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    setVolume(0);
}

void SXMixer::connectInput(const std::shared_ptr<SXNode>& input, std::optional<int> bus) {
    if (!input) return;
    // The connection is made from the input's side. The test is on the presence of a bus, not its
    // value, so an explicit bus 0 is honoured.
    input->connect(sharedInput(), bus ? *bus : nextInput()->bus());
}

void SXMixer::detach() {
    if (mixerAU_->engine()) SXManager::detach({mixerAU_});
}
