#include "SubhowlParameter.h"

SubhowlParameter::AudioUnitParameterSpec SubhowlParameter::audioUnitParameterSpec() const {
    bool isWaveform = baseParameter_ == BaseParameter::waveform;
    return AudioUnitParameterSpec{
        baseParameter_.fullIdentifier(),
        displayName(),
        static_cast<std::uint64_t>(baseParameter_.rawValue()),
        0.0f,
        isWaveform ? 127.0f : 1.0f,
        isWaveform ? AudioUnitParameterSpec::Unit::indexed : AudioUnitParameterSpec::Unit::generic,
        defaultParameterFlags,
    };
}
