/*
 * Publishes the oscillator's parameters as the unit is built and makes its kernel for a given rate
 * and channel count.
 */
#include "SXOscillatorAudioUnit.h"

#include "SXFilterAudioUnit.h"
#include "SXOscillatorDSP.h"

#include <limits>

SXOscillatorAudioUnit::SXOscillatorAudioUnit(const AudioComponentDescription& description,
                                             AudioComponentInstantiationOptions options)
    : SXGeneratorAudioUnitBase(description, options) {
    SXFilterAudioUnit::publishParameters(*this, SXOscillatorDSP::parameters);
}

SXDSPBase* SXOscillatorAudioUnit::initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channelCount) {
    // The kernel takes an int, so a count above its maximum gets no kernel.
    if (channelCount > AVAudioChannelCount(std::numeric_limits<int>::max())) return nullptr;
    return createOscillatorDSP(int(channelCount), sampleRate);
}
