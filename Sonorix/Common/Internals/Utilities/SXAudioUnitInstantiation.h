#pragma once

#include "AVAudioEngine.h"
#include "AVAudioUnit.h"

#include <functional>
#include <memory>

// Instantiates registered units for nodes and attaches them to the framework's engine.
class SXAudioUnitInstantiation {
public:
    using Callback = std::function<void(std::shared_ptr<AVAudioUnit>)>;
    using EngineProvider = std::function<std::shared_ptr<AVAudioEngine>()>;

    // Asks the platform for the description with no options. When a unit comes: with audio input enabled
    // in the settings, touches the engine's input node first so that the engine's input exists; attaches
    // the unit to the engine; then calls the callback with it. A failed instantiation is dropped silently
    // and the callback is not called.
    static void instantiate(const AudioComponentDescription& description, const Callback& callback);

    // The engine units join: the engine manager's, unless another provider is set (null restores the manager's).
    static void setEngineProvider(EngineProvider provider);
    static std::shared_ptr<AVAudioEngine> engine();
};
