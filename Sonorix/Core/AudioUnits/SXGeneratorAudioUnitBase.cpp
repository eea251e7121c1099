/*
 * Forwards generator calls to the kernel and does nothing when there is none. Triggers, the
 * looping toggle and MIDI events go through the kernel's hand-off as closures with their arguments
 * captured by value, while the waveform calls, the target and the looping query reach the kernel
 * directly from the calling thread.
 */
#include "SXGeneratorAudioUnitBase.h"

void SXGeneratorAudioUnitBase::setupIndividualWaveform(uint32_t waveform, int32_t size) {
    if (SXDSPBase* dsp = kernel()) dsp->setupIndividualWaveform(waveform, size);
}

void SXGeneratorAudioUnitBase::setIndividualWaveform(uint32_t waveform, float value, uint32_t index) {
    // The kernel takes the index before the value, the reverse of this method. Both convert
    // implicitly, so a swapped pair would still compile.
    if (SXDSPBase* dsp = kernel()) dsp->setIndividualWaveformValue(waveform, index, value);
}

void SXGeneratorAudioUnitBase::trigger() {
    // The closure holds a bare pointer, so the kernel must live until the closure has run.
    if (SXDSPBase* dsp = kernel()) dsp->handOff().perform([dsp] { dsp->trigger(); });
}

void SXGeneratorAudioUnitBase::triggerFrequency(float frequency, float amplitude) {
    if (SXDSPBase* dsp = kernel())
        dsp->handOff().perform([dsp, frequency, amplitude] { dsp->triggerFrequencyAmplitude(frequency, amplitude); });
}

void SXGeneratorAudioUnitBase::triggerType(uint8_t type, float amplitude) {
    if (SXDSPBase* dsp = kernel())
        dsp->handOff().perform([dsp, type, amplitude] { dsp->triggerTypeAmplitude(float(type), amplitude); });
}

bool SXGeneratorAudioUnitBase::isLooping() const {
    SXDSPBase* dsp = kernel();
    return dsp && dsp->isLooping();
}

void SXGeneratorAudioUnitBase::toggleLooping() {
    if (SXDSPBase* dsp = kernel()) dsp->handOff().perform([dsp] { dsp->toggleLooping(); });
}

void SXGeneratorAudioUnitBase::setTarget(AudioUnit audioUnit) {
    if (SXDSPBase* dsp = kernel()) dsp->setTarget(audioUnit);
}

void SXGeneratorAudioUnitBase::addMIDIEvent(uint8_t status, uint8_t data1, uint8_t data2, double beat) {
    if (SXDSPBase* dsp = kernel())
        dsp->handOff().perform([dsp, status, data1, data2, beat] { dsp->addMIDIEvent(status, data1, data2, beat); });
}
