// Filling the three lists from the registry, and new units of a listed component by name.
#include "SXAudioUnitManager.h"
#include "SXLog.h"

#include <algorithm>

namespace {

// Names are compared exactly and the first match wins, so of two components sharing a name the
// later one cannot be reached here. An empty list or an unmatched name gives null.
std::shared_ptr<AVAudioUnitComponent> named(const SXAudioUnitManager::ComponentList& list, const std::string& name) {
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c->name() == name; });
    return found == list.end() ? nullptr : *found;
}

// Asks the platform for a unit of a listed component; the completion gets it, or none after the message.
template <typename Unit>
void instantiateListed(const AVAudioUnitComponent& component,
                       void (*create)(const AudioComponentDescription&, std::function<void(std::shared_ptr<Unit>)>),
                       std::function<void(std::shared_ptr<Unit>)> completionHandler) {
    // The handler is moved into the closure because the unit may arrive after this call has
    // returned. It runs for a null unit too, so a failure still reaches the caller.
    create(component.audioComponentDescription(), [completionHandler = std::move(completionHandler)](auto unit) {
        if (!unit) SXLog("Unable to create audioUnit");
        if (completionHandler) completionHandler(unit);
    });
}

}  // namespace

// One body serves the three lists through a pointer to member. The list and the queue passed in
// must belong together, since that queue is the list's only protection.
void SXAudioUnitManager::requestComponents(void (*query)(ComponentsHandler), ComponentList SXAudioUnitManager::*list,
                                           const std::shared_ptr<DispatchQueue>& queue,
                                           Notification (*notification)(ComponentList),
                                           ComponentsHandler completionHandler) {
    // The pending work holds the manager until it has delivered.
    query([self = shared_from_this(), list, queue, notification,
           completionHandler = std::move(completionHandler)](ComponentList components) {
        // The list is stored before the main-queue work is posted, so the delegate and the
        // completion already find it in place.
        self->writeList(self.get()->*list, queue, std::move(components));
        // Both receivers read the list again instead of taking the query's result, so a list
        // written in between, even by the delegate itself, is the one the completion gets.
        DispatchQueue::main().async([self, list, queue, notification, completionHandler] {
            if (auto d = self->delegate())
                d->handleAudioUnitManagerNotification(notification(self->readList(self.get()->*list, queue)), *self);
            if (completionHandler) completionHandler(self->readList(self.get()->*list, queue));
        });
    });
}

void SXAudioUnitManager::requestEffects(ComponentsHandler completionHandler) {
    requestComponents(&effectComponents, &SXAudioUnitManager::availableEffects_, availableEffectsAccessQueue_,
                      &Notification::effectsAvailable, std::move(completionHandler));
}

void SXAudioUnitManager::requestInstruments(ComponentsHandler completionHandler) {
    requestComponents(&instrumentComponents, &SXAudioUnitManager::availableInstruments_,
                      availableInstrumentsAccessQueue_, &Notification::instrumentsAvailable,
                      std::move(completionHandler));
}

void SXAudioUnitManager::requestMIDIProcessors(ComponentsHandler completionHandler) {
    requestComponents(&midiProcessorComponents, &SXAudioUnitManager::availableMIDIProcessors_,
                      availableMIDIProcessorsAccessQueue_, &Notification::midiProcessorsAvailable,
                      std::move(completionHandler));
}

void SXAudioUnitManager::createEffect(const std::string& name, EffectHandler completionHandler) {
    auto list = availableEffects();
    // An empty list ends the call before any name is looked up, so even the name of an internal
    // effect gives none until the effects have been requested.
    if (list.empty()) {
        SXLog(emptyEffectsMessage);
        if (completionHandler) completionHandler(nullptr);
        return;
    }
    // A listed component takes precedence over an internal effect of the same name.
    if (auto component = named(list, name)) {
        instantiateListed(*component, &createEffectAudioUnit, std::move(completionHandler));
        return;
    }
    // An internal effect is built right here, so its completion runs on the caller's thread before
    // createEffect returns.
    auto unit = createInternalEffect(name);
    if (!unit) SXLog(notFoundMessage(name));
    if (completionHandler) completionHandler(unit);
}

void SXAudioUnitManager::createInstrument(const std::string& name, InstrumentHandler completionHandler) {
    // No message is written for a missing name: an instrument list never filled and a wrong name
    // look the same to the completion.
    if (auto component = named(availableInstruments(), name))
        instantiateListed(*component, &createInstrumentAudioUnit, std::move(completionHandler));
    else if (completionHandler)
        completionHandler(nullptr);
}

void SXAudioUnitManager::createMIDIProcessor(const std::string& name, EffectHandler completionHandler) {
    if (auto component = named(availableMIDIProcessors(), name))
        instantiateListed(*component, &createMIDIProcessorAudioUnit, std::move(completionHandler));
    else if (completionHandler)
        completionHandler(nullptr);
}
