#pragma once

#include <memory>

#include "AUAudioUnit.h"
#include "CoreAudioTypes.h"

// What a plug-in's factory answers: a new unit of the component the host asks for. A unit that cannot be made
// throws its error, which goes to the host.
class AUAudioUnitFactory {
public:
    virtual ~AUAudioUnitFactory() = default;
    virtual std::shared_ptr<AUAudioUnit> createAudioUnit(const AudioComponentDescription& componentDescription) = 0;
};
