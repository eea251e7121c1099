#pragma once

#include "AVAudioUnit.h"

#include <memory>

// The platform's factory rooms, in the platform's order.
enum class AVAudioUnitReverbPreset : int {
    smallRoom = 0,
    mediumRoom = 1,
    largeRoom = 2,
    mediumHall = 3,
    largeHall = 4,
    plate = 5,
    mediumChamber = 6,
    largeChamber = 7,
    cathedral = 8,
    largeRoom2 = 9,
    mediumHall2 = 10,
    mediumHall3 = 11,
    largeHall2 = 12,
};

// The platform's reverb as a node: a wet/dry mix (percent, clamped by the unit to 0 ... 100) and a factory room.
class AVAudioUnitReverb : public AVAudioUnitEffect {
public:
    AVAudioUnitReverb();
    static std::shared_ptr<AVAudioUnitReverb> make() { return std::make_shared<AVAudioUnitReverb>(); }

    void loadFactoryPreset(AVAudioUnitReverbPreset preset);
    float wetDryMix() const;
    void setWetDryMix(float percent);

    const char* className() const override { return "AVAudioUnitReverb"; }
};
