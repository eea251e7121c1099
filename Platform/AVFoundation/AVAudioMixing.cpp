/*
 * Passes a node's volume and pan on to the mixer inputs it feeds, found through the engine's
 * connections from output bus 0. Setting either one overwrites what destinationForMixer's callers
 * set on a single connection.
 */
#include "AVAudioMixing.h"

#include "AVAudioEngine.h"
#include "AVAudioMixerNode.h"

void AVAudioMixing::setVolume(float volume) {
    // Stored before the engine check, so a node not yet attached still keeps its value.
    volume_ = volume;
    auto* node = mixingNode();
    auto engine = node->engine();
    if (!engine) return;
    for (auto& point : engine->outputConnectionPoints(node->shared_from_this(), 0))
        if (auto mixer = std::dynamic_pointer_cast<AVAudioMixerNode>(point.node()))
            mixer->inputSettings(point.bus())->setVolume(volume);
}

void AVAudioMixing::setPan(float pan) {
    pan_ = pan;
    auto* node = mixingNode();
    auto engine = node->engine();
    if (!engine) return;
    for (auto& point : engine->outputConnectionPoints(node->shared_from_this(), 0))
        if (auto mixer = std::dynamic_pointer_cast<AVAudioMixerNode>(point.node()))
            mixer->inputSettings(point.bus())->setPan(pan);
}

std::shared_ptr<AVAudioMixingDestination> AVAudioMixing::destinationForMixer(const std::shared_ptr<AVAudioNode>& mixer,
                                                                             AVAudioNodeBus bus) {
    auto mixerNode = std::dynamic_pointer_cast<AVAudioMixerNode>(mixer);
    auto* node = mixingNode();
    auto engine = node->engine();
    if (!mixerNode || !engine) return nullptr;
    auto point = engine->inputConnectionPoint(mixer, bus);
    // The bus may be fed by another node, whose settings must not be handed out. Checking first
    // also avoids creating an entry through inputSettings for nothing.
    if (!point || point->node().get() != node) return nullptr;
    return mixerNode->inputSettings(bus);
}
