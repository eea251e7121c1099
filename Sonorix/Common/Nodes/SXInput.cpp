/*
 * Gives inputs their default behaviour: choosing a bus, pairing it with the input, and clearing
 * connections through the engine.
 */
#include "SXInput.h"

#include "AVAudioEngine.h"
#include "AVAudioMixerNode.h"
#include "SXInputConnection.h"
#include "SXManager.h"

std::shared_ptr<SXInputConnection> SXInput::nextInput() {
    auto mixer = std::dynamic_pointer_cast<AVAudioMixerNode>(inputNode());
    return input(mixer ? int(mixer->nextAvailableInputBus()) : 0);
}

void SXInput::disconnectInput() { SXManager::engine()->disconnectNodeInput(inputNode()); }

void SXInput::disconnectInput(int bus) { SXManager::engine()->disconnectNodeInput(inputNode(), AVAudioNodeBus(bus)); }

std::shared_ptr<SXInputConnection> SXInput::input(int bus) {
    // sharedInput relies on shared_from_this, so the object must already be held by a shared_ptr.
    return std::make_shared<SXInputConnection>(sharedInput(), bus);
}
