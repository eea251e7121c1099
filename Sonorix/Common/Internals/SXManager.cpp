/*
 * Holds the engine and the end of the graph in one shared state object, which the static methods
 * read and change. The engine is made on demand and, like the device rate, is reached under
 * engineMutex; the remaining fields have no lock here and rely on use from one thread at a time.
 * Setting an output leads to setting a final mixer, which in turn connects the nodes that were
 * waiting for one, and then the mixer is joined to the engine's output node.
 */
#include "SXManager.h"

#include "AVAudioEngine.h"
#include "SXLog.h"
#include "SXMIDI.h"
#include "SXManagerState.h"
#include "SXMixer.h"
#include "SXSettings.h"

// Constructed on first use, which the language makes thread-safe and independent of the
// initialization order of other globals.
SXManagerState& SXManagerState::shared() {
    static SXManagerState state;
    return state;
}

std::shared_ptr<AVAudioEngine> SXManager::engine() {
    auto& state = SXManagerState::shared();
    std::lock_guard lock(state.engineMutex);
    // Runs on every call, not only when the engine is made, so enabling audio input later still
    // brings the input node into being on an existing engine.
    if (SXSettings::audioInputEnabled()) {
        if (!state.engine) state.engine = AVAudioEngine::make();
        (void)state.engine->inputNode();
    }
    if (!state.engine) state.engine = AVAudioEngine::make();
    // The session reports the engine's device from the engine's making on: read after it, the rate is the
    // device's (a JACK server's own), not the session's default.
    if (!state.deviceSampleRate) state.deviceSampleRate = SXSettings::session()->sampleRate();
    return state.engine;
}

// A null engine is allowed: the next engine() call makes a new one. The stored device rate is
// kept.
void SXManager::setEngine(std::shared_ptr<AVAudioEngine> engine) {
    auto& state = SXManagerState::shared();
    std::lock_guard lock(state.engineMutex);
    state.engine = std::move(engine);
}

double SXManager::deviceSampleRate() {
    (void)engine();  // the device is known, and its rate read, once the engine exists
    auto& state = SXManagerState::shared();
    std::lock_guard lock(state.engineMutex);
    // engine() has released the mutex by now, so the rate could have been reset in between; it is
    // filled again before being dereferenced.
    if (!state.deviceSampleRate) state.deviceSampleRate = SXSettings::session()->sampleRate();
    return *state.deviceSampleRate;
}

std::shared_ptr<SXMIDI> SXManager::midi() { return SXMIDI::shared(); }

AVAudioFormat SXManager::format() { return SXSettings::audioFormat(); }

bool SXManager::shouldBeRunning() { return SXManagerState::shared().shouldBeRunning; }

void SXManager::setShouldBeRunning(bool value) { SXManagerState::shared().shouldBeRunning = value; }

// --- The graph's end ---

std::shared_ptr<SXNode> SXManager::output() { return SXManagerState::shared().output; }

void SXManager::setOutput(std::shared_ptr<SXNode> output) {
    auto& state = SXManagerState::shared();
    state.output = std::move(output);

    if (!SXSettings::disableAVAudioSessionCategoryManagement()) {
        // A session failure is only logged, so the graph below is still built.
        try {
            SXSettings::setSession(SXSettings::computedSessionCategory(), SXSettings::computedSessionOptions());
        } catch (const std::exception& error) {
            SXLog("Could not set session category: " + SXManagerState::describe(error));
        }
    }

    // The cast also fails for a null output, which then gets a new mixer with nothing connected to
    // it.
    if (auto mixer = std::dynamic_pointer_cast<SXMixer>(state.output)) {
        setFinalMixer(mixer);
    } else {
        auto fresh = SXMixer::make();
        // Connected before setFinalMixer, so the output has its bus before the waiting nodes take
        // the next free ones.
        if (state.output) state.output->connect(fresh->sharedInput(), fresh->nextInput()->bus());
        setFinalMixer(fresh);
    }

    auto mixerNode = state.finalMixer->avAudioNode();
    auto engine = SXManager::engine();
    engine->connect(mixerNode, engine->outputNode(), 0, 0, SXSettings::audioFormat());
}

std::shared_ptr<SXMixer> SXManager::finalMixer() { return SXManagerState::shared().finalMixer; }

void SXManager::setFinalMixer(std::shared_ptr<SXMixer> mixer) {
    auto& state = SXManagerState::shared();
    state.finalMixer = std::move(mixer);
    // Without a mixer the waiting nodes stay in the list for the next one.
    if (!state.finalMixer) return;
    // The list is emptied before connecting, so a node added during the loop waits for the next
    // mixer and does not disturb the iteration.
    auto waiting = std::move(state.internalConnections);
    state.internalConnections.clear();
    for (auto& node : waiting) {
        auto platformMixer = std::dynamic_pointer_cast<AVAudioMixerNode>(state.finalMixer->avAudioNode());
        // Asked again for each node, because the one before has just taken a bus: if bus 0 is in
        // use, the first goes to 1 and the second to 2.
        int bus = platformMixer ? int(platformMixer->nextAvailableInputBus()) : 0;
        node->connect(state.finalMixer->sharedInput(), bus);
    }
}

std::vector<std::shared_ptr<SXNode>> SXManager::internalConnections() {
    // Returns a copy; changes to it reach the manager only through setInternalConnections.
    return SXManagerState::shared().internalConnections;
}

void SXManager::setInternalConnections(std::vector<std::shared_ptr<SXNode>> nodes) {
    SXManagerState::shared().internalConnections = std::move(nodes);
}

void SXManager::addInternalConnection(std::shared_ptr<SXNode> node) {
    SXManagerState::shared().internalConnections.push_back(std::move(node));
}

void SXManager::disconnectAllInputs() {
    auto mixer = finalMixer();
    if (mixer) engine()->disconnectNodeInput(mixer->avAudioNode());
}

void SXManager::resetForTesting() {
    // Observers go first, so that no notification can start the engine while the state is being
    // cleared.
    removeObservers();
    auto& state = SXManagerState::shared();
    state.output.reset();
    state.finalMixer.reset();
    state.internalConnections.clear();
    state.shouldBeRunning = false;
    // Only the engine and the device rate are guarded by this mutex. Clearing both makes the next
    // engine() call create an engine and read the rate anew.
    std::lock_guard lock(state.engineMutex);
    state.engine.reset();
    state.deviceSampleRate.reset();
}
