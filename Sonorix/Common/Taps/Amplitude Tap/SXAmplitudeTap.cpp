/*
 * Installs a block on a node's output bus that measures each delivered buffer and stores its
 * levels in atomics, which clients read without locking. Starting sets the started flag before it
 * looks for a node, so the flag alone does not prove that a block is installed. Changes of bus or
 * input share one helper that takes the block off the old place, makes the change and starts
 * again.
 */
#include "SXAmplitudeTap.h"

#include "AVAudioEngine.h"
#include "AVAudioPCMBuffer.h"
#include "SXLog.h"
#include "SXSettings.h"
#include "vDSP.h"

#include <algorithm>

std::shared_ptr<SXAmplitudeTap> SXAmplitudeTap::make(const std::shared_ptr<SXNode>& input, uint32_t bufferSize) {
    auto tap = std::make_shared<SXAmplitudeTap>(bufferSize);
    tap->setInput(input);
    return tap;
}

std::shared_ptr<AVAudioNode> SXAmplitudeTap::tappedNode() const {
    auto node = input_ ? input_->avAudioUnitOrNode() : nullptr;
    return node && node->engine() ? node : nullptr;
}

void SXAmplitudeTap::zeroLevels() {
    for (auto& level : amp_) level.store(0.0f, std::memory_order_relaxed);
}

void SXAmplitudeTap::start() {
    if (!input_ || isStarted()) return;
    isStarted_.store(true, std::memory_order_relaxed);
    removeTap();
    auto node = tappedNode();
    if (!node) {
        SXLog("The tapped node isn't attached to the engine");
        return;
    }
    // shared_from_this needs an owning shared_ptr, which make provides; a tap that no shared_ptr
    // owns throws std::bad_weak_ptr here.
    std::shared_ptr<SXAmplitudeTap> self = shared_from_this();
    node->installTapOnBus(AVAudioNodeBus(bus_), bufferSize_, SXSettings::audioFormat(),
                          [self](std::shared_ptr<AVAudioPCMBuffer> buffer, std::shared_ptr<AVAudioTime>) {
                              if (!buffer || !buffer->floatChannelData()) return;
                              // Two levels are kept: channels past the second are not measured.
                              const auto channels = std::min<AVAudioChannelCount>(buffer->format().channelCount(), 2);
                              for (AVAudioChannelCount c = 0; c < channels; ++c) {
                                  float level = 0;
                                  // Root mean square over the buffer's frames: samples 0.6 and 0.8
                                  // give the square root of (0.36 + 0.64) / 2, about 0.707.
                                  vDSP_rmsqv(buffer->floatChannelData()[c], 1, &level, buffer->frameLength());
                                  self->amp_[c].store(level, std::memory_order_relaxed);
                              }
                          });
}

void SXAmplitudeTap::stop() {
    removeTap();
    isStarted_.store(false, std::memory_order_relaxed);
    zeroLevels();
}

void SXAmplitudeTap::removeTap() {
    if (auto node = tappedNode())
        node->removeTapOnBus(AVAudioNodeBus(bus_));
    else
        SXLog("The tapped node isn't attached to the engine");
}

void SXAmplitudeTap::dispose() {
    if (isStarted()) {
        removeTap();
        isStarted_.store(false, std::memory_order_relaxed);
        zeroLevels();
    }
    // The started flag is already false here, so this only drops the input and restarts nothing.
    setInput(nullptr);
}

template <typename Change>
void SXAmplitudeTap::restartAround(Change change) {
    if (!isStarted()) {
        change();
        return;
    }
    // Must come before the change, because removeTap finds the node and bus through the current
    // input_ and bus_.
    removeTap();
    // start returns at once while this flag is set, so it is cleared before the restart.
    isStarted_.store(false, std::memory_order_relaxed);
    zeroLevels();
    change();
    start();
}

void SXAmplitudeTap::setBus(int64_t bus) {
    restartAround([this, bus] { bus_ = bus; });
}

void SXAmplitudeTap::setInput(const std::shared_ptr<SXNode>& input) {
    if (input == input_) return;
    restartAround([this, &input] { input_ = input; });
}
