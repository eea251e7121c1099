// Class-level: what the registry offers, sorted and handed over on the main queue; units loaded out of
// process; the framework's internal effects.
#include "AVAudioUnitComponentManager.h"
#include "SXAudioUnitManager+InternalEffects.h"
#include "SXAudioUnitManager.h"

#include <algorithm>

namespace {

// Returns at once: the query and the sort run on a global queue, and the handler is called later
// on the main queue. An empty handler is tolerated, though the query still runs.
void queryComponents(AVAudioUnitComponentManager::Predicate predicate,
                     SXAudioUnitManager::ComponentsHandler completionHandler) {
    DispatchQueue::global().async([predicate = std::move(predicate), completionHandler = std::move(completionHandler)] {
        auto list = AVAudioUnitComponentManager::shared().components(predicate);
        // Plain code points, not the locale's order; equal names keep the registry's order.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->name() < b->name(); });
        DispatchQueue::main().async([list = std::move(list), completionHandler] {
            if (completionHandler) completionHandler(list);
        });
    });
}

// Matches the whole type name. The name is captured by value because the predicate runs on another
// queue, after the argument may have gone.
AVAudioUnitComponentManager::Predicate typeNameIs(const std::string& typeName) {
    return [typeName](const AVAudioUnitComponent& c) { return c.typeName() == typeName; };
}

// Unlike queryComponents, this moves nothing to the main queue: the completion runs on whatever
// thread the instantiation calls back on, so callers that touch shared state must dispatch
// themselves, as the chain code does. They must also expect a null unit when creation fails.
void instantiateOutOfProcess(const AudioComponentDescription& description,
                             std::function<void(std::shared_ptr<AVAudioUnit>)> completion) {
    AVAudioUnit::instantiate(description, kAudioComponentInstantiation_LoadOutOfProcess,
                             [completion = std::move(completion)](std::shared_ptr<AVAudioUnit> unit, std::exception_ptr) {
                                 // The error is dropped: none says it all. An empty completion is ignored.
                                 if (completion) completion(std::move(unit));
                             });
}

}  // namespace

void SXAudioUnitManager::effectComponents(ComponentsHandler completionHandler) {
    // A case-sensitive substring test, wider than typeNameIs: "MusicEffect" passes as well as
    // "Effect".
    queryComponents([](const AVAudioUnitComponent& c) { return c.typeName().find("Effect") != std::string::npos; },
                    std::move(completionHandler));
}

void SXAudioUnitManager::instrumentComponents(ComponentsHandler completionHandler) {
    queryComponents(typeNameIs(AVAudioUnitTypeMusicDevice), std::move(completionHandler));
}

void SXAudioUnitManager::midiProcessorComponents(ComponentsHandler completionHandler) {
    queryComponents(typeNameIs(AVAudioUnitTypeMIDIProcessor), std::move(completionHandler));
}

void SXAudioUnitManager::createEffectAudioUnit(const AudioComponentDescription& description,
                                               EffectHandler completionHandler) {
    instantiateOutOfProcess(description, std::move(completionHandler));
}

void SXAudioUnitManager::createInstrumentAudioUnit(const AudioComponentDescription& description,
                                                   InstrumentHandler completionHandler) {
    instantiateOutOfProcess(description, [completionHandler = std::move(completionHandler)](auto unit) {
        // A unit that was created but is not a MIDI instrument becomes null in the cast, so the
        // handler sees the same result as for a failed creation.
        if (completionHandler) completionHandler(std::dynamic_pointer_cast<AVAudioUnitMIDIInstrument>(unit));
    });
}

void SXAudioUnitManager::createMIDIProcessorAudioUnit(const AudioComponentDescription& description,
                                                      EffectHandler completionHandler) {
    instantiateOutOfProcess(description, std::move(completionHandler));
}

const std::vector<std::string>& SXAudioUnitManager::internalAudioUnits() {
    return SXAudioUnitManagerInternalEffects::internalAudioUnits();
}

// Works synchronously on the caller's thread, unlike the creations above, and gives null for a
// name the table lacks. Call it without the chain lock, as insertAudioUnit does.
std::shared_ptr<AVAudioUnit> SXAudioUnitManager::createInternalEffect(const std::string& name) {
    return SXAudioUnitManagerInternalEffects::createInternalEffect(name);
}

// Reads a single flag of the description and loads nothing. The answer does not affect the create
// methods here, which ask for out-of-process loading regardless.
bool SXAudioUnitManager::canLoadInProcess(const AudioComponentDescription& componentDescription) {
    return (componentDescription.componentFlags & kAudioComponentFlag_CanLoadInProcess) != 0;
}
