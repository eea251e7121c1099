#pragma once

#include "AUAudioUnit.h"

// The unit behind the default sampler: one stereo output, no sounds loaded, renders silence and
// takes whatever MIDI it is sent.
class AVAudioUnitSilentInstrument : public AUAudioUnit {
public:
    AVAudioUnitSilentInstrument(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
    static AudioComponentDescription samplerDescription();

    std::shared_ptr<AUAudioUnitBusArray> outputBusses() override { return outputs_; }

private:
    std::shared_ptr<AUAudioUnitBusArray> outputs_;
};
