/*
 * Ties each built-in effect's component description to a function that creates the effect, and
 * hands both to AUAudioUnit for registration. The description functions also fill the registration
 * table, so callers who search with them use the same values that were registered. Registering
 * creates no effect: when a registered factory runs, it makes a new effect and gives it to a new
 * BuiltInEffectAudioUnit, which owns it from then on.
 */
#include "BuiltInEffectRegistry.h"

#include "BuiltInDelay.h"
#include "BuiltInDistortion.h"
#include "BuiltInDynamicsProcessor.h"
#include "BuiltInEffectAudioUnit.h"
#include "BuiltInHighPass.h"
#include "BuiltInHighShelf.h"
#include "BuiltInLowPass.h"
#include "BuiltInLowShelf.h"
#include "BuiltInReverb.h"
#include "BuiltInReverb2.h"

#include <memory>

namespace {

AudioComponentDescription builtIn(OSType subType) {
    return {kAudioUnitType_Effect, subType, kAudioUnitManufacturer_Apple, 0, 0};
}

struct Entry {
    AudioComponentDescription description;
    const char* name;
    std::unique_ptr<BuiltInEffect> (*makeEffect)();
};

// Returns the base pointer, not the concrete one, so that every instantiation has the same
// function type and fits Entry::makeEffect.
template <typename Effect>
std::unique_ptr<BuiltInEffect> make() {
    return std::make_unique<Effect>();
}

constexpr uint32_t kVersion = 0x10000;

}  // namespace

namespace BuiltInEffectRegistry {
AudioComponentDescription distortionDescription() { return builtIn(kAudioUnitSubType_Distortion); }
AudioComponentDescription lowPassFilterDescription() { return builtIn(kAudioUnitSubType_LowPassFilter); }
AudioComponentDescription highPassFilterDescription() { return builtIn(kAudioUnitSubType_HighPassFilter); }
AudioComponentDescription lowShelfFilterDescription() { return builtIn(kAudioUnitSubType_LowShelfFilter); }
AudioComponentDescription highShelfFilterDescription() { return builtIn(kAudioUnitSubType_HighShelfFilter); }
AudioComponentDescription dynamicsProcessorDescription() { return builtIn(kAudioUnitSubType_DynamicsProcessor); }
AudioComponentDescription delayDescription() { return builtIn(kAudioUnitSubType_Delay); }
AudioComponentDescription reverbDescription() { return builtIn(kAudioUnitSubType_Reverb); }
AudioComponentDescription reverb2Description() { return builtIn(kAudioUnitSubType_Reverb2); }
}  // namespace BuiltInEffectRegistry

void registerBuiltInEffects() {
    // The initializer of a local static runs once even when several threads arrive together; the
    // others wait until it is done. If a registration throws, the static stays uninitialized and
    // the next call starts again from the first entry.
    static const bool registered = [] {
        const Entry entries[] = {
            {BuiltInEffectRegistry::distortionDescription(), "Built-in: Distortion", &make<BuiltInDistortion>},
            {BuiltInEffectRegistry::lowPassFilterDescription(), "Built-in: Low-pass Filter", &make<BuiltInLowPass>},
            {BuiltInEffectRegistry::highPassFilterDescription(), "Built-in: High-pass Filter", &make<BuiltInHighPass>},
            {BuiltInEffectRegistry::lowShelfFilterDescription(), "Built-in: Low Shelf Filter", &make<BuiltInLowShelf>},
            {BuiltInEffectRegistry::highShelfFilterDescription(), "Built-in: High Shelf Filter",
             &make<BuiltInHighShelf>},
            {BuiltInEffectRegistry::dynamicsProcessorDescription(), "Built-in: Dynamics Processor",
             &make<BuiltInDynamicsProcessor>},
            {BuiltInEffectRegistry::delayDescription(), "Built-in: Delay", &make<BuiltInDelay>},
            {BuiltInEffectRegistry::reverbDescription(), "Built-in: Reverb", &make<BuiltInReverb>},
            {BuiltInEffectRegistry::reverb2Description(), "Built-in: Reverb 2", &make<BuiltInReverb2>},
        };
        for (const Entry& entry : entries) {
            // The factory outlives the entries array, which is gone when this lambda returns, so
            // it captures a copy of the function pointer and not a reference to the entry.
            auto makeEffect = entry.makeEffect;
            AUAudioUnit::registerSubclass(
                [makeEffect](const AudioComponentDescription& d, AudioComponentInstantiationOptions o) {
                    // The cast fixes the factory's return type to the base class pointer.
                    // makeEffect runs on each call, so no two units share an effect's state.
                    return std::static_pointer_cast<AUAudioUnit>(
                        std::make_shared<BuiltInEffectAudioUnit>(d, o, makeEffect()));
                },
                entry.description, entry.name, kVersion);
        }
        return true;
    }();
    (void)registered;
}
