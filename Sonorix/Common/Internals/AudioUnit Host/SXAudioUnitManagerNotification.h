#pragma once

#include "AUAudioUnit.h"
#include "AVAudioUnitComponent.h"

#include <memory>
#include <vector>

// What the Audio Unit host tells its delegate: one of the cases, with its payload.
struct SXAudioUnitManagerNotification {
    using ComponentList = std::vector<std::shared_ptr<AVAudioUnitComponent>>;
    enum class Kind { effectsAvailable, instrumentsAvailable, midiProcessorsAvailable, crashed, changed };

    Kind kind = Kind::changed;
    // The list just stored (the three "available" cases).
    ComponentList components;
    // The unit whose instance the platform invalidated, when the sender was one (crashed).
    std::shared_ptr<AUAudioUnit> audioUnit;

    static SXAudioUnitManagerNotification effectsAvailable(ComponentList effects) {
        return {Kind::effectsAvailable, std::move(effects), nullptr};
    }
    static SXAudioUnitManagerNotification instrumentsAvailable(ComponentList instruments) {
        return {Kind::instrumentsAvailable, std::move(instruments), nullptr};
    }
    static SXAudioUnitManagerNotification midiProcessorsAvailable(ComponentList midiProcessors) {
        return {Kind::midiProcessorsAvailable, std::move(midiProcessors), nullptr};
    }
    static SXAudioUnitManagerNotification crashed(std::shared_ptr<AUAudioUnit> audioUnit) {
        return {Kind::crashed, {}, std::move(audioUnit)};
    }
    static SXAudioUnitManagerNotification changed() { return {Kind::changed, {}, nullptr}; }
};
