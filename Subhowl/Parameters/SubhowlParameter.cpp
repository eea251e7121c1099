#include "SubhowlParameter.h"

SubhowlParameter::AudioUnitParameterDescription SubhowlParameter::audioUnitParameterDescription() const {
    bool isWaveform = baseParameter_ == BaseParameter::waveform;
    return AudioUnitParameterDescription{
        baseParameter_.fullIdentifier(),
        displayName(),
        static_cast<std::uint64_t>(baseParameter_.rawValue()),
        0.0f,
        isWaveform ? 127.0f : 1.0f,
        isWaveform ? AudioUnitParameterDescription::Unit::indexed : AudioUnitParameterDescription::Unit::generic,
        defaultParameterFlags,
    };
}
