#pragma once

#include "SXAudioUnitBase.h"

// The Audio Unit base of generators: no input bus (the kernel gets a null input list), and forwarders for the
// kernel's generator operations.
class SXGeneratorAudioUnitBase : public SXAudioUnitBase {
public:
    using SXAudioUnitBase::SXAudioUnitBase;

    bool shouldAllocateInputBus() const override { return false; }

    void setupIndividualWaveform(uint32_t waveform, int32_t size);
    void setIndividualWaveform(uint32_t waveform, float value, uint32_t index);
    void trigger();
    void triggerFrequency(float frequency, float amplitude);
    void triggerType(uint8_t type, float amplitude);
    bool isLooping() const;
    void toggleLooping();
    void setTarget(AudioUnit audioUnit);
    void addMIDIEvent(uint8_t status, uint8_t data1, uint8_t data2, double beat);
};
